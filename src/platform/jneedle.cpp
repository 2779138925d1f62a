// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/jneedle.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KORVEL_JNEEDLE_AVX2 1
#endif
#include "platform/codepage.h"
#include "platform/jtables.h"
#include "platform/standin.h"

namespace {

using ByteSet = std::array<uint64_t, 4>;

inline bool InSet(const ByteSet& s, BYTE b) {
    return (s[b >> 6] >> (b & 63)) & 1;
}
inline void AddTo(ByteSet& s, BYTE b) {
    s[b >> 6] |= (uint64_t)1 << (b & 63);
}

// Patterns of a run beyond these are not worth a look: the encoding is
// converted whole.
constexpr size_t kMaxPatternsPerKeyword = 16;
constexpr size_t kMaxPatternLen = 64;
constexpr size_t kMaxAnchorBytes = 4;

// The CP932 characters of a form (codes as the converter writes them: a
// single byte, or lead << 8 | trail); false when it ends in a lead byte
// alone, which converted text never holds.
bool CodesOf(const std::string& form, std::vector<uint16_t>& codes) {
    codes.clear();
    for (size_t i = 0; i < form.size();) {
        const BYTE b = (BYTE)form[i];
        if (IsDBCSLeadByte(b)) {
            if (i + 1 >= form.size()) return false;
            codes.push_back((uint16_t)(b << 8 | (BYTE)form[i + 1]));
            i += 2;
        } else {
            codes.push_back(b);
            ++i;
        }
    }
    return !codes.empty();
}

// What text in code turns into each of the codes wanted, found from the
// converter's own tables.
using SourceMap = std::map<uint16_t, std::vector<std::string>>;

SourceMap SourcesFor(JCode code, const std::set<uint16_t>& wanted, const CStandinSnapshot* pStandin) {
    SourceMap out;
    for (uint16_t c : wanted)
        if (c < 0x80) out[c].push_back(std::string(1, (char)c)); // ASCII passes as itself
    if (code == JCode::EucJp) {
        JEachEucChar(pStandin, [&](const BYTE* seq, size_t len, uint16_t c) {
            if (wanted.count(c)) out[c].push_back(std::string(reinterpret_cast<const char*>(seq), len));
        });
        return out;
    }
    // UTF-8: the characters above ASCII whose code (JTextCodeOf) is wanted.
    // A stand-in code is given to one character only, and only stand-in
    // codes come from the table of stand-ins: without a wanted one, the
    // characters without a code of their own need no look-up there.
    bool fAnyFree = false;
    for (uint16_t c : wanted) fAnyFree = fAnyFree || CStandinTable::IsFreeCode(c);
    std::vector<bool> want(0x10000, false);
    for (uint16_t c : wanted) want[c] = true;
    const IJStandin* pLook = fAnyFree ? pStandin : nullptr;
    for (char32_t ch = 0x80; ch < 0x10000; ++ch) {
        if (ch >= 0xD800 && ch <= 0xDFFF) continue; // no UTF-8 form
        uint16_t c = kJUniToCp932[ch];
        if (!c) c = JTextCodeOf(ch, pLook);
        if (c != kJGeta && want[c]) {
            std::string s;
            JUtf8Append(s, ch);
            out[c].push_back(s);
        }
    }
    if (fAnyFree && pStandin) {
        for (uint16_t c : wanted) {
            const char32_t ch = CStandinTable::IsFreeCode(c) ? pStandin->CharOf(c) : 0;
            if (ch >= 0x10000 && ch <= 0x10FFFF && JTextCodeOf(ch, pStandin) == c) {
                std::string s;
                JUtf8Append(s, ch);
                out[c].push_back(s);
            }
        }
    }
    return out;
}

// A fixed-length alternative of one character: the bytes each position
// may hold.
using Shape = std::vector<ByteSet>;

// The alternatives of one character of a run: its source strings, those of
// one length merged position by position (a few more strings match then,
// never fewer).
std::vector<Shape> ShapesOf(const JNeedleChar& ch, const SourceMap& sources) {
    std::set<std::string> strings;
    std::vector<uint16_t> codes;
    for (const std::string& form : ch) {
        if (!CodesOf(form, codes)) continue;
        std::vector<std::string> acc{""};
        for (uint16_t c : codes) {
            auto it = sources.find(c);
            std::vector<std::string> next;
            if (it != sources.end())
                for (const std::string& a : acc)
                    for (const std::string& s : it->second) next.push_back(a + s);
            acc.swap(next);
            if (acc.empty()) break;
        }
        strings.insert(acc.begin(), acc.end());
    }
    std::map<size_t, Shape> byLen;
    for (const std::string& s : strings) {
        Shape& sh = byLen[s.size()];
        sh.resize(s.size(), ByteSet{});
        for (size_t i = 0; i < s.size(); ++i) AddTo(sh[i], (BYTE)s[i]);
    }
    std::vector<Shape> out;
    for (auto& [len, sh] : byLen) out.push_back(std::move(sh));
    return out;
}

size_t SetSize(const ByteSet& s) {
    size_t n = 0;
    for (uint64_t w : s) n += (size_t)__builtin_popcountll(w);
    return n;
}

std::vector<uint8_t> BytesOf(const ByteSet& s) {
    std::vector<uint8_t> v;
    for (int b = 0; b < 256; ++b)
        if (InSet(s, (BYTE)b)) v.push_back((uint8_t)b);
    return v;
}

// The patterns of every keyword in one encoding; false when too many or too long.
bool Build(const std::vector<JNeedleRun>& keywords, const SourceMap& sources,
           std::vector<CJRawNeedles::Pattern>& patterns, size_t& maxLen) {
    for (const JNeedleRun& run : keywords) {
        std::vector<Shape> acc{Shape{}};
        for (const JNeedleChar& ch : run) {
            const std::vector<Shape> shapes = ShapesOf(ch, sources);
            std::vector<Shape> next;
            for (const Shape& a : acc)
                for (const Shape& s : shapes) {
                    Shape joined = a;
                    joined.insert(joined.end(), s.begin(), s.end());
                    next.push_back(std::move(joined));
                }
            acc.swap(next);
            if (acc.size() > kMaxPatternsPerKeyword) return false;
            // A character without any source: no text in this encoding
            // holds a match of the keyword, so it needs no pattern.
            if (acc.empty()) break;
        }
        for (Shape& sh : acc) {
            if (sh.empty() || sh.size() > kMaxPatternLen) return false;
            CJRawNeedles::Pattern p;
            p.sets = std::move(sh);
            std::vector<size_t> few;
            for (size_t i = 0; i < p.sets.size(); ++i)
                if (SetSize(p.sets[i]) <= kMaxAnchorBytes) few.push_back(i);
            if (few.empty()) return false;
            // The first two and the last two: for a text of double-byte
            // characters, both bytes of a character at either end.
            for (size_t k : {(size_t)0, (size_t)1, few.size() - 2, few.size() - 1})
                if (k < few.size() && std::find(p.anchors.begin(), p.anchors.end(), few[k]) == p.anchors.end())
                    p.anchors.push_back(few[k]);
            for (size_t a : p.anchors) p.anchorBytes.push_back(BytesOf(p.sets[a]));
            maxLen = std::max(maxLen, p.sets.size());
            patterns.push_back(std::move(p));
        }
    }
    return true;
}

inline bool MatchAt(const CJRawNeedles::Pattern& p, const BYTE* s) {
    for (size_t j = 0; j < p.sets.size(); ++j)
        if (!InSet(p.sets[j], s[j])) return false;
    return true;
}

#if defined(KORVEL_JNEEDLE_AVX2)
bool HasAvx2() {
    static const bool f = __builtin_cpu_supports("avx2");
    return f;
}

// Whether the pattern lies whole at one of the places i + k (k a bit of
// mask) that begin no later than last.
inline bool AnyMatch(const CJRawNeedles::Pattern& p, const BYTE* s, size_t i, unsigned mask, size_t last) {
    for (; mask; mask &= mask - 1) {
        const size_t k = i + (size_t)__builtin_ctz(mask);
        if (k <= last && MatchAt(p, s + k)) return true;
    }
    return false;
}

// Where the bytes at q, with the bits of fold set, are want.
[[gnu::target("avx2")]] inline __m256i FoldedAt(const BYTE* q, __m256i fold, __m256i want) {
    return _mm256_cmpeq_epi8(_mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)), fold), want);
}

