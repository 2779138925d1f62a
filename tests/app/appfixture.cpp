// SPDX-License-Identifier: GPL-3.0-or-later
#include "appfixture.h"
#include <cstdlib>
#include <filesystem>
#include <wx/app.h>
#include <wx/utils.h>
#include <gtk/gtk.h>
#include "app/cmdtable.h"
#include "app/korvdoc.h"
#include "app/korvview.h"
#include "app/resultlist.h"
#include "app/uiutil.h"
#include "dialogs/finddlg.h"
#include "platform/codepage.h"
#include "platform/drivemap.h"
#include "platform/profile.h"
#include "platform/uihooks.h"
#include "results/listent.h"

namespace apptest {

void AppTest::SetUp() {
    m_cwd = std::filesystem::current_path();
    m_root = std::make_unique<testutil::TempDir>();
    std::string home = *m_root / "home";
    setenv("KORVEL_HOME", home.c_str(), 1);
    SetProgramDir(home);
    testutil::writeFile(home + "/KORVEL.INI", "[Drives]\nc=" + m_root->path() + "\n");
    // Later profile reads must see the KORVEL.INI just written, not values kept from before.
    FlushProfileCache();
    MakeSampleTree();
}

void AppTest::TearDown() {
    if (m_fStarted) Stop();
    SetModalDriver(nullptr);
    // Drive 2 is c: counted from a: at 0. Its mapping must not go on naming the scratch folder,
    // which is deleted below.
    SetDriveMap({{2, "/"}});
    // A finished search makes the program folder current; it goes away next.
    std::filesystem::current_path(m_cwd);
    m_root.reset();
}

void AppTest::MakeSampleTree() {
    using testutil::sj;
    using testutil::writeFile;
    writeFile(*m_root / "tree/docs/readme.txt", sj("検索の手順\r\n全文検索で日本語を探す\r\n\tタブの検索\r\n"));
    writeFile(*m_root / "tree/docs/memo/memo.txt", sj("メモ\r\n検索ツール\r\n検索結果\r\n"));
    writeFile(*m_root / "tree/docs/memo/yotei.txt", sj("予定\r\n検索会議\r\n"));
    writeFile(*m_root / "tree/src/main.txt", sj("// 検索ルーチン\r\n"));
    writeFile(*m_root / "tree/src/other.txt", "no match here\r\n");
}

void AppTest::Start(const std::string& cmdLine) {
    ASSERT_TRUE(App().InitInstance(wxString::FromUTF8(cmdLine.c_str())));
    // ASSERT_TRUE leaves Start when InitInstance fails, so the flag stays false and TearDown does
    // not stop a program that never came up.
    m_fStarted = true;
    RecordMessages();
    // A dialog nobody expected must not wait for a user.
    DriveDialogs([](wxDialog& d) -> int {
        ADD_FAILURE() << "unexpected dialog " << d.GetTitle().utf8_str();
        return wxID_CANCEL;
    });
}

void AppTest::RecordMessages() {
    SetMessageBoxHook([this](const std::string& text, const std::string&, UINT type) {
        m_messages.push_back({Cp932ToUtf8Lossy(text), type});
        return IDOK;
    });
}

void AppTest::Stop() {
    // Cleared first, so that TearDown does not stop the program again after a test has called Stop
    // itself.
    m_fStarted = false;
    if (CMainFrame* f = Frame()) {
        f->Close();
        // wxWidgets destroys a closed frame in idle time, so idle processing runs until Frame() is
        // null, five times at most.
        for (int i = 0; i < 5 && Frame(); ++i) wxTheApp->ProcessIdle();
    }
    App().ExitInstance();
    SetModalDriver(nullptr);
}

std::string AppTest::Dos(const std::string& rel) {
    std::string s = "c:\\" + rel;
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

void AppTest::DriveDialogs(std::function<int(wxDialog&)> fn) { SetModalDriver(std::move(fn)); }

void AppTest::Search(const std::string& keywordUtf8, const std::string& files, const std::string& areaDos,
                     bool fSubDir, bool fArc) {
    DriveDialogs([=](wxDialog& d) -> int {
        auto* fd = dynamic_cast<CFindDlgWnd*>(&d);
        if (!fd) return wxID_CANCEL;
        fd->KeywordCombo()->SetValue(wxString::FromUTF8(keywordUtf8.c_str()));
        fd->FileCombo()->SetValue(files);
        fd->PathCombo()->Insert(FromCp(areaDos), 0);
        fd->PathCombo()->SetSelection(0);
        fd->SubDirCheck()->SetValue(fSubDir);
        if (fArc) {
            EXPECT_TRUE(fd->ArcCheck()->IsShown());
            EXPECT_TRUE(fd->ArcCheck()->IsEnabled());
            fd->ArcCheck()->SetValue(true);
        }
        fd->OnOK();
        return fd->GetReturnCode();
    });
    Command(ID_FIND);
    wxTheApp->ProcessIdle();
    // Replaces the filling driver, which would otherwise confirm the next find dialog with this
    // search's values.
    DriveDialogs([](wxDialog& d) -> int {
        ADD_FAILURE() << "unexpected dialog " << d.GetTitle().utf8_str();
        return wxID_CANCEL;
    });
}

void AppTest::Command(int id) {
    wxCommandEvent ev(wxEVT_MENU, id);
    ev.SetEventObject(Frame());
    Frame()->ProcessWindowEvent(ev);
}

AppTest::UiState AppTest::State(int id) {
    wxUpdateUIEvent ev(id);
    ev.SetEventObject(Frame());
    Frame()->ProcessWindowEvent(ev);
    // GetSetEnabled tells whether a handler called Enable at all; without one, GetEnabled would
    // return just the event's default.
    EXPECT_TRUE(ev.GetSetEnabled()) << "no rule for " << id;
    return {ev.GetEnabled(), ev.GetSetChecked() && ev.GetChecked()};
}

std::vector<int32_t> AppTest::Rows() {
    std::vector<int32_t> r;
    CResultListBox* l = Frame()->GetView()->GetListWindow();
    for (int i = 0; i < l->GetCount(); ++i) r.push_back(l->GetItemData(i));
    return r;
}

std::string AppTest::RowText(int pos) {
    CFindList& list = App().GetDoc()->List();
    // A list position is not a table row; the item data holds the row number.
    int row = Frame()->GetView()->GetListWindow()->GetItemData(pos);
    CFixedPitchDC dc;
    int tab = 0;
    return Cp932ToUtf8Lossy(list.GetEntryArray()->GetEntryString(row, &dc, &tab).Data());
}

std::string AppTest::Pane(int i) { return std::string(Frame()->GetPaneText(i).utf8_str()); }

void AppTest::Settle(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->Yield(true);
        // Waits until the X server has handled the requests sent so far. Six rounds sleep 120 ms
        // in all.
        gdk_display_sync(gdk_display_get_default());
        wxMilliSleep(20);
    }
    wxTheApp->Yield(true);
}

namespace {
wxImage GrabScreen(const wxRect& r) {
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* pb = root && r.width > 0 && r.height > 0 ? gdk_pixbuf_get_from_window(root, r.x, r.y, r.width, r.height)
                                                        : nullptr;
    // No root window, an empty rectangle or a failed read all end here, and the caller gets an
    // image whose IsOk is false.
    if (!pb) return wxImage();
    const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
    const int n = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
    const guchar* px = gdk_pixbuf_get_pixels(pb);
    wxImage img(w, h);
    unsigned char* out = img.GetData();
    // Pixbuf rows may be padded and lie stride bytes apart, while wxImage rows are packed at 3
    // bytes a pixel. With w = 2 and n = 4, pixel (1, 1) is read at stride + 4 and written at 9. An
    // alpha channel is dropped.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) out[(y * w + x) * 3 + c] = px[y * stride + x * n + c];
    g_object_unref(pb);
    return img;
}
} // namespace

wxImage AppTest::GrabClient(wxWindow* w) {
    Settle();
    return GrabScreen(wxRect(w->ClientToScreen(wxPoint(0, 0)), w->GetClientSize()));
}

wxImage AppTest::GrabWindow(wxWindow* w) {
    Settle();
    return GrabScreen(w->GetScreenRect());
}

} // namespace apptest
