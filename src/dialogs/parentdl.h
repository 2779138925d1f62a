// SPDX-License-Identifier: GPL-3.0-or-later
// CParentDlg: the host of the tabbed settings dialogs. It draws a row of
// tabs above a framed page area (the frame surrounds a placeholder
// control), keeps exactly one page (CChildDlg) alive at a time over that
// placeholder, and switches pages when a tab is clicked. Everything a page
// edits lives in the concrete dialog's working data and passes through
// UpdateData, so a page that refuses its data keeps the user on it (no
// switch, no OK). Enter in a page confirms the whole dialog, Esc cancels it.
#pragma once
#include <wx/dc.h>
#include "app/uiutil.h"
#include "platform/types.h"

class CChildDlg;

// A rectangle as the drawing rules state it: right and bottom exclusive.
struct TABRECT {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Contains(const wxPoint& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    wxRect ToRect() const { return wxRect(left, top, right - left, bottom - top); }
};

class CParentDlg : public CModalDialog {
public:
    CParentDlg(wxWindow* parent, const wxString& caption);
    ~CParentDlg() override;

    // Page data to the working data (fSave nonzero) or back (0), for the
    // page shown; 0 refuses (the page stays).
    virtual BOOL UpdateData(int fSave) = 0;
    // Draws the outline of one tab.
    virtual void Tab(wxDC& dc, int nTab, const TABRECT& rc, int fSel);
    // Switches to tab nTab: 1 when switched; 0 for -1, the current tab, or a
    // page that refuses its data.
    virtual int SelchangeTab(int nTab);
    // Draws the caption of tab nTab inside rc: its width in pixels, or 0
    // (nothing drawn) when it does not fit.
    virtual int DrawCaption(wxDC& dc, int nTab, const TABRECT& rc) = 0;

    // The tab under a point of the client area; -1 outside the tab strip
    // or right of the last tab.
    int SelectTab(const wxPoint& pt) const;
    // A click in the client area (the tab strip switches).
    void OnLButtonDown(const wxPoint& pt);
    // Confirming and cancelling (the pages' buttons, Enter, Esc).
    virtual void OnOK();
    virtual void OnCancel();

    CChildDlg* CurrentPage() const { return m_pChild; }
    int CurrentTab() const { return m_iCurTab; }
    int TabWidth() const { return m_cxTab; }
    int TabHeight() const { return m_cyTab; }
    const TABRECT& Frame() const { return m_rcFrame; }

protected:
    // The tab geometry from the placeholder control nIDPlaceholder (a direct
    // child); call after the layout is done.
    void Initialize(int nIDPlaceholder, int nTabs, int fInverse);
    void DrawPlt(wxDC& dc, int iSel);
    int SetCaption(wxDC& dc, int nTab, const TABRECT& rc, int fSel);
    // The page object of a tab, not created yet (SelchangeTab and the
    // measuring of the page area use it).
    virtual CChildDlg* NewPage(int nTab) = 0;
    // The placeholder the pages are placed over.
    virtual int PagePlaceholder() const = 0;
    // Deletes the current page, then creates pNew over the placeholder.
    void ReplacePage(CChildDlg* pNew);
    // The size that holds the largest of the first nTabs pages.
    wxSize MeasurePages(int nTabs);
    // Draws text centred in rc with its top at rc.top + m_cyTab / 4: its
    // width, or 0 when wider than rc.
    int DrawCentredCaption(wxDC& dc, const wxString& text, const TABRECT& rc);
    // Redraws the tab strip and the frame after a page change.
    void InvalidateTabs();

    UINT m_nIDPage = 0;
    CChildDlg* m_pChild = nullptr;
    int16_t m_iCurTab = 0;
    int16_t m_nTabs = 0;
    int16_t m_cyTab = 0;
    int16_t m_cxTab = 0;
    TABRECT m_rcFrame;
    TABRECT m_rcFrameInval;
    TABRECT m_rcFrameIn;
    TABRECT m_rcTabs;
    int16_t m_fInverse = 0;

private:
    void OnPaint(wxPaintEvent& ev);
    void OnDestroy();
};
