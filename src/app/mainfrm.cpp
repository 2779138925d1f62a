// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mainfrm.h"
#include <algorithm>
#include <wx/artprov.h>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <gtk/gtk.h>
#include "app/cmdtable.h"
#include "app/filedrop.h"
#include "app/korvapp.h"
#include "app/korvdoc.h"
#include "app/korvview.h"
#include "app/resultlist.h"
#include "app/uiutil.h"
#include "dialogs/aboutdlg.h"
#include "dialogs/metainp.h"
#include "files/dfile.h"
#include "platform/appcore.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "search/ffile.h"
#include "search/findopti.h"
#include "search/findstate.h"
#include "search/metastr.h"
#include "text/dbcs.h"

namespace {
#include "../../data/toolbar/totop.xpm"
#include "../../data/toolbar/open.xpm"
#include "../../data/toolbar/find.xpm"
#include "../../data/toolbar/stop.xpm"
#include "../../data/toolbar/clearsel.xpm"
#include "../../data/toolbar/editor.xpm"
#include "../../data/toolbar/closetodir.xpm"
#include "../../data/toolbar/closetofile.xpm"
#include "../../data/toolbar/options.xpm"
#include "../../data/toolbar/help.xpm"
#include "../../data/toolbar/exit.xpm"

// The position counts buttons from 1 and leaves out separators, so the pictures must stand in the
// order of the toolbar table's buttons. A twelfth button needs a picture here and a higher bound.
const char* const* ToolPicture(int position) {
    static const char* const* const kPictures[] = {
        totop_xpm, open_xpm, find_xpm, stop_xpm, clearsel_xpm, editor_xpm,
        closetodir_xpm, closetofile_xpm, options_xpm, help_xpm, exit_xpm,
    };
    if (position < 1 || position > 11) return nullptr;
    return kPictures[position - 1];
}

// The tool tip of a button: its menu label without mnemonic pair and dots.
wxString ToolTipOf(int id) {
    size_t nMenus = 0;
    const MENU_DEF* menus = MenuTable(nMenus);
    for (size_t m = 0; m < nMenus; ++m) {
        for (size_t i = 0; i < menus[m].count; ++i) {
            const MENU_ITEM& it = menus[m].items[i];
            if (it.id != id || !it.label) continue;
            wxString s = wxString::FromUTF8(it.label);
            // Cutting at the first parenthesis drops the mnemonic and whatever follows it:
            // "Open(&O)..." becomes "Open".
            int paren = s.Find('(');
            if (paren != wxNOT_FOUND) s = s.Left((size_t)paren);
            s.Replace("&&", "&");
            return s;
        }
    }
    // Reached when no menu item with a label carries the exit button's id, so its text is given
    // here.
    if (id == ID_APP_EXTFROMBTN) return wxString::FromUTF8("終了");
    return wxString();
}

// Shows a key hint beside a menu label without binding the key.
void ShowHintOnly(wxMenuItem* item, const char* hint) {
    // Works on the GTK widget behind the menu item and leaves the item as it is when there is no
    // widget or its child is not an accelerator label.
    GtkWidget* w = item->GetMenuItem();
    if (!w) return;
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(w));
    if (!label || !GTK_IS_ACCEL_LABEL(label)) return;
    guint key = 0;
    GdkModifierType mods = GdkModifierType(0);
    std::string h = hint;
    if (h == "Esc") {
        // The toolkit would spell the key "Escape": the label and the hint
        // as two labels, the hint right-aligned as a key hint is.
        std::string text = gtk_label_get_label(GTK_LABEL(label));
        // Removing the label drops the container's reference, which could free it. The extra
        // reference keeps it alive until the unref below. Its text, mnemonic underscore included,
        // was copied beforehand for the new left label.
        g_object_ref(label);
        gtk_container_remove(GTK_CONTAINER(w), label);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        GtkWidget* left = gtk_label_new_with_mnemonic(text.c_str());
        gtk_label_set_xalign(GTK_LABEL(left), 0.0f);
        GtkWidget* right = gtk_label_new(hint);
        gtk_label_set_xalign(GTK_LABEL(right), 1.0f);
        gtk_style_context_add_class(gtk_widget_get_style_context(right), "dim-label");
        gtk_box_pack_start(GTK_BOX(box), left, TRUE, TRUE, 0);
        gtk_box_pack_end(GTK_BOX(box), right, FALSE, FALSE, 0);
        gtk_widget_set_margin_start(right, 24);
        gtk_container_add(GTK_CONTAINER(w), box);
        gtk_widget_show_all(box);
        g_object_unref(label);
        return;
    } else if (h.rfind("Ctrl+", 0) == 0 && h.size() == 6) {
        // For "Ctrl+S" the sixth character, h[5], is "S", lower-cased to the key name "s". Hints
        // of any other form are not shown.
        key = gdk_keyval_from_name(std::string(1, char(std::tolower((unsigned char)h[5]))).c_str());
        mods = GDK_CONTROL_MASK;
    } else {
        return;
    }
    // This sets only what the label displays. Nothing is added to an accelerator group, so the key
    // itself stays unbound.
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
}
} // namespace