// The places in [i, end) (loads reach no further than n) where every anchor
// of p matches, thirty-two at a time; returns where it stopped, or n when a
// place matched whole (found set).
[[gnu::target("avx2")]] size_t FindAvx2(const CJRawNeedles::Pattern& p, const BYTE* s, size_t n, size_t last,
                                        bool& found) {
    const size_t reach = *std::max_element(p.anchors.begin(), p.anchors.end());
    __m256i want[4][kMaxAnchorBytes];
    size_t count[4];
    const size_t na = p.anchors.size();
    for (size_t k = 0; k < na; ++k) {
        count[k] = p.anchorBytes[k].size();
        for (size_t j = 0; j < count[k]; ++j) want[k][j] = _mm256_set1_epi8((char)p.anchorBytes[k][j]);
    }
    size_t i = 0;
    // Anchors of one byte, or of a letter in both cases: v | fold == want.
    __m256i fold[4], one[4];
    bool fFolded = na == 4;
    for (size_t k = 0; k < na && fFolded; ++k) {
        const std::vector<uint8_t>& b = p.anchorBytes[k];
        if (b.size() == 1) {
            fold[k] = _mm256_setzero_si256();
            one[k] = _mm256_set1_epi8((char)b[0]);
        } else if (b.size() == 2 && (b[0] ^ b[1]) == 0x20) {
            fold[k] = _mm256_set1_epi8(0x20);
            one[k] = _mm256_set1_epi8((char)(b[0] | 0x20));
        } else {
            fFolded = false;
        }
    }
    if (fFolded) {
        // The usual case: four anchors of a kanji or kana, or of a word.
        const size_t a0 = p.anchors[0], a1 = p.anchors[1], a2 = p.anchors[2], a3 = p.anchors[3];
        while (i + reach + 32 <= n) {
            const BYTE* q = s + i;
            const __m256i m01 = _mm256_and_si256(FoldedAt(q + a0, fold[0], one[0]), FoldedAt(q + a1, fold[1], one[1]));
            const __m256i m23 = _mm256_and_si256(FoldedAt(q + a2, fold[2], one[2]), FoldedAt(q + a3, fold[3], one[3]));
            const __m256i m = _mm256_and_si256(m01, m23);
            if (AnyMatch(p, s, i, (unsigned)_mm256_movemask_epi8(m), last)) {
                found = true;
                return n;
            }
            i += 32;
        }
        return i;
    }
    while (i + reach + 32 <= n) {
        __m256i m = _mm256_set1_epi8(-1);
        for (size_t k = 0; k < na; ++k) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + p.anchors[k]));
            __m256i e = _mm256_cmpeq_epi8(v, want[k][0]);
            for (size_t j = 1; j < count[k]; ++j) e = _mm256_or_si256(e, _mm256_cmpeq_epi8(v, want[k][j]));
            m = _mm256_and_si256(m, e);
        }
        if (AnyMatch(p, s, i, (unsigned)_mm256_movemask_epi8(m), last)) {
            found = true;
            return n;
        }
        i += 32;
    }
    return i;
}
#endif

