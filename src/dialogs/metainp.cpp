// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/metainp.h"
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include "dialogs/finddlg.h"
#include "dialogs/metainp1.h"
#include "dialogs/metainp2.h"
#include "platform/uihooks.h"
#include "search/metastr.h"
#include "text/message.h"

namespace {
wxString U(const char* s) { return wxString::FromUTF8(s); }
} // namespace

// out is written only on success, so a failed read keeps the earlier text.
bool ReadKeywordLine(wxTextCtrl* line, CString& out) {
    std::string cp;
    if (!ToCp(line->GetValue(), cp)) {
        ShowNoCp932Message(line);
        return false;
    }
    out = CString(cp);
    return true;
}

wxTextCtrl* AddKeywordLine(wxWindow* page, wxSizer* sizer, wxWindow* input) {
    auto* line = new wxTextCtrl(page, CMetaInputDlg::IDC_KEYWORD, wxEmptyString, wxDefaultPosition, wxSize(300, -1));
    line->SetMaxLength(CMetaInputDlg::kMaxKeyword);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(line, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(input, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(row, 0, wxEXPAND | wxALL, 8);
    return line;
}

// Replaces the selection, or inserts at the cursor when from equals to. A selection from 2 to 5
// replaced by four characters leaves the cursor at 6.
void InsertIntoLine(wxTextCtrl* line, const wxString& text) {
    long from = 0, to = 0;
    line->GetSelection(&from, &to);
    line->Replace(from, to, text);
    line->SetInsertionPoint(from + (long)text.length());
}

CMetaInputDlg::CMetaInputDlg(wxWindow* parent) : CParentDlg(parent, U("キーワード・エントリー")) {
    wxSize page = MeasurePages(2);
    int widest = 0;
    for (int i = 0; i < 2; ++i) widest = std::max(widest, GetTextExtent(ResText(616 + i)).GetWidth());
    // IncTo only enlarges: the page becomes at least three padded captions wide, for a widest
    // caption of 60 (60 + 16) * 3 = 228, and the 0 leaves its height alone.
    page.IncTo(wxSize((widest + 16) * 3, 0));
    auto* ph = new wxStaticText(this, IDC_PAGE, wxEmptyString, wxDefaultPosition, page);
    ph->SetMinSize(page);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->AddSpacer(GetCharHeight() * 5 / 3 + 10);
    top->Add(ph, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    Bind(wxEVT_INIT_DIALOG, &CMetaInputDlg::OnInitDialog, this);
}

CMetaInputDlg::~CMetaInputDlg() = default;

void CMetaInputDlg::Initialize(CString* pstrKeyword, CMetaStringArray* pArray, int iMode) {
    m_iMode = int16_t(iMode);
    // Both pointers are used again in OnOK, so the caller's objects must outlive the dialog.
    m_pstrCaller = pstrKeyword;
    m_pArrayCaller = pArray;
    m_pstrWork = std::make_unique<CString>();
    // A copy without a file: it never writes anything by itself.
    m_pArrayWork = std::make_unique<CMetaStringArray>(pArray);
}

void CMetaInputDlg::OnInitDialog(wxInitDialogEvent&) {
    ResetEnded();
    if (!m_pstrWork) Initialize(m_pstrCaller, m_pArrayCaller, m_iMode);
    if (m_pstrCaller) *m_pstrWork = *m_pstrCaller;
    ReplacePage(nullptr);
    CParentDlg::Initialize(IDC_PAGE, 2, 0);
    CentreOnParent();
    // The page has to be in place before UpdateData, which finds it through m_pChild.
    ReplacePage(NewPage(0));
    UpdateData(0);
    InvalidateTabs();
}

CChildDlg* CMetaInputDlg::NewPage(int nTab) {
    if (nTab == 0) return new CMetaInputDlg1(this);
    if (nTab == 1) return new CMetaInputDlg2(this);
    return nullptr;
}

// The type of the current page decides where the text goes; a nonzero fSave reads it into the
// working copy, 0 shows it. With no page both casts give null and the window's own transfer is
// used.
BOOL CMetaInputDlg::UpdateData(int fSave) {
    if (auto* p1 = dynamic_cast<CMetaInputDlg1*>(m_pChild)) {
        if (fSave) return ReadKeywordLine(p1->Line(), *m_pstrWork);
        p1->ShowData(*m_pstrWork, m_pArrayWork.get(), m_iMode == 1);
        return 1;
    }
    if (auto* p2 = dynamic_cast<CMetaInputDlg2*>(m_pChild)) {
        if (fSave) return ReadKeywordLine(p2->Line(), *m_pstrWork);
        p2->ShowData(*m_pstrWork);
        return 1;
    }
    return fSave ? TransferDataFromWindow() : TransferDataToWindow();
}

// Mode 1 keeps the dialog on its first page: a tab change is refused here, and DrawCaption leaves
// out the second caption.
int CMetaInputDlg::SelchangeTab(int nTab) {
    if (m_iMode == 1) return 0;
    return CParentDlg::SelchangeTab(nTab);
}

int CMetaInputDlg::DrawCaption(wxDC& dc, int nTab, const TABRECT& rc) {
    if (m_iMode == 1 && nTab == 1) return 0;
    return DrawCentredCaption(dc, ResText(616 + nTab), rc);
}

// The text is read first, so one that cannot be converted changes nothing for the caller. The
// profile is written through the caller's array, since the working copy has no file. A failed
// write only brings message 626; the keyword is still handed over and the dialog ends with OK.
void CMetaInputDlg::OnOK() {
    if (!UpdateData(1)) return;
    if (m_pArrayCaller) {
        *m_pArrayCaller = *m_pArrayWork;
        if (!m_pArrayCaller->ReadWriteProfile(0)) Message(626, MB_OK | MB_ICONEXCLAMATION);
    }
    if (m_pstrCaller) *m_pstrCaller = *m_pstrWork;
    Finish(wxID_OK);
}
