// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/searchpool.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <new>
#include "archive/filetran.h"
#include "archive/workdir.h"
#include "files/dfile.h"
#include "platform/checks.h"
#include "platform/hostpath.h"
#include "platform/shortage.h"
#include "platform/uihooks.h"
#include "results/findlist.h"
#include "results/listent.h"
#include "search/arcevents.h"
#include "search/ffile.h"
#include "search/findopti.h"
#include "search/greppat.h"
#include "search/metastr.h"
#include "search/readbuf.h"
#include "search/runfault.h"

namespace {

// Record bytes of all the items in flight together, at most.
constexpr size_t kRecordBudget = 32u << 20;
constexpr size_t kRecordMin = 128u << 10;
// Files in flight: enough that a long file at the head holds the workers up
// little; their records share kRecordBudget.
constexpr size_t kWindowPerThread = 64;
constexpr size_t kWindowMax = 1024;
// An archive's record (its members' calls, pane texts and log lines) may
// take this much of the budget.
constexpr size_t kArchiveRecordMax = 1u << 20;
// A finished item keeps no more record room than this for its next file.
constexpr size_t kKeptRoom = 4u << 10;
// Items handed over before an idle worker is woken: a wake-up costs more
// than a small file's search.
constexpr size_t kWakeBatch = 8;

std::atomic<CSearchPool::ItemHookFn> g_fnItemHook{nullptr};

// What the engine reported, one call each.
enum class OpKind : uint8_t { File, Hit, Verdict, DeleteLast };

struct Op {
    OpKind kind;
    uint8_t rl;
    bool fInvalid;  // the file held bytes read as no character by then
    bool fText;     // the hit's line text is recorded (else: null, or the line of the hit before)
    int32_t lLine;
    uint32_t iText; // offset of the line text in the item's text store
    int64_t lPos;
    int64_t lEnd;
    int64_t lFilePos;
    int64_t lLineStart;
    int64_t lFileLineStart; // where the line begins in the stored bytes
};

// What the conversion step of an archive did, in the order it did it: a
// pane text, a log line, or a member searched (its rows are the calls
// [iOpsBegin, iOpsEnd) of the item).
struct ArcEvent {
    enum class Kind : uint8_t { Pane, Log, Member, Written };
    Kind kind = Kind::Pane;
    std::string text;    // the pane text; the log line's shown name; the member's text read; the work file written
    std::string reason;  // the log line's reason; the written file's archive folder
    std::string names;   // the member's display and work chains
    std::string works;
    FIND_DATA fd;        // the member's record (plain fields)
    size_t iOpsBegin = 0, iOpsEnd = 0;
    int result = 0;
    bool fInvalid = false;
    bool fFileOpen = false;
    bool fFault = false; // the log line's: a file that could not be read

    size_t Bytes() const { return sizeof(ArcEvent) + text.size() + reason.size() + names.size() + works.size(); }
};

} // namespace

struct CSearchPool::Rows {
    const char* path = nullptr; // the file read (hit rows are matched to it)
    const FIND_DATA* fd = nullptr; // the status its file row lists
    const char* dir = nullptr;  // a member's: the archive's directory, and
    int nDir = 0;               // its chains as the row's name and line
    const char* names = nullptr;
    const char* works = nullptr;
};

struct CSearchPool::Item {
    State state = State::Queued;
    Action action;                 // an action of the walk; else a file
    bool fArchive = false;         // the file is an archive the worker reads
    std::string path;
    FIND_DATA fd;                  // its plain fields only
    // Filled by the worker.
    bool fSearchHere = false;      // the run searches the file itself
    bool fInvalid = false;
    bool fFileOpen = false;
    int result = 0;
    std::vector<Op> ops;
    std::string text;              // hit-line texts, each followed by a NUL
    std::vector<ArcEvent> events;  // an archive's conversion, in order
    size_t iEventsDone = 0;        // those committed
    std::string arcDir;            // an archive's directory
    // What the work threw past its own guards: the item is done, and its
    // commit throws it again on the run's thread, which ends the run as
    // there (short of memory: IDS_RUN_LIST_FULL).
    std::exception_ptr error;
    size_t cbCounted = 0;          // its record bytes in the pool's m_cbRecords
    // Streaming a file still being read: the committer asks (fShareAsked),
    // the worker from its next block on records under the pool lock
    // (fShared). Both under the pool lock.
    bool fShareAsked = false;
    bool fShared = false;
    // User-interface thread: the calls already replayed, whether the file's
    // turn has come.
    size_t iReplayed = 0;
    bool fBegun = false;
};