bool FindPattern(const CJRawNeedles::Pattern& p, const BYTE* s, size_t n) {
    const size_t len = p.sets.size();
    if (n < len) return false;
    const size_t last = n - len; // the last place a pattern can begin
    size_t i = 0;
#if defined(KORVEL_JNEEDLE_AVX2)
    if (HasAvx2()) {
        bool found = false;
        i = FindAvx2(p, s, n, last, found);
        if (found) return true;
    }
#endif
    for (; i <= last; ++i)
        if (MatchAt(p, s + i)) return true;
    return false;
}

// --------------------------------------------------------------- UTF-8 check
//
// The vector check of valid UTF-8 by the lookup of the high and low halves
// of each byte and the one before (after Keiser and Lemire, "Validating
// UTF-8 in less than one instruction per byte"), 32 bytes at a time.

#if defined(KORVEL_JNEEDLE_AVX2)
enum : uint8_t {
    kTooShort = 1 << 0,
    kTooLong = 1 << 1,
    kOverlong3 = 1 << 2,
    kTooLarge = 1 << 3,
    kSurrogate = 1 << 4,
    kOverlong2 = 1 << 5,
    kTooLarge1000 = 1 << 6,
    kOverlong4 = 1 << 6,
    kTwoConts = 1 << 7,
    kCarry = kTooShort | kTooLong | kTwoConts,
};

