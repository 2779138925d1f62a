// SPDX-License-Identifier: GPL-3.0-or-later
// The message functions: a string-table text shown in a message box with the
// program's caption, optionally after the information beep, and copied into
// the search log while a search runs. The message box and the beep go through
// the hooks of platform/uihooks.h; the search log and the option that keeps
// errors out of sight during a search are reached through the two hooks
// below, which the result list and the options install once they exist.
#pragma once
#include <functional>
#include "platform/types.h"

// Receives a CP932 text to append to the search log as one line; flag 1 puts
// a space in front of it. An empty function (the default) logs nothing.
using SearchLogHook = std::function<void(const char* textCp932, int flag)>;
void SetSearchLogHook(SearchLogHook fn);

// Answers whether errors during a search are only logged (option fNoErrDsp).
// An empty function (the default) answers false.
void SetNoErrDspQuery(std::function<bool()> fn);

// Shows the string id: logs it first when fLog is set; when fShow is set,
// beeps first when fBeep is set, shows it with the message-box type (buttons
// and icon) and returns the button pressed; otherwise returns IDOK (1). A
// missing string shows an empty text.
int BeepMessage(UINT nID, UINT nType, BOOL fBeep, BOOL fShow, BOOL fLog);
// BeepMessage (id, type, no beep, shown, not logged).
int Message(UINT nID, UINT nType);
// During a search (AppCore().m_fFinding): logged, and shown unless fNoErrDsp
// is on. Outside a search: shown, not logged.
int BeepMessageLog(UINT nID, UINT nType, BOOL fBeep);

// The same for a text the caller has already put together (CP932).
int BeepMessageText(const char* pszText, UINT nType, BOOL fBeep, BOOL fShow, BOOL fLog);
int BeepMessageLogText(const char* pszText, UINT nType, BOOL fBeep);