CMainFrame::CMainFrame(CKorvelDoc* pDoc)
    : wxFrame(nullptr, wxID_ANY, ResTextField(1, 0)), m_pDoc(pDoc) {
    SetFont(UiFont());
    wxIcon icon;
    icon.CopyFromBitmap(ProgramIconBitmap());
    SetIcon(icon);
    BuildMenuBar();
    BuildToolBar();
    BuildStatusBar();
    m_pView = new CKorvelView(this, pDoc);
    PlaceFromOptions();
    BindCommands();
    // Clears the indicator panes and, as no search is running yet, updates the status bar at once.
    // The bar must therefore exist by now.
    SetPaneText(nullptr, 0);
    // The callback captures this window, so the destructor has to remove it from the document.
    pDoc->m_onHistoryChanged = [this] { RefreshMruMenu(); };
    // Files dropped anywhere on the window go to the drop handling.
    SetDropTarget(new CFileDropTarget([this](const std::vector<std::string>& files) { OnDropFiles(files); },
                                      [] { return !AppCore().m_fFinding; }));
}

CMainFrame::~CMainFrame() {
    // A later change of the history would otherwise call into a destroyed window. The application
    // then drops its own pointer to the frame as well.
    if (m_pDoc) m_pDoc->m_onHistoryChanged = nullptr;
    KorvelApp().OnFrameDestroyed(this);
}

void CMainFrame::BuildMenuBar() {
    auto* bar = new wxMenuBar;
    size_t nMenus = 0;
    const MENU_DEF* menus = MenuTable(nMenus);
    // Hints whose key must not be bound are collected here and drawn after the menu bar is set.
    // Hints with fAccel go into the label after a tab, which makes wxWidgets bind the key.
    std::vector<std::pair<wxMenuItem*, const char*>> hints;
    for (size_t m = 0; m < nMenus; ++m) {
        auto* menu = new wxMenu;
        for (size_t i = 0; i < menus[m].count; ++i) {
            const MENU_ITEM& it = menus[m].items[i];
            if (it.id == 0) {
                menu->AppendSeparator();
                continue;
            }
            if (it.id == ID_FILE_MRU_FILE1) {
                // The recent-file list fills in here; a greyed placeholder
                // while it is empty.
                m_pFileMenu = menu;
                // The placeholder's position is kept because RefreshMruMenu inserts at this index
                // later. An item added above it afterwards would shift the place and make the
                // index wrong.
                m_nMruPos = menu->GetMenuItemCount();
                menu->Append(ID_FILE_MRU_FILE1, wxString::FromUTF8(it.label), ResText(PromptIdOf(it.id)));
                continue;
            }
            wxString label = wxString::FromUTF8(it.label);
            if (it.hint && it.fAccel) label += "\t" + wxString::FromUTF8(it.hint);
            wxMenuItem* item = menu->Append(it.id, label, ResText(PromptIdOf(it.id)),
                                            it.fCheck ? wxITEM_CHECK : wxITEM_NORMAL);
            if (it.hint && !it.fAccel) hints.emplace_back(item, it.hint);
        }
        bar->Append(menu, wxString::FromUTF8(menus[m].title));
    }
    SetMenuBar(bar);
    for (auto& h : hints) ShowHintOnly(h.first, h.second);
    RefreshMruMenu();
}