struct Utf8State {
    __m256i prev, incomplete, error;
};

[[gnu::target("avx2")]] inline __m256i Table16(uint8_t t0, uint8_t t1, uint8_t t2, uint8_t t3, uint8_t t4, uint8_t t5,
                                               uint8_t t6, uint8_t t7, uint8_t t8, uint8_t t9, uint8_t t10, uint8_t t11,
                                               uint8_t t12, uint8_t t13, uint8_t t14, uint8_t t15) {
    return _mm256_setr_epi8((char)t0, (char)t1, (char)t2, (char)t3, (char)t4, (char)t5, (char)t6, (char)t7, (char)t8,
                            (char)t9, (char)t10, (char)t11, (char)t12, (char)t13, (char)t14, (char)t15, (char)t0,
                            (char)t1, (char)t2, (char)t3, (char)t4, (char)t5, (char)t6, (char)t7, (char)t8, (char)t9,
                            (char)t10, (char)t11, (char)t12, (char)t13, (char)t14, (char)t15);
}

[[gnu::target("avx2")]] inline void Utf8Step(Utf8State& st, __m256i in) {
    if (_mm256_movemask_epi8(in) == 0) {
        // ASCII only: a sequence the bytes before began is cut.
        st.error = _mm256_or_si256(st.error, st.incomplete);
        st.incomplete = _mm256_setzero_si256();
        st.prev = in;
        return;
    }
    const __m256i low4 = _mm256_set1_epi8(0x0F);
    const __m256i joined = _mm256_permute2x128_si256(st.prev, in, 0x21);
    const __m256i prev1 = _mm256_alignr_epi8(in, joined, 15);
    const __m256i prev2 = _mm256_alignr_epi8(in, joined, 14);
    const __m256i prev3 = _mm256_alignr_epi8(in, joined, 13);
    const __m256i b1High = _mm256_shuffle_epi8(
        Table16(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts, kTwoConts,
                kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
                kTooShort | kTooLarge | kTooLarge1000 | kOverlong4),
        _mm256_and_si256(_mm256_srli_epi16(prev1, 4), low4));
    constexpr uint8_t kL = kCarry | kTooLarge | kTooLarge1000;
    const __m256i b1Low =
        _mm256_shuffle_epi8(Table16(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
                                    kCarry | kTooLarge, kL, kL, kL, kL, kL, kL, kL, kL, kL | kSurrogate, kL, kL),
                            _mm256_and_si256(prev1, low4));
    constexpr uint8_t kC = kTooLong | kOverlong2 | kTwoConts;
    const __m256i b2High = _mm256_shuffle_epi8(
        Table16(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                kC | kOverlong3 | kTooLarge1000 | kOverlong4, kC | kOverlong3 | kTooLarge, kC | kSurrogate | kTooLarge,
                kC | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort, kTooShort),
        _mm256_and_si256(_mm256_srli_epi16(in, 4), low4));
    const __m256i special = _mm256_and_si256(_mm256_and_si256(b1High, b1Low), b2High);
    // Continuation bytes behind continuation bytes must be the third or
    // fourth of a sequence.
    const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8((char)(0xE0 - 0x80)));
    const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8((char)(0xF0 - 0x80)));
    const __m256i must23 = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8((char)0x80));
    st.error = _mm256_or_si256(st.error, _mm256_xor_si256(must23, special));
    // A lead byte among the last three that its sequence does not fit behind.
    const __m256i maxv = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, (char)0xEF, (char)0xDF, (char)0xBF);
    st.incomplete = _mm256_subs_epu8(in, maxv);
    st.prev = in;
}

