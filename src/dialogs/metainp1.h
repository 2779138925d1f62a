// SPDX-License-Identifier: GPL-3.0-or-later
// CMetaInputDlg1: the keyword helper's registration page: the named
// keyword list editor (editing the helper's working list in place) and the
// keyword line, into which "↑" inserts the selected entry's reference
// ("[[name]]" with the standard set).
#pragma once
#include "dialogs/childdlg.h"
#include "platform/pstring.h"

class CEdStrList2;
class CMetaStringArray;
class wxButton;
class wxTextCtrl;

class CMetaInputDlg1 : public CChildDlg {
public:
    enum { IDD = 218, IDC_INPUT = 415 };
    explicit CMetaInputDlg1(wxWindow* pParent);
    // Shows the keyword and attaches the list; fListOnly hides the line.
    void ShowData(const CString& keyword, CMetaStringArray* pArray, bool fListOnly);
    // "↑": the selected entry's reference into the keyword line.
    void OnClickedInput();
    wxTextCtrl* Line() const { return m_pLine; }

    CEdStrList2* m_pEdList = nullptr;

protected:
    void BuildControls() override;
    BOOL OnInitDialog() override;

private:
    wxTextCtrl* m_pLine = nullptr;
    wxButton* m_pInput = nullptr;
};
