// SPDX-License-Identifier: GPL-3.0-or-later
// CMetaInputDlg: the keyword input helper "キーワード・エントリー". One tab
// registers and edits the named keywords (a list editor over a working
// copy of the list) with a keyword line into which an entry's reference is
// inserted; the other inserts metacharacters into the keyword line and
// explains them. Mode 1 (the keyword-registration command) offers the
// first tab only and hides the keyword line; mode 0 (the find dialog's
// "正規表現" switch) offers both. The caller's keyword and list change only
// on OK, and the list is then written to METASTR.INI.
#pragma once
#include <memory>
#include "dialogs/parentdl.h"
#include "platform/pstring.h"

class CMetaStringArray;
class wxTextCtrl;

class CMetaInputDlg : public CParentDlg {
public:
    enum { IDD = 220, IDC_PAGE = 483, IDC_KEYWORD = 442 };
    // The longest keyword line, in characters.
    static constexpr int kMaxKeyword = 256;

    explicit CMetaInputDlg(wxWindow* parent);
    ~CMetaInputDlg() override;
    void Initialize(CString* pstrKeyword, CMetaStringArray* pArray, int iMode);

    BOOL UpdateData(int fSave) override;
    int SelchangeTab(int nTab) override;
    int DrawCaption(wxDC& dc, int nTab, const TABRECT& rc) override;
    void OnOK() override;

    int16_t m_iMode = 0;
    CString* m_pstrCaller = nullptr;
    std::unique_ptr<CString> m_pstrWork;
    CMetaStringArray* m_pArrayCaller = nullptr;
    std::unique_ptr<CMetaStringArray> m_pArrayWork;

protected:
    CChildDlg* NewPage(int nTab) override;
    int PagePlaceholder() const override { return IDC_PAGE; }

private:
    void OnInitDialog(wxInitDialogEvent& ev);
};

// The keyword line of a helper page into a string; false after a message
// when it holds a character without a Shift-JIS form.
bool ReadKeywordLine(wxTextCtrl* line, CString& out);
// Makes a page's keyword line (442) with its "↑" control beside it, as the
// first row of the page's sizer.
class wxSizer;
wxTextCtrl* AddKeywordLine(wxWindow* page, wxSizer* sizer, wxWindow* input);
// Puts text into the keyword line at the caret in place of any selection.
void InsertIntoLine(wxTextCtrl* line, const wxString& text);
