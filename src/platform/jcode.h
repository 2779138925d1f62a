// SPDX-License-Identifier: GPL-3.0-or-later
// Japanese text in any of its encodings, read as CP932: the detection of a
// file's encoding from its bytes, a streaming converter per encoding, the map
// from converted positions back to positions in the file, and a reader that
// ties them to a byte source for the search's read buffer.
//
// Everything converts to CP932 because the search engine works on CP932 only.
// Line feeds (and every other ASCII byte) stay themselves, so line numbers
// counted in the converted text are those of the file. The converters are
// table-driven (platform/jtables.h, generated from iconv at build time) and
// hold no more than one block of text; none of them allocates per character.
#pragma once
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "platform/types.h"

// A file's encoding. Auto asks for detection; as the answer of a reader it
// means "undecided": every byte so far was ASCII and passed unchanged.
enum class JCode : uint8_t { Auto, Sjis, Utf8, Utf16LE, Utf16BE, EucJp, Jis };

// The names of the command line and the profile ("auto", "sjis", "utf8",
// "eucjp", "utf16le", "utf16be", "jis"); JCodeOfName is false for others.
const char* JCodeName(JCode code);
bool JCodeOfName(const char* name, JCode& code);

// The CP932 code written for a byte that does not decode, and for a character
// with neither a CP932 form nor a stand-in code: 〓.
constexpr uint16_t kJGeta = 0x81AC;

// Codes for characters without a CP932 form (the stand-in table). StandinOf
// answers the code (a double-byte CP932 value) or 0 when it has none. Called
// from the converters, so it must be cheap and safe to call from several
// threads at once.
class IJStandin {
public:
    virtual ~IJStandin() = default;
    virtual uint16_t StandinOf(char32_t ch) const = 0;
};

// One UTF-8 character at p (n bytes there): its length (ch set), or 0 when
// the bytes do not begin a valid character (overlong forms, surrogates and
// values above U+10FFFF are not valid; a cut sequence is not either).
size_t JUtf8Decode(const BYTE* p, size_t n, char32_t& ch);
// Appends the UTF-8 form of a valid character.
void JUtf8Append(std::string& s, char32_t ch);
// The CP932 code that file text takes for a character CP932 writes as one of
// its own that reads back as another (U+301C WAVE DASH: 0x8160, the code
// Shift-JIS and EUC-JP files hold for it); 0 for every other character.
// Names never take these codes, since they must go back to the disk as
// they were.
uint16_t JTextVariantOf(char32_t ch);
// The CP932 code that file text takes for a character: its own code, its
// twin's (JTextVariantOf), its stand-in code, else kJGeta. What every
// converter writes for a decoded character.
uint16_t JTextCodeOf(char32_t ch, const IJStandin* pStandin);
// Every well-formed EUC-JP sequence that holds a character (two bytes, 0x8E
// and a kana byte, 0x8F and two bytes) with the code the converter writes
// for it. For those who must know what text a converted code came from.
void JEachEucChar(const IJStandin* pStandin, const std::function<void(const BYTE* seq, size_t len, uint16_t code)>& fn);
// Whether the EUC-JP sequence b0 b1 (b2 for a 0x8F one) is one the
// converter reads as a character (a sequence that is not, or a position
// of a plane that holds none, becomes 〓).
bool JEucHoldsChar(BYTE b0, BYTE b1, BYTE b2);

// Of the bytes from 0x80 on of a run of 64 (a bit each), those that are
// first bytes when every character of them has two: in every run of such
// bytes those at an even distance from its start (the runs that start at
// even places found by the carry of an addition; what carries out of the
// top is not a run's).
inline uint64_t JEucLeads(uint64_t high) {
    const uint64_t starts = high & ~(high << 1);
    const uint64_t even = 0x5555555555555555u, odd = ~even;
    const uint64_t fromEven = ((high + (starts & even)) ^ high) & high;
    return (fromEven & even) | (high & ~fromEven & odd);
}

// Whether p[0..n) read as EUC-JP holds ASCII and characters of two bytes
// from 0xA1 to 0xFE only, one of them with a byte from 0xE0 on (a character
// cut by the end counts for nothing): what detection's reading of a window
// character by character finds valid and Japanese; 64 bytes a step.
bool JEucPlainJapanese(const BYTE* p, size_t n);