void CMainFrame::RefreshMruMenu() {
    if (!m_pFileMenu || !m_pDoc) return;
    // Clears nine ids, more than the four files the history holds. The placeholder goes too, since
    // it uses the first of these ids.
    for (int id = CKorvelDoc::ID_MRU_BASE; id < CKorvelDoc::ID_MRU_BASE + 9; ++id) {
        if (m_pFileMenu->FindItem(id)) m_pFileMenu->Destroy(id);
    }
    wxFileHistory& h = m_pDoc->History();
    if (h.GetCount() == 0) {
        m_pFileMenu->Insert(m_nMruPos, ID_FILE_MRU_FILE1, wxString::FromUTF8("最新のファイル"), ResText(PromptIdOf(ID_FILE_MRU_FILE1)));
        return;
    }
    for (size_t i = 0; i < h.GetCount(); ++i) {
        wxString file = h.GetHistoryFile(i);
        // Ampersands in the name are doubled before the numbered prefix is added, so only the
        // prefix keeps a working mnemonic. A second entry "C:\A&B.TAX" ends up as "&2
        // C:¥A&&B.TAX".
        file.Replace("&", "&&");
        // The menus' font draws the path separator as a backslash; every
        // other place (Japanese fonts) shows it as the yen sign.
        file.Replace("\\", wxString::FromUTF8("¥"));
        wxString label = wxString::Format("&%d ", int(i + 1)) + file;
        // OnMruFile subtracts the base from the command id to get the history index back, so ids
        // must follow the history order.
        m_pFileMenu->Insert(m_nMruPos + i, CKorvelDoc::ID_MRU_BASE + int(i), label, ResText(PromptIdOf(ID_FILE_MRU_FILE1)));
    }
}

void CMainFrame::BuildToolBar() {
    wxToolBar* tb = CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER, ID_VIEW_TOOLBAR);
    tb->SetToolBitmapSize(wxSize(28, 28));
    size_t n = 0;
    const int* ids = ToolBarTable(n);
    int position = 0;
    for (size_t i = 0; i < n; ++i) {
        if (ids[i] == 0) {
            tb->AddSeparator();
            continue;
        }
        // Separators do not advance the position, which keeps it in step with ToolPicture.
        ++position;
        wxBitmap bmp(ToolPicture(position));
        // The stay-on-top button is a check tool because OnUpdateUi sets its pressed state from
        // the options.
        wxItemKind kind = ids[i] == ID_F_TOTOP ? wxITEM_CHECK : wxITEM_NORMAL;
        tb->AddTool(ids[i], ToolTipOf(ids[i]), bmp, ToolTipOf(ids[i]), kind);
        tb->SetToolLongHelp(ids[i], ResText(PromptIdOf(ids[i])));
    }
    tb->Realize();
}

namespace {
// The status bar: a text set is shown at the next paint, not by a paint of
// its own at once (the frame decides when to show them, see FlushPanes).
class CStatusBar : public wxStatusBar {
public:
    CStatusBar(wxWindow* parent, wxWindowID id)
        : wxStatusBar(parent, id, (wxSTB_DEFAULT_STYLE & ~wxSTB_SHOW_TIPS) | wxSTB_ELLIPSIZE_END) {}

protected:
    // Only marks the field's area for repainting; FlushPanes decides whether to force the paint at
    // once.
    void DoUpdateStatusText(int number) override {
        wxRect r;
        if (GetFieldRect(number, r)) RefreshRect(r);
    }
};
} // namespace

