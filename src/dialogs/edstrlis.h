// SPDX-License-Identifier: GPL-3.0-or-later
// The list editors: a framed list of named entries with "新規" (new),
// "変更" (change or delete), "△" and "▽" (move), each of the first two
// opening a small entry dialog. CEdListBase holds what every editor shares
// (the buttons, the selection, their enabling); CEdStrList edits its own
// copy of a string list (file-type entries, editor start parameters), so
// nothing reaches the host's data before RetrieveData. Editors are pages
// (CChildDlg) embedded in a host page or dialog and die with it.
#pragma once
#include <climits>
#include <functional>
#include "dialogs/childdlg.h"
#include "text/dstring.h"

class wxButton;
class wxControlWithItems;
class wxStaticBoxSizer;

class CEdListBase : public CChildDlg {
public:
    enum { IDC_ESL_TITLE = 371, IDC_ESL_NEW = 372, IDC_ESL_CHG = 373, IDC_ESL_LIST = 374, IDC_ESL_UP = 376,
           IDC_ESL_DOWN = 377 };
    // No selection given to UpdateData: the editor keeps its own.
    static constexpr int kKeepSel = INT_MIN;

    CEdListBase(UINT nIDTemplate, wxWindow* pParent);
    // The group box text and the mode: 0 any entry may be deleted, 1 the
    // last remaining entry cannot be deleted.
    void Initialize(const wxString& title, int iMode);

    // The buttons' actions.
    virtual void OnClickedEslNew() = 0;
    virtual void OnClickedEslChg() = 0;
    void OnClickedEslUp() { Move(-1); }
    void OnClickedEslDown() { Move(1); }
    virtual void OnSelchangeEslList();

    // The host's handler of the editor's notices: 1 the selection or the
    // list is about to change, 0 done.
    std::function<void(int)> m_notify;

    int m_iSel = -1;
    int m_iMode = 0;

protected:
    void BuildControls() override;
    // Whether the list control is a list box (else a drop-down list).
    virtual bool ListBoxStyle() const { return false; }
    virtual int Count() const = 0;
    virtual CString ItemText(int i) const = 0;
    // Moves the entry at i to i + dir (both valid).
    virtual void MoveEntry(int i, int dir) = 0;
    // Whether "▽" may be enabled at all (an editor with no list attached).
    virtual bool HasList() const { return true; }
    void Move(int dir);
    void Notify(int code) {
        if (m_notify) m_notify(code);
    }
    // The selection adjusted to the list: -1 on a non-empty list becomes 0,
    // beyond the end becomes the last index.
    void ClampSel();
    // Fills the list control, selects m_iSel and sets the buttons.
    void FillControls();
    // Takes the list control's selection into m_iSel and sets the buttons.
    void ReadControls();
    void EnableButtons();

    wxStaticBoxSizer* m_pBox = nullptr;
    wxControlWithItems* m_pList = nullptr;
    wxButton* m_pNew = nullptr;
    wxButton* m_pChg = nullptr;
    wxButton* m_pUp = nullptr;
    wxButton* m_pDown = nullptr;
};

class CEdStrList : public CEdListBase {
public:
    explicit CEdStrList(wxWindow* pParent);
    // A copy of the source becomes the list; iSel (when given) the selection.
    void UpdateData(const CStringArray2& src, int iSel = kKeepSel);
    // Copies the list to the target; the selection through pSel. Answers 1.
    BOOL RetrieveData(CStringArray2& target, int* pSel = nullptr);

    void OnClickedEslNew() override;
    void OnClickedEslChg() override;

    const CStringArray2& Entries() const { return m_strArray; }

protected:
    int Count() const override { return m_strArray.GetSize(); }
    CString ItemText(int i) const override { return m_strArray[i]; }
    void MoveEntry(int i, int dir) override;
    // Runs the entry dialogs; nonzero when the list changed.
    int RunNewDialog();
    int RunChangeDialog();

    CStringArray2 m_strArray;
};