// ---------------------------------------------------------------- detection
//
// Detection runs in two steps, because many files are ASCII for a long way:
// JDetectStart at the start of the file (a byte-order mark, or UTF-16 plain
// from its NUL bytes), then, if it answered Auto, the bytes pass unchanged up
// to the first byte that is not ASCII (or an ISO-2022-JP escape), and
// JDetectWindow decides from a window starting at that byte.

// The windows JDetectStart and JDetectWindow look at: they read no further.
// The first fits in the smallest first block of the read buffer (1,023
// bytes), so a caller that detects in its first block decides as a reader
// does.
constexpr size_t kJDetectStartWindow = 512;
constexpr size_t kJDetectWindow = 1024;

// From the first n bytes of a file (at most kJDetectStartWindow are looked at):
// Utf8 / Utf16LE / Utf16BE for a byte-order mark (markLen = its length),
// Utf16LE / Utf16BE when NUL bytes on one side of the pairs show UTF-16
// without a mark (markLen = 0; ASCII characters, line feeds at least, must
// make up a thirty-second of the window, so Japanese-only UTF-16 needs its
// mark), else Auto.
JCode JDetectStart(const BYTE* p, size_t n, size_t& markLen);

// p[0] is the first byte of the file that is not ASCII, or the ESC of an
// ISO-2022-JP designation; n bytes follow from there (fEnd: the file ends
// after them). Jis for an escape; Utf8 for valid UTF-8 (a sequence cut by the
// window's end counts as valid); else Sjis or EucJp by which of the two the
// bytes are valid in, and when both, by byte statistics.
JCode JDetectWindow(const BYTE* p, size_t n, bool fEnd);

// For a window cut short by the end of the bytes at hand, more of the file
// following: true when these bytes settle what JDetectWindow would answer
// for the whole window (code set to it), whatever the rest holds. An
// escape, a long stretch of valid UTF-8, or bytes that break EUC-JP while
// valid as Shift-JIS settle it.
bool JDetectSettled(const BYTE* p, size_t n, JCode& code);

// Whether p[0..n) (p[0] being ESC) starts an ISO-2022-JP designation: 1 yes,
// 0 no, -1 it could, but more bytes are needed to tell.
int JDesignation(const BYTE* p, size_t n);

// The bytes at p that pass unchanged while the encoding is undecided: the
// offset of the first byte from 0x80 on or of the first complete ISO-2022-JP
// designation, n when there is none. An escape cut by the end of the bytes
// counts as ASCII here. For a caller that reads a file's first blocks raw and
// starts a reader only where a decision is due (CJReader::Start's srcStart).
size_t JAsciiPrefix(const BYTE* p, size_t n);

// ---------------------------------------------------------- position map
//
// Where each converted byte came from. A run is a stretch of characters that
// each take cu converted bytes and su source bytes; a converted position
// inside a run maps to the source position of its character. Runs are added
// in ascending order; ForgetBefore drops those no longer asked for, so the
// map holds about one block's worth.
class CJPosMap {
public:
    void Clear();
    // A run starting at converted position conv and source position src.
    // Called at every change between ASCII and other characters, so it is
    // inline and grows the storage out of line.
    void Push(int64_t conv, int64_t src, uint8_t cu, uint8_t su) {
        assert(cu > 0 && su > 0);
        assert(m_end == m_head || conv >= m_runs[m_end - 1].conv);
        if (m_end > m_head && m_runs[m_end - 1].conv == conv) --m_end; // an empty run
        if (m_end == m_runs.size()) Grow();
        m_runs[m_end++] = Run{conv, src, cu, su};
    }
    // The source position of converted position conv (0 when nothing was
    // converted yet). Positions before the oldest kept run map to its start.
    // A position inside a character maps to the character's first byte.
    int64_t SourceOf(int64_t conv) const;
    // Runs that end at or before conv are no longer needed.
    void ForgetBefore(int64_t conv);

private:
    struct Run {
        int64_t conv;
        int64_t src;
        uint8_t cu;
        uint8_t su;
    };
    void Grow();
    std::vector<Run> m_runs; // [m_head, m_end) in use; the rest is room
    size_t m_head = 0; // runs before it are forgotten
    size_t m_end = 0;
};