// CreateStatusBar calls this, so the frame gets the bar with delayed painting. The style passed in
// is ignored: CStatusBar sets its own, without the built-in tips, because UpdateMessageTip manages
// the tip.
wxStatusBar* CMainFrame::OnCreateStatusBar(int number, long, wxWindowID id, const wxString&) {
    auto* sb = new CStatusBar(this, id);
    sb->SetFieldsCount(number);
    return sb;
}

void CMainFrame::BuildStatusBar() {
    wxStatusBar* sb = CreateStatusBar(kPanes, wxSTB_DEFAULT_STYLE, ID_VIEW_STATUS_BAR);
    // A size smaller than the menus', so the message pane keeps room.
    sb->SetFont(UiFont(std::max(7, UiFont().GetPointSize() - 1)));
    static const UINT kIndicators[kPanes - 1] = {ID_INDICATOR_PATHS, ID_INDICATOR_FILES, ID_INDICATOR_LINES,
                                                  ID_INDICATOR_SCANNED, ID_INDICATOR_KEYWORD};
    wxClientDC dc(sb);
    dc.SetFont(sb->GetFont());
    // Each indicator's resource text serves as a sample for the pane's width, with 8 pixels to
    // spare. Pane 0 is left out because it stretches.
    for (int i = 1; i < kPanes; ++i) {
        m_aPaneWidth[i] = dc.GetTextExtent(ResText(kIndicators[i - 1])).GetWidth() + 8;
    }
    LayOutPanes();
    sb->Bind(wxEVT_SIZE, [this](wxSizeEvent& ev) {
        ev.Skip();
        LayOutPanes();
    });
    // Menu and toolbar help texts go to the message pane.
    SetStatusBarPane(0);
}

void CMainFrame::LayOutPanes() {
    wxStatusBar* sb = GetStatusBar();
    if (!sb) return;
    // The counters take the width of their digits; the keyword pane at most
    // a quarter of what is left, so that the message pane keeps the rest.
    int widths[kPanes];
    // A negative width makes the pane take the space the fixed panes leave.
    widths[0] = -1;
    int counters = 0;
    for (int i = 1; i < kPanes - 1; ++i) {
        widths[i] = m_aPaneWidth[i];
        counters += widths[i];
    }
    const int left = std::max(0, sb->GetClientSize().GetWidth() - counters);
    // With a 600 pixel bar and 300 for the counters, 300 are left, so a keyword pane wanting 120
    // gets 75. With only 100 left the quarter would be 25, and the floor of 40 applies instead.
    widths[kPanes - 1] = std::min(m_aPaneWidth[kPanes - 1], std::max(left / 4, 40));
    sb->SetStatusWidths(kPanes, widths);
    // Whether the message is cut off depends on the pane's width, so the tip is checked again
    // after every layout.
    UpdateMessageTip();
}

