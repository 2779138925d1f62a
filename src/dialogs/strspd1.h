// SPDX-License-Identifier: GPL-3.0-or-later
// CStrSpecDlg1: the search method dialog's page for Japanese (double-byte)
// text, bound to one method's attributes (STRSPEC_ATTR). The controls of
// attributes that matching does not use, or that do not apply to the
// page's kind of text, are created hidden and disabled; their values pass
// through unchanged. Writing back sets the page's kind ("1" here).
#pragma once
#include "dialogs/childdlg.h"
#include "search/strspec.h"

class wxCheckBox;
class wxTextCtrl;

class CStrSpecDlg1 : public CChildDlg {
public:
    enum { IDD = 215, IDC_CASE = 359, IDC_WIDTH = 360, IDC_KANA = 361, IDC_SPACE = 362, IDC_TAB = 363,
           IDC_LINEBREAK = 364, IDC_OTHER = 366, IDC_WORD = 367, IDC_NONBREAKING = 368 };
    // The longest text of the other characters to ignore, in characters.
    static constexpr int kMaxOther = 200;

    explicit CStrSpecDlg1(wxWindow* pParent);
    // Decodes an attribute string into the page and shows it.
    BOOL UpdateData(const CString& attr);
    // Writes the page's attribute string; 0 (after a message) for other
    // characters without a Shift-JIS form.
    BOOL RetrieveData(CString& attr);

    STRSPEC_ATTR m_attr;

protected:
    CStrSpecDlg1(UINT nIDTemplate, wxWindow* pParent);
    void BuildControls() override;
    // Whether a control is shown on this page.
    virtual bool FShown(int id) const;
    virtual char Kind() const { return '1'; }

private:
    wxCheckBox* m_pCheck[8] = {};
    wxTextCtrl* m_pOther = nullptr;
};
