// SPDX-License-Identifier: GPL-3.0-or-later
// CWalkAhead: the directory listings of a disk walk, made ahead of it on
// threads of their own. The walk (CFindFile, on the run's thread) visits the
// directories depth first, each one's files pattern by pattern and then its
// subdirectories; the listing threads make exactly the find-firsts it would
// make there (the same masks, the same status calls) in the order it will
// need them, and the walk takes each ready listing in place of its own
// find-first and continues the enumeration from that record. The records'
// filter (name classes, dates) is left to the walk's scanner, so the rows,
// log lines, unlisted and vanished directories and stop points are those of
// the one-thread walk; only the moment each directory is read is earlier.
//
// A listing thread never gives a name a new stand-in code (codes go in the
// order the walk meets the names): a directory that needed one, or that a
// thread could not list (out of memory or descriptors), is listed again on
// the walk's thread when its turn comes, as is a directory no thread has
// begun by then.
//
// Bounded: at most kAheadMax directories (and kBytesAhead bytes of listings)
// are listed and not yet taken; the nodes of a directory's subdirectories
// are made for the first kChildrenMax of them only (the walk lists the rest
// itself).
//
// Shared between the threads, under the one lock m_lock ("the listing
// lock"; every field it guards is named at m_lock): the tree of nodes, their
// states, the walk-order list of nodes not yet taken, the counts ahead, the
// idle and waiting flags and m_fQuit. A node's listing belongs to the
// thread that makes it while its state is Listing, then to the walk.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "platform/dosfind.h"
#include "platform/types.h"
#include "search/threadreserve.h"

class CDFileSpec;

class CWalkAhead {
public:
    // One find-first as the find service answered it (before the scanner's
    // filter): the answer and the record the enumeration continues from.
    struct Pass {
        bool fFound = false;
        FIND_DATA fd;
    };
    // A directory's find-firsts: one a pattern (files), then the
    // subdirectories when the walk descends.
    struct Listing {
        std::vector<Pass> files;
        Pass dirs;
    };
    struct Node;

    static constexpr size_t kAheadMax = 256;
    static constexpr size_t kBytesAhead = 8u << 20;
    static constexpr size_t kChildrenMax = 1024;

    // The subdirectory records the walk enters (a listed directory; a
    // dot-name is listed only when hidden entries are asked for).
    static bool FEnters(const FIND_DATA& fd);

    CWalkAhead();
    ~CWalkAhead();
    CWalkAhead(const CWalkAhead&) = delete;
    CWalkAhead& operator=(const CWalkAhead&) = delete;

    // Starts nThreads listing threads for a walk from pszRoot (a DOS
    // directory with its trailing backslash) over `patterns`, with the
    // scanner's masks for files and for subdirectories; fSubDir: the walk
    // descends. FALSE when no thread could be started.
    BOOL FStart(int nThreads, const char* pszRoot, const CDFileSpec& patterns, unsigned maskFiles,
                unsigned maskDirs, bool fSubDir);
    // The root directory's node.
    Node* Root() { return m_root.get(); }
    // The listing of a directory of the walk: waits for the thread making
    // it, or makes it on this thread when none has (or one could not).
    // Exceptions of the listing (out of memory) reach the caller.
    void Take(Node* node, Listing& out);
    // The subdirectory the walk enters next below `parent`, named pszDir as
    // the walk builds it; null when it has no node (the walk lists it, and
    // everything below it, itself).
    Node* Next(Node* parent, const char* pszDir);
    // The walk has left the directory: what is still listed or to be listed
    // below it is dropped.
    void Leave(Node* node);

private:
    enum class State : unsigned char { Pending, Listing, Done, Redo };

    // Makes a directory's listing (any thread) and the paths of the
    // subdirectories the walk will enter.
    void List(const std::string& dir, Listing& out, std::vector<std::string>& subdirs) const;
    // The functions below that take `lk` run under the listing lock, which
    // lk holds.
    using Held = std::unique_lock<std::mutex>;
    // A listing finished (fOk clear: to be made again by the walk); its
    // subdirectories join the walk-order list after it.
    void Finish(const Held& lk, const std::shared_ptr<Node>& node, bool fOk, std::vector<std::string>& subdirs,
                size_t cb);
    // The nodes of a directory's subdirectories, in the walk-order list
    // before `at`.
    void AddChildren(const Held& lk, Node& node, std::list<Node*>::iterator at, std::vector<std::string>& subdirs);
    // The first node to list, or null (nothing, or the bound is reached).
    std::shared_ptr<Node> Claim(const Held& lk);
    // Takes the node out of the walk-order list and its counts; the place
    // after it.
    std::list<Node*>::iterator Unlist(const Held& lk, Node& node);
    // The node and everything below it marked dropped and unlisted.
    void Drop(const Held& lk, Node& node);
    // A find-first of the listing failed for want of descriptors or memory.
    static bool FShortLeft(const Listing& listing);
    // A sleeping thread would find a directory to list.
    bool FWakeWanted(const Held& lk) const;
    void Loop();

    std::string m_patterns; // the patterns, separated by ";"
    unsigned m_maskFiles = 0;
    unsigned m_maskDirs = 0;
    bool m_fSubDir = false;
    std::shared_ptr<Node> m_root;
    std::vector<CThreadReserve::Handle> m_threads;

    // The listing lock: guards the tree (m_root's children and theirs, each
    // node's state, fDropped, fInOrder, at and cb, and its listing while
    // Done), m_order, m_nAhead, m_nPending, m_cbAhead, m_nIdle,
    // m_fWalkWaits and m_fQuit. m_cvWork wakes the listing threads,
    // m_cvDone the walk.
    std::mutex m_lock;
    std::condition_variable m_cvWork;
    std::condition_variable m_cvDone;
    std::list<Node*> m_order;  // nodes not yet taken, in walk order
    size_t m_nAhead = 0;       // listed (or being listed) and not yet taken
    size_t m_nPending = 0;     // in m_order and not begun
    size_t m_cbAhead = 0;      // their bytes
    int m_nIdle = 0;           // threads waiting for work
    bool m_fWalkWaits = false; // the walk waits for a listing
    bool m_fQuit = false;
};