// ---------------------------------------------------------------- converter
//
// One encoding to CP932, in pieces. The caller hands over source bytes and
// room for output; Convert takes whole characters only, so a character cut by
// the end of the piece is left unconsumed (when fEnd is false) and must be
// handed over again in front of the next bytes. What does not decode becomes
// 〓 (Invalid() reports it): one for each byte that begins no character, one
// for a UTF-16 unit that is half a surrogate pair, one for a well-formed
// EUC-JP or ISO-2022-JP code that holds no character. A character without a
// CP932 form takes its stand-in code, or 〓 when there is none (Unmapped()
// reports that).
//
// With Auto the converter passes ASCII bytes unchanged and stops at the first
// byte that needs a decision (a byte from 0x80 on, or a complete ISO-2022-JP
// designation); NeedsDecision() then answers true, and the caller picks the
// encoding (JDetectWindow) and calls Switch. Sjis is the identity.
class CJConverter {
public:
    // Starts a new text with the code given, its first byte at source
    // position srcStart and its first output at converted position
    // convStart. Converted positions before convStart map to source
    // positions at the same distance before srcStart.
    void Start(JCode code, const IJStandin* pStandin, int64_t srcStart = 0, int64_t convStart = 0);
    // Goes on with another encoding from the current position (after Auto).
    void Switch(JCode code);
    // Passes n source bytes that produce nothing (a byte-order mark).
    void Skip(size_t n);

    // Converts src[0..n) into dst[0..cap). Returns the bytes written; consumed
    // gets the source bytes taken. Fewer bytes are taken only when dst is full
    // (less than 2 bytes of room before a character), at a character cut by
    // the end (!fEnd), or, in Auto, at a decision.
    size_t Convert(const BYTE* src, size_t n, BYTE* dst, size_t cap, bool fEnd, size_t& consumed);

    JCode Code() const { return m_code; }
    bool NeedsDecision() const { return m_fDecide; }
    bool Invalid() const { return m_fInvalid; }
    bool Unmapped() const { return m_fUnmapped; }
    int64_t SourcePos() const { return m_src; } // source bytes taken so far
    int64_t ConvPos() const { return m_conv; }  // bytes written so far
    CJPosMap& Map() { return m_map; }
    const CJPosMap& Map() const { return m_map; }

private:
    // One loop per encoding; each returns the bytes written and sets the
    // source bytes taken in iOut. They count in a local position, since the
    // compiler cannot keep a reference in a register while bytes are written
    // through d.
    size_t PassAscii(const BYTE* s, size_t n, BYTE* d, size_t cap, bool fEnd, size_t& iOut);
    size_t Identity(const BYTE* s, size_t n, BYTE* d, size_t cap, size_t& i);
    size_t FromUtf8(const BYTE* s, size_t n, BYTE* d, size_t cap, bool fEnd, size_t& iOut);
    template <bool BE>
    size_t FromUtf16(const BYTE* s, size_t n, BYTE* d, size_t cap, bool fEnd, size_t& iOut);
    size_t FromEuc(const BYTE* s, size_t n, BYTE* d, size_t cap, bool fEnd, size_t& iOut);
    size_t FromJis(const BYTE* s, size_t n, BYTE* d, size_t cap, bool fEnd, size_t& iOut);

    // A character of cu output bytes from su source bytes begins at output
    // offset o and source offset i of the current call.
    void Mark(size_t o, size_t i, uint8_t cu, uint8_t su) {
        if ((uint8_t)(cu << 4 | su) != m_cls) NewRun(o, i, cu, su);
    }
    [[gnu::always_inline]] void NewRun(size_t o, size_t i, uint8_t cu, uint8_t su) {
        m_cls = (uint8_t)(cu << 4 | su);
        m_map.Push(m_conv + (int64_t)o, m_src + (int64_t)i, cu, su);
    }
    // Pieces of the loops: a run of ASCII copied (false when d is full); a
    // run of double-byte characters of SU source bytes each (false when the
    // first is none); one character of su source bytes; su bytes that are no
    // character (〓, reported).
    bool AsciiStep(const BYTE* s, size_t n, BYTE* d, size_t cap, size_t& i, size_t& o);
    template <uint8_t SU, typename Decode>
    bool DoubleRun(const BYTE* s, size_t n, BYTE* d, size_t cap, size_t& i, size_t& o, Decode decode);
    void PutChar(BYTE* d, size_t& o, size_t& i, uint16_t code, size_t su);
    void PutInvalid(BYTE* d, size_t& o, size_t& i, size_t su);

