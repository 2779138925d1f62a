// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/jcode.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "platform/jtables.h"

// ================================================================ names

namespace {
struct NamedCode {
    const char* name;
    JCode code;
};
constexpr NamedCode kNames[] = {
    {"auto", JCode::Auto},       {"sjis", JCode::Sjis},       {"utf8", JCode::Utf8},
    {"eucjp", JCode::EucJp},     {"utf16le", JCode::Utf16LE}, {"utf16be", JCode::Utf16BE},
    {"jis", JCode::Jis},
};
} // namespace

const char* JCodeName(JCode code) {
    for (const NamedCode& n : kNames)
        if (n.code == code) return n.name;
    return "auto";
}

bool JCodeOfName(const char* name, JCode& code) {
    if (!name) return false;
    for (const NamedCode& n : kNames) {
        if (std::strcmp(n.name, name) == 0) {
            code = n.code;
            return true;
        }
    }
    return false;
}

// ================================================================ byte tests

namespace {

// The length of the run of ASCII bytes at s (with fEsc: up to its first ESC
// too), sixteen bytes at a time where the processor has the vector compares:
// most text has long runs of them, and a test per byte would cost more than
// the copy.
template <bool fEsc>
inline size_t AsciiRunOf(const BYTE* s, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i esc = _mm_set1_epi8(0x1B);
    while (n - i >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        if (fEsc) v = _mm_or_si128(v, _mm_cmpeq_epi8(v, esc)); // an ESC sets the high bit
        const unsigned mask = (unsigned)_mm_movemask_epi8(v);
        if (mask) return i + (size_t)__builtin_ctz(mask);
        i += 16;
    }
#endif
    while (i < n && s[i] < 0x80 && (!fEsc || s[i] != 0x1B)) ++i;
    return i;
}

inline size_t AsciiRun(const BYTE* s, size_t n) { return AsciiRunOf<false>(s, n); }
// The ASCII run at s up to its first ESC: what passes while undecided.
inline size_t AsciiBeforeEsc(const BYTE* s, size_t n) { return AsciiRunOf<true>(s, n); }

// The UTF-8 sequence at p (p[0] >= 0x80, avail bytes there): 1 valid (len
// set), 0 invalid, -1 a valid beginning cut by the end of the bytes.
int Utf8Check(const BYTE* p, size_t avail, size_t& len) {
    const BYTE b = p[0];
    BYTE lo = 0x80, hi = 0xBF; // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0) lo = 0xA0;      // overlong
        else if (b == 0xED) hi = 0x9F; // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0) lo = 0x90;      // overlong
        else if (b == 0xF4) hi = 0x8F; // above U+10FFFF
    } else return 0;
    for (size_t k = 1; k < len; ++k) {
        if (k >= avail) return -1;
        const BYTE lim0 = k == 1 ? lo : 0x80, lim1 = k == 1 ? hi : 0xBF;
        if (p[k] < lim0 || p[k] > lim1) return 0;
    }
    return 1;
}

