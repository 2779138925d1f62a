// SPDX-License-Identifier: GPL-3.0-or-later
// The screenshot script: the desktop program started on a virtual display
// runs a fixed sequence once it is up (a search through the find dialog, the
// result list in tree and list mode, the menus, the dialogs and two message
// boxes), saves a PNG picture of each window into a folder and exits.
//   korvel-shots OUTPUT AREA [KEYWORD [FILES]]   (AREA a host folder;
//   KORVEL_HOME names the profile folder; scripts/screenshots runs it)
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <string>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <gtk/gtk.h>
#include "app/cmdtable.h"
#include "app/korvapp.h"
#include "app/korvview.h"
#include "app/mainfrm.h"
#include "app/resultlist.h"
#include "app/uiutil.h"
#include "dialogs/filespec.h"
#include "dialogs/edstrlis.h"
#include "dialogs/finddlg.h"
#include "dialogs/optdlg.h"
#include "dialogs/metainp.h"
#include "dialogs/metainp2.h"
#include "dialogs/strindlg.h"
#include "dialogs/strspecd.h"
#include "dialogs/findlogdlg.h"
#include "dialogs/setpdlg.h"
#include "platform/dostime.h"
#include "platform/uihooks.h"
#include "search/findopti.h"
#include "search/findstate.h"
#include "search/metastr.h"

namespace {

// What the command line asked for.
struct ShotSettings {
    std::string out;     // the folder the pictures go to
    std::string area;    // the host folder searched
    std::string keyword = "検索";
    std::string files = "*.txt";
};
ShotSettings g_shots;

void Settle() {
    for (int i = 0; i < 8; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(40);
    }
}

// Saves what the display shows of a window now.
void CaptureAsShown(wxWindow* w, const std::string& file) {
    // Read back what the display shows (the window's own paint may differ).
    wxRect r = w->GetScreenRect();
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* pb = root ? gdk_pixbuf_get_from_window(root, r.x, r.y, r.width, r.height) : nullptr;
    if (!pb) return;
    std::string path = g_shots.out + "/" + file;
    gdk_pixbuf_save(pb, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pb);
}

void Capture(wxWindow* w, const std::string& file) {
    w->Raise();
    w->Refresh();
    w->Update();
    Settle();
    CaptureAsShown(w, file);
}

// Opens each menu of the bar in turn and saves the screen around it.
void CaptureMenus(wxFrame* frame) {
    wxMenuBar* bar = frame->GetMenuBar();
    if (!bar || !bar->m_widget) return;
    GtkWidget* shell = nullptr;
    // The toolkit's menu bar widget inside wx's container.
    std::function<void(GtkWidget*)> find = [&](GtkWidget* w) {
        if (shell) return;
        if (GTK_IS_MENU_BAR(w)) {
            shell = w;
            return;
        }
        if (GTK_IS_CONTAINER(w)) {
            GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
            for (GList* k = kids; k; k = k->next) find(GTK_WIDGET(k->data));
            g_list_free(kids);
        }
    };
    find(bar->m_widget);
    if (!shell) return;
    GList* items = gtk_container_get_children(GTK_CONTAINER(shell));
    int n = 0;
    for (GList* it = items; it; it = it->next, ++n) {
        gtk_menu_shell_select_item(GTK_MENU_SHELL(shell), GTK_WIDGET(it->data));
        gtk_menu_item_activate(GTK_MENU_ITEM(it->data));
        Settle();
        GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(it->data));
        GtkWidget* top = sub ? gtk_widget_get_toplevel(sub) : nullptr;
        if (top && gtk_widget_get_window(top)) {
            GdkRectangle r{};
            gdk_window_get_frame_extents(gtk_widget_get_window(top), &r);
            wxRect f = frame->GetScreenRect();
            int x0 = std::min(r.x, f.x), y0 = f.y;
            int x1 = std::max(r.x + r.width, f.x + f.width), y1 = std::max(r.y + r.height, f.y + 60);
            GdkPixbuf* pb = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x0, y0, x1 - x0, y1 - y0);
            if (pb) {
                std::string path = g_shots.out + "/menu" + std::to_string(n + 1) + ".png";
                gdk_pixbuf_save(pb, path.c_str(), "png", nullptr, nullptr);
                g_object_unref(pb);
            }
        }
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(shell));
        Settle();
    }
    g_list_free(items);
}

