// SPDX-License-Identifier: GPL-3.0-or-later
// COptionDlg: the "オプション設定" dialog of the Options command. It edits
// the program options through five tabbed pages (search, display list,
// launch, metacharacters, file conversion) on a private working copy, which
// never writes the profile itself. OK takes the page's data, copies the
// working copy into the options, writes them to KORVEL.INI and re-renders
// the result list; Cancel leaves the options and the profile untouched.
#pragma once
#include <memory>
#include "dialogs/parentdl.h"

class CFindOption;
class CFindList;
class wxTextCtrl;

class COptionDlg : public CParentDlg {
public:
    enum { IDD = 203, IDC_PAGE = 483, IDD_FIRST_PAGE = 204, kTabs = 5 };

    explicit COptionDlg(wxWindow* parent);
    ~COptionDlg() override;
    // The options to edit, and the result list to re-render after OK (none
    // for no list).
    void Initialize(CFindOption* pOption, CFindList* pList = nullptr);

    BOOL UpdateData(int fSave) override;
    int DrawCaption(wxDC& dc, int nTab, const TABRECT& rc) override;
    void OnOK() override;

    CFindOption* m_pOption = nullptr;
    std::unique_ptr<CFindOption> m_pWorkOption;

protected:
    CChildDlg* NewPage(int nTab) override;
    int PagePlaceholder() const override { return IDC_PAGE; }

private:
    void OnInitDialog(wxInitDialogEvent& ev);
    CFindList* m_pList = nullptr;
};

// Copies what the options dialog edits and keeps: flags, read size, the
// two lists, the editor, the display, placement and conversion values and
// the metacharacter set (strings and levels).
void CopyOptions(const CFindOption& from, CFindOption& to);

// Reads an integer from an edit box within lo to hi; false after the
// platform's message (focus on the box, its text selected).
bool ReadIntField(wxTextCtrl* edit, long lo, long hi, long& value);

// Writes the options and their metacharacter set to the profile; false
// after message 626 when a write failed (the values stay in effect).
bool SaveOptionsProfile(CFindOption& option);
