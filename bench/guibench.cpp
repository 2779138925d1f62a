// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop search timed as the user sees it: the real application on a
// (virtual) display, the find dialog filled and confirmed, the search run
// from idle processing, until the ending message is on the screen. Prints
// the seconds from confirming to that point, one line per run.
//   korvel-guibench KEYWORD AREA [RUNS]   (AREA a host folder; KORVEL_HOME
//   names the profile folder; run it under xvfb-run)
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <gtk/gtk.h>
#include "app/cmdtable.h"
#include "app/korvapp.h"
#include "app/korvview.h"
#include "app/mainfrm.h"
#include "app/uiutil.h"
#include "dialogs/finddlg.h"
#include "platform/appcore.h"
#include "platform/drivemap.h"
#include "platform/uihooks.h"

namespace {
using Clock = std::chrono::steady_clock;

// The longest gap between two ticks of a 2 ms main-loop timer: how long the
// loop was kept from its other work at a time.
struct LoopWatch {
    Clock::time_point last;
    double maxGap = 0;
    static gboolean Tick(gpointer p) {
        auto* w = static_cast<LoopWatch*>(p);
        const Clock::time_point now = Clock::now();
        w->maxGap = std::max(w->maxGap, std::chrono::duration<double>(now - w->last).count());
        w->last = now;
        return G_SOURCE_CONTINUE;
    }
};

// Runs one search through the Find command and the main loop; the seconds
// from the confirmed dialog to the ending message shown, and in maxGap the
// longest the main loop was held meanwhile.
double TimeOneSearch(CKorvelApp& app, const wxString& keyword, const std::string& dosArea, double& maxGap) {
    Clock::time_point t0;
    LoopWatch watch;
    guint timer = 0;
    SetModalDriver([&](wxDialog& d) -> int {
        auto* fd = dynamic_cast<CFindDlgWnd*>(&d);
        if (!fd) return wxID_CANCEL;
        fd->KeywordCombo()->SetValue(keyword);
        fd->FileCombo()->SetValue("*.*");
        fd->PathCombo()->Insert(FromCp(dosArea), 0);
        fd->PathCombo()->SetSelection(0);
        fd->SubDirCheck()->SetValue(true);
        t0 = Clock::now();
        watch.last = t0;
        timer = g_timeout_add(2, &LoopWatch::Tick, &watch);
        fd->OnOK();
        return fd->GetReturnCode();
    });
    double seconds = -1;
    bool requested = false;
    auto onIdle = [&](wxIdleEvent& ev) {
        ev.Skip();
        if (!requested || AppCore().m_fFinding || app.IsRunning()) return;
        // The ending message and the last rows reach the display.
        app.GetFrame()->Update();
        gdk_display_sync(gdk_display_get_default());
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        LoopWatch::Tick(&watch);
        if (timer) g_source_remove(timer);
        timer = 0;
        app.ExitMainLoop();
    };
    app.Bind(wxEVT_IDLE, onIdle);
    app.CallAfter([&] {
        app.GetFrame()->GetView()->OnFind();
        requested = true;
    });
    app.MainLoop();
    app.Unbind(wxEVT_IDLE, onIdle);
    SetModalDriver(nullptr);
    maxGap = watch.maxGap;
    return seconds;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: korvel-guibench KEYWORD AREA [RUNS]\n");
        return 2;
    }
    const wxString keyword = wxString::FromUTF8(argv[1]);
    const std::string area = argv[2];
    const int runs = argc > 3 ? std::max(0, std::atoi(argv[3])) : 1;
    auto* app = new CKorvelApp;
    wxApp::SetInstance(app);
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv)) {
        std::fprintf(stderr, "korvel-guibench: no display\n");
        return 2;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    app->SetExitOnFrameDelete(false);
    if (!app->InitInstance(wxString())) return 2;
    // Nobody is there to answer a box (the line limit's, say): it is
    // answered at once, so that it does not hold the run.
    SetMessageBoxHook([](const std::string&, const std::string&, UINT type) {
        return (type & 0x0F) == MB_ABORTRETRYIGNORE ? IDIGNORE : IDOK;
    });
    std::string dos = DosPathOf(area);
    if (dos.empty()) {
        std::fprintf(stderr, "korvel-guibench: %s has no DOS name\n", area.c_str());
        return 2;
    }
    if (dos.back() != '\\') dos += '\\';
    int rc = 0;
    for (int i = 0; runs == 0 || i < runs; ++i) {
        if (runs == 0) {
            int c;
            while ((c = std::getchar()) != EOF && c != '\n') {
            }
            if (c == EOF) break;
        }
        double gap = 0;
        double s = TimeOneSearch(*app, keyword, dos, gap);
        if (s < 0) rc = 1;
        std::printf("%.3f %.1f %s\n", s, gap * 1000, std::string(app->GetFrame()->GetPaneText(0).utf8_str()).c_str());
        std::fflush(stdout);
    }
    app->ExitInstance();
    wxEntryCleanup();
    return rc;
}