void CMainFrame::PlaceFromOptions() {
    int sw = 640, sh = 480;
    GetScreenSize(sw, sh);
    int w = 487, h = 360, l = 0, t = 0;
    if (vpFindOption) {
        w = vpFindOption->width;
        h = vpFindOption->hight;
        l = vpFindOption->left;
        t = vpFindOption->top;
    }
    // A size that cannot be shown falls back to the default size.
    if (w < 120 || w > sw) w = std::min(487, sw);
    if (h < 100 || h > sh) h = std::min(360, sh);
    // The centred place is worked out from the corrected size. On a 1920 by 1080 screen a 487 by
    // 360 window gets left 716 and top 360.
    int cl = (sw - w) / 2, ct = (sh - h) / 2;
    // A stored place of 0,0 counts as no place at all, and the window is centred.
    if (!vpFindOption || (vpFindOption->left == 0 && vpFindOption->top == 0)) {
        l = cl;
        t = ct;
    }
    // Each axis is corrected by itself. Only the top left corner is tested, so a window may still
    // reach past the right or bottom edge.
    if (l >= sw || l < 0) l = cl;
    if (t >= sh || t < 0) t = ct;
    SetSize(l, t, w, h);
    // A window manager places a new window by its own rule: once it has
    // mapped it, it is moved to the place asked for (a move of a mapped
    // window is honoured).
    m_ptPlaced = wxPoint(l, t);
    // The leading plus turns the lambda into a plain function pointer, which the signal connection
    // needs; the frame arrives as the user data.
    auto onMap = +[](GtkWidget* w, GdkEvent*, CMainFrame* self) -> gboolean {
        // Only the first map event moves the window. Without the flag, each later one would throw
        // it back from where the user has put it.
        if (!self->m_fPlaced) {
            self->m_fPlaced = true;
            gtk_window_move(GTK_WINDOW(w), self->m_ptPlaced.x, self->m_ptPlaced.y);
        }
        return FALSE;
    };
    g_signal_connect(m_widget, "map-event", G_CALLBACK(onMap), this);
}

void CMainFrame::CapturePlacement() {
    // The rectangle of an iconized or maximized window is not its normal place, so the options
    // then keep their earlier values.
    if (!vpFindOption || IsIconized() || IsMaximized()) return;
    wxRect r = GetScreenRect();
    vpFindOption->left = int16_t(r.x);
    vpFindOption->top = int16_t(r.y);
    vpFindOption->width = int16_t(r.width);
    vpFindOption->hight = int16_t(r.height);
}

void CMainFrame::ApplyAlwaysOnTop() {
    long style = GetWindowStyleFlag();
    bool on = vpFindOption && vpFindOption->fAlwaysTop;
    if (on) style |= wxSTAY_ON_TOP;
    else style &= ~wxSTAY_ON_TOP;
    SetWindowStyleFlag(style);
}

void CMainFrame::UpdateTitle(bool fWithDocument) {
    wxString app = ResText(57344);
    std::string name = m_pDoc ? m_pDoc->GetTitleName() : std::string();
    if (fWithDocument && !name.empty()) SetTitle(FromCp(name) + " - " + app);
    else SetTitle(app);
}

// ---- status panes ----------------------------------------------------------------

void CMainFrame::SetPaneText(const char* text, int index) {
    // Kept as given (the run sets pane 0 for every file); converted when shown.
    if (!text) {
        // A null text clears the indicator panes and leaves the message in pane 0 alone; the index
        // is not used.
        for (int i = 1; i < kPanes; ++i) {
            m_aPane[i].clear();
            m_aPaneDirty[i] = true;
        }
    } else {
        if (index < 0 || index >= kPanes) return;
        m_aPane[index] = text;
        m_aPaneDirty[index] = true;
    }
    // During a run the poll shows them at its own pace.
    if (!KorvelApp().IsRunning()) FlushPanes();
}

// Converts and shows only the panes changed since the last flush. A text that was replaced in
// between is never converted, which keeps a run's frequent messages cheap.
void CMainFrame::FlushPanes() {
    wxStatusBar* sb = GetStatusBar();
    if (!sb) return;
    bool any = false;
    for (int i = 0; i < kPanes; ++i) {
        if (!m_aPaneDirty[i]) continue;
        m_aPaneDirty[i] = false;
        sb->SetStatusText(FromCp(m_aPane[i]), i);
        any = true;
    }
    if (!any) return;
    UpdateMessageTip();
    // Shown at once, but during a run by the poll's next pass (one round
    // trip to the display per flush is too many at its pace).
    if (sb->IsShown() && !KorvelApp().IsRunning()) sb->Update();
}

