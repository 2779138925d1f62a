// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/readbuf.h"

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <cassert>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "files/dfile.h"
#include "platform/shortage.h"
#include "platform/standin.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "results/findlist.h"
#include "search/findopti.h"
#include "search/findstate.h"
#include "text/message.h"

namespace {
int16_t HitPosMode() { return vpFindDlg ? vpFindDlg->m_iHitPos : 1; }
bool HitLineText() { return vpFindDlg ? vpFindDlg->m_fHitLine != 0 : true; }

int16_t LineLenOption() {
    int16_t n = vpFindOption ? vpFindOption->iLineLen : 128;
    return n > 1 ? n : 128;
}

BOOL NoErrDsp() { return vpFindOption && vpFindOption->fNoErrDsp; }

// The text of a string-table entry; empty when the table has none.
const char* Text(UINT id) {
    const char* p = LoadStringRes(id);
    return p ? p : "";
}
} // namespace

CReadBuffer::~CReadBuffer() {
    CloseReadFile();
    delete[] m_pszLine;
    CleanUpForRead();
    delete m_pReadFile;
}

void CReadBuffer::InitLine() {
    m_iLineLen = LineLenOption();
    if (!FLineRoom()) throw std::bad_alloc();
}

// The carried line's buffer holds the hit-line limit in effect, which the
// options can raise between runs.
bool CReadBuffer::FLineRoom() {
    if (m_pszLine && m_iLineLen <= m_iLineRoom) return true;
    delete[] m_pszLine;
    m_iLineRoom = 0;
    m_pszLine = new (std::nothrow) char[(size_t)m_iLineLen + 2];
    if (!m_pszLine) return false;
    m_iLineRoom = m_iLineLen;
    m_pszLine[0] = 0;
    return true;
}

void CReadBuffer::SetEncoding(JCode code, std::shared_ptr<const CStandinSnapshot> pStandin,
                              std::shared_ptr<const CJNeedles> pNeedles) {
    m_readCode = code;
    m_pStandin = std::move(pStandin);
    m_pNeedles = std::move(pNeedles);
}

BOOL CReadBuffer::FInitRead(uint32_t lReadSize, int16_t nMinRead) {
    if ((int64_t)lReadSize <= (int64_t)nMinRead) return FALSE;
    // Every block after the first starts kReadKeep bytes before the end of
    // the one before; a buffer no larger than that would never move on.
    if (lReadSize <= (uint32_t)kReadKeep + 1 || lReadSize > 0x7FFFFFFFu) return FALSE;
    m_lReadSize = (int32_t)lReadSize;
    m_nMinRead = nMinRead;
    CleanUpForRead();
    m_pBuf = new (std::nothrow) char[lReadSize];
    if (!m_pBuf) {
        BeepMessage(IDS_READ_BUFFER_NO_MEMORY, MB_OK | MB_ICONINFORMATION, TRUE, TRUE, FALSE);
        return FALSE;
    }
    m_pBuf[0] = 0;
    m_iLineLen = LineLenOption();
    if (!FLineRoom()) {
        CleanUpForRead();
        BeepMessage(IDS_READ_BUFFER_NO_MEMORY, MB_OK | MB_ICONINFORMATION, TRUE, TRUE, FALSE);
        return FALSE;
    }
    m_pszLine[0] = 0;
    return TRUE;
}

void CReadBuffer::CleanUpForRead() {
    delete[] m_pBuf;
    m_pBuf = nullptr;
}

