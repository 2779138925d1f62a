// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop tests' fixture: a scratch program directory and sample tree
// mapped as drive c:, the real application started on them, message boxes
// recorded instead of shown, and helpers to drive dialogs and commands.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/image.h>
#include "app/korvapp.h"
#include "app/mainfrm.h"
#include "testutil/testutil.h"

namespace apptest {

struct MessageSeen {
    std::string text;    // UTF-8
    unsigned type;
};

class AppTest : public ::testing::Test {
public:
    // Lets the display catch up: pending events, paints and the X server.
    static void Settle(int rounds = 6);
    // Message boxes recorded into m_messages and answered IDOK (from Start
    // on; a test that shows them for real calls it again).
    void RecordMessages();

protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the sample tree under tree/ (CP932 texts).
    void MakeSampleTree();
    // Starts the program (InitInstance) with a command line.
    void Start(const std::string& cmdLine = {});
    // Ends it the way the user does (the frame closes, then the exit order).
    void Stop();

    CKorvelApp& App() { return KorvelApp(); }
    CMainFrame* Frame() { return App().GetFrame(); }
    // The DOS path of a host path below the scratch root ("c:\tree\").
    static std::string Dos(const std::string& rel);

    // Answers every modal dialog with fn until the next call.
    void DriveDialogs(std::function<int(wxDialog&)> fn);
    // Runs a search through the Find command and idle processing; with
    // fArc inside archives too (the dialog must offer it).
    void Search(const std::string& keywordUtf8, const std::string& files, const std::string& areaDos,
                bool fSubDir = true, bool fArc = false);
    // Sends a menu command to the frame.
    void Command(int id);
    // The enable and check state the rules give a command now.
    struct UiState {
        bool enabled;
        bool checked;
    };
    UiState State(int id);
    // The rows the list window shows, as table row numbers.
    std::vector<int32_t> Rows();
    // The text of the table row shown at a list position (UTF-8).
    std::string RowText(int pos);
    std::string Pane(int i);


    // What the display shows of a window's client area (read back from the
    // screen, not from the window's own drawing).
    static wxImage GrabClient(wxWindow* w);
    // The picture of a window's whole frame as the screen shows it.
    static wxImage GrabWindow(wxWindow* w);

    std::unique_ptr<testutil::TempDir> m_root;
    std::vector<MessageSeen> m_messages;
    bool m_fStarted = false;
    std::filesystem::path m_cwd;
};

} // namespace apptest