[[gnu::target("avx2")]] size_t Utf8Vector(const BYTE* p, size_t n, bool fEnd, uint8_t* prev, uint8_t* incomplete,
                                          uint8_t* error) {
    Utf8State st{_mm256_load_si256(reinterpret_cast<const __m256i*>(prev)),
                 _mm256_load_si256(reinterpret_cast<const __m256i*>(incomplete)),
                 _mm256_load_si256(reinterpret_cast<const __m256i*>(error))};
    size_t i = 0;
    for (; i + 32 <= n; i += 32) Utf8Step(st, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
    if (fEnd) {
        if (i < n) {
            // The last bytes with NUL bytes behind them: a sequence they cut
            // is short of its continuation bytes.
            alignas(32) uint8_t last[32] = {};
            std::memcpy(last, p + i, n - i);
            Utf8Step(st, _mm256_load_si256(reinterpret_cast<const __m256i*>(last)));
            i = n;
        }
        st.error = _mm256_or_si256(st.error, st.incomplete);
        st.incomplete = _mm256_setzero_si256();
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(prev), st.prev);
    _mm256_store_si256(reinterpret_cast<__m256i*>(incomplete), st.incomplete);
    _mm256_store_si256(reinterpret_cast<__m256i*>(error), st.error);
    return i;
}
#endif

// The length of the run of ASCII bytes at s.
inline size_t AsciiRunAt(const BYTE* s, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    while (n - i >= 16) {
        const unsigned mask = (unsigned)_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
        if (mask) return i + (size_t)__builtin_ctz(mask);
        i += 16;
    }
#endif
    while (i < n && s[i] < 0x80) ++i;
    return i;
}

} // namespace

// ================================================================ patterns

bool CJRawNeedles::Find(const BYTE* p, size_t n) const {
    for (const Pattern& pat : m_patterns)
        if (FindPattern(pat, p, n)) return true;
    return false;
}

std::vector<std::string> CJNeedles::SourcesOf(JCode code, const std::string& cp932, const CStandinSnapshot* pStandin) {
    std::vector<uint16_t> codes;
    if (!CodesOf(cp932, codes) || codes.size() != 1) return {};
    const SourceMap m = SourcesFor(code, {codes[0]}, pStandin);
    auto it = m.find(codes[0]);
    return it == m.end() ? std::vector<std::string>{} : it->second;
}

std::shared_ptr<const CJNeedles> CJNeedles::Make(const std::vector<JNeedleRun>& keywords,
                                                 std::shared_ptr<const CStandinSnapshot> pStandin) {
    if (keywords.empty()) return nullptr;
    auto out = std::make_shared<CJNeedles>();
    std::vector<uint16_t> codes;
    for (const JNeedleRun& run : keywords) {
        if (run.empty()) return nullptr;
        for (const JNeedleChar& ch : run) {
            if (ch.empty()) return nullptr;
            for (const std::string& form : ch) {
                if (!CodesOf(form, codes)) continue;
                for (uint16_t c : codes) {
                    // Every byte that does not decode becomes this code.
                    if (c == kJGeta) return nullptr;
                    out->m_wanted.insert(c);
                }
            }
        }
    }
    out->m_keywords = keywords;
    out->m_pStandin = std::move(pStandin);
    return out;
}

void CJNeedles::MakeFor(JCode code, Lazy& lazy) const {
    std::call_once(lazy.once, [&] {
        const SourceMap sources = SourcesFor(code, m_wanted, m_pStandin.get());
        std::vector<CJRawNeedles::Pattern> patterns;
        size_t maxLen = 0;
        if (!Build(m_keywords, sources, patterns, maxLen)) return;
        auto raw = std::make_unique<CJRawNeedles>();
        raw->m_code = code;
        raw->m_patterns = std::move(patterns);
        raw->m_maxLen = maxLen;
        lazy.raw = std::move(raw);
    });
}

const CJRawNeedles* CJNeedles::For(JCode code) const {
    Lazy* lazy = code == JCode::Utf8 ? &m_utf8 : code == JCode::EucJp ? &m_euc : nullptr;
    if (!lazy) return nullptr;
    MakeFor(code, *lazy);
    return lazy->raw.get();
}

// ================================================================ check

