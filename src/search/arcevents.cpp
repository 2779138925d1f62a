// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/arcevents.h"

#include "platform/appcore.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "results/findlist.h"
#include "search/ffile.h"
#include "text/dbcs.h"

void ArcRunEvents::Pane(std::string text) {
    MbsLower(text.data());
    SetPaneText(text.c_str(), 0);
}

void ArcRunEvents::Log(const char* pszShown, const char* pszReason, bool fFault) {
    LogArcLine(pszShown, pszReason);
    // Counted as a file that could not be read (korvel-find exits 2).
    if (fFault && vpcFind) ++vpcFind->m_readBuf.m_nFileErrors;
}

bool ArcRunEvents::FStop(bool fNow) {
    using Clock = std::chrono::steady_clock;
    if (!AppCore().m_fFinding) return true;
    const Clock::time_point now = Clock::now();
    if (!fNow && now - m_lastPoll < std::chrono::milliseconds(100)) return false;
    m_lastPoll = now;
    return FCheckEsc() != 0;
}

int32_t ArcRunEvents::Lines() { return vpFindList ? vpFindList->m_nLines : 0; }

void LogArcLine(const char* pszShown, const char* pszReason) {
    if (!vpFindList) return;
    vpFindList->m_FindLog.AddLogString(pszShown, 1);
    const char* fallback = LoadStringRes(IDS_LOG_CANNOT_EXPAND);
    std::string reason = pszReason && *pszReason ? pszReason : fallback ? fallback : "";
    // Reasons are given as the other log texts are, led by "："; one that
    // is not gets it.
    if (reason.compare(0, 2, "\x81\x46") != 0) reason = "\x81\x46" + reason;
    vpFindList->m_FindLog.AddLogLine(reason.c_str(), 1);
}