// The worker's engine reads through its own buffer and records what it finds.
class CRecordIO : public CGrepIO {
public:
    CRecordIO(CReadBuffer& rb, const std::atomic<bool>& fStop) : m_rb(rb), m_fStop(fStop) {}
    // pfAsked/pfShared: the item's share flags, under *pLock.
    // pTotal: the record bytes of every item in flight, pCounted the item's
    // share of them.
    void Begin(std::vector<Op>* pOps, std::string* pText, size_t cbMax, int iLineLen, std::mutex* pLock,
               bool* pfAsked, bool* pfShared, std::atomic<size_t>* pTotal, size_t* pCounted) {
        m_pTotal = pTotal;
        m_pCounted = pCounted;
        m_pOps = pOps;
        m_pText = pText;
        m_cbMax = cbMax;
        m_iLineLen = iLineLen;
        m_fOverflow = false;
        m_lLastLine = -1;
        m_pLock = pLock;
        m_pfAsked = pfAsked;
        m_pfShared = pfShared;
        m_fLocked = false;
        m_cBlocks = 0;
    }
    bool FOverflow() const { return m_fOverflow; }
    // The next file of the same record (an archive's next member).
    void NextFile() { m_lLastLine = -1; }
    // Room for cbAdd more bytes of record, within the item's bound and the
    // budget of all in flight; false (and the record overflows) when not.
    bool FReserve(size_t cbAdd) {
        if (m_fOverflow) return false;
        if (*m_pCounted + cbAdd > m_cbMax) {
            m_fOverflow = true;
            return false;
        }
        if (m_pTotal->fetch_add(cbAdd, std::memory_order_relaxed) + cbAdd > kRecordBudget) {
            m_pTotal->fetch_sub(cbAdd, std::memory_order_relaxed);
            m_fOverflow = true;
            return false;
        }
        *m_pCounted += cbAdd;
        return true;
    }

    int32_t ReadBuffer() override {
        // A long file: look whether the committer waits for its rows (not
        // at every block, to keep the lock quiet).
        if (!m_fLocked && (++m_cBlocks & 15) == 0) {
            std::lock_guard<std::mutex> g(*m_pLock);
            if (*m_pfAsked) m_fLocked = *m_pfShared = true;
        }
        return m_rb.ReadBuffer();
    }
    const char* BufStart() const override { return m_rb.m_pBuf; }
    int32_t BufKeep() const override { return m_rb.m_lKeep; }
    int64_t BufPos() const override { return m_rb.m_lBufPos; }
    int32_t NextKeep() const override { return CReadBuffer::kReadKeep; }
    BOOL FStopRequested() override { return m_fStop.load(std::memory_order_relaxed) ? TRUE : FALSE; }
    BOOL FAddHit(int64_t lPos, int64_t lEnd, const char*, ReturnLogic rl) override {
        int32_t lLine = 0;
        const char* pLine = m_rb.GetLineInfo(lPos, lLine);
        Op op{OpKind::Hit, (uint8_t)rl, m_rb.FInvalid(), false, lLine, 0, lPos, lEnd, m_rb.FileOffset(lPos),
              m_rb.m_lLineStart, m_rb.FileOffset(m_rb.m_lLineStart)};
        // The list takes a hit on the line of the hit before as a further
        // match of that row, without its text.
        op.fText = pLine && lLine != m_lLastLine;
        m_lLastLine = lLine;
        // The bytes the list may look at: up to the limit and one more (a
        // double-byte character's second byte), ending at a line end.
        size_t n = 0;
        if (op.fText)
            while (n <= (size_t)m_iLineLen && pLine[n] && pLine[n] != '\r' && pLine[n] != '\n') ++n;
        return Push(op, pLine, n);
    }
    BOOL FAddFile(ReturnLogic rl) override { return Push(Simple(OpKind::File, rl), nullptr, 0); }
    BOOL FAddListFromTempList(ReturnLogic rl) override { return Push(Simple(OpKind::Verdict, rl), nullptr, 0); }
    void DeleteLastOneOfList() override { Push(Simple(OpKind::DeleteLast, RL_NEUTRAL), nullptr, 0); }

private:
    Op Simple(OpKind kind, ReturnLogic rl) const { return Op{kind, (uint8_t)rl, m_rb.FInvalid(), false, 0, 0, 0, 0, 0, 0, 0}; }
    BOOL Push(Op op, const char* pText, size_t n) {
        // A file whose hits do not fit is searched again by the run itself.
        if (!FReserve(sizeof(Op) + (op.fText ? n + 1 : 0))) return FALSE;
        std::unique_lock<std::mutex> lk(*m_pLock, std::defer_lock);
        if (m_fLocked) lk.lock();
        if (op.fText) {
            op.iText = (uint32_t)m_pText->size();
            m_pText->append(pText, n);
            m_pText->push_back('\0');
        }
        m_pOps->push_back(op);
        return TRUE;
    }

    CReadBuffer& m_rb;
    const std::atomic<bool>& m_fStop;
    std::vector<Op>* m_pOps = nullptr;
    std::string* m_pText = nullptr;
    size_t m_cbMax = 0;
    int m_iLineLen = 0;
    bool m_fOverflow = false;
    int32_t m_lLastLine = -1;
    std::mutex* m_pLock = nullptr;
    bool* m_pfAsked = nullptr;
    bool* m_pfShared = nullptr;
    bool m_fLocked = false;  // records under the lock
    uint32_t m_cBlocks = 0;
    std::atomic<size_t>* m_pTotal = nullptr;
    size_t* m_pCounted = nullptr;
};

