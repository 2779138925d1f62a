// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/parentdl.h"
#include <wx/dcclient.h>
#include "dialogs/childdlg.h"

namespace {

// Right and bottom are exclusive, and an empty or reversed rectangle draws nothing; DrawPlt relies
// on that for edges of zero length.
void Fill(wxDC& dc, const wxColour& c, int l, int t, int r, int b) {
    if (r <= l || b <= t) return;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(c));
    dc.DrawRectangle(l, t, r - l, b - t);
}

} // namespace

CParentDlg::CParentDlg(wxWindow* parent, const wxString& caption)
    : CModalDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
    SetFont(UiFont());
    SetEscapeId(wxID_CANCEL);
    Bind(wxEVT_PAINT, &CParentDlg::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& ev) {
        OnLButtonDown(ev.GetPosition());
        ev.Skip();
    });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    // Ctrl+PageDown and Ctrl+PageUp switch tabs from the keyboard.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& ev) {
        const int key = ev.GetKeyCode();
        if (ev.GetModifiers() == wxMOD_CONTROL && (key == WXK_PAGEDOWN || key == WXK_PAGEUP) && m_nTabs > 0) {
            // Going back is done as m_nTabs - 1 steps forward, which keeps the remainder from
            // turning negative: with 5 tabs, PageUp on tab 0 gives (0 + 4) % 5 = 4.
            const int step = key == WXK_PAGEDOWN ? 1 : m_nTabs - 1;
            // After the key's own handling: the switch destroys the page
            // whose control has the key.
            const int next = (m_iCurTab + step) % m_nTabs;
            CallAfter([this, next] { SelchangeTab(next); });
            return;
        }
        ev.Skip();
    });
}

CParentDlg::~CParentDlg() { OnDestroy(); }

void CParentDlg::OnDestroy() {
    if (m_pChild) m_pChild->Destroy();
    // Cleared so that a second call does not destroy the page twice.
    m_pChild = nullptr;
}

void CParentDlg::Initialize(int nIDPlaceholder, int nTabs, int fInverse) {
    wxWindow* ph = DirectChild(this, nIDPlaceholder);
    wxRect r = ph ? ph->GetRect() : wxRect();
    // The frame lies 2 pixels outside the placeholder on all sides, so the page does not cover it.
    // A missing placeholder counts as an empty rectangle.
    m_rcFrame = {r.x - 2, r.y - 2, r.x + r.width + 2, r.y + r.height + 2};
    m_cyTab = int16_t(GetCharHeight() * 5 / 3);
    m_nTabs = int16_t(nTabs);
    m_pChild = nullptr;
    m_iCurTab = 0;
    const int w = m_rcFrame.right - m_rcFrame.left;
    // Up to three tabs leave one tab width free at the right, more tabs leave half of one. For a
    // width of 300, 2 tabs get 100 each; for 554, 5 tabs get 2 * 554 / 11 = 100.
    m_cxTab = int16_t(nTabs <= 3 ? w / (nTabs + 1) : 2 * w / (2 * nTabs + 1));
    m_rcFrameInval = {m_rcFrame.left, m_rcFrame.top, m_rcFrame.right + 1, m_rcFrame.bottom + 1};
    m_rcFrameIn = m_rcFrame;
    m_rcTabs = {m_rcFrame.left, m_rcFrame.top - m_cyTab, m_rcFrame.right, m_rcFrame.top};
    m_fInverse = int16_t(fInverse);
}

int CParentDlg::SelectTab(const wxPoint& pt) const {
    if (!m_rcTabs.Contains(pt) || m_cxTab <= 0) return -1;
    int i = (pt.x - m_rcFrame.left) / m_cxTab;
    // The strip is wider than its tabs, so a point in the free part at the right gives an index
    // past the last tab and counts as no hit. With 5 tabs of 100 pixels, an offset of 520 gives 5
    // and so -1.
    return i < m_nTabs ? i : -1;
}

void CParentDlg::OnLButtonDown(const wxPoint& pt) {
    int n = SelectTab(pt);
    if (n != -1) SelchangeTab(n);
}

int CParentDlg::SelchangeTab(int nTab) {
    // The save stands last, so a click on the current tab transfers nothing. If the page refuses
    // its data, it stays on show with its tab selected.
    if (nTab == -1 || nTab == m_iCurTab || !UpdateData(1)) return 0;
    // The new page must be in place before UpdateData(0), since the transfer goes to m_pChild and
    // may choose by m_nIDPage.
    ReplacePage(NewPage(nTab));
    UpdateData(0);
    m_iCurTab = int16_t(nTab);
    InvalidateTabs();
    return 1;
}

void CParentDlg::ReplacePage(CChildDlg* pNew) {
    if (m_pChild) m_pChild->Destroy();
    m_pChild = pNew;
    if (m_pChild) {
        // Without a new page m_nIDPage keeps its last value, so it does not tell whether a page
        // exists.
        m_nIDPage = m_pChild->m_nIDTemplate;
        m_pChild->Create(PagePlaceholder(), this);
    }
}

// Creates and destroys the pages one by one to find a size that holds the largest, leaving
// m_pChild alone. It calls virtual methods, so a derived constructor may use it but the
// constructor of CParentDlg may not.
wxSize CParentDlg::MeasurePages(int nTabs) {
    wxSize size;
    for (int i = 0; i < nTabs; ++i) {
        CChildDlg* p = NewPage(i);
        if (!p) continue;
        if (p->Create(PagePlaceholder(), this)) size.IncTo(p->GetSize());
        p->Destroy();
    }
    return size;
}

