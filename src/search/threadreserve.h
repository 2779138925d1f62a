// SPDX-License-Identifier: GPL-3.0-or-later
// CThreadReserve: the threads of the process's searches. A search's workers
// and listing threads run as jobs on them; a thread whose job has returned
// waits in the reserve for the next one instead of ending, since ending a
// thread releases its stack, which interrupts every core the process runs
// on (on a virtual machine that costs more than a small search), and the
// next search needs threads again. The reserve lives as long as the process
// and is never freed: its waiting threads end with it. In a child made by
// fork the reserve starts empty (its threads are the parent's). Its threads
// hold back every signal, which therefore reaches the process's own threads.
#pragma once
#include <functional>
#include <memory>

class CThreadReserve {
public:
    struct Job;
    // A job handed to a thread; Join waits until its function has returned.
    class Handle {
    public:
        Handle() = default;
        explicit Handle(std::shared_ptr<Job> job) : m_job(std::move(job)) {}
        void Join();
        bool Joinable() const { return m_job != nullptr; }

    private:
        std::shared_ptr<Job> m_job;
    };

    // Runs fn on a waiting thread of the reserve, or on a new one. An
    // exception of fn ends it quietly. Throws std::system_error when no
    // thread can be made (as std::thread does).
    static Handle Run(std::function<void()> fn);
};
