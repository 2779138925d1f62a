// SPDX-License-Identifier: GPL-3.0-or-later
// What the legacy Office readers share: little-endian fields, a read-ahead
// window over a stream, and the line being built (characters filtered and
// turned into UTF-8, the text limit counted, the sink asked to stop).
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doctext/ole.h"

inline uint16_t OleU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t OleU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The Unicode character of a byte of an 8-bit text (Windows-1252): what
// Word's compressed pieces and Excel's and PowerPoint's one-byte strings hold.
char32_t OleCp1252Char(uint8_t b);

// Reads a stream through a window of 64 KiB, so that the many small reads of
// a record walk cost a copy rather than a library call each.
class COleReader {
public:
    explicit COleReader(COleStream& s) : m_s(s), m_size(s.Size()) {}
    uint64_t Size() const { return m_size; }
    // As COleStream::ReadAt.
    bool ReadAt(uint64_t off, void* buf, size_t n);

private:
    COleStream& m_s;
    uint64_t m_size;
    std::vector<uint8_t> m_window;
    uint64_t m_offWindow = 0;
};

// The line a reader is building and the sink it goes to. End() hands the
// line over (a blank one is dropped) with the location set last; a line
// that grows past kMaxLine goes out in pieces. Once Result() is not Ok the
// reader must end with it.
class COleLines {
public:
    static constexpr size_t kMaxLine = 1 << 20;
    COleLines(const DocLimits& limits, CDocSink& sink) : m_limits(limits), m_sink(sink) {}

    // One character: a control character other than tab becomes a space,
    // line breaks are dropped; false when reading must end.
    bool Add(char32_t ch);
    // One UTF-16 code unit: pairs of surrogates make one character, a lone
    // one stands for U+FFFD.
    bool AddUnit(uint16_t unit);
    // Text already filtered and in UTF-8.
    bool AddClean(std::string_view utf8);
    bool Empty() const { return m_line.empty(); }
    void SetLocation(std::string_view location) { m_location.assign(location); }
    bool End();
    // Asks the sink whether to stop (cheaply: it is asked once every
    // few hundred calls); false when reading must end.
    bool Poll();

    DocResult Result() const { return m_result; }
    // The outcome when the reader has nothing to add: Ok, or why it ended.
    DocOutcome Outcome() const;

private:
    bool Grow();

    const DocLimits& m_limits;
    CDocSink& m_sink;
    std::string m_line;
    std::string m_location;
    uint64_t m_cbText = 0;
    char16_t m_highSurrogate = 0;
    unsigned m_nPoll = 0;
    DocResult m_result = DocResult::Ok;
};
