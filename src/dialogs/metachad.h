// SPDX-License-Identifier: GPL-3.0-or-later
// CMetaCharsDlg: the options dialog's metacharacter page. Thirteen boxes
// respell the slots of the keyword language, two buttons load the standard
// and the basic-like set. Writing back validates the set as the core does
// (MetaCharsDataCheck) and also refuses blanks and two slots spelt alike, so
// no set that the profile cannot keep or that confuses the keyword language
// reaches a search: message 650 with the focus on the first bad box.
#pragma once
#include "dialogs/childdlg.h"
#include "search/metachar.h"

class CFindOption;
class wxTextCtrl;

class CMetaCharsDlg : public CChildDlg {
public:
    enum { IDD = 207, IDC_FIRST_BOX = 387, IDC_STANDARD = 400, IDC_BASIC = 401 };
    explicit CMetaCharsDlg(wxWindow* pParent);
    BOOL UpdateData(CFindOption& o);
    BOOL RetrieveData(CFindOption& o);
    void OnClickedMetaStndard();
    void OnClickedMetaBasic();

    wxTextCtrl* Box(int slot) const { return m_pBox[slot]; }

    STRSPEC_METACHARS m_meta;

protected:
    void BuildControls() override;

private:
    void ShowMeta();
    wxTextCtrl* m_pBox[MC_MAX] = {};
};

// 0 when the set is valid, else the number (slot + 1) of the first bad
// slot: MetaCharsDataCheck, then a blank or control character in a slot, or
// a slot spelt like an earlier one.
int MetaCharsPageCheck(STRSPEC_METACHARS& meta);
