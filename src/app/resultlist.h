// SPDX-License-Identifier: GPL-3.0-or-later
// CResultListBox: the window of the result list. An owner-drawn list (a
// virtual list box) that implements the core's abstract list control for
// the result list: its items are table row numbers, each drawn as a 16 x 16
// picture from the row-picture strip (recoloured to the window or selection
// colour), indented by the row's level, followed by the row's text with its
// tab-aligned size column. Keys and clicks are handed to the result list's
// own activation rules; drags start the drag-and-drop server.
#pragma once
#include <vector>
#include <wx/bitmap.h>
#include <wx/vlbox.h>
#include "results/dbmpstr.h"
#include "results/findlist.h"

class CResultListBox : public wxVListBox, public CListControl {
public:
    CResultListBox(wxWindow* parent, wxWindowID id, CFindList* pList);
    ~CResultListBox() override;

    // --- CListControl
    int AddItem(int32_t data) override;
    int InsertItem(int pos, int32_t data) override;
    int DeleteItem(int pos) override;
    void ResetContent() override;
    int GetCount() const override { return (int)m_items.size(); }
    int32_t GetItemData(int pos) const override;
    int GetCurSel() const override;
    int SetCurSel(int pos) override;
    int GetTopIndex() const override;
    int SetTopIndex(int pos) override;
    BOOL HasUpdateRegion() const override { return m_fPaintPending; }
    void RepaintItemNow(int pos) override;
    void InvalidateAll() override;

    // Shows the rows added and the top row asked for since the last call:
    // while a search runs they wait for the poll (every few tens of
    // milliseconds), since one repaint and one scroll per row would cost
    // more than the search.
    void FlushRows();

    // The list whose rows are shown (the document's); may change on open.
    void SetFindList(CFindList* pList);
    CFindList* GetFindList() const { return m_pList; }
    // Makes both picture strips and the item height from the current font.
    void InitialStrips();

    // The strips in use (window and selection colour backgrounds).
    const wxBitmap& NormalStrip() const { return m_bmNormal; }
    const wxBitmap& SelectStrip() const { return m_bmSelect; }

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;

private:
    void OnChar(wxKeyEvent& ev);
    void OnKeyDown(wxKeyEvent& ev);
    void OnDoubleClick(wxCommandEvent& ev);
    // Enter, space or a double click on the selected row.
    void Activate(int fNotCtrl, int fSpace, int fShift);
    void OnSelect(wxCommandEvent& ev);
    void OnLeftDown(wxMouseEvent& ev);
    void OnMotion(wxMouseEvent& ev);
    void OnLeftUp(wxMouseEvent& ev);
    void OnPaint(wxPaintEvent& ev);
    void OnSysColour(wxSysColourChangedEvent& ev);
    void SyncCount(int keepSel, int firstChanged);
    void InvalidateFrom(int pos);
    void ScrollTop(int pos);
    void StartDrag();

    CFindList* m_pList;
    std::vector<int32_t> m_items;
    bool m_fPaintPending = false;
    // A top row asked for while rows wait to be shown; -1 none.
    int m_nPendingTop = -1;
    wxBitmap m_bmNormal, m_bmSelect;
    std::vector<wxBitmap> m_aPictures[2]; // cut from the strips: normal, selected
    int m_cyBmp = 16;
    // Drag tracking: a press on a file or hit row, until the pointer moves.
    bool m_fDragArmed = false;
    bool m_fDragCtrl = false;
    wxPoint m_ptDown;
};