CJRawCheck::CJRawCheck(JCode code) : m_code(code) {
#if defined(KORVEL_JNEEDLE_AVX2)
    m_fVector = code == JCode::Utf8 && HasAvx2();
#else
    m_fVector = false;
#endif
    if (code != JCode::Utf8 && code != JCode::EucJp) m_fValid = false;
}

size_t CJRawCheck::Take(const BYTE* p, size_t n, bool fEnd) {
    if (!m_fValid) return n;
    return m_code == JCode::Utf8 ? TakeUtf8(p, n, fEnd) : TakeEuc(p, n, fEnd);
}

size_t CJRawCheck::TakeUtf8(const BYTE* p, size_t n, bool fEnd) {
#if defined(KORVEL_JNEEDLE_AVX2)
    if (m_fVector) {
        const size_t took = Utf8Vector(p, n, fEnd, m_prev, m_incomplete, m_error);
        for (uint8_t e : m_error) m_fValid = m_fValid && e == 0;
        return took;
    }
#endif
    size_t i = 0;
    while (i < n) {
        i += AsciiRunAt(p + i, n - i);
        if (i >= n) break;
        if (n - i < 4 && !fEnd) return i; // may be cut: again with what follows
        char32_t ch;
        const size_t len = JUtf8Decode(p + i, n - i, ch);
        if (!len) {
            m_fValid = false;
            return n;
        }
        i += len;
    }
    return n;
}

namespace {

// The positions of the two planes of EUC-JP that hold a character, one bit
// each (JEucHoldsChar), made once.
struct EucPlanes {
    uint64_t x0208[(94 * 94 + 63) / 64] = {};
    uint64_t x0212[(94 * 94 + 63) / 64] = {};
    EucPlanes() {
        for (size_t k = 0; k < 94 * 94; ++k) {
            const BYTE b1 = (BYTE)(0xA1 + k / 94), b2 = (BYTE)(0xA1 + k % 94);
            if (JEucHoldsChar(b1, b2, 0)) x0208[k >> 6] |= (uint64_t)1 << (k & 63);
            if (JEucHoldsChar(0x8F, b1, b2)) x0212[k >> 6] |= (uint64_t)1 << (k & 63);
        }
    }
};

const EucPlanes& Planes() {
    static const EucPlanes planes;
    return planes;
}

inline bool InPlane(BYTE b) {
    return (BYTE)(b - 0xA1) <= 0xFE - 0xA1;
}
inline bool Holds(const uint64_t* plane, BYTE b1, BYTE b2) {
    const size_t k = (size_t)(b1 - 0xA1) * 94 + (b2 - 0xA1);
    return (plane[k >> 6] >> (k & 63)) & 1;
}

} // namespace

// Exact, character by character, from i (a character's start) until stop
// or the end; returns where it stopped (a character's start), n when a
// fault ended the look (fValid cleared).
size_t CJRawCheck::EucChars(const BYTE* p, size_t n, size_t i, size_t stop, bool fEnd) {
    const EucPlanes& planes = Planes();
    while (i < stop) {
        const BYTE b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        const size_t need = b == 0x8F ? 3 : 2;
        if (n - i < need) {
            if (!fEnd) return i;
            m_fValid = false;
            return n;
        }
        const BYTE b1 = p[i + 1];
        bool ok;
        if (InPlane(b)) ok = InPlane(b1) && Holds(planes.x0208, b, b1);
        else if (b == 0x8E) ok = b1 >= 0xA1 && b1 <= 0xDF;
        else ok = b == 0x8F && InPlane(b1) && InPlane(p[i + 2]) && Holds(planes.x0212, b1, p[i + 2]);
        if (!ok) {
            m_fValid = false;
            return n;
        }
        i += need;
    }
    return i;
}

