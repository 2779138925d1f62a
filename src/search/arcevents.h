// SPDX-License-Identifier: GPL-3.0-or-later
// The run's own answer to the conversion layer's effects (CArcEvents): the
// status pane, the result list's log and hit-line count, the user's poll.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include "archive/filetran.h"

// The panes, the list's log and line count, and the message queue polled
// (Esc, Stop, Ctrl-C) at most a few times a second.
class ArcRunEvents : public CArcEvents {
public:
    void Pane(std::string text) override;
    void Log(const char* pszShown, const char* pszReason, bool fFault) override;
    bool FStop(bool fNow) override;
    int32_t Lines() override;

private:
    std::chrono::steady_clock::time_point m_lastPoll;
};

// Notes in the search log "<path> ：<reason>" for an archive member passed
// over (pszShown names it in the row's form, archive;member).
void LogArcLine(const char* pszShown, const char* pszReason);