// A worker's conversion step records its effects in the archive's item;
// it stops when the pool does.
class CRecordArcEvents : public CArcEvents {
public:
    CRecordArcEvents(CRecordIO& io, const std::atomic<bool>& fStop) : m_io(io), m_fStop(fStop) {}
    void Begin(std::vector<ArcEvent>* pEvents) { m_pEvents = pEvents; }
    void Pane(std::string text) override {
        ArcEvent e;
        e.text = std::move(text);
        Add(std::move(e));
    }
    void Log(const char* pszShown, const char* pszReason, bool fFault) override {
        ArcEvent e;
        e.kind = ArcEvent::Kind::Log;
        e.fFault = fFault;
        e.text = pszShown ? pszShown : "";
        e.reason = pszReason ? pszReason : "";
        Add(std::move(e));
    }
    void Written(const char* pszDosFile, const char* pszDosArcDir) override {
        ArcEvent e;
        e.kind = ArcEvent::Kind::Written;
        e.text = pszDosFile;
        e.reason = pszDosArcDir;
        // Noted even past the record's room (it must go if never listed);
        // the reading then stops.
        m_io.FReserve(e.Bytes());
        m_pEvents->push_back(std::move(e));
    }
    // The pool stops, or the record is full (the run reads the archive).
    bool FStop(bool) override { return m_fStop.load(std::memory_order_relaxed) || m_io.FOverflow(); }
    // Only the one-thread run keeps work files by the lines listed.
    int32_t Lines() override { return 0; }
    // The event, when the record has room for it; null otherwise.
    ArcEvent* Add(ArcEvent e) {
        if (!m_io.FReserve(e.Bytes())) return nullptr;
        m_pEvents->push_back(std::move(e));
        return &m_pEvents->back();
    }

private:
    CRecordIO& m_io;
    const std::atomic<bool>& m_fStop;
    std::vector<ArcEvent>* m_pEvents = nullptr;
};

struct CSearchPool::Worker {
    explicit Worker(const std::atomic<bool>& fStop) : io(rb, fStop), events(io, fStop) {}
    // Asleep in m_sleepers until whoever takes it from there wakes it
    // (fAsleep under the pool lock).
    std::condition_variable cv;
    bool fAsleep = false;
    CReadBuffer rb;
    CKeyOutLogic logic;
    CGrep grep;
    CRecordIO io;
    // An archive's reading: its own conversion step and state.
    CRecordArcEvents events;
    CFileTransForSearch trans;
    TransData td;
    CDFile walk;
};

int CSearchPool::ThreadsFor(int iOption) {
    if (iOption > 0) return iOption;
    const unsigned n = std::thread::hardware_concurrency();
    return n ? (int)n : 1;
}

CSearchPool::CSearchPool() = default;

CSearchPool::~CSearchPool() {
    Abandon();
    Join();
}

BOOL CSearchPool::FStart(const Setup& setup, CFindList* pList, BOOL* pfNewPath, Hooks hooks) {
    if (!m_threads.empty() || setup.nThreads < 1 || !pList || !pfNewPath) return FALSE;
    m_pList = pList;
    m_pfNewPath = pfNewPath;
    m_hooks = std::move(hooks);
    m_nWindow = std::min<size_t>(kWindowMax, (size_t)setup.nThreads * kWindowPerThread);
    m_cbRecordMax = std::max(kRecordMin, kRecordBudget / m_nWindow);
    int lim = GetListOptions().iLineLen;
    m_iLineLen = std::clamp(lim, 0, 0x8000);
    m_pTrans = setup.pTrans;
    m_fStop = false;
    m_fQuit = false;
    return RunGuarded([&]() -> BOOL {
        // A worker going to sleep joins the list without allocating.
        m_sleepers.reserve((size_t)setup.nThreads);
        for (int i = 0; i < setup.nThreads; ++i) {
            auto w = std::make_unique<Worker>(m_fStop);
            w->rb.InitLine();
            if (!w->rb.FInitRead(setup.lReadSize, setup.nMinRead)) return FALSE;
            w->rb.SetEncoding(setup.code, setup.pStandin, setup.pNeedles);
            w->rb.SetDeferErrors(true);
            w->rb.m_pReadFile = new CDFile;
            GREP_REQUEST req = setup.req;
            req.pKeyLogic = nullptr;
            if (req.fMetaChars) {
                // The expression has state per file: each worker compiles its own.
                if (!w->logic.Initialize(req.strKeyword.Data(), vpMetaStringArray)) return FALSE;
                req.pKeyLogic = &w->logic;
            }
            if (!w->grep.Init(nullptr, req, &w->io) || !w->grep.m_pEngin) return FALSE;
            if (setup.pTrans) w->trans.InitForWorker(*setup.pTrans, w->events);
            m_workers.push_back(std::move(w));
        }
        for (auto& w : m_workers) {
            Worker* p = w.get();
            m_threads.push_back(CThreadReserve::Run([this, p] { WorkerLoop(*p); }));
        }
        return TRUE;
    }, [&](RunFault f) -> BOOL {
        // A pool that cannot be built leaves the run to this thread.
        if (f == RunFault::Unknown) throw;
        Join();
        return FALSE;
    });
}

