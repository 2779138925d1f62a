// SPDX-License-Identifier: GPL-3.0-or-later
// The search's thread reserve: jobs run and are joined, a thread whose job
// returned takes the next, its threads hold every signal back, and a child
// made by fork runs jobs on threads of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "search/threadreserve.h"

namespace {

TEST(ThreadReserve, JobsRunAndAThreadTakesTheNextOnceItsJobReturned) {
    std::atomic<int> ran{0};
    std::vector<CThreadReserve::Handle> jobs;
    for (int i = 0; i < 4; ++i) jobs.push_back(CThreadReserve::Run([&] { ++ran; }));
    for (auto& j : jobs) j.Join();
    EXPECT_EQ(4, ran.load());
    // One job after another: each joined before the next is handed over,
    // so threads of the reserve serve them again. A thread may still be on
    // its way back to the reserve when the next job comes (Join returns
    // when the job's function has), so the jobs may take turns among the
    // threads waiting; they need no thread of their own.
    std::set<std::thread::id> ids;
    for (int i = 0; i < 8; ++i) {
        std::thread::id id;
        CThreadReserve::Handle h = CThreadReserve::Run([&] { id = std::this_thread::get_id(); });
        h.Join();
        ids.insert(id);
    }
    EXPECT_LT(ids.size(), 8u);
    EXPECT_EQ(0u, ids.count(std::this_thread::get_id()));
    // A job that throws ends quietly and is joined as any other.
    CThreadReserve::Handle thrower = CThreadReserve::Run([] { throw 1; });
    thrower.Join();
    EXPECT_FALSE(thrower.Joinable());
}

TEST(ThreadReserve, ItsThreadsHoldEverySignalBack) {
    bool termHeld = false, intHeld = false;
    CThreadReserve::Handle h = CThreadReserve::Run([&] {
        sigset_t now;
        pthread_sigmask(SIG_SETMASK, nullptr, &now);
        termHeld = sigismember(&now, SIGTERM) == 1;
        intHeld = sigismember(&now, SIGINT) == 1;
    });
    h.Join();
    EXPECT_TRUE(termHeld);
    EXPECT_TRUE(intHeld);
}

TEST(ThreadReserve, AChildMadeByForkRunsJobsOnThreadsOfItsOwn) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer starts no thread in a child of a process with threads";
#endif
    // Threads wait in the reserve now; the child has none of them.
    CThreadReserve::Run([] {}).Join();
    const pid_t pid = fork();
    if (pid == 0) {
        std::atomic<int> ran{0};
        std::vector<CThreadReserve::Handle> jobs;
        for (int i = 0; i < 3; ++i) jobs.push_back(CThreadReserve::Run([&] { ++ran; }));
        for (auto& j : jobs) j.Join();
        _exit(ran == 3 ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    // A child that waited for a thread it does not have would never end.
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 1000 && !(ended = waitpid(pid, &status, WNOHANG) == pid); ++i) usleep(10000);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}

} // namespace
