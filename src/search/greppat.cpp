// SPDX-License-Identifier: GPL-3.0-or-later
// Keyword patterns and the keyword logic; see greppat.h.
#include "search/greppat.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/codepage.h"
#include "platform/standin.h"
#include "platform/uihooks.h"
#include "search/metastr.h"
#include "text/dbcs.h"
#include "text/message.h"

// Turns a typed keyword into patterns and into a three-valued expression that says what to search
// next. CKeyOutLogic::Initialize expands named entries, splits each word into operators and
// keywords, and gives each keyword a nested CKeyInLogic whose operands are CGrepPattern objects;
// InitGrepPattern later compiles those into units. Each expression keeps a canonical string, its
// blocks and its offsets under one shared index, and m_iSel walks that index from right to left.
// Set-up goes through ScanStrNext; a scan then calls ScanPatternFirst at a candidate and
// ScanPatternNext after each attempt, which writes results into the string and has CheckLogic
// evaluate it again.
CKeyOutLogic* vpKeyOutLogic = nullptr;

namespace {

// A form word from a wide character: one byte as it is, two bytes in text
// order (first byte low, second byte high).
WORD FormOf(WORD wch) {
    // 0x8260 becomes 0x6082, so the low byte of a form is the byte that comes first in the text.
    // Values up to 0xFF stay as they are, which lets FormBytes tell the length from the value
    // alone.
    return wch > 0xFF ? WORD((wch >> 8) | ((wch & 0xFF) << 8)) : wch;
}

int FormBytes(WORD form) { return form > 0xFF ? 2 : 1; }

// An empty slot gives 0, which FirstPass and the splitter take as "this metacharacter is switched
// off".
BYTE FirstByte(const CString& s) { return s.IsEmpty() ? 0 : (BYTE)s.GetAt(0); }

// Single-byte case conversion of the platform (code page 932: ASCII letters
// only): upper case to lower case, anything else to upper case.
BYTE ChOtherCase(BYTE b) {
    if (b >= 'A' && b <= 'Z') return BYTE(b + 0x20);
    if (b >= 'a' && b <= 'z') return BYTE(b - 0x20);
    return b;
}

BYTE ChFoldAscii(BYTE b) { return (b >= 'a' && b <= 'z') ? BYTE(b - 0x20) : b; }

// One character of a segment after the first pass, with the bytes of the
// text it came from.
struct SrcChar {
    WORD type;   // 0, or GPT_ANYCHAR / GPT_ANYSTR / GPT_NEWLINE with the source byte
    WORD v;      // the byte, or lead << 8 | trail
    BYTE cb;     // 1 or 2 bytes
    // Includes a dropped escape in most cases, so that cutting the pattern text here never
    // separates an escape from its character. A double-byte character behind an escape is the
    // exception: its range starts at its own lead byte.
    int from;    // first source byte
    int to;      // one past the last source byte
};

// First pass: resolves escapes and wildcards into characters.
void FirstPass(const char* s, int n, int fLogic, int fDbcs, BYTE chAny, BYTE chStr, BYTE chEsc,
               std::vector<SrcChar>& out) {
    int i = 0;
    auto put = [&](WORD type, WORD v, BYTE cb, int from, int to) { out.push_back({type, v, cb, from, to}); };
    while (i < n) {
        BYTE b = (BYTE)s[i];
        // Double-byte characters are taken whole before any metacharacter test, because a trail
        // byte can have the value of an ASCII character such as the backslash (0x5C). A lead byte
        // that ends the segment has no partner and is treated as a single byte below.
        if (fDbcs && IsDBCSLeadByte(b) && i + 1 < n) {
            put(0, WORD((b << 8) | (BYTE)s[i + 1]), 2, i, i + 2);
            i += 2;
            continue;
        }
        if (fLogic && chAny != 0 && b == chAny) {
            put(WORD(GPT_ANYCHAR | b), b, 1, i, i + 1);
            ++i;
            continue;
        }
        if (fLogic && chStr != 0 && b == chStr) {
            put(WORD(GPT_ANYSTR | b), b, 1, i, i + 1);
            ++i;
            continue;
        }
        if (!(fLogic && chEsc != 0 && b == chEsc)) {
            put(0, b, 1, i, i + 1);
            ++i;
            continue;
        }
        // The escape. A character it drops is taken up from `from`.
        const int from = i;
        BYTE e = i + 1 < n ? (BYTE)s[i + 1] : 0;
        if (e != 0 && fDbcs && IsDBCSLeadByte(e)) {
            ++i; // the double-byte character follows as usual
            continue;
        }
        // The test for 0 comes first because an unset metacharacter is also 0 and would otherwise
        // equal the missing byte at the end of the text. The character is stored with type 0, so
        // an escaped wildcard is an ordinary byte from here on.
        if (e != 0 && (e == chEsc || e == chAny || e == chStr)) {
            put(0, e, 1, from, i + 2);
            i += 2;
            continue;
        }
        if (e == 't') {
            put(0, 0x09, 1, from, i + 2);
            i += 2;
            continue;
        }
        // Tested after the metacharacters, so a metacharacter set to this letter wins. The result
        // is a typed unit and not a plain 0x0A, which lets InitGrepPattern give it carriage return
        // forms as well.
        if (e == 'n') {
            put(WORD(GPT_NEWLINE | 0x0A), 0x0A, 1, from, i + 2);
            i += 2;
            continue;
        }
        int radix = 10;
        int j = i + 1;
        // Steps over the radix letter so that j stands on the first digit. For "\x41" the radix is
        // 16, j points at "4", two digits are read and one character with the value 0x41 covers
        // all four source bytes.
        if (e == 'x' || e == 'X') radix = 16, ++j;
        else if (e == 'o' || e == 'O') radix = 8, ++j;
        BYTE d = j < n ? (BYTE)s[j] : 0;
        if (d != 0 && FIsDigit(d)) {
            BYTE value = 0;
            int cch = CchChFromAnsiOrOem(s, j, value, radix);
            if (j + cch > n) cch = 0; // digits stop at the end of the segment
            // The count is 0 when the digit does not belong to the radix, as in "\o9": 9 passes
            // the decimal test above but is not octal, so the plain digit is stored instead.
            if (cch > 0) {
                if (value >= 0x20) value = ChAnsiFromOem(value);
                put(0, value, 1, from, j + cch);
                i = j + cch;
                continue;
            }
            put(0, d, 1, from, j + 1); // no digit of the radix: the byte itself
            i = j + 1;
            continue;
        }
        if (d == 0) {
            put(0, b, 1, from, n); // the escape ends the text: itself
            i = n;
            continue;
        }
        // Reached only behind a radix letter, since a lead byte directly after the escape was
        // handled above. Escape and letter are dropped and the main loop takes the character
        // whole.
        if (fDbcs && IsDBCSLeadByte(d) && j + 1 < n) {
            i = j; // never split a double-byte character
            continue;
        }
        put(0, d, 1, from, j + 1); // any other byte is made literal
        i = j + 1;
    }
}

// A newline unit is typed too but is not a wildcard, so it survives the trimming and does not
// shorten the tail.
bool IsWild(const SrcChar& c) {
    return (c.type & GPT_TYPEMASK) == GPT_ANYCHAR || (c.type & GPT_TYPEMASK) == GPT_ANYSTR;
}

// Drops the wildcards at both ends of a logic-mode segment, unless nothing
// else is left; the pattern text is cut to what remains. Working on the
// resolved characters keeps escaped wildcards ("a\?") and never leaves a
// wildcard at the end.
void TrimWildcards(std::vector<SrcChar>& src, CDString& text) {
    // For "*ab?" with both wildcards active, first becomes 1 and last 3; the text is cut to bytes
    // 1 to 3, "ab", and the kept characters are renumbered from 0.
    size_t first = 0, last = src.size();
    while (first < last && IsWild(src[first])) ++first;
    while (last > first && IsWild(src[last - 1])) --last;
    // A segment of nothing but wildcards is left untouched here, and InitGrepPattern then turns
    // its characters into literals. With nothing to trim the text is not copied either.
    if (first == last || (first == 0 && last == src.size())) return;
    // Cut right after the last leading wildcard and right before the first
    // trailing one, so every byte in between stays.
    const int from = first > 0 ? src[first - 1].to : 0;
    const int to = last < src.size() ? src[last].from : text.GetLength();
    std::vector<SrcChar> kept(src.begin() + (long)first, src.begin() + (long)last);
    for (SrcChar& c : kept) {
        c.from -= from;
        c.to -= from;
    }
    src.swap(kept);
    CDString trimmed;
    trimmed.SetByteLengthString(text.Data() + from, to - from);
    text = trimmed;
}

} // namespace

