// SPDX-License-Identifier: GPL-3.0-or-later
#include "doctext/mailsplit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unistd.h>

namespace {

const size_t kBlock = 65536;

bool StartsNoCase(std::string_view s, std::string_view head) {
    if (s.size() < head.size()) return false;
    for (size_t i = 0; i < head.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != head[i]) return false;
    }
    return true;
}

// Whether a Content-Type header line may open a multipart or a message:
// its type is one of those, or cannot be told from what the line shows.
bool MayContain(std::string_view line) {
    std::string_view v = line.substr(13);
    while (!v.empty() && (v[0] == ' ' || v[0] == '\t')) v.remove_prefix(1);
    const size_t slash = v.find('/');
    if (slash == std::string_view::npos) return true;
    const std::string_view type = v.substr(0, slash);
    return StartsNoCase(type, "multipart") || StartsNoCase(type, "message") || type.empty();
}

} // namespace

CMailSplitter::CMailSplitter(int fd, bool fMbox, const DocLimits& limits)
    : m_fd(fd), m_fMbox(fMbox), m_buf(kBlock) {
    // A part takes a boundary line before it; the closing ones and the
    // lines of text that happen to begin with "--" get as many again.
    m_maxBoundaries = 2 * (int64_t)std::max(limits.nMaxParts, 0) + 16;
    if (!fMbox) {
        m_fInMessage = true;
        m_fHeader = true;
    }
}

bool CMailSplitter::CutAt() {
    m_fCut = true;
    m_fDone = true;
    m_fInMessage = false;
    return true;
}

bool CMailSplitter::Classify(int64_t at) {
    m_fClassified = true;
    const std::string_view p(m_prefix, m_nPrefix);
    if (m_fMbox && p.substr(0, 5) == "From ") {
        m_fFromLine = true;
        const bool ended = m_fInMessage && at > m_msgStart;
        m_fInMessage = false;
        return ended;
    }
    if (!m_fInMessage) return false;
    if (p.substr(0, 2) == "--") {
        if (++m_nBoundaries > m_maxBoundaries) return CutAt();
        m_fHeader = true; // a part's headers follow
        return false;
    }
    if (!m_fHeader) return false;
    if (m_nPrefix < sizeof m_prefix && (p.empty() || p == "\r")) {
        m_fHeader = false;
        return false;
    }
    if (++m_nHeaderLines > kMaxHeaderLines) return CutAt();
    if (StartsNoCase(p, "content-type:") && MayContain(p) && ++m_nContainers > kMaxContainers) return CutAt();
    return false;
}

bool CMailSplitter::LineEnd(int64_t at) {
    if (m_fInMessage && m_fHeader) {
        m_cbHeader += at - m_lineStart;
        if (m_cbHeader > kMaxHeaderBytes) return CutAt();
    }
    if (m_fFromLine) {
        m_fFromLine = false;
        m_fInMessage = true;
        m_msgStart = at;
        m_fHeader = true;
        m_nContainers = 0;
        m_nHeaderLines = 0;
        m_cbHeader = 0;
    }
    return false;
}

bool CMailSplitter::Next(int64_t& start, int64_t& end) {
    while (!m_fDone) {
        if (m_i == m_bufLen) {
            if (!m_fEof) {
                m_bufPos += (int64_t)m_bufLen;
                ssize_t n;
                do n = pread(m_fd, m_buf.data(), m_buf.size(), m_bufPos);
                while (n < 0 && errno == EINTR);
                m_bufLen = m_i = 0;
                if (n < 0) {
                    m_fError = m_fDone = true;
                    return false;
                }
                if (n == 0) m_fEof = true;
                m_bufLen = (size_t)n;
                continue;
            }
            // The end of the file: a last line without a line feed, then
            // the message open to the end.
            m_fDone = true;
            const int64_t fileEnd = m_bufPos + (int64_t)m_bufLen;
            const int64_t msgStart = m_msgStart;
            if (!m_fClassified && m_nPrefix > 0 && Classify(m_lineStart)) {
                start = msgStart;
                end = m_lineStart;
                return true;
            }
            if (m_fInMessage && fileEnd > m_msgStart) {
                start = m_msgStart;
                end = fileEnd;
                return true;
            }
            return false;
        }
        const char* b = m_buf.data();
        if (!m_fClassified) {
            while (m_i < m_bufLen && b[m_i] != '\n' && m_nPrefix < sizeof m_prefix) m_prefix[m_nPrefix++] = b[m_i++];
            if (m_i == m_bufLen && m_nPrefix < sizeof m_prefix) continue; // the line goes on in the next block
            const int64_t msgStart = m_msgStart;
            if (Classify(m_lineStart)) {
                start = msgStart;
                end = m_lineStart;
                return true;
            }
        }
        const void* lf = memchr(b + m_i, '\n', m_bufLen - m_i);
        if (!lf) {
            m_i = m_bufLen;
            continue;
        }
        m_i = (size_t)((const char*)lf - b) + 1;
        const int64_t at = m_bufPos + (int64_t)m_i;
        const int64_t msgStart = m_msgStart, lineStart = m_lineStart;
        const bool cut = LineEnd(at);
        m_nPrefix = 0;
        m_fClassified = false;
        m_lineStart = at;
        if (cut && lineStart > msgStart) {
            start = msgStart;
            end = lineStart;
            return true;
        }
    }
    return false;
}
