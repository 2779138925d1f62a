// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop tests run inside the real application object, on a virtual
// display (the test is registered to run under xvfb-run).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <cstdio>
#include "app/korvapp.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new CKorvelApp);
    // A toolkit assertion is a test failure, never a dialog waiting for a user.
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
        ADD_FAILURE() << "wx assertion " << cond.utf8_str() << " in " << func.utf8_str() << " ("
                      << file.utf8_str() << ":" << line << ") " << msg.utf8_str();
    });
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "no display for the desktop tests\n");
        return 1;
    }
    // Logged errors are printed, not shown in a box.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    int rc = RUN_ALL_TESTS();
    wxEntryCleanup();
    return rc;
}
