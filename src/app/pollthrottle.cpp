// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/pollthrottle.h"

bool CPollThrottle::FQueueDue(Clock::time_point now) {
    if (now - m_tLastPoll < kPollInterval) return false;
    m_tLastPoll = now;
    return true;
}

bool CPollThrottle::FPanesDue(Clock::time_point now) {
    if (now - m_tLastPanes < kPaneInterval) return false;
    m_tLastPanes = now;
    return true;
}