#if defined(KORVEL_JNEEDLE_AVX2)
namespace {

// The vector check below takes a character as valid when its row holds a
// character at every position (row 0xA1, the kanji rows 0xB0 to 0xCE and
// 0xD0 to 0xF3), or its row is that of the kana and its second byte lies
// in the part that holds them (up to 0xF3 in both); any
// other it looks up in the table. Whether the tables bear that out is
// checked once; if not, the check is exact character by character only.
bool EucRowsAsAssumed() {
    const EucPlanes& planes = Planes();
    auto rowUpTo = [&](BYTE row, BYTE last) {
        for (int t = 0xA1; t <= last; ++t)
            if (!Holds(planes.x0208, row, (BYTE)t)) return false;
        return true;
    };
    bool ok = rowUpTo(0xA1, 0xFE) && rowUpTo(0xA4, 0xF3) && rowUpTo(0xA5, 0xF3);
    for (int r = 0xB0; r <= 0xF3 && ok; ++r)
        if (r != 0xCF) ok = rowUpTo((BYTE)r, 0xFE);
    return ok;
}

// The classes of a byte from 0x80 on, looked up by its high and its low
// nibble (the bits both give): bits 0 to 2, no byte of a character here
// (0x80 to 0xA0, 0xFF; SS2 and SS3 sequences are left to the exact check);
// bit 3, the hiragana row; bit 4, the katakana row; bits 5 to 7, as a first
// byte, a row that does not hold a character at every position (rows 0xA2
// to 0xAF but the kana rows, 0xCF, 0xF4 on). Bytes below 0x80: none.
constexpr uint8_t kEucByHigh[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x01, 0x3A, 0, 0x40, 0, 0, 0x84};
constexpr uint8_t kEucByLow[16] = {0x23, 0x01, 0x21, 0x21, 0x89, 0x91, 0xA1, 0xA1,
                                   0xA1, 0xA1, 0xA1, 0xA1, 0xA1, 0xA1, 0xA1, 0xE5};

[[gnu::target("avx2")]] inline uint64_t Mask64(__m256i lo, __m256i hi) {
    return (uint64_t)(uint32_t)_mm256_movemask_epi8(lo) | (uint64_t)(uint32_t)_mm256_movemask_epi8(hi) << 32;
}

// The class of each byte of b.
[[gnu::target("avx2")]] inline __m256i EucClass(__m256i b) {
    const __m256i byHigh = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kEucByHigh)));
    const __m256i byLow = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kEucByLow)));
    const __m256i nib = _mm256_set1_epi8(0x0F);
    return _mm256_and_si256(_mm256_shuffle_epi8(byHigh, _mm256_and_si256(_mm256_srli_epi16(b, 4), nib)),
                            _mm256_shuffle_epi8(byLow, _mm256_and_si256(b, nib)));
}

// The bytes of c (classes without bits 0 to 2) from at on (at of 0x08,
// 0x20), one bit each.
[[gnu::target("avx2")]] inline uint64_t ClassFrom(__m256i c0, __m256i c1, uint8_t at) {
    const __m256i up = _mm256_set1_epi8((char)(0x80 - at));
    return Mask64(_mm256_adds_epu8(c0, up), _mm256_adds_epu8(c1, up));
}

// Whether the sixty-four bytes at q are all ASCII or double-byte characters
// that hold characters (q[64] is read too). fPending says that q[-1] was a
// first byte whose second is q[0] (its character was judged with the block
// before), and is set when q[63] is a first byte. A character in a row that
// is not full, or a kana past its row's end, is looked up in the table.
[[gnu::target("avx2")]] inline bool EucBlockValid(const BYTE* q, bool& fPending) {
    const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32));
    const uint64_t high = Mask64(b0, b1);
    if (!high) return !fPending;
    const __m256i c0 = EucClass(b0), c1 = EucClass(b1);
    // Every byte from 0x80 on in 0xA1 to 0xFE.
    if (!_mm256_testz_si256(_mm256_or_si256(c0, c1), _mm256_set1_epi8(0x07))) return false;
    // Without the second byte of the character before.
    if (fPending && !(high & 1)) return false;
    const uint64_t H = high & ~(uint64_t)fPending;
    const uint64_t leads = JEucLeads(H);
    // A first byte needs a second one behind it.
    if (leads & ~(high >> 1) & 0x7FFFFFFFFFFFFFFFu) return false;
    // First bytes to look up: those of the rows that are not full, and
    // those of the kana rows (or not full ones) whose second byte is 0xF4
    // or more (read as signed, above -13; a first byte's second is never
    // ASCII here).
    const uint64_t partial = ClassFrom(c0, c1, 0x20);
    const uint64_t kanaOrPartial = ClassFrom(c0, c1, 0x08);
    const __m256i f3 = _mm256_set1_epi8((char)0xF3);
    const uint64_t past = Mask64(_mm256_cmpgt_epi8(b0, f3), _mm256_cmpgt_epi8(b1, f3)) >> 1 | (uint64_t)(q[64] >= 0xF4) << 63;
    uint64_t look = leads & (partial | (kanaOrPartial & past));
    if (look) {
        const EucPlanes& planes = Planes();
        for (; look; look &= look - 1) {
            const size_t k = (size_t)__builtin_ctzll(look);
            if (!InPlane(q[k + 1]) || !Holds(planes.x0208, q[k], q[k + 1])) return false;
        }
    }
    fPending = (leads >> 63) & 1;
    return true;
}