char32_t Utf8Decode(const BYTE* p, size_t len) {
    switch (len) {
    case 2: return (char32_t)(p[0] & 0x1F) << 6 | (p[1] & 0x3F);
    case 3: return (char32_t)(p[0] & 0x0F) << 12 | (char32_t)(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    default:
        return (char32_t)(p[0] & 0x07) << 18 | (char32_t)(p[1] & 0x3F) << 12 | (char32_t)(p[2] & 0x3F) << 6 |
               (p[3] & 0x3F);
    }
}

inline bool InEucRange(BYTE b) { return (BYTE)(b - 0xA1) <= 0xFE - 0xA1; }
inline bool IsSjisLead(BYTE b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The ISO-2022-JP sets (CJConverter::m_jis holds one).
enum : uint8_t { kSetAscii, kSetKana, kSetX0208, kSetX0212, kSetKeep };

// An ISO-2022-JP escape sequence at p (p[0] is ESC): 1 a designation (its
// length in len, its set in set; kSetKeep for an announcer that changes
// nothing), 0 none we know, -1 more bytes are needed to tell.
int ParseEscape(const BYTE* p, size_t n, uint8_t& set, size_t& len) {
    if (n < 3) {
        if (n == 2 && p[1] != '(' && p[1] != '$' && p[1] != '&') return 0;
        return -1;
    }
    len = 3;
    switch (p[1]) {
    case '(':
        if (p[2] == 'B' || p[2] == 'J' || p[2] == 'H') set = kSetAscii;
        else if (p[2] == 'I') set = kSetKana;
        else return 0;
        return 1;
    case '$':
        if (p[2] == '@' || p[2] == 'B') {
            set = kSetX0208;
            return 1;
        }
        if (p[2] != '(') return 0;
        if (n < 4) return -1;
        len = 4;
        if (p[3] == '@' || p[3] == 'B' || p[3] == 'O' || p[3] == 'Q') set = kSetX0208;
        else if (p[3] == 'D') set = kSetX0212;
        else return 0;
        return 1;
    case '&':
        if (p[2] != '@') return 0;
        set = kSetKeep;
        return 1;
    default: return 0;
    }
}

} // namespace

size_t JUtf8Decode(const BYTE* p, size_t n, char32_t& ch) {
    if (n == 0) return 0;
    if (p[0] < 0x80) {
        ch = p[0];
        return 1;
    }
    size_t len = 1;
    if (Utf8Check(p, n, len) <= 0) return 0;
    ch = Utf8Decode(p, len);
    return len;
}

uint16_t JTextVariantOf(char32_t ch) {
    const uint32_t* first = kJTextVariant;
    for (size_t i = 0; i < kJTextVariantCount; ++i)
        if (first[2 * i] == ch) return (uint16_t)first[2 * i + 1];
    return 0;
}

void JUtf8Append(std::string& s, char32_t ch) {
    if (ch < 0x80) s += (char)ch;
    else if (ch < 0x800) {
        s += (char)(0xC0 | ch >> 6);
        s += (char)(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        s += (char)(0xE0 | ch >> 12);
        s += (char)(0x80 | (ch >> 6 & 0x3F));
        s += (char)(0x80 | (ch & 0x3F));
    } else {
        s += (char)(0xF0 | ch >> 18);
        s += (char)(0x80 | (ch >> 12 & 0x3F));
        s += (char)(0x80 | (ch >> 6 & 0x3F));
        s += (char)(0x80 | (ch & 0x3F));
    }
}

int JDesignation(const BYTE* p, size_t n) {
    uint8_t set;
    size_t len;
    return ParseEscape(p, n, set, len);
}

size_t JAsciiPrefix(const BYTE* p, size_t n) {
    for (size_t i = 0; i < n;) {
        i += AsciiBeforeEsc(p + i, n - i);
        if (i == n || p[i] >= 0x80 || JDesignation(p + i, n - i) > 0) return i;
        ++i; // an ESC that designates nothing
    }
    return n;
}

// ================================================================ detection

namespace {

template <bool BE>
inline unsigned Unit16(const BYTE* p) {
    return BE ? (unsigned)p[0] << 8 | p[1] : (unsigned)p[1] << 8 | p[0];
}

// Whether m bytes (even) read as UTF-16 look like text: surrogates paired,
// few NUL characters and few control characters other than the usual ones.
template <bool BE>
bool Utf16Plausible(const BYTE* p, size_t m) {
    const size_t units = m / 2;
    size_t odd = 0;
    for (size_t k = 0; k < units; ++k) {
        const unsigned u = Unit16<BE>(p + 2 * k);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (k + 1 == units) break; // cut by the window
            const unsigned v = Unit16<BE>(p + 2 * k + 2);
            if (v < 0xDC00 || v > 0xDFFF) return false;
            ++k;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        } else if (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f' && u != 0x1B) {
            ++odd;
        }
    }
    return odd * 16 <= units;
}

} // namespace

JCode JDetectStart(const BYTE* p, size_t n, size_t& markLen) {
    markLen = 0;
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        markLen = 3;
        return JCode::Utf8;
    }
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        markLen = 2;
        return JCode::Utf16LE;
    }
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        markLen = 2;
        return JCode::Utf16BE;
    }
    // Without a mark: ASCII characters (line feeds at least) put NUL bytes
    // on one side of each pair. The window must show them plainly, on one
    // side only, and read as text that way.
    const size_t m = std::min(n, kJDetectStartWindow) & ~(size_t)1;
    const size_t units = m / 2;
    // Text in the other encodings has no NUL byte at all: one library search
    // settles nearly every file.
    if (units < 2 || !std::memchr(p, 0, m)) return JCode::Auto;
    size_t zeroEven = 0, zeroOdd = 0;
    for (size_t k = 0; k < m; k += 2) {
        zeroEven += p[k] == 0;
        zeroOdd += p[k + 1] == 0;
    }
    if (zeroOdd >= 2 && zeroOdd >= 8 * zeroEven && zeroOdd * 32 >= units && Utf16Plausible<false>(p, m))
        return JCode::Utf16LE;
    if (zeroEven >= 2 && zeroEven >= 8 * zeroOdd && zeroEven * 32 >= units && Utf16Plausible<true>(p, m))
        return JCode::Utf16BE;
    return JCode::Auto;
}

namespace {

// Whether bytes valid as Shift-JIS read as half-width katakana text: a
// voicing mark behind a kana that takes it, or a single run of non-ASCII
// bytes (one run is too little to tell by the pairing of the bytes). A mark
// behind anything else is no katakana text.
bool HalfWidthHallmarks(const BYTE* p, size_t n) {
    size_t runs = 0;
    bool inRun = false;
    BYTE prev = 0; // the single-byte kana before, 0 after anything else
    for (size_t i = 0; i < n;) {
        const BYTE b = p[i];
        if (b < 0x80) {
            inRun = false;
            prev = 0;
            ++i;
            continue;
        }
        if (!inRun) ++runs;
        inRun = true;
        if (b >= 0xA1 && b <= 0xDF) {
            const bool voiced = b == 0xDE && (prev == 0xB3 || (prev >= 0xB6 && prev <= 0xC4) || (prev >= 0xCA && prev <= 0xCE));
            const bool semi = b == 0xDF && prev >= 0xCA && prev <= 0xCE;
            if (voiced || semi) return true;
            if (b >= 0xDE) return false;
            prev = b;
            ++i;
        } else {
            prev = 0;
            i += 2; // a double-byte character (the text is valid Shift-JIS)
        }
    }
    return runs < 2;
}

} // namespace

