// SPDX-License-Identifier: GPL-3.0-or-later
// CEdStrList2: the list editor of the named keywords. It edits the
// caller's list itself (no copy), so every addition, change, deletion and
// move takes effect in that list at once; the keyword input helper gives it
// a working copy and decides what to keep. Entries show as
// "name = keyword".
#pragma once
#include "dialogs/edstrlis.h"

class CMetaStringArray;

class CEdStrList2 : public CEdListBase {
public:
    explicit CEdStrList2(wxWindow* pParent);
    // Attaches the list (kept, not copied); iSel (when given) the selection.
    void UpdateData(CMetaStringArray* pArray, int iSel = kKeepSel);
    // The attached list and the selection; answers 1.
    BOOL RetrieveData(CMetaStringArray** ppArray, int* pSel = nullptr);

    void OnClickedEslNew() override;
    void OnClickedEslChg() override;

protected:
    bool ListBoxStyle() const override { return true; }
    int Count() const override;
    CString ItemText(int i) const override;
    void MoveEntry(int i, int dir) override;
    bool HasList() const override { return m_pArray != nullptr; }

    CMetaStringArray* m_pArray = nullptr;
};
