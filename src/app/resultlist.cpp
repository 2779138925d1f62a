// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/resultlist.h"
#include <algorithm>
#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/dnd.h>
#include <wx/image.h>
#include <wx/settings.h>
#include "app/dragsrc.h"
#include "app/korvapp.h"
#include "app/uiutil.h"
#include "platform/uihooks.h"
#include "text/message.h"
#include "platform/appcore.h"
#include "results/listent.h"
#include "search/findopti.h"

namespace {
#include "../../data/rows.xpm"

// The fold marker's columns at the left of every row picture.
constexpr int kMarkerWidth = 5;

// Text widths in the list's font, for the row texts' tab positions.
class CWxListDC : public CListDC {
public:
    explicit CWxListDC(const wxDC& dc) : m_dc(dc) {}
    int GetTextExtentX(const char* text, int n) override {
        return m_dc.GetTextExtent(FromCp(std::string(text, (size_t)std::max(n, 0)))).GetWidth();
    }

private:
    const wxDC& m_dc;
};

// The strip with its pure-blue background pixels in the given colour.
wxBitmap RecolouredStrip(const wxImage& strip, const wxColour& bg) {
    wxImage img = strip.Copy();
    img.Replace(0, 0, 255, bg.Red(), bg.Green(), bg.Blue());
    return wxBitmap(img);
}
} // namespace

CResultListBox::CResultListBox(wxWindow* parent, wxWindowID id, CFindList* pList)
    : wxVListBox(parent, id, wxPoint(0, 0), wxSize(0, 0), wxBORDER_SUNKEN | wxWANTS_CHARS),
      m_pList(pList) {
    SetFont(UiFont());
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    Bind(wxEVT_CHAR, &CResultListBox::OnChar, this);
    Bind(wxEVT_KEY_DOWN, &CResultListBox::OnKeyDown, this);
    Bind(wxEVT_LISTBOX_DCLICK, &CResultListBox::OnDoubleClick, this);
    Bind(wxEVT_LISTBOX, &CResultListBox::OnSelect, this);
    Bind(wxEVT_LEFT_DOWN, &CResultListBox::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CResultListBox::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CResultListBox::OnLeftUp, this);
    Bind(wxEVT_PAINT, &CResultListBox::OnPaint, this);
    Bind(wxEVT_SYS_COLOUR_CHANGED, &CResultListBox::OnSysColour, this);
    SetFindList(pList);
    InitialStrips();
}

CResultListBox::~CResultListBox() {
    if (m_pList) m_pList->SetListControl(nullptr);
}

void CResultListBox::SetFindList(CFindList* pList) {
    if (m_pList && m_pList != pList) m_pList->SetListControl(nullptr);
    m_pList = pList;
    if (m_pList) m_pList->SetListControl(this);
}

