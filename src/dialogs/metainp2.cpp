// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/metainp2.h"
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include "app/uiutil.h"
#include "dialogs/metainp.h"
#include "search/metachar.h"

namespace {

wxString U(const char* s) { return wxString::FromUTF8(s); }

struct SLOT_BUTTON {
    int slot;
    const char* label;
};
// Three columns of each group, in the order they are read.
const SLOT_BUTTON kBetween[] = {{MC_AND, "かつ"}, {MC_NOT, "以外"}, {MC_OR, "または"},
                                {MC_OPEN, "("},   {MC_CLOSE, ")"}, {MC_XOR, "どちらか"}};
const SLOT_BUTTON kInside[] = {{MC_ANYCHAR, "任意文字"}, {MC_BLOCKOPEN, "["}, {MC_BLOCKCLOSE, "]"},
                               {MC_ANYSTR, "任意文字列"}, {MC_BLOCKOR, "または"}, {MC_PREFIX, "ﾌﾟﾚﾌｨｯｸｽ"},
                               {MC_BLOCKNOT, "以外"}};

} // namespace

CMetaInputDlg2::CMetaInputDlg2(wxWindow* pParent) : CChildDlg(IDD, pParent) {}

void CMetaInputDlg2::BuildControls() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_pInput = new wxCheckBox(this, IDC_INPUT, U("↑(&Iｲ)"));
    m_pLine = AddKeywordLine(this, top, m_pInput);

    auto group = [this](const wxString& title, const SLOT_BUTTON* buttons, size_t n) {
        auto* g = new wxStaticBoxSizer(wxVERTICAL, this, title);
        auto* grid = new wxGridSizer(3, wxSize(4, 4));
        for (size_t i = 0; i < n; ++i) {
            // The id is the slot plus 387, and OnClickedSlot subtracts the same base. The lambda
            // captures the id by value because it is a local of the loop body.
            const int id = IDC_FIRST_SLOT + buttons[i].slot;
            grid->Add(new wxButton(g->GetStaticBox(), id, U(buttons[i].label)), 0, wxEXPAND);
            Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { OnClickedSlot(id); }, id);
        }
        g->Add(grid, 0, wxEXPAND | wxALL, 4);
        return g;
    };
    auto* groups = new wxBoxSizer(wxHORIZONTAL);
    groups->Add(group(U("ｷｰﾜｰﾄﾞ関連"), kBetween, std::size(kBetween)), 0, wxEXPAND | wxRIGHT, 8);
    groups->Add(group(U("ｷｰﾜｰﾄﾞ内部"), kInside, std::size(kInside)), 0, wxEXPAND);
    top->Add(groups, 0, wxLEFT | wxRIGHT, 8);
    auto* info = new wxStaticBoxSizer(wxVERTICAL, this, U("ｲﾝﾌｫﾒｰｼｮﾝ"));
    m_pInfo = new wxStaticText(info->GetStaticBox(), IDC_INFO,
                               U("\"キーワード関連\"のメタキャラクタはキーワード文字列同士の関連、\"キーワード内部\" "
                                 "のメタキャラクタは各文字列内部で使用します。"),
                               wxDefaultPosition, wxSize(-1, GetCharHeight() * 5), wxST_NO_AUTORESIZE);
    info->Add(m_pInfo, 1, wxEXPAND | wxALL, 4);
    top->Add(info, 1, wxEXPAND | wxALL, 8);
    top->Add(MakeOkCancelRow(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizer(top);
    // The explanation wraps to the width of the button groups.
    m_pInfo->Wrap(groups->GetMinSize().GetWidth());
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnClickedMetaInput(); }, IDC_INPUT);
}

void CMetaInputDlg2::ShowData(const CString& keyword) {
    m_pLine->ChangeValue(FromCp(keyword.c_str()));
    m_pLine->SelectAll();
    m_pLine->SetFocus();
}

void CMetaInputDlg2::OnClickedSlot(int id) {
    const int slot = id - IDC_FIRST_SLOT;
    // An id outside the slot range must not reach the strings array below, which is indexed by
    // slot.
    if (slot < 0 || slot >= MC_MAX) return;
    // The explanations are string resources laid out in slot order: slot 3 has button id 390, and
    // 390 + 213 gives string 603. SetLabelText shows an ampersand as it is, where SetLabel would
    // take it for a mnemonic.
    m_pInfo->SetLabelText(ResText(UINT(id + kHelpOffset)));
    // Wrap puts line breaks into the label it finds, so it has to run again after each change of
    // text.
    m_pInfo->Wrap(m_pInfo->GetSize().GetWidth());
    if (m_pInput->GetValue()) {
        wxString form = FromCp(MetaCharsInEffect().strings[slot].c_str());
        // This is a range test on slot numbers, so it relies on the operators lying together from
        // MC_AND to MC_CLOSE; renumbering the slots changes which forms get blanks.
        if (slot >= MC_AND && slot <= MC_CLOSE) form = " " + form + " ";
        InsertIntoLine(m_pLine, form);
    }
    FocusKeepingSelection();
}

void CMetaInputDlg2::OnClickedMetaInput() {
    long from = 0, to = 0;
    m_pLine->GetSelection(&from, &to);
    const long end = m_pLine->GetLastPosition();
    // Inserting replaces the selection, so a fully selected line would be lost at the next button
    // click. In a line of 5 characters the selection 0 to 5 becomes a caret at 5; a partial
    // selection is left alone.
    if (from == 0 && to == end) m_pLine->SetSelection(end, end);
    FocusKeepingSelection();
}

void CMetaInputDlg2::FocusKeepingSelection() {
    // The toolkit selects a whole line that takes the focus; the caret
    // stays where the insertion left it.
    long from = 0, to = 0;
    m_pLine->GetSelection(&from, &to);
    m_pLine->SetFocus();
    m_pLine->SetSelection(from, to);
}
