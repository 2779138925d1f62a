// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/threadreserve.h"

#include <condition_variable>
#include <mutex>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <vector>
#include "platform/checks.h"

// A job: its function, run once; `lock` guards fDone, and cvDone wakes
// whoever joins it.
struct CThreadReserve::Job {
    std::function<void()> fn;
    std::mutex lock;
    std::condition_variable cvDone;
    bool fDone = false;
};

namespace {

// One thread of the reserve: the job it runs, handed over under `lock`
// (which guards `job`; cv wakes the thread).
struct Slot {
    std::mutex lock;
    std::condition_variable cv;
    std::shared_ptr<CThreadReserve::Job> job;
};

struct Reserve {
    std::mutex lock; // guards `waiting`
    std::vector<Slot*> waiting;
};

// Never destroyed: threads wait on it until the process ends.
Reserve& TheReserve() {
    static Reserve* r = [] {
        auto* p = new Reserve;
        // Around a fork the list is held still; the child has none of the
        // parent's threads, so it forgets those that waited.
        pthread_atfork([] { TheReserve().lock.lock(); }, [] { TheReserve().lock.unlock(); },
                       [] {
                           Reserve& res = TheReserve();
                           res.waiting.clear();
                           res.lock.unlock();
                       });
        return p;
    }();
    return *r;
}

void ThreadLoop(Slot* slot) {
    // Signals are the threads' that start and end the process's work: one
    // sent to the process while they hold it back (a tag file being
    // written) must wait for them, not end the process here.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    Reserve& res = TheReserve();
    for (;;) {
        std::shared_ptr<CThreadReserve::Job> job;
        {
            std::unique_lock<std::mutex> lk(slot->lock);
            slot->cv.wait(lk, [&] { return slot->job != nullptr; });
            job = std::move(slot->job);
        }
        try {
            job->fn();
        } catch (...) {
        }
        job->fn = nullptr;
        {
            std::lock_guard<std::mutex> g(job->lock);
            KORVEL_ASSERT(!job->fDone);
            job->fDone = true;
            job->cvDone.notify_all();
        }
        job.reset();
        std::lock_guard<std::mutex> g(res.lock);
        res.waiting.push_back(slot);
    }
}

} // namespace

void CThreadReserve::Handle::Join() {
    if (!m_job) return;
    {
        std::unique_lock<std::mutex> lk(m_job->lock);
        m_job->cvDone.wait(lk, [&] { return m_job->fDone; });
    }
    m_job.reset();
}

CThreadReserve::Handle CThreadReserve::Run(std::function<void()> fn) {
    auto job = std::make_shared<Job>();
    job->fn = std::move(fn);
    Reserve& res = TheReserve();
    Slot* slot = nullptr;
    {
        std::lock_guard<std::mutex> g(res.lock);
        if (!res.waiting.empty()) {
            slot = res.waiting.back();
            res.waiting.pop_back();
        }
    }
    if (!slot) {
        auto fresh = std::make_unique<Slot>();
        fresh->job = job;
        std::thread(ThreadLoop, fresh.get()).detach();
        fresh.release(); // the thread's own, for the life of the process
        return Handle(job);
    }
    {
        std::lock_guard<std::mutex> g(slot->lock);
        // A thread in the reserve waits for its next job, so has none.
        KORVEL_ASSERT(!slot->job);
        slot->job = job;
    }
    slot->cv.notify_one();
    return Handle(job);
}