    // The CP932 code of a Unicode character (kJGeta when it has none).
    uint16_t OfUnicode(char32_t ch);
    // The code of a position of a 94 x 94 plane from its pair of tables
    // (platform/jtables.h); 0 for a position that holds no character.
    uint16_t OfPlane(const uint16_t* cp932, const uint32_t* uni, size_t k);
    // Writes a code of one or two bytes; returns the bytes written.
    static size_t Put(BYTE* d, uint16_t code) {
        if (code < 0x100) {
            d[0] = (BYTE)code;
            return 1;
        }
        d[0] = (BYTE)(code >> 8);
        d[1] = (BYTE)code;
        return 2;
    }

    JCode m_code = JCode::Auto;
    const IJStandin* m_pStandin = nullptr;
    CJPosMap m_map;
    int64_t m_src = 0;
    int64_t m_conv = 0;
    uint8_t m_cls = 0; // run class of the last character, 0 forces a new run
    uint8_t m_jis = 0; // ISO-2022-JP: the set designated (0: ASCII)
    bool m_fShiftOut = false; // ISO-2022-JP: SO selected the kana set
    bool m_fDecide = false;
    bool m_fInvalid = false;
    bool m_fUnmapped = false;
};

// ---------------------------------------------------------------- reader
//
// A file's text as CP932: pulls source bytes from a function, detects the
// encoding (or takes the one forced), converts, and keeps the position map.
// One input buffer of fixed size, kept from file to file; never more of the
// file in memory than that.
class CJReader {
public:
    // Reads up to n bytes into p; fewer only at the end of the file. May
    // throw; the exception passes through Read, and the reader must be
    // started again before it is used.
    using Source = std::function<size_t(void* p, size_t n)>;

    explicit CJReader(size_t inputSize = 65536);

    // A new file. code Auto detects; any other forces that encoding (a byte-
    // order mark of that encoding is still skipped). With srcStart > 0 the
    // source begins at that file offset and its first converted byte is
    // converted position convStart: a caller that passed the file's ASCII
    // beginning itself (JAsciiPrefix) starts the reader at the first byte
    // that needs a decision, with srcStart = convStart = its offset; no mark
    // is looked for then.
    void Start(JCode code, const IJStandin* pStandin, Source source, int64_t srcStart = 0, int64_t convStart = 0);
    // Bytes of the file that were read already, from the position Start
    // named on: the reader takes them before it calls the source. Only
    // before the first Read, and no more than the input buffer holds
    // (inputSize).
    void Preload(const void* p, size_t n);
    // Up to n converted bytes into dst; fewer only at the end of the text.
    size_t Read(char* dst, size_t n);

    // The encoding in use: Auto while every byte so far was ASCII.
    JCode Code() const { return m_conv.Code(); }
    bool Invalid() const { return m_conv.Invalid(); }
    bool Unmapped() const { return m_conv.Unmapped(); }
    // The converted position behind the last byte delivered.
    int64_t ConvPos() const { return m_delivered; }
    // The position in the file of converted position conv; conv must not lie
    // before the last ForgetBefore.
    int64_t FileOffset(int64_t conv) const { return m_conv.Map().SourceOf(conv); }
    // Positions before conv will not be asked for again.
    void ForgetBefore(int64_t conv) { m_conv.Map().ForgetBefore(conv); }

private:
    // Moves the unconsumed bytes to the front and reads more behind them.
    void Refill();
    // Decides the encoding at the byte the converter stopped at.
    void Decide();

    std::vector<BYTE> m_in;
    size_t m_inPos = 0;
    size_t m_inLen = 0;
    bool m_fEof = true;
    bool m_fStarted = false;
    JCode m_request = JCode::Auto;
    bool m_fAtFileStart = true; // a byte-order mark may come first
    int64_t m_delivered = 0;
    BYTE m_pend = 0;       // the second byte of a character cut by a read's end
    size_t m_pendLen = 0;
    Source m_source;
    CJConverter m_conv;
};
