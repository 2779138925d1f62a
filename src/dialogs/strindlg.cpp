// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/strindlg.h"
#include <wx/sizer.h>
#include <wx/stattext.h>
#include "dialogs/finddlg.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "search/metastr.h"

namespace {

wxString U(const char* s) { return wxString::FromUTF8(s); }

void Refuse(const wxString& text, wxWindow* field) {
    std::string cp;
    ToCp(text, cp);
    ShowMessageBox(cp, AppCaption(), MB_OK | MB_ICONINFORMATION);
    if (field) field->SetFocus();
}

// Blanks around a text go (the profile files would drop them anyway).
wxString Trimmed(wxString s) {
    s.Trim(true).Trim(false);
    return s;
}

} // namespace

CInputStrBase::CInputStrBase(wxWindow* parent, bool fChange, bool fKeyword, int iSel)
    : CModalDialog(parent, wxID_ANY, fChange ? U("ｴﾝﾄﾘｰ変更") : U("新規ｴﾝﾄﾘｰ"), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE),
      m_iSel(iSel), m_fChange(fChange), m_fKeyword(fKeyword) {
    SetFont(UiFont());
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* fields = new wxBoxSizer(wxVERTICAL);
    auto* lblName = new wxStaticText(this, wxID_ANY, U("ｴﾝﾄﾘｰ名称(&Sﾓ):"));
    m_pName = new wxTextCtrl(this, IDC_IS_NAME, wxEmptyString, wxDefaultPosition, wxSize(260, -1));
    fields->Add(lblName);
    fields->Add(m_pName, 0, wxEXPAND | wxTOP, 3);
    LinkMnemonic(lblName, m_pName);
    // Without a keyword field m_pKeyword stays null, which SetTexts and ReadTexts test.
    if (fKeyword) {
        auto* lblKey = new wxStaticText(this, wxID_ANY, U("ｷｰﾜｰﾄﾞ内容(&Kｷ):"));
        m_pKeyword = new wxTextCtrl(this, IDC_IS_KEYWORD, wxEmptyString, wxDefaultPosition, wxSize(260, 80),
                                    wxTE_MULTILINE);
        fields->Add(lblKey, 0, wxTOP, 8);
        fields->Add(m_pKeyword, 1, wxEXPAND | wxTOP, 3);
        LinkMnemonic(lblKey, m_pKeyword);
    }
    if (!fChange && !fKeyword) {
        auto* note = new wxStaticText(this, wxID_ANY, U("追加は末尾に、挿入は選択項目の直前に登録されます。"));
        note->Wrap(260);
        fields->Add(note, 0, wxTOP, 8);
    }
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    m_pFirst = new wxButton(this, wxID_OK, fChange ? U("変更(&Cﾍ)") : U("追加(&Eｴ)"));
    m_pFirst->SetDefault();
    m_pSecond = new wxButton(this, IDC_IS_SECOND, fChange ? U("削除(&Dｻ)") : U("挿入(&Iｿ)"));
    buttons->Add(m_pFirst, 0, wxEXPAND | wxBOTTOM, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("ｷｬﾝｾﾙ")), 0, wxEXPAND | wxBOTTOM, 6);
    buttons->Add(m_pSecond, 0, wxEXPAND);
    top->Add(fields, 1, wxEXPAND | wxALL, 10);
    top->Add(buttons, 0, wxTOP | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);

    SetEscapeId(wxID_CANCEL);
    Bind(wxEVT_INIT_DIALOG, &CInputStrBase::OnInitDialog, this);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSecond(); }, IDC_IS_SECOND);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateButtons(); }, IDC_IS_NAME);
}

void CInputStrBase::OnInitDialog(wxInitDialogEvent&) {
    ResetEnded();
    CentreOnParent();
    // The first button state is set here and not in the base constructor, where the pure virtual
    // ListCount cannot be called yet. SetTexts does not set it either, as ChangeValue sends no
    // wxEVT_TEXT.
    UpdateButtons();
    m_pName->SetFocus();
    m_pName->SelectAll();
}

void CInputStrBase::SetTexts(const CString& name, const CString& keyword) {
    m_pName->ChangeValue(FromCp(name.c_str()));
    if (m_pKeyword) m_pKeyword->ChangeValue(FromCp(keyword.c_str()));
}

void CInputStrBase::UpdateButtons() {
    const bool named = !Trimmed(m_pName->GetValue()).empty();
    m_pFirst->Enable(named);
    // Deleting does not depend on the typed name; with m_iMode 1 a list of one entry keeps it.
    if (m_fChange) m_pSecond->Enable(CanDelete());
    else m_pSecond->Enable(named && ListCount() > 0);
}