void CMainFrame::UpdateMessageTip() {
    wxStatusBar* sb = GetStatusBar();
    wxRect r;
    if (!sb || !sb->GetFieldRect(0, r)) return;
    const wxString text = FromCp(m_aPane[0]);
    wxClientDC dc(sb);
    dc.SetFont(sb->GetFont());
    // The message pane's whole text, when the pane shows only its start.
    if (!text.empty() && dc.GetTextExtent(text).GetWidth() > r.width - 4) {
        // The tip is set again only when its text differs, since this runs after every flush that
        // changed a pane.
        if (sb->GetToolTipText() != text) sb->SetToolTip(text);
    } else if (sb->GetToolTip()) {
        sb->UnsetToolTip();
    }
}

// Brings the list rows and the status panes up to date during a run. SetPaneText does not flush
// while the application is running, so the FlushPanes call at the end is what passes the texts to
// the status bar.
void CMainFrame::FlushRun() {
    if (m_pView) m_pView->GetListWindow()->FlushRows();
    // The texts the run set for later reach this frame first.
    ShowPendingPanes();
    FlushPanes();
}

wxString CMainFrame::GetPaneText(int index) const {
    if (index < 0 || index >= kPanes) return wxString();
    return FromCp(m_aPane[index]);
}

// ---- dropped files ---------------------------------------------------------------

void CMainFrame::OnDropFiles(const std::vector<std::string>& hostPaths) {
    // Turns the dropped files into a file specification and a search folder, then opens the Find
    // dialog on them. Dropping A.C and then B.H gives "a.c;b.h" with the folder of B.H: when files
    // come from several folders, only the last one's is added.
    if (AppCore().m_fFinding || !vpFindDlg || hostPaths.empty()) return;
    std::string types, lastDir;
    for (const std::string& host : hostPaths) {
        std::string dos = DosPathOf(host);
        if (dos.empty()) continue; // a name the program cannot hold
        CDFile f;
        f = dos.c_str();
        std::string name = f.GetName().Data();
        // A path without a name part adds nothing to the specification.
        if (name.empty()) continue;
        std::string lower = name;
        MbsLower(&lower[0]);
        if (!types.empty()) types += ";";
        types += lower;
        lastDir = f.GetPath().Data();
    }
    if (types.empty()) return;
    // The file specification is replaced as a whole, while the folder is handed to
    // AddFindPathSpec. With no usable name, neither is touched.
    vpFindDlg->m_strFile = types.c_str();
    if (!lastDir.empty()) {
        MbsLower(&lastDir[0]);
        vpFindDlg->AddFindPathSpec(lastDir.c_str());
    }
    if (m_pView) m_pView->OnFind();
}

// ---- closing ---------------------------------------------------------------------

void CMainFrame::OnClose(wxCloseEvent& ev) {
    // A close that may be refused is refused during a search. One that cannot be refused goes on
    // and clears the flag below.
    if (AppCore().m_fFinding && ev.CanVeto()) {
        ev.Veto();
        return;
    }
    AppCore().m_fFinding = FALSE;
    vfCloseApp = TRUE;
    CKorvelApp& app = KorvelApp();
    // The automatic save runs without reporting a failure, so no message box holds up the exit.
    // Its result is not looked at, and the window closes either way.
    if (vpFindOption && vpFindOption->fDefTagAuto && m_pDoc && !app.m_TagFile.m_strPath.IsEmpty()) {
        m_pDoc->OnSaveDocument(app.m_TagFile.m_strPath.Data(), false);
    }
    // The placement has to be read while the window still exists.
    CapturePlacement();
    Destroy();
}

void CMainFrame::OnActivate(wxActivateEvent& ev) {
    if (ev.GetActive() && m_pView) m_pView->SetFocus();
}

