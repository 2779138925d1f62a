// SPDX-License-Identifier: GPL-3.0-or-later
// A look through a file's raw bytes, before it is converted, for anything
// that could turn into given CP932 text, and whether every byte decodes.
//
// A search run knows text that every match of each keyword holds (a few
// characters in a row, each with the CP932 forms it may take). A file in
// UTF-8 or EUC-JP that holds the source bytes of none of them, and decodes
// without a fault, converts to a text in which no keyword can match: the
// search may take it as empty and convert nothing. The byte patterns are
// made from the converters' own tables and the run's stand-in codes (every
// character the converter writes as a code counts for that code), so a text
// that could hold a match always shows one of them.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include "platform/jcode.h"

class CStandinSnapshot;

// One character of text that a match holds: the CP932 forms the engine
// accepts for it, each one double-byte character or one or two single-byte
// ones.
using JNeedleChar = std::vector<std::string>;
// Characters that follow one another directly in every match.
using JNeedleRun = std::vector<JNeedleChar>;

// The byte patterns of one encoding, and the look through a file's bytes.
class CJRawNeedles {
public:
    // A pattern: the bytes each position may hold (a set of 256 bits), and
    // up to four positions of few bytes (its first two and last two such)
    // that the vector loop compares first.
    struct Pattern {
        std::vector<std::array<uint64_t, 4>> sets;
        std::vector<size_t> anchors;
        std::vector<std::vector<uint8_t>> anchorBytes;
    };

    JCode Code() const { return m_code; }
    const std::vector<Pattern>& Patterns() const { return m_patterns; }
    // The longest pattern in bytes.
    size_t MaxLen() const { return m_maxLen; }
    // Whether some pattern occurs in p[0..n).
    bool Find(const BYTE* p, size_t n) const;

private:
    friend class CJNeedles;
    JCode m_code = JCode::Auto;
    std::vector<Pattern> m_patterns;
    size_t m_maxLen = 0;
};

// Whether bytes decode without a fault as the converter of an encoding
// reads them, fed piece by piece. Exact when it answers true; it may answer
// false for some valid texts, never true for a faulty one.
class CJRawCheck {
public:
    explicit CJRawCheck(JCode code);
    // Looks at p[0..n) (the bytes behind those taken before): returns how
    // many it took; the rest (a few bytes) must come again in front of the
    // next ones. With fEnd the bytes end the file and all are taken.
    size_t Take(const BYTE* p, size_t n, bool fEnd);
    bool Valid() const { return m_fValid; }

private:
    size_t TakeUtf8(const BYTE* p, size_t n, bool fEnd);
    size_t TakeEuc(const BYTE* p, size_t n, bool fEnd);
    size_t EucChars(const BYTE* p, size_t n, size_t i, size_t stop, bool fEnd);
    JCode m_code;
    bool m_fValid = true;
    bool m_fVector;
    // The vector check's state: the last 32 bytes taken, whether a sequence
    // they begin is unfinished, the faults seen.
    alignas(32) uint8_t m_prev[32] = {};
    alignas(32) uint8_t m_incomplete[32] = {};
    alignas(32) uint8_t m_error[32] = {};
};

// The patterns of a run for each encoding that is looked through first,
// made when a file of that encoding first needs them (a run over Shift-JIS
// files makes none); shared by the run's threads.
class CJNeedles {
public:
    // From the text each keyword's matches hold (one run a keyword) and the
    // stand-in codes the run converts with (kept). Null when nothing can be
    // looked for (no keyword, or a character that is 〓).
    static std::shared_ptr<const CJNeedles> Make(const std::vector<JNeedleRun>& keywords,
                                                 std::shared_ptr<const CStandinSnapshot> pStandin);
    // The patterns for files in code; null when such files are converted
    // whole as ever (another encoding, or patterns too many or too long).
    const CJRawNeedles* For(JCode code) const;

    // The source byte strings in code whose conversion is the CP932
    // character cp932 (1 or 2 bytes), as the converter writes it; for tests.
    static std::vector<std::string> SourcesOf(JCode code, const std::string& cp932, const CStandinSnapshot* pStandin);

private:
    struct Lazy {
        std::once_flag once;
        std::unique_ptr<CJRawNeedles> raw;
    };
    void MakeFor(JCode code, Lazy& lazy) const;
    std::vector<JNeedleRun> m_keywords;
    std::set<uint16_t> m_wanted; // every code of them
    std::shared_ptr<const CStandinSnapshot> m_pStandin;
    mutable Lazy m_utf8, m_euc;
};

// Whether a file holds any pattern or may not decode: looks at the bytes at
// hand from its start (head, headLen; fHeadEnd: the file ends there), then
// reads on through read (short only at the file's end) in pieces of the
// scratch buffer given (reused; grown to its size once). False only when
// the whole file was looked at, holds no pattern and decodes without fault.
bool JRawMayHit(const CJRawNeedles& needles, const BYTE* head, size_t headLen, bool fHeadEnd,
                const std::function<size_t(void*, size_t)>& read, std::vector<BYTE>& scratch);