void CSearchPool::Join() {
    {
        std::unique_lock<std::mutex> lk(m_lock);
        m_fQuit = true;
        WakeAll(lk);
    }
    for (CThreadReserve::Handle& t : m_threads) t.Join();
    m_threads.clear();
    m_workers.clear();
}

std::unique_ptr<CSearchPool::Item> CSearchPool::NewItem() {
    if (m_free.empty()) return std::make_unique<Item>();
    std::unique_ptr<Item> item = std::move(m_free.back());
    m_free.pop_back();
    return item;
}

void CSearchPool::SetItemHook(ItemHookFn fn) { g_fnItemHook.store(fn, std::memory_order_relaxed); }

void CSearchPool::Recycle(std::unique_ptr<Item> item) {
    item->action = nullptr;
    item->error = nullptr;
    DropWorkFiles(*item);
    ReleaseRecord(*item);
    m_free.push_back(std::move(item));
}

void CSearchPool::ReleaseRecord(Item& item) {
    m_cbRecords.fetch_sub(item.cbCounted, std::memory_order_relaxed);
    item.cbCounted = 0;
    item.ops.clear();
    item.text.clear();
    item.arcDir.clear();
    // The room of a file with many hits goes with it, and an archive's.
    if (item.ops.capacity() * sizeof(Op) + item.text.capacity() > kKeptRoom) {
        std::vector<Op>().swap(item.ops);
        std::string().swap(item.text);
    }
    if (!item.events.empty()) std::vector<ArcEvent>().swap(item.events);
}

BOOL CSearchPool::FAddItem(const char* pszPath, const FIND_DATA& fd, bool fArchive) {
    std::unique_ptr<Item> item = NewItem();
    item->state = State::Queued;
    item->fArchive = fArchive && m_pTrans;
    item->iEventsDone = 0;
    item->path.assign(pszPath);
    CopyFileStatus(item->fd, fd);
    item->fSearchHere = item->fInvalid = item->fFileOpen = false;
    item->result = 0;
    item->fShareAsked = item->fShared = false;
    item->iReplayed = 0;
    item->fBegun = false;
    item->error = nullptr;
    Worker* wake = nullptr;
    {
        std::unique_lock<std::mutex> lk(m_lock);
        m_items.push_back(std::move(item));
        // A worker only when none is at work (those at work wake the others
        // as they fall behind: a wake-up costs its waker dearly, and this
        // thread is the one the run waits for), or when the window is full.
        const size_t nBusy = m_workers.size() - m_sleepers.size();
        if ((nBusy == 0 && m_items.size() - m_iClaim >= kWakeBatch) || m_items.size() >= m_nWindow) wake = TakeSleeper(lk);
    }
    if (wake) wake->cv.notify_one();
    return FCommit(m_nWindow);
}

BOOL CSearchPool::FAddAction(Action action, bool fCommitNow) {
    std::unique_ptr<Item> item = NewItem();
    item->action = std::move(action);
    {
        std::lock_guard<std::mutex> g(m_lock);
        item->state = State::Done;
        m_items.push_back(std::move(item));
    }
    return fCommitNow ? FCommit(m_nWindow) : TRUE;
}

BOOL CSearchPool::FDrain() { return FCommit(0); }

void CSearchPool::CommitFinished() {
    if (m_fRefused || !m_pList) return;
    m_fNoPoll = true;
    for (;;) {
        std::unique_ptr<Item> head;
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_items.empty() || m_items.front()->state != State::Done || m_items.front()->fSearchHere ||
                m_items.front()->error)
                break;
            head = std::move(m_items.front());
            m_items.pop_front();
            if (m_iClaim > 0) --m_iClaim;
        }
        m_fCommitting = true;
        const BOOL f = FCommitItem(*head);
        m_fCommitting = false;
        Recycle(std::move(head));
        if (!f) break;
    }
    m_fNoPoll = false;
}

