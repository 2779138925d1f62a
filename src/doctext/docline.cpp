// SPDX-License-Identifier: GPL-3.0-or-later
#include "doctext/docline.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <strings.h>
#include "platform/jcode.h"
#include <unistd.h>

CDocInput::CDocInput(int fd) : m_fd(fd), m_buf(kBlock, '\0') {}

CDocInput::CDocInput(std::string_view bytes) : m_mem(bytes) {}

void CDocInput::Rewind() {
    m_pos = 0;
    m_fFailed = false;
}

bool CDocInput::Next(const char*& p, size_t& n) {
    if (m_fd < 0) {
        if (m_pos >= m_mem.size()) return false;
        n = std::min(kBlock, m_mem.size() - (size_t)m_pos);
        p = m_mem.data() + m_pos;
        m_pos += n;
        return true;
    }
    for (;;) {
        const ssize_t r = pread(m_fd, m_buf.data(), kBlock, (off_t)m_pos);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) m_fFailed = true;
        if (r <= 0) return false;
        p = m_buf.data();
        n = (size_t)r;
        m_pos += (uint64_t)r;
        return true;
    }
}

size_t CDocInput::ReadAt(uint64_t off, char* dst, size_t n) {
    if (m_fd < 0) {
        if (off >= m_mem.size()) return 0;
        n = std::min<size_t>(n, m_mem.size() - (size_t)off);
        std::memcpy(dst, m_mem.data() + off, n);
        return n;
    }
    size_t got = 0;
    while (got < n) {
        const ssize_t r = pread(m_fd, dst + got, n - got, (off_t)(off + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += (size_t)r;
    }
    return got;
}

CToUtf8::~CToUtf8() {
    if (m_cd != (iconv_t)-1) iconv_close(m_cd);
}

bool CToUtf8::Open(const char* encoding) {
    if (m_cd != (iconv_t)-1) iconv_close(m_cd);
    m_cd = (iconv_t)-1;
    m_pending.clear();
    m_fUtf8 = strcasecmp(encoding, "UTF-8") == 0 || strcasecmp(encoding, "UTF8") == 0;
    m_fAsciiSafe = strncasecmp(encoding, "UTF-16", 6) != 0;
    if (m_fUtf8) return true; // checked here, faster than iconv's round trip
    m_cd = iconv_open("UTF-8", encoding);
    return IsOpen();
}

void CToUtf8::Reset() {
    m_pending.clear();
    if (m_cd != (iconv_t)-1) iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
}

void CToUtf8::Convert(const char* p, size_t n, std::string& out, bool fEnd) {
    if (!m_pending.empty()) {
        // A character cut by the last piece's end goes in front of this one
        // (a rare case: a copy of the piece, into a buffer kept for it).
        m_work.assign(m_pending);
        m_work.append(p, n);
        m_pending.clear();
        ConvertRaw(m_work.data(), m_work.size(), out, fEnd);
        return;
    }
    if (m_fAsciiSafe) {
        size_t i = 0;
        while (i < n && (unsigned char)p[i] < 0x80) ++i;
        if (i == n) {
            out.append(p, n);
            return;
        }
    }
    ConvertRaw(p, n, out, fEnd);
}

void CToUtf8::CheckUtf8(const char* p, size_t n, std::string& out, bool fEnd) {
    const BYTE* b = (const BYTE*)p;
    size_t i = 0;
    while (i < n) {
        size_t j = i;
        while (j < n && b[j] < 0x80) ++j;
        out.append(p + i, j - i);
        i = j;
        while (i < n && b[i] >= 0x80) {
            char32_t ch;
            const size_t len = JUtf8Decode(b + i, n - i, ch);
            if (len > 0) {
                out.append(p + i, len);
                i += len;
                continue;
            }
            // A sequence cut by the end of the piece waits for the rest.
            const size_t want = b[i] >= 0xF0 ? 4 : b[i] >= 0xE0 ? 3 : 2;
            if (!fEnd && n - i < want && b[i] >= 0xC2 && b[i] <= 0xF4) {
                size_t k = i + 1;
                while (k < n && (b[k] & 0xC0) == 0x80) ++k;
                if (k == n) {
                    m_pending.assign(p + i, n - i);
                    return;
                }
            }
            out += kGetaUtf8;
            ++i;
        }
    }
}

void CToUtf8::ConvertRaw(const char* p, size_t n, std::string& out, bool fEnd) {
    if (m_fUtf8) {
        CheckUtf8(p, n, out, fEnd);
        return;
    }
    if (!IsOpen()) {
        // No converter: ASCII stays, every other byte is 〓.
        for (size_t i = 0; i < n; ++i) {
            if ((unsigned char)p[i] < 0x80) out += p[i];
            else out += kGetaUtf8;
        }
        return;
    }
    char* src = const_cast<char*>(p);
    size_t left = n;
    char tmp[4096];
    while (left > 0) {
        char* dst = tmp;
        size_t room = sizeof tmp;
        const size_t r = iconv(m_cd, &src, &left, &dst, &room);
        out.append(tmp, (size_t)(dst - tmp));
        if (r != (size_t)-1) break;
        if (errno == E2BIG) continue;
        if (errno == EINVAL && !fEnd) {
            m_pending.assign(src, left); // a character cut by the end
            return;
        }
        // A byte that begins no character (or a cut one at the end).
        out += kGetaUtf8;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        ++src;
        --left;
    }
}

size_t EncodeUtf8(char32_t ch, char* d) {
    if ((ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) ch = 0xFFFD;
    if (ch < 0x80) {
        d[0] = (char)ch;
        return 1;
    }
    if (ch < 0x800) {
        d[0] = (char)(0xC0 | (ch >> 6));
        d[1] = (char)(0x80 | (ch & 0x3F));
        return 2;
    }
    if (ch < 0x10000) {
        d[0] = (char)(0xE0 | (ch >> 12));
        d[1] = (char)(0x80 | ((ch >> 6) & 0x3F));
        d[2] = (char)(0x80 | (ch & 0x3F));
        return 3;
    }
    d[0] = (char)(0xF0 | (ch >> 18));
    d[1] = (char)(0x80 | ((ch >> 12) & 0x3F));
    d[2] = (char)(0x80 | ((ch >> 6) & 0x3F));
    d[3] = (char)(0x80 | (ch & 0x3F));
    return 4;
}

bool CDocLine::Append(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        // Copy up to the next control byte, then write a space for it.
        size_t j = i;
        while (j < utf8.size() && ((unsigned char)utf8[j] >= 0x20 || utf8[j] == '\t') && utf8[j] != 0x7F) ++j;
        m_text.append(utf8.data() + i, j - i);
        if (j < utf8.size()) {
            m_text += ' ';
            ++j;
        }
        i = j;
        if (m_text.size() >= kMaxLine) {
            // Cut at a character boundary and hand the head over.
            size_t cut = kMaxLine;
            while (cut > 0 && ((unsigned char)m_text[cut] & 0xC0) == 0x80) --cut;
            if (!HandOver(std::string_view(m_text).substr(0, cut))) return false;
            m_text.erase(0, cut);
        }
    }
    return true;
}

bool CDocLine::AppendChar(char32_t ch) {
    char buf[4];
    return Append(std::string_view(buf, EncodeUtf8(ch, buf)));
}

void CDocLine::CollapsedSpace() {
    if (!m_text.empty() && m_text.back() != ' ' && m_text.back() != '\t') m_text += ' ';
}

void CDocLine::TrimEnd(bool fTab) {
    while (!m_text.empty() && (m_text.back() == ' ' || (fTab && m_text.back() == '\t'))) m_text.pop_back();
}

bool CDocLine::Emit() {
    const bool fVisible = std::any_of(m_text.begin(), m_text.end(), [](char c) { return c != ' ' && c != '\t'; });
    bool ok = true;
    if (fVisible) {
        TrimEnd(true);
        size_t lead = 0;
        while (lead < m_text.size() && m_text[lead] == ' ') ++lead;
        ok = HandOver(std::string_view(m_text).substr(lead));
    }
    m_text.clear();
    return ok;
}

bool CDocLine::HandOver(std::string_view text) {
    if (m_result.result != DocResult::Ok) return false;
    m_cbText += text.size() + 1;
    if (m_cbText > m_limits.cbMaxText) {
        m_result = {DocResult::TooLarge, "the text passes the limit of " + std::to_string(m_limits.cbMaxText) + " bytes"};
        return false;
    }
    if (!m_sink.Line(text, {})) {
        m_result = {DocResult::Stopped, "stopped"};
        return false;
    }
    return true;
}
