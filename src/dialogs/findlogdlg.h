// SPDX-License-Identifier: GPL-3.0-or-later
// CFindLogDlg: the search log dialog ("検索ログ"). It shows the log text of
// the last search in an editable box; OK keeps the edits made in the box,
// Cancel drops them.
#pragma once
#include <wx/textctrl.h>
#include "app/uiutil.h"

class CFindLog;

class CFindLogDlg : public CModalDialog {
public:
    enum { IDC_LOG = 431 };

    CFindLogDlg(wxWindow* parent, CFindLog& log);

    void OnOK();
    void OnCancel() { Finish(wxID_CANCEL); }
    wxTextCtrl* LogBox() const { return m_pLog; }

private:
    CFindLog& m_log;
    wxTextCtrl* m_pLog;
};
