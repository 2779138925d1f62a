// SPDX-License-Identifier: GPL-3.0-or-later
// CFindLog: the text log of the last search (what the search run and the
// message routines report while searching). Lines end with "\r\n". The
// result list embeds the one instance; the text is saved in tag files. The
// desktop's log dialog shows and edits the text through GetLog/SetLog.
#pragma once
#include "platform/archive.h"
#include "platform/pstring.h"
#include "platform/types.h"

class CFindLog {
public:
    CFindLog() = default;

    // With fSpace, one space first; then the text (CP932).
    void AddLogString(const char* text, int fSpace);
    // AddLogString, then "\r\n".
    void AddLogLine(const char* text, int fSpace);
    void ResetLog() { m_strLog.Empty(); }
    // The log text as one string.
    void Serialize(CArchive& ar);

    const CString& GetLog() const { return m_strLog; }
    void SetLog(const CString& s) { m_strLog = s; }

    CString m_strLog;
};
