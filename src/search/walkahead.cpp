// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/walkahead.h"

#include <algorithm>
#include "files/dfile.h"
#include "platform/checks.h"
#include "platform/hostpath.h"
#include "platform/shortage.h"

struct CWalkAhead::Node {
    std::string dir;          // DOS directory with its trailing backslash
    Node* parent = nullptr;
    size_t iSelf = 0;         // its place among the parent's children
    State state = State::Pending;
    bool fDropped = false;    // the walk will not come here
    bool fInOrder = false;    // in m_order, at `at`
    std::list<Node*>::iterator at;
    size_t cb = 0;            // bytes of its listing, while counted ahead
    Listing listing;
    std::vector<std::shared_ptr<Node>> children;
    size_t iNext = 0;         // the child the walk enters next
};

bool CWalkAhead::FEnters(const FIND_DATA& fd) {
    // A dot-name is listed only when the directories mask asks for hidden
    // entries, and is entered then.
    return !fd.name.empty() && fd.name != "." && fd.name != ".." && (fd.attrib & DOSATTR_DIRECTORY);
}

CWalkAhead::CWalkAhead() = default;

CWalkAhead::~CWalkAhead() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_fQuit = true;
    }
    m_cvWork.notify_all();
    for (CThreadReserve::Handle& t : m_threads) t.Join();
}

BOOL CWalkAhead::FStart(int nThreads, const char* pszRoot, const CDFileSpec& patterns, unsigned maskFiles,
                        unsigned maskDirs, bool fSubDir) {
    if (!m_threads.empty() || nThreads < 1 || !pszRoot) return FALSE;
    m_patterns = patterns.Data();
    m_maskFiles = maskFiles;
    m_maskDirs = maskDirs;
    m_fSubDir = fSubDir;
    m_root = std::make_shared<Node>();
    m_root->dir = pszRoot;
    m_root->at = m_order.insert(m_order.end(), m_root.get());
    m_root->fInOrder = true;
    m_nPending = 1;
    try {
        for (int i = 0; i < nThreads; ++i) m_threads.push_back(CThreadReserve::Run([this] { Loop(); }));
    } catch (const std::exception&) {
        // Fewer threads than asked for; none: the walk lists alone.
    }
    return m_threads.empty() ? FALSE : TRUE;
}

void CWalkAhead::List(const std::string& dirText, Listing& out, std::vector<std::string>& subdirs) const {
    CDFile dir(dirText.c_str());
    const std::string path = dir.GetPath().Data();
    out.files.clear();
    std::string pattern;
    for (size_t at = 0; at <= m_patterns.size();) {
        size_t end = m_patterns.find(';', at);
        if (end == std::string::npos) end = m_patterns.size();
        if (end > at) {
            pattern.assign(path).append(m_patterns, at, end - at);
            out.files.emplace_back();
            Pass& p = out.files.back();
            p.fFound = DosFindFirst(pattern, m_maskFiles, p.fd);
        }
        at = end + 1;
    }
    out.dirs = Pass();
    if (!m_fSubDir) return;
    pattern.assign(path).append("*.*");
    out.dirs.fFound = DosFindFirst(pattern, m_maskDirs, out.dirs.fd);
    if (!out.dirs.fFound) return;
    // The directories the walk will enter, in its order; the walk goes on
    // from the first record, which names its own place in the listing.
    FIND_DATA fd = out.dirs.fd;
    for (bool f = true; f && subdirs.size() < kChildrenMax; f = DosFindNext(fd))
        if (FEnters(fd)) subdirs.push_back(path + fd.name + "\\");
}

bool CWalkAhead::FWakeWanted(const Held& lk) const {
    KORVEL_ASSERT_HELD(lk, m_lock);
    // A wake-up costs more than a small directory's listing: only when a
    // sleeping thread finds work within the bound (with some room, so that
    // every directory taken does not wake one).
    return m_nIdle > 0 && m_nPending > 0 && m_nAhead < kAheadMax * 3 / 4 && m_cbAhead < kBytesAhead;
}

std::shared_ptr<CWalkAhead::Node> CWalkAhead::Claim(const Held& lk) {
    KORVEL_ASSERT_HELD(lk, m_lock);
    if (m_nAhead >= kAheadMax || m_cbAhead >= kBytesAhead) return nullptr;
    // The nodes before the first one to list are listed and wait for the
    // walk: at most the bound.
    for (Node* n : m_order) {
        if (n->state != State::Pending) continue;
        n->state = State::Listing;
        ++m_nAhead;
        --m_nPending;
        // The owner of the node: its parent's list of children, or the root.
        return n->parent ? n->parent->children[n->iSelf] : m_root;
    }
    return nullptr;
}

void CWalkAhead::Finish(const Held& lk, const std::shared_ptr<Node>& node, bool fOk, std::vector<std::string>& subdirs,
                        size_t cb) {
    KORVEL_ASSERT_HELD(lk, m_lock);
    Node& n = *node;
    KORVEL_ASSERT(n.state == State::Listing);
    n.state = fOk ? State::Done : State::Redo;
    if (n.fDropped || !n.fInOrder) return;
    n.cb = cb;
    m_cbAhead += cb;
    if (!fOk) return;
    AddChildren(lk, n, std::next(n.at), subdirs);
}

void CWalkAhead::AddChildren(const Held& lk, Node& n, std::list<Node*>::iterator at, std::vector<std::string>& subdirs) {
    KORVEL_ASSERT_HELD(lk, m_lock);
    // A directory's children are made once, before the walk enters any.
    KORVEL_ASSERT(n.children.empty());
    n.children.reserve(subdirs.size());
    for (std::string& s : subdirs) {
        auto c = std::make_shared<Node>();
        c->dir = std::move(s);
        c->parent = &n;
        c->iSelf = n.children.size();
        c->at = m_order.insert(at, c.get());
        c->fInOrder = true;
        ++m_nPending;
        n.children.push_back(std::move(c));
    }
}

