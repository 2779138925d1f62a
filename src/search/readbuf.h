// SPDX-License-Identifier: GPL-3.0-or-later
// CReadBuffer: the text of one file at a time, read block by block for the
// grep engine, with the line number and line text of each hit.
//
// Consecutive blocks overlap by kReadKeep bytes so that a hit straddling a
// block boundary is found; line numbers are tracked incrementally so that
// hits asked for in ascending order cost one pass. Every block is CP932,
// converted from the file's encoding, and is followed by a NUL byte.
// File positions are 64-bit here; a 32-bit field that must hold one keeps its
// low 32 bits.
//
// Assumes the find dialog (vpFindDlg: hit positions and hit-line text), the
// options (vpFindOption: hit-line limit, error boxes) and the result list's
// search log (vpFindList) are those of the run in hand, or null. One reader
// at a time: a search run (CFindFile) owns one for its whole life and names
// the file to read before each; the read file object belongs to the buffer.
#pragma once
#include <cstdint>
#include <memory>
#include "platform/jblock.h"
#include "platform/types.h"

class CFileException;

class CDFile;
class CStandinSnapshot;

// What the run's buffer asks when a file cannot be opened for want of
// descriptors or memory: the run's other threads give back what they hold
// and wait (true when there was anything to give back), until Resume.
class CFileRoom {
public:
    virtual bool FMakeRoom() = 0;
    virtual void Resume() = 0;

protected:
    ~CFileRoom() = default;
};

class CReadBuffer {
public:
    // Bytes at the start of every block after the first that repeat the end
    // of the previous block.
    static constexpr int32_t kReadKeep = 256;

    CReadBuffer() = default;
    ~CReadBuffer();
    CReadBuffer(const CReadBuffer&) = delete;
    CReadBuffer& operator=(const CReadBuffer&) = delete;

    // Makes the buffer of lReadSize bytes. FALSE when the size is not above
    // nMinRead, when a block would not reach past the repeated bytes (258
    // bytes at least), or (with message 634) when the allocation fails.
    BOOL FInitRead(uint32_t lReadSize, int16_t nMinRead);
    void CleanUpForRead();
    // Takes the hit-line limit (option iLineLen) when a run is prepared, and
    // makes the carried line room for it (std::bad_alloc when it cannot).
    void InitLine();
    // The encoding every file of the run is read in and the stand-in codes
    // content is converted with, from the start of a run; and the patterns
    // of the run's keywords that a file to be converted is first looked
    // through for (null: every such file is converted).
    void SetEncoding(JCode code, std::shared_ptr<const CStandinSnapshot> pStandin,
                     std::shared_ptr<const CJNeedles> pNeedles = nullptr);
    // Opens a file for reading and resets the line state. 1 opened, 3 the
    // user chose Abort, 5 the file is skipped (Ignore, or errors only logged).
    // With fdText, the text is read from a duplicate of that descriptor (a
    // text held in memory; the caller keeps fdText) and the path only names
    // it. A duplicate or an open that fails for want of descriptors or
    // memory is tried again once the run has made room.
    int SetReadFile(const char* pszPath, int fdText = -1);
    void CloseReadFile();
    // The next block: bytes in the buffer (> 0, NUL-terminated behind them),
    // 0 at the end of the file or without an open file, -1 after a read
    // error. A failed read is asked about as a failed open is (message 680,
    // Abort / Retry / Ignore, or only logged with fNoErrDsp): Retry reads the
    // block again; otherwise the file is logged (line of message 681) and
    // closed, and -1 ends its scan; after Abort the run stops too.
    int32_t ReadBuffer();
    // The line of a hit at file offset lPos inside the current block: its
    // 1-based number in lLine and, when hit-line text is recorded, a pointer
    // to the line's start (in the buffer, or the carried line when it began
    // in an earlier block); null otherwise. The text runs to the end of the
    // buffer; callers stop at CR, LF or NUL. Hits of one file must be asked
    // for in ascending order.
    const char* GetLineInfo(int64_t lPos, int32_t& lLine);

