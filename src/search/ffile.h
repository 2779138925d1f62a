// SPDX-License-Identifier: GPL-3.0-or-later
// CFindFile: one search run. It walks the search area (or the previous
// result store for a narrowing search), hands each candidate file either
// straight to the result list (a file-name-only search) or to the grep
// engine, which reads the file block by block through the run's read buffer
// (CReadBuffer, search/readbuf.h), keeps the status panes and the search log
// informed, and polls the user between files. One instance for the whole
// program, vpcFind.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include "archive/filetran.h"
#include "platform/types.h"
#include "search/runbudget.h"
#include "search/readbuf.h"
#include "search/walkahead.h"

class ArcRunEvents;
class CDFile;
class CDString;
class CDFileSpec;
class CFileScan;
class CGrepEngin;
class CListEntryArray;
class CFindList;
class CSearchPool;
class CStandinSnapshot;
class CWalkAhead;

// The operands of a run that searches a list of files and directories in
// place of its one area (the command line's): each directory is walked as
// the area would be (patterns, subdirectories and file conditions apply),
// each file is searched as itself whatever those say. Owned by the caller,
// which keeps it alive for the run; the run asks for them one at a time, so
// a long list need not be held.
class CRunOperands {
public:
    enum Kind { END, DIR, FILE, BAD };
    virtual ~CRunOperands() = default;
    // The next operand: DIR with its DOS directory (trailing backslash) in
    // dos, FILE with its DOS path, BAD for one that cannot be searched (the
    // caller names it in Begin; nothing is searched), END after the last.
    virtual Kind Next(std::string& dos) = 0;
    // In the order of the result rows: the rows of the n-th operand Next
    // gave (from 0) follow; those before are all in the list.
    virtual void Begin(size_t n) = 0;
};

class CFindFile {
public:
    static constexpr int32_t kReadKeep = CReadBuffer::kReadKeep;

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
    // The operands the next runs search instead of the prepared area (not
    // owned); null, the default, searches the area.
    void SetOperands(CRunOperands* pOperands) { m_pOperands = pOperands; }

    // The read buffer's calls, for the engine, the result list and the
    // run's callers (see CReadBuffer).
    BOOL FInitRead(uint32_t lReadSize, int16_t nMinRead) { return m_readBuf.FInitRead(lReadSize, nMinRead); }
    void CleanUpForRead() { m_readBuf.CleanUpForRead(); }
    int SetReadFile(const char* pszPath) { return m_readBuf.SetReadFile(pszPath); }
    void CloseReadFile() { m_readBuf.CloseReadFile(); }
    int32_t ReadBuffer() { return m_readBuf.ReadBuffer(); }
    const char* GetLineInfo(int64_t lPos, int32_t& lLine) { return m_readBuf.GetLineInfo(lPos, lLine); }
    // The file being read (its path is the current file of the run).
    CDFile* GetReadFile() const { return m_readBuf.GetReadFile(); }
    int64_t FileOffset(int64_t lPos) const { return m_readBuf.FileOffset(lPos); }
    // Taken from the option iEncoding at the start of a run.
    JCode ReadEncoding() const { return m_readBuf.ReadEncoding(); }

protected:
    BOOL SearchFilesDiskOrList(const char* pszPath);
    BOOL SearchFilesDisk(const char* pszDir);
    // The walk of one area, its listings made ahead when the run has
    // listing threads; the pool is left to the caller.
    BOOL WalkArea(const char* pszDir);
    // The operands in turn, in one walk: each directory's tree, each file
    // as itself.
    BOOL SearchOperands();
    BOOL SearchOperandsInner();
    // A file operand: its path row when its directory is not that of the
    // file operand before (lastDir), then the file as a file of the walk.
    BOOL SearchOperandFile(const std::string& dos, CDString& lastDir);
    BOOL SearchFilesList(CListEntryArray* pList);
    // One directory of the walk and the tree below it; `node` its listing
    // made ahead (null: the walk lists it itself).
    BOOL SearchFilesDiskInner(const char* pszDir, CWalkAhead::Node* node);
    BOOL SearchFilesListInner(CListEntryArray* pList);
    // A find-first of the walk (its answer fFound in the scanner's record)
    // that failed for want of descriptors or memory is made again here,
    // once the run's other threads made room. The answer.
    BOOL FFirstAgain(BOOL fFound, const char* pszPattern, BOOL fFiles);
    template <typename Walk> BOOL GuardMemory(Walk walk);
    // Searches the file now named by m_readBuf.m_pReadFile (keyword or name
    // only). FALSE when the run must stop.
    BOOL SearchOneFile();
    // Fills the walk record's status when the listing left it pending.
    void FillPendingStatus();
    // Deletes an extracted work file after its search, by optFTRemain.
    void RemoveWorkFile(int32_t nLinesBefore);
    // The threads of the run in m_threads: those the option iThreads asks
    // for, as far as the descriptors and memory the process may still take allow.
    void SizeThreads(bool fContent, bool fNarrow);
    // Makes the worker threads of a content search when more than one is
    // given; null otherwise.
    CSearchPool* MakePool(uint32_t lReadSize, int16_t nMinRead);
    // Starts the threads that list the directories of a disk walk from
    // pszDir ahead of it when the run has listing threads; null otherwise.
    CWalkAhead* MakeWalkAhead(const char* pszDir);
    // The work folder lies inside the area pszDir (a DOS directory).
    bool FWorkInside(const char* pszDir) const;
    // Ends a walk with workers: commits what they hold when it went to its
    // end (fWalked), else drops it. The walk's answer, or FALSE.
    BOOL DrainPool(BOOL fWalked);
    // One file of the walk: handed to the workers (an archive too, when
    // they take archives), or its texts searched here. FALSE when the run
    // must stop.
    BOOL SearchWalkFile(CDFile& walk);
    // The texts of a file of the walk searched on this thread: the file
    // itself, or the members of the archive it is. FALSE when the run must
    // stop (the archive's reading then ended).
    BOOL SearchTexts(CDFile& walk);
    // A directory's path row is due, with its path in pane 0: at once, or
    // when the workers' items before it are committed.
    void EnterPath(const char* pszPath);

public:
    BOOL m_fSubDir = FALSE;
    BOOL m_fArc = FALSE;
    CDFileSpec* m_pSpec = nullptr;
    CDFile* m_pPath = nullptr;

