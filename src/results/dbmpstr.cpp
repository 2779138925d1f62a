// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/dbmpstr.h"

#include <algorithm>

// ---- CMemListControl -------------------------------------------------------------

int CMemListControl::AddItem(int32_t data) { return InsertItem(-1, data); }

int CMemListControl::InsertItem(int pos, int32_t data) {
    int n = GetCount();
    if (pos < -1 || pos > n) return LB_ERR;
    if (m_nCapacity >= 0 && n >= m_nCapacity) return LB_ERRSPACE;
    if (pos == -1) pos = n;
    m_items.insert(m_items.begin() + pos, data);
    // The selection stays on its item: with 2 selected, an insert at 2 makes it 3. No selection is
    // -1 and never reaches pos.
    if (m_nSel >= pos) ++m_nSel;
    m_fUpdatePending = TRUE;
    return pos;
}

int CMemListControl::DeleteItem(int pos) {
    if (pos < 0 || pos >= GetCount()) return LB_ERR;
    m_items.erase(m_items.begin() + pos);
    if (m_nSel == pos) m_nSel = LB_ERR;
    else if (m_nSel > pos) --m_nSel;
    // For an empty list this is max(0, -1), so the top becomes 0.
    if (m_nTop >= GetCount()) m_nTop = std::max(0, GetCount() - 1);
    m_fUpdatePending = TRUE;
    return GetCount();
}

void CMemListControl::ResetContent() {
    m_items.clear();
    m_nSel = LB_ERR;
    m_nTop = 0;
    m_fUpdatePending = TRUE;
}

int32_t CMemListControl::GetItemData(int pos) const {
    if (pos < 0 || pos >= GetCount()) return LB_ERR;
    return m_items[(size_t)pos];
}

int CMemListControl::SetCurSel(int pos) {
    if (pos == -1) {
        m_nSel = LB_ERR;
        return LB_ERR;
    }
    if (pos < 0 || pos >= GetCount()) return LB_ERR;
    m_nSel = pos;
    return pos;
}

int CMemListControl::SetTopIndex(int pos) {
    // Position 0 is accepted even in an empty list.
    if (pos < 0 || pos >= std::max(1, GetCount())) return LB_ERR;
    m_nTop = pos;
    return LB_OKAY;
}

void CMemListControl::RepaintItemNow(int) {
    ++m_nItemRepaints;
    m_fUpdatePending = FALSE;
}

// ---- CDBmpStrList ---------------------------------------------------------------

CDBmpStrList::CDBmpStrList()
    : m_pEntryArray(new CListEntryArray), m_pOwnCtrl(new CMemListControl), m_pCtrl(m_pOwnCtrl.get()) {}

CDBmpStrList::~CDBmpStrList() { delete m_pEntryArray; }

// Only the pointer changes; items in the former control are not carried over.
void CDBmpStrList::SetListControl(CListControl* pCtrl) { m_pCtrl = pCtrl ? pCtrl : m_pOwnCtrl.get(); }

void CDBmpStrList::Initial(const BSLIST_RESIDS* pResIds, int nResIds, int cyItem, int cyFont) {
    int cy = cyItem ? cyItem : cyFont;
    if (cy < 16) cy = 16;
    m_cyItem = int16_t(cy);
    m_nBmpID = 0;
    if (!pResIds || nResIds <= 0) return;
    // With strips of 16, 20 and 24, a height of 18 takes the 20 strip and a height of 30 the 24
    // strip.
    int i = 0;
    while (i < nResIds && pResIds[i].cyBmp < m_cyItem) ++i;
    if (i == nResIds) i = nResIds - 1;
    m_nBmpID = pResIds[i].nBmpID;
}

// One level is 5/4 of the item height: at height 16 it is 20 pixels, so level 2 starts at 45.
int CDBmpStrList::GetImageX(int level) const { return (m_cyItem * 5 / 4) * level + 5; }

int CDBmpStrList::GetTextX(int level, BOOL fImage) const { return (m_cyItem * 5 / 4) * (fImage ? level + 1 : level) + 5; }

int CDBmpStrList::AddString(const CListEntry* pEntry) {
    CListEntryArray& t = *m_pEntryArray;
    if (!t.FExpandEntry(uint16_t(t.GetCount() + 1))) return LB_ERRSPACE;
    int row = t.GetCount() - 1;
    t.Entry(row) = *pEntry;
    return m_pCtrl->AddItem(row);
}

BOOL CDBmpStrList::FResetEntry(const CListEntry* pEntries, int count) {
    CListEntryArray& t = *m_pEntryArray;
    // The limit is tested before the cast, which would turn 65537 into 1.
    if (count < 0 || count > LISTENT_MAX || !t.FExpandEntry(uint16_t(count))) return FALSE;
    for (int i = 0; i < count; ++i) t.Entry(i) = pEntries[i];
    m_pCtrl->ResetContent();
    for (int i = 0; i < count; ++i)
        if (m_pCtrl->AddItem(i) < 0) return FALSE;
    return TRUE;
}

int CDBmpStrList::DeleteString(int pos, int count) {
    int r = LB_ERR;
    for (int i = 0; i < count; ++i) {
        // Later items move up, so pos stays the same: three deletions at 5 remove the items first
        // at 5, 6 and 7.
        r = m_pCtrl->DeleteItem(pos);
        if (r < 0) break;
    }
    return r;
}

void CDBmpStrList::ResetContent() {
    m_pEntryArray->SetCount(0);
    m_pCtrl->ResetContent();
}

int CDBmpStrList::GetDataIndexFromSel(int pos) const {
    if (pos < 0) return -1;
    return m_pCtrl->GetItemData(pos);
}

void CDBmpStrList::Serialize(CArchive& ar) {
    if (ar.IsLoading()) m_pCtrl->ResetContent();
    m_pEntryArray->Serialize(ar);
}

CListEntryArray* CDBmpStrList::ReplaceEntryArray(CListEntryArray* pNew) {
    CListEntryArray* pOld = m_pEntryArray;
    // The list owns the new table and the caller must delete the old one. The items are untouched
    // and still hold row numbers of the old table.
    m_pEntryArray = pNew ? pNew : new CListEntryArray;
    return pOld;
}
