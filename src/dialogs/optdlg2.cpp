// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/optdlg2.h"
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include "app/uiutil.h"
#include "dialogs/optdlg.h"
#include "search/findopti.h"

namespace {
wxString U(const char* s) { return wxString::FromUTF8(s); }
} // namespace

COptionDlg2::COptionDlg2(wxWindow* pParent) : CChildDlg(IDD, pParent) {}

void COptionDlg2::BuildControls() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* items = new wxStaticBoxSizer(wxVERTICAL, this, U("表示項目"));
    wxWindow* box = items->GetStaticBox();
    m_pDir = new wxCheckBox(box, IDC_DIR, U("ﾃﾞｨﾚｸﾄﾘ(&Nﾅ)"));
    m_pFile = new wxCheckBox(box, IDC_FILE, U("ﾌｧｲﾙ(&Nﾅ)"));
    m_pPosition = new wxCheckBox(box, IDC_POSITION, U("検索位置(&Pｲ)"));
    m_pDispDoc = new wxCheckBox(box, IDC_DISPDOC, U("検索文書(&Bﾊ)"));
    for (wxCheckBox* c : {m_pDir, m_pFile, m_pPosition, m_pDispDoc}) items->Add(c, 0, wxALL, 4);
    // The hit position is always shown, in one of the two forms.
    m_pPosition->Disable();

    auto* pos = new wxStaticBoxSizer(wxVERTICAL, this, U("検索位置"));
    // wxRB_GROUP starts a new radio group and the next button joins it, so choosing one clears the
    // other. The creation order of the two therefore matters.
    m_pLineNum = new wxRadioButton(pos->GetStaticBox(), IDC_LINENUM, U("行番号表示(&Lｷ)"), wxDefaultPosition,
                                   wxDefaultSize, wxRB_GROUP);
    m_pBytePos = new wxRadioButton(pos->GetStaticBox(), IDC_BYTEPOS, U("ﾊﾞｲﾄ位置表示(&Pﾊ)"));
    pos->Add(m_pLineNum, 0, wxALL, 4);
    pos->Add(m_pBytePos, 0, wxALL, 4);

    auto* groups = new wxBoxSizer(wxHORIZONTAL);
    groups->Add(items, 1, wxEXPAND | wxRIGHT, 8);
    groups->Add(pos, 1, wxEXPAND);
    top->Add(groups, 0, wxEXPAND | wxALL, 6);

    // The doubled ampersand shows as one; the single one further on marks the mnemonic.
    m_pDragServer = new wxCheckBox(this, IDC_DRAGSERVER, U("Drag&&Drop･ｻｰﾊﾞｰ(&Dﾄ)"));
    top->Add(m_pDragServer, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    auto* lines = new wxBoxSizer(wxHORIZONTAL);
    auto* lbl = new wxStaticText(this, wxID_ANY, U("最大表示行数(&Mｻ):"));
    m_pMaxLines = new wxTextCtrl(this, IDC_MAXLINES, wxEmptyString, wxDefaultPosition, wxSize(70, -1), wxTE_RIGHT);
    lines->Add(lbl, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    lines->Add(m_pMaxLines, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(lines, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    LinkMnemonic(lbl, m_pMaxLines);
    top->AddStretchSpacer();
    top->Add(MakeOkCancelRow(), 0, wxEXPAND | wxALL, 8);
    SetSizer(top);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnClickedOfPosition(); }, IDC_POSITION);
}

BOOL COptionDlg2::UpdateData(CFindOption& o) {
    // A value above 0 means the position is shown: 1 selects line numbers, 2 byte positions.
    // SetValue raises no check box event, so loading does not run OnClickedOfPosition, which would
    // reset the pair to line numbers.
    m_pPosition->SetValue(o.OptDispNum > 0);
    // OptDispNum is 1 or 2 here (the options correct it when read).
    (o.OptDispNum == 2 ? m_pBytePos : m_pLineNum)->SetValue(true);
    m_pDir->SetValue(o.fDir != 0);
    m_pFile->SetValue(o.fFile != 0);
    m_pDispDoc->SetValue(o.fDispDoc != 0);
    m_pDragServer->SetValue(o.fDragServer != 0);
    m_pMaxLines->ChangeValue(wxString::Format("%d", int(o.iMaxLines)));
    return 1;
}

BOOL COptionDlg2::RetrieveData(CFindOption& o) {
    long lines = 0;
    // Stopping here on a refused number leaves all fields of the option object as they were. The
    // accepted range also fits the 16-bit field it is stored in.
    if (!ReadIntField(m_pMaxLines, 50, 2500, lines)) return 0;
    const int radio = m_pBytePos->GetValue() ? 1 : 0;
    // Joins the two controls: byte positions give radio 1 and so 2, line numbers give 0 and so 1,
    // and a cleared check box gives 0 whatever the radio pair says.
    o.OptDispNum = int16_t(m_pPosition->GetValue() ? radio + 1 : 0);
    o.fDispDoc = m_pDispDoc->GetValue();
    o.fFile = m_pFile->GetValue();
    o.fDir = m_pDir->GetValue();
    o.fDragServer = m_pDragServer->GetValue();
    o.iMaxLines = int16_t(lines);
    return 1;
}

void COptionDlg2::OnClickedOfPosition() {
    const bool on = m_pPosition->GetValue();
    m_pLineNum->Enable(on);
    m_pBytePos->Enable(on);
    // Ticking the box starts from line numbers, whichever form was selected before; the group
    // clears the other button.
    if (on) m_pLineNum->SetValue(true);
}