void CResultListBox::InitialStrips() {
    static const BSLIST_RESIDS kStrips[] = {{16, 260}};
    if (m_pList) m_pList->Initial(kStrips, 1, 0, GetCharHeight());
    wxImage strip(rows_xpm);
    m_cyBmp = strip.IsOk() ? strip.GetHeight() : 16;
    m_bmNormal = RecolouredStrip(strip, wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    m_bmSelect = RecolouredStrip(strip, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
    // The pictures cut out once: a cut per drawn row would cost more than
    // the row's text.
    for (int sel = 0; sel < 2; ++sel) {
        const wxBitmap& from = sel ? m_bmSelect : m_bmNormal;
        m_aPictures[sel].clear();
        for (int x = 0; from.IsOk() && x + m_cyBmp <= from.GetWidth(); x += m_cyBmp)
            m_aPictures[sel].push_back(from.GetSubBitmap(wxRect(x, 0, m_cyBmp, m_cyBmp)));
    }
    RefreshAll();
}

void CResultListBox::OnSysColour(wxSysColourChangedEvent& ev) {
    InitialStrips();
    ev.Skip();
}

// ---- the list control ------------------------------------------------------------

// A new count only rescales the scroll bar: the rows whose content moved
// are invalidated here, so that every change shows at the next paint.
void CResultListBox::SyncCount(int keepSel, int firstChanged) {
    SetItemCount(m_items.size());
    if (keepSel >= 0 && keepSel < (int)m_items.size()) SetSelection(keepSel);
    else SetSelection(wxNOT_FOUND);
    InvalidateFrom(firstChanged);
}

void CResultListBox::InvalidateFrom(int pos) {
    m_fPaintPending = true;
    const int begin = (int)GetVisibleRowsBegin();
    if (pos <= begin) {
        RefreshAll();
        return;
    }
    // Rows below the change, and the blank left where rows went away.
    wxRect r(0, 0, GetClientSize().GetWidth(), GetClientSize().GetHeight());
    int cy = m_pList ? m_pList->MeasureItem() : 16;
    int y = (pos - begin) * cy;
    if (y >= r.height) return;
    r.y = y;
    r.height -= y;
    RefreshRect(r, false);
}

int CResultListBox::AddItem(int32_t data) {
    if (m_items.size() >= 0x7FFF) return LB_ERRSPACE;
    m_items.push_back(data);
    m_fPaintPending = true;
    // During a search the rows are shown together at the poll's pace.
    if (!KorvelApp().IsRunning()) FlushRows();
    return (int)m_items.size() - 1;
}

void CResultListBox::FlushRows() {
    const size_t known = GetItemCount();
    if (known != m_items.size()) {
        int sel = GetSelection();
        SetItemCount(m_items.size());
        if (sel != wxNOT_FOUND && sel < (int)m_items.size()) SetSelection(sel);
        InvalidateFrom((int)std::min(known, m_items.size()));
    }
    if (m_nPendingTop >= 0) {
        int top = m_nPendingTop;
        m_nPendingTop = -1;
        ScrollTop(top);
    }
}

int CResultListBox::InsertItem(int pos, int32_t data) {
    if (m_items.size() >= 0x7FFF) return LB_ERRSPACE;
    FlushRows();
    if (pos < 0 || pos > (int)m_items.size()) pos = (int)m_items.size();
    int sel = GetCurSel();
    m_items.insert(m_items.begin() + pos, data);
    if (sel >= pos) ++sel;
    SyncCount(sel, pos);
    return pos;
}

int CResultListBox::DeleteItem(int pos) {
    if (pos < 0 || pos >= (int)m_items.size()) return LB_ERR;
    FlushRows();
    int sel = GetCurSel();
    m_items.erase(m_items.begin() + pos);
    if (sel == pos) sel = -1;
    else if (sel > pos) --sel;
    SyncCount(sel, pos);
    return (int)m_items.size();
}

void CResultListBox::ResetContent() {
    m_items.clear();
    m_nPendingTop = -1;
    SyncCount(-1, 0);
}

int32_t CResultListBox::GetItemData(int pos) const {
    if (pos < 0 || pos >= (int)m_items.size()) return LB_ERR;
    return m_items[(size_t)pos];
}

int CResultListBox::GetCurSel() const {
    int s = GetSelection();
    return s == wxNOT_FOUND ? LB_ERR : s;
}

int CResultListBox::SetCurSel(int pos) {
    FlushRows();
    if (pos < 0) {
        SetSelection(wxNOT_FOUND);
        return LB_ERR; // as the list box answers for "no selection"
    }
    if (pos >= (int)m_items.size()) return LB_ERR;
    SetSelection(pos);
    return pos;
}

int CResultListBox::GetTopIndex() const {
    return m_nPendingTop >= 0 ? m_nPendingTop : (int)GetVisibleRowsBegin();
}

int CResultListBox::SetTopIndex(int pos) {
    if (pos < 0 || pos >= (int)m_items.size()) return LB_ERR;
    if (KorvelApp().IsRunning()) m_nPendingTop = pos; // shown with the rows
    else ScrollTop(pos);
    return LB_OKAY;
}

void CResultListBox::ScrollTop(int pos) {
    // Like a list box, never scroll past the point where the last page is full.
    int cy = m_pList ? m_pList->MeasureItem() : 16;
    int perPage = std::max(1, GetClientSize().GetHeight() / std::max(cy, 1));
    int top = std::min(pos, std::max(0, (int)m_items.size() - perPage));
    ScrollToRow((size_t)std::max(top, 0));
}

void CResultListBox::RepaintItemNow(int pos) {
    if (pos < 0 || pos >= (int)m_items.size()) return;
    // During a run the rows are shown at the poll's pace (FlushRows), so a
    // long run is not slowed by one repaint per row.
    if (KorvelApp().IsRunning()) return;
    RefreshRow((size_t)pos);
    Update();
}

void CResultListBox::InvalidateAll() {
    m_fPaintPending = true;
    RefreshAll();
}

void CResultListBox::OnPaint(wxPaintEvent& ev) {
    m_fPaintPending = false;
    ev.Skip(); // the list box paints its rows
}

// ---- drawing ---------------------------------------------------------------------

wxCoord CResultListBox::OnMeasureItem(size_t) const { return m_pList ? m_pList->MeasureItem() : 16; }

void CResultListBox::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const {
    if (!m_pList || n >= m_items.size()) return;
    CListEntryArray* t = m_pList->GetEntryArray();
    int row = m_items[n];
    if (!t || row < 0 || row >= t->GetCount()) return;
    bool fSel = IsSelected(n);
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(fSel ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT));
    int image = t->Entry(row).GetEntryTypeOfBmp();
    int level = t->GetTabOfEntry(row);
    int cyItem = m_pList->MeasureItem();
    const std::vector<wxBitmap>& pictures = m_aPictures[fSel ? 1 : 0];
    if (image > 0 && image <= (int)pictures.size()) {
        const int px = rect.x + m_pList->GetImageX(level), py = rect.y + (cyItem - m_cyBmp) / 2;
        dc.DrawBitmap(pictures[(size_t)image - 1], px, py, false);
        // A file without hit lines (every file of a file-name-only search)
        // has nothing to unfold: no fold marker.
        const int type = t->Entry(row).GetEntryType();
        if (type != ENTRY_PATH && (row + 1 >= t->GetCount() || t->Entry(row + 1).GetEntryType() != ENTRY_LINE)) {
            const wxColour bg = wxSystemSettings::GetColour(fSel ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_WINDOW);
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(bg));
            dc.DrawRectangle(px, py, kMarkerWidth, m_cyBmp);
        }
    }
    int x = rect.x + m_pList->GetTextX(level, image > 0);
    CWxListDC measure(dc);
    int tab = 0;
    CDString text = t->GetEntryString(row, &measure, &tab);
    wxString s = FromCp(text.Data());
    int ty = rect.y + (cyItem - dc.GetCharHeight()) / 2;
    int tabAt = s.Find('\t');
    if (tab > 0 && tabAt != wxNOT_FOUND) {
        wxString left = s.Left((size_t)tabAt), right = s.Mid((size_t)tabAt + 1);
        dc.DrawText(left, x, ty);
        int xr = x + tab;
        int leftEnd = x + dc.GetTextExtent(left).GetWidth();
        if (xr <= leftEnd) xr = leftEnd + dc.GetTextExtent(" ").GetWidth();
        dc.DrawText(right, xr, ty);
    } else {
        s.Replace("\t", " ");
        dc.DrawText(s, x, ty);
    }
}