    // The text of the file in hand; the walk names the file in its
    // m_pReadFile.
    CReadBuffer m_readBuf;
    CFileScan* m_pScan = nullptr;
    // Host names of the walk passed over since the run began: the program
    // cannot name them (each noted in the search log).
    int32_t m_nUnnamed = 0;

    CGrepEngin* m_pGrepEngin = nullptr; // not owned; null for name-only
    // The worker threads of the run in hand; null when it runs on this
    // thread alone. Owned by StartScan.
    CSearchPool* m_pPool = nullptr;
    // The listings of the disk walk in hand made ahead of it; null when the
    // walk lists alone. Owned by SearchFilesDisk.
    CWalkAhead* m_pAhead = nullptr;
    // Conversion driver and the conversion state of the file in hand.
    CFileTransForSearch m_TransForSearch;
    BOOL m_fNewPath = FALSE;     // a path row is due before the next file row
    TransData m_TransData;
    // Where the conversion layer's panes, log lines and stop test go.
    std::unique_ptr<ArcRunEvents> m_pArcEvents;

private:
    // Room for a file the run's buffer cannot open for want of descriptors
    // or memory: the workers are held idle and the walk's directory
    // handles closed.
    struct Room final : CFileRoom {
        CFindFile& run;
        explicit Room(CFindFile& r) : run(r) {}
        bool FMakeRoom() override;
        void Resume() override;
    } m_room{*this};
    CDFile* m_pWalk = nullptr;   // the file found by the walk, reused
    CRunOperands* m_pOperands = nullptr; // not owned; null: the area
    // The host directories the disk walks of the run have walked, by device
    // and inode, so that one reached again through a link is walked once.
    struct DirIdHash {
        size_t operator()(const std::pair<uint64_t, uint64_t>& id) const {
            return std::hash<uint64_t>()(id.first * 0x9E3779B97F4A7C15ull ^ id.second);
        }
    };
    std::unordered_set<std::pair<uint64_t, uint64_t>, DirIdHash> m_walkedDirs;
    // Whether the directory a find-first record looked in was walked before
    // in this run; notes it as walked otherwise. False when the record does
    // not know its directory.
    bool FWalkedBefore(const FIND_DATA& fd);
    bool m_fWorkInArea = false;  // the disk walk's area holds the work folder
    RunThreads m_threads;        // the run's threads, by SizeThreads
    // What the workers' buffers are made with, from the start of the run.
    uint32_t m_lReadSize = 0;
    int16_t m_nMinRead = 0;
    std::shared_ptr<const CStandinSnapshot> m_pStandin;
    // The patterns a file to be converted is first looked through for.
    std::shared_ptr<const CJNeedles> m_pNeedles;
};

// The program's search run.
extern CFindFile* vpcFind;
// Set while the main window is closing: a run then ends without reporting.
extern BOOL vfCloseApp;

// Brings the main window forward at the end of a run when it is not the
// active window (option fToTopWin). The desktop sets it; none by default.
using ActivateMainWindowFn = std::function<void()>;
void SetActivateMainWindowHook(ActivateMainWindowFn fn);

// Deletes a work file extracted for a search once it has been searched (the
// smallest work area); one that cannot be deleted stays.
void RemoveWorkText(const CDFile& file);

// The run's current file (its read file and scanner's record, or the text
// out of an archive) as a file row of the list, preceded by its path row
// while the run's path is pending.
BOOL FListRunFile(CFindList& list, CFindFile& run, int logic);
// One hit line of the run's current file: lPos is the hit's offset in the
// text read, lEnd the offset after the match (for the hit marks; lPos or
// less marks nothing). Hits of one file come in ascending order.
BOOL FListRunHit(CFindList& list, CFindFile& run, int64_t lPos, int logic, int64_t lEnd = -1);
// The file's verdict, asked for once it is scanned (and before the next
// one): the newest hit row has all its matches; with 1 the file's pending
// rows are listed, otherwise dropped.
BOOL FListRunVerdict(CFindList& list, CFindFile& run, int logic);
// The end of the run's current file's turn (searched to its end), named as
// its file row would name it (CFindList::EndFile).
void EndRunFile(CFindList& list, CFindFile& run);