void CMainFrame::OnMruFile(wxCommandEvent& ev) {
    if (AppCore().m_fFinding || !m_pDoc) return;
    size_t i = size_t(ev.GetId() - CKorvelDoc::ID_MRU_BASE);
    // With an empty history the placeholder's id gives index 0, which is refused here as 0 >= 0.
    if (i >= m_pDoc->History().GetCount()) return;
    std::string dos;
    if (!ToCp(m_pDoc->History().GetHistoryFile(i), dos)) return;
    if (!KorvelApp().OpenDocumentFile(dos)) {
        // A file that is gone leaves the list.
        CDFile f;
        f = dos.c_str();
        // A file that exists but could not be read keeps its entry; only a missing one is removed.
        if (!f.FExistFile()) {
            m_pDoc->History().RemoveFileFromHistory(i);
            RefreshMruMenu();
        }
    }
}

// ---- commands and their rules ----------------------------------------------------

void CMainFrame::BindCommands() {
    CKorvelApp& app = KorvelApp();
    // The handlers below copy this pointer, so the view must have been created before this method
    // runs.
    CKorvelView* v = m_pView;
    auto on = [this](int id, std::function<void()> fn) {
        Bind(wxEVT_MENU, [fn](wxCommandEvent&) { fn(); }, id);
    };
    on(ID_FIND, [v] { v->OnFind(); });
    on(ID_FIND_STOP, [v] { v->OnFindStop(); });
    on(ID_F_CLEARSEL, [v] { v->OnFClearsel(); });
    on(ID_ACT_DISPDOC, [v] { v->OnActDispdoc(); });
    on(ID_ACT_DISPDOCEDIT, [v] { v->OnActDispdocedit(); });
    on(ID_DSP_CLOSETODIR, [v] { v->OnDspClosetodir(); });
    on(ID_DSP_CLOSETOFILE, [v] { v->OnDspClosetofile(); });
    // The key is captured by value, so each command keeps its own. The third id sorts by key 3,
    // the same pairing UpdateCommand uses for its check marks.
    for (int k = 1; k <= 4; ++k) on(ID_DSP_SORTBYNAME + k - 1, [v, k] { v->OnSort(k); });
    on(ID_OPT_DISPTREE, [v] { v->OnDisplayMode(1, 1); });
    on(ID_OPT_DISPLIST, [v] { v->OnDisplayMode(0, 0); });
    on(ID_OPT_DISPBYPATH, [v] { v->OnDisplayMode(1, 0); });
    on(ID_OPT_DISPBYFILE, [v] { v->OnDisplayMode(0, 1); });
    on(ID_OPT_DRAGSERVER, [v] { v->OnOptDragServer(); });
    on(ID_OPT_DSPFINDLOG, [v] { v->OnOptDspfindlog(); });
    on(ID_OPT_FIND, [&app] { app.OnOptFind(); });
    on(ID_F_TOTOP, [&app] { app.OnFTotop(); });
    on(ID_HELP_INDEX, [&app] { app.OnHelpIndex(); });
    on(ID_ACT_EDITER, [&app] { app.OnActEditer(); });
    on(ID_OPT_ICON, [&app] { app.OnOptIcon(); });
    on(ID_FILE_OPEN, [&app] { app.OnFileOpen(); });
    on(ID_APP_ABOUT, [&app] { app.OnAppAbout(); });
    on(ID_FILE_SAVE, [this] {
        // The title is renewed only after a successful save, when the document may have a new
        // name.
        if (!AppCore().m_fFinding && m_pDoc && m_pDoc->OnFileSave(this)) UpdateTitle(true);
    });
    on(ID_FILE_SAVE_AS, [this] {
        if (!AppCore().m_fFinding && m_pDoc && m_pDoc->OnFileSaveAs(this)) UpdateTitle(true);
    });
    on(ID_APP_EXIT, [this] { Close(); });
    // The close is put off until the toolbar's click has been handled, so the window is not closed
    // from inside its own button's event.
    on(ID_APP_EXTFROMBTN, [this] { CallAfter([this] { Close(); }); });
    on(ID_OPT_KEYENTRY, [this] {
        if (AppCore().m_fFinding || !vpMetaStringArray) return;
        // The dialog needs a string to work on; whatever it puts there is dropped when the handler
        // ends.
        CString keyword;
        CMetaInputDlg dlg(this);
        dlg.Initialize(&keyword, vpMetaStringArray, 1);
        RunModal(dlg);
    });
    on(ID_VIEW_TOOLBAR, [this] {
        if (wxToolBar* tb = GetToolBar()) {
            tb->Show(!tb->IsShown());
            // Showing or hiding a bar does not lay out the frame by itself; the size event makes
            // the view take up or give back the space.
            SendSizeEvent();
        }
    });
    on(ID_VIEW_STATUS_BAR, [this] {
        if (wxStatusBar* sb = GetStatusBar()) {
            sb->Show(!sb->IsShown());
            SendSizeEvent();
        }
    });
    Bind(wxEVT_MENU, &CMainFrame::OnMruFile, this, CKorvelDoc::ID_MRU_BASE, CKorvelDoc::ID_MRU_BASE + 8);
    // Rules run only for ids inside these two ranges. A new command needs an id in one of them, or
    // its case in OnUpdateUi is never reached.
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateUi, this, ID_FIND, ID_APP_EXTFROMBTN);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateUi, this, ID_FILE_OPEN, ID_VIEW_STATUS_BAR);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_ACTIVATE, &CMainFrame::OnActivate, this);
    Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& ev) {
        ev.Skip();
        // Counts the open menus of the menu bar and leaves popup menus out on both sides. The test
        // on closing keeps the count from falling below zero when a close comes without its open.
        if (!ev.IsPopup()) ++m_nMenusOpen;
    });
    Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent& ev) {
        ev.Skip();
        if (!ev.IsPopup() && m_nMenusOpen > 0) --m_nMenusOpen;
    });
}

