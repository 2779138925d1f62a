// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/metachad.h"
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include "app/uiutil.h"
#include "search/findopti.h"
#include "platform/uihooks.h"
#include "text/message.h"

namespace {

wxString U(const char* s) { return wxString::FromUTF8(s); }

// One line of a group: a label with one or two boxes. The first slot must be a real one, as the
// label's mnemonic is linked to its box.
struct BOX_ROW {
    const char* label;
    int slot;
    int second; // the second box of a bracket pair, or -1
};

// The two tables together must name each slot once. ShowMeta and RetrieveData go through m_pBox up
// to MC_MAX without a null test, so a slot left out would crash them.
const BOX_ROW kBetween[] = {
    {"ＡかつＢ(&Aｱ):", MC_AND, -1},
    {"ＡまたはＢ(&Oﾏ):", MC_OR, -1},
    {"ＡまたはＢ一方のみ(&Aｱ):", MC_XOR, -1},
    {"Ａを含まない(&Aｱ):", MC_NOT, -1},
    {"関連括弧(&Lﾋ):", MC_OPEN, MC_CLOSE},
};
const BOX_ROW kInside[] = {
    {"任意の１文字(&?ﾋ):", MC_ANYCHAR, -1},
    {"任意の０個以上の文字列(&*ﾚ):", MC_ANYSTR, -1},
    {"ﾌﾟﾚﾌｨｯｸｽ文字(&Pﾌ):", MC_PREFIX, -1},
    {"関連括弧(&Lﾋ):", MC_BLOCKOPEN, MC_BLOCKCLOSE},
    {"またはＪ(&Aｱ):", MC_BLOCKOR, -1},
    {"Ｊ以外(&Oﾏ):", MC_BLOCKNOT, -1},
};

} // namespace

// Numbers start at 1 so that 0 can mean valid; callers subtract 1 to reach the box. Of two slots
// spelt alike the later is reported: slots 2 and 5 give 6.
int MetaCharsPageCheck(STRSPEC_METACHARS& meta) {
    if (int n = MetaCharsDataCheck(meta)) return n;
    for (int i = 0; i < MC_MAX; ++i) {
        const std::string& s = meta.strings[i].str();
        // Unsigned, because the lead bytes of Shift-JIS characters are above 0x7F; as negative
        // chars they would pass for control characters.
        for (unsigned char c : s)
            if (c <= ' ' || c == 0x7F) return i + 1;
        for (int j = 0; j < i; ++j)
            if (meta.strings[j] == meta.strings[i]) return i + 1;
    }
    return 0;
}

CMetaCharsDlg::CMetaCharsDlg(wxWindow* pParent) : CChildDlg(IDD, pParent) {}

void CMetaCharsDlg::BuildControls() {
    auto group = [this](const wxString& title, const BOX_ROW* rows, size_t n) {
        auto* g = new wxStaticBoxSizer(wxVERTICAL, this, title);
        wxWindow* box = g->GetStaticBox();
        auto* grid = new wxFlexGridSizer(2, wxSize(6, 4));
        const int w = GetCharWidth() * 7;
        for (size_t i = 0; i < n; ++i) {
            auto* lbl = new wxStaticText(box, wxID_ANY, U(rows[i].label));
            auto* edits = new wxBoxSizer(wxHORIZONTAL);
            for (int slot : {rows[i].slot, rows[i].second}) {
                if (slot < 0) continue;
                // The id follows from the slot: 387 for slot 0 up to 399 for slot 12. A fourteenth
                // slot would collide with IDC_STANDARD, 400.
                m_pBox[slot] = new wxTextCtrl(box, IDC_FIRST_BOX + slot, wxEmptyString, wxDefaultPosition,
                                              wxSize(w, -1));
                m_pBox[slot]->SetMaxLength(MetaCharMaxLen(slot));
                edits->Add(m_pBox[slot], 0, wxRIGHT, 4);
            }
            grid->Add(lbl, 0, wxALIGN_CENTER_VERTICAL);
            grid->Add(edits, 0, wxALIGN_CENTER_VERTICAL);
            LinkMnemonic(lbl, m_pBox[rows[i].slot]);
        }
        g->Add(grid, 1, wxEXPAND | wxALL, 6);
        return g;
    };
    auto* groups = new wxBoxSizer(wxHORIZONTAL);
    groups->Add(group(U("ｷｰﾜｰﾄﾞ関連"), kBetween, std::size(kBetween)), 0, wxEXPAND | wxRIGHT, 8);
    groups->Add(group(U("ｷｰﾜｰﾄﾞ内部"), kInside, std::size(kInside)), 0, wxEXPAND);
    auto* sets = new wxBoxSizer(wxHORIZONTAL);
    sets->Add(new wxButton(this, IDC_STANDARD, U("ｽﾀﾝﾀﾞｰﾄﾞ(&Kｷ)!")), 0, wxRIGHT, 6);
    sets->Add(new wxButton(this, IDC_BASIC, U("ﾍﾞｰｼｯｸ風(&Bﾍ)!")));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(groups, 0, wxALL, 6);
    top->Add(sets, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    top->AddStretchSpacer();
    top->Add(MakeOkCancelRow(), 0, wxEXPAND | wxALL, 8);
    SetSizer(top);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClickedMetaStndard(); }, IDC_STANDARD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClickedMetaBasic(); }, IDC_BASIC);
}

void CMetaCharsDlg::ShowMeta() {
    for (int i = 0; i < MC_MAX; ++i) m_pBox[i]->ChangeValue(FromCp(m_meta.strings[i].c_str()));
}

BOOL CMetaCharsDlg::UpdateData(CFindOption& o) {
    MetaCharsDataCopy(o.MetaChars, m_meta);
    ShowMeta();
    return 1;
}

// Reading stops at the first box that cannot be converted, and the page check runs only when all
// could. A refusal may leave m_meta partly renewed, but the options are not written before the
// whole set has passed.
BOOL CMetaCharsDlg::RetrieveData(CFindOption& o) {
    int bad = 0;
    for (int i = 0; i < MC_MAX && !bad; ++i) {
        std::string cp;
        // A character without a Shift-JIS form makes the slot bad.
        if (ToCp(m_pBox[i]->GetValue(), cp)) m_meta.strings[i] = CString(cp);
        else bad = i + 1;
    }
    if (!bad) bad = MetaCharsPageCheck(m_meta);
    if (bad) {
        Message(650, MB_OK | MB_ICONINFORMATION);
        m_pBox[bad - 1]->SetFocus();
        m_pBox[bad - 1]->SelectAll();
        return 0;
    }
    MetaCharsDataCopy(m_meta, o.MetaChars);
    return 1;
}

// Loads the preset into m_meta and the boxes only; the options get it through RetrieveData.
void CMetaCharsDlg::OnClickedMetaStndard() {
    MetaCharsDataIni(m_meta);
    ShowMeta();
    m_pBox[MC_ANYCHAR]->SetFocus();
}

void CMetaCharsDlg::OnClickedMetaBasic() {
    MetaCharsDataIni2(m_meta);
    ShowMeta();
    m_pBox[MC_ANYCHAR]->SetFocus();
}