// Saves the frame of the first shown toplevel the test accepts, from a
// timer inside a modal loop, and answers it with `response`.
void CaptureToplevelLater(wxTimer& timer, int ms, const std::string& file, bool (*accept)(GtkWidget*),
                          int response, wxWindow* behind = nullptr) {
    timer.Bind(wxEVT_TIMER, [file, accept, response, behind](wxTimerEvent&) {
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l; l = l->next) {
            GtkWidget* w = GTK_WIDGET(l->data);
            if (!accept(w) || !gtk_widget_get_visible(w)) continue;
            GdkRectangle r{};
            gdk_window_get_frame_extents(gtk_widget_get_window(w), &r);
            if (behind) {
                // The window the box was raised from, too.
                wxRect u = wxRect(r.x, r.y, r.width, r.height).Union(behind->GetScreenRect());
                r = GdkRectangle{u.x, u.y, u.width, u.height};
            }
            GdkPixbuf* pb = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), r.x, r.y, r.width, r.height);
            if (pb) {
                std::string path = g_shots.out + "/" + file;
                gdk_pixbuf_save(pb, path.c_str(), "png", nullptr, nullptr);
                g_object_unref(pb);
            }
            if (GTK_IS_DIALOG(w)) gtk_dialog_response(GTK_DIALOG(w), response);
            break;
        }
        g_list_free(tops);
    });
    timer.StartOnce(ms);
}

// The find dialog as the user runs it, confirming a keyword that does not
// compile: the picture shows the message box over the dialog.
void CaptureMessageFromFindDialog(CKorvelView* view) {
    wxTimer confirm, shot;
    confirm.Bind(wxEVT_TIMER, [&shot](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* fd = dynamic_cast<CFindDlgWnd*>(w);
            if (!fd) continue;
            fd->MetaCheck()->SetValue(true);
            fd->KeywordCombo()->SetValue(wxString::FromUTF8("(検索 & ツール"));
            CaptureToplevelLater(shot, 1500, "message.png", [](GtkWidget* g) { return (bool)GTK_IS_MESSAGE_DIALOG(g); },
                                 GTK_RESPONSE_OK, fd);
            fd->OnOK(); // the message box runs here
            fd->OnCancel();
            break;
        }
    });
    confirm.StartOnce(1000);
    view->OnFind();
}

// A search that reaches the line limit, run from idle processing as the
// Find command runs it: the picture shows the limit's message box.
void CaptureLineLimitMessage(CKorvelView* view) {
    const int16_t keep = vpFindOption->iMaxLines;
    vpFindOption->iMaxLines = 2;
    wxGUIEventLoop loop;
    wxTimer shot, end;
    CaptureToplevelLater(shot, 1500, "limit.png", [](GtkWidget* g) { return (bool)GTK_IS_MESSAGE_DIALOG(g); },
                         GTK_RESPONSE_OK, KorvelApp().GetFrame());
    end.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
    end.StartOnce(3000);
    view->OnFind();
    loop.Run();
    vpFindOption->iMaxLines = keep;
}

