// SPDX-License-Identifier: GPL-3.0-or-later
// CDelPromptDlg: the desktop's confirmation before each file when a folder
// tree is removed with prompting ("次のファイルを削除しますか？"). OK
// deletes the file (6), Cancel keeps it (7), "全削除" deletes it and the
// rest of its folder without asking (5).
#pragma once
#include <wx/stattext.h>
#include "app/uiutil.h"
#include "files/dfile.h"

class CDelPromptDlg : public CModalDialog, public CDelPrompt {
public:
    enum { IDC_FILENAME = 821, IDC_DELALL = 820 };

    explicit CDelPromptDlg(wxWindow* parent);

    void SetFileName(const char* pszFileName) override;
    int DoModal() override;

    void OnOK() { Finish(DELPROMPT_OK); }
    void OnCancel() { Finish(DELPROMPT_CANCEL); }
    void OnDelAll() { Finish(DELPROMPT_DELALL); }

private:
    wxStaticText* m_pName;
};
