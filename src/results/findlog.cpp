// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/findlog.h"

void CFindLog::AddLogString(const char* text, int fSpace) {
    if (fSpace) m_strLog += ' ';
    m_strLog += text;
}

void CFindLog::AddLogLine(const char* text, int fSpace) {
    AddLogString(text, fSpace);
    m_strLog += "\r\n";
}

void CFindLog::Serialize(CArchive& ar) {
    if (ar.IsStoring()) ar << m_strLog;
    else ar >> m_strLog;
}