void CSearchPool::Abandon(bool fKeepDone) {
    if (fKeepDone) CommitFinished();
    m_fStop = true;
    std::deque<std::unique_ptr<Item>> dropped;
    {
        std::unique_lock<std::mutex> lk(m_lock);
        // Workers stop at their next block or hit; their items are dropped.
        m_fUiWaiting = true;
        m_cvDone.wait(lk, [&] {
            return std::none_of(m_items.begin(), m_items.end(),
                                [](const std::unique_ptr<Item>& p) { return p->state == State::Working; });
        });
        m_fUiWaiting = false;
        dropped.swap(m_items);
        m_iClaim = 0;
        m_fHeld = false;
    }
    for (auto& item : dropped) Recycle(std::move(item));
    m_fStop = false;
    // A file whose rows were being committed as it was read: its pending
    // rows go, as the engine drops them when it is stopped.
    if (m_pList && m_pList->m_nTemp) {
        BOOL fNewPath = m_pfNewPath ? *m_pfNewPath : FALSE;
        m_pList->FAddListFromTempList(fNewPath, RL_FALSE);
        if (CHitMarks* pMarks = m_pList->HitMarks()) pMarks->Truncate(m_pList->GetEntryArray()->GetCount());
    }
}

BOOL CSearchPool::FCommit(size_t nKeep) {
    for (;;) {
        {
            std::unique_lock<std::mutex> lk(m_lock);
            // The finished items at the head, taken at once: the lock is
            // the workers' too.
            // The batch of the last commit was recycled.
            KORVEL_ASSERT(m_batch.empty());
            while (!m_items.empty() && m_items.front()->state == State::Done) {
                m_batch.push_back(std::move(m_items.front()));
                m_items.pop_front();
                if (m_iClaim > 0) --m_iClaim;
            }
            if (m_batch.empty()) {
                if (m_items.size() <= nKeep) return TRUE;
                Item& h = *m_items.front();
                // The head holds the run up: wait for it a slice at a time,
                // so that the user is heard meanwhile, and list the rows it
                // has found so far. A worker asleep takes the files waiting
                // behind it meanwhile (and wakes the others as it needs).
                if (m_iClaim < m_items.size())
                    if (Worker* w = TakeSleeper(lk)) w->cv.notify_one();
                m_fUiWaiting = true;
                m_cvDone.wait_for(lk, std::chrono::milliseconds(10), [&] { return h.state == State::Done; });
                m_fUiWaiting = false;
                if (h.state != State::Done) {
                    if (!FCommitPart(h, lk)) return FALSE;
                    lk.unlock();
                    if (::FCheckEsc()) return FALSE;
                }
                continue;
            }
        }
        m_fCommitting = true;
        struct Reset {
            CSearchPool& pool;
            ~Reset() {
                pool.m_fCommitting = false;
                for (auto& item : pool.m_batch) pool.Recycle(std::move(item));
                pool.m_batch.clear();
            }
        } reset{*this};
        for (auto& item : m_batch)
            if (!FCommitItem(*item)) {
                // Nothing more is listed: the rest goes.
                m_fRefused = true;
                return FALSE;
            }
    }
}

BOOL CSearchPool::FCommitPart(Item& head, std::unique_lock<std::mutex>& lk) {
    KORVEL_ASSERT_HELD(lk, m_lock);
    if (head.state != State::Working) return TRUE;
    if (head.fArchive) {
        // An archive's rows are committed once it is read whole; meanwhile
        // the pane says which one is being read, as its reading begins on
        // one thread.
        if (!head.fBegun) {
            head.fBegun = true;
            const std::string text = ArcScanPane(head.path.c_str());
            lk.unlock();
            ArcRunEvents().Pane(text);
            lk.lock();
        }
        return TRUE;
    }
    if (!head.fShared) {
        head.fShareAsked = true;
        return TRUE;
    }
    if (head.iReplayed >= head.ops.size()) return TRUE;
    // The calls so far, copied under the lock (the worker goes on adding).
    Item part;
    part.path = head.path;
    part.fd = head.fd;
    part.ops.assign(head.ops.begin() + (ptrdiff_t)head.iReplayed, head.ops.end());
    part.text = head.text;
    lk.unlock();
    BOOL f = TRUE;
    if (!head.fBegun) {
        head.fBegun = true;
        if (m_hooks.fnBeforeFile && !m_hooks.fnBeforeFile(head.path.c_str(), true)) f = FALSE;
    }
    bool fInvalid = false;
    m_fCommitting = true;
    if (f && !FReplay(part, true, fInvalid)) f = FALSE;
    m_fCommitting = false;
    head.iReplayed += part.ops.size();
    if (!f) {
        m_fRefused = true;
        if (m_hooks.fnAfterFile) m_hooks.fnAfterFile(head.path.c_str(), FALSE, fInvalid);
    }
    lk.lock();
    return f;
}

