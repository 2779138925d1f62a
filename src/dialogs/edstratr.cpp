// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/edstratr.h"

CEdStrAttr::CEdStrAttr(wxWindow* pParent) : CEdStrList(pParent) {}

void CEdStrAttr::UpdateData(const CStringArray2& names, const CStringArray2& attrs, int iSel) {
    m_strAttr = attrs;
    // The two lists have one entry per name.
    m_strAttr.SetSize(names.GetSize());
    CEdStrList::UpdateData(names, iSel);
}

BOOL CEdStrAttr::RetrieveData(CStringArray2& names, CStringArray2& attrs, int* pSel) {
    CEdStrList::RetrieveData(names, pSel);
    attrs = m_strAttr;
    return 1;
}

void CEdStrAttr::UpdateData(const CString& attr) {
    // Without a valid selection the string is dropped.
    if (m_iSel >= 0 && m_iSel < m_strAttr.GetSize()) m_strAttr.SetAt(m_iSel, attr);
}

void CEdStrAttr::MoveEntry(int i, int dir) {
    CEdStrList::MoveEntry(i, dir);
    // Moving sends no notice: m_iSel follows the entry, so the host's pages still belong to it.
    CString a = m_strAttr[i];
    m_strAttr.RemoveAt(i);
    m_strAttr.InsertAt(i + dir, a);
}

void CEdStrAttr::OnClickedEslNew() {
    ReadControls();
    Notify(1);
    if (!RunNewDialog()) return;
    // A new method starts with an empty attribute string.
    if (m_iSel >= m_strAttr.GetSize()) m_strAttr.Add(CString());
    else m_strAttr.InsertAt(m_iSel, CString());
    FillControls();
    Notify(0);
}

void CEdStrAttr::OnClickedEslChg() {
    ReadControls();
    if (m_iSel < 0) return;
    Notify(1);
    const int before = m_strArray.GetSize();
    // The dialog overwrites m_iSel, so the old index is kept for the removal.
    const int oldSel = m_iSel;
    if (!RunChangeDialog()) return;
    // A shorter list means a deletion: 3 names with 1 selected become 2, and attribute 1 goes. A
    // renamed entry keeps its attribute.
    if (m_strArray.GetSize() < before) m_strAttr.RemoveAt(oldSel);
    FillControls();
    Notify(0);
}