namespace {

#if defined(__SSE2__)
// The bytes of the sixty-four at q that are from 0x80 on, from 0xA1 to
// 0xFE, from 0xE0 on: one mask a kind, a bit a byte.
struct EucMasks {
    uint64_t high = 0, plane = 0, upper = 0;
};

inline EucMasks EucMasksOf(const BYTE* q) {
    EucMasks m;
    const __m128i a1 = _mm_set1_epi8((char)0xA1), span = _mm_set1_epi8(0xFE - 0xA1), e0 = _mm_set1_epi8((char)0xE0);
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
        const __m128i t = _mm_sub_epi8(v, a1);
        m.high |= (uint64_t)(unsigned)_mm_movemask_epi8(v) << (16 * k);
        m.plane |= (uint64_t)(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(t, span), t)) << (16 * k);
        m.upper |= (uint64_t)(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, e0), v)) << (16 * k);
    }
    return m;
}
#endif

} // namespace

bool JEucPlainJapanese(const BYTE* p, size_t n) {
#if defined(__SSE2__)
    bool fPending = false;      // the byte before was a first byte
    bool fPendingUpper = false; // and from 0xE0 on
    bool fUpper = false;
    for (size_t i = 0; i < n; i += 64) {
        const size_t len = std::min<size_t>(64, n - i);
        BYTE last[64] = {};
        const BYTE* q = p + i;
        if (len < 64) {
            std::memcpy(last, q, len); // NUL bytes behind: ASCII
            q = last;
        }
        const EucMasks m = EucMasksOf(q);
        if (m.high & ~m.plane) return false;
        if (fPending && !(m.high & 1)) return false;
        const uint64_t H = m.high & ~(uint64_t)fPending;
        const uint64_t leads = JEucLeads(H);
        // A first byte without a second one is a fault, but at the end of
        // the window, where the character is cut and counts for nothing, or
        // at the end of the step, where the next step has its second byte.
        const uint64_t paired = leads & (m.high >> 1);
        const uint64_t lone = leads & ~paired;
        if (lone & ~((uint64_t)1 << (len - 1))) return false;
        if (fPending) fUpper = fUpper || fPendingUpper || (m.upper & 1);
        fUpper = fUpper || (m.upper & (paired | paired << 1));
        fPendingUpper = (m.upper & lone) >> 63;
        fPending = lone >> 63;
    }
    return fUpper;
#else
    (void)p;
    (void)n;
    return false;
#endif
}