void CParentDlg::InvalidateTabs() {
    // The strip above the frame too: the selected tab stands one pixel
    // higher than the others.
    TABRECT r = m_rcFrameInval;
    r.top = m_rcTabs.top - 1;
    RefreshRect(r.ToRect(), true);
}

void CParentDlg::OnOK() {
    UpdateData(1);
    Finish(wxID_OK);
}

void CParentDlg::OnCancel() { Finish(wxID_CANCEL); }

void CParentDlg::OnPaint(wxPaintEvent&) {
    // A paint handler must create the wxPaintDC even when there is nothing to draw.
    wxPaintDC dc(this);
    if (m_nTabs > 0) DrawPlt(dc, m_iCurTab);
}

void CParentDlg::DrawPlt(wxDC& dc, int iSel) {
    dc.SetFont(GetFont());
    dc.SetTextForeground(*wxBLACK);
    dc.SetTextBackground(wxColour(192, 192, 192));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const TABRECT& f = m_rcFrame;
    // Both start at the left edge, so with no tab selected the first piece of the top edge is
    // empty and the second covers the full width.
    int selLeft = f.left, selRight = f.left;
    for (int b = 0; b < m_nTabs; ++b) {
        TABRECT rc;
        rc.left = f.left + b * m_cxTab;
        rc.right = rc.left + m_cxTab;
        rc.bottom = f.top;
        rc.top = f.top - m_cyTab - (b == iSel ? 1 : 0);
        if (b == iSel) {
            selLeft = rc.left;
            selRight = rc.right;
        }
        Tab(dc, b, rc, b == iSel);
        SetCaption(dc, b, rc, b == iSel);
    }
    const wxColour light = m_fInverse ? *wxBLACK : *wxWHITE;
    const wxColour dark = m_fInverse ? *wxWHITE : *wxBLACK;
    // The top edge leaves a gap under the selected tab, which so opens
    // into the page.
    Fill(dc, light, f.left, f.top, selLeft, f.top + 1);
    Fill(dc, light, selRight, f.top, f.right + 1, f.top + 1);
    Fill(dc, light, f.left, f.top, f.left + 1, f.bottom + 1);
    Fill(dc, dark, f.left + 1, f.bottom, f.right + 1, f.bottom + 1);
    Fill(dc, dark, f.left, f.bottom + 1, f.right + 1, f.bottom + 2);
    Fill(dc, dark, f.right, f.top + 1, f.right + 1, f.bottom);
    Fill(dc, dark, f.right + 1, f.top, f.right + 2, f.bottom + 2);
}

void CParentDlg::Tab(wxDC& dc, int nTab, const TABRECT& rc, int fSel) {
    const wxColour light = m_fInverse ? *wxBLACK : *wxWHITE;
    const wxColour dark = m_fInverse ? *wxWHITE : *wxBLACK;
    Fill(dc, light, rc.left + 2, rc.top, rc.right - 1, rc.top + 1);
    Fill(dc, light, rc.left + 1, rc.top + 1, rc.left + 2, rc.top + 2);
    // An unselected tab's left edge is the shadow of the tab before it.
    Fill(dc, (fSel || nTab == 0) ? light : dark, rc.left, rc.top + 2, rc.left + 1, rc.bottom);
    Fill(dc, dark, rc.right - 1, rc.top, rc.right, rc.bottom);
    // This second shadow column is the first column of the next tab. DrawPlt draws from left to
    // right, so a selected neighbour can lay its light edge over it.
    Fill(dc, dark, rc.right, rc.top + 1, rc.right + 1, rc.bottom);
}

int CParentDlg::SetCaption(wxDC& dc, int nTab, const TABRECT& rc, int fSel) {
    const int w = DrawCaption(dc, nTab, rc);
    // A width of 0 means no caption was drawn, so there is nothing to put a focus mark around.
    if (w == 0) return 0;
    if (!fSel) return 1;
    const int width = rc.right - rc.left;
    // The mark stands 2 pixels outside the centred text: a caption 40 wide in a tab 100 wide runs
    // from 30 to 70, so the dots run from 28 to 72.
    const int x0 = rc.left + (width - w) / 2 - 2, x1 = rc.left + (width + w) / 2 + 2;
    const int y0 = rc.top + m_cyTab / 4 - 2, y1 = rc.top + 3 * m_cyTab / 4 + 2;
    // The focus mark: a dot on every second pixel.
    dc.SetPen(*wxBLACK_PEN);
    for (int x = x0; x <= x1; x += 2) {
        dc.DrawPoint(x, y0);
        dc.DrawPoint(x, y1);
    }
    for (int y = y0; y <= y1; y += 2) {
        dc.DrawPoint(x0, y);
        dc.DrawPoint(x1, y);
    }
    return 1;
}

int CParentDlg::DrawCentredCaption(wxDC& dc, const wxString& text, const TABRECT& rc) {
    wxCoord w = 0, h = 0;
    dc.GetTextExtent(text, &w, &h);
    const int width = rc.right - rc.left;
    // A caption wider than its tab is left out rather than cut, and the 0 tells SetCaption to skip
    // the focus mark.
    if (w > width) return 0;
    dc.DrawText(text, rc.left + (width - w) / 2, rc.top + m_cyTab / 4);
    return w;
}
