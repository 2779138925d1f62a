// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/childdlg.h"
#include <wx/button.h>
#include <wx/sizer.h>
#include "app/uiutil.h"

wxWindow* DirectChild(wxWindow* parent, int id) {
    if (!parent) return nullptr;
    for (wxWindow* w : parent->GetChildren())
        if (w->GetId() == id) return w;
    return nullptr;
}

CChildDlg::CChildDlg(UINT nIDTemplate, wxWindow* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

BOOL CChildDlg::Create(int nIDPlaceholder, wxWindow* pParentWnd) {
    if (pParentWnd) m_pParentWnd = pParentWnd;
    wxWindow* ph = DirectChild(m_pParentWnd, nIDPlaceholder);
    if (!CreateWindow(ph ? ph->GetPosition() : wxPoint(0, 0))) return 0;
    wxSize size = GetBestSize();
    // Takes the larger value per dimension: a best size of 300x200 over a 280x240 placeholder
    // gives 300x240.
    if (ph) size.IncTo(ph->GetSize());
    SetSize(size);
    Layout();
    OnInitDialog();
    Refresh();
    return 1;
}

BOOL CChildDlg::CreateEmbedded() {
    if (!CreateWindow(wxDefaultPosition)) return 0;
    OnInitDialog();
    return 1;
}

BOOL CChildDlg::CreateWindow(const wxPoint& at) {
    if (!m_pParentWnd || !wxPanel::Create(m_pParentWnd, (int)m_nIDTemplate, at, wxDefaultSize, wxTAB_TRAVERSAL))
        return 0;
    // Page templates are created invisible; the page shows itself.
    Hide();
    SetBackgroundColour(wxColour(192, 192, 192));
    SetForegroundColour(*wxBLACK);
    SetFont(m_pParentWnd->GetFont());
    // Runs after the colours and font are set, because child controls take these from their parent
    // when created. Being pure virtual, it cannot be called from the constructor.
    BuildControls();
    if (GetSizer()) GetSizer()->SetSizeHints(this);
    return 1;
}

BOOL CChildDlg::OnInitDialog() {
    Show();
    return 1;
}

wxSizer* CChildDlg::MakeOkCancelRow() {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    row->AddStretchSpacer();
    row->Add(ok, 0, wxRIGHT, 6);
    row->Add(new wxButton(this, wxID_CANCEL, wxString::FromUTF8("ｷｬﾝｾﾙ")));
    return row;
}