namespace {

// JDetectWindow; settled is set when the answer came from bytes before the
// window's end and so cannot depend on what lies behind them.
JCode DetectWindow(const BYTE* p, size_t n, bool fEnd, bool& settled) {
    settled = false;
    if (n == 0) return JCode::Sjis;
    if (p[0] == 0x1B) {
        settled = true;
        return JCode::Jis;
    }
    n = std::min(n, kJDetectWindow);
    const bool cutOk = !fEnd || n == kJDetectWindow; // the window, not the file, ends

    // Valid UTF-8 that is not plain ASCII (p[0] is not). Other encodings
    // break it within a few characters, so a good stretch of valid
    // sequences settles it without reading the whole window.
    bool utf8 = true;
    size_t seqs = 0;
    for (size_t i = 0; i < n && utf8 && seqs < 64;) {
        i += AsciiRun(p + i, n - i);
        if (i >= n) break;
        size_t len = 1;
        const int r = Utf8Check(p + i, n - i, len);
        if (r == 0) utf8 = false;
        else if (r < 0) {
            utf8 = cutOk;
            break;
        }
        i += len;
        ++seqs;
    }
    if (utf8) {
        settled = seqs >= 64;
        return JCode::Utf8;
    }

    // Shift-JIS versus EUC-JP: first by which of them the bytes break.
    // Shift-JIS kana and most kanji have lead bytes EUC-JP does not allow,
    // so EUC-JP usually breaks at once; Shift-JIS valid as far as that
    // settles it. Only a text valid as EUC-JP for long is read to the end
    // of the window both ways.
    // The bytes that break Shift-JIS before end; with fFirst only whether
    // there is one (0 or 1). ASCII runs are passed sixteen bytes at a time.
    const auto sjisErrors = [p](size_t end, bool fFirst = false) {
        size_t err = 0;
        for (size_t i = 0; i < end && !(fFirst && err);) {
            const BYTE b = p[i];
            if (b < 0x80) i += AsciiRun(p + i, end - i);
            else if (b >= 0xA1 && b <= 0xDF) ++i;
            else if (IsSjisLead(b)) {
                if (i + 1 >= end) break;
                const BYTE t = p[i + 1];
                if (t >= 0x40 && t <= 0xFC && t != 0x7F) i += 2;
                else ++err, ++i;
            } else ++err, ++i;
        }
        return err;
    };
    // Most EUC-JP windows need no count: valid and Japanese at once.
    if (JEucPlainJapanese(p, n)) return JCode::EucJp;
    size_t eucErr = 0, eucChars = 0, eucKana = 0, eucHigh = 0, eucHalf = 0;
    for (size_t i = 0; i < n;) {
        const BYTE b = p[i];
        if (b < 0x80) {
            i += AsciiRun(p + i, n - i);
            continue;
        }
        const size_t need = b == 0x8F ? 3 : 2;
        if (i + need > n) break;
        if (InEucRange(b) && InEucRange(p[i + 1])) {
            ++eucChars;
            eucKana += b == 0xA4 || b == 0xA5;
            eucHigh += b >= 0xE0 || p[i + 1] >= 0xE0;
            i += 2;
        } else if (b == 0x8E && p[i + 1] >= 0xA1 && p[i + 1] <= 0xDF) {
            ++eucChars;
            ++eucHalf;
            i += 2;
        } else if (b == 0x8F && InEucRange(p[i + 1]) && InEucRange(p[i + 2])) {
            ++eucChars;
            i += 3;
        } else {
            if (!eucErr && sjisErrors(std::min(n, i + 2)) == 0) {
                settled = true;
                return JCode::Sjis;
            }
            ++eucErr;
            ++i;
        }
    }
    // Valid EUC-JP that reads as Japanese (see below) is EUC-JP whether
    // Shift-JIS breaks or not; otherwise valid EUC-JP needs only whether
    // Shift-JIS breaks, not how often.
    const bool eucLooksJapanese = eucKana * 4 >= eucChars || eucHigh > 0 || eucHalf * 2 >= eucChars;
    if (eucErr == 0 && eucLooksJapanese) return JCode::EucJp;
    const size_t sjisErr = sjisErrors(n, eucErr == 0);
    if (sjisErr != eucErr && (sjisErr == 0 || eucErr == 0)) return sjisErr == 0 ? JCode::Sjis : JCode::EucJp;
    if (sjisErr == 0) {
        // Valid both ways. Japanese in EUC-JP is full of kana (rows 0xA4 and
        // 0xA5) and has bytes from 0xE0 on, which a Shift-JIS text of half-
        // width katakana (the other reading) never has; EUC-JP half-width
        // katakana read as Shift-JIS would be kanji of the one lead byte 0x8E.
        if (eucLooksJapanese) return JCode::EucJp;
        // Short kanji texts have none of that. Half-width katakana come
        // with voicing marks (ﾞ, ﾟ) behind the kana that take them, and
        // their runs have any length, while EUC-JP pairs every run's bytes:
        // several runs without a voiced kana are EUC-JP.
        return HalfWidthHallmarks(p, n) ? JCode::Sjis : JCode::EucJp;
    }
    return eucErr < sjisErr ? JCode::EucJp : JCode::Sjis;
}

} // namespace

JCode JDetectWindow(const BYTE* p, size_t n, bool fEnd) {
    bool settled;
    return DetectWindow(p, n, fEnd, settled);
}

bool JDetectSettled(const BYTE* p, size_t n, JCode& code) {
    bool settled;
    code = DetectWindow(p, n, false, settled);
    return settled;
}

// ================================================================ position map

void CJPosMap::Clear() {
    m_head = m_end = 0;
}

void CJPosMap::Grow() {
    m_runs.resize(std::max<size_t>(256, m_runs.size() * 2));
}

int64_t CJPosMap::SourceOf(int64_t conv) const {
    if (m_head >= m_end) return 0;
    auto first = m_runs.begin() + (ptrdiff_t)m_head;
    auto it = std::upper_bound(first, m_runs.begin() + (ptrdiff_t)m_end, conv,
                               [](int64_t c, const Run& r) { return c < r.conv; });
    if (it == first) return first->src;
    --it;
    return it->src + (conv - it->conv) / it->cu * it->su;
}

void CJPosMap::ForgetBefore(int64_t conv) {
    while (m_head + 1 < m_end && m_runs[m_head + 1].conv <= conv) ++m_head;
    // Move the runs in use to the front now and then, so the storage stays
    // about a block's worth and is kept from file to file.
    if (m_head >= 1024 && m_head * 2 >= m_end) {
        std::copy(m_runs.begin() + (ptrdiff_t)m_head, m_runs.begin() + (ptrdiff_t)m_end, m_runs.begin());
        m_end -= m_head;
        m_head = 0;
    }
}

// ================================================================ converter

void CJConverter::Start(JCode code, const IJStandin* pStandin, int64_t srcStart, int64_t convStart) {
    m_pStandin = pStandin;
    m_map.Clear();
    m_src = srcStart;
    m_conv = convStart;
    if (convStart > 0) m_map.Push(0, srcStart - convStart, 1, 1); // what the caller passed itself
    m_fInvalid = m_fUnmapped = false;
    Switch(code);
}

