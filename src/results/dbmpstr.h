// SPDX-License-Identifier: GPL-3.0-or-later
// CDBmpStrList: the list whose items are rows of a result table. It owns the
// table (CListEntryArray) and works over an abstract list control whose
// items each carry a table row number; the desktop draws that control as an
// owner-drawn list with a picture and tab-aligned text per row, the command
// line and the tests use the in-memory control below. Item height, strip
// choice and row geometry are computed here; pixels are the desktop's.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "platform/archive.h"
#include "platform/types.h"
#include "results/listent.h"

// Results of the list control, with the list box's values.
enum : int { LB_OKAY = 0, LB_ERR = -1, LB_ERRSPACE = -2 };

// The list control behind the result list. Positions are 0-based; every
// item's data is a table row number.
class CListControl {
public:
    virtual ~CListControl() = default;
    // Appends an item; its position, or LB_ERR / LB_ERRSPACE.
    virtual int AddItem(int32_t data) = 0;
    // Inserts an item before `pos` (-1 = at the end); its position or an error.
    virtual int InsertItem(int pos, int32_t data) = 0;
    // Deletes the item at `pos`; the number of items left, or LB_ERR.
    virtual int DeleteItem(int pos) = 0;
    virtual void ResetContent() = 0;
    virtual int GetCount() const = 0;
    // The data of an item, or LB_ERR for a bad position.
    virtual int32_t GetItemData(int pos) const = 0;
    // The selected position, or LB_ERR when nothing is selected.
    virtual int GetCurSel() const = 0;
    // Selects pos (-1 clears the selection); LB_ERR for a bad position.
    virtual int SetCurSel(int pos) = 0;
    virtual int GetTopIndex() const = 0;
    virtual int SetTopIndex(int pos) = 0;
    // Repaint hints: whether a repaint is pending, repaint one item at once,
    // repaint everything later.
    virtual BOOL HasUpdateRegion() const = 0;
    virtual void RepaintItemNow(int pos) = 0;
    virtual void InvalidateAll() = 0;
};

// The list control of the command line and the tests: items in a vector.
// An optional capacity makes adding fail with LB_ERRSPACE when reached.
class CMemListControl : public CListControl {
public:
    int AddItem(int32_t data) override;
    int InsertItem(int pos, int32_t data) override;
    int DeleteItem(int pos) override;
    void ResetContent() override;
    int GetCount() const override { return (int)m_items.size(); }
    int32_t GetItemData(int pos) const override;
    int GetCurSel() const override { return m_nSel; }
    int SetCurSel(int pos) override;
    int GetTopIndex() const override { return m_nTop; }
    int SetTopIndex(int pos) override;
    BOOL HasUpdateRegion() const override { return m_fUpdatePending; }
    void RepaintItemNow(int pos) override;
    void InvalidateAll() override { m_fUpdatePending = TRUE; }

    // Test controls: the item limit (-1 none), a pending repaint, counters.
    void SetCapacity(int n) { m_nCapacity = n; }
    void SetUpdatePending(BOOL f) { m_fUpdatePending = f; }
    const std::vector<int32_t>& Items() const { return m_items; }
    int m_nItemRepaints = 0;

private:
    std::vector<int32_t> m_items;
    int m_nSel = LB_ERR;
    int m_nTop = 0;
    int m_nCapacity = -1;
    BOOL m_fUpdatePending = FALSE;
};

// One image strip choice: image height and bitmap resource id.
struct BSLIST_RESIDS {
    int16_t cyBmp;
    int16_t nBmpID;
};

class CDBmpStrList {
public:
    CDBmpStrList();
    virtual ~CDBmpStrList();
    CDBmpStrList(const CDBmpStrList&) = delete;
    CDBmpStrList& operator=(const CDBmpStrList&) = delete;

    // The control in use: an owned in-memory one until the desktop sets its
    // own (not owned; it must outlive its use here).
    void SetListControl(CListControl* pCtrl);
    CListControl& List() { return *m_pCtrl; }
    const CListControl& List() const { return *m_pCtrl; }

    // Item height (0 = fontHeight; at least 16) and strip choice: the first
    // entry whose image height is at least the item height, else the last.
    void Initial(const BSLIST_RESIDS* pResIds, int nResIds, int cyItem, int cyFont);
    int MeasureItem() const { return m_cyItem; }
    // Where a row's picture and text start, in pixels from the item's left.
    int GetImageX(int level) const;
    int GetTextX(int level, BOOL fImage) const;
    // Item order: the difference of the two items' row numbers.
    static int CompareItem(int32_t data1, int32_t data2) { return data1 - data2; }
    // Swaps the red and blue bytes of a colour value.
    static DWORD RGBToBGR(DWORD rgb) { return (rgb & 0xFF00FF00u) | ((rgb & 0xFF) << 16) | ((rgb >> 16) & 0xFF); }

    // Grows the table by one row, copies the entry into it and appends an
    // item for it; the position or LB_ERRSPACE.
    virtual int AddString(const CListEntry* pEntry);
    // The table becomes the count entries; the list shows one item per row.
    virtual BOOL FResetEntry(const CListEntry* pEntries, int count);
    // Deletes the item at pos count times; the result of the last deletion.
    int DeleteString(int pos, int count);
    // Row count 0 and an empty list.
    virtual void ResetContent();
    int GetCurSel() const { return m_pCtrl->GetCurSel(); }
    int GetDataIndexFromSel(int pos) const;
    int GetCurSelDataOffset() const { return GetDataIndexFromSel(GetCurSel()); }
    // Reading empties the list first; then the table's own Serialize.
    virtual void Serialize(CArchive& ar);

    CListEntryArray* GetEntryArray() { return m_pEntryArray; }
    const CListEntryArray* GetEntryArray() const { return m_pEntryArray; }
    // Gives the list another table and hands the old one to the caller
    // (the narrowing search reads the previous result while the list fills).
    CListEntryArray* ReplaceEntryArray(CListEntryArray* pNew);

    CListEntryArray* m_pEntryArray;
    int16_t m_cyItem = 1;
    int16_t m_nBmpID = 0;

protected:
    std::unique_ptr<CMemListControl> m_pOwnCtrl;
    CListControl* m_pCtrl;
};
