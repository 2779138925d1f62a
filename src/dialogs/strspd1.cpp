// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/strspd1.h"
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include "app/uiutil.h"
#include "dialogs/finddlg.h"

namespace {

wxString U(const char* s) { return wxString::FromUTF8(s); }

// The attribute switches in the order of the attribute string.
struct FLAG_ROW {
    int id;
    const char* label;
    int16_t STRSPEC_ATTR::*field;
    bool fIgnoreGroup; // inside the "文字の無視" group
};
// The row index is also the index into m_pCheck, which has eight elements; a further row needs a
// larger array there.
const FLAG_ROW kFlags[] = {
    {CStrSpecDlg1::IDC_CASE, "大文字・小文字区別しない(&Cｵ)", &STRSPEC_ATTR::fIgnoreCase, false},
    {CStrSpecDlg1::IDC_WIDTH, "全角・半角区別しない(&Bｾ)", &STRSPEC_ATTR::fIgnoreWidth, false},
    {CStrSpecDlg1::IDC_KANA, "カタカナのゆらぎ(&Kｶ)", &STRSPEC_ATTR::fKanaVariant, false},
    {CStrSpecDlg1::IDC_WORD, "単語の検索(&Wﾀ)", &STRSPEC_ATTR::fWord, false},
    {CStrSpecDlg1::IDC_SPACE, "ｽﾍﾟｰｽ文字(&Sｽ)", &STRSPEC_ATTR::fIgnoreSpace, true},
    {CStrSpecDlg1::IDC_TAB, "ﾀﾌﾞ(&Tﾀ)", &STRSPEC_ATTR::fIgnoreTab, true},
    {CStrSpecDlg1::IDC_LINEBREAK, "改行(&Lﾗ)", &STRSPEC_ATTR::fIgnoreLineBreak, true},
    {CStrSpecDlg1::IDC_NONBREAKING, "ﾉﾝﾌﾞﾚｲｷﾝｸﾞ(&Nﾉ)", &STRSPEC_ATTR::fNonBreaking, true},
};

} // namespace

CStrSpecDlg1::CStrSpecDlg1(wxWindow* pParent) : CStrSpecDlg1(IDD, pParent) {}

CStrSpecDlg1::CStrSpecDlg1(UINT nIDTemplate, wxWindow* pParent) : CChildDlg(nIDTemplate, pParent) {
    AttrDataIni(m_attr);
}

bool CStrSpecDlg1::FShown(int id) const {
    return id != IDC_KANA && id != IDC_TAB && id != IDC_NONBREAKING;
}

void CStrSpecDlg1::BuildControls() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* plain = new wxBoxSizer(wxVERTICAL);
    auto* ignore = new wxStaticBoxSizer(wxHORIZONTAL, this, U("文字の無視"));
    for (size_t i = 0; i < std::size(kFlags); ++i) {
        const FLAG_ROW& r = kFlags[i];
        wxWindow* parent = r.fIgnoreGroup ? ignore->GetStaticBox() : static_cast<wxWindow*>(this);
        m_pCheck[i] = new wxCheckBox(parent, r.id, U(r.label));
        // A hidden switch is still created, so the loops in UpdateData and RetrieveData can use
        // every row without a null test.
        if (!FShown(r.id)) {
            m_pCheck[i]->Hide();
            m_pCheck[i]->Disable();
        }
        if (r.fIgnoreGroup) ignore->Add(m_pCheck[i], 0, wxALL, 4);
        else plain->Add(m_pCheck[i], 0, wxALL, 3);
    }
    top->Add(plain, 0, wxALL, 4);
    top->Add(ignore, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
    auto* other = new wxBoxSizer(wxHORIZONTAL);
    auto* lbl = new wxStaticText(this, wxID_ANY, U("その他(&Oﾀ):"));
    m_pOther = new wxTextCtrl(this, IDC_OTHER, wxEmptyString, wxDefaultPosition, wxSize(200, -1));
    m_pOther->SetMaxLength(kMaxOther);
    other->Add(lbl, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    other->Add(m_pOther, 1, wxALIGN_CENTER_VERTICAL);
    top->Add(other, 0, wxEXPAND | wxALL, 8);
    LinkMnemonic(lbl, m_pOther);
    SetSizer(top);
}

BOOL CStrSpecDlg1::UpdateData(const CString& attr) {
    AttrDataUpdate(attr, m_attr);
    for (size_t i = 0; i < std::size(kFlags); ++i) m_pCheck[i]->SetValue(m_attr.*kFlags[i].field != 0);
    m_pOther->ChangeValue(FromCp(m_attr.strOther.c_str()));
    return 1;
}

BOOL CStrSpecDlg1::RetrieveData(CString& attr) {
    wxString other = m_pOther->GetValue();
    std::string cp;
    // SetMaxLength limits typing but not ChangeValue, so a longer text loaded from an attribute
    // string is cut here.
    if ((int)other.length() > kMaxOther) other.Truncate(kMaxOther);
    // Converts before m_attr is touched, so a refusal leaves both m_attr and attr as they were.
    if (!ToCp(other, cp)) {
        ShowNoCp932Message(m_pOther);
        return 0;
    }
    for (size_t i = 0; i < std::size(kFlags); ++i) m_attr.*kFlags[i].field = int16_t(m_pCheck[i]->GetValue() ? 1 : 0);
    m_attr.strOther = CString(cp);
    // The kind comes from the page, not from the string that was loaded, so storing through the
    // other page changes it.
    m_attr.chKind = Kind();
    AttrDataRetrive(attr, m_attr);
    return 1;
}