// From i (a character's start) over the blocks EucBlockValid passes; the
// start of the character where the first it does not pass begins, or
// where too few bytes are left.
[[gnu::target("avx2")]] size_t EucVector(const BYTE* p, size_t n, size_t i) {
    bool fPending = false;
    while (n - i >= 65) {
        bool f = fPending;
        if (!EucBlockValid(p + i, f)) break;
        fPending = f;
        i += 64;
    }
    return fPending ? i - 1 : i;
}

} // namespace
#endif

size_t CJRawCheck::TakeEuc(const BYTE* p, size_t n, bool fEnd) {
    size_t i = 0;
#if defined(KORVEL_JNEEDLE_AVX2)
    static const bool fVector = HasAvx2() && EucRowsAsAssumed();
    if (fVector) {
        while (n - i >= 65) {
            i = EucVector(p, n, i);
            if (n - i < 65) break;
            i = EucChars(p, n, i, i + 32, fEnd);
            if (!m_fValid) return n;
        }
    }
#endif
    while (i < n) {
        i += AsciiRunAt(p + i, n - i);
        if (i >= n) break;
        const size_t stop = std::min(n, i + 64);
        const size_t at = EucChars(p, n, i, stop, fEnd);
        if (!m_fValid) return n;
        if (at < stop) return at; // a character cut: again with what follows
        i = at;
    }
    return i;
}

// ================================================================ the look

bool JRawMayHit(const CJRawNeedles& needles, const BYTE* head, size_t headLen, bool fHeadEnd,
                const std::function<size_t(void*, size_t)>& read, std::vector<BYTE>& scratch) {
    constexpr size_t kPiece = 65536;
    constexpr size_t kCarry = 128; // bytes kept for a pattern or sequence cut by a piece's end
    CJRawCheck check(needles.Code());
    const size_t tailMax = needles.MaxLen() > 0 ? needles.MaxLen() - 1 : 0;
    // Looks at n bytes at p of which those from checked on are new to the
    // check; true when done (answer set), else the bytes to carry begin at from.
    bool answer = false;
    auto look = [&](const BYTE* p, size_t n, size_t& checked, bool fEnd, size_t& from) {
        if (needles.Find(p, n)) return answer = true, true;
        checked += check.Take(p + checked, n - checked, fEnd);
        if (!check.Valid()) return answer = true, true;
        if (fEnd) return answer = false, true;
        from = std::min(checked, n - std::min(n, tailMax));
        return false;
    };
    size_t have = 0;    // bytes carried at the front of the scratch buffer
    size_t checked = 0; // of them, those the check took
    size_t from = 0;
    if (headLen || fHeadEnd) {
        // The bytes at hand where they are; what is cut at their end is
        // carried into the scratch buffer.
        if (look(head, headLen, checked, fHeadEnd, from)) return answer;
        if (scratch.size() < kPiece + kCarry) scratch.resize(kPiece + kCarry);
        have = headLen - from;
        std::memcpy(scratch.data(), head + from, have);
        checked -= from;
    }
    if (scratch.size() < kPiece + kCarry) scratch.resize(kPiece + kCarry);
    BYTE* const p = scratch.data();
    for (;;) {
        const size_t want = scratch.size() - have;
        const size_t got = std::min(read(p + have, want), want);
        const size_t n = have + got;
        if (look(p, n, checked, got < want, from)) return answer;
        std::memmove(p, p + from, n - from);
        have = n - from;
        checked -= from;
    }
}
