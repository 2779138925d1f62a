// SPDX-License-Identifier: GPL-3.0-or-later
// CFileTransDlg: the options dialog's file conversion page: which archive
// kinds are searched inside (one check box per kind of the table below,
// enabled only while that kind can be read), the work directory for
// extracted files (shown as our private folder when none is set; it must
// exist, message 663) with the folder of Korvel's own inside it where the
// files go (shown as it is typed), what stays there: the smallest work
// area, the members with hits, or everything, and the most a run's work
// files may take together (in MB on the page; the option is in bytes). The
// work directory takes effect at the next start.
#pragma once
#include <cstddef>
#include <cstdint>
#include "dialogs/childdlg.h"

class CFindOption;
class wxCheckBox;
class wxRadioButton;
class wxStaticText;
class wxString;
class wxTextCtrl;

// One archive kind offered on the page: its kind (EXT_TYPE), check box id
// and label, and the option that switches it.
struct ARCKIND_ROW {
    int iExtType;
    int id;
    const char* label;
    int16_t CFindOption::*option;
};
const ARCKIND_ROW* ArchiveKindTable(size_t& count);

class CFileTransDlg : public CChildDlg {
public:
    enum { IDD = 208, IDC_WORKPATH = 434, IDC_MINIMUM = 435, IDC_SPEED = 436, IDC_KEEPALL = 440,
           IDC_WORKROOT = 441, IDC_BUDGET = 442 };
    explicit CFileTransDlg(wxWindow* pParent);
    BOOL UpdateData(CFindOption& o);
    // 0 (after message 663) when the work directory does not exist.
    BOOL RetrieveData(CFindOption& o);

protected:
    void BuildControls() override;
    // The line under the work directory: where the files go for its text.
    void ShowWorkRoot();

private:
    wxCheckBox* m_pKind[8] = {};
    wxTextCtrl* m_pWorkPath = nullptr;
    wxRadioButton* m_pMinimum = nullptr;
    wxRadioButton* m_pSpeed = nullptr;
    wxRadioButton* m_pKeepAll = nullptr;
    wxStaticText* m_pWorkRoot = nullptr;
    wxTextCtrl* m_pBudget = nullptr;
    // The budget as loaded (bytes) and as first shown: kept as it was when
    // the field is left unchanged.
    int64_t m_cbBudgetLoaded = 0;
    wxString m_strBudgetShown;
};