int CReadBuffer::SetReadFile(const char* pszPath, int fdText) {
    CloseReadFile();
    m_lLineStart = 0;
    m_lLine = 1;
    m_lKeep = 0;
    m_lKeepLine = 1;
    m_lKeepLineStart = 0;
    m_fCarryDone = false;
    m_fCarryClosed = false;
    m_lBufPos = 0;
    m_lBufLen = 0;
    m_fReadAbort = false;
    m_fErrorDeferred = false;
    if (m_pszLine) m_pszLine[0] = 0;
    if (!m_pReadFile) m_pReadFile = new CDFile;
    if (m_pReadFile->m_strPath.Data() != pszPath) m_pReadFile->m_strPath = pszPath ? pszPath : "";
    // The room made for the file is given back however the open ends.
    struct Held {
        CFileRoom* p = nullptr;
        void Resume() {
            if (p) p->Resume();
            p = nullptr;
        }
        ~Held() { Resume(); }
    } held;
    bool fRoomAsked = false;
    for (;;) {
        CFileException error;
        try {
            if (FOpenText(fdText, error)) {
                m_fFileOpen = true;
                held.Resume();
                StartBlocks();
                return 1;
            }
        } catch (const CFileException&) {
            return 3;
        }
        // No descriptor or no memory left says nothing about the file: the
        // run's other threads make room, and it is tried once more.
        const bool fShortage = FShortageError(error.m_lOsError);
        if (fShortage && !m_fDeferErrors && m_pRoom && !fRoomAsked) {
            fRoomAsked = true;
            held.p = m_pRoom;
            if (m_pRoom->FMakeRoom()) continue;
        }
        // Not while a question waits for the user.
        held.Resume();
        const bool fMemory = error.m_lOsError == ENOMEM;
        const int answer = fShortage ? AskFileError(fMemory ? IDS_ASK_OPEN_NO_MEMORY : IDS_ASK_OPEN_NO_DESCRIPTOR,
                                                     fMemory ? IDS_LOG_NO_MEMORY : IDS_LOG_NO_DESCRIPTOR)
                                      : AskFileError(IDS_ASK_OPEN_ERROR, IDS_LOG_OPEN_ERROR);
        if (fShortage && answer != IDRETRY && !m_fDeferErrors) ++m_nShortages;
        if (answer == IDRETRY) continue;
        return answer == IDABORT ? 3 : 5;
    }
}

bool CReadBuffer::FOpenText(int fdText, CFileException& error) {
    if (fdText < 0)
        return m_pReadFile->Open(CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary, &error) ||
               m_pReadFile->Open(CFile::modeRead | CFile::shareCompat | CFile::typeBinary, &error);
    // A text held in memory is read through a descriptor of its own, which
    // may be one too many just as an open may.
    const int fd = fcntl(fdText, F_DUPFD_CLOEXEC, 0);
    const int err = errno;
    if (fd >= 0 && m_pReadFile->OpenDescriptor(fd, m_pReadFile->m_strPath.Data())) return true;
    error.m_lOsError = fd < 0 ? err : EIO;
    return false;
}

int CReadBuffer::AskFileError(UINT nMessage, UINT nLogLine) {
    if (m_fDeferErrors) {
        m_fErrorDeferred = true;
        return IDIGNORE;
    }
    const std::string path = m_pReadFile->m_strPath.Data();
    int answer = IDIGNORE;
    if (!NoErrDsp()) {
        std::string text = Text(nMessage) + path;
        answer = BeepMessageText(text.c_str(), MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION, FALSE, TRUE, FALSE);
        if (answer == IDRETRY) return answer;
    }
    if (vpFindList) {
        vpFindList->m_FindLog.AddLogString(path.c_str(), 1);
        vpFindList->m_FindLog.AddLogLine(Text(nLogLine), 1);
    }
    ++m_nFileErrors;
    return answer;
}

void CReadBuffer::StartBlocks() {
    m_lRawPos = 0;
    m_jblock.Start(
        m_readCode, m_pStandin.get(),
        [this](void* p, size_t n) -> size_t {
            m_pReadFile->Seek(m_lRawPos, CFile::begin);
            const UINT got = m_pReadFile->Read(p, (UINT)std::min<size_t>(n, 0x7FFFFFFF));
            m_lRawPos += got;
            return got;
        },
        m_pNeedles.get(), [this](int64_t pos) { m_lRawPos = pos; });
}

void CReadBuffer::CloseReadFile() {
    if (m_pReadFile && m_fFileOpen) m_pReadFile->Abort();
    m_fFileOpen = false;
}

