// SPDX-License-Identifier: GPL-3.0-or-later
// CStatusAhead: the find-firsts of a narrowing search made ahead of it on
// threads of their own. The narrowing search (CFindFile, on the run's
// thread) goes through the file rows of the previous result in order and
// asks the find service for each one's file (still there, and still passing
// the filter?); the status threads make exactly those find-firsts (the same
// paths, the same mask) in the same order, and the run takes each ready
// answer in place of its own. The scanner's filter is left to the run, so
// the rows, log lines and stop points are those of the one-thread run; only
// the moment each file's status is taken is earlier.
//
// A status thread never gives a name a new stand-in code (codes go in the
// order the run meets the names): a file whose answer needed one, or that a
// thread could not answer (out of memory or descriptors), is asked again on the run's
// thread when its turn comes, as is a file no thread has begun by then.
//
// Bounded: at most kAheadMax answers are made and not yet taken.
//
// Shared between the threads, under the one lock m_lock ("the status
// lock"; every field it guards is named at m_lock): the rows' states and
// answers, the claim and take positions, the idle and wake counters, the
// waiting flag and m_fQuit. The paths are written before the threads start and only read.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>
#include "platform/dosfind.h"
#include "platform/types.h"
#include "search/threadreserve.h"

class CStatusAhead {
public:
    // One find-first as the find service answered it (before the scanner's
    // filter).
    struct Pass {
        bool fFound = false;
        FIND_DATA fd;
    };

    static constexpr size_t kAheadMax = 256;

    CStatusAhead();
    ~CStatusAhead();
    CStatusAhead(const CStatusAhead&) = delete;
    CStatusAhead& operator=(const CStatusAhead&) = delete;

    // Starts nThreads status threads over the DOS paths of the files in the
    // order the run asks for them, with the scanner's mask for files. FALSE
    // when no thread could be started.
    BOOL FStart(int nThreads, std::vector<std::string> paths, unsigned mask);
    // The find-first of the run's next file, named pszPath as the run
    // builds it: true with the answer in `out` (after waiting for the
    // thread making it); false when no thread has begun it or one could not
    // answer, and the run asks for it itself.
    bool FTake(const char* pszPath, Pass& out);

private:
    enum class State : unsigned char { Free, Asking, Done, Redo };
    // The answer to a claimed path, in the slot of its place modulo
    // kAheadMax (the claims stay within kAheadMax of the run).
    struct Row {
        State state = State::Free;
        Pass pass;
    };

    // The functions that take `lk` run under the status lock, which lk
    // holds.
    using Held = std::unique_lock<std::mutex>;
    // The next path to ask for, or ~0 (none left, or the bound is reached).
    size_t Claim(const Held& lk);
    // Sleeping threads would find half the bound's paths to ask for.
    bool FWakeWanted(const Held& lk) const;
    void Loop();

    std::vector<std::string> m_paths;
    unsigned m_mask = 0;
    std::vector<CThreadReserve::Handle> m_threads;

    // The status lock: guards m_rows (each row's state and answer),
    // m_iClaim, m_iTake, m_nIdle, m_nWakes, m_fRunWaits and m_fQuit.
    // m_cvWork wakes the status threads, m_cvDone the run.
    std::mutex m_lock;
    std::condition_variable m_cvWork;
    std::condition_variable m_cvDone;
    std::vector<Row> m_rows;   // kAheadMax slots
    size_t m_iClaim = 0;       // the first path no thread has claimed
    size_t m_iTake = 0;        // the path the run takes next
    int m_nIdle = 0;           // threads waiting for work, not yet woken
    unsigned m_nWakes = 0;     // counts the wake-ups of the idle threads
    bool m_fRunWaits = false;  // the run waits for an answer
    bool m_fQuit = false;
};