bool CInputStrBase::ReadTexts(CString& name, CString& keyword) {
    wxString n = Trimmed(m_pName->GetValue());
    std::string cp;
    // Characters are counted, not code-page bytes: 255 kanji pass although they take 510 bytes in
    // Shift-JIS.
    if ((int)n.length() > kMaxName) {
        Refuse(wxString::Format(U("%d文字以内で入力して下さい。"), kMaxName), m_pName);
        return false;
    }
    if (!ToCp(n, cp)) {
        ShowNoCp932Message(m_pName);
        return false;
    }
    // A named keyword's name is a key of its profile file.
    if (m_fKeyword && (n.Find('=') != wxNOT_FOUND || n.StartsWith("[") || n.StartsWith(";"))) {
        Refuse(U("ｴﾝﾄﾘｰ名称に \"=\" は使えません。\"[\" や \";\" で始めることもできません。"), m_pName);
        return false;
    }
    // From here on name is filled even if the keyword is refused below; the callers drop both
    // texts on false.
    name = CString(cp);
    keyword = CString();
    if (!m_pKeyword) return true;
    // A keyword is one line of its profile file: line breaks become blanks.
    wxString k = m_pKeyword->GetValue();
    // The pair goes first: "a\r\nb" becomes "a b", where replacing the single characters first
    // would give two blanks.
    k.Replace("\r\n", " ");
    k.Replace("\n", " ");
    k.Replace("\r", " ");
    k = Trimmed(k);
    if ((int)k.length() > kMaxKeyword) {
        Refuse(wxString::Format(U("%d文字以内で入力して下さい。"), kMaxKeyword), m_pKeyword);
        return false;
    }
    if (!ToCp(k, cp)) {
        ShowNoCp932Message(m_pKeyword);
        return false;
    }
    keyword = CString(cp);
    return true;
}

void CInputStrBase::OnOK() {
    CString name, keyword;
    if (Trimmed(m_pName->GetValue()).empty() || !ReadTexts(name, keyword)) return;
    if (DoFirst(name, keyword)) Finish(1);
}

void CInputStrBase::OnSecond() {
    CString name, keyword;
    if (m_fChange) {
        // Deleting needs no valid text.
        if (CanDelete() && DoSecond(name, keyword)) Finish(1);
        return;
    }
    // An empty list has no entry to insert before, and ValidSel needs at least one.
    if (Trimmed(m_pName->GetValue()).empty() || ListCount() == 0 || !ReadTexts(name, keyword)) return;
    if (DoSecond(name, keyword)) Finish(1);
}

// ---- plain lists ------------------------------------------------------------------

namespace {
// The selection after the entry at it was removed from a list of n entries.
int SelAfterRemoval(int sel, int n) { return sel >= n ? n - 1 : sel; }
// Clamps to the entries present: with n = 5, -1 gives 0 and 7 gives 4. n must not be 0, as sel 0
// would then give -1.
int ValidSel(int sel, int n) { return sel < 0 ? 0 : (sel >= n ? n - 1 : sel); }
} // namespace

CInputStrDlg::CInputStrDlg(wxWindow* parent, int iSel, CStringArray2* pArray)
    : CInputStrBase(parent, false, false, iSel), m_pArray(pArray) {}

int CInputStrDlg::DoFirst(const CString& name, const CString&) {
    m_iSel = m_pArray->Add(name);
    return 1;
}

int CInputStrDlg::DoSecond(const CString& name, const CString&) {
    // No selection, -1, becomes 0, so the new entry goes to the front. After the insertion m_iSel
    // names the new entry, the one it stood for having moved up by one.
    m_iSel = ValidSel(m_iSel, m_pArray->GetSize());
    m_pArray->InsertAt(m_iSel, name);
    return 1;
}

CInputStrDlgChg::CInputStrDlgChg(wxWindow* parent, int iSel, CStringArray2* pArray, int iMode)
    : CInputStrBase(parent, true, false, iSel), m_pArray(pArray) {
    m_iMode = iMode;
    // A selection outside the list leaves the fields empty, and DoFirst and DoSecond then return 0
    // without a change.
    if (m_iSel >= 0 && m_iSel < m_pArray->GetSize()) SetTexts((*m_pArray)[m_iSel], CString());
}

