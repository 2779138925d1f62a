// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/edstrli2.h"
#include <wx/ctrlsub.h>
#include "dialogs/strindlg.h"
#include "search/metastr.h"

CEdStrList2::CEdStrList2(wxWindow* pParent) : CEdListBase(221, pParent) {}

// With no list attached the count is 0, so ItemText, which does not check the pointer, is not
// reached from FillControls.
int CEdStrList2::Count() const { return m_pArray ? m_pArray->GetSize() : 0; }

CString CEdStrList2::ItemText(int i) const { return m_pArray->GetAt(i)->GetStrForLst(); }

void CEdStrList2::UpdateData(CMetaStringArray* pArray, int iSel) {
    if (iSel != kKeepSel) m_iSel = iSel;
    m_pArray = pArray;
    ClampSel();
    FillControls();
}

BOOL CEdStrList2::RetrieveData(CMetaStringArray** ppArray, int* pSel) {
    ReadControls();
    if (ppArray) *ppArray = m_pArray;
    if (pSel) *pSel = m_iSel;
    return 1;
}

void CEdStrList2::MoveEntry(int i, int dir) {
    // The raw pointer is read before its slot is removed, then inserted again at the new place.
    void* p = m_pArray->CPtrArray::GetAt(i);
    m_pArray->RemoveAt(i);
    m_pArray->InsertAt(i + dir, p);
}

void CEdStrList2::OnClickedEslNew() {
    ReadControls();
    if (!m_pArray) return;
    CInputStrDlg2 dlg(this, m_iSel, m_pArray);
    if (RunModal(dlg) != 1) return;
    m_iSel = dlg.m_iSel;
    FillControls();
    Refresh();
}

void CEdStrList2::OnClickedEslChg() {
    ReadControls();
    if (!m_pArray || m_iSel < 0) return;
    CInputStrDlgChg2 dlg(this, m_iSel, m_pArray, m_iMode);
    if (RunModal(dlg) != 1) return;
    m_iSel = dlg.m_iSel;
    FillControls();
    Refresh();
}
