// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include "app/pollthrottle.h"

namespace {

using Clock = CPollThrottle::Clock;
using std::chrono::milliseconds;

TEST(PollThrottleTest, TheQueueAndThePanesWaitForTheirIntervals) {
    const Clock::time_point t0 = Clock::now();
    CPollThrottle poll;
    poll.Restart(t0);
    // Within the first interval nothing is due, from its end on the queue is.
    EXPECT_FALSE(poll.FQueueDue(t0));
    EXPECT_FALSE(poll.FQueueDue(t0 + milliseconds(3)));
    EXPECT_TRUE(poll.FQueueDue(t0 + milliseconds(4)));
    // Counted from the poll that read it, not from the start.
    EXPECT_FALSE(poll.FQueueDue(t0 + milliseconds(7)));
    EXPECT_TRUE(poll.FQueueDue(t0 + milliseconds(8)));

    EXPECT_FALSE(poll.FPanesDue(t0 + milliseconds(59)));
    EXPECT_TRUE(poll.FPanesDue(t0 + milliseconds(60)));
    EXPECT_FALSE(poll.FPanesDue(t0 + milliseconds(100)));
    EXPECT_TRUE(poll.FPanesDue(t0 + milliseconds(120)));

    // A new search counts from its own start.
    poll.Restart(t0 + milliseconds(1000));
    EXPECT_FALSE(poll.FQueueDue(t0 + milliseconds(1002)));
    EXPECT_FALSE(poll.FPanesDue(t0 + milliseconds(1050)));
    EXPECT_TRUE(poll.FPanesDue(t0 + milliseconds(1060)));
}

} // namespace
