// SPDX-License-Identifier: GPL-3.0-or-later
// The grep engine: set-up of the patterns and the skip table, the byte
// compare, and the scan of one file in plain and logic mode.
#include "search/grep.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <string>
#include "platform/codepage.h"
#include "text/dbcs.h"

CGrep* vpcGrep = nullptr;

namespace {

constexpr BYTE kLF = 0x0A;
constexpr BYTE kCR = 0x0D;

inline bool FLead(BYTE b) { return IsDBCSLeadByte(b) != 0; }

} // namespace

// ---------------------------------------------------------------------------
// Byte utilities

int CtByteLp(const char* pStart, const char* p) {
    const char* q = pStart;
    while (q < p) {
        if (FLead((BYTE)*q)) {
            if (q + 1 == p) return 2;
            q += 2;
        } else {
            ++q;
        }
    }
    return FLead((BYTE)*p) ? 1 : 0;
}

int CharCategory(BYTE b, BOOL fDbcs) {
    if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_')
        return 0;
    if (b < 0x80) return 1;
    return fDbcs ? 2 : 0;
}

namespace {

// The word rule over two bytes whose classes are already known.
inline bool FSameClass(BYTE a, int ca, BYTE b, int cb) {
    if (ca == cb) return true;
    if (a == '_' && cb == 1) return true;
    if (b == '_' && ca == 1) return true;
    return false;
}

} // namespace

BOOL FSameCharCategory(BYTE a, BYTE b, BOOL fDbcs) {
    return FSameClass(a, CharCategory(a, fDbcs), b, CharCategory(b, fDbcs)) ? 1 : 0;
}

BYTE ChUpper(BYTE b) {
    if ((b >= 0x61 && b <= 0x7A) || (b >= 0xE0 && b <= 0xF6) || (b >= 0xF8 && b <= 0xFE))
        return BYTE(b - 0x20);
    return b;
}

// ---------------------------------------------------------------------------
// CGrepEngin

CGrepEngin::CGrepEngin()
    : m_pFindFile(nullptr), m_pAttr(nullptr), m_pMetaChars(nullptr), m_fLogic(0), m_fDbcs(0),
      m_fIgnoreCase(0), m_fIgnoreWidth(0), m_fLatinCase(0), m_fIgnoreSpace(0),
      m_fIgnoreLineBreak(0), m_fNonBreaking(0), m_fWord(0), m_pKeyLogic(nullptr),
      m_pPattern(nullptr), m_pIO(nullptr), m_iHitPos(1), m_fHitLine(1) {}

CGrepEngin::~CGrepEngin() { delete m_pPattern; }

// ---------------------------------------------------------------------------
// CGrepEngin_SIMPLE: set-up

CGrepEngin_SIMPLE::CGrepEngin_SIMPLE()
    : m_fTrail0(false), m_abStop(), m_aiStopBack(), m_cStop(0), m_fShortcuts(true) {
    std::memset(m_abSkip, 0, sizeof m_abSkip);
    std::memset(m_afIgnore1, 0, sizeof m_afIgnore1);
    std::memset(m_afIgnoreEnd2, 0, sizeof m_afIgnoreEnd2);
}

CGrepEngin_SIMPLE::~CGrepEngin_SIMPLE() = default;

int CGrepEngin_SIMPLE::InitPattern(CGrepPattern* pPattern) {
    return InitGrepPattern(pPattern, m_fLogic, m_fDbcs, m_fIgnoreCase, m_fIgnoreWidth,
                           m_fLogic ? m_pMetaChars : nullptr);
}

void CGrepEngin_SIMPLE::NoteUnitCount(const CGrepPattern* p) {
    if ((size_t)p->m_cUnits > m_aiUnitStart.size()) {
        m_aiUnitStart.resize((size_t)p->m_cUnits);
        m_aiUnitEnd.resize((size_t)p->m_cUnits);
    }
}

namespace {

// Word class of the keyword's first byte and of its last character: a
// keyword whose last character is double-byte ends in class 2 whatever its
// trail byte is.
bool FKeywordEndsDbcs(const CDString& kw) {
    const char* s = kw.Data();
    if (!*s) return false;
    if (CharCategory((BYTE)s[0], TRUE) == 2) return true;
    const char* last = s;
    for (const char* q = s; *q; q = MbsInc(q)) last = q;
    if (MbsCharWidth(last) == 2) return true;
    return CharCategory((BYTE)*last, TRUE) == 2;
}

// True when the keyword can be searched as one literal string although
// metacharacters are on: the single pattern the expression yields is the
// whole keyword text, and the text holds none of the characters of the
// escape, the two wildcards, NOT, the brackets and the block signs (so
// neither an escape, a wildcard, a negation, a block nor a named-keyword
// reference can be in it).
bool FPlainKeyword(const CDString& kw, const CGrepPattern* pOnly, const STRSPEC_METACHARS& mc) {
    if (std::strcmp(pOnly->m_strPattern.Data(), kw.Data()) != 0) return false;
    static const int kSlots[] = {MC_PREFIX, MC_ANYCHAR, MC_ANYSTR, MC_NOT, MC_OPEN, MC_CLOSE,
                                 MC_BLOCKOPEN, MC_BLOCKCLOSE, MC_BLOCKOR, MC_BLOCKNOT};
    std::string set;
    for (int slot : kSlots) set += mc.strings[slot].str();
    std::string text(kw.Data());
    MbsLower(set.data());
    MbsLower(text.data());
    for (const char* q = set.c_str(); *q; q = MbsInc(q))
        if (MbsChr(text.c_str(), MbsCharAt(q))) return false;
    return true;
}

// True when a match of p may hold a line feed even where line breaks are
// not ignorable: a line feed in its text, the newline escape, or "?".
bool FMaySpanLines(const CGrepPattern* p) {
    if (std::strchr(p->m_strPattern.Data(), kLF)) return true;
    for (int u = 0; u < p->m_cUnits; ++u) {
        const WORD type = p->m_pwType[u] & GPT_TYPEMASK;
        if (type == GPT_NEWLINE || type == GPT_ANYCHAR) return true;
    }
    return false;
}

// True when a keyword has a shape whose matches the skip table cannot be
// trusted to stop at: an alternative or negation sign outside every block
// ('a|b', 'a^b'), whose logic takes the sides as alternatives each ending at
// the candidate while the set-up counts them as following one another; or a
// negated block other than '[^J]' with one segment ('[^a^b]', '[^a|b]'),
// whose absent segments the set-up still counts as text.
bool FIrregularBlocks(const CKeyInLogic* pIn) {
    const CString& L = pIn->m_strLogic;
    int depth = 0;
    for (int k = 0; k < pIn->Length(); ++k) {
        const char c = L.GetAt(k);
        if (c == '[') {
            ++depth;
            if (k + 1 < pIn->Length() && L.GetAt(k + 1) == '^' &&
                !(k + 3 < pIn->Length() && CKeyLogic::FStrCh(L.GetAt(k + 2)) && L.GetAt(k + 3) == ']'))
                return true;
        } else if (c == ']') {
            if (depth > 0) --depth;
        } else if ((c == '|' || c == '^') && depth == 0) {
            return true;
        } else if (c == '^' && L.GetAt(k - 1) != '[') {
            return true;
        }
    }
    return false;
}

// True when a keyword's logic is satisfied with every segment failed, as
// '[^J]' alone is. Such a keyword turns true at whatever candidate the scan
// looks at; any other needs a match of one of its segments (the logic is
// monotone: a decided value stays when a neutral segment is decided).
bool FTrueWithoutMatch(CKeyInLogic* pIn) {
    const CString saved = pIn->m_strLogic;
    for (int k = 0; k < pIn->Length(); ++k)
        if (CKeyLogic::FStrCh(pIn->m_strLogic.GetAt(k))) pIn->m_strLogic.SetAt(k, '0');
    pIn->m_rl = RL_NEUTRAL;
    const bool fTrue = pIn->CheckLogic() == RL_TRUE;
    pIn->m_strLogic = saved;
    pIn->m_rl = RL_NEUTRAL;
    return fTrue;
}

// Per character of the expression's canonical form, whether an operand
// there stands under an odd number of NOTs, its own or its brackets'.
void NoteNegated(const CKeyOutLogic& L, std::vector<bool>& afNegated) {
    afNegated.assign((size_t)L.Length(), false);
    std::vector<bool> outer; // the parity outside each open bracket
    bool fIn = false, fNot = false;
    for (int k = 0; k < L.Length(); ++k) {
        const char c = L.m_strLogic.GetAt(k);
        if (c == '!') {
            fNot = !fNot;
            continue;
        }
        if (c == '(') {
            outer.push_back(fIn);
            fIn = fIn != fNot;
        } else if (c == ')') {
            if (!outer.empty()) {
                fIn = outer.back();
                outer.pop_back();
            }
        } else if (CKeyLogic::FStrCh(c)) {
            afNegated[(size_t)k] = fIn != fNot;
        }
        fNot = false;
    }
}

} // namespace

