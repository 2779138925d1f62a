// CFindFile: one search run and its read buffer. It walks the search area
// (or the previous result store for a narrowing search), hands each candidate
// file either straight to the result list (a file-name-only search) or to the
// grep engine, which reads the file block by block through the buffer below,
// keeps the status panes and the search log informed, and polls the user
// between files. One instance for the whole program, vpcFind.
//
// The read buffer: consecutive blocks overlap by kReadKeep bytes so that a hit
// straddling a block boundary is found; line numbers are tracked
// incrementally so that hits asked for in ascending order cost one pass.
// File positions are 64-bit here; a 32-bit field that must hold one keeps its
// low 32 bits.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include "platform/jblock.h"
#include "platform/types.h"

class CDFile;
class CDFileSpec;
class CFileScan;
class CGrepEngin;
class CListEntryArray;
class CFileTransForSearch;
class CStandinSnapshot;
struct TransData;

class CFindFile {
public:
    // Bytes at the start of every block after the first that repeat the end
    // of the previous block.
    static constexpr int32_t kReadKeep = 256;

    CFindFile();
    ~CFindFile();
    CFindFile(const CFindFile&) = delete;
    CFindFile& operator=(const CFindFile&) = delete;

    // Prepares a run: area (directory with trailing backslash, or empty for a
    // narrowing search), patterns, subdirectory and archive flags. Sets up the
    // scanner's filter from the find dialog's file conditions. TRUE.
    BOOL FInitFiles(const CDFile& path, const CDFileSpec& spec, BOOL fSubDir, BOOL fArc);
    // Runs the prepared search. pEngin null: file-name-only search. A
    // nonzero read size (re)makes the read buffer first. TRUE when the run
    // went to its end; FALSE when stopped, failed or without a buffer.
    BOOL StartScan(CGrepEngin* pEngin, uint32_t lReadSize, int16_t nMinRead);

    // --- read buffer ---
    // Makes the buffer of lReadSize bytes. FALSE when the size is not above
    // nMinRead, when a block would not reach past the repeated bytes (258
    // bytes at least), or (with message 634) when the allocation fails.
    BOOL FInitRead(uint32_t lReadSize, int16_t nMinRead);
    void CleanUpForRead();
    // Opens a file for reading and resets the line state. 1 opened, 3 the
    // user chose Abort, 5 the file is skipped (Ignore, or errors only logged).
    int SetReadFile(const char* pszPath);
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

    // The file being read (its path is the current file of the run).
    CDFile* GetReadFile() const { return m_pReadFile; }
    // The position in the file as stored of the byte at position lPos of
    // the text read (the text is CP932, converted from the file's encoding);
    // for positions of the current block.
    int64_t FileOffset(int64_t lPos) const { return m_jblock.FileOffset(lPos); }
    // The encoding the run reads every file in: Auto detects each file's,
    // Sjis reads every file as Shift-JIS, any other forces that one. Taken
    // from the option iEncoding at the start of a run.
    JCode ReadEncoding() const { return m_readCode; }

protected:
    BOOL SearchFilesDiskOrList(const char* pszPath);
    BOOL SearchFilesDisk(const char* pszDir);
    BOOL SearchFilesList(CListEntryArray* pList);
    BOOL SearchFilesDiskInner(const char* pszDir);
    BOOL SearchFilesListInner(CListEntryArray* pList);
    template <typename Walk> BOOL GuardMemory(Walk walk);
    void LineCountOrigin(bool fCurrent, int32_t& s, int64_t& line, int64_t& lineStart) const;
    // Searches the file now named by m_pReadFile (keyword or name only).
    // FALSE when the run must stop.
    BOOL SearchOneFile();
    // Fills the walk record's status when the listing left it pending.
    void FillPendingStatus();
    // Deletes an extracted work file after its search, by optFTRemain.
    void RemoveWorkFile(int32_t nLinesBefore);

public:
    BOOL m_fSubDir = FALSE;
    BOOL m_fArc = FALSE;
    CDFileSpec* m_pSpec = nullptr;
    CDFile* m_pPath = nullptr;
    char* m_pszLine = nullptr;   // carried line, iLineLen + 2 bytes

    // Read-buffer fields (read by the grep engine after every ReadBuffer).
    char* m_pBuf = nullptr;      // m_lReadSize bytes
    int64_t m_lBufPos = 0;       // file offset of the buffer's first byte
    int32_t m_lBufLen = 0;       // bytes of the last read; a NUL follows
    int32_t m_lReadSize = 0;     // buffer size; a read asks for one less
    int16_t m_nMinRead = 0;      // a shorter read ends the file

    CDFile* m_pReadFile = nullptr;
    CFileScan* m_pScan = nullptr;

    // Line tracking.
    int64_t m_lLineStart = 0;    // file offset of the line last located
    int32_t m_lLine = 1;         // its 1-based number
    int32_t m_lKeep = 0;         // repeated bytes at the buffer start
    int32_t m_lKeepLine = 1;     // line number at buffer offset m_lKeep

    CGrepEngin* m_pGrepEngin = nullptr; // not owned; null for name-only
    // Conversion driver and the conversion state of the file in hand. They
    // are owned objects reached by reference so that this header stays free
    // of the file and conversion headers.
    CFileTransForSearch& m_TransForSearch;
    BOOL m_fNewPath = FALSE;     // a path row is due before the next file row
    int32_t m_nFileErrors = 0;   // files of this run skipped for an open or read error
    TransData& m_TransData;

private:
    // Keeps the beginning of the line unfinished at the end of the buffer in
    // m_pszLine; AppendCarried extends a line begun in an earlier block by
    // this block's new bytes, once per block.
    void CarryLine(int64_t lLineStartFile);
    // A file of the run that cannot be opened or read: message nMessage with
    // the path, Abort / Retry / Ignore (Ignore without asking under
    // fNoErrDsp). Except on Retry, the path and the line of nLogLine go to
    // the search log and the file counts as an error. The answer.
    int AskFileError(UINT nMessage, UINT nLogLine);
    void AppendCarried();

    int64_t m_lKeepLineStart = 0; // file offset where line m_lKeepLine begins
    bool m_fCarryDone = false;   // m_pszLine already holds this block's bytes
    bool m_fCarryClosed = false; // m_pszLine met a NUL byte: nothing follows
    bool m_fFileOpen = false;    // m_pReadFile holds an open handle
    bool m_fReadAbort = false;   // the user chose Abort on a failed read
    int16_t m_iLineLen = 128;    // hit-line limit (option iLineLen)
    CDFile* m_pWalk = nullptr;   // the file found by the walk, reused

    // The text of the file in hand as CP932 blocks, whatever its encoding.
    CJBlockReader m_jblock;
    int64_t m_lRawPos = 0;       // file offset of the next raw read
    JCode m_readCode = JCode::Auto;
    // The stand-in codes the run converts content with, as they stood when
    // it began plus the characters of its keyword, patterns and area.
    std::shared_ptr<const CStandinSnapshot> m_pStandin;
    // Starts m_jblock on the open file from its beginning.
    void StartBlocks();
};

// The program's search run.
extern CFindFile* vpcFind;
// Set while the main window is closing: a run then ends without reporting.
extern BOOL vfCloseApp;

// Brings the main window forward at the end of a run when it is not the
// active window (option fToTopWin). The desktop sets it; none by default.
using ActivateMainWindowFn = std::function<void()>;
void SetActivateMainWindowHook(ActivateMainWindowFn fn);

// The one poll of a running search: processes pending user input and answers
// nonzero when the run must stop (the application's m_fFinding is clear).
BOOL FCheckEsc();
