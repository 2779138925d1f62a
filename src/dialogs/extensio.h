// SPDX-License-Identifier: GPL-3.0-or-later
// CExtensionsDlg: the options dialog's launch page: loading the state at
// exit automatically, the editor program (typed or chosen with the file
// chooser) and the editors' start parameters for jumping to a hit line (a
// list editor of "PROGRAM.EXE parameter" entries).
#pragma once
#include "dialogs/childdlg.h"
#include "text/dstring.h"

class CFindOption;
class CEdStrList;
class wxCheckBox;
class wxTextCtrl;

class CExtensionsDlg : public CChildDlg {
public:
    enum { IDD = 206, IDC_DEFTAGAUTO = 425, IDC_EDITER = 822, IDC_EDITERBTN = 823 };
    explicit CExtensionsDlg(wxWindow* pParent);
    BOOL UpdateData(CFindOption& o);
    // 0 (after a message) for an editor path without a Shift-JIS form.
    BOOL RetrieveData(CFindOption& o);
    // "参照": the file chooser; a chosen program replaces the editor text.
    void OnEditerBtn();

    CEdStrList* m_pEdList = nullptr;

protected:
    void BuildControls() override;
    BOOL OnInitDialog() override;

private:
    wxCheckBox* m_pDefTagAuto = nullptr;
    wxTextCtrl* m_pEditer = nullptr;
};
