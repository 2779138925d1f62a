// SPDX-License-Identifier: GPL-3.0-or-later
// COptionDlg2: the options dialog's display page: which rows and texts the
// result list shows, line numbers or byte positions, the drag-and-drop
// server and the limit of hit lines (50 to 2500).
#pragma once
#include "dialogs/childdlg.h"

class CFindOption;
class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;

class COptionDlg2 : public CChildDlg {
public:
    enum { IDD = 205, IDC_DIR = 498, IDC_FILE = 499, IDC_POSITION = 301, IDC_DISPDOC = 452, IDC_DRAGSERVER = 321,
           IDC_MAXLINES = 422, IDC_LINENUM = 459, IDC_BYTEPOS = 460 };
    explicit COptionDlg2(wxWindow* pParent);
    BOOL UpdateData(CFindOption& o);
    // 0 (after a message) for a line limit that is not 50 to 2500.
    BOOL RetrieveData(CFindOption& o);
    // The position check box: the radio pair follows it.
    void OnClickedOfPosition();

protected:
    void BuildControls() override;

private:
    wxCheckBox* m_pDir = nullptr;
    wxCheckBox* m_pFile = nullptr;
    wxCheckBox* m_pPosition = nullptr;
    wxCheckBox* m_pDispDoc = nullptr;
    wxCheckBox* m_pDragServer = nullptr;
    wxTextCtrl* m_pMaxLines = nullptr;
    wxRadioButton* m_pLineNum = nullptr;
    wxRadioButton* m_pBytePos = nullptr;
};