void RunScript() {
    CKorvelApp& app = KorvelApp();
    CMainFrame* frame = app.GetFrame();
    if (!frame) return;
    Settle();
    std::string area = g_shots.area;
    std::string dosArea = DosPathOf(area);
    if (!dosArea.empty() && dosArea.back() != '\\') dosArea += '\\';

    ModalDriver dialogs = [&](wxDialog& d) -> int {
        if (auto* fd = dynamic_cast<CFindDlgWnd*>(&d)) {
            fd->Show(); // showing initialises the dialog again
            fd->KeywordCombo()->SetValue(wxString::FromUTF8(g_shots.keyword.c_str()));
            fd->FileCombo()->SetValue(wxString::FromUTF8(g_shots.files.c_str()));
            if (!dosArea.empty()) {
                fd->PathCombo()->Insert(FromCp(dosArea), 0);
                fd->PathCombo()->SetSelection(0);
            }
            fd->SubDirCheck()->SetValue(true);
            // Inside archives too, so that the result shows members.
            if (fd->ArcCheck()->IsShown()) fd->ArcCheck()->SetValue(true);
            Capture(fd, "finddlg.png");
            fd->OnOK();
            fd->Hide();
            Settle();
            return fd->GetReturnCode();
        }
        if (auto* fs = dynamic_cast<CFileSpecDlgWnd*>(&d)) {
            fs->Show();
            Capture(fs, "filespec.png");
            fs->OnCancel();
            fs->Hide();
            Settle();
            return wxID_CANCEL;
        }
        if (auto* lg = dynamic_cast<CFindLogDlg*>(&d)) {
            lg->Show();
            Capture(lg, "findlog.png");
            lg->OnCancel();
            lg->Hide();
            Settle();
            return wxID_CANCEL;
        }
        return wxID_CANCEL;
    };
    SetModalDriver(dialogs);

    CKorvelView* view = frame->GetView();
    view->OnFind();
    app.RunPendingSearch();
    if (CResultListBox* list = view->GetListWindow(); list->GetCount() > 3) list->SetCurSel(3);
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    Capture(frame, "tree.png");
    view->OnDisplayMode(0, 0);
    Capture(frame, "list.png");
    view->OnDisplayMode(1, 1);
    // The first path folded with Enter, as the user does it: the picture
    // shows what the screen shows without any forced repaint.
    if (CResultListBox* list = view->GetListWindow(); list->GetCount() > 0) {
        list->SetCurSel(0);
        list->SetFocus();
        Settle();
        wxKeyEvent enter(wxEVT_CHAR);
        enter.m_keyCode = WXK_RETURN;
        enter.SetEventObject(list);
        list->ProcessWindowEvent(enter);
        Settle();
        CaptureAsShown(frame, "folded.png");
    }
    CaptureMenus(frame);

    // Every tab of the options dialog, and the new-entry dialog of its
    // first list editor.
    SetModalDriver([&](wxDialog& d) -> int {
        if (auto* in = dynamic_cast<CInputStrBase*>(&d)) {
            in->Show();
            in->NameEdit()->SetValue("*.md;*.rst");
            Capture(in, "entrydlg.png");
            in->Hide();
            return 0;
        }
        auto* od = dynamic_cast<COptionDlg*>(&d);
        if (!od) return wxID_CANCEL;
        od->Show();
        for (int tab = 0; tab < COptionDlg::kTabs; ++tab) {
            if (tab) od->SelchangeTab(tab);
            Capture(od, "options" + std::to_string(tab + 1) + ".png");
        }
        od->SelchangeTab(0);
        if (auto* ed = dynamic_cast<CEdListBase*>(od->CurrentPage()->FindWindow(217))) ed->OnClickedEslNew();
        od->OnCancel();
        od->Hide();
        Settle();
        return wxID_CANCEL;
    });
    app.OnOptFind();

    // The search method dialog on both tabs, as the find dialog opens it.
    SetModalDriver([&](wxDialog& d) -> int {
        auto* sd = dynamic_cast<CStrSpecDlg*>(&d);
        if (!sd) return wxID_CANCEL;
        sd->Show();
        Capture(sd, "strspec1.png");
        sd->SelchangeTab(1);
        Capture(sd, "strspec2.png");
        sd->OnCancel();
        sd->Hide();
        Settle();
        return wxID_CANCEL;
    });
    {
        CStrSpecDlg dlg(frame);
        dlg.Initialize(&vpFindDlg->m_StrSpec);
        RunModal(dlg);
    }

    // The keyword input helper on both tabs, as the find dialog opens it.
    SetModalDriver([&](wxDialog& d) -> int {
        auto* md = dynamic_cast<CMetaInputDlg*>(&d);
        if (!md) return wxID_CANCEL;
        md->Show();
        Capture(md, "metainput1.png");
        md->SelchangeTab(1);
        if (auto* page = dynamic_cast<CMetaInputDlg2*>(md->CurrentPage())) page->OnClickedSlot(389);
        Capture(md, "metainput2.png");
        md->OnCancel();
        md->Hide();
        Settle();
        return wxID_CANCEL;
    });
    {
        CString keyword(vpFindDlg->m_strKeyword.Data());
        CMetaInputDlg dlg(frame);
        dlg.Initialize(&keyword, vpMetaStringArray, 0);
        RunModal(dlg);
    }
    SetModalDriver(dialogs);

    // The file condition dialog as the find dialog opens it.
    {
        CFileSpecDlgWnd dlg(frame, vpFindDlg->m_FileSpecDlg);
        RunModal(dlg);
    }
    view->OnOptDspfindlog();
    SetModalDriver(nullptr);
    CaptureMessageFromFindDialog(view);
    SetModalDriver([&](wxDialog& d) -> int {
        auto* fd = dynamic_cast<CFindDlgWnd*>(&d);
        if (!fd) return wxID_CANCEL;
        fd->MetaCheck()->SetValue(false);
        fd->KeywordCombo()->SetValue(wxString::FromUTF8(g_shots.keyword.c_str()));
        fd->OnOK();
        return fd->GetReturnCode();
    });
    CaptureLineLimitMessage(view);
    SetModalDriver(nullptr);

    // The area dialog as a user sees it, shown by its own modal loop, in
    // which a timer takes its picture and cancels it.
    {
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
            for (wxWindow* w : wxTopLevelWindows) {
                if (auto* dlg = dynamic_cast<CSetPathDlg*>(w)) {
                    Capture(dlg, "areadlg.png");
                    dlg->OnCancel();
                }
            }
        });
        timer.StartOnce(1000);
        CSetPathDlgForScan area(frame, dosArea, 0);
        area.DoModal();
    }
    frame->Close(true);
}

// The real application, with the script started once it is up.
class CShotApp : public CKorvelApp {
public:
    bool OnInit() override {
        if (!CKorvelApp::OnInit()) return false;
        CallAfter([] { RunScript(); });
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(CShotApp);

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: korvel-shots OUTPUT AREA [KEYWORD [FILES]]\n");
        return 2;
    }
    g_shots.out = argv[1];
    g_shots.area = argv[2];
    if (argc > 3 && *argv[3]) g_shots.keyword = argv[3];
    if (argc > 4 && *argv[4]) g_shots.files = argv[4];
    // As the program's own entry point does, before any thread exists.
    PinLocalTimeZone();
    // The program itself sees no command line (it would open a tag file).
    int wxArgc = 1;
    return wxEntry(wxArgc, argv);
}