namespace {
// The occurrences of c in [p, p + n), sixteen bytes at a time where the
// processor has the vector compares for it: lines are short, so a search
// call per line would cost more than the bytes.
int64_t CountByte(const char* p, size_t n, char c) {
    int64_t count = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi8(c);
    while (n - i >= 16) {
        // Byte counters, summed before any of them can overflow.
        __m128i acc = _mm_setzero_si128();
        const size_t rounds = std::min<size_t>((n - i) / 16, 255);
        for (size_t r = 0; r < rounds; ++r, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(v, needle));
        }
        const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
        count += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    }
#endif
    for (; i < n; ++i) count += p[i] == c;
    return count;
}

// Line feeds in [p, p + n), and the offset just behind the last one (or -1).
int64_t CountLineFeeds(const char* p, int32_t n, int32_t& lastEnd) {
    lastEnd = -1;
    if (n <= 0) return 0;
    // The count in one pass, then the last one from the end.
    const int64_t count = CountByte(p, (size_t)n, '\n');
    if (count > 0) lastEnd = (int32_t)(static_cast<const char*>(memrchr(p, '\n', (size_t)n)) - p) + 1;
    return count;
}
} // namespace

void CReadBuffer::CarryLine(int64_t lLineStartFile) {
    // m_pszLine keeps the first iLineLen - 1 bytes of the line that is
    // unfinished at the end of the buffer. A NUL byte ends the text for good,
    // as it ends it for every reader of the line.
    const int32_t limit = m_iLineLen - 1;
    if (lLineStartFile >= m_lBufPos) {
        const int32_t from = (int32_t)(lLineStartFile - m_lBufPos);
        int32_t n = m_lBufLen - from;
        if (n >= m_iLineLen) n = limit;
        if (n < 0) n = 0;
        int32_t k = 0;
        while (k < n && m_pBuf[from + k]) {
            m_pszLine[k] = m_pBuf[from + k];
            ++k;
        }
        m_pszLine[k] = 0;
        m_fCarryClosed = k < n;
    } else {
        // The line began in an earlier block and goes on through this one.
        AppendCarried();
    }
}

void CReadBuffer::AppendCarried() {
    if (m_fCarryDone) return;
    m_fCarryDone = true;
    if (m_fCarryClosed) return;
    const int32_t limit = m_iLineLen - 1;
    int32_t len = (int32_t)std::strlen(m_pszLine);
    int32_t i = m_lKeep;
    for (; i < m_lBufLen && len < limit && m_pBuf[i]; ++i) m_pszLine[len++] = m_pBuf[i];
    if (i < m_lBufLen && len < limit) m_fCarryClosed = true; // stopped at a NUL
    m_pszLine[len] = 0;
    m_pszLine[m_iLineLen] = 0;
}

// Where line counting resumes in this block: at the last line start seen in
// it (fCurrent), else at the end of the repeated bytes, with the line number
// and file offset that belong there.
void CReadBuffer::LineCountOrigin(bool fCurrent, int32_t& s, int64_t& line, int64_t& lineStart) const {
    if (fCurrent) {
        s = (int32_t)(m_lLineStart - m_lBufPos);
        line = m_lLine;
        lineStart = m_lLineStart;
    } else {
        s = m_lKeep;
        line = m_lKeepLine;
        lineStart = m_lKeepLineStart;
    }
}

