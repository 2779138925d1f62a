// SPDX-License-Identifier: GPL-3.0-or-later
#include "doctext/olelines.h"

#include <algorithm>

#include "platform/jcode.h"

char32_t OleCp1252Char(uint8_t b) {
    // 0x80-0x9F are Windows-1252's own; the five it leaves unassigned keep
    // their C1 values (and become spaces as control characters).
    static const char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    return b >= 0x80 && b < 0xA0 ? char32_t(kHigh[b - 0x80]) : char32_t(b);
}

bool COleReader::ReadAt(uint64_t off, void* buf, size_t n) {
    if (off > m_size || n > m_size - off) return false;
    constexpr size_t kWindow = 64 << 10;
    if (n > kWindow / 2) return m_s.ReadAt(off, buf, n);
    if (off < m_offWindow || off + n > m_offWindow + m_window.size()) {
        const size_t cb = size_t(std::min<uint64_t>(kWindow, m_size - off));
        m_window.resize(cb);
        if (!m_s.ReadAt(off, m_window.data(), cb)) {
            m_window.clear();
            return false;
        }
        m_offWindow = off;
    }
    if (n) std::memcpy(buf, m_window.data() + (off - m_offWindow), n);
    return true;
}

bool COleLines::Add(char32_t ch) {
    if (m_result != DocResult::Ok) return false;
    if (m_highSurrogate) {
        m_highSurrogate = 0;
        JUtf8Append(m_line, 0xFFFD);
    }
    if (ch == '\r' || ch == '\n' || ch == 0x0B || ch == 0x2028 || ch == 0x2029) return true;
    if (ch < 0x20 && ch != '\t') ch = ' ';
    else if (ch == 0x7F || (ch >= 0x80 && ch < 0xA0)) ch = ' ';
    else if ((ch >= 0xD800 && ch < 0xE000) || ch > 0x10FFFF) ch = 0xFFFD;
    JUtf8Append(m_line, ch);
    return Grow();
}

bool COleLines::AddUnit(uint16_t unit) {
    if (unit >= 0xD800 && unit < 0xDC00) {
        if (m_highSurrogate) Add(0xFFFD);
        m_highSurrogate = unit;
        return m_result == DocResult::Ok;
    }
    if (unit >= 0xDC00 && unit < 0xE000 && m_highSurrogate) {
        const char32_t ch = 0x10000 + ((char32_t(m_highSurrogate) - 0xD800) << 10) + (unit - 0xDC00);
        m_highSurrogate = 0;
        JUtf8Append(m_line, ch);
        return Grow();
    }
    return Add(unit);
}

bool COleLines::AddClean(std::string_view utf8) {
    if (m_result != DocResult::Ok) return false;
    m_line.append(utf8);
    return Grow();
}

bool COleLines::Grow() {
    if (m_line.size() < kMaxLine) return true;
    return End();
}

bool COleLines::End() {
    if (m_result != DocResult::Ok) return false;
    if (m_highSurrogate) {
        m_highSurrogate = 0;
        JUtf8Append(m_line, 0xFFFD);
    }
    size_t n = m_line.size();
    while (n && (m_line[n - 1] == ' ' || m_line[n - 1] == '\t')) --n;
    m_line.resize(n);
    if (n == 0) return Poll();
    if (n > m_limits.cbMaxText || m_cbText > m_limits.cbMaxText - n) {
        m_result = DocResult::TooLarge;
        return false;
    }
    m_cbText += n;
    if (!m_sink.Line(m_line, m_location)) {
        m_result = DocResult::Stopped;
        return false;
    }
    m_line.clear();
    return Poll();
}

bool COleLines::Poll() {
    if (m_result != DocResult::Ok) return false;
    if (++m_nPoll % 256 == 0 && m_sink.FStop()) m_result = DocResult::Stopped;
    return m_result == DocResult::Ok;
}

DocOutcome COleLines::Outcome() const {
    switch (m_result) {
    case DocResult::TooLarge: return {m_result, "the text passes its limit"};
    case DocResult::Stopped: return {m_result, "stopped"};
    default: return {m_result, {}};
    }
}