int CInputStrDlgChg::DoFirst(const CString& name, const CString&) {
    if (m_iSel < 0 || m_iSel >= m_pArray->GetSize()) return 0;
    m_pArray->SetAt(m_iSel, name);
    return 1;
}

int CInputStrDlgChg::DoSecond(const CString&, const CString&) {
    if (m_iSel < 0 || m_iSel >= m_pArray->GetSize()) return 0;
    m_pArray->RemoveAt(m_iSel);
    // The size is read after the removal. Of 3 entries, removing index 2 leaves 2 and selects 1;
    // removing index 0 keeps 0, now the next entry; removing the only entry gives -1.
    m_iSel = SelAfterRemoval(m_iSel, m_pArray->GetSize());
    return 1;
}

// ---- named keywords ---------------------------------------------------------------

CInputStrDlg2::CInputStrDlg2(wxWindow* parent, int iSel, CMetaStringArray* pArray)
    : CInputStrDlg2(parent, iSel, pArray, false) {}

// Keyword dialogs pass true for fKeyword, so m_pKeyword exists and FValidEntry uses it without a
// test.
CInputStrDlg2::CInputStrDlg2(wxWindow* parent, int iSel, CMetaStringArray* pArray, bool fChange)
    : CInputStrBase(parent, fChange, true, iSel), m_pArray(pArray) {}

int CInputStrDlg2::ListCount() const { return m_pArray ? m_pArray->GetSize() : 0; }

bool CInputStrDlg2::FValidEntry(const CString& name, const CString& keyword, int at, bool fReplace) {
    // A replaced entry passes its own index, a new one -1, so that an entry may keep its name
    // while it is changed.
    if (!m_pArray->FValidNewTitle(name, 1, fReplace ? at : -1)) {
        m_pName->SetFocus();
        return false;
    }
    // The keyword is expanded with the list as it would be, so that an
    // entry that names itself, directly or through others, is refused.
    CMetaStringArray trial(m_pArray);
    if (fReplace) {
        trial.GetAt(at)->m_strTitle = name;
        trial.GetAt(at)->m_strKey = keyword;
    } else {
        // The index may equal the size, which appends: DoFirst passes 4 for a list of 4. This
        // object is for the trial alone; DoFirst and DoSecond make another for the real list.
        trial.InsertAt(at, new CMetaString(name, keyword));
    }
    if (!trial.FValidKeyLogic(keyword)) {
        m_pKeyword->SetFocus();
        return false;
    }
    return true;
}

int CInputStrDlg2::DoFirst(const CString& name, const CString& keyword) {
    // Taken before Add, the old size is the index the new entry gets.
    const int at = m_pArray->GetSize();
    if (!FValidEntry(name, keyword, at, false)) return 0;
    m_pArray->Add(new CMetaString(name, keyword));
    m_iSel = at;
    return 1;
}

int CInputStrDlg2::DoSecond(const CString& name, const CString& keyword) {
    const int at = ValidSel(m_iSel, m_pArray->GetSize());
    if (!FValidEntry(name, keyword, at, false)) return 0;
    m_pArray->InsertAt(at, new CMetaString(name, keyword));
    // Written after the check, so a refused entry leaves the selection alone.
    m_iSel = at;
    return 1;
}

CInputStrDlgChg2::CInputStrDlgChg2(wxWindow* parent, int iSel, CMetaStringArray* pArray, int iMode)
    : CInputStrDlg2(parent, iSel, pArray, true) {
    m_iMode = iMode;
    if (m_iSel >= 0 && m_iSel < ListCount()) SetTexts(m_pArray->GetAt(m_iSel)->m_strTitle, m_pArray->GetAt(m_iSel)->m_strKey);
}

int CInputStrDlgChg2::DoFirst(const CString& name, const CString& keyword) {
    // The range test must come first, because FValidEntry reads the entry at m_iSel.
    if (m_iSel < 0 || m_iSel >= ListCount() || !FValidEntry(name, keyword, m_iSel, true)) return 0;
    m_pArray->GetAt(m_iSel)->m_strTitle = name;
    m_pArray->GetAt(m_iSel)->m_strKey = keyword;
    return 1;
}

int CInputStrDlgChg2::DoSecond(const CString&, const CString&) {
    if (m_iSel < 0 || m_iSel >= ListCount()) return 0;
    m_pArray->DeleteAt(m_iSel);
    // As in CInputStrDlgChg, the size is the one after the deletion: of 4 entries, deleting index
    // 3 selects 2.
    m_iSel = SelAfterRemoval(m_iSel, m_pArray->GetSize());
    return 1;
}
