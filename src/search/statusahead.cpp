// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/statusahead.h"

#include "platform/checks.h"
#include "platform/hostpath.h"
#include "platform/shortage.h"

namespace {

constexpr size_t kNone = ~size_t(0);

} // namespace

CStatusAhead::CStatusAhead() = default;

CStatusAhead::~CStatusAhead() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_fQuit = true;
        ++m_nWakes;
    }
    m_cvWork.notify_all();
    for (CThreadReserve::Handle& t : m_threads) t.Join();
}

BOOL CStatusAhead::FStart(int nThreads, std::vector<std::string> paths, unsigned mask) {
    if (!m_threads.empty() || nThreads < 1) return FALSE;
    m_paths = std::move(paths);
    m_mask = mask;
    m_rows.resize(kAheadMax);
    try {
        for (int i = 0; i < nThreads; ++i) m_threads.push_back(CThreadReserve::Run([this] { Loop(); }));
    } catch (const std::exception&) {
        // Fewer threads than asked for; none: the run asks alone.
    }
    return m_threads.empty() ? FALSE : TRUE;
}

size_t CStatusAhead::Claim(const Held& lk) {
    KORVEL_ASSERT_HELD(lk, m_lock);
    if (m_iClaim >= m_paths.size() || m_iClaim >= m_iTake + kAheadMax) return kNone;
    // The slot was freed by the run's take of the path kAheadMax before.
    KORVEL_ASSERT(m_rows[m_iClaim % kAheadMax].state == State::Free);
    m_rows[m_iClaim % kAheadMax].state = State::Asking;
    return m_iClaim++;
}

bool CStatusAhead::FWakeWanted(const Held& lk) const {
    KORVEL_ASSERT_HELD(lk, m_lock);
    // A wake-up costs about as much as a few answers: only when the threads
    // find half the bound to do.
    return m_nIdle > 0 && m_iClaim < m_paths.size() && m_iClaim < m_iTake + kAheadMax / 2;
}

void CStatusAhead::Loop() {
    // The lookups of the paths keep their directory handles.
    DosFindListingScope scope;
    const NoStandinAdditions noAdditions;
    std::unique_lock<std::mutex> lk(m_lock);
    for (;;) {
        size_t i;
        while (!m_fQuit && (i = Claim(lk)) == kNone) {
            ++m_nIdle;
            const unsigned wakes = m_nWakes;
            m_cvWork.wait(lk, [&] { return m_nWakes != wakes; });
        }
        if (m_fQuit) return;
        // Written before the threads began, read only since.
        const std::string& path = m_paths[i];
        lk.unlock();
        Pass pass;
        bool fOk;
        try {
            FStandinRefused();
            pass.fFound = DosFindFirst(path, m_mask, pass.fd);
            fOk = !FStandinRefused() && (pass.fFound || !FShortageError(pass.fd.error));
        } catch (...) {
            fOk = false;
        }
        if (!fOk) pass = Pass();
        lk.lock();
        Row& r = m_rows[i % kAheadMax];
        KORVEL_ASSERT(r.state == State::Asking);
        r.pass = std::move(pass);
        r.state = fOk ? State::Done : State::Redo;
        if (m_fRunWaits) m_cvDone.notify_all();
    }
}

bool CStatusAhead::FTake(const char* pszPath, Pass& out) {
    std::unique_lock<std::mutex> lk(m_lock);
    const size_t j = m_iTake;
    if (j >= m_paths.size()) return false;
    bool fAnswered = false;
    if (j >= m_iClaim) {
        // Not begun: asked here, and by no thread.
        m_iClaim = j + 1;
    } else {
        Row& r = m_rows[j % kAheadMax];
        if (r.state == State::Asking) {
            m_fRunWaits = true;
            m_cvDone.wait(lk, [&] { return r.state != State::Asking; });
            m_fRunWaits = false;
        }
        // A path other than the one asked for is asked for again.
        if (r.state == State::Done && m_paths[j] == pszPath) {
            out = std::move(r.pass);
            fAnswered = true;
        }
        r.pass = Pass();
        r.state = State::Free;
    }
    // The slot is free for the path kAheadMax further on.
    ++m_iTake;
    const bool fWake = FWakeWanted(lk);
    if (fWake) {
        m_nIdle = 0;
        ++m_nWakes;
    }
    lk.unlock();
    if (fWake) m_cvWork.notify_all();
    return fAnswered;
}