int32_t CReadBuffer::ReadBuffer() {
    if (!m_pReadFile || !m_fFileOpen || !m_pBuf) return 0;
    if (m_lBufLen > 0) {
        if (m_lReadSize - 1 > m_lBufLen) return 0; // the last read was short
        if (HitPosMode() == 1) {
            int32_t s;
            int64_t line;
            int64_t lineStart;
            LineCountOrigin(m_lLineStart > m_lBufPos + m_lKeep, s, line, lineStart);
            if (s < m_lBufLen) {
                int32_t lastEnd;
                line += CountLineFeeds(m_pBuf + s, m_lBufLen - s, lastEnd);
                if (lastEnd >= 0) lineStart = m_lBufPos + s + lastEnd;
            }
            if (HitLineText() && m_pszLine) CarryLine(lineStart);
            m_lLine = m_lKeepLine = (int32_t)line;
            m_lLineStart = m_lKeepLineStart = lineStart;
        }
        // The overlap must be below the block size: the block before was
        // full, and the read size is above the overlap.
        assert(m_lBufLen > kReadKeep);
        m_lKeep = kReadKeep;
        // The last read was full, so the file position is its end.
        m_lBufPos += m_lBufLen - kReadKeep;
    }
    m_fCarryDone = false;
    // The block reader converts as it reads and cannot resume after a failed
    // read: a retry reads the file again from its start up to this block.
    const int64_t target = m_lBufPos;
    bool fAgain = false;
    for (;;) {
        try {
            int64_t pos = 0;
            int32_t n;
            if (fAgain) {
                StartBlocks();
                do n = m_jblock.NextBlock(m_pBuf, m_lReadSize, kReadKeep, pos);
                while (n > 0 && pos < target);
            } else {
                n = m_jblock.NextBlock(m_pBuf, m_lReadSize, kReadKeep, pos);
            }
            // A block must end with a NUL that the engine's scan stops at.
            assert(n <= 0 || (n < m_lReadSize && m_pBuf[n] == '\0'));
            m_lBufPos = pos;
            m_lBufLen = n;
            if (m_nMinRead <= 0 || n >= m_nMinRead) return n;
            return 0;
        } catch (const CFileException&) {
        }
        // As an open error: Retry reads the same block again, so nothing the
        // engine has listed is listed twice; Abort and Ignore leave the file,
        // Abort ending the run.
        const int answer = AskFileError(IDS_ASK_READ_ERROR, IDS_LOG_READ_ERROR);
        if (answer == IDRETRY) {
            fAgain = true;
            continue;
        }
        m_fReadAbort = answer == IDABORT;
        m_lBufLen = 0;
        CloseReadFile();
        return -1;
    }
}

const char* CReadBuffer::GetLineInfo(int64_t lPos, int32_t& lLine) {
    int64_t rel64 = lPos - m_lBufPos;
    if (rel64 < 0) rel64 = 0;
    if (rel64 > m_lBufLen) rel64 = m_lBufLen;
    const int32_t rel = (int32_t)rel64;

    int32_t s;
    int64_t line;
    int64_t lineStart;
    // Hits come in ascending order: none in front of the line of the last
    // one, except the first ones in a block's repeated bytes.
    assert(lPos >= m_lLineStart || (m_lLineStart == m_lKeepLineStart && lPos >= m_lBufPos));
    LineCountOrigin(m_lLineStart <= lPos && m_lLineStart > m_lBufPos + m_lKeep, s, line, lineStart);
    if (s < rel && m_pBuf) {
        int32_t lastEnd;
        line += CountLineFeeds(m_pBuf + s, rel - s, lastEnd);
        if (lastEnd >= 0) lineStart = m_lBufPos + s + lastEnd;
    } else if (rel < s && m_pBuf) {
        // A match that ends in new bytes can begin in the repeated ones, in
        // front of line feeds: its line is as many lines back. Its start is
        // the block start when the line began in an earlier block.
        int32_t lastEnd;
        const int64_t back = CountLineFeeds(m_pBuf + rel, s - rel, lastEnd);
        if (back > 0) {
            line -= back;
            const void* lf = rel > 0 ? memrchr(m_pBuf, '\n', (size_t)rel) : nullptr;
            lineStart = m_lBufPos + (lf ? static_cast<const char*>(lf) - m_pBuf + 1 : 0);
        }
    }
    m_lLine = (int32_t)line;
    m_lLineStart = lineStart;
    lLine = m_lLine;
    if (!HitLineText() || !m_pBuf) return nullptr;
    if (lineStart >= m_lBufPos) return m_pBuf + (lineStart - m_lBufPos);
    // The line began in an earlier block: its beginning was carried over.
    if (!m_pszLine) return nullptr;
    AppendCarried();
    return m_pszLine;
}