// ---- keys, clicks and drags ------------------------------------------------------

void CResultListBox::OnKeyDown(wxKeyEvent& ev) {
    // Space acts on the selection here: the list box would take it as a
    // click on the current row and never make a character of it. Enter
    // becomes a character (OnChar); every other key moves the list.
    if (ev.GetKeyCode() == WXK_SPACE && !ev.AltDown() && m_pList) {
        if (GetCurSel() >= 0) Activate(!ev.ControlDown(), 1, ev.ShiftDown());
        return;
    }
    ev.Skip();
}

void CResultListBox::OnChar(wxKeyEvent& ev) {
    int k = ev.GetKeyCode();
    if (m_pList && (k == WXK_RETURN || k == WXK_NUMPAD_ENTER || k == '\n')) {
        Activate(!ev.ControlDown(), 0, ev.ShiftDown());
        return;
    }
    if (m_pList && k == ' ') {
        if (GetCurSel() >= 0) Activate(!ev.ControlDown(), 1, ev.ShiftDown());
        return;
    }
    ev.Skip();
}

void CResultListBox::OnDoubleClick(wxCommandEvent&) {
    if (m_pList) Activate(!wxGetKeyState(WXK_CONTROL), 0, wxGetKeyState(WXK_SHIFT));
}

void CResultListBox::Activate(int fNotCtrl, int fSpace, int fShift) {
    m_pList->EnterListItem(fNotCtrl, fSpace, fShift);
    // The row folded or unfolded shows its new picture.
    int sel = GetCurSel();
    if (sel >= 0) RefreshRow((size_t)sel);
}

void CResultListBox::OnSelect(wxCommandEvent& ev) {
    // Command states follow the selection at once.
    if (wxWindow* top = wxGetTopLevelParent(this)) top->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    ev.Skip();
}

void CResultListBox::OnLeftDown(wxMouseEvent& ev) {
    ev.Skip(); // selection follows the click
    m_fDragArmed = false;
    if (!m_pList || !vpFindOption || !vpFindOption->fDragServer) return;
    int item = VirtualHitTest(ev.GetPosition().y);
    if (item == wxNOT_FOUND) return;
    CListEntryArray* t = m_pList->GetEntryArray();
    int row = GetItemData(item);
    if (!t || row < 0 || row >= t->GetCount() || t->Entry(row).GetEntryType() == ENTRY_PATH) return;
    m_fDragArmed = true;
    m_fDragCtrl = ev.ControlDown();
    m_ptDown = ev.GetPosition();
}

void CResultListBox::OnMotion(wxMouseEvent& ev) {
    ev.Skip();
    if (!m_fDragArmed || !ev.LeftIsDown()) {
        m_fDragArmed = false;
        return;
    }
    wxPoint d = ev.GetPosition() - m_ptDown;
    if (std::abs(d.x) < 4 && std::abs(d.y) < 4) return;
    m_fDragArmed = false;
    StartDrag();
}

void CResultListBox::OnLeftUp(wxMouseEvent& ev) {
    m_fDragArmed = false;
    ev.Skip();
}

void CResultListBox::StartDrag() {
    if (!m_pList) return;
    if (!DragServerForSingleFile(this, *m_pList->GetEntryArray(), m_pList->GetCurSelDataOffset(), m_fDragCtrl))
        Message(631, MB_ICONINFORMATION);
}
