// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/extensio.h"
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include "app/uiutil.h"
#include "dialogs/edstrlis.h"
#include "dialogs/finddlg.h"
#include "search/findopti.h"

namespace {
wxString U(const char* s) { return wxString::FromUTF8(s); }
} // namespace

CExtensionsDlg::CExtensionsDlg(wxWindow* pParent) : CChildDlg(IDD, pParent) {}

void CExtensionsDlg::BuildControls() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_pDefTagAuto = new wxCheckBox(this, IDC_DEFTAGAUTO, U("終了状態の自動読込み(&Aｼ)"));
    top->Add(m_pDefTagAuto, 0, wxALL, 8);
    auto* jump = new wxStaticBoxSizer(wxVERTICAL, this, U("タグジャンプ設定"));
    wxWindow* box = jump->GetStaticBox();
    auto* lbl = new wxStaticText(box, wxID_ANY, U("起動エディタ(&Eｴ)"));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_pEditer = new wxTextCtrl(box, IDC_EDITER, wxEmptyString, wxDefaultPosition, wxSize(240, -1));
    row->Add(m_pEditer, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(new wxButton(box, IDC_EDITERBTN, U("参照(&Sｻ)")), 0, wxALIGN_CENTER_VERTICAL);
    jump->Add(lbl, 0, wxLEFT | wxRIGHT | wxTOP, 6);
    jump->Add(row, 0, wxEXPAND | wxALL, 6);
    LinkMnemonic(lbl, m_pEditer);
    // The list editor is a child of the group's box and is created before the note, whose wrapping
    // width comes from its best size.
    m_pEdList = new CEdStrList(box);
    m_pEdList->CreateEmbedded();
    jump->Add(m_pEdList, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
    auto* note = new wxStaticText(box, wxID_ANY,
                                  U("　ｴﾃﾞｨﾀの起動時の自動ｼﾞｬﾝﾌﾟﾊﾟﾗﾒｰﾀを、ｴﾝﾄﾘｰする事により直接ﾀｸﾞｼﾞｬﾝﾌﾟできます。"));
    note->Wrap(m_pEdList->GetBestSize().GetWidth());
    jump->Add(note, 0, wxALL, 6);
    top->Add(jump, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
    top->AddStretchSpacer();
    top->Add(MakeOkCancelRow(), 0, wxEXPAND | wxALL, 8);
    SetSizer(top);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEditerBtn(); }, IDC_EDITERBTN);
}

BOOL CExtensionsDlg::OnInitDialog() {
    // Mode 0 lets the parameter list be emptied completely.
    m_pEdList->Initialize(ResText(641), 0);
    return CChildDlg::OnInitDialog();
}

BOOL CExtensionsDlg::UpdateData(CFindOption& o) {
    // No selection is passed, so the list editor keeps its own, adjusted to the new list.
    m_pEdList->UpdateData(o.ExeParam);
    m_pDefTagAuto->SetValue(o.fDefTagAuto != 0);
    m_pEditer->ChangeValue(FromCp(o.Editer.c_str()));
    return 1;
}

BOOL CExtensionsDlg::RetrieveData(CFindOption& o) {
    wxString path = m_pEditer->GetValue();
    path.Trim(true).Trim(false);
    std::string cp;
    // The path is converted before anything is written, so a refused path leaves all of the
    // options as they were. The message gets the field at fault.
    if (!ToCp(path, cp)) {
        ShowNoCp932Message(m_pEditer);
        return 0;
    }
    m_pEdList->RetrieveData(o.ExeParam);
    o.fDefTagAuto = int16_t(m_pDefTagAuto->GetValue() ? 1 : 0);
    o.Editer = CString(cp);
    return 1;
}

void CExtensionsDlg::OnEditerBtn() {
    wxString chosen = PromptForProgram(this, U("起動エディタ"), m_pEditer->GetValue());
    // An empty choice keeps the text already typed.
    if (!chosen.empty()) m_pEditer->ChangeValue(chosen);
}