void CJConverter::Switch(JCode code) {
    m_code = code;
    m_cls = 0;
    m_jis = kSetAscii;
    m_fShiftOut = false;
    m_fDecide = false;
}

void CJConverter::Skip(size_t n) {
    m_src += (int64_t)n;
    m_cls = 0;
}

uint16_t JTextCodeOf(char32_t ch, const IJStandin* pStandin) {
    if (ch < 0x10000) {
        const uint16_t c = kJUniToCp932[ch];
        if (c) return c;
        if (const uint16_t v = JTextVariantOf(ch)) return v;
    }
    if (pStandin) {
        const uint16_t c = pStandin->StandinOf(ch);
        if (c) return c;
    }
    return kJGeta;
}

uint16_t CJConverter::OfUnicode(char32_t ch) {
    const uint16_t c = JTextCodeOf(ch, m_pStandin);
    if (c == kJGeta) m_fUnmapped = true;
    return c;
}

size_t CJConverter::Convert(const BYTE* src, size_t n, BYTE* dst, size_t cap, bool fEnd, size_t& consumed) {
    m_fDecide = false;
    size_t i = 0, o = 0;
    switch (m_code) {
    case JCode::Auto: o = PassAscii(src, n, dst, cap, fEnd, i); break;
    case JCode::Sjis: o = Identity(src, n, dst, cap, i); break;
    case JCode::Utf8: o = FromUtf8(src, n, dst, cap, fEnd, i); break;
    case JCode::Utf16LE: o = FromUtf16<false>(src, n, dst, cap, fEnd, i); break;
    case JCode::Utf16BE: o = FromUtf16<true>(src, n, dst, cap, fEnd, i); break;
    case JCode::EucJp: o = FromEuc(src, n, dst, cap, fEnd, i); break;
    case JCode::Jis: o = FromJis(src, n, dst, cap, fEnd, i); break;
    }
    assert(i <= n && o <= cap);
    consumed = i;
    m_src += (int64_t)i;
    m_conv += (int64_t)o;
    return o;
}

size_t CJConverter::PassAscii(const BYTE* s, size_t n, BYTE* d, size_t cap, bool fEnd, size_t& iOut) {
    size_t i = 0;
    size_t o = 0;
    while (i < n && o < cap) {
        const size_t run = AsciiBeforeEsc(s + i, std::min(n - i, cap - o));
        if (run) {
            Mark(o, i, 1, 1);
            std::memcpy(d + o, s + i, run);
            o += run;
            i += run;
            continue;
        }
        if (s[i] >= 0x80) {
            m_fDecide = true;
            break;
        }
        // An ESC: a designation decides, an unknown sequence passes.
        const int r = JDesignation(s + i, n - i);
        if (r > 0) {
            m_fDecide = true;
            break;
        }
        if (r < 0 && !fEnd) break;
        Mark(o, i, 1, 1);
        d[o++] = s[i++];
    }
    iOut = i;
    return o;
}

size_t CJConverter::Identity(const BYTE* s, size_t n, BYTE* d, size_t cap, size_t& i) {
    const size_t k = std::min(n, cap);
    if (k) {
        Mark(0, 0, 1, 1);
        std::memcpy(d, s, k);
    }
    i = k;
    return k;
}

bool CJConverter::AsciiStep(const BYTE* s, size_t n, BYTE* d, size_t cap, size_t& i, size_t& o) {
    if (o == cap) return false;
    Mark(o, i, 1, 1);
    const BYTE* const src = s + i;
    BYTE* const dst = d + o;
    const size_t lim = std::min(n - i, cap - o);
    size_t k = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time, stored whole before they are looked at: the
    // bytes behind the run land in room the caller gave and are written over
    // by what follows. Runs between Japanese characters are short and of
    // every length, so a test per byte would mispredict at most of their ends.
    while (lim - k >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), v);
        const unsigned mask = (unsigned)_mm_movemask_epi8(v);
        if (mask) {
            k += (size_t)__builtin_ctz(mask);
            i += k;
            o += k;
            return true;
        }
        k += 16;
    }
#endif
    while (k < lim && src[k] < 0x80) {
        dst[k] = src[k];
        ++k;
    }
    i += k;
    o += k;
    return true;
}

// Most Japanese text is runs of characters of one width with double-byte
// codes: a run goes through one tight loop, counted once for both ends, and
// whatever ends it (decode answers below 0x100: no code, a single byte, not
// a character) through the general path.
template <uint8_t SU, typename Decode>
bool CJConverter::DoubleRun(const BYTE* s, size_t n, BYTE* d, size_t cap, size_t& i, size_t& o, Decode decode) {
    const BYTE* const src = s + i;
    BYTE* const dst = d + o;
    const size_t lim = std::min((n - i) / SU, (cap - o) / 2);
    size_t k = 0;
    for (; k < lim; ++k) {
        const uint16_t code = decode(src + SU * k);
        if (code < 0x100) break;
        dst[2 * k] = (BYTE)(code >> 8);
        dst[2 * k + 1] = (BYTE)code;
    }
    if (k == 0) return false;
    Mark(o, i, 2, SU);
    i += SU * k;
    o += 2 * k;
    return true;
}