bool CWalkAhead::FShortLeft(const Listing& listing) {
    for (const Pass& p : listing.files)
        if (!p.fFound && FShortageError(p.fd.error)) return true;
    return !listing.dirs.fFound && FShortageError(listing.dirs.fd.error);
}

void CWalkAhead::Loop() {
    // The listing of a directory serves its directories pass too, and the
    // lookups below it keep their directory handles.
    DosFindListingScope scope;
    const NoStandinAdditions noAdditions;
    std::vector<std::string> subdirs;
    std::unique_lock<std::mutex> lk(m_lock);
    for (;;) {
        std::shared_ptr<Node> node;
        while (!m_fQuit && !(node = Claim(lk))) {
            ++m_nIdle;
            m_cvWork.wait(lk);
            --m_nIdle;
        }
        if (m_fQuit) return;
        const std::string dir = node->dir;
        lk.unlock();
        Listing listing;
        subdirs.clear();
        bool fOk;
        size_t cb = 0;
        try {
            FStandinRefused();
            List(dir, listing, subdirs);
            fOk = !FStandinRefused() && !FShortLeft(listing);
            for (const Pass& p : listing.files) cb += sizeof(Pass) + DosFindBytes(p.fd);
            cb += DosFindBytes(listing.dirs.fd);
            for (const std::string& s : subdirs) cb += sizeof(Node) + s.size();
        } catch (...) {
            fOk = false;
        }
        if (!fOk) {
            listing = Listing();
            subdirs.clear();
            cb = 0;
        }
        lk.lock();
        node->listing = std::move(listing);
        Finish(lk, node, fOk, subdirs, cb);
        // Another thread for the subdirectories just found.
        if (subdirs.size() > 1 && FWakeWanted(lk)) m_cvWork.notify_one();
        if (m_fWalkWaits) m_cvDone.notify_all();
        node.reset();
        // The listing goes with the lock held: a node dropped meanwhile is
        // freed here.
    }
}

void CWalkAhead::Take(Node* node, Listing& out) {
    std::unique_lock<std::mutex> lk(m_lock);
    if (node->state == State::Listing) {
        m_fWalkWaits = true;
        m_cvDone.wait(lk, [&] { return node->state != State::Listing; });
        m_fWalkWaits = false;
    }
    if (node->state == State::Done) {
        out = std::move(node->listing);
        node->listing = Listing();
    }
    // Where its subdirectories go when it is listed here.
    const auto after = Unlist(lk, *node);
    const bool fWake = FWakeWanted(lk);
    if (node->state == State::Done) {
        lk.unlock();
        if (fWake) m_cvWork.notify_one();
        return;
    }
    // Not begun, or to be made again: here, the walk's way (stand-in codes
    // given as the walk meets the names).
    node->state = State::Listing;
    lk.unlock();
    if (fWake) m_cvWork.notify_one();
    std::vector<std::string> subdirs;
    Listing listing;
    try {
        List(node->dir, listing, subdirs);
    } catch (...) {
        lk.lock();
        node->state = State::Done;
        throw;
    }
    out = std::move(listing);
    lk.lock();
    node->state = State::Done;
    // Its subdirectories are listed ahead again from here on.
    AddChildren(lk, *node, after, subdirs);
    if (FWakeWanted(lk)) m_cvWork.notify_one();
}

CWalkAhead::Node* CWalkAhead::Next(Node* parent, const char* pszDir) {
    if (!parent) return nullptr;
    // Without the lock: a directory's children are made before the walk
    // takes its listing, and after that only the walk changes them (it
    // leaves them), one element at a time.
    if (parent->iNext >= parent->children.size()) return nullptr;
    Node* c = parent->children[parent->iNext].get();
    if (c->dir != pszDir) return nullptr;
    ++parent->iNext;
    return c;
}

std::list<CWalkAhead::Node*>::iterator CWalkAhead::Unlist(const Held& lk, Node& n) {
    KORVEL_ASSERT_HELD(lk, m_lock);
    if (!n.fInOrder) return m_order.end();
    n.fInOrder = false;
    if (n.state != State::Pending) {
        KORVEL_ASSERT(m_nAhead > 0);
        --m_nAhead;
    } else {
        KORVEL_ASSERT(m_nPending > 0);
        --m_nPending;
    }
    KORVEL_ASSERT(m_cbAhead >= n.cb);
    m_cbAhead -= n.cb;
    n.cb = 0;
    return m_order.erase(n.at);
}

void CWalkAhead::Drop(const Held& lk, Node& node) {
    // Depth first over what is below, without recursion: a chain listed
    // ahead may be deep.
    std::vector<Node*> stack{&node};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        n->fDropped = true;
        Unlist(lk, *n);
        for (const std::shared_ptr<Node>& c : n->children)
            if (c) stack.push_back(c.get()); // null: left by the walk already
    }
}

void CWalkAhead::Leave(Node* node) {
    if (!node) return;
    std::vector<std::shared_ptr<Node>> gone;
    bool fWake;
    {
        std::unique_lock<std::mutex> lk(m_lock);
        for (const std::shared_ptr<Node>& c : node->children)
            if (c) Drop(lk, *c);
        gone.swap(node->children);
        // The node itself: its parent holds it no longer than this.
        if (Node* p = node->parent) gone.push_back(std::move(p->children[node->iSelf]));
        fWake = FWakeWanted(lk);
        // A node a thread still lists is freed by that thread; the rest
        // goes here, under the lock, since the tree is the lock's.
        gone.clear();
    }
    if (fWake) m_cvWork.notify_one();
}