BOOL CSearchPool::FCommitItem(Item& item) {
    if (item.action) return item.action();
    if (item.error) {
        // Nothing more is listed; the run ends as it would on this thread.
        m_fRefused = true;
        std::rethrow_exception(item.error);
    }
    if (item.fArchive) {
        if (item.fSearchHere) return m_hooks.fnSearchArchive ? m_hooks.fnSearchArchive(item.path.c_str()) : TRUE;
        return FCommitArchive(item);
    }
    if (!item.fBegun && m_hooks.fnBeforeFile && !m_hooks.fnBeforeFile(item.path.c_str(), !m_fNoPoll)) return FALSE;
    if (item.fSearchHere)
        return m_hooks.fnSearchHere ? m_hooks.fnSearchHere(item.path.c_str(), item.fd, item.iReplayed) : TRUE;
    bool fInvalid = false;
    const BOOL fGoOn = FReplay(item, false, fInvalid);
    if (fGoOn && item.result) m_pList->EndFile(item.path.c_str(), item.fd);
    return m_hooks.fnAfterFile ? m_hooks.fnAfterFile(item.path.c_str(), fGoOn, fInvalid) : fGoOn;
}

void CSearchPool::DropWorkFiles(Item& item) {
    // The work files a worker wrote for texts whose rows were never listed
    // (the run stopped first) go, with the folders they leave empty: those
    // of each archive folder under its lock, as its reading removes them.
    std::vector<std::string> dirs;
    for (size_t i = item.iEventsDone; i < item.events.size(); ++i) {
        const ArcEvent& e = item.events[i];
        if (e.kind == ArcEvent::Kind::Written && std::find(dirs.begin(), dirs.end(), e.reason) == dirs.end())
            dirs.push_back(e.reason);
    }
    for (const std::string& d : dirs) {
        const int fdLock = CWorkDir::Get().LockArchive(d.c_str());
        if (fdLock < 0) continue;
        for (size_t i = item.iEventsDone; i < item.events.size(); ++i) {
            const ArcEvent& e = item.events[i];
            if (e.kind == ArcEvent::Kind::Written && e.reason == d) RemoveWorkText(CDFile(e.text.c_str()));
        }
        CWorkDir::Get().ReleaseArchive(d.c_str(), fdLock);
    }
    item.iEventsDone = item.events.size();
}

BOOL CSearchPool::FCommitArchive(Item& item) {
    // The conversion's panes and log lines go where the run's own would.
    ArcRunEvents run;
    Rows rows;
    rows.dir = item.arcDir.c_str();
    rows.nDir = (int)item.arcDir.size();
    // The events of the member in hand begin after the last one listed.
    size_t iMemberStart = item.iEventsDone;
    for (; item.iEventsDone < item.events.size(); ++item.iEventsDone) {
        const ArcEvent& e = item.events[item.iEventsDone];
        switch (e.kind) {
        case ArcEvent::Kind::Written:
            break;
        case ArcEvent::Kind::Pane:
            run.Pane(e.text);
            break;
        case ArcEvent::Kind::Log:
            run.Log(e.text.c_str(), e.reason.c_str(), e.fFault);
            break;
        case ArcEvent::Kind::Member: {
            if (m_hooks.fnBeforeMember && !m_hooks.fnBeforeMember(!m_fNoPoll)) {
                // Stopped before anything of it was listed: its work file goes.
                item.iEventsDone = iMemberStart;
                return FALSE;
            }
            rows.path = e.text.c_str();
            rows.names = e.names.c_str();
            rows.works = e.works.c_str();
            rows.fd = &e.fd;
            bool fInvalid = false;
            BOOL fGoOn = FReplayOps(item, e.iOpsBegin, e.iOpsEnd, rows, fInvalid);
            if (fGoOn) {
                fInvalid = e.fInvalid;
                fGoOn = e.result || !e.fFileOpen;
                if (e.result) m_pList->EndFile(rows.dir, rows.nDir, rows.names, e.fd);
            }
            if (m_hooks.fnAfterFile) fGoOn = m_hooks.fnAfterFile(rows.path, fGoOn, fInvalid);
            if (!fGoOn) {
                // This text's rows are listed (in part): its work file stays.
                ++item.iEventsDone;
                return FALSE;
            }
            iMemberStart = item.iEventsDone + 1;
            break;
        }
        }
    }
    return TRUE;
}

BOOL CSearchPool::FReplay(Item& item, bool fPart, bool& fInvalid) {
    Rows rows;
    rows.path = item.path.c_str();
    rows.fd = &item.fd;
    if (!FReplayOps(item, fPart ? 0 : item.iReplayed, item.ops.size(), rows, fInvalid)) return FALSE;
    if (fPart) return TRUE;
    fInvalid = item.fInvalid;
    return item.result || !item.fFileOpen;
}

