// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/message.h"

#include <string>
#include <utility>

#include "platform/appcore.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"

namespace {

// A function-local static is built at its first use, so the hook can be set even during static
// initialisation.
SearchLogHook& LogHook() {
    static SearchLogHook hook;
    return hook;
}

std::function<bool()>& NoErrDspQuery() {
    static std::function<bool()> query;
    return query;
}

bool FNoErrDsp() {
    const auto& q = NoErrDspQuery();
    return q && q();
}

const char* TextOf(UINT nID) {
    const char* psz = LoadStringRes(nID);
    return psz ? psz : "";
}

} // namespace

void SetSearchLogHook(SearchLogHook fn) { LogHook() = std::move(fn); }
void SetNoErrDspQuery(std::function<bool()> fn) { NoErrDspQuery() = std::move(fn); }

int BeepMessageText(const char* pszText, UINT nType, BOOL fBeep, BOOL fShow, BOOL fLog) {
    if (!pszText) pszText = "";
    if (fLog && LogHook()) LogHook()(pszText, 1);
    if (!fShow) return IDOK;
    if (fBeep) MessageBeep(MB_ICONASTERISK);
    const char* pszCaption = AppCaption();
    return ShowMessageBox(pszText, pszCaption ? pszCaption : "", nType);
}

int BeepMessageLogText(const char* pszText, UINT nType, BOOL fBeep) {
    if (AppCore().m_fFinding) return BeepMessageText(pszText, nType, fBeep, !FNoErrDsp(), TRUE);
    return BeepMessageText(pszText, nType, fBeep, TRUE, FALSE);
}

int BeepMessage(UINT nID, UINT nType, BOOL fBeep, BOOL fShow, BOOL fLog) {
    return BeepMessageText(TextOf(nID), nType, fBeep, fShow, fLog);
}

int Message(UINT nID, UINT nType) { return BeepMessage(nID, nType, FALSE, TRUE, FALSE); }

int BeepMessageLog(UINT nID, UINT nType, BOOL fBeep) { return BeepMessageLogText(TextOf(nID), nType, fBeep); }