    // The file being read.
    CDFile* GetReadFile() const { return m_pReadFile; }
    // The position in the file as stored of the byte at position lPos of
    // the text read (the text is CP932, converted from the file's encoding);
    // for positions of the current block.
    int64_t FileOffset(int64_t lPos) const { return m_jblock.FileOffset(lPos); }
    // The encoding the run reads every file in: Auto detects each file's,
    // Sjis reads every file as Shift-JIS, any other forces that one.
    JCode ReadEncoding() const { return m_readCode; }
    // The file is still open (its read did not fail).
    bool FFileOpen() const { return m_fFileOpen; }
    // The user chose Abort on a failed read of the file.
    bool FReadAbort() const { return m_fReadAbort; }
    // Bytes of the file decoded as no character and were read as 〓.
    bool FInvalid() const { return m_jblock.Invalid(); }
    // A buffer of a worker thread asks nothing: a file it cannot open or
    // read is left (as after Ignore) without a word in the log, and
    // FErrorDeferred says so until the next SetReadFile, for the run to
    // search that file itself.
    void SetDeferErrors(bool fOn) { m_fDeferErrors = fOn; }
    bool FErrorDeferred() const { return m_fErrorDeferred; }
    // Asked to make room when an open fails for want of descriptors or
    // memory, before that is reported (null: reported at once). A shortage
    // that remains is asked about and logged with a reason of its own
    // (messages 701 and 700 for descriptors, 703 and 702 for memory).
    void SetRoom(CFileRoom* pRoom) { m_pRoom = pRoom; }

    // Read-buffer fields (read by the grep engine after every ReadBuffer).
    char* m_pBuf = nullptr;      // m_lReadSize bytes
    int64_t m_lBufPos = 0;       // file offset of the buffer's first byte
    int32_t m_lBufLen = 0;       // bytes of the last read; a NUL follows
    int32_t m_lReadSize = 0;     // buffer size; a read asks for one less
    int16_t m_nMinRead = 0;      // a shorter read ends the file
    char* m_pszLine = nullptr;   // carried line, m_iLineRoom + 2 bytes

    // The file to read: the walk names it here before SetReadFile.
    CDFile* m_pReadFile = nullptr;
    int32_t m_nFileErrors = 0;   // files skipped for an open or read error
    int32_t m_nShortages = 0;    // shortages of descriptors or memory reported (files, folders, archives, the run)

    // Line tracking.
    int64_t m_lLineStart = 0;    // file offset of the line last located
    int32_t m_lLine = 1;         // its 1-based number
    int32_t m_lKeep = 0;         // repeated bytes at the buffer start
    int32_t m_lKeepLine = 1;     // line number at buffer offset m_lKeep

private:
    // Gives the carried line room for m_iLineLen; false when out of memory.
    bool FLineRoom();
    // Keeps the beginning of the line unfinished at the end of the buffer in
    // m_pszLine; AppendCarried extends a line begun in an earlier block by
    // this block's new bytes, once per block.
    void CarryLine(int64_t lLineStartFile);
    // A file of the run that cannot be opened or read: message nMessage with
    // the path, Abort / Retry / Ignore (Ignore without asking under
    // fNoErrDsp). Except on Retry, the path and the line of nLogLine go to
    // the search log and the file counts as an error. The answer.
    // Opens the file, or a duplicate of fdText when one is given; the
    // failure's error in error.
    bool FOpenText(int fdText, CFileException& error);
    int AskFileError(UINT nMessage, UINT nLogLine);
    void AppendCarried();
    void LineCountOrigin(bool fCurrent, int32_t& s, int64_t& line, int64_t& lineStart) const;

    int64_t m_lKeepLineStart = 0; // file offset where line m_lKeepLine begins
    bool m_fCarryDone = false;   // m_pszLine already holds this block's bytes
    bool m_fCarryClosed = false; // m_pszLine met a NUL byte: nothing follows
    bool m_fFileOpen = false;    // m_pReadFile holds an open handle
    bool m_fReadAbort = false;   // the user chose Abort on a failed read
    bool m_fDeferErrors = false;
    bool m_fErrorDeferred = false;
    CFileRoom* m_pRoom = nullptr;
    int16_t m_iLineLen = 128;    // hit-line limit (option iLineLen)
    int16_t m_iLineRoom = 0;     // the limit m_pszLine was made for

    // The text of the file in hand as CP932 blocks, whatever its encoding.
    CJBlockReader m_jblock;
    int64_t m_lRawPos = 0;       // file offset of the next raw read
    JCode m_readCode = JCode::Auto;
    // The stand-in codes the run converts content with, as they stood when
    // it began plus the characters of its keyword, patterns and area.
    std::shared_ptr<const CStandinSnapshot> m_pStandin;
    std::shared_ptr<const CJNeedles> m_pNeedles;
    // Starts m_jblock on the open file from its beginning.
    void StartBlocks();
};
