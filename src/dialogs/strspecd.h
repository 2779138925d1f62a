// SPDX-License-Identifier: GPL-3.0-or-later
// CStrSpecDlg: the "検索手法設定" dialog of the find dialog's search-method
// button. It edits a working copy of the search methods: the list of names
// (an attribute list editor, the last method cannot be deleted) and, on two
// tabs for Japanese and English text, the attributes of the selected
// method; the tab shown is the method's kind, and switching the tab changes
// it. OK copies the working copy into the caller's methods and writes them
// to KORVEL.INI; Cancel leaves both as they were.
#pragma once
#include <memory>
#include "dialogs/parentdl.h"

class CStrSpec;
class CEdStrAttr;

class CStrSpecDlg : public CParentDlg {
public:
    enum { IDD = 214, IDC_LIST = 484, IDC_PAGE = 384, IDD_FIRST_PAGE = 215 };

    explicit CStrSpecDlg(wxWindow* parent);
    ~CStrSpecDlg() override;
    void Initialize(CStrSpec* p) { m_pSource = p; }

    BOOL UpdateData(int fSave) override;
    int DrawCaption(wxDC& dc, int nTab, const TABRECT& rc) override;
    void OnOK() override;
    // The list editor's notices: 1 before the selection or list changes,
    // 0 after.
    void OnSelchangeEslList(int code);

    CEdStrAttr* m_pEdList = nullptr;
    CStrSpec* m_pSource = nullptr;
    std::unique_ptr<CStrSpec> m_pWork;
    int16_t m_fListTransfer = 1;

protected:
    CChildDlg* NewPage(int nTab) override;
    int PagePlaceholder() const override { return IDC_PAGE; }

private:
    void OnInitDialog(wxInitDialogEvent& ev);
    // The tab of the selected method's kind: 1 for English text.
    int TabOfSelection() const;
    void ShowSelectedPage();
};