int CGrepEngin_SIMPLE::InitEngin() {
    try {
        m_strKeyword = m_req.strKeyword;
        m_pKeyLogic = m_req.pKeyLogic;
        m_fLogic = m_req.fMetaChars ? 1 : 0;
        m_pMetaChars = m_fLogic ? (m_req.pMetaChars ? m_req.pMetaChars : &MetaCharsInEffect()) : nullptr;
        m_iHitPos = m_req.iHitPos;
        m_fHitLine = m_req.fHitLine;

        m_pAttr = m_req.pAttr;
        if (!m_pAttr) return 0;
        m_fDbcs = m_pAttr->chKind == '1' ? 1 : 0;
        m_fIgnoreCase = m_pAttr->fIgnoreCase ? 1 : 0;
        m_fIgnoreWidth = (m_pAttr->fIgnoreWidth && m_fDbcs) ? 1 : 0;
        m_fLatinCase = 0;
        m_fIgnoreSpace = m_pAttr->fIgnoreSpace ? 1 : 0;
        m_fIgnoreLineBreak = m_pAttr->fIgnoreLineBreak ? 1 : 0;
        m_fNonBreaking = 0;
        m_fWord = m_pAttr->fWord ? 1 : 0;
        if (m_fWord && m_fDbcs && FKeywordEndsDbcs(m_strKeyword)) m_fWord = 0;

        delete m_pPattern;
        m_pPattern = nullptr;
        m_aiUnitStart.clear();
        m_aiUnitEnd.clear();

        if (m_fLogic) {
            if (!m_pKeyLogic) return 0;
            int iOffset = 0, cPatterns = 0, cbMinTail = 0x7FFF;
            CGrepPattern* p = nullptr;
            CGrepPattern* pOnly = nullptr;
            m_fSpansLines = m_fIgnoreLineBreak != 0;
            while (m_pKeyLogic->ScanStrNext(p, iOffset) != SL_END) {
                if (!p || !InitPattern(p) || p->m_cUnits <= 0) return 0;
                NoteUnitCount(p);
                if (FMaySpanLines(p)) m_fSpansLines = true;
                ++cPatterns;
                pOnly = p;
                cbMinTail = std::min<int>(cbMinTail, p->m_cbTail);
                iOffset += p->m_cbTail;
            }
            if (cPatterns == 0) return 0;
            if (cPatterns == 1 && FPlainKeyword(m_strKeyword, pOnly, *m_pMetaChars)) m_fLogic = 0;
            if (m_fLogic) {
                NoteNegated(*m_pKeyLogic, m_afNegated);
                // The default skip must not pass the shortest keyword. A
                // keyword made only of single-segment blocks ("[abc]") has
                // no recorded length; every match of a keyword holds a whole
                // match of one of its patterns, so then the shortest
                // pattern tail bounds it.
                int cbMin = m_pKeyLogic->GetMinMatchedForGrep();
                const CKeyOutLogic& L = *m_pKeyLogic;
                for (int k = 0; k < L.Length(); ++k)
                    if (CKeyLogic::FStrCh(L.m_strLogic.GetAt(k)) && (!L.m_pwPos || L.m_pwPos[k] <= 0))
                        cbMin = std::min(cbMin, cbMinTail);
                const BYTE bDefault = (BYTE)(cbMin & 0xFF);
                assert(cbMin >= 0 && bDefault <= cbMin);
                std::memset(m_abSkip, bDefault, sizeof m_abSkip);
                iOffset = 0;
                while (m_pKeyLogic->ScanStrNext(p, iOffset) != SL_END && p)
                    iOffset = InitBMTble(p, iOffset);
                m_abSkip[0] = bDefault;
            }
        }
        if (!m_fLogic) {
            m_pMetaChars = nullptr;
            m_aiUnitStart.clear();
            m_aiUnitEnd.clear();
            m_pPattern = new (std::nothrow) CGrepPattern;
            if (!m_pPattern) return 0;
            m_pPattern->Initialize(m_strKeyword);
            if (!InitPattern(m_pPattern) || m_pPattern->m_cUnits <= 0) return 0;
            NoteUnitCount(m_pPattern);
            const BYTE bDefault = (BYTE)(m_pPattern->m_cbTail & 0xFF);
            std::memset(m_abSkip, bDefault, sizeof m_abSkip);
            InitBMTble(m_pPattern, 0);
            m_abSkip[0] = bDefault;
        }

        // Ignorable bytes must stop the skip close enough to be compared. A
        // CR need not be followed by its LF: the byte after it may end a
        // match, so it skips no further than that.
        if (m_fIgnoreLineBreak) {
            LowerSkip(kLF, 1);
            LowerSkip(kCR, 1);
        }
        if (m_fIgnoreSpace) {
            if (m_fDbcs) {
                LowerSkip(0x81, 2);
                LowerSkip(0x40, 1);
            }
            LowerSkip(0x20, 1);
            LowerSkip(0x09, 1);
        }
        for (const char* q = m_pAttr->strOther.c_str(); *q;) {
            const BYTE b = (BYTE)*q;
            if (m_fDbcs && FLead(b) && q[1]) {
                LowerSkip(b, 2);
                LowerSkip((BYTE)q[1], 1);
                q += 2;
            } else {
                LowerSkip(b, 1);
                ++q;
            }
        }
        BuildIgnoreTables();
        m_cStop = 0;
        std::fill(std::begin(m_aiStopBack), std::end(m_aiStopBack), 0);
        bool fJump = m_fShortcuts;
        if (m_fLogic) {
            int cPatterns = 0;
            bool fEveryPosition = false;
            for (const CKeyBlock* b : m_pKeyLogic->m_aBlocks) {
                if (CKeyInLogic* in = b->Logic()) {
                    if (in->FHasNot() && FTrueWithoutMatch(in)) fJump = false;
                    if (FIrregularBlocks(in)) fEveryPosition = true;
                    cPatterns += in->Length();
                } else if (b->Pattern()) {
                    ++cPatterns;
                }
            }
            m_apFailed.assign(m_fShortcuts ? (size_t)cPatterns + 1 : 0, nullptr);
            if (fEveryPosition) {
                // Every byte may end a match: the scan looks at each one.
                std::memset(m_abSkip, 0, sizeof m_abSkip);
                fJump = false;
            }
        }
        if (fJump) {
            for (int b = 0; b < 256; ++b) {
                if (m_abSkip[b] != 0) continue;
                if (m_cStop == kMaxStops) {
                    m_cStop = 0;
                    break;
                }
                m_abStop[m_cStop++] = (BYTE)b;
            }
            ChooseRareStops();
        }
        // The table as the scan gets it: every ignorable byte still stops
        // the skip.
        assert(FIgnorablesStop());
        return 1;
    } catch (const CDStringException&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

namespace {

// How often a byte turns up in ordinary text, Japanese in CP932 mixed with
// English, in rough parts per ten thousand. Only the order matters: it picks
// the unit of a keyword whose bytes the scan meets least often.
unsigned ByteWeight(BYTE b) {
    static const unsigned* const table = [] {
        static unsigned w[256];
        for (int i = 0; i < 256; ++i) w[i] = 5;
        for (int i = 0; i < 0x20; ++i) w[i] = 1;
        w[(BYTE)'\n'] = 200;
        w[(BYTE)'\r'] = 100;
        w[(BYTE)'\t'] = 50;
        w[(BYTE)' '] = 1200;
        for (int i = '0'; i <= '9'; ++i) w[i] = 50;
        for (const char* q = ".,-/()'\":;_=<>"; *q; ++q) w[(BYTE)*q] = 40;
        // English letters by their frequency in English text (half of the
        // text taken to be English), capitals a tenth of that.
        static const char order[] = "etaoinshrdlcumwfgypbvkjxqz";
        static const unsigned share[] = {1270, 906, 817, 751, 697, 675, 633, 609, 599, 425, 403, 278, 276,
                                         241,  236, 223, 202, 197, 193, 129, 98,  77,  15,  15,  10,  7};
        for (int i = 0; order[i]; ++i) {
            w[(BYTE)order[i]] = share[i] / 2 + 1;
            w[(BYTE)order[i] - 32] = share[i] / 20 + 1;
        }
        // Lead bytes: symbols, hiragana and katakana most, then kanji.
        w[0x81] = 300;
        w[0x82] = 800;
        w[0x83] = 300;
        for (int i = 0x88; i <= 0x9F; ++i) w[i] = 60;
        for (int i = 0xE0; i <= 0xEA; ++i) w[i] = 30;
        // Trail bytes spread over their whole range.
        for (int i = 0x40; i <= 0xFC; ++i)
            if (i != 0x7F) w[i] += 20;
        return w;
    }();
    return table[b];
}

} // namespace

void CGrepEngin_SIMPLE::ChooseRareStops() {
    if (m_fIgnoreWidth || m_fIgnoreSpace || m_fIgnoreLineBreak || !m_pAttr->strOther.IsEmpty()) return;
    // Every keyword one pattern of its own.
    std::vector<const CGrepPattern*> patterns;
    if (!m_fLogic) {
        patterns.push_back(m_pPattern);
    } else {
        for (const CKeyBlock* b : m_pKeyLogic->m_aBlocks) {
            if (const CKeyInLogic* in = b->Logic()) {
                // A keyword without blocks: one operand, its one pattern.
                if (in->Length() != 1 || in->m_aBlocks.size() != 1 || !in->m_aBlocks[0]->Pattern()) return;
                patterns.push_back(in->m_aBlocks[0]->Pattern());
            } else if (const CGrepPattern* p = b->Pattern()) {
                patterns.push_back(p);
            }
        }
    }
    BYTE stops[kMaxStops];
    int32_t backs[kMaxStops];
    int cStops = 0;
    for (const CGrepPattern* p : patterns) {
        if (!p || !p->FCompiled() || p->m_cUnits <= 0) return;
        const int E = p->m_cUnits - 1;
        for (int u = 0; u <= E; ++u)
            if (p->m_pwType[u] != 0) return;
        // The bytes unit u compares equal to, as FMatchCh takes them here.
        auto bytesOf = [&](int u, BYTE* out) {
            int c = 0;
            const WORD f0 = p->Form(0, u), f1 = m_fIgnoreCase ? p->Form(1, u) : 0;
            if (f0 != 0 && f0 <= 0xFF) out[c++] = (BYTE)f0;
            if (f1 != 0 && f1 <= 0xFF && f1 != f0) out[c++] = (BYTE)f1;
            return c;
        };
        int best = -1, c = 0;
        unsigned bestWeight = 0;
        BYTE b[2];
        for (int u = E; u >= 0; --u) {
            BYTE ub[2];
            const int uc = bytesOf(u, ub);
            if (uc == 0) return; // a unit with no byte: leave the scan as it is
            unsigned w = 0;
            for (int k = 0; k < uc; ++k) w += ByteWeight(ub[k]);
            if (best < 0 || w < bestWeight) {
                best = u;
                bestWeight = w;
                c = uc;
                std::copy(ub, ub + uc, b);
            }
        }
        for (int k = 0; k < c; ++k) {
            bool known = false;
            for (int i = 0; i < cStops; ++i) known = known || (stops[i] == b[k] && backs[i] == E - best);
            if (known) continue;
            if (cStops == kMaxStops) return; // too many: the scan stays as it is
            stops[cStops] = b[k];
            backs[cStops++] = E - best;
        }
    }
    if (cStops == 0) return;
    std::copy(stops, stops + cStops, m_abStop);
    std::copy(backs, backs + cStops, m_aiStopBack);
    m_cStop = cStops;
}

bool CGrepEngin_SIMPLE::FIgnorablesStop() const {
    if (m_fIgnoreLineBreak && (m_abSkip[kLF] > 1 || m_abSkip[kCR] > 1)) return false;
    for (int b = 0; b < 256; ++b)
        if ((m_afIgnore1[b] || m_afIgnoreEnd2[b]) && m_abSkip[b] > 1) return false;
    for (WORD w : m_awIgnore2)
        if (m_abSkip[w & 0xFF] > 2) return false;
    return true;
}

void CGrepEngin_SIMPLE::BuildIgnoreTables() {
    std::memset(m_afIgnore1, 0, sizeof m_afIgnore1);
    std::memset(m_afIgnoreEnd2, 0, sizeof m_afIgnoreEnd2);
    m_awIgnore2.clear();
    auto add2 = [this](BYTE first, BYTE second) {
        m_awIgnore2.push_back(WORD(first | (second << 8)));
        m_afIgnoreEnd2[second] = true;
    };
    if (m_fIgnoreSpace) {
        m_afIgnore1[0x20] = true;
        m_afIgnore1[0x09] = true;
        if (m_fDbcs) add2(0x81, 0x40);
    }
    for (const char* q = m_pAttr->strOther.c_str(); *q;) {
        const BYTE b = (BYTE)*q;
        if (m_fDbcs && FLead(b)) {
            if (!q[1]) break; // a lead byte without its trail byte matches nothing
            add2(b, (BYTE)q[1]);
            q += 2;
        } else {
            m_afIgnore1[b] = true;
            ++q;
        }
    }
    // Line breaks follow their own flag only.
    m_afIgnore1[kCR] = m_afIgnore1[kLF] = false;
    m_afIgnoreEnd2[kCR] = m_afIgnoreEnd2[kLF] = false;
}

int CGrepEngin_SIMPLE::InitBMTble(CGrepPattern* p, int iOffset) {
    const int end = iOffset + p->m_cbTail;
    int d = end - 1;
    for (int u = p->m_iLastWild + 1; u < p->m_cUnits && d >= 0; ++u) {
        if ((p->m_pwType[u] & GPT_TYPEMASK) == GPT_NEWLINE) {
            LowerSkip(kLF, d);
            LowerSkip(kCR, d);
            --d;
            continue;
        }
        if (m_fIgnoreWidth) {
            WORD f = p->Form(0, u);
            int dLast;
            if (f > 0xFF) {
                LowerSkip(f & 0xFF, d);
                LowerSkip(f >> 8, d - 1);
                dLast = d - 1;
            } else {
                LowerSkip(f, d);
                dLast = d;
            }
            for (int r = 1; r < 4; ++r) {
                f = p->Form(r, u);
                if (f > 0xFF) {
                    LowerSkip(f & 0xFF, dLast + 1);
                    LowerSkip(f >> 8, dLast);
                } else {
                    LowerSkip(f, dLast);
                }
            }
            d = dLast - 1;
        } else {
            LowerSkip(p->Form(0, u) & 0xFF, d);
            if (m_fIgnoreCase) LowerSkip(p->Form(1, u) & 0xFF, d);
            --d;
        }
    }
    return end;
}

// ---------------------------------------------------------------------------
// CGrepEngin_SIMPLE: comparing

bool CGrepEngin_SIMPLE::FTrailAt(const BYTE* pb, int32_t t) const {
    int32_t k = t - 1;
    while (k >= 0 && FLead(pb[k])) --k;
    int32_t run = t - 1 - k;
    if (k < 0 && m_fTrail0) ++run;
    return (run & 1) != 0;
}

CGrepEngin_SIMPLE::MatchResult CGrepEngin_SIMPLE::FMatchCh(const BYTE* pb, int32_t& t, int32_t& M,
                                                            const CGrepPattern* p, int u) const {
    const BYTE ch = pb[t];
    if ((p->m_pwType[u] & GPT_TYPEMASK) == 0) {
        if (m_fIgnoreWidth) {
            for (int r = 0; r < 4; ++r) {
                const WORD f = p->Form(r, u);
                if (f > 0xFF) {
                    if (t > 0 && ch == (f >> 8) && pb[t - 1] == (f & 0xFF)) {
                        --t;
                        ++M;
                        return MR_UNIT;
                    }
                } else if (f != 0 && f == ch) {
                    return MR_UNIT;
                }
            }
        } else if (p->Form(0, u) == ch || (m_fIgnoreCase && p->Form(1, u) == ch)) {
            return MR_UNIT;
        }
    }

    // Ignorable bytes count as matched text and leave the unit in place.
    if (ch == kLF || ch == kCR) return m_fIgnoreLineBreak ? MR_IGNORE : MR_NONE;
    const bool f1 = m_afIgnore1[ch];
    if (m_afIgnoreEnd2[ch] && t > 0) {
        const WORD w = WORD(pb[t - 1] | (ch << 8));
        for (WORD x : m_awIgnore2) {
            if (x != w) continue;
            // A byte that is ignorable alone and also ends an ignorable
            // double-byte character is taken as that character only where it
            // is a trail byte.
            if (f1 && !FTrailAt(pb, t)) break;
            --t;
            ++M;
            return MR_IGNORE;
        }
    }
    return f1 ? MR_IGNORE : MR_NONE;
}

bool CGrepEngin_SIMPLE::FWholeChars(const BYTE* pb, int32_t tFirst, const CGrepPattern* p) const {
    if (FTrailAt(pb, tFirst)) return false;
    int32_t q = tFirst;
    // Walks the text by characters up to x; true when x is a character start.
    auto reach = [&](int32_t x) {
        while (q < x) q += FLead(pb[q]) ? 2 : 1;
        return q == x;
    };
    const int n = p->m_cUnits;
    for (int u = 0; u < n; ++u) {
        const WORD type = p->m_pwType[u] & GPT_TYPEMASK;
        if (type == GPT_ANYSTR) continue;
        const int32_t s = m_aiUnitStart[(size_t)u];
        int32_t e = m_aiUnitEnd[(size_t)u];
        if (!m_fIgnoreWidth && type == 0 && u + 1 < n && p->m_pwType[u + 1] == 0 &&
            FLead((BYTE)p->Form(0, u))) {
            // The lead and trail units of one double-byte character must
            // take two adjacent bytes.
            if (m_aiUnitStart[(size_t)u + 1] != s + 1) return false;
            e = m_aiUnitEnd[(size_t)u + 1];
            ++u;
        }
        if (!reach(s) || !reach(e)) return false;
    }
    return true;
}

bool CGrepEngin_SIMPLE::FWordBounds(const BYTE* pb, int32_t t, int32_t M, int32_t keep) const {
    // In double-byte mode a trail byte belongs to a double-byte character,
    // class 2, whatever its own value.
    auto cls = [&](int32_t i) {
        return (m_fDbcs && FTrailAt(pb, i)) ? 2 : CharCategory(pb[i], m_fDbcs);
    };
    if (t > 0) {
        if (FSameClass(pb[t], cls(t), pb[t - 1], cls(t - 1))) return false;
    } else if (keep != 0) {
        return false;
    }
    const int32_t a = t + M;
    return !FSameClass(pb[a], CharCategory(pb[a], m_fDbcs), pb[a - 1], cls(a - 1));
}

// ---------------------------------------------------------------------------
// CGrepEngin_SIMPLE: scanning one file

// The parts both scans use. FAccept, NextCandidate and Compare run once per
// candidate or per attempt and are forced inline into both scans: a call
// there costs more than some of them do. ReadBlock runs once per block.

[[gnu::always_inline]] inline bool CGrepEngin_SIMPLE::FAccept(const BYTE* pb, int32_t t, int32_t M,
                                                             int32_t keep, const CGrepPattern* p) const {
    return (!m_fDbcs || FWholeChars(pb, t, p)) && (!m_fWord || FWordBounds(pb, t, M, keep));
}

inline CGrepEngin_SIMPLE::BlockRead CGrepEngin_SIMPLE::ReadBlock(CGrepIO* io, Block& b) {
    if (io->FStopRequested()) return BR_STOP;
    const int32_t n = io->ReadBuffer();
    if (n == 0) return BR_END;
    if (n < 0) return BR_STOP;
    [[maybe_unused]] const int32_t prevN = b.n;
    [[maybe_unused]] const int64_t prevPos = b.pos;
    b.pb = (const BYTE*)io->BufStart();
    b.n = n;
    b.keep = io->BufKeep();
    b.pos = io->BufPos();
    // The scan may read the byte after the block (the right end of a match
    // in the word test), so a block must end with a NUL.
    assert(b.pb[n] == 0);
    // A following block must repeat the end of the one before, as much of
    // it as that one said, and less than its size, so that it brings text
    // not scanned yet (or the end of the file).
    assert(b.keep == 0 || (b.keep == b.nextKeep && b.keep < prevN && b.pos + b.keep == prevPos + prevN));
    b.nextKeep = io->NextKeep();
    if (m_fDbcs) {
        // The kind of the first byte comes from the previous block, which
        // saw the bytes in front of it.
        m_fTrail0 = b.keep != 0 && b.pos == b.nextPos && b.fNextTrail;
        const int32_t q = n - b.nextKeep;
        if (q >= 0) {
            b.nextPos = b.pos + q;
            b.fNextTrail = FTrailAt(b.pb, q);
        } else {
            b.nextPos = -1;
        }
    }
    if (b.keep < 0 || b.keep >= n) return BR_NOTHING_NEW;
    return BR_NEW;
}

inline void CGrepEngin_SIMPLE::StartJump(Jump& j, int32_t keep) const {
    j.fOn = m_cStop > 0;
    j.cCandidates = 0;
    j.keep = keep;
    for (int k = 0; k < m_cStop; ++k) j.aNext[k] = -1;
}

[[gnu::always_inline]] inline bool CGrepEngin_SIMPLE::NextCandidate(const BYTE* pb, int32_t n, int32_t& t,
                                                                   Jump& j) const {
    if (t >= n) return false;
    if (j.fOn) {
        int32_t tNext = n;
        for (int k = 0; k < m_cStop; ++k) {
            if (j.aNext[k] < t) {
                // The stop byte lies m_aiStopBack[k] bytes before the end.
                const int32_t back = m_aiStopBack[k];
                const int32_t from = std::max<int32_t>(t - back, 0);
                const void* q = std::memchr(pb + from, m_abStop[k], (size_t)(n - from));
                j.aNext[k] = q ? (int32_t)std::min<int64_t>((int64_t)((const BYTE*)q - pb) + back, n) : n;
            }
            tNext = std::min(tNext, j.aNext[k]);
        }
        if (tNext >= n) return false;
        t = tNext;
        // Where candidates come thick the skip loop is faster.
        if (++j.cCandidates >= 64 && t - j.keep < j.cCandidates * 32) j.fOn = false;
        return true;
    }
    for (unsigned s; (s = m_abSkip[pb[t]]) != 0;) {
        t += (int32_t)s;
        if (t >= n) return false;
    }
    return true;
}

[[gnu::always_inline]] inline CGrepEngin_SIMPLE::Attempt
CGrepEngin_SIMPLE::Compare(const BYTE* pb, int32_t& t, int32_t& M, const CGrepPattern* P,
                           const UnitPlaces& at) {
    int32_t* const aStart = at.aStart;
    int32_t* const aEnd = at.aEnd;
    int U = P->m_cUnits - 1;
    // The unit of the last "*" passed in this attempt.
    int S = 0;
    bool fStar = false;
    for (;;) {
        const BYTE ch = pb[t];
        const WORD type = P->m_pwType[U] & GPT_TYPEMASK;
        const int32_t tEnd = t + 1;
        MatchResult mr;
        if (type == 0) {
            mr = FMatchCh(pb, t, M, P, U);
        } else if (type == GPT_NEWLINE && (ch == kLF || ch == kCR)) {
            if (ch == kLF && t > 0 && pb[t - 1] == kCR) {
                --t;
                ++M;
            }
            mr = MR_UNIT;
        } else {
            mr = FMatchCh(pb, t, M, P, U); // ignorable bytes only: wildcards have no forms
            if (mr == MR_NONE && type == GPT_ANYSTR) {
                fStar = true;
                S = U;
                if (U == 0) {
                    ++t; // the match begins after this byte
                    return AT_COMPLETE;
                }
                --U;
                continue;
            }
            if (mr == MR_NONE && type == GPT_ANYCHAR) {
                // "?" takes a whole double-byte character.
                if (m_fDbcs && FTrailAt(pb, t)) {
                    ++M;
                    if (t == 0) {
                        t = -1;
                        return AT_RANOFF;
                    }
                    --t;
                }
                mr = MR_UNIT;
            }
        }
        if (mr == MR_IGNORE) {
            ++M;
            if (--t < 0) return AT_RANOFF;
            continue;
        }
        if (mr == MR_UNIT) {
            aStart[U] = t;
            aEnd[U] = tEnd;
            ++M;
            if (U == 0) return AT_COMPLETE;
            --U;
            if (--t < 0) return AT_RANOFF;
            continue;
        }
        // Mismatch.
        if (!fStar || (ch == kLF && !m_fIgnoreLineBreak)) return AT_FAILED;
        // The "*" absorbs this byte; the part in front of it starts again at
        // the next byte (no backtracking).
        U = S;
        ++M;
        if (U == 0) return AT_COMPLETE;
        --U;
        if (--t < 0) return AT_RANOFF;
    }
}

int CGrepEngin_SIMPLE::FDoGrep() {
    CGrepIO* const io = m_pIO;
    if (!io) return 0;
    if (!io->FAddListFromTempList(RL_FALSE)) return 0;
    m_fTrail0 = false;
    return m_fLogic ? FScanLogic(io) : FScanPlain(io);
}

namespace {

// Ends a file whose verdict is false or that is abandoned: its pending rows go.
int DropFile(CGrepIO* io, int rc) {
    io->FAddListFromTempList(RL_FALSE);
    return rc;
}

} // namespace

int CGrepEngin_SIMPLE::FScanPlain(CGrepIO* io) {
    const CGrepPattern* const P = m_pPattern;
    if (!P || P->m_cUnits <= 0) return 1;
    const bool fWantHits = m_fHitLine != 0 || m_iHitPos > 0;
    bool fFirstAdd = true;
    const UnitPlaces at{m_aiUnitStart.data(), m_aiUnitEnd.data()};
    Block b;
    Jump jump;
    [[maybe_unused]] int64_t lLastHit = 0;
    for (;;) {
        switch (ReadBlock(io, b)) {
        case BR_NEW:
            break;
        case BR_NOTHING_NEW:
            continue;
        case BR_END:
            return 1;
        case BR_STOP:
            return DropFile(io, 0);
        }
        const BYTE* const pb = b.pb;
        const int32_t n = b.n;
        StartJump(jump, b.keep);
        for (int32_t t = b.keep; NextCandidate(pb, n, t, jump);) {
            int32_t M = 0;
            switch (Compare(pb, t, M, P, at)) {
            case AT_COMPLETE:
                if (io->FStopRequested()) return DropFile(io, 0);
                if (FAccept(pb, t, M, b.keep, P)) {
                    if (fFirstAdd) {
                        if (!io->FAddFile(RL_TRUE)) return 0;
                        fFirstAdd = false;
                    }
                    if (!fWantHits) return 1;
                    // The list must be given the hits of a file in
                    // ascending order.
                    assert(b.pos + t >= lLastHit);
                    lLastHit = b.pos + t;
                    if (!io->FAddHit(b.pos + t, b.pos + t + M, (const char*)pb + t, RL_TRUE)) return 0;
                    // The next candidate ends after this match; later
                    // matches may overlap it.
                    t += M;
                    break;
                }
                --M; // taken as a failed compare of the first unit at this byte
                [[fallthrough]];
            case AT_FAILED:
                t += std::max<int32_t>(m_abSkip[pb[t]], M + 1);
                break;
            case AT_RANOFF:
                t += M + 1;
                break;
            }
        }
    }
}

namespace {

// Logic mode: replaying the failed attempts of a candidate. While the
// expression answers every failed attempt at a candidate with the next
// keyword, and finally with none left, the patterns it tries depend on the
// keyword states alone: they are noted, and later candidates with the same
// states replay them without asking it. A replay that meets a complete match
// or the block start goes back to the candidate end and asks the expression
// after all.
class CFailedReplay {
public:
    // room: space for every pattern once; empty without the shortcut.
    explicit CFailedReplay(std::vector<CGrepPattern*>& room)
        : m_ap(room.data()), m_cRoom((int)room.size()) {}

    // A new candidate ends at t.
    void AtCandidate(int32_t t) {
        m_tCand = t;
        m_fReplay = m_fRun;
        m_k = 0;
        m_fNoting = !m_fRun && m_fFromFirst && m_cRoom > 0;
        m_cNoted = 0;
    }
    bool Replaying() const { return m_fReplay; }
    int32_t CandidateEnd() const { return m_tCand; }
    // Replaying: the pattern after the one that failed, or null when every
    // one failed here as last time (the replay ends with the first pattern).
    CGrepPattern* NextFailed() {
        if (++m_k < m_cFailed) return m_ap[m_k];
        m_fReplay = false;
        return nullptr;
    }
    // The first pattern of the run, where the expression stands after it.
    CGrepPattern* First() const { return m_ap[0]; }
    // Something new at this candidate: the expression takes over from its
    // first pattern at the candidate end, with its state as the replay left
    // it (untouched).
    void Resume(CGrepPattern*& p, int32_t& t, int32_t& M) {
        m_fReplay = m_fRun = false;
        p = m_ap[0];
        t = m_tCand;
        M = 0;
    }
    // The attempt of p failed and the expression is asked about it.
    void NoteFailed(CGrepPattern* p) {
        if (!m_fNoting) return;
        if (m_cNoted < m_cRoom) m_ap[m_cNoted++] = p;
        else m_fNoting = false;
    }
    // The expression's answer depends on more than the keyword states.
    void StopNoting() { m_fNoting = false; }
    // A match, or an attempt past the block start: no run to replay.
    void Forget() { m_fNoting = m_fRun = false; }
    // Every keyword failed at this candidate: what was noted is a run.
    void EveryKeywordFailed() {
        if (!m_fNoting) return;
        m_fRun = true;
        m_cFailed = m_cNoted;
        m_fNoting = false;
    }
    // The expression starts again from its first pattern.
    void FromFirst() { m_fFromFirst = true; }

private:
    CGrepPattern** const m_ap;
    const int m_cRoom;
    int m_cFailed = 0, m_cNoted = 0, m_k = 0;
    bool m_fNoting = false, m_fRun = false, m_fFromFirst = false, m_fReplay = false;
    int32_t m_tCand = 0;
};

} // namespace

// Logic mode: the newest provisional hit, so that it can be taken back when
// its keyword's negated part follows it directly.
struct CGrepEngin_SIMPLE::HitMarker {
    bool fOn = false;
    bool fRow = false;  // a row was asked for it
    int64_t lStart = 0; // file offset of its first byte
    int64_t lEnd = 0;   // file offset of the byte after it
    int iKey = 0;       // the keyword's index in the expression
    Watch watch;        // when it has gone to the list already
};

void CGrepEngin_SIMPLE::AddPending(int64_t lPos, int64_t lEnd) {
    m_alPending.push_back(Pending{lPos, lEnd});
    // Hits come nearly in order: the new one moves back past the few that
    // begin behind it.
    for (size_t k = m_alPending.size() - 1; k > 0 && m_alPending[k - 1].lStart > lPos; --k)
        std::swap(m_alPending[k - 1], m_alPending[k]);
}

bool CGrepEngin_SIMPLE::FDropPending(int64_t lPos) {
    for (size_t k = m_alPending.size(); k-- > 0;) {
        if (m_alPending[k].lStart == lPos) {
            m_alPending.erase(m_alPending.begin() + (ptrdiff_t)k);
            return true;
        }
    }
    return false;
}

int CGrepEngin_SIMPLE::FHandPending(CGrepIO* io, const Block& b, int64_t lLimit, Watch* pWatch) {
    size_t k = 0;
    const size_t c = m_alPending.size();
    for (; k < c && m_alPending[k].lStart < lLimit; ++k) {
        const int64_t l = m_alPending[k].lStart;
        assert(l >= b.pos && l <= b.pos + b.n);
        if (pWatch && l == pWatch->lPos && !pWatch->fHanded) {
            // Its own row unless an earlier hit lies on its line: a line
            // feed in between, in this block, tells.
            const int64_t from = std::max(m_lHanded, b.pos);
            pWatch->fOwnRow = m_cHanded == 0 ||
                              std::memchr(b.pb + (from - b.pos), kLF, (size_t)(l - from)) != nullptr;
            pWatch->fHanded = true;
            pWatch->cAfter = m_cHanded + 1;
        }
        if (!io->FAddHit(l, m_alPending[k].lEnd, (const char*)b.pb + (l - b.pos), RL_NEUTRAL)) return 0;
        ++m_cHanded;
        m_lHanded = l;
    }
    m_alPending.erase(m_alPending.begin(), m_alPending.begin() + (ptrdiff_t)k);
    return 1;
}

int CGrepEngin_SIMPLE::FEndOfFile(CGrepIO* io, const Block& b) {
    m_pKeyLogic->SetFalseForAllNutral();
    const ReturnLogic verdict = m_pKeyLogic->CheckLogic();
    // The pending rows of a file that does not hit are dropped: its last
    // hits need not be located first.
    if (verdict == RL_TRUE && !FHandPending(io, b, INT64_MAX)) return 0;
    return io->FAddListFromTempList(verdict) ? 1 : 0;
}

int CGrepEngin_SIMPLE::FScanLogic(CGrepIO* io) {
    CKeyOutLogic* const logic = m_pKeyLogic;
    if (!logic) return 0;
    const bool fWantHits = m_fHitLine != 0 || m_iHitPos > 0;
    CGrepPattern* P = nullptr;
    ReturnLogic verdict = RL_NEUTRAL, rlWord = RL_NEUTRAL;
    ScanLogic r = SL_END;
    int i = 0, iXor = 0, iSel = 0;
    HitMarker mark;
    m_alPending.clear();
    m_cHanded = 0;
    m_lHanded = -1;
    CFailedReplay replay(m_apFailed);
    const UnitPlaces at{m_aiUnitStart.data(), m_aiUnitEnd.data()};
    Block b;
    Jump jump;
    const BYTE* pb = nullptr;
    int32_t n = 0, t = 0, M = 0;

    logic->SetNutralForAll();
    int i0 = 0;
    logic->ScanStrNext(P, i0);
    if (!P || P->m_cUnits <= 0) return FEndOfFile(io, b);
    if (!io->FAddFile(RL_NEUTRAL)) return 0;

NextBuffer:
    if (!m_alPending.empty()) {
        // Every hit still to be found lies in the blocks to come, which
        // begin where the next one does, and ends in their new bytes: the
        // hits in front of it go now, while this block holds them; the
        // others wait for the next block, which repeats them. Where no match
        // holds a line feed, a hit to come begins on the line that is
        // unfinished at the end of this block, so the hits on the lines in
        // front of that one go now as well (the next block carries only
        // that line's beginning). Otherwise the hits on the line that the
        // next block begins in go now too, so that their text is whole; a
        // later match that begins in front of them on that line is listed
        // with them, at their offset.
        int64_t lLimit = b.pos + b.n - b.nextKeep;
        if (lLimit > b.pos) {
            const int32_t from = (int32_t)(lLimit - b.pos);
            const size_t len = (size_t)(b.n - from);
            if (const void* lf = m_fSpansLines ? std::memchr(b.pb + from, kLF, len) : memrchr(b.pb + from, kLF, len))
                lLimit = b.pos + ((const BYTE*)lf - b.pb) + 1;
        }
        Watch* const pWatch = mark.fOn && mark.fRow && !mark.watch.fHanded ? &mark.watch : nullptr;
        if (!FHandPending(io, b, lLimit, pWatch)) return 0;
    }
    switch (ReadBlock(io, b)) {
    case BR_NEW:
        break;
    case BR_NOTHING_NEW:
        goto NextBuffer;
    case BR_END:
        return FEndOfFile(io, b);
    case BR_STOP:
        return DropFile(io, 0);
    }
    pb = b.pb;
    n = b.n;
    t = b.keep;
    M = 0;
    StartJump(jump, b.keep);

Candidate:
    if (!NextCandidate(pb, n, t, jump)) goto NextBuffer;
    replay.AtCandidate(t);

Compare:
    switch (Compare(pb, t, M, P, at)) {
    case AT_COMPLETE:
        break;
    case AT_FAILED:
        goto Failed;
    case AT_RANOFF:
        goto RanOff;
    }
    if (!replay.Replaying() && io->FStopRequested()) return DropFile(io, 0);
    if (!FAccept(pb, t, M, b.keep, P)) {
        --M; // taken as a failed compare of the first unit at this byte
        goto Failed;
    }
    if (replay.Replaying()) {
        replay.Resume(P, t, M);
        goto Compare;
    }
    replay.Forget();
    iXor = iSel = logic->m_iSel;
    i = M;
    r = logic->ScanPatternNext(P, RL_TRUE, i, rlWord, verdict);
    if (r == SL_DECIDED) return DropFile(io, 1);
    goto Report;

Failed:
    if (replay.Replaying()) {
        if (CGrepPattern* pNext = replay.NextFailed()) {
            t = replay.CandidateEnd();
            M = 0;
            P = pNext;
            goto Compare;
        }
        // Every keyword failed here, as last time.
        t += std::max<int32_t>(m_abSkip[pb[t]], M + 1);
        M = 0;
        P = replay.First();
        goto Candidate;
    }
    replay.NoteFailed(P);
    iSel = logic->m_iSel;
    i = M;
    r = logic->ScanPatternNext(P, RL_FALSE, i, rlWord, verdict);
    if (rlWord == RL_TRUE) {
        ++t; // the keyword's match begins after the byte that failed
        goto Report;
    }
    // Without any match at this candidate the expression never moves the
    // text position (i stays 0), so a replay compares every pattern at the
    // candidate end.
    if (r == SL_DECIDED || (r == SL_INWORD && i != 0)) replay.StopNoting();
    switch (r) {
    case SL_INWORD:
        if (!P) return FEndOfFile(io, b);
        t += M - i;
        M = i;
        if (t < 0) goto RanOff;
        goto Compare;
    case SL_NEXTWORD:
        if (!P) return FEndOfFile(io, b);
        t += M;
        M = 0;
        goto Compare;
    case SL_END: {
        const int32_t shift = std::max<int32_t>(m_abSkip[pb[t]], M + 1);
        replay.EveryKeywordFailed();
        logic->ScanPatternFirst(P);
        replay.FromFirst();
        if (!P) return FEndOfFile(io, b);
        t += shift;
        M = 0;
        goto Candidate;
    }
    default:
        return DropFile(io, 1);
    }

RanOff:
    // t is -1: the attempt needs text in front of the block.
    if (replay.Replaying()) {
        replay.Resume(P, t, M);
        goto Compare;
    }
    replay.Forget();
    iSel = logic->m_iSel;
    i = M;
    r = logic->ScanPatternNext(P, RL_NEUTRAL, i, rlWord, verdict);
    if (rlWord == RL_TRUE) {
        ++t;
        goto Report;
    }
    switch (r) {
    case SL_NEXTWORD:
        if (!P) return FEndOfFile(io, b);
        t += M;
        M = 0;
        goto Compare;
    case SL_DECIDED:
        return DropFile(io, 1);
    default: // SL_END; a keyword left half-tried starts afresh as well
        logic->ScanPatternFirst(P);
        replay.FromFirst();
        if (!P) return FEndOfFile(io, b);
        t += M + 1;
        M = 0;
        goto Candidate;
    }

Report:
    // t is the first byte of the match, M its length up to the candidate end.
    replay.Forget();
    if (rlWord == RL_TRUE) {
        if (fWantHits) {
            const bool fNegated = iSel >= 0 && (size_t)iSel < m_afNegated.size() && m_afNegated[(size_t)iSel];
            AddPending(b.pos + t, fNegated ? b.pos + t : b.pos + t + M);
        }
        mark = HitMarker{true, fWantHits, b.pos + t, b.pos + t + M, iSel, Watch{b.pos + t}};
    }
    if ((r == SL_NEXTWORD || r == SL_END) && rlWord == RL_FALSE && mark.fOn && mark.lEnd == b.pos + t &&
        mark.iKey == iXor && logic->FResetSXorIndexLogic(iXor)) {
        // The keyword's negated part follows its provisional hit directly.
        // The hit is taken back from the pending ones; one that had to go to
        // the list with the block before (it began in front of the bytes this
        // block repeats) is taken back there while its row is the newest.
        if (mark.fRow && !FDropPending(mark.lStart) && mark.watch.fHanded && mark.watch.fOwnRow &&
            mark.watch.cAfter == m_cHanded)
            io->DeleteLastOneOfList();
        mark.fOn = false;
    }
    switch (r) {
    case SL_INWORD:
        if (!P) return FEndOfFile(io, b);
        --t; // the next segment must end just in front of this one
        t += M - i;
        M = i;
        mark.fOn = false;
        if (t < 0) goto RanOff;
        goto Compare;
    case SL_NEXTWORD:
        if (!P) return FEndOfFile(io, b);
        t += M - 1; // back to the candidate end
        M = 0;
        goto Compare;
    case SL_END:
        logic->ScanPatternFirst(P);
        replay.FromFirst();
        if (!P) return FEndOfFile(io, b);
        t += M;
        M = 0;
        goto Candidate;
    default:
        return DropFile(io, 1);
    }

}

// ---------------------------------------------------------------------------
// CGrep

CGrep::~CGrep() {
    DeleteEngin();
    delete m_pRunIO;
}

void CGrep::DeleteEngin() {
    delete m_pEngin;
    m_pEngin = nullptr;
}

int CGrep::Init(CFindFile* pFindFile, const GREP_REQUEST& req, CGrepIO* pIO) {
    DeleteEngin();
    CGrepEngin_SIMPLE* pEngin = new (std::nothrow) CGrepEngin_SIMPLE;
    if (!pEngin) return 0;
    m_pEngin = pEngin;
    pEngin->m_pFindFile = pFindFile;
    pEngin->SetRequest(req);
    pEngin->SetIO(pIO);
    return pEngin->InitEngin();
}
