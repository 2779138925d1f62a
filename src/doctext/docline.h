// SPDX-License-Identifier: GPL-3.0-or-later
// Pieces the readers of our own share: the bytes of a document read block by
// block (from a descriptor or from memory), a converter from a legacy
// encoding to UTF-8 that never fails, and the line being built, which keeps
// the text clean (no control characters, no line breaks), bounds it and
// hands it to the sink.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iconv.h>
#include <string>
#include <string_view>
#include "doctext/doctext.h"

// A document's bytes, a block at a time: from a descriptor (pread from
// offset 0, the descriptor's own position untouched) or from memory that
// outlives the input. Owns one block buffer for the descriptor case.
class CDocInput {
public:
    static constexpr size_t kBlock = 65536;
    explicit CDocInput(int fd);
    explicit CDocInput(std::string_view bytes);
    // Back to the first byte (a second pass over the document).
    void Rewind();
    // The next block: false at the end of the bytes or on a read error
    // (Failed() tells which).
    bool Next(const char*& p, size_t& n);
    bool Failed() const { return m_fFailed; }
    // Up to n bytes from offset off into dst (fewer at the end); the blocks'
    // order is untouched.
    size_t ReadAt(uint64_t off, char* dst, size_t n);

private:
    int m_fd = -1;
    std::string_view m_mem;
    std::string m_buf;
    uint64_t m_pos = 0;
    bool m_fFailed = false;
};

// Bytes in one encoding (an iconv name: "CP932", "CP1252", "UTF-16LE"...) to
// UTF-8. A byte that does not decode becomes 〓, as in the search's
// converters; a character cut by the end of a piece waits for the next one.
// One iconv descriptor, opened once.
class CToUtf8 {
public:
    CToUtf8() = default;
    ~CToUtf8();
    CToUtf8(const CToUtf8&) = delete;
    CToUtf8& operator=(const CToUtf8&) = delete;
    // False when iconv knows no such encoding (the converter is then unusable).
    bool Open(const char* encoding);
    bool IsOpen() const { return m_fUtf8 || m_cd != (iconv_t)-1; }
    // Converts p[0..n) and appends the UTF-8 to out. With fEnd false a
    // character cut by the end is kept for the next call; with fEnd true it
    // becomes 〓. ASCII runs are copied as they are (every encoding used
    // here keeps ASCII, UTF-16 aside, which has its own converter).
    void Convert(const char* p, size_t n, std::string& out, bool fEnd);
    // Drops a kept partial character and the shift state.
    void Reset();

private:
    void ConvertRaw(const char* p, size_t n, std::string& out, bool fEnd);
    void CheckUtf8(const char* p, size_t n, std::string& out, bool fEnd);
    iconv_t m_cd = (iconv_t)-1;
    bool m_fUtf8 = false; // UTF-8 in: checked, not converted
    bool m_fAsciiSafe = true;
    std::string m_pending; // a character cut by the end of the last piece
    std::string m_work;    // the pending bytes and the piece behind them
};

// The UTF-8 of 〓, written for what does not decode.
inline constexpr std::string_view kGetaUtf8 = "\xE3\x80\x93";

// Writes the UTF-8 of a character into d (room for 4 bytes) and returns its
// length; a surrogate or a value past U+10FFFF becomes U+FFFD.
size_t EncodeUtf8(char32_t ch, char* d);

// The line being built. Text comes in as valid UTF-8; control characters
// other than tab and line breaks become spaces. Emit hands a line with
// visible text to the sink (lines of spaces and tabs only are dropped),
// counting the text against the limit. A line longer than kMaxLine is
// handed over in pieces of that size at character boundaries, so memory
// stays bounded whatever the document.
class CDocLine {
public:
    static constexpr size_t kMaxLine = 1 << 20;
    CDocLine(const DocLimits& limits, CDocSink& sink) : m_limits(limits), m_sink(sink) { m_text.reserve(256); }
    // Appends UTF-8 text. False when a piece was handed over and the reading
    // must end (Result() says why).
    bool Append(std::string_view utf8);
    bool AppendChar(char32_t ch);
    // A space, unless the line is empty or ends with a space or tab already
    // (white space collapsed as a browser does).
    void CollapsedSpace();
    // Removes spaces (and with fTab, tabs too) at the end.
    void TrimEnd(bool fTab = false);
    const std::string& Text() const { return m_text; }
    bool Empty() const { return m_text.empty(); }
    // Hands the line over (if it has visible text) and starts a new one.
    // False: stop reading; Result() says why.
    bool Emit();
    // Ok while reading may go on; Stopped or TooLarge once it may not.
    const DocOutcome& Result() const { return m_result; }

private:
    bool HandOver(std::string_view text);
    const DocLimits& m_limits;
    CDocSink& m_sink;
    std::string m_text;
    uint64_t m_cbText = 0;
    DocOutcome m_result;
};