// The engine's calls as the one-thread run makes them on the list, with the
// data its buffer gave at each. The first refusal ends the file and the run,
// as it ends the engine's scan there.
BOOL CSearchPool::FReplayOps(const Item& item, size_t iFrom, size_t iTo, const Rows& r, bool& fInvalid) {
    CFindList& list = *m_pList;
    CHitMarks* pMarks = list.HitMarks();
    auto rows = [&] { return list.GetEntryArray()->GetCount(); };
    for (size_t i = iFrom; i < iTo; ++i) {
        const Op& op = item.ops[i];
        BOOL ok = TRUE;
        switch (op.kind) {
        case OpKind::File:
            if (pMarks) pMarks->NewFile();
            ok = r.names ? list.FAddFileEntry(r.dir, r.nDir, r.names, r.works, *r.fd, *m_pfNewPath, op.rl)
                         : list.FAddFileEntry(r.path, *r.fd, *m_pfNewPath, op.rl);
            break;
        case OpKind::Hit: {
            const uint64_t nAppended = list.RowsAppended();
            const char* text = op.fText ? item.text.c_str() + op.iText : nullptr;
            ok = list.FAddLineEntry(r.path, int32_t(uint32_t(uint64_t(op.lFilePos))), op.lLine, text, op.rl);
            if (ok && pMarks) {
                // A new row (the table may have let go of older ones for it).
                if (list.RowsAppended() != nAppended) pMarks->NewRow(rows() - 1, op.lLineStart, op.lFileLineStart);
                pMarks->AddMatch(op.lPos, op.lEnd);
            }
            break;
        }
        case OpKind::Verdict:
            if (pMarks) pMarks->CloseRow();
            ok = list.FAddListFromTempList(*m_pfNewPath, op.rl);
            if (pMarks) pMarks->Truncate(rows());
            break;
        case OpKind::DeleteLast:
            list.DeleteLastOneOfList();
            break;
        }
        if (!ok) {
            fInvalid = op.fInvalid;
            return FALSE;
        }
    }
    return TRUE;
}

CSearchPool::Worker* CSearchPool::TakeSleeper(const std::unique_lock<std::mutex>& lk) {
    KORVEL_ASSERT_HELD(lk, m_lock);
    if (m_sleepers.empty()) return nullptr;
    Worker* w = m_sleepers.back();
    m_sleepers.pop_back();
    KORVEL_ASSERT(w->fAsleep);
    w->fAsleep = false;
    return w;
}

void CSearchPool::WakeAll(const std::unique_lock<std::mutex>& lk) {
    // Notified under the lock: a worker woken goes on only once it is let go.
    while (Worker* w = TakeSleeper(lk)) w->cv.notify_one();
}

bool CSearchPool::Hold() {
    std::unique_lock<std::mutex> lk(m_lock);
    m_fHeld = true;
    const bool fBusy = m_sleepers.size() < m_workers.size();
    m_fUiWaiting = true;
    m_cvDone.wait(lk, [&] { return m_sleepers.size() == m_workers.size(); });
    m_fUiWaiting = false;
    return fBusy;
}

void CSearchPool::Release() {
    std::unique_lock<std::mutex> lk(m_lock);
    m_fHeld = false;
    if (m_iClaim < m_items.size()) WakeAll(lk);
}

void CSearchPool::WorkerLoop(Worker& w) {
    for (;;) {
        Item* item = nullptr;
        Worker* wake = nullptr;
        {
            std::unique_lock<std::mutex> lk(m_lock);
            for (;;) {
                while (m_iClaim < m_items.size() && m_items[m_iClaim]->state != State::Queued) ++m_iClaim;
                if (m_fQuit || (!m_fHeld && m_iClaim < m_items.size())) break;
                w.fAsleep = true;
                m_sleepers.push_back(&w);
                // The committer holding the workers waits for the last one.
                if (m_fHeld && m_fUiWaiting && m_sleepers.size() == m_workers.size()) m_cvDone.notify_one();
                w.cv.wait(lk, [&] { return !w.fAsleep; });
            }
            if (m_fQuit) return;
            item = m_items[m_iClaim++].get();
            KORVEL_ASSERT(item->state == State::Queued && !item->action);
            item->state = State::Working;
            // Another worker when those at work fall behind.
            const size_t nBusy = m_workers.size() - m_sleepers.size();
            if (m_items.size() - m_iClaim >= kWakeBatch * (nBusy + 1) / 2) wake = TakeSleeper(lk);
        }
        if (wake) wake->cv.notify_one();
        if (!m_fStop.load(std::memory_order_relaxed)) RunItem(w, *item);
        bool fWake;
        {
            std::lock_guard<std::mutex> g(m_lock);
            KORVEL_ASSERT(item->state == State::Working);
            item->state = State::Done;
            fWake = m_fUiWaiting;
        }
        if (fWake) m_cvDone.notify_one();
    }
}

void CSearchPool::RunItem(Worker& w, Item& item) {
    // The item's edge: whatever its work throws, the item is marked done
    // (by the caller) with the exception, so that the committer, and
    // Abandon, which wait for it, are not left waiting.
    RunGuarded([&] { SearchItem(w, item); }, [&](RunFault) {
        item.error = std::current_exception();
        // The worker's buffer and conversion step ready for its next item;
        // what they throw now cannot be reported better than the first.
        RunGuarded(
            [&] {
                w.rb.CloseReadFile();
                if (item.fArchive) {
                    w.trans.Abandon(w.td);
                    w.td.m_pWalkFile = nullptr;
                }
            },
            [](RunFault) {});
        // The record stays until the item is let go of: the work files it
        // names go then.
    });
}

