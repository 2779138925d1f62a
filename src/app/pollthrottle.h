// SPDX-License-Identifier: GPL-3.0-or-later
// How often a running search looks at the event queue: the poll hook is
// called for every block and file, but the queue is read at most every few
// milliseconds, and the status panes and rows are brought up to date less
// often still (each costs more than the search between two polls).
#pragma once
#include <chrono>

class CPollThrottle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kPollInterval = std::chrono::milliseconds(4);
    static constexpr auto kPaneInterval = std::chrono::milliseconds(60);

    // A search starts at `now`: both intervals count from there.
    void Restart(Clock::time_point now) { m_tLastPoll = m_tLastPanes = now; }
    // Whether a poll at `now` reads the event queue; true counts it as read.
    bool FQueueDue(Clock::time_point now);
    // Whether the panes are shown again at `now`; true counts them as shown.
    bool FPanesDue(Clock::time_point now);

private:
    Clock::time_point m_tLastPoll;
    Clock::time_point m_tLastPanes;
};