void CJConverter::PutChar(BYTE* d, size_t& o, size_t& i, uint16_t code, size_t su) {
    Mark(o, i, code < 0x100 ? 1 : 2, (uint8_t)su);
    o += Put(d + o, code);
    i += su;
}

void CJConverter::PutInvalid(BYTE* d, size_t& o, size_t& i, size_t su) {
    PutChar(d, o, i, kJGeta, su);
    m_fInvalid = true;
}

// The CP932 code of a position of the 94 x 94 plane behind a table pair.
inline uint16_t CJConverter::OfPlane(const uint16_t* cp932, const uint32_t* uni, size_t k) {
    if (cp932[k]) return cp932[k];
    return uni[k] ? OfUnicode(uni[k]) : 0;
}

void JEachEucChar(const IJStandin* pStandin, const std::function<void(const BYTE* seq, size_t len, uint16_t code)>& fn) {
    // What FromEuc writes for each well-formed sequence: the plane's code,
    // or its character's (OfPlane); 0 (no character) is left out.
    const auto plane = [pStandin](const uint16_t* cp932, const uint32_t* uni, size_t k) -> uint16_t {
        if (cp932[k]) return cp932[k];
        return uni[k] ? JTextCodeOf(uni[k], pStandin) : 0;
    };
    BYTE seq[3];
    for (size_t k = 0; k < 94 * 94; ++k) {
        seq[0] = (BYTE)(0xA1 + k / 94);
        seq[1] = (BYTE)(0xA1 + k % 94);
        if (const uint16_t c = plane(kJEucToCp932, kJEucToUni, k)) fn(seq, 2, c);
    }
    seq[0] = 0x8E;
    for (int b = 0xA1; b <= 0xDF; ++b) {
        seq[1] = (BYTE)b;
        fn(seq, 2, (uint16_t)b);
    }
    seq[0] = 0x8F;
    for (size_t k = 0; k < 94 * 94; ++k) {
        seq[1] = (BYTE)(0xA1 + k / 94);
        seq[2] = (BYTE)(0xA1 + k % 94);
        if (const uint16_t c = plane(kJ0212ToCp932, kJ0212ToUni, k)) fn(seq, 3, c);
    }
}

bool JEucHoldsChar(BYTE b0, BYTE b1, BYTE b2) {
    if (InEucRange(b0) && InEucRange(b1)) {
        const size_t k = (size_t)(b0 - 0xA1) * 94 + (b1 - 0xA1);
        return kJEucToCp932[k] || kJEucToUni[k];
    }
    if (b0 == 0x8E) return b1 >= 0xA1 && b1 <= 0xDF;
    if (b0 == 0x8F && InEucRange(b1) && InEucRange(b2)) {
        const size_t k = (size_t)(b1 - 0xA1) * 94 + (b2 - 0xA1);
        return kJ0212ToCp932[k] || kJ0212ToUni[k];
    }
    return false;
}