// ---------------------------------------------------------------------------
// Escape helpers

BOOL FIsDigit(BYTE b) { return b >= '0' && b <= '9'; }
BOOL FIsDigitO(BYTE b) { return b >= '0' && b <= '7'; }
BOOL FIsDigitX(BYTE b) { return FIsDigit(b) || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F'); }

// Reads at most two hexadecimal or three octal or decimal digits from psz[i] and returns how many
// it used, 0 if the first byte is no decimal digit. Reading is bounded only by the digit count and
// the first byte that is no digit, so the text must be NUL-terminated.
int CchChFromAnsiOrOem(const char* psz, int i, BYTE& chResult, int radix) {
    chResult = 0;
    if (!psz || !FIsDigit((BYTE)psz[i])) return 0;
    const int maxDigits = radix == 16 ? 2 : 3;
    unsigned value = 0;
    int cch = 0;
    while (cch < maxDigits) {
        BYTE c = (BYTE)psz[i + cch];
        int digit;
        if (radix == 16) {
            if (!FIsDigitX(c)) break;
            digit = FIsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
        } else if (radix == 8) {
            if (!FIsDigitO(c)) break;
            digit = c - '0';
        } else {
            if (!FIsDigit(c)) break;
            digit = c - '0';
        }
        // Only the low eight bits are kept at each step, so too large a number wraps: decimal 300
        // runs through 3 and 30 and ends as 44.
        value = (value * (unsigned)radix + (unsigned)digit) & 0xFF;
        ++cch;
    }
    chResult = (BYTE)value;
    return cch;
}

BYTE ChAnsiFromOem(BYTE b) { return b; }

// ---------------------------------------------------------------------------
// CGrepPattern

CGrepPattern::CGrepPattern()
    : m_pwType(nullptr), m_pwForm(nullptr), m_cbText(0), m_cUnits(0), m_cbTail(0),
      m_iLastWild(-1), m_fWidth(FALSE) {}

CGrepPattern::~CGrepPattern() {
    m_strPattern.Empty();
    FreeArrays();
}

// Takes a pattern back to its uncompiled state but keeps the pattern text, so it can be compiled
// again. Nulling the pointers makes repeated calls harmless, as when the destructor follows a
// failed compilation.
void CGrepPattern::FreeArrays() {
    delete[] m_pwType;
    delete[] m_pwForm;
    m_pwType = nullptr;
    m_pwForm = nullptr;
    m_cbText = 0;
    m_cUnits = 0;
    m_cbTail = 0;
    m_iLastWild = -1;
}

// Stores only the text; the unit arrays are neither built nor freed here, so InitGrepPattern must
// run before the pattern can be compared.
void CGrepPattern::Initialize(const char* psz) {
    // A typed WAVE DASH and its kin must match the codes the files' text
    // holds for them.
    std::string text(psz ? psz : "");
    FoldTextVariants(text);
    m_strPattern = text.c_str();
}

// Compiles the pattern text into units and returns 1, or 0 with no arrays left behind. m_pwType
// holds one word per unit; m_pwForm holds rows of alternative spellings for the same units, two
// rows normally and four with width folding. Without width folding a unit is one byte, so a
// double-byte character takes two; with it a unit is a whole character. In logic mode the pattern
// text itself may come back shorter, because outer wildcards are cut off.
int InitGrepPattern(CGrepPattern* p, int fLogic, int fDbcs, int fIgnoreCase, int fIgnoreWidth,
                    const STRSPEC_METACHARS* pMeta) {
    if (!p) return 0;
    p->FreeArrays();
    const bool fWidth = fDbcs && fIgnoreWidth;
    p->m_fWidth = fWidth ? TRUE : FALSE;

    BYTE chAny = 0, chStr = 0, chEsc = 0;
    if (fLogic) {
        const STRSPEC_METACHARS& meta = pMeta ? *pMeta : MetaCharsInEffect();
        chAny = FirstByte(meta.strings[MC_ANYCHAR]);
        chStr = FirstByte(meta.strings[MC_ANYSTR]);
        chEsc = FirstByte(meta.strings[MC_PREFIX]);
    }
    if (p->m_strPattern.GetLength() == 0 || p->m_strPattern.GetLength() > kMaxPatternBytes) return 0;

    std::vector<SrcChar> src;
    try {
        src.reserve((size_t)p->m_strPattern.GetLength());
        FirstPass(p->m_strPattern.Data(), p->m_strPattern.GetLength(), fLogic, fDbcs, chAny, chStr, chEsc, src);
        if (fLogic) TrimWildcards(src, p->m_strPattern);
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const CDStringException&) {
        return 0;
    }
    // Read only after the trimming, because n is both the capacity of the arrays and the distance
    // between the rows of m_pwForm.
    const int n = p->m_strPattern.GetLength();
    if (src.empty()) return 0;

    // A text of wildcards only is searched literally.
    if (!src.empty() && std::all_of(src.begin(), src.end(), IsWild))
        for (SrcChar& c : src) c.type = 0;

    // n columns are enough: each character yields no more units than the source bytes it covers.
    // The arrays are zeroed, so a form that is not written below reads as 0.
    const int rows = fWidth ? 4 : 2;
    p->m_pwType = new (std::nothrow) WORD[(size_t)n + 1]();
    p->m_pwForm = new (std::nothrow) WORD[(size_t)rows * (size_t)n]();
    if (!p->m_pwType || !p->m_pwForm) {
        p->FreeArrays();
        return 0;
    }
    p->m_cbText = (int16_t)n;
    WORD* type = p->m_pwType;
    // Row r of unit i lies at r * n + i; with n = 5, the second form of unit 2 is element 7.
    auto form = [p, n](int r, int i) -> WORD& { return p->m_pwForm[(size_t)r * (size_t)n + (size_t)i]; };

    int u = 0;
    int iLastWild = -1;
    if (!fWidth) {
        for (const SrcChar& c : src) {
            if (c.type == WORD(GPT_NEWLINE | 0x0A)) {
                type[u] = c.type;
                form(0, u) = 0x0A;
                form(1, u) = 0x0D;
                ++u;
            } else if (c.type) {
                // Wildcards leave their forms at 0; the byte that was typed travels in the low
                // part of the type word.
                type[u] = c.type;
                iLastWild = u;
                ++u;
            } else if (c.cb == 2) {
                WORD other = fIgnoreCase ? WchChangeCase(c.v) : 0;
                form(0, u) = BYTE(c.v >> 8);
                form(0, u + 1) = BYTE(c.v);
                if (fIgnoreCase) {
                    form(1, u) = BYTE(other >> 8);
                    form(1, u + 1) = BYTE(other);
                }
                u += 2;
            } else {
                form(0, u) = c.v;
                if (fIgnoreCase) form(1, u) = ChOtherCase((BYTE)c.v);
                ++u;
            }
        }
        p->m_cUnits = (int16_t)u;
        p->m_iLastWild = (int16_t)iLastWild;
        // The tail is the part behind the last wildcard. "ab?cde" has 6 units with the wildcard at
        // 2, so the tail is 3; without a wildcard iLastWild is -1 and the tail is the whole
        // pattern.
        p->m_cbTail = (int16_t)(u - iLastWild - 1);
        return 1;
    }

    // Width mode: one unit per character with up to four forms.
    for (const SrcChar& c : src) {
        if (c.type) {
            type[u] = c.type;
            if (c.type == WORD(GPT_NEWLINE | 0x0A)) form(0, u) = 0x0D;
            else iLastWild = u;
            ++u;
            continue;
        }
        const WORD v = c.v;
        const WORD m = FormOf(v);
        type[u] = 0;
        if (c.cb == 2 && FKanjiWch(v)) {
            form(0, u) = m;
        } else if (FDigitWch(v) || FAlphaWch(v)) {
            // Either width may be typed, so both are derived. With case ignored, a typed "A" fills
            // the rows with 0x41, 0x6082 (full-width A), 0x61 and 0x8182 (full-width a). Digits
            // leave the last two rows at 0.
            WORD half = v < 0x100 ? v : WchSingle(v);
            WORD full = v < 0x100 ? WchDouble(v) : v;
            form(0, u) = FormOf(half);
            form(1, u) = FormOf(full);
            if (fIgnoreCase && FAlphaWch(v)) {
                form(2, u) = FormOf(WchChangeCase(half));
                form(3, u) = FormOf(WchChangeCase(full));
            }
        } else if (c.cb == 1 && (v == 0xDE || v == 0xDF)) {
            // A voicing mark joins the kana in front of it.
            WORD prev = (u > 0 && type[u - 1] == 0) ? form(0, u - 1) : 0;
            // Only a unit whose first form is still a single byte can take a mark. After one mark
            // has joined, that form is two bytes long, so a second mark in a row gets a unit of
            // its own.
            bool join = false;
            if (prev != 0 && prev <= 0xFF) {
                // The ranges are the half-width kana that have a voiced form: 0xB6 to 0xC4 (ka to
                // to), 0xCA to 0xCE (ha to ho) and 0xB3 (u). The semi-voiced mark 0xDF joins the
                // ha row only.
                if (v == 0xDE) join = (prev >= 0xB6 && prev <= 0xC4) || (prev >= 0xCA && prev <= 0xCE) || prev == 0xB3;
                else join = prev >= 0xCA && prev <= 0xCE;
            }
            if (join) {
                // For 0xB6 followed by 0xDE the first form becomes 0xDEB6, first text byte low,
                // while WchDouble is given the pair the other way round, 0xB6DE, with the first
                // byte high. The kana was already stored as a unit, so that unit is rewritten in
                // place.
                form(0, u - 1) = WORD(prev | (v << 8));
                form(1, u - 1) = FormOf(WchDouble(WORD((prev << 8) | v)));
                form(2, u - 1) = 0;
                form(3, u - 1) = 0;
                continue; // no unit of its own
            }
            form(0, u) = v;
            form(1, u) = FormOf(v == 0xDE ? 0x814A : 0x814B);
        } else if (!FHiraganaWch(v) && !FKatakanaCharWch(v)) {
            if (c.cb == 1) {
                form(0, u) = v;
                WORD d = WchDouble(v);
                if (d != 0 && d != v) form(1, u) = FormOf(d);
            } else {
                // Where a half-width counterpart exists it goes into the first row, as in the
                // other branches. The tail length below is counted from that row, so the row has
                // to hold the shortest spelling.
                WORD h = WchSingle(v);
                if (h != 0 && h != v) {
                    form(0, u) = FormOf(h);
                    form(1, u) = m;
                } else {
                    form(0, u) = m;
                }
            }
        } else if (c.cb == 1) {
            // Half-width katakana letter.
            form(0, u) = v;
            form(1, u) = FormOf(WchDouble(v));
        } else if (FKatakanaCharWch(v)) {
            WORD h = WchSingle(v);
            // A katakana without a half-width counterpart gets the same full-width form in both
            // rows.
            form(0, u) = (h != 0 && h != v) ? FormOf(h) : m;
            form(1, u) = m;
        } else {
            form(0, u) = m; // hiragana: never folded with katakana
        }
        ++u;
    }
    p->m_cUnits = (int16_t)u;
    p->m_iLastWild = (int16_t)iLastWild;
    int total = 0, posLastWild = -1;
    for (int i = 0; i < u; ++i) {
        if (i == iLastWild) posLastWild = total;
        bool wild = (type[i] & GPT_TYPEMASK) == GPT_ANYCHAR || (type[i] & GPT_TYPEMASK) == GPT_ANYSTR;
        // Counts bytes of the first form, since a unit here may be one or two bytes long, and
        // counts a wildcard as 1. For "A", a wildcard, a voiced half-width kana of two bytes and
        // "B", total is 5 and posLastWild 1, which gives a tail of 3.
        total += wild ? 1 : FormBytes(form(0, i));
    }
    p->m_cbTail = (int16_t)(total - posLastWild - 1);
    return 1;
}

// ---------------------------------------------------------------------------
// CKeyBlock

CKeyBlock::CKeyBlock() : m_nType(KB_EMPTY), m_pObject(nullptr) {}

CKeyBlock::~CKeyBlock() { Clear(); }

void CKeyBlock::Clear() {
    if (m_nType == KB_PATTERN || m_nType == KB_LOGIC) delete m_pObject;
    m_pObject = nullptr;
    m_nType = KB_EMPTY;
}

CKeyInLogic* CKeyBlock::Logic() const {
    return m_nType == KB_LOGIC ? static_cast<CKeyInLogic*>(m_pObject) : nullptr;
}

// Replaces whatever the block held. On failure the partly built object stays in the block and goes
// with the next Clear or the destructor, so the caller has nothing to free.
int CKeyBlock::Initialize(KeyBlock_Type type, const char* psz, const STRSPEC_METACHARS* pMeta) {
    Clear();
    m_nType = type;
    if (type == KB_PATTERN) {
        CGrepPattern* p = new (std::nothrow) CGrepPattern;
        if (!p) return 0;
        m_pObject = p;
        p->Initialize(psz);
    } else if (type == KB_LOGIC) {
        CKeyInLogic* l = new (std::nothrow) CKeyInLogic;
        if (!l) return 0;
        m_pObject = l;
        l->SetMetaChars(pMeta);
        // Only a neutral expression is usable: one that is malformed, or already decided before
        // anything has been searched, makes the block fail.
        if (l->Initialize(psz) != RL_NEUTRAL) return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// CKeyLogic

CKeyLogic::CKeyLogic()
    : m_pwPos(nullptr), m_rl(RL_NEUTRAL), m_iSel(0), m_ch(0), m_pchNext(nullptr), m_nDepth(0),
      m_fStop(false), m_pMetaChars(nullptr) {}

CKeyLogic::~CKeyLogic() { Clear(); }

// Deletes the blocks and offsets, which the expression owns. The metacharacter set stays, because
// CKeyBlock::Initialize installs it before CKeyInLogic::Initialize calls this.
void CKeyLogic::Clear() {
    m_strLogic.Empty();
    m_strXor.Empty();
    m_rl = RL_NEUTRAL;
    for (CKeyBlock* b : m_aBlocks) delete b;
    m_aBlocks.clear();
    delete[] m_pwPos;
    m_pwPos = nullptr;
    m_iSel = 0;
    m_ch = 0;
    m_pchNext = nullptr;
}

const STRSPEC_METACHARS& CKeyLogic::MetaChars() const {
    return m_pMetaChars ? *m_pMetaChars : MetaCharsInEffect();
}

CKeyInLogic* CKeyLogic::SubLogic(int i) const {
    if (i < 0 || i >= (int)m_aBlocks.size()) return nullptr;
    return m_aBlocks[(size_t)i]->Logic();
}

// Bounds the recursion of the parser. An exception skips the matching Leave, which is why
// CheckLogic sets the depth back to 0 before each evaluation.
void CKeyLogic::Enter() {
    if (++m_nDepth > kMaxLogicDepth) throw CMacroException(0);
}

namespace {

// Byte length of the slot string when it is written at p (letters compared
// without regard to case, double-byte characters exactly); 0 otherwise.
int MatchSlotAt(const CString& slot, const char* p) {
    const char* q = slot.c_str();
    const char* t = p;
    while (*q) {
        int wq = MbsCharWidth(q);
        int wt = MbsCharWidth(t);
        if (wt == 0 || wq != wt) return 0;
        if (wq == 2) {
            if (q[0] != t[0] || q[1] != t[1]) return 0;
        } else if (ChFoldAscii((BYTE)*q) != ChFoldAscii((BYTE)*t)) {
            return 0;
        }
        q += wq;
        t += wt;
    }
    return (int)(t - p);
}

} // namespace

// Appends one block and one '2' together, so index i means the same operand in m_aBlocks and
// m_strLogic. The block is in the list before it is initialized, so a failure leaves it owned and
// Clear frees it. A segment between outer operators becomes a nested expression, one inside a
// keyword becomes a pattern.
ReturnLogic CKeyLogic::CloseSegment(MetaCharCheckFlag level, std::string& seg) {
    CKeyBlock* b = new CKeyBlock;
    m_aBlocks.push_back(b);
    m_strLogic += '2';
    bool fits = seg.size() <= (size_t)kMaxPatternBytes;
    int ok = fits && b->Initialize(level == MCF_BETWEEN ? KB_LOGIC : KB_PATTERN, seg.c_str(), m_pMetaChars);
    seg.clear();
    return ok ? RL_NEUTRAL : RL_ERROR;
}

// The longest canonical expression: the selection index is 16 bits.
static constexpr int kMaxLogicChars = 0x7FFE;

// Appends to the expression instead of replacing it, so CKeyOutLogic can call it once per word;
// the arrays parallel to the string are rebuilt for the new length each time. Only slots of the
// given level count as operators, and the first matching slot in table order wins. An operator
// behind an escape stays in the segment together with its escape, which FirstPass resolves later.
ReturnLogic CKeyLogic::SetLogicPatternForWord(MetaCharCheckFlag level, const char* psz) {
    if (!psz) psz = "";
    const STRSPEC_METACHARS& meta = MetaChars();
    const BYTE chEsc = FirstByte(meta.strings[MC_PREFIX]);
    std::string seg;
    bool prevEscape = false; // the previous character is the single-byte escape
    const char* p = psz;
    while (*p) {
        const int w = MbsCharWidth(p);
        int slot = -1, cb = 0;
        if (!prevEscape) {
            for (int s = 0; s < MC_MAX; ++s) {
                if (meta.levels[s] != level) continue;
                const CString& str = meta.strings[s];
                if (str.IsEmpty()) continue;
                // A double-byte character is an operator only when the slot
                // is written with one.
                if (w == 2 && !IsDBCSLeadByte((BYTE)str.GetAt(0))) continue;
                cb = MatchSlotAt(str, p);
                if (cb > 0) {
                    slot = s;
                    break;
                }
            }
        }
        if (slot >= 0) {
            if (!seg.empty() && CloseSegment(level, seg) == RL_ERROR) return RL_ERROR;
            // Operators get an empty block of their own, to keep the indexes of blocks and string
            // in step.
            m_aBlocks.push_back(new CKeyBlock);
            m_strLogic += METACHARSINI[slot];
            // The escape test looks at the operator's last character.
            const char* last = p;
            // Steps by characters, not bytes, so that the trail byte of a double-byte operator is
            // not mistaken for the escape.
            for (const char* q = p; q < p + cb; q = MbsInc(q)) last = q;
            prevEscape = MbsCharWidth(last) == 1 && chEsc != 0 && (BYTE)*last == chEsc;
            p += cb;
        } else {
            seg.append(p, (size_t)w);
            prevEscape = w == 1 && chEsc != 0 && (BYTE)*p == chEsc;
            p += w;
        }
        if (m_strLogic.GetLength() > kMaxLogicChars) return RL_ERROR;
    }
    if (!seg.empty() && CloseSegment(level, seg) == RL_ERROR) return RL_ERROR;
    if (m_strLogic.GetLength() > kMaxLogicChars) return RL_ERROR;

    const int len = m_strLogic.GetLength();
    m_strXor = CString('2', (size_t)len);
    delete[] m_pwPos;
    // One entry more than there are characters: the searches for an operand further right return
    // the length when there is none, and that last entry then reads as 0.
    m_pwPos = new (std::nothrow) int16_t[(size_t)len + 1]();
    if (!m_pwPos) return RL_ERROR;
    m_iSel = (int16_t)len;
    return RL_NEUTRAL;
}

CDString CKeyLogic::TransFromEntryMetaString(const char* psz, int fTop, CMetaStringArray* pList) {
    // An exception can leave entries in the chain, so a new top-level expansion has to start by
    // emptying it.
    if (fTop) m_chainExpand.clear();
    if (!pList) pList = vpMetaStringArray;
    std::string out;
    ExpandInto(out, psz ? psz : "", pList, m_chainExpand, (int)m_chainExpand.size());
    CDString result;
    result.SetByteLengthString(out.data(), (int)out.size());
    return result;
}

namespace {

// Appends to an expansion, keeping it within the string limit.
void AppendLimited(std::string& out, const char* p, size_t n) {
    if (out.size() + n > 0xFFFE) throw CDStringException(1);
    out.append(p, n);
}

} // namespace

// Copies text to out and replaces each name between doubled block marks by its entry, recursively.
// An unclosed mark is copied as it stands, while an unknown name, an empty entry or a missing list
// throws.
void CKeyLogic::ExpandInto(std::string& out, const char* psz, CMetaStringArray* pList,
                           std::vector<int>& chain, int depth) {
    if (depth > kMaxLogicDepth) throw CMacroException((int16_t)KEYMSG_NAMED);
    const STRSPEC_METACHARS& meta = MetaChars();
    const std::string open = meta.strings[MC_BLOCKOPEN].str() + meta.strings[MC_BLOCKOPEN].str();
    const std::string close = meta.strings[MC_BLOCKCLOSE].str() + meta.strings[MC_BLOCKCLOSE].str();
    const char* p = psz;
    if (open.empty() || close.empty()) {
        AppendLimited(out, p, strlen(p));
        return;
    }
    for (;;) {
        const char* q = MbsStr(p, open.c_str());
        if (!q) {
            AppendLimited(out, p, strlen(p));
            return;
        }
        AppendLimited(out, p, (size_t)(q - p));
        const char* name = q + open.size();
        const char* r = MbsStr(name, close.c_str());
        if (!r) {
            AppendLimited(out, q, strlen(q));
            return;
        }
        int index = -1;
        CString key;
        if (pList) key = pList->GetKey(CString(name, (size_t)(r - name)), &index);
        if (key.IsEmpty()) throw CMacroException((int16_t)KEYMSG_NAMED);
        // The chain holds the entries being expanded at this moment, so an entry that reaches
        // itself, directly or through others, is stopped here. It is taken off again afterwards,
        // so the same name may occur twice side by side.
        if (std::find(chain.begin(), chain.end(), index) != chain.end())
            throw CMacroException((int16_t)KEYMSG_NAMED);
        chain.push_back(index);
        const CString& mcOpen = meta.strings[MC_OPEN];
        const CString& mcClose = meta.strings[MC_CLOSE];
        // The brackets keep the entry together, because operators are evaluated from left to right
        // without precedence: an entry b|c used behind a& must become a&(b|c), or it would be read
        // as (a&b)|c.
        AppendLimited(out, mcOpen.c_str(), (size_t)mcOpen.GetLength());
        ExpandInto(out, key.c_str(), pList, chain, depth + 1);
        AppendLimited(out, mcClose.c_str(), (size_t)mcClose.GetLength());
        chain.pop_back();
        p = r + close.size();
    }
}

// Evaluates m_strLogic by recursive descent, where '0', '1' and '2' stand for false, true and not
// yet known. A result other than neutral is kept and returned until SetNutral or Clear resets it,
// so operands changed after the decision have no effect.
ReturnLogic CKeyLogic::CheckLogic() {
    if (m_rl != RL_NEUTRAL) return m_rl;
    m_nDepth = 0;
    m_fStop = false;
    try {
        advance(0);
        ReturnLogic v = term();
        // Must come before the test for leftover characters: a stopped evaluation leaves the rest
        // of the string unread, which would look like a syntax error.
        if (m_fStop) return m_rl = RL_FALSE; // the inside negation decided
        if (m_ch != 0) v = RL_ERROR;         // characters left over
        m_rl = v;
    } catch (const CMacroException&) {
        m_rl = RL_ERROR;
    }
    return m_rl;
}

// Neutral means not known yet. One false operand settles AND, and one true operand settles OR,
// even while the other is open, so a verdict can be reached before every keyword has been tried.
ReturnLogic CKeyLogic::And(ReturnLogic a, ReturnLogic b) {
    if (a == RL_FALSE || b == RL_FALSE) return RL_FALSE;
    if (a == RL_TRUE && b == RL_TRUE) return RL_TRUE;
    return RL_NEUTRAL;
}

ReturnLogic CKeyLogic::Or(ReturnLogic a, ReturnLogic b) {
    if (a == RL_TRUE || b == RL_TRUE) return RL_TRUE;
    if (a == RL_FALSE && b == RL_FALSE) return RL_FALSE;
    return RL_NEUTRAL;
}

ReturnLogic CKeyLogic::Not(ReturnLogic a) {
    if (a == RL_FALSE) return RL_TRUE;
    if (a == RL_TRUE) return RL_FALSE;
    return RL_NEUTRAL;
}

// Keeps m_pchNext one character ahead of m_ch, which term uses to look ahead. At the end m_ch
// becomes 0 and the pointer stays on the NUL, so further calls are harmless.
void CKeyLogic::advance(int fContinue) {
    if (!fContinue || !m_pchNext) m_pchNext = m_strLogic.c_str();
    m_ch = *m_pchNext;
    if (*m_pchNext) ++m_pchNext;
}

void CKeyLogic::eat(char c) {
    if (m_ch != c) throw CMacroException(0);
    advance(1);
}

void CKeyLogic::SetRlOne(ReturnLogic v) {
    if (m_iSel >= 0 && m_iSel < Length()) m_strLogic.SetAt(m_iSel, char('0' + v));
}

void CKeyLogic::SetNutral() {
    const int len = Length();
    for (int i = 0; i < len; ++i) {
        char c = m_strLogic.GetAt(i);
        if (c == '0' || c == '1') m_strLogic.SetAt(i, '2');
    }
    m_rl = RL_NEUTRAL;
    m_iSel = (int16_t)len;
}

// Forgets the results inside the keywords but keeps those of this expression: segments are matched
// afresh at each candidate, while a keyword once found stays found.
void CKeyLogic::SetNutralForSub() {
    for (CKeyBlock* b : m_aBlocks)
        if (CKeyInLogic* l = b->Logic()) l->SetNutral();
    m_iSel = (int16_t)Length();
}

void CKeyLogic::SetNutralForAll() {
    SetNutral();
    SetNutralForSub();
    m_strXor = CString('2', (size_t)Length());
}

void CKeyLogic::SetFalseForAllNutral() {
    const int len = Length();
    for (int i = 0; i < len; ++i) {
        // A match still marked as provisional in m_strXor counts as found, since nothing has taken
        // the mark back; any other open operand becomes false. Operands already decided keep their
        // value.
        if (m_strLogic.GetAt(i) != '2') continue;
        bool provisional = i < m_strXor.GetLength() && m_strXor.GetAt(i) == '1';
        m_strLogic.SetAt(i, provisional ? '1' : '0');
    }
}

void CKeyLogic::ResetBlockIndex() {
    m_iSel = (int16_t)Length();
    for (CKeyBlock* b : m_aBlocks)
        if (CKeyInLogic* l = b->Logic()) l->ResetBlockIndex();
}

void CKeyLogic::InitSelToStr() {
    if (m_iSel >= Length()) {
        m_iSel = (int16_t)Length();
        SetNextIndexLogicSimple();
    }
}

// Moves the selection to the nearest operand on the left. In "2&(2|2)", of length 7, the selection
// goes from 7 to 5, 3 and 0, and the next call returns 0. Failure also leaves m_iSel at 0, so
// callers have to go by the return value.
int CKeyLogic::SetNextIndexLogicSimple() {
    int i = std::min<int>(m_iSel, Length()) - 1;
    for (; i >= 0; --i) {
        if (FStrCh(m_strLogic.GetAt(i))) {
            m_iSel = (int16_t)i;
            return 1;
        }
    }
    m_iSel = 0;
    return 0;
}

// Fetches the pattern under the selection, first moving an untouched selection (m_iSel at the
// length) to the last operand, here and in a nested keyword. p can still be null, so it has to be
// checked along with the answer.
ScanLogic CKeyLogic::GetSelGrepPatternFlow(CGrepPattern*& p) {
    p = nullptr;
    InitSelToStr();
    if (m_iSel < 0 || m_iSel >= Length() || !FStrCh(m_strLogic.GetAt(m_iSel))) return SL_END;
    CKeyBlock* b = m_aBlocks[(size_t)m_iSel];
    if (CKeyInLogic* n = b->Logic()) {
        n->InitSelToStr();
        if (n->m_iSel >= 0 && n->m_iSel < n->Length() && FStrCh(n->m_strLogic.GetAt(n->m_iSel)))
            p = n->m_aBlocks[(size_t)n->m_iSel]->Pattern();
        return SL_INWORD;
    }
    p = b->Pattern();
    return SL_NEXTWORD;
}

// ---------------------------------------------------------------------------
// CKeyInLogic

ReturnLogic CKeyInLogic::Initialize(const char* psz) {
    Clear();
    if (SetLogicPatternForWord(MCF_INSIDE, psz) == RL_ERROR) return RL_ERROR;
    return CheckLogic();
}

int CKeyInLogic::MatchingClose(int iOpen) const {
    int depth = 0;
    const int len = Length();
    for (int j = iOpen + 1; j < len; ++j) {
        char c = m_strLogic.GetAt(j);
        if (c == '[') ++depth;
        else if (c == ']') {
            if (depth == 0) return j;
            --depth;
        }
    }
    return -1;
}

int CKeyInLogic::MatchingOpen(int iInside) const {
    int depth = 0;
    for (int j = iInside - 1; j >= 0; --j) {
        char c = m_strLogic.GetAt(j);
        if (c == ']') ++depth;
        else if (c == '[') {
            if (depth == 0) return j;
            --depth;
        }
    }
    return -1;
}

// Finds the operand whose offset applies to what follows position i, for building the skip table.
// In "2[2|2]2" the answer for index 2 or 4 is 6, behind the block; for index 0 it is the
// alternative in the block with the smaller recorded offset.
int CKeyInLogic::GetBeforStrIndex(int i) {
    const int len = Length();
    int j = i + 1;
    while (j < len) {
        char c = m_strLogic.GetAt(j);
        if (c == '[') {
            int close = MatchingClose(j);
            int end = close < 0 ? len : close;
            int count = 0, best = -1;
            for (int k = j + 1; k < end; ++k) {
                if (!FStrCh(m_strLogic.GetAt(k))) continue;
                ++count;
                if (m_pwPos[k] > 0 && (best < 0 || m_pwPos[k] < m_pwPos[best])) best = k;
            }
            // The smallest offset keeps the distances right for the shortest alternative. A block
            // with a single operand is optional, so it is passed over as if it were absent.
            if (count >= 2 && best >= 0) return best;
            j = end + 1;
            continue;
        }
        if (c == '|' || c == '^') {
            // Inside a block: go on after its closing bracket.
            int depth = 0, k = j + 1;
            for (; k < len; ++k) {
                char d = m_strLogic.GetAt(k);
                if (d == '[') ++depth;
                else if (d == ']') {
                    if (depth == 0) break;
                    --depth;
                }
            }
            j = k < len ? k + 1 : j + 1;
            continue;
        }
        if (FStrCh(c)) return j;
        ++j;
    }
    return len;
}

int CKeyInLogic::GetBeforTrueIndex(int i) {
    const int len = Length();
    for (int j = i + 1; j < len; ++j)
        if (m_strLogic.GetAt(j) == '1') return j;
    return len;
}

// Selects the next operand to the left and sets iOut to the number of bytes already covered behind
// it: the shortest possible number during set-up (fStr nonzero), the number actually matched
// during a scan. When no operand is left it returns 0, with iOut for the whole keyword, unless the
// selection was already at 0, where iOut is not touched.
int CKeyInLogic::SetNextIndexLogic(int& iOut, int fStr) {
    if (m_iSel == 0) return 0;
    const int len = Length();
    if (!m_pwPos || len == 0) return 0;
    const int sel = std::min<int>(m_iSel, len);
    const bool selTrue = sel < len && m_strLogic.GetAt(sel) == '1';
    int i = sel - 1;
    while (i >= 0) {
        char c = m_strLogic.GetAt(i);
        if (FStrCh(c)) {
            iOut = (i == len - 1) ? 0 : m_pwPos[fStr ? GetBeforStrIndex(i) : GetBeforTrueIndex(i)];
            m_iSel = (int16_t)i;
            return 1;
        }
        if (c == '|' && !fStr && selTrue) {
            // The alternative just tried matched: skip the block's others.
            int open = MatchingOpen(i);
            if (open >= 0) {
                // In "2[2|2]2" with index 4 just matched, the '|' at 3 leads to the '[' at 1 and
                // on to index 0, and iOut comes from index 4. Had index 4 failed, index 2 would be
                // next, with iOut from index 6, so both alternatives are compared from the same
                // place.
                i = open - 1;
                continue;
            }
        }
        --i;
    }
    m_iSel = 0;
    iOut = m_pwPos[fStr ? GetBeforStrIndex(-1) : GetBeforTrueIndex(-1)];
    return 0;
}

// The negation inside a keyword decides the keyword false at this candidate
// as soon as its operand is found: m_rl becomes RL_FALSE and the evaluation
// stops (m_fStop), without an exception, since this happens at candidates.
ReturnLogic CKeyInLogic::Xor(ReturnLogic a) {
    if (a == RL_TRUE) {
        m_rl = RL_FALSE;
        m_fStop = true;
        return RL_FALSE;
    }
    return Not(a);
}

// Reads as "a, but not b": a found b decides at once, even while a is still open. An unknown b
// keeps the result open.
ReturnLogic CKeyInLogic::Xor(ReturnLogic a, ReturnLogic b) {
    if (b == RL_TRUE) {
        m_rl = RL_FALSE;
        m_fStop = true;
        return RL_FALSE;
    }
    if (b == RL_FALSE) return a;
    return RL_NEUTRAL;
}

// Segments side by side are joined with AND, and operators apply from left to right without
// precedence. A closing bracket is left for the caller to eat.
ReturnLogic CKeyInLogic::term() {
    ReturnLogic v = fact();
    while (m_ch != 0 && !m_fStop) {
        switch (m_ch) {
        case '[':
            advance(1);
            // m_ch is the first character in the block and m_pchNext the one after it, so this
            // recognizes a block of exactly one operand. Its value is skipped and v stays as it
            // is, whether the segment was found or not.
            if (*m_pchNext == ']') {
                // One segment in a block inside a keyword: optional.
                if (!FStrCh(m_ch)) throw CMacroException(0);
                advance(1);
                eat(']');
            } else {
                ReturnLogic w = term();
                if (m_fStop) break;
                v = And(v, w);
                eat(']');
            }
            break;
        case ']':
            return v;
        case '|': {
            advance(1);
            ReturnLogic w = fact();
            v = Or(v, w);
            break;
        }
        case '^': {
            advance(1);
            ReturnLogic w = fact();
            if (m_fStop) break;
            v = Xor(v, w);
            break;
        }
        default: {
            ReturnLogic w = fact();
            v = And(v, w);
            break;
        }
        }
    }
    return m_fStop ? RL_FALSE : v;
}

ReturnLogic CKeyInLogic::fact() {
    Enter();
    ReturnLogic v;
    if (m_ch == '[') {
        advance(1);
        v = term();
        // After a stop the closing bracket has not been reached, so eating it would throw and turn
        // a false result into an error.
        if (!m_fStop) eat(']');
    } else if (m_ch == '|') {
        advance(1);
        v = Or(fact(), RL_FALSE);
    } else if (m_ch == '^') {
        advance(1);
        v = fact();
        if (!m_fStop) v = Xor(v);
    } else if (FStrCh(m_ch)) {
        v = ReturnLogic(m_ch - '0');
        advance(1);
    } else {
        throw CMacroException(0);
    }
    Leave();
    return m_fStop ? RL_FALSE : v;
}

// ---------------------------------------------------------------------------
// CKeyOutLogic

ReturnLogic CKeyOutLogic::Xor(ReturnLogic a, ReturnLogic b) {
    // Unlike AND and OR, exclusive or cannot be settled by one operand, so it stays open until
    // both are known.
    if (a == RL_NEUTRAL || b == RL_NEUTRAL) return RL_NEUTRAL;
    return a == b ? RL_FALSE : RL_TRUE;
}

// There is no precedence: a|b&c is evaluated as (a|b)&c, so with a found and c false the result is
// false. Any other character ends the loop and is left to the bracket test or to CheckLogic.
ReturnLogic CKeyOutLogic::term() {
    ReturnLogic v = fact();
    while (m_ch == '&' || m_ch == '|' || m_ch == '%') {
        char op = m_ch;
        advance(1);
        ReturnLogic w = fact();
        v = op == '&' ? And(v, w) : op == '|' ? Or(v, w) : Xor(v, w);
    }
    return v;
}

ReturnLogic CKeyOutLogic::fact() {
    Enter();
    ReturnLogic v;
    if (m_ch == '(') {
        advance(1);
        v = term();
        eat(')');
    } else if (m_ch == '!') {
        advance(1);
        v = Not(fact());
    } else if (FStrCh(m_ch)) {
        v = ReturnLogic(m_ch - '0');
        advance(1);
    } else {
        throw CMacroException(0);
    }
    Leave();
    return v;
}

// Returns 1 only for an expression that is still open before the search; one that is malformed,
// never true or always true is cleared and reported with a message. Text without any word fails
// too, because the parser finds no operand.
int CKeyOutLogic::Initialize(const char* psz, CMetaStringArray* pList) {
    Clear();
    m_idError = 0;
    ReturnLogic rl = RL_NEUTRAL;
    try {
        CDString text;
        bool expanded = true;
        try {
            text = TransFromEntryMetaString(psz, 1, pList);
        } catch (const CMacroException&) {
            expanded = false;
            m_idError = KEYMSG_NAMED;
        } catch (const CDStringException& e) {
            expanded = false;
            m_idError = e.m_cause == 1 ? KEYMSG_NAMED : KEYMSG_SYNTAX;
        }
        if (expanded) {
            int cursor = 0;
            for (;;) {
                CString word = text.ScanWord(cursor);
                if (word.IsEmpty()) break;
                rl = SetLogicPatternForWord(MCF_BETWEEN, word.c_str());
                if (rl == RL_ERROR) break;
            }
            if (rl != RL_ERROR) rl = CheckLogic();
            if (rl == RL_ERROR) m_idError = KEYMSG_SYNTAX;
            else if (rl == RL_FALSE) m_idError = KEYMSG_NEVER;
            else if (rl == RL_TRUE) m_idError = KEYMSG_ALWAYS;
        }
    } catch (const std::bad_alloc&) {
        m_idError = KEYMSG_SYNTAX;
    } catch (const CDStringException&) {
        m_idError = KEYMSG_SYNTAX;
    } catch (const CMemoryException&) {
        m_idError = KEYMSG_SYNTAX;
    }
    if (m_idError == 0) return 1;
    Clear();
    Message(m_idError, MB_OK | MB_ICONINFORMATION);
    return 0;
}

// Hands out the patterns for building the skip table, last keyword and last segment first. An
// iOffset of 0 starts over; later calls pass back the offset with the pattern's own tail added.
// For segments "2[2]2" with tails 3, 1 and 2, the calls record 2 for the last, 3 for the optional
// one and 5 for the first, whose offset skips the optional part. The keyword itself is then
// recorded as 5.
ScanLogic CKeyOutLogic::ScanStrNext(CGrepPattern*& p, int& iOffset) {
    p = nullptr;
    const int len = Length();
    if (len == 0 || !m_pwPos) return SL_END;
    if (iOffset == 0) {
        ResetBlockIndex();
        GetSelGrepPatternFlow(p);
        return p ? SL_NEXTWORD : SL_END;
    }
    if (m_iSel < 0 || m_iSel >= len) return SL_END;
    // Offsets are stored in 16 bits; a larger value is cut to 32767 instead of wrapping to a
    // negative number, which the tests for > 0 would pass over.
    auto clamp16 = [](int v) { return (int16_t)std::clamp(v, 0, 0x7FFF); };
    if (CKeyInLogic* n = SubLogic(m_iSel)) {
        if (n->m_pwPos && n->m_iSel >= 0 && n->m_iSel < n->Length()) n->m_pwPos[n->m_iSel] = clamp16(iOffset);
        if (n->SetNextIndexLogic(iOffset, 1)) {
            ScanLogic sl = GetSelGrepPatternFlow(p);
            return p ? sl : SL_END;
        }
    }
    m_pwPos[m_iSel] = clamp16(iOffset);
    iOffset = 0;
    if (!SetNextIndexLogicSimple()) return SL_END;
    GetSelGrepPatternFlow(p);
    return p ? SL_NEXTWORD : SL_END;
}

int CKeyOutLogic::GetMinMatchedForGrep() {
    int best = 4095;
    if (!m_pwPos) return best;
    bool found = false;
    for (int i = 0; i <= Length(); ++i) {
        // Entries of operators stay 0 and are skipped: offsets 5, 0, 3, 0 give 3. Without any
        // recorded offset the answer is 4095.
        if (m_pwPos[i] > 0 && (!found || m_pwPos[i] < best)) {
            best = m_pwPos[i];
            found = true;
        }
    }
    return found ? best : 4095;
}

ScanLogic CKeyOutLogic::ScanPatternFirst(CGrepPattern*& p) {
    SetNutralForSub();
    return GetSelGrepPatternFlow(p);
}

// Takes back a provisional match and tells whether there was one, so a second call for the same
// keyword returns 0.
int CKeyOutLogic::FResetSXorIndexLogic(int i) {
    if (i < 0 || i >= m_strXor.GetLength() || m_strXor.GetAt(i) != '1') return 0;
    m_strXor.SetAt(i, '2');
    return 1;
}

// Records how the selected pattern fared and picks the next one. SL_INWORD continues the same
// keyword, with iCount set to the bytes already matched behind the new segment; SL_NEXTWORD starts
// another keyword, with iCount 0. SL_DECIDED means the whole expression is false, and SL_END that
// no pattern is left at this candidate. A keyword that fails here stays open in the outer
// expression, since it may still occur later in the file.
ScanLogic CKeyOutLogic::ScanPatternNext(CGrepPattern*& p, ReturnLogic outcome, int& iCount,
                                        ReturnLogic& rlWord, ReturnLogic& rlAll) {
    const int len = Length();
    auto clamp16 = [](int v) { return (int16_t)std::clamp(v, 0, 0x7FFF); };
    rlWord = RL_NEUTRAL;
    if (len == 0 || !m_pwPos || m_iSel < 0 || m_iSel >= len) {
        iCount = 0;
        rlAll = CheckLogic();
        p = nullptr;
        return rlAll == RL_FALSE ? SL_DECIDED : SL_END;
    }
    CKeyBlock* b = m_aBlocks[(size_t)m_iSel];
    if (b->m_nType == KB_PATTERN) {
        rlWord = outcome;
        if (outcome == RL_TRUE) {
            SetRlOne(RL_TRUE);
            m_pwPos[m_iSel] = clamp16(iCount);
        }
    } else if (CKeyInLogic* n = b->Logic()) {
        for (;;) {
            n->SetRlOne(outcome == RL_NEUTRAL ? RL_FALSE : outcome);
            if (outcome == RL_TRUE && n->m_pwPos && n->m_iSel >= 0 && n->m_iSel < n->Length())
                n->m_pwPos[n->m_iSel] = clamp16(iCount);
            rlWord = n->CheckLogic();
            if (rlWord == RL_NEUTRAL && n->SetNextIndexLogic(iCount, 0)) {
                GetSelGrepPatternFlow(p);
                // A neutral outcome counts as a miss for this segment, and the loop marks the
                // keyword's remaining segments the same way without having them compared, until
                // the keyword is decided or has no segment left.
                if (outcome == RL_NEUTRAL) continue; // the rest of the keyword fails too
                rlAll = m_rl; // no keyword changed: the verdict so far
                return SL_INWORD;
            }
            if (rlWord == RL_TRUE) {
                // The first match of a keyword with an inside negation is only marked in m_strXor.
                // FResetSXorIndexLogic can take the mark back, SetFalseForAllNutral turns a
                // remaining one into true, and another match while the mark stands makes the
                // keyword true here.
                if (n->FHasNot() && m_strXor.GetAt(m_iSel) != '1') {
                    m_strXor.SetAt(m_iSel, '1'); // provisional until the next byte is seen
                } else {
                    SetRlOne(RL_TRUE);
                    m_pwPos[m_iSel] = clamp16(iCount);
                }
            }
            break;
        }
    }
    iCount = 0;
    rlAll = CheckLogic();
    // Only a false verdict ends the round. After a true one the remaining keywords are still tried
    // at this candidate, and rlAll carries the verdict to the caller.
    if (rlAll == RL_FALSE) return SL_DECIDED;
    if (!SetNextIndexLogicSimple()) return SL_END;
    GetSelGrepPatternFlow(p);
    return SL_NEXTWORD;
}
