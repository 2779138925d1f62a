// SPDX-License-Identifier: GPL-3.0-or-later
// The entry dialogs of the list editors: new entry (add at the end, or
// insert before the selected entry) and change entry (rename, or delete),
// on a plain string list (CInputStrDlg, CInputStrDlgChg) or on the named
// keyword list with a keyword per entry (CInputStrDlg2, CInputStrDlgChg2).
// They are short-lived and modal; each ends with 1 when it changed the list
// and 0 on Cancel, and hands the new selection back in m_iSel. Names are
// taken trimmed; a name or keyword the program cannot keep (no Shift-JIS
// form, too long, or a name the profile file cannot hold as a key) is
// refused with a message and the dialog stays open with the text as typed.
#pragma once
#include <wx/button.h>
#include <wx/textctrl.h>
#include "app/uiutil.h"
#include "text/dstring.h"

class CMetaStringArray;

class CInputStrBase : public CModalDialog {
public:
    enum { IDC_IS_NAME = 318, IDC_IS_SECOND = 319, IDC_IS_KEYWORD = 421 };
    // The longest name and keyword, in characters.
    static constexpr int kMaxName = 255;
    static constexpr int kMaxKeyword = 255;

    // "追加" or "変更" (the default button), and "挿入" or "削除".
    void OnOK();
    void OnSecond();
    void OnCancel() { Finish(0); }
    // Enables the buttons for the name as typed.
    void UpdateButtons();

    wxTextCtrl* NameEdit() const { return m_pName; }
    wxTextCtrl* KeywordEdit() const { return m_pKeyword; }
    wxButton* FirstButton() const { return m_pFirst; }
    wxButton* SecondButton() const { return m_pSecond; }

    int m_iSel;

protected:
    CInputStrBase(wxWindow* parent, bool fChange, bool fKeyword, int iSel);
    // Shows the texts of the entry being changed.
    void SetTexts(const CString& name, const CString& keyword);
    virtual int ListCount() const = 0;
    // The actions proper, with the checked texts; nonzero when done.
    virtual int DoFirst(const CString& name, const CString& keyword) = 0;
    virtual int DoSecond(const CString& name, const CString& keyword) = 0;
    // Whether "削除" may delete now (the change dialogs' last-entry rule).
    bool CanDelete() const { return !(m_iMode == 1 && ListCount() == 1); }
    // The typed texts, checked; false after a message.
    bool ReadTexts(CString& name, CString& keyword);

    bool m_fChange;
    bool m_fKeyword;
    int m_iMode = 0;
    wxTextCtrl* m_pName;
    wxTextCtrl* m_pKeyword = nullptr;
    wxButton* m_pFirst;
    wxButton* m_pSecond;

private:
    void OnInitDialog(wxInitDialogEvent& ev);
};

// New entry of a plain list (dialog 210).
class CInputStrDlg : public CInputStrBase {
public:
    CInputStrDlg(wxWindow* parent, int iSel, CStringArray2* pArray);

protected:
    int ListCount() const override { return m_pArray->GetSize(); }
    int DoFirst(const CString& name, const CString& keyword) override;
    int DoSecond(const CString& name, const CString& keyword) override;
    CStringArray2* m_pArray;
};

// Change or delete an entry of a plain list (dialog 211).
class CInputStrDlgChg : public CInputStrBase {
public:
    CInputStrDlgChg(wxWindow* parent, int iSel, CStringArray2* pArray, int iMode);

protected:
    int ListCount() const override { return m_pArray->GetSize(); }
    int DoFirst(const CString& name, const CString& keyword) override;
    int DoSecond(const CString& name, const CString& keyword) override;
    CStringArray2* m_pArray;
};

// New named keyword (dialog 223): the name must be new and the keyword
// must expand (messages 648, 649, 656).
class CInputStrDlg2 : public CInputStrBase {
public:
    CInputStrDlg2(wxWindow* parent, int iSel, CMetaStringArray* pArray);

protected:
    CInputStrDlg2(wxWindow* parent, int iSel, CMetaStringArray* pArray, bool fChange);
    int ListCount() const override;
    int DoFirst(const CString& name, const CString& keyword) override;
    int DoSecond(const CString& name, const CString& keyword) override;
    // Whether the entry {name, keyword} may stand at index at (inserted, or
    // replacing the entry there when fReplace).
    bool FValidEntry(const CString& name, const CString& keyword, int at, bool fReplace);
    CMetaStringArray* m_pArray;
};

// Change or delete a named keyword (dialog 222).
class CInputStrDlgChg2 : public CInputStrDlg2 {
public:
    CInputStrDlgChg2(wxWindow* parent, int iSel, CMetaStringArray* pArray, int iMode);

protected:
    int DoFirst(const CString& name, const CString& keyword) override;
    int DoSecond(const CString& name, const CString& keyword) override;
};