size_t CJConverter::FromUtf8(const BYTE* s, size_t n, BYTE* d, size_t cap, bool fEnd, size_t& iOut) {
    size_t i = 0;
    size_t o = 0;
    while (i < n) {
        const BYTE b = s[i];
        if (b < 0x80) {
            if (!AsciiStep(s, n, d, cap, i, o)) break;
            continue;
        }
        if (cap - o < 2) break;
        if ((b & 0xF0) == 0xE0 && DoubleRun<3>(s, n, d, cap, i, o, [](const BYTE* p) -> uint16_t {
                // Lead 1110xxxx and two continuation bytes 10xxxxxx, in one
                // test; surrogates have no code, overlong forms are refused.
                const unsigned bits = (unsigned)p[0] | (unsigned)p[1] << 8 | (unsigned)p[2] << 16;
                if ((bits & 0xC0C0F0) != 0x8080E0) return 0;
                const char32_t ch = (char32_t)(p[0] & 0x0F) << 12 | (char32_t)(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
                return ch < 0x800 ? 0 : kJUniToCp932[ch];
            }))
            continue;
        size_t len = 1;
        const int r = Utf8Check(s + i, n - i, len);
        if (r < 0 && !fEnd) break; // the rest comes with the next bytes
        if (r > 0) PutChar(d, o, i, OfUnicode(Utf8Decode(s + i, len)), len);
        else PutInvalid(d, o, i, 1);
    }
    iOut = i;
    return o;
}

template <bool BE>
size_t CJConverter::FromUtf16(const BYTE* s, size_t n, BYTE* d, size_t cap, bool fEnd, size_t& iOut) {
    size_t i = 0;
    size_t o = 0;
    while (i < n) {
        if (n - i < 2) {
            if (!fEnd || cap - o < 2) break;
            PutInvalid(d, o, i, 1); // an odd byte at the end
            continue;
        }
        const unsigned u = Unit16<BE>(s + i);
        if (u < 0x80) {
            if (o >= cap) break;
            Mark(o, i, 1, 2);
            do {
                d[o++] = (BYTE)Unit16<BE>(s + i);
                i += 2;
            } while (n - i >= 2 && o < cap && Unit16<BE>(s + i) < 0x80);
            continue;
        }
        if (cap - o < 2) break;
        // Surrogates and ASCII have no double-byte code, so they end a run.
        if (DoubleRun<2>(s, n, d, cap, i, o, [](const BYTE* p) { return kJUniToCp932[Unit16<BE>(p)]; })) continue;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (n - i < 4 && !fEnd) break;
            const unsigned v = n - i >= 4 ? Unit16<BE>(s + i + 2) : 0;
            if (v >= 0xDC00 && v <= 0xDFFF) {
                PutChar(d, o, i, OfUnicode(0x10000 + ((char32_t)(u - 0xD800) << 10 | (v - 0xDC00))), 4);
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) PutInvalid(d, o, i, 2); // a surrogate without its partner
        else PutChar(d, o, i, OfUnicode(u), 2);
    }
    iOut = i;
    return o;
}

template size_t CJConverter::FromUtf16<false>(const BYTE*, size_t, BYTE*, size_t, bool, size_t&);
template size_t CJConverter::FromUtf16<true>(const BYTE*, size_t, BYTE*, size_t, bool, size_t&);

size_t CJConverter::FromEuc(const BYTE* s, size_t n, BYTE* d, size_t cap, bool fEnd, size_t& iOut) {
    size_t i = 0;
    size_t o = 0;
    while (i < n) {
        const BYTE b = s[i];
        if (b < 0x80) {
            if (!AsciiStep(s, n, d, cap, i, o)) break;
            continue;
        }
        if (cap - o < 2) break;
        if (DoubleRun<2>(s, n, d, cap, i, o, [](const BYTE* p) -> uint16_t {
                if (!InEucRange(p[0]) || !InEucRange(p[1])) return 0;
                return kJEucToCp932[(size_t)(p[0] - 0xA1) * 94 + (p[1] - 0xA1)];
            }))
            continue;
        const size_t need = b == 0x8F ? 3 : 2;
        if (n - i < need && !fEnd) {
            // Wait for the rest only when what is there can begin a character.
            const bool prefix = (InEucRange(b) || b == 0x8E || b == 0x8F) &&
                                (n - i < 2 || (b == 0x8E ? s[i + 1] >= 0xA1 && s[i + 1] <= 0xDF : InEucRange(s[i + 1])));
            if (prefix) break;
        }
        uint16_t code = 0;
        size_t len = 1; // not a character: this byte alone is 〓
        if (n - i >= need) {
            const BYTE b1 = s[i + 1];
            if (InEucRange(b) && InEucRange(b1)) {
                code = OfPlane(kJEucToCp932, kJEucToUni, (size_t)(b - 0xA1) * 94 + (b1 - 0xA1));
                len = 2;
            } else if (b == 0x8E && b1 >= 0xA1 && b1 <= 0xDF) {
                code = b1; // half-width katakana
                len = 2;
            } else if (b == 0x8F && InEucRange(b1) && InEucRange(s[i + 2])) {
                code = OfPlane(kJ0212ToCp932, kJ0212ToUni, (size_t)(b1 - 0xA1) * 94 + (s[i + 2] - 0xA1));
                len = 3;
            }
        }
        if (code) PutChar(d, o, i, code, len);
        else PutInvalid(d, o, i, len); // also a well-formed position that holds no character
    }
    iOut = i;
    return o;
}

size_t CJConverter::FromJis(const BYTE* s, size_t n, BYTE* d, size_t cap, bool fEnd, size_t& iOut) {
    size_t i = 0;
    size_t o = 0;
    while (i < n) {
        const BYTE b = s[i];
        if (b == 0x1B) {
            uint8_t set = kSetAscii;
            size_t len = 0;
            const int r = ParseEscape(s + i, n - i, set, len);
            if (r < 0 && !fEnd) break;
            if (r > 0) {
                if (set != kSetKeep) m_jis = set;
                i += len;
                m_cls = 0; // the escape maps to nothing
                continue;
            }
            // not a designation: the ESC is an ordinary byte
        } else if (b == 0x0E || b == 0x0F) {
            m_fShiftOut = b == 0x0E; // SO / SI: the kana set in and out
            ++i;
            m_cls = 0;
            continue;
        }
        const uint8_t set = m_fShiftOut ? (uint8_t)kSetKana : m_jis;
        if (set == kSetAscii && b < 0x80 && b != 0x1B) {
            // A run of ASCII up to the next escape or shift (the whole text
            // is seven-bit, so the run ends at them, not at a high byte).
            const size_t lim = std::min(n - i, cap - o);
            if (!lim) break;
            size_t k = 1;
            while (k < lim && s[i + k] < 0x80 && s[i + k] != 0x1B && (s[i + k] | 1) != 0x0F) ++k;
            Mark(o, i, 1, 1);
            std::memcpy(d + o, s + i, k);
            o += k;
            i += k;
            continue;
        }
        if (set == kSetX0208 && b > 0x20 && b < 0x7F &&
            DoubleRun<2>(s, n, d, cap, i, o, [](const BYTE* p) -> uint16_t {
                if ((BYTE)(p[0] - 0x21) > 0x5D || (BYTE)(p[1] - 0x21) > 0x5D) return 0;
                return kJEucToCp932[(size_t)(p[0] - 0x21) * 94 + (p[1] - 0x21)];
            }))
            continue;
        if (b < 0x80 && (set == kSetAscii || b <= 0x20 || b == 0x7F)) {
            if (o >= cap) break;
            PutChar(d, o, i, b, 1);
            continue;
        }
        if (cap - o < 2) break;
        uint16_t code = 0;
        size_t len = 1;
        if (b < 0x80 && set == kSetKana) {
            if (b <= 0x5F) code = (uint16_t)(b + 0x80);
        } else if (b < 0x80) {
            if (n - i < 2 && !fEnd) break;
            if (n - i >= 2 && s[i + 1] >= 0x21 && s[i + 1] <= 0x7E) {
                const size_t k = (size_t)(b - 0x21) * 94 + (s[i + 1] - 0x21);
                code = set == kSetX0208 ? OfPlane(kJEucToCp932, kJEucToUni, k) : OfPlane(kJ0212ToCp932, kJ0212ToUni, k);
                len = 2;
            }
        }
        if (code) PutChar(d, o, i, code, len);
        else PutInvalid(d, o, i, len);
    }
    iOut = i;
    return o;
}

// ================================================================ reader

CJReader::CJReader(size_t inputSize) : m_in(std::max(inputSize, 4 * kJDetectWindow)) {}

void CJReader::Start(JCode code, const IJStandin* pStandin, Source source, int64_t srcStart, int64_t convStart) {
    m_source = std::move(source);
    m_inPos = m_inLen = 0;
    m_fEof = false;
    m_fStarted = false;
    m_request = code;
    m_fAtFileStart = srcStart == 0;
    m_delivered = convStart;
    m_pendLen = 0;
    m_conv.Start(JCode::Auto, pStandin, srcStart, convStart);
}

void CJReader::Preload(const void* p, size_t n) {
    assert(!m_fStarted && n <= m_in.size() - m_inLen);
    if (n) std::memcpy(m_in.data() + m_inLen, p, n);
    m_inLen += n;
}

void CJReader::Refill() {
    if (m_inPos > 0) {
        std::memmove(m_in.data(), m_in.data() + m_inPos, m_inLen - m_inPos);
        m_inLen -= m_inPos;
        m_inPos = 0;
    }
    if (m_fEof || m_inLen == m_in.size()) return;
    const size_t want = m_in.size() - m_inLen;
    const size_t got = m_source ? m_source(m_in.data() + m_inLen, want) : 0;
    m_inLen += std::min(got, want);
    if (got < want) m_fEof = true;
}

void CJReader::Decide() {
    if (!m_fEof && m_inLen - m_inPos < kJDetectWindow) Refill();
    const size_t avail = m_inLen - m_inPos;
    const BYTE* p = m_in.data() + m_inPos;
    const size_t n = std::min(avail, kJDetectWindow);
    m_conv.Switch(JDetectWindow(p, n, m_fEof && n == avail));
}

size_t CJReader::Read(char* dst, size_t n) {
    BYTE* out = reinterpret_cast<BYTE*>(dst);
    if (!m_fStarted) {
        m_fStarted = true;
        Refill();
        size_t mark = 0;
        const JCode found = m_fAtFileStart ? JDetectStart(m_in.data(), m_inLen, mark) : JCode::Auto;
        const JCode use = m_request == JCode::Auto ? found : m_request;
        if (found == use && mark) {
            m_conv.Skip(mark);
            m_inPos = mark;
        }
        if (use != JCode::Auto) m_conv.Switch(use);
    }
    size_t got = 0;
    while (got < n) {
        if (m_pendLen) {
            out[got++] = m_pend;
            m_pendLen = 0;
            continue;
        }
        const size_t avail = m_inLen - m_inPos;
        if (avail == 0) {
            if (m_fEof) break;
            Refill();
            continue;
        }
        size_t used = 0;
        const BYTE* in = m_in.data() + m_inPos;
        got += m_conv.Convert(in, avail, out + got, n - got, m_fEof, used);
        m_inPos += used;
        if (m_conv.NeedsDecision()) {
            Decide();
            continue;
        }
        if (used == avail || got == n) continue;
        if (n - got == 1) {
            // Room for one byte: a double-byte character is delivered half
            // now and half with the next read.
            BYTE two[2];
            const size_t w = m_conv.Convert(in + used, avail - used, two, 2, m_fEof, used);
            m_inPos += used;
            if (w) {
                out[got++] = two[0];
                if (w == 2) {
                    m_pend = two[1];
                    m_pendLen = 1;
                }
                continue;
            }
            if (m_conv.NeedsDecision()) {
                Decide();
                continue;
            }
        }
        // A character cut by the end of the input: read on behind it.
        if (m_fEof) break; // cannot happen: at the end every byte is taken
        Refill();
    }
    m_delivered += (int64_t)got;
    return got;
}