void CSearchPool::SearchItem(Worker& w, Item& item) {
    // A test makes the work fail here, before any guard of its own.
    if (ItemHookFn fn = g_fnItemHook.load(std::memory_order_relaxed)) fn(item.path.c_str());
    if (item.fArchive) {
        SearchArchive(w, item);
        return;
    }
    try {
        w.io.Begin(&item.ops, &item.text, m_cbRecordMax, m_iLineLen, &m_lock, &item.fShareAsked, &item.fShared,
                   &m_cbRecords, &item.cbCounted);
        if (w.rb.SetReadFile(item.path.c_str()) != 1) {
            // Not opened: the run asks about it, the one-thread way.
            item.fSearchHere = true;
            return;
        }
        if (item.fd.statusPending) {
            DosFillStatus(item.fd, w.rb.m_pReadFile->OpenStatus());
            item.fd.statusPending = false;
        }
        item.result = w.grep.m_pEngin->FDoGrep();
        item.fInvalid = w.rb.FInvalid();
        item.fFileOpen = w.rb.FFileOpen();
        if (w.rb.FErrorDeferred() || w.io.FOverflow()) item.fSearchHere = true;
        w.rb.CloseReadFile();
    } catch (...) {
        // Out of memory or a failed read: the run tries the file itself and
        // meets what the one-thread run meets.
        item.fSearchHere = true;
        w.rb.CloseReadFile();
    }
    if (item.fSearchHere) {
        std::lock_guard<std::mutex> g(m_lock);
        ReleaseRecord(item);
    }
}

void CSearchPool::SearchArchive(Worker& w, Item& item) {
    bool fHere = false;
    w.io.Begin(&item.ops, &item.text, std::max(m_cbRecordMax, kArchiveRecordMax), m_iLineLen, &m_lock,
               &item.fShareAsked, &item.fShared, &m_cbRecords, &item.cbCounted);
    w.events.Begin(&item.events);
    w.walk.m_strPath = item.path.c_str();
    w.td.m_pWalkFile = &w.walk;
    // Member names that would need new stand-in codes send the archive
    // back to the run's thread.
    const NoStandinAdditions noAdditions;
    FStandinRefused();
    TakeShortage();
    const int16_t opt = vpFindOption ? vpFindOption->optFTRemain : CFindOption::kRemainNone;
    try {
        for (BOOL f = w.trans.FFirst(w.td); f; f = w.trans.FNext(w.td)) {
            if (!w.td.m_fConverted) {
                fHere = true; // not read as an archive after all
                break;
            }
            item.arcDir = w.td.m_file.m_strPath.Data();
            // The member's pane as the run shows it when its turn comes.
            w.events.Pane(w.td.m_strNames.Data());
            ArcEvent m;
            m.kind = ArcEvent::Kind::Member;
            m.text = w.td.m_fileWork.m_strPath.Data();
            m.names = w.td.m_strNames.Data();
            m.works = w.td.m_strWorks.Data();
            m.fd = w.td.m_fdMember;
            m.iOpsBegin = item.ops.size();
            ArcEvent* pm = w.events.Add(std::move(m));
            if (!pm) {
                fHere = true;
                break;
            }
            const size_t iMember = item.events.size() - 1;
            w.io.NextFile();
            const int fdText = w.td.m_fdText;
            if (w.rb.SetReadFile(w.td.m_fileWork.m_strPath.Data(), fdText) != 1) {
                fHere = true;
                break;
            }
            const int result = w.grep.m_pEngin->FDoGrep();
            ArcEvent& done = item.events[iMember];
            done.result = result;
            done.fInvalid = w.rb.FInvalid();
            done.fFileOpen = w.rb.FFileOpen();
            done.iOpsEnd = item.ops.size();
            const bool fTrouble = w.rb.FErrorDeferred() || w.io.FOverflow();
            w.rb.CloseReadFile();
            // A work file written for the search alone goes after it, as on
            // one thread (those kept for their hits never come here).
            if (fdText < 0 && opt == CFindOption::kRemainNone) RemoveWorkText(w.td.m_fileWork);
            if (fTrouble) {
                fHere = true;
                break;
            }
            if (m_fStop.load(std::memory_order_relaxed)) break;
        }
    } catch (...) {
        // Out of memory or a failed read: the run reads the archive itself.
        fHere = true;
        w.rb.CloseReadFile();
    }
    // So does a member the reader met no memory or descriptor for.
    if (FStandinRefused() || w.io.FOverflow() || TakeShortage()) fHere = true;
    w.trans.Abandon(w.td);
    w.td.m_pWalkFile = nullptr;
    if (fHere) {
        item.fSearchHere = true;
        std::lock_guard<std::mutex> g(m_lock);
        ReleaseRecord(item);
    }
}