void CMainFrame::OnUpdateUi(wxUpdateUIEvent& ev) {
    const int id = ev.GetId();
    const bool fFinding = AppCore().m_fFinding != 0;
    // The view is asked first, and an id it knows never reaches the cases below.
    if (m_pView && m_pView->UpdateCommand(id, ev)) return;
    switch (id) {
    case ID_OPT_FIND:
    case ID_OPT_KEYENTRY:
        ev.Enable(!fFinding);
        break;
    case ID_F_TOTOP:
        ev.Enable(true);
        ev.Check(vpFindOption && vpFindOption->fAlwaysTop);
        break;
    case ID_HELP_INDEX:
    case ID_APP_EXIT:
    case ID_APP_EXTFROMBTN:
    case ID_FILE_OPEN:
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
        ev.Enable(!fFinding);
        break;
    // Starting the editor stays possible during a search, unlike the commands above.
    case ID_ACT_EDITER:
        ev.Enable(true);
        break;
    case ID_OPT_ICON:
        ev.Enable(!fFinding);
        ev.Check(vpFindOption && vpFindOption->fIcon);
        break;
    case ID_OPT_DRAGSERVER:
        ev.Enable(true);
        ev.Check(vpFindOption && vpFindOption->fDragServer);
        break;
    case ID_VIEW_TOOLBAR:
        ev.Check(GetToolBar() && GetToolBar()->IsShown());
        break;
    case ID_VIEW_STATUS_BAR:
        ev.Check(GetStatusBar() && GetStatusBar()->IsShown());
        break;
    default:
        // The placeholder falls in this range too and is greyed because the history's count is 0.
        // An id that no rule covers is skipped, so other handlers can still deal with it.
        if (id >= CKorvelDoc::ID_MRU_BASE && id <= CKorvelDoc::ID_MRU_BASE + 8)
            ev.Enable(!fFinding && m_pDoc && m_pDoc->History().GetCount() > 0);
        else ev.Skip();
        break;
    }
}
