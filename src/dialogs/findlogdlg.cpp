// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/findlogdlg.h"
#include <wx/button.h>
#include <wx/sizer.h>
#include "dialogs/finddlg.h"
#include "results/findlog.h"

namespace {
wxString U(const char* s) { return wxString::FromUTF8(s); }
} // namespace

CFindLogDlg::CFindLogDlg(wxWindow* parent, CFindLog& log)
    : CModalDialog(parent, wxID_ANY, U("検索ログ"), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_log(log) {
    SetFont(UiFont(10));
    wxString text = FromCp(log.GetLog().c_str());
    text.Replace("\r\n", "\n");
    m_pLog = new wxTextCtrl(this, IDC_LOG, text, wxDefaultPosition, wxSize(460, 260),
                            wxTE_MULTILINE | wxHSCROLL | wxTE_DONTWRAP);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("ｷｬﾝｾﾙ")));
    auto* col = new wxBoxSizer(wxVERTICAL);
    col->Add(m_pLog, 1, wxEXPAND | wxALL, 8);
    col->Add(buttons, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(col);
    SetEscapeId(wxID_CANCEL);
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) {
        ResetEnded();
        CentreOnParent();
    });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
}

void CFindLogDlg::OnOK() {
    wxString text = m_pLog->GetValue();
    // Line ends are first brought down to a single newline. Replacing "\n" straight away would
    // turn a "\r\n" already in the text into "\r\r\n".
    text.Replace("\r\n", "\n");
    text.Replace("\n", "\r\n");
    std::string cp;
    // The whole text must convert before the log is touched; one character without a code page
    // form keeps the dialog open with the edits still in the box.
    if (!ToCp(text, cp)) {
        ShowNoCp932Message(m_pLog);
        return;
    }
    m_log.SetLog(CString(cp));
    Finish(wxID_OK);
}
