// SPDX-License-Identifier: GPL-3.0-or-later
// CSearchPool: the worker threads of a content search. The walk, on the
// user-interface thread, hands it in walk order the files to search and
// actions of its own (a directory entered, a log line, a file or archive the
// run searches itself); the workers open, read, convert and match the files,
// each with its own engine, compiled expression and read buffer, and record
// what the engine reported; the user-interface thread commits the items
// strictly in walk order by replaying their records into the result list.
// Rows, counters, panes, log lines and questions are therefore those of the
// one-thread run, and a run stopped at any moment holds a walk-order prefix
// of its rows.
//
// An archive is one item: one worker reads it in stream order, extracting
// and searching its members (nested archives descended into) with a
// conversion step of its own, and records, besides the engine's calls for
// each member, the pane texts and log lines of the conversion in the order
// the run would make them; the commit replays them all in that order.
//
// A worker never asks the user: a file it cannot open or read, or whose hits
// would not fit its record, is searched again at commit time by the run
// itself, the one-thread way (questions, log lines and all); so is an
// archive any of whose members meets that, whose reading ran short of
// memory or descriptors, or whose member names would need new stand-in
// codes (codes are given in walk order, by the run's thread).
//
// Memory is bounded: at most 64 files a thread (1,024 in all) are in
// flight, their records hold at most 32 MB of hits together and 128 KB each,
// and a long file is read in blocks as on one thread; while the head of the
// window is still being read, its rows so far are committed.
//
// Shared between the threads: the item window and its states, under the one
// lock m_lock ("the pool lock"; every field it guards is named at m_lock),
// the stop flag and the bytes of the records in flight (atomic). Everything else the workers read (the options, the
// find dialog, the search method, the stand-in snapshot, the drive map) is
// read-only while the run lasts.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "platform/dosfind.h"
#include "platform/jblock.h"
#include "platform/types.h"
#include "search/threadreserve.h"
#include "search/grep.h"

class CFileTransForSearch;
class CFindList;
class CStandinSnapshot;

class CSearchPool {
public:
    // What every worker is built from. The request's pointers must outlive
    // the pool; pKeyLogic is not used (each worker compiles the keyword
    // itself).
    struct Setup {
        int nThreads = 1;
        GREP_REQUEST req;
        uint32_t lReadSize = 0;
        int16_t nMinRead = 0;
        JCode code = JCode::Auto;
        std::shared_ptr<const CStandinSnapshot> pStandin;
        std::shared_ptr<const CJNeedles> pNeedles;
        // The run's conversion step (its flags) when archives are handed to
        // the workers; the work directory is set up already.
        const CFileTransForSearch* pTrans = nullptr;
    };
    // Called at commit time on the user-interface thread.
    struct Hooks {
        // A file's turn has come (before its rows): panes, counters and the
        // poll the engine makes before it reads. FALSE when the run must stop.
        // fPoll clear: the run is being stopped, nothing is asked.
        std::function<BOOL(const char* pszPath, bool fPoll)> fnBeforeFile;
        // The run searches this file itself; FALSE when the run must stop.
        // The first nDone list calls of its engine were made already (the
        // rows of a file committed while it was being read) and are passed
        // over.
        std::function<BOOL(const char* pszPath, const FIND_DATA& fd, size_t nDone)> fnSearchHere;
        // A file's rows were committed; FALSE when the run must stop. fGoOn
        // is what the replay answered, fInvalid whether the file held bytes
        // read as no character by then.
        std::function<BOOL(const char* pszPath, BOOL fGoOn, bool fInvalid)> fnAfterFile;
        // An archive member's turn (its pane text was shown): counters and
        // the engine's poll, as fnBeforeFile.
        std::function<BOOL(bool fPoll)> fnBeforeMember;
        // The run searches this archive itself, members and all.
        std::function<BOOL(const char* pszPath)> fnSearchArchive;
    };
    using Action = std::function<BOOL()>;

    // The threads a search uses for the option value (0: one a core).
    static int ThreadsFor(int iOption);

    // Called by a worker with the item's path as its work begins, before
    // any guard of that work (none by default): a test makes the work
    // throw there. A plain pointer, so that it costs one load unless set.
    using ItemHookFn = void (*)(const char* pszPath);
    static void SetItemHook(ItemHookFn fn);

    CSearchPool();
    ~CSearchPool();
    CSearchPool(const CSearchPool&) = delete;
    CSearchPool& operator=(const CSearchPool&) = delete;

    // Builds the workers' engines and buffers (on this thread) and starts
    // the threads. FALSE when a worker cannot be built: the run then goes
    // on without the pool.
    BOOL FStart(const Setup& setup, CFindList* pList, BOOL* pfNewPath, Hooks hooks);

