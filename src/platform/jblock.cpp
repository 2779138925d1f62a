// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/jblock.h"

#include <algorithm>
#include <cassert>
#include <cstring>

void CJBlockReader::Start(JCode code, const IJStandin* pStandin, CJReader::Source source,
                          const CJNeedles* pNeedles, std::function<void(int64_t)> seek) {
    m_source = std::move(source);
    m_pStandin = pStandin;
    m_pNeedles = seek ? pNeedles : nullptr;
    m_seek = std::move(seek);
    m_code = code;
    m_fConverting = false;
    m_fRawEof = false;
    m_fStarted = false;
    m_lastLen = 0;
    m_bufPos = 0;
}

size_t CJBlockReader::ReadRaw(char* p, size_t n) {
    if (m_fRawEof || n == 0) return 0;
    const size_t got = std::min(m_source ? m_source(p, n) : 0, n);
    if (got < n) m_fRawEof = true;
    return got;
}

bool CJBlockReader::FMustConvert(JCode code, const char* buf, size_t len) {
    const CJRawNeedles* pRaw = m_pNeedles ? m_pNeedles->For(code) : nullptr;
    if (!pRaw) return true;
    // The raw bytes so far are those before the block and len of it; the
    // source reads on behind them once the look is done. In the first block
    // the look takes the bytes at hand; behind a later one it reads the
    // file again from its start.
    const int64_t resume = m_bufPos + (int64_t)len;
    const bool fFirst = m_bufPos == 0;
    if (!fFirst) m_seek(0);
    bool fEnd = fFirst && m_fRawEof;
    const bool fMay = JRawMayHit(
        *pRaw, reinterpret_cast<const BYTE*>(buf), fFirst ? len : 0, fEnd,
        [&](void* p, size_t n) -> size_t {
            if (fEnd) return 0;
            const size_t got = std::min(m_source ? m_source(p, n) : 0, n);
            fEnd = got < n; // a file cut short while it is read ends the look
            return got;
        },
        m_scratch);
    m_seek(resume);
    return fMay;
}

size_t CJBlockReader::ConvertFrom(JCode code, char* buf, size_t at, size_t len, size_t room) {
    if (code != JCode::Auto && !FMustConvert(code, buf, len)) {
        m_code = code;
        m_fRawEof = true;
        // Nothing of the file is left to read: the block before was full and
        // this one holds only what it repeats of it, or is empty.
        return 0;
    }
    if (!m_reader) m_reader = std::make_unique<CJReader>(65536);
    const int64_t start = m_bufPos + (int64_t)at; // raw so far: converted and file positions agree
    m_reader->Start(
        code, m_pStandin, [this](void* p, size_t n) { return ReadRaw(static_cast<char*>(p), n); }, start, start);
    // The bytes of the block from at on were read already: the reader takes
    // them first (into its input, where the converter reads them from).
    m_reader->Preload(buf + at, len - at);
    m_fConverting = true;
    return at + m_reader->Read(buf + at, room - at);
}

size_t CJBlockReader::DecideInBlock(char* buf, size_t from, size_t len, size_t room) {
    const BYTE* p = reinterpret_cast<const BYTE*>(buf);
    const size_t k = from + JAsciiPrefix(p + from, len - from);
    if (k == len) {
        // All ASCII. An escape cut by the end of the block is decided with
        // the bytes behind it, by a reader from there.
        if (!m_fRawEof)
            for (size_t e = std::max(from, len >= 3 ? len - 3 : 0); e < len; ++e)
                if (p[e] == 0x1B && JDesignation(p + e, len - e) < 0) return ConvertFrom(JCode::Auto, buf, e, len, room);
        return len;
    }
    // The window runs past the block. Nearly always its first characters
    // settle the answer (Shift-JIS breaks UTF-8 and EUC-JP at once); only
    // when they do not, a reader reads on for the rest of it.
    JCode code;
    if (!m_fRawEof && len - k < kJDetectWindow) {
        if (!JDetectSettled(p + k, len - k, code)) return ConvertFrom(JCode::Auto, buf, k, len, room);
    } else {
        code = JDetectWindow(p + k, len - k, m_fRawEof);
    }
    if (code == JCode::Sjis) {
        m_code = JCode::Sjis; // raw to the end
        return len;
    }
    return ConvertFrom(code, buf, k, len, room);
}

int32_t CJBlockReader::NextBlock(char* buf, int32_t size, int32_t keep, int64_t& bufPos) {
    assert(keep >= 0 && keep < size - 1);
    const size_t room = (size_t)size - 1;
    size_t len;
    if (!m_fStarted) {
        m_fStarted = true;
        m_bufPos = 0;
        if (m_code != JCode::Auto && m_code != JCode::Sjis) {
            len = ConvertFrom(m_code, buf, 0, 0, room);
        } else {
            len = ReadRaw(buf, room);
            if (m_code == JCode::Auto) {
                size_t mark = 0;
                const JCode found = JDetectStart(reinterpret_cast<const BYTE*>(buf), len, mark);
                len = found != JCode::Auto ? ConvertFrom(found, buf, 0, len, room) : DecideInBlock(buf, 0, len, room);
            }
        }
    } else {
        if ((size_t)m_lastLen < room) {
            bufPos = m_bufPos;
            return 0; // the block before was the last
        }
        std::memmove(buf, buf + m_lastLen - keep, (size_t)keep);
        m_bufPos += m_lastLen - keep;
        if (m_fConverting) {
            m_reader->ForgetBefore(m_bufPos);
            len = (size_t)keep + m_reader->Read(buf + keep, room - (size_t)keep);
        } else {
            len = (size_t)keep + ReadRaw(buf + keep, room - (size_t)keep);
            if (m_code == JCode::Auto) len = DecideInBlock(buf, (size_t)keep, len, room);
        }
    }
    buf[len] = 0;
    m_lastLen = (int32_t)len;
    bufPos = m_bufPos;
    return (int32_t)len;
}

int64_t CJBlockReader::FileOffset(int64_t conv) const {
    return m_fConverting ? m_reader->FileOffset(conv) : conv;
}
