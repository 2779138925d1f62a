// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/edstrlis.h"
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include "app/uiutil.h"
#include "dialogs/strindlg.h"

namespace {
wxString U(const char* s) { return wxString::FromUTF8(s); }
} // namespace

CEdListBase::CEdListBase(UINT nIDTemplate, wxWindow* pParent) : CChildDlg(nIDTemplate, pParent) {}

void CEdListBase::BuildControls() {
    m_pBox = new wxStaticBoxSizer(wxVERTICAL, this, wxEmptyString);
    wxStaticBox* box = m_pBox->GetStaticBox();
    box->SetId(IDC_ESL_TITLE);
    // Both kinds of control are reached through wxControlWithItems, so the rest of the code need
    // not know which one was made.
    if (ListBoxStyle())
        m_pList = new wxListBox(box, IDC_ESL_LIST, wxDefaultPosition, wxSize(300, 120), 0, nullptr,
                                wxLB_SINGLE | wxLB_HSCROLL);
    else
        m_pList = new wxChoice(box, IDC_ESL_LIST, wxDefaultPosition, wxSize(300, -1));
    m_pNew = new wxButton(box, IDC_ESL_NEW, U("新規(&Nｼ)..."));
    m_pChg = new wxButton(box, IDC_ESL_CHG, U("変更(&Cﾍ)..."));
    m_pUp = new wxButton(box, IDC_ESL_UP, U("△"), wxDefaultPosition, wxSize(34, -1), wxBU_EXACTFIT);
    m_pDown = new wxButton(box, IDC_ESL_DOWN, U("▽"), wxDefaultPosition, wxSize(34, -1), wxBU_EXACTFIT);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_pNew, 0, wxRIGHT, 6);
    row->Add(m_pChg, 0, wxRIGHT, 6);
    row->AddStretchSpacer();
    row->Add(m_pUp, 0, wxRIGHT, 4);
    row->Add(m_pDown);
    m_pBox->Add(m_pList, 1, wxEXPAND | wxALL, 6);
    m_pBox->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_pBox, 1, wxEXPAND);
    SetSizer(top);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClickedEslNew(); }, IDC_ESL_NEW);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClickedEslChg(); }, IDC_ESL_CHG);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClickedEslUp(); }, IDC_ESL_UP);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClickedEslDown(); }, IDC_ESL_DOWN);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelchangeEslList(); }, IDC_ESL_LIST);
    // Both selection events are bound because the control may be of either kind; only a list box
    // sends the double click below.
    Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnSelchangeEslList(); }, IDC_ESL_LIST);
    Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { OnClickedEslChg(); }, IDC_ESL_LIST);
}

void CEdListBase::Initialize(const wxString& title, int iMode) {
    // Before BuildControls there is no box, and the title is dropped while the mode is still kept.
    if (m_pBox) m_pBox->GetStaticBox()->SetLabel(title);
    m_iMode = iMode;
}

void CEdListBase::ClampSel() {
    const int n = Count();
    // With 3 entries, -1 becomes 0, 7 becomes 2 and -5 becomes 0. With none, every case ends at
    // -1.
    if (m_iSel == -1 && n > 0) m_iSel = 0;
    else if (m_iSel >= n) m_iSel = n - 1;
    else if (m_iSel < -1) m_iSel = n > 0 ? 0 : -1;
}

void CEdListBase::FillControls() {
    m_pList->Clear();
    const int n = Count();
    for (int i = 0; i < n; ++i) m_pList->Append(FromCp(ItemText(i).c_str()));
    // wx sends no selection event for SetSelection, so refilling does not notify the host.
    if (m_iSel >= 0 && m_iSel < n) m_pList->SetSelection(m_iSel);
    EnableButtons();
}

void CEdListBase::ReadControls() {
    const int sel = m_pList->GetSelection();
    m_iSel = sel == wxNOT_FOUND ? -1 : sel;
    EnableButtons();
}

void CEdListBase::EnableButtons() {
    m_pNew->Enable(true);
    m_pChg->Enable(m_iSel >= 0);
    m_pUp->Enable(m_iSel > 0);
    // With 3 entries, selection 0 allows only down, 1 both ways, 2 only up.
    m_pDown->Enable(HasList() && m_iSel >= 0 && m_iSel < Count() - 1);
}

void CEdListBase::OnSelchangeEslList() {
    // Notice 1 goes out while m_iSel is still the old entry. Going from 0 to 2, the host saves
    // under 0, then ReadControls sets 2 and notice 0 shows it.
    Notify(1);
    ReadControls();
    Notify(0);
}

void CEdListBase::Move(int dir) {
    ReadControls();
    const int to = m_iSel + dir;
    // The buttons are disabled at the ends; a call from elsewhere is checked.
    if (m_iSel < 0 || to < 0 || to >= Count()) return;
    MoveEntry(m_iSel, dir);
    m_iSel = to;
    FillControls();
}

// ---- CEdStrList ------------------------------------------------------------------

CEdStrList::CEdStrList(wxWindow* pParent) : CEdListBase(217, pParent) {}

void CEdStrList::UpdateData(const CStringArray2& src, int iSel) {
    if (iSel != kKeepSel) m_iSel = iSel;
    m_strArray = src;
    ClampSel();
    FillControls();
}

BOOL CEdStrList::RetrieveData(CStringArray2& target, int* pSel) {
    ReadControls();
    target = m_strArray;
    if (pSel) *pSel = m_iSel;
    return 1;
}

void CEdStrList::MoveEntry(int i, int dir) {
    CString s = m_strArray[i];
    m_strArray.RemoveAt(i);
    // After the removal i + dir is the final place in both directions: moving A down in A, B, C
    // leaves B, C, and inserting at 1 gives B, A, C.
    m_strArray.InsertAt(i + dir, s);
}

int CEdStrList::RunNewDialog() {
    // The dialog gets the list itself, so a result other than 1 leaves nothing to do here but keep
    // the selection.
    CInputStrDlg dlg(this, m_iSel, &m_strArray);
    if (RunModal(dlg) != 1) return 0;
    m_iSel = dlg.m_iSel;
    return 1;
}

int CEdStrList::RunChangeDialog() {
    CInputStrDlgChg dlg(this, m_iSel, &m_strArray, m_iMode);
    if (RunModal(dlg) != 1) return 0;
    m_iSel = dlg.m_iSel;
    return 1;
}

void CEdStrList::OnClickedEslNew() {
    ReadControls();
    if (RunNewDialog()) FillControls();
}

void CEdStrList::OnClickedEslChg() {
    ReadControls();
    if (m_iSel < 0) return;
    if (RunChangeDialog()) FillControls();
}