    // --- the walk's side, in walk order. Each answers FALSE when the run
    // must stop (a commit refused, or the user stopped it).
    BOOL FAddFile(const char* pszPath, const FIND_DATA& fd) { return FAddItem(pszPath, fd, false); }
    // An archive the workers read (only when the setup named the run's
    // conversion step).
    BOOL FAddArchive(const char* pszPath, const FIND_DATA& fd) { return FAddItem(pszPath, fd, true); }
    bool FTakesArchives() const { return m_pTrans != nullptr; }
    // With fCommitNow clear the action only joins the window (the walk's log
    // lines, which must not stop it halfway).
    BOOL FAddAction(Action action, bool fCommitNow = true);
    // An item is being committed (its actions run now, not later).
    bool FCommitting() const { return m_fCommitting; }
    // Commits every item handed so far, waiting for the workers.
    BOOL FDrain();
    // Stops the workers and drops the items not committed. With fKeepDone
    // (the user stopped the run) the finished files at the head are
    // committed first, so that the rows found so far are listed.
    void Abandon(bool fKeepDone = false);

    // Worker threads running.
    int Threads() const { return (int)m_threads.size(); }
    // The workers take no item until Release and close their files: Hold
    // returns once every one is idle (true when one was at work).
    bool Hold();
    void Release();

private:
    struct Worker;
    struct Item;
    struct Rows;
    enum class State : uint8_t { Queued, Working, Done };

    // Commits the finished items at the head, waiting for the head while
    // the window holds more than nKeep items. FALSE when the run must stop.
    BOOL FCommit(size_t nKeep);
    BOOL FCommitItem(Item& item);
    BOOL FCommitArchive(Item& item);
    BOOL FAddItem(const char* pszPath, const FIND_DATA& fd, bool fArchive);
    // Replays the item's calls from its iReplayed on; with fPart those
    // recorded so far of a file still being read. FALSE on a refusal.
    BOOL FReplay(Item& item, bool fPart, bool& fInvalid);
    // Replays the calls [iFrom, iTo) of the item as rows of `rows`; FALSE
    // on a refusal, fInvalid then as the file was at that call.
    BOOL FReplayOps(const Item& item, size_t iFrom, size_t iTo, const Rows& rows, bool& fInvalid);
    // The head is being read: asks its worker to publish its calls, and
    // commits those published. lk holds the pool lock, and holds it again
    // on return (it is let go while rows are listed). FALSE when the run
    // must stop.
    BOOL FCommitPart(Item& head, std::unique_lock<std::mutex>& lk);
    void WorkerLoop(Worker& w);
    // Under the pool lock, held by lk: a sleeping worker taken off
    // m_sleepers, for its waker to notify; null when all are awake.
    Worker* TakeSleeper(const std::unique_lock<std::mutex>& lk);
    // Under the pool lock, held by lk: every sleeping worker woken.
    void WakeAll(const std::unique_lock<std::mutex>& lk);
    // Commits the finished items at the head without asking anything.
    void CommitFinished();
    // The item's work with nothing thrown past it (a throw is recorded in
    // the item); SearchItem does the work.
    void RunItem(Worker& w, Item& item);
    void SearchItem(Worker& w, Item& item);
    void SearchArchive(Worker& w, Item& item);
    void Recycle(std::unique_ptr<Item> item);
    // Removes the work files of an archive's texts not committed.
    void DropWorkFiles(Item& item);
    // The item's record emptied and its bytes given back to the budget.
    void ReleaseRecord(Item& item);
    std::unique_ptr<Item> NewItem();
    void Join();

    CFindList* m_pList = nullptr;
    BOOL* m_pfNewPath = nullptr;
    Hooks m_hooks;
    size_t m_nWindow = 0;          // items in flight at most
    size_t m_cbRecordMax = 0;      // record bytes of one item at most
    int m_iLineLen = 0;            // hit-line text bytes kept
    const CFileTransForSearch* m_pTrans = nullptr; // archives go to the workers

    std::vector<std::unique_ptr<Worker>> m_workers;
    std::vector<CThreadReserve::Handle> m_threads;

    // The pool lock: guards m_items, every item's state and share flags
    // (fShareAsked, fShared), m_iClaim, m_fQuit, m_fHeld and m_fUiWaiting,
    // the record of an item whose worker publishes it while it reads (the
    // head of a long file) and the release of a record a worker gives up,
    // and m_sleepers with every Worker::fAsleep (each worker sleeps on its
    // own condition; whoever takes it off the list wakes it). m_cvDone
    // wakes the committer.
    std::mutex m_lock;
    std::condition_variable m_cvDone;
    std::deque<std::unique_ptr<Item>> m_items; // walk order, head first
    size_t m_iClaim = 0;           // index in m_items of the next item to claim

    bool m_fQuit = false;
    bool m_fHeld = false;          // the workers claim nothing (Hold)
    std::vector<Worker*> m_sleepers; // workers waiting for items
    bool m_fUiWaiting = false;     // the committer waits for an item to finish
    std::atomic<bool> m_fStop{false};
    std::atomic<size_t> m_cbRecords{0}; // record bytes of the items in flight
    // User-interface thread only: items to reuse, those being committed.
    std::vector<std::unique_ptr<Item>> m_free;
    std::vector<std::unique_ptr<Item>> m_batch;
    bool m_fCommitting = false;
    bool m_fRefused = false;       // a commit was refused: nothing more is listed
    bool m_fNoPoll = false;        // committing while the run is stopped
};
