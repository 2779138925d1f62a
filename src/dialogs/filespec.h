// SPDX-License-Identifier: GPL-3.0-or-later
// CFileSpecDlgWnd: the window of the file condition dialog ("ファイル条件").
// It edits the find dialog's file conditions (CFileSpecDlg): the five file
// kinds and the date condition (none, today, yesterday, this week, or a
// typed window of start and end date and time). OK checks the entries and
// keeps the dialog open with a message when they cannot be taken; Cancel
// restores every value the dialog showed when it opened.
#pragma once
#include <ctime>
#include <functional>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include "app/uiutil.h"

class CFileSpecDlg;

class CFileSpecDlgWnd : public CModalDialog {
public:
    enum {
        IDC_OF_SYSFILE = 378, IDC_OF_HIDEFILE = 379, IDC_OF_PROGFILE = 380, IDC_OF_DOCFILE = 381,
        IDC_OF_OTHERFILE = 382, IDC_OF_NOTIME = 473, IDC_OF_TODAY = 474, IDC_OF_YESTERDAY = 475,
        IDC_OF_THISWEEK = 476, IDC_OF_SETDAY = 477, IDC_OF_FROMDATE = 478, IDC_OF_FROMTIME = 480,
        IDC_OF_TODATE = 481, IDC_OF_TOTIME = 482,
    };

    CFileSpecDlgWnd(wxWindow* parent, CFileSpecDlg& state);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    void OnOK();
    void OnCancel();
    void OnPreset(int id);
    void EnableTimeCtr(bool fEnable);

    // The clock the dialog reads (tests set a fixed one).
    static void SetClock(std::function<time_t()> fn);

    wxCheckBox* KindCheck(int i) const { return m_pKind[i]; }
    wxRadioButton* ModeRadio(int i) const { return m_pMode[i]; }
    wxTextCtrl* TimeField(int i) const { return m_pTime[i]; }

private:
    void OnInitDialog(wxInitDialogEvent& ev);
    void OnChangeTimeCtr();
    static time_t Now();

    CFileSpecDlg& m_state;
    wxCheckBox* m_pKind[5];    // system, hidden, program, document, other
    wxRadioButton* m_pMode[5]; // none, today, yesterday, this week, any
    wxTextCtrl* m_pTime[4];    // from date, from time, to date, to time
    bool m_fSetting = false;
};
