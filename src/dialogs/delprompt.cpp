// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/delprompt.h"
#include <wx/button.h>
#include <wx/fontenum.h>
#include <wx/sizer.h>

namespace {
wxString U(const char* s) { return wxString::FromUTF8(s); }

wxFont PromptFont() {
    wxFont f = UiFont(12);
    if (wxFontEnumerator::IsValidFacename("IPAMincho")) f.SetFaceName("IPAMincho");
    return f;
}
} // namespace

CDelPromptDlg::CDelPromptDlg(wxWindow* parent)
    : CModalDialog(parent, wxID_ANY, U("ﾀﾞｲｱﾛｸﾞ")) {
    // Set before the controls are created, since a wx control takes over its parent's font at
    // creation.
    SetFont(PromptFont());
    auto* col = new wxBoxSizer(wxVERTICAL);
    col->Add(new wxStaticText(this, wxID_ANY, U("次のファイルを削除しますか？")), 0, wxALL, 10);
    m_pName = new wxStaticText(this, IDC_FILENAME, wxEmptyString, wxDefaultPosition, wxSize(360, -1),
                               wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
    col->Add(m_pName, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, IDC_DELALL, U("全削除(&Mｻ)")), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("ｷｬﾝｾﾙ")));
    col->Add(buttons, 0, wxALIGN_CENTER | wxALL, 10);
    SetSizerAndFit(col);
    SetEscapeId(wxID_CANCEL);
    // Runs at every opening, so an object shown again for the next file starts with its ended
    // state cleared.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) {
        ResetEnded();
        CentreOnParent();
    });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelAll(); }, IDC_DELALL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
}

void CDelPromptDlg::SetFileName(const char* pszFileName) {
    // The base call comes first because the label is filled from m_strFileName, not from the
    // argument.
    CDelPrompt::SetFileName(pszFileName);
    m_pName->SetLabel(FromCp(m_strFileName.c_str()));
}

int CDelPromptDlg::DoModal() {
    int rc = RunModal(*this);
    // Any unexpected result counts as Cancel, so only an explicit answer deletes.
    if (rc != DELPROMPT_OK && rc != DELPROMPT_DELALL) rc = DELPROMPT_CANCEL;
    return rc;
}
