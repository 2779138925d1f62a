// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/aboutdlg.h"
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace {
#include "../../data/korvel.xpm"
// Decodes the literal explicitly as UTF-8; wxString's implicit conversion from char* would use the
// locale's encoding and could garble the Japanese.
wxString U(const char* s) { return wxString::FromUTF8(s); }
} // namespace

wxBitmap ProgramIconBitmap() { return wxBitmap(korvel_xpm); }

CAboutDlg::CAboutDlg(wxWindow* parent, const wxString& version)
    : CModalDialog(parent, wxID_ANY, U("バージョン情報"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
    SetFont(UiFont());
    auto* texts = new wxBoxSizer(wxVERTICAL);
    auto* name = new wxStaticText(this, wxID_ANY, ResText(57344));
    name->SetFont(UiFont(UiFont().GetPointSize() + 4).Bold());
    texts->Add(name, 0, wxBOTTOM, 4);
    texts->Add(new wxStaticText(this, wxID_ANY, U("バージョン ") + version), 0, wxBOTTOM, 8);
    texts->Add(new wxStaticText(this, wxID_ANY, U("日本語 (シフトJIS) 対応のファイル検索・テキスト検索ツール")), 0,
               wxBOTTOM, 8);
    texts->Add(new wxStaticText(this, wxID_ANY, U("(C) Korvel の作者。本プログラムは無保証で提供されます。")));
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    body->Add(new wxStaticBitmap(this, wxID_ANY, ProgramIconBitmap()), 0, wxALL, 12);
    body->Add(texts, 1, wxTOP | wxRIGHT | wxBOTTOM, 12);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(body, 1, wxEXPAND);
    top->Add(ok, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);
    SetEscapeId(wxID_OK);
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) {
        ResetEnded();
        // The size is already final from SetSizerAndFit, so centring uses the real dimensions.
        CentreOnParent();
    });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(wxID_OK); }, wxID_OK);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Finish(wxID_OK); });
}
