// SPDX-License-Identifier: GPL-3.0-or-later
// CEdStrAttr: the list editor of the search methods. Beside the names it
// keeps a parallel list of attribute strings, one per name, which move,
// appear and disappear with their names. Its host (the search method
// dialog) saves its pages into the selected entry's attribute before the
// selection or the list changes (notice 1) and shows the newly selected
// entry afterwards (notice 0).
#pragma once
#include "dialogs/edstrlis.h"

class CEdStrAttr : public CEdStrList {
public:
    explicit CEdStrAttr(wxWindow* pParent);
    // Copies the attributes, then the names (and selection, when given).
    void UpdateData(const CStringArray2& names, const CStringArray2& attrs, int iSel = kKeepSel);
    // The reverse; answers 1.
    BOOL RetrieveData(CStringArray2& names, CStringArray2& attrs, int* pSel = nullptr);
    // The attribute string of the selected entry.
    void UpdateData(const CString& attr);

    void OnClickedEslNew() override;
    void OnClickedEslChg() override;

protected:
    void MoveEntry(int i, int dir) override;

    CStringArray2 m_strAttr;
};
