// SPDX-License-Identifier: GPL-3.0-or-later
// CMetaInputDlg2: the keyword helper's input page: a button per
// metacharacter slot shows that slot's explanation and, while "↑" is
// ticked, inserts the slot's form of the set in effect into the keyword
// line (the operators between keywords with a blank on each side).
#pragma once
#include "dialogs/childdlg.h"
#include "platform/pstring.h"

class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

class CMetaInputDlg2 : public CChildDlg {
public:
    enum { IDD = 219, IDC_INPUT = 415, IDC_FIRST_SLOT = 387, IDC_INFO = 402, kHelpOffset = 213 };
    explicit CMetaInputDlg2(wxWindow* pParent);
    void ShowData(const CString& keyword);
    // A slot's button (id 387 + slot).
    void OnClickedSlot(int id);
    // The check box: a line selected as a whole is no longer replaced.
    void OnClickedMetaInput();
    wxTextCtrl* Line() const { return m_pLine; }

protected:
    void BuildControls() override;

private:
    void FocusKeepingSelection();
    wxTextCtrl* m_pLine = nullptr;
    wxCheckBox* m_pInput = nullptr;
    wxStaticText* m_pInfo = nullptr;
};
