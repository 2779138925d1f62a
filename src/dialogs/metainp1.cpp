// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/metainp1.h"
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include "app/uiutil.h"
#include "dialogs/edstrli2.h"
#include "dialogs/metainp.h"
#include "search/metastr.h"

CMetaInputDlg1::CMetaInputDlg1(wxWindow* pParent) : CChildDlg(IDD, pParent) {}

void CMetaInputDlg1::BuildControls() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_pInput = new wxButton(this, IDC_INPUT, wxString::FromUTF8("↑(&Iｲ)"));
    m_pLine = AddKeywordLine(this, top, m_pInput);
    m_pEdList = new CEdStrList2(this);
    m_pEdList->CreateEmbedded();
    top->Add(m_pEdList, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->Add(MakeOkCancelRow(), 0, wxEXPAND | wxALL, 8);
    SetSizer(top);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClickedInput(); }, IDC_INPUT);
}

BOOL CMetaInputDlg1::OnInitDialog() {
    m_pEdList->Initialize(ResText(653), 0);
    return CChildDlg::OnInitDialog();
}

void CMetaInputDlg1::ShowData(const CString& keyword, CMetaStringArray* pArray, bool fListOnly) {
    m_pLine->ChangeValue(FromCp(keyword.c_str()));
    m_pEdList->UpdateData(pArray);
    m_pLine->SelectAll();
    if (fListOnly) {
        for (wxWindow* w : {static_cast<wxWindow*>(m_pLine), static_cast<wxWindow*>(m_pInput)}) {
            w->Disable();
            w->Hide();
        }
        // Hidden windows give up their space when the sizer runs again, which lets the list
        // editor, added with stretch factor 1, grow.
        Layout();
    }
}

void CMetaInputDlg1::OnClickedInput() {
    // Null and -1 mean nothing to insert; the line takes the focus even then.
    CMetaStringArray* pArray = nullptr;
    int sel = -1;
    m_pEdList->RetrieveData(&pArray, &sel);
    if (pArray && sel >= 0 && sel < pArray->GetSize())
        InsertIntoLine(m_pLine, FromCp(pArray->GetAt(sel)->GetStrForTitle().c_str()));
    m_pLine->SelectAll();
    m_pLine->SetFocus();
}
