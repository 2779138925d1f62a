// SPDX-License-Identifier: GPL-3.0-or-later
// The main window driven as a user would: searches through the find dialog
// and idle processing, the result list's rows and folding, sorting, display
// modes, the status panes, the enabling and check rules before, during and
// after a search, tag files, dropped files and the window placement.
#include <cstring>
#include <filesystem>
#include <functional>
#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/process.h>
#include <wx/snglinst.h>
#include <wx/utils.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/log.h>
#include <wx/uiaction.h>
#include <wx/dcclient.h>
#include <wx/combobox.h>
#include <gtk/gtk.h>
#include "app/cmdtable.h"
#include "app/filedrop.h"
#include "app/korvdoc.h"
#include "app/korvview.h"
#include "app/opendoc.h"
#include <set>

#include "app/resultlist.h"
#include "app/uiutil.h"
#include "appfixture.h"
#include "dialogs/finddlg.h"
#include "dialogs/setpdlg.h"
#include "platform/appcore.h"
#include "platform/profile.h"
#include "platform/uihooks.h"
#include "results/findlist.h"
#include "search/findopti.h"
#include "search/findstate.h"

using namespace apptest;

namespace {

// Fixture for tests on a running program. SetUp() has started it before a test body begins, and
// the helpers reach the list window and the result through Frame() and App() at each call. A test
// may therefore go through Stop() and Start() in its middle and go on using them.
class FrameTest : public AppTest {
protected:
    // The base fixture is set up first, because Start() relies on the folders and settings made
    // there. A test that has to change the settings before the program starts needs a fixture of
    // its own, as UnmappedHomeTest further down.
    void SetUp() override {
        AppTest::SetUp();
        Start();
    }
    CResultListBox* ListWnd() { return Frame()->GetView()->GetListWindow(); }
    CFindList& List() { return App().GetDoc()->List(); }
    // Hands the character straight to the list window, past the keyboard and the focus. The event
    // is handled before the call returns, so rows can be checked on the next line without waiting
    // for events.
    void SendChar(int key) {
        wxKeyEvent ev(wxEVT_CHAR);
        ev.m_keyCode = key;
        ev.SetEventObject(ListWnd());
        ListWnd()->ProcessWindowEvent(ev);
    }
    // Acts on the row that is selected at the moment, as the event carries the current selection.
    // Call SetCurSel() first.
    void DoubleClick() {
        wxCommandEvent ev(wxEVT_LISTBOX_DCLICK, ListWnd()->GetId());
        ev.SetEventObject(ListWnd());
        ev.SetInt(ListWnd()->GetSelection());
        ListWnd()->ProcessWindowEvent(ev);
    }
    // The table rows of one kind among the shown rows.
    int CountShown(int type) {
        int n = 0;
        // Rows() gives, for each shown position, the index of the row in the entry table. Rows
        // hidden by folding are not in it and so do not count here, though the table still holds
        // them.
        for (int32_t r : Rows()) n += List().GetEntryArray()->Entry(r).GetEntryType() == type ? 1 : 0;
        return n;
    }
};

// Fixes the figures that many later tests lean on: this search of tree gives 3 paths, 4 files and
// 7 lines, 14 rows when nothing is folded. A change to the sample files under tree shifts the
// expected numbers throughout.
TEST_F(FrameTest, SearchFromTheFindDialogListsPathsFilesAndLinesWithTheirCounters) {
    EXPECT_TRUE(State(ID_FIND).enabled);
    EXPECT_FALSE(State(ID_FIND_STOP).enabled);
    EXPECT_FALSE(State(ID_DSP_SORTBYNAME).enabled); // nothing found yet
    EXPECT_FALSE(State(ID_OPT_DISPTREE).enabled);

    Search("検索", "*.txt", Dos("tree\\"));
    EXPECT_FALSE(AppCore().m_fFinding);
    EXPECT_EQ(CountShown(ENTRY_PATH), 3);
    // A file row has one of two types, so both are counted to get the number of files.
    EXPECT_EQ(CountShown(ENTRY_DOC) + CountShown(ENTRY_OTHER), 4);
    EXPECT_EQ(CountShown(ENTRY_LINE), 7);
    EXPECT_EQ(Rows().size(), 14u);
    // The counters are padded on the left to widths that grow by one from pane to pane: 3, 4, 5
    // and 6 characters. The blanks are part of the expected text.
    EXPECT_EQ(Pane(1), "  3");
    EXPECT_EQ(Pane(2), "   4");
    EXPECT_EQ(Pane(3), "    7");
    EXPECT_EQ(Pane(4), "     5");
    EXPECT_EQ(Pane(5), "検索");
    // The window's status bar shows the same texts once the run is over.
    EXPECT_EQ(std::string(Frame()->GetStatusBar()->GetStatusText(3).utf8_str()), "    7");

    EXPECT_TRUE(State(ID_FIND).enabled);
    EXPECT_FALSE(State(ID_FIND_STOP).enabled);
    EXPECT_TRUE(State(ID_DSP_SORTBYNAME).enabled);
    EXPECT_FALSE(State(ID_DSP_SORTBYNAME).checked);
    EXPECT_TRUE(State(ID_OPT_DISPTREE).enabled);
    EXPECT_TRUE(State(ID_OPT_DISPTREE).checked);
    EXPECT_FALSE(State(ID_OPT_DISPLIST).checked);
    EXPECT_FALSE(State(ID_F_CLEARSEL).enabled); // no selection
    EXPECT_FALSE(State(ID_ACT_DISPDOCEDIT).enabled);
    // The confirmed search entered the histories.
    EXPECT_STREQ(vpFindDlg->GetHistory(CFindDlg::HIST_STR, 0).c_str(), testutil::sj("検索").c_str());
    // The history holds the folder in the program's own form, with drive letter and closing
    // backslash, not the host path.
    EXPECT_STREQ(vpFindDlg->GetHistory(CFindDlg::HIST_PATH, 0).c_str(), "c:\\tree\\");
}

TEST_F(FrameTest, HitRowsShowTheirLineNumberAndTextAndPathRowsTheirDirectory) {
    Search("タブ", "*.txt", Dos("tree\\"));
    // One path, one file and one line, in this order, so positions 0, 1 and 2 can be named
    // directly below.
    ASSERT_EQ(Rows().size(), 3u);
    EXPECT_EQ(RowText(0), "c:\\tree\\docs\\");
    // rfind() with position 0 is a test for a prefix. What follows the file name in the row is
    // left open and shows in the failure text.
    EXPECT_EQ(RowText(1).rfind("readme.txt", 0), 0u) << RowText(1);
    // The tab of the line shows as a space.
    EXPECT_EQ(RowText(2), "[3]  タブの検索");
}

// Search() returns only when the run is over, so the state during the run has to be taken from
// inside, by the poll hook. The hook stores what it sees in local variables, and the checks follow
// after Search() has returned.
TEST_F(FrameTest, CommandsFollowTheSearchWhileItRunsAndEscStopsIt) {
    // Sixty files with one hit each: enough that the run is still going at the 20th poll, and
    // simple enough that files and lines must be equal at whatever point it is stopped.
    for (int i = 0; i < 60; ++i)
        testutil::writeFile(*m_root / ("big/f" + std::to_string(i) + ".txt"), testutil::sj("検索\r\n"));
    // On the one thread, and with workers whose rows the run commits as
    // they come.
    for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    vpFindOption->iThreads = (int16_t)threads;
    // These stay empty until the snapshot is taken. The hook uses find.empty() as its mark for
    // "not done yet", so the snapshot and the Esc happen once in a run.
    std::vector<UiState> find, stop, sort, tree;
    bool fVetoed = false;
    int polls = 0, shownWhileRunning = 0;
    bool menuFindOn = true, toolStopOn = false;
    SetPollHook([&] {
        // App().Poll() is called before the look at the window, so the snapshot shows the state
        // after the program has done its own work for this poll.
        ++polls;
        App().Poll();
        // From the 20th poll on, once rows are shown (the workers' first
        // rows may come a few polls later).
        if (polls >= 20 && find.empty() && ListWnd()->GetCount() > 0) {
            // The menus and the tool bar themselves, not only the rules.
            menuFindOn = Frame()->GetMenuBar()->IsEnabled(ID_FIND);
            // Stop is read from the tool bar and Find from the menu bar, which covers both places
            // where a command can be greyed.
            toolStopOn = Frame()->GetToolBar()->GetToolEnabled(ID_FIND_STOP);
            shownWhileRunning = ListWnd()->GetCount();
            find.push_back(State(ID_FIND));
            stop.push_back(State(ID_FIND_STOP));
            sort.push_back(State(ID_DSP_SORTBYNAME));
            tree.push_back(State(ID_OPT_DISPTREE));
            // A close request during the run is swallowed.
            fVetoed = !Frame()->Close(false) && Frame() != nullptr;
            // Esc comes last in the snapshot. It ends the run, and anything read after it could
            // already follow the rules for an idle program.
            wxKeyEvent esc(wxEVT_KEY_DOWN);
            esc.m_keyCode = WXK_ESCAPE;
            App().FilterEvent(esc);
        }
    });
    Search("検索", "*.txt", Dos("big\\"));
    // Must be an ASSERT, as the lines below read element 0 of the four vectors.
    ASSERT_FALSE(find.empty()) << "the run never polled";
    EXPECT_FALSE(find[0].enabled);
    EXPECT_TRUE(stop[0].enabled);
    EXPECT_FALSE(sort[0].enabled);
    EXPECT_TRUE(tree[0].enabled); // display modes stay on while results exist
    EXPECT_TRUE(fVetoed);
    EXPECT_GT(shownWhileRunning, 0); // rows appear while the run goes on
    EXPECT_FALSE(menuFindOn);
    EXPECT_TRUE(toolStopOn);
    EXPECT_TRUE(Frame()->GetMenuBar()->IsEnabled(ID_FIND));
    ASSERT_NE(Frame(), nullptr);
    EXPECT_FALSE(AppCore().m_fFinding);
    // Fewer than the 60 files written above were looked at. A run that went to its end would give
    // 60 and fail here.
    EXPECT_LT(List().m_nScanned, 60); // Esc ended the run early
    EXPECT_TRUE(State(ID_FIND).enabled);
    // The rows are complete and the counters match them.
    EXPECT_EQ(List().m_nFiles, List().m_nLines);
    // Nothing is folded after a fresh search, so the shown rows are the paths, files and lines
    // together. A row still held back by a worker after the stop would break this sum.
    EXPECT_EQ((size_t)(List().m_nPaths + List().m_nFiles + List().m_nLines), Rows().size());
    // The hook holds references to variables of this pass of the loop, so it is taken out before
    // they go out of scope.
    SetPollHook({});
    }
}

// Runs the same search with one thread and with four and compares the results as the user sees
// them, text by text and in order. Rows that arrive in another order with workers would fail the
// comparison even if the set of hits were the same.
TEST_F(FrameTest, WorkerThreadsShowTheOneThreadRowsAndPanes) {
    // Files in several folders, some without hits, one long with hits in
    // several blocks.
    for (int i = 0; i < 40; ++i) {
        // Files whose number divides by 3 have no hit, which leaves 26 of the 40 with one. File 7
        // gets eight more, at l = 0, 500, up to 3500, among filler lines. With the four folders
        // that makes 4 + 26 + 34 = 64 rows.
        std::string text = i % 3 ? "検索 " + std::to_string(i) + "\r\n" : "nothing\r\n";
        if (i == 7)
            for (int l = 0; l < 4000; ++l) text += l % 500 ? "filler line\r\n" : "もう一度検索\r\n";
        testutil::writeFile(*m_root / ("many/d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".txt"),
                            testutil::sj(text));
    }
    // Index 0 belongs to the run with one thread, index 1 to the run with four.
    std::vector<std::string> rows[2], panes[2];
    const int counts[2] = {1, 4};
    for (int k = 0; k < 2; ++k) {
        vpFindOption->iThreads = (int16_t)counts[k];
        Search("検索", "*.txt", Dos("many\\"));
        for (int pos = 0; pos < ListWnd()->GetCount(); ++pos) rows[k].push_back(RowText(pos));
        // Pane 0 with the message is compared as well, so its text must not depend on the number
        // of threads. The last pane, which holds the search text, is left out.
        for (int pane = 0; pane < 5; ++pane)
            panes[k].push_back(std::string(Frame()->GetStatusBar()->GetStatusText(pane).utf8_str()));
    }
    // Guards the comparison below, which two empty results would also pass.
    EXPECT_GT(rows[0].size(), 30u);
    EXPECT_EQ(rows[0], rows[1]);
    EXPECT_EQ(panes[0], panes[1]);
}

TEST_F(FrameTest, EnterSpaceAndDoubleClickFoldAndUnfoldRows) {
    Search("検索", "*.txt", Dos("tree\\"));
    // Taken while everything is unfolded. The counts below are worked out from it, not written as
    // numbers.
    const size_t all = Rows().size();
    ListWnd()->SetCurSel(0);
    int32_t pathRow = ListWnd()->GetItemData(0);
    CListEntryArray& t = *List().GetEntryArray();
    ASSERT_EQ(t.Entry(pathRow).GetEntryType(), ENTRY_PATH);
    // ScanAfterPath() gives the table row behind the last one of this path. With the path at row 0
    // and the next path at row 5, for example, 5 - 0 - 1 = 4 rows lie under it.
    const int under = t.ScanAfterPath(pathRow) - pathRow - 1; // files and lines of that path
    SendChar(WXK_RETURN);
    EXPECT_EQ(Rows().size(), all - under);
    EXPECT_EQ(t.Entry(pathRow).GetOpen(), 0);
    // Opening again shows its files closed.
    SendChar(' ');
    // Counts in the table, not among the shown rows, as folded rows keep their place there.
    // Whatever is not a line between the path and the next one is a file.
    const int files = [&] {
        int n = 0;
        for (int r = pathRow + 1; r <= pathRow + under; ++r) n += t.Entry(r).GetEntryType() != ENTRY_LINE;
        return n;
    }();
    // Unfolding a path brings back its files but not their lines, so the list is shorter than
    // before the fold by the number of lines under this path.
    EXPECT_EQ(Rows().size(), all - under + files);
    EXPECT_NE(Pane(0).find("files in this path"), std::string::npos);
    // A double click on the first file shows its lines.
    ListWnd()->SetCurSel(1);
    DoubleClick();
    EXPECT_NE(Pane(0).find("lines in this file"), std::string::npos);
    EXPECT_GT(Rows().size(), all - under + files);
    // Clear selection.
    EXPECT_TRUE(State(ID_F_CLEARSEL).enabled);
    // The command is enabled by a selection and takes it away, so it must grey itself again, which
    // the last check confirms.
    Command(ID_F_CLEARSEL);
    EXPECT_EQ(ListWnd()->GetCurSel(), -1);
    EXPECT_FALSE(State(ID_F_CLEARSEL).enabled);
}

TEST_F(FrameTest, FoldIntoPathsAndFilesFromTheMenu) {
    Search("検索", "*.txt", Dos("tree\\"));
    // Folding to paths first means the second command has to open paths again and not merely close
    // files: 3 rows become 3 + 4 = 7.
    Command(ID_DSP_CLOSETODIR);
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_EQ(CountShown(ENTRY_PATH), 3);
    Command(ID_DSP_CLOSETOFILE);
    EXPECT_EQ(Rows().size(), 7u); // paths and files, lines folded
    EXPECT_EQ(CountShown(ENTRY_LINE), 0);
}

TEST_F(FrameTest, DisplayModesShowTheirRowsAndCheckTheirItem) {
    Search("検索", "*.txt", Dos("tree\\"));
    // The row counts follow from 3 paths, 4 files and 7 lines: list mode shows the lines alone
    // (7), by path adds the paths (3 + 7 = 10), by file adds the files (4 + 7 = 11), and the tree
    // shows all three kinds (14).
    struct Mode {
        int id;
        size_t rows;
    } modes[] = {{ID_OPT_DISPLIST, 7}, {ID_OPT_DISPBYPATH, 10}, {ID_OPT_DISPBYFILE, 11}, {ID_OPT_DISPTREE, 14}};
    for (const Mode& m : modes) {
        Command(m.id);
        EXPECT_EQ(Rows().size(), m.rows) << m.id;
        // The four items exclude one another, so after each command all of them are looked at: the
        // chosen one has its mark and the other three have none.
        for (const Mode& other : modes) EXPECT_EQ(State(other.id).checked, other.id == m.id) << m.id;
    }
    // List mode prefixes every line with its file's full path.
    Command(ID_OPT_DISPLIST);
    EXPECT_EQ(RowText(0).rfind("c:\\tree\\", 0), 0u) << RowText(0);
    Command(ID_OPT_DISPTREE);
}

TEST_F(FrameTest, SortingOrdersThePathsAndChecksItsKey) {
    Search("検索", "*.txt", Dos("tree\\"));
    Command(ID_DSP_SORTBYNAME);
    EXPECT_TRUE(State(ID_DSP_SORTBYNAME).checked);
    EXPECT_FALSE(State(ID_DSP_SORTBYDATE).checked);
    std::vector<std::string> paths;
    // Collects the path rows in the order shown. The position i goes to RowText(), while Rows()[i]
    // is the matching index into the table.
    for (size_t i = 0; i < Rows().size(); ++i)
        if (List().GetEntryArray()->Entry(Rows()[i]).GetEntryType() == ENTRY_PATH) paths.push_back(RowText((int)i));
    // A folder comes before the folders inside it, so docs stands ahead of docs\memo, and src
    // follows.
    EXPECT_EQ(paths, (std::vector<std::string>{"c:\\tree\\docs\\", "c:\\tree\\docs\\memo\\", "c:\\tree\\src\\"}));
    // Sorting moves rows but neither loses any nor folds them.
    EXPECT_EQ(Rows().size(), 14u);
    EXPECT_NE(Pane(0).find("3 paths - 4 files - 7 lines"), std::string::npos) << Pane(0);
}

TEST_F(FrameTest, ATagFileSavedUnderANewNameReopensWithItsFoldState) {
    Search("検索", "*.txt", Dos("tree\\"));
    Command(ID_DSP_CLOSETODIR); // saved folded
    std::string proposed;
    const std::string target = *m_root / "saved/result.tax";
    std::filesystem::create_directories(*m_root / "saved");
    SetFilePromptDriver([&](bool fSave, const wxString&, const wxString& name) {
        EXPECT_TRUE(fSave);
        proposed = std::string(name.utf8_str());
        return wxString::FromUTF8(target.c_str());
    });
    Command(ID_FILE_SAVE_AS);
    SetFilePromptDriver(nullptr);
    EXPECT_EQ(proposed, "検索.tax");
    ASSERT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(App().GetDoc()->GetPathName(), "c:\\saved\\result.tax");
    EXPECT_NE(Frame()->GetTitle().Find("result.tax"), wxNOT_FOUND);

    // A new start with the file on the command line shows the saved result.
    vpFindOption->fDefTagAuto = 0;
    Stop();
    Start(target);
    EXPECT_EQ(Rows().size(), 3u); // the paths are still folded
    EXPECT_EQ(List().GetEntryArray()->GetCount(), 14);
    EXPECT_EQ(Pane(3), "    7");
    EXPECT_NE(Frame()->GetTitle().Find("result.tax"), wxNOT_FOUND);
    EXPECT_STREQ(vpFindDlg->m_strKeyword.Data(), testutil::sj("検索").c_str());
    // Save now writes to the same path without asking.
    testutil::removeTree(target);
    Command(ID_FILE_SAVE);
    EXPECT_TRUE(std::filesystem::exists(target));
}

TEST_F(FrameTest, ATagFileOfAnotherVersionIsRefusedAndNothingChanges) {
    Search("検索", "*.txt", Dos("tree\\"));
    const size_t before = Rows().size();
    // The file begins with the version in two bytes, low byte first: 150 and 0 read as 150. The 40
    // bytes after it set this case apart from the truncated file further down, so the refusal is
    // about the version.
    std::string bytes(2, '\0');
    bytes[0] = char(150); // version 150
    bytes += std::string(40, '\0');
    testutil::writeFile(*m_root / "old.tax", bytes);
    EXPECT_FALSE(App().OpenDocumentFile("c:\\old.tax"));
    // ASSERT, because back() on an empty list of messages is undefined.
    ASSERT_FALSE(m_messages.empty());
    EXPECT_NE(m_messages.back().text.find("TAXファイルのバージョンが違います"), std::string::npos);
    EXPECT_EQ(Rows().size(), before);
    // The result on show came from a search and was never saved, so it has no path, and the
    // refused file must not lend it one.
    EXPECT_EQ(App().GetDoc()->GetPathName(), "");
    // A truncated file is refused with a message of its own.
    testutil::writeFile(*m_root / "cut.tax", std::string("\xAA\x00\x01", 3));
    EXPECT_FALSE(App().OpenDocumentFile("c:\\cut.tax"));
    EXPECT_EQ(Rows().size(), before);
    EXPECT_GE(m_messages.size(), 2u);
}

TEST_F(FrameTest, TheAutomaticTagFileKeepsTheResultForTheNextStart) {
    Search("検索", "*.txt", Dos("tree\\"));
    // The automatic tag file is written when the program ends, so the test looks for it after
    // Stop().
    Stop();
    EXPECT_TRUE(std::filesystem::exists(*m_root / "home/_auto_.tax"));
    Start();
    EXPECT_EQ(Rows().size(), 14u);
    EXPECT_EQ(std::string(Frame()->GetTitle().utf8_str()), "Korvel"); // no document name
    EXPECT_EQ(App().GetDoc()->History().GetCount(), 0u);              // nor a recent file
    // Save asks for a new name rather than writing the automatic file.
    bool asked = false;
    // An empty answer stands for a cancelled prompt. The test needs to know only that the question
    // was put, and nothing gets saved.
    SetFilePromptDriver([&](bool, const wxString&, const wxString&) {
        asked = true;
        return wxString();
    });
    Command(ID_FILE_SAVE);
    SetFilePromptDriver(nullptr);
    EXPECT_TRUE(asked);
}

TEST_F(FrameTest, WithoutTheAutomaticOptionTheNextStartIsEmpty) {
    Search("検索", "*.txt", Dos("tree\\"));
    // The option is changed before Stop() because it decides there whether the result is kept.
    vpFindOption->fDefTagAuto = 0;
    Stop();
    EXPECT_FALSE(std::filesystem::exists(*m_root / "home/_auto_.tax"));
    Start();
    EXPECT_TRUE(Rows().empty());
}

TEST_F(FrameTest, ClosingKeepsTheWindowPlacementForTheNextStart) {
    Frame()->SetSize(60, 50, 520, 380);
    // The toolkit applies the new size through events. They are handled first, so that the
    // rectangle read next is the one the window really has. Later checks compare with that, not
    // with the 520 by 380 asked for.
    wxTheApp->Yield(true);
    wxRect before = Frame()->GetScreenRect();
    Stop();
    // Looks into the stored settings between the two runs, which tells a failure to save from a
    // failure to restore.
    EXPECT_EQ(GetProfileInt("KORVEL.INI", "General", "width", 0), before.width);
    Start();
    wxRect after = Frame()->GetScreenRect();
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
}

TEST_F(FrameTest, DroppedFilesFillTheFindDialogWithTheirNamesAndFolder) {
    std::vector<std::string> files;
    // The mixed case in the names and the folder is on purpose: the dialog is expected to show
    // them in lower case, joined with semicolons.
    for (const char* n : {"A.TXT", "b.Doc", "C.txt"}) {
        testutil::writeFile(*m_root / "Drop/Here/" + n, "x");
        files.push_back(*m_root / "Drop/Here/" + n);
    }
    std::string types, area;
    // Answers the dialogs that would otherwise wait for a user. The fields are read before
    // OnCancel(), while the dialog still has them, and a dialog other than the find dialog is
    // cancelled at once.
    DriveDialogs([&](wxDialog& d) -> int {
        auto* fd = dynamic_cast<CFindDlgWnd*>(&d);
        if (!fd) return wxID_CANCEL;
        types = std::string(fd->FileCombo()->GetValue().utf8_str());
        area = std::string(fd->PathCombo()->GetStringSelection().utf8_str());
        fd->OnCancel();
        return fd->GetReturnCode();
    });
    Frame()->OnDropFiles(files);
    EXPECT_EQ(types, "a.txt;b.doc;c.txt");
    EXPECT_EQ(area, "c:\\drop\\here\\");
    EXPECT_FALSE(AppCore().m_fFinding); // cancelled
    // While a search runs a drop does nothing.
    bool opened = false;
    DriveDialogs([&](wxDialog&) -> int {
        opened = true;
        return wxID_CANCEL;
    });
    // Sets the flag by hand in place of a real search, as the drop handler only has to find it
    // set. It is cleared again before the check, so the fixture shuts down a program that is not
    // in the middle of a search.
    AppCore().m_fFinding = TRUE;
    Frame()->OnDropFiles(files);
    AppCore().m_fFinding = FALSE;
    EXPECT_FALSE(opened);
}

// Walks the command table and looks up every command in the real menu bar, so an entry added to
// the table without a menu item fails here. The total and the list of key bindings are fixed as
// well and have to be changed along with the table.
TEST_F(FrameTest, MenusCarryTheCommandTableWithPromptsAndOnlyTheThreeKeyBindings) {
    wxMenuBar* bar = Frame()->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 5u);
    EXPECT_EQ(std::string(bar->GetMenuLabel(0).utf8_str()), "ﾌｧｲﾙ(&Fﾌ)");
    EXPECT_EQ(std::string(bar->GetMenuLabel(4).utf8_str()), "ﾍﾙﾌﾟ(&Hﾍ)");
    size_t nMenus = 0;
    const MENU_DEF* menus = MenuTable(nMenus);
    int items = 0;
    for (size_t m = 0; m < nMenus; ++m) {
        for (size_t i = 0; i < menus[m].count; ++i) {
            const MENU_ITEM& it = menus[m].items[i];
            // An entry with id 0 carries no command, so there is no menu item to look up.
            if (!it.id) continue;
            wxMenuItem* item = bar->FindItem(it.id);
            ASSERT_NE(item, nullptr) << it.id;
            ++items;
            if (it.id != ID_HELP_INDEX) {
                EXPECT_FALSE(item->GetHelp().empty()) << "no prompt for " << it.id;
            }
            // GetAccel() makes a new object that the caller owns, or gives null where the item has
            // no key.
            std::unique_ptr<wxAcceleratorEntry> acc(item->GetAccel());
            bool bound = acc != nullptr;
            // Compares in both directions: the three commands must have a key and all others must
            // have none.
            EXPECT_EQ(bound, it.id == ID_FIND || it.id == ID_OPT_FIND || it.id == ID_HELP_INDEX) << it.id;
        }
    }
    // Also proves that the loops really ran. An empty table would pass all the checks inside them.
    EXPECT_EQ(items, 31);
    // GetItemLabelText() strips the marks for access keys, so the & that remains is a character of
    // the label itself.
    EXPECT_EQ(std::string(bar->FindItem(ID_OPT_DRAGSERVER)->GetItemLabelText().utf8_str()),
              "ﾄﾞﾗｯｸﾞ&ﾄﾞﾛｯﾌﾟ･ｻｰﾊﾞｰ(Dﾄ)");
    std::unique_ptr<wxAcceleratorEntry> opt(bar->FindItem(ID_OPT_FIND)->GetAccel());
    EXPECT_EQ(opt->GetKeyCode(), 'O');
    EXPECT_EQ(opt->GetFlags(), wxACCEL_CTRL);
}

TEST_F(FrameTest, ToolBarHasTheElevenButtonsAndTheStatusBarSixPanes) {
    wxToolBar* tb = Frame()->GetToolBar();
    const int expected[] = {ID_F_TOTOP, ID_FILE_OPEN, ID_FIND, ID_FIND_STOP, ID_F_CLEARSEL, ID_ACT_DISPDOCEDIT,
                            ID_DSP_CLOSETODIR, ID_DSP_CLOSETOFILE, ID_OPT_FIND, ID_HELP_INDEX, ID_APP_EXTFROMBTN};
    std::vector<int> ids;
    for (size_t i = 0; i < tb->GetToolsCount(); ++i) {
        const wxToolBarToolBase* tool = tb->GetToolByPos((int)i);
        // Separators are skipped in the list of ids but count as tools: 11 buttons and 3
        // separators give the 14 checked below.
        if (!tool->IsSeparator()) ids.push_back(tool->GetId());
    }
    // Compares whole vectors, so the order of the buttons matters as well as their presence.
    EXPECT_EQ(ids, std::vector<int>(std::begin(expected), std::end(expected)));
    EXPECT_EQ(tb->GetToolsCount(), 14u);
    wxStatusBar* sb = Frame()->GetStatusBar();
    ASSERT_EQ(sb->GetFieldsCount(), 6);
    // Each counter pane is sized by a longer text than the one before it.
    for (int i = 1; i < 5; ++i) {
        wxRect a, b;
        sb->GetFieldRect(i, a);
        sb->GetFieldRect(i + 1, b);
        EXPECT_LT(a.width, b.width) << i;
    }
}

TEST_F(FrameTest, TogglesFlipTheirOptionAndCheckMark) {
    // The stored start value may be on or off. The expectations are worked out from it, so the
    // test does not depend on the default.
    const int16_t drag = vpFindOption->fDragServer;
    Command(ID_OPT_DRAGSERVER);
    EXPECT_EQ(State(ID_OPT_DRAGSERVER).checked, drag == 0);
    Command(ID_OPT_DRAGSERVER);
    EXPECT_EQ(vpFindOption->fDragServer, drag ? 1 : 0);
    vpFindOption->fDragServer = 7; // a stored value other than 0 or 1
    Command(ID_OPT_DRAGSERVER);
    // Any value other than 0 counts as on, so 7 flips to 0. Flipping just the lowest bit would
    // leave 6, which still means on.
    EXPECT_EQ(vpFindOption->fDragServer, 0);

    // The option has to reach the window itself, so the style flag of the frame is checked along
    // with the mark in the menu.
    Command(ID_F_TOTOP);
    EXPECT_TRUE(State(ID_F_TOTOP).checked);
    EXPECT_TRUE(Frame()->HasFlag(wxSTAY_ON_TOP));
    Command(ID_F_TOTOP);
    EXPECT_FALSE(Frame()->HasFlag(wxSTAY_ON_TOP));

    Command(ID_OPT_ICON);
    EXPECT_TRUE(State(ID_OPT_ICON).checked);
    Command(ID_OPT_ICON);
    EXPECT_FALSE(State(ID_OPT_ICON).checked);
}

TEST_F(FrameTest, ACancelledFindLeavesNoSearchAndRestoresAMinimisedWindow) {
    // The option is set and the window minimised before the command runs, so a window that is up
    // again at the end was restored on the way out of the cancelled dialog.
    vpFindOption->fIcon = 1;
    Frame()->Iconize(true);
    DriveDialogs([](wxDialog& d) -> int {
        if (auto* fd = dynamic_cast<CFindDlgWnd*>(&d)) fd->OnCancel();
        return 0;
    });
    Command(ID_FIND);
    EXPECT_FALSE(AppCore().m_fFinding);
    EXPECT_FALSE(Frame()->IsIconized());
}

TEST_F(FrameTest, ASecondStartsPathOpensOnlyAnExistingFile) {
    Search("検索", "*.txt", Dos("tree\\"));
    // Saved with all 14 rows open, then folded to 3 on the screen. The row count therefore tells
    // whether the file was read: 3 means nothing happened, 14 means it was opened.
    ASSERT_TRUE(App().GetDoc()->OnSaveDocument("c:\\peer.tax"));
    Command(ID_DSP_CLOSETODIR);
    // Calls the handler for a second start directly, with host paths and without a socket or a
    // second process. A missing file and a folder must both leave the present result as it is.
    App().OnPeerRequest(*m_root / "no-such.tax");
    EXPECT_EQ(Rows().size(), 3u);
    App().OnPeerRequest(*m_root / "tree"); // a folder is not opened
    EXPECT_EQ(Rows().size(), 3u);
    App().OnPeerRequest(*m_root / "peer.tax");
    EXPECT_EQ(Rows().size(), 14u);
    EXPECT_EQ(App().GetDoc()->GetPathName(), "c:\\peer.tax");
}

TEST_F(FrameTest, ANullPaneTextEmptiesTheCounterPanesOnly) {
    Search("検索", "*.txt", Dos("tree\\"));
    SetPaneText("message", 0);
    // A null text empties panes 1 to 5, whichever pane is named, and spares the message in pane 0.
    // The loop checks the stored texts and the real status bar, which must stay in step.
    SetPaneText(nullptr, 3);
    EXPECT_EQ(Pane(0), "message");
    for (int i = 1; i < 6; ++i) {
        EXPECT_EQ(Pane(i), "") << i;
        EXPECT_TRUE(Frame()->GetStatusBar()->GetStatusText(i).empty()) << i;
    }
}

TEST_F(FrameTest, RowPicturesSitOnTheWindowOrTheSelectionColour) {
    const wxImage normal = ListWnd()->NormalStrip().ConvertToImage();
    const wxImage select = ListWnd()->SelectStrip().ConvertToImage();
    // Each strip holds ten pictures of 16 by 16 pixels side by side, 160 by 16 in all. ASSERT,
    // because the pixel reads below need these sizes.
    ASSERT_EQ(normal.GetWidth(), 160);
    ASSERT_EQ(normal.GetHeight(), 16);
    const wxColour win = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    const wxColour hi = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    // The corner of every picture is background.
    for (int i = 0; i < 10; ++i) {
        // The top right pixel of picture i: for i = 3 that is x = 16 * 3 + 15 = 63 in row 0.
        const int x = 16 * i + 15, y = 0;
        EXPECT_EQ(wxColour(normal.GetRed(x, y), normal.GetGreen(x, y), normal.GetBlue(x, y)), win) << i;
        EXPECT_EQ(wxColour(select.GetRed(x, y), select.GetGreen(x, y), select.GetBlue(x, y)), hi) << i;
    }
    // No pure blue is left in either strip.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 160; ++x) {
            // On a desktop whose window colour is itself pure blue, blue is the right background,
            // and the last condition lets it pass.
            EXPECT_FALSE(normal.GetRed(x, y) == 0 && normal.GetGreen(x, y) == 0 && normal.GetBlue(x, y) == 255 &&
                         win != wxColour(0, 0, 255));
        }
    // A row must be at least as high as the 16 pixels of its picture.
    EXPECT_GE(List().MeasureItem(), 16);
}

TEST(EditorArgvTest, TheJumpParameterJoinsTheLineNumberOnlyForHitLines) {
    EXPECT_EQ(EditorArgv("/usr/bin/ed", " /J", 57, "/d/memo.txt"),
              (std::vector<std::string>{"/usr/bin/ed", "/J57", "/d/memo.txt"}));
    EXPECT_EQ(EditorArgv("/usr/bin/ed", " /J", 0, "/d/memo.txt"),
              (std::vector<std::string>{"/usr/bin/ed", "/d/memo.txt"}));
    EXPECT_EQ(EditorArgv("/usr/bin/ed", "", 12, "/d/a b;rm x.txt"),
              (std::vector<std::string>{"/usr/bin/ed", "/d/a b;rm x.txt"}));
    // Looks a program up by name. The full path comes back for sh, the same one for SH.EXE, so
    // neither case nor the ending matters, and an unknown name gives an empty string.
    const std::string sh = ResolveProgram("sh");
    EXPECT_EQ(sh.substr(sh.size() - 3), "/sh");
    EXPECT_EQ(ResolveProgram("SH.EXE"), sh);
    EXPECT_EQ(ResolveProgram("no-such-editor-here"), "");
}

} // namespace

namespace {

// The second start: the program started again hands its command line to
// the running one through the local socket and ends.
TEST_F(FrameTest, ASecondStartHandsItsTagFileToTheRunningProgram) {
    // The test needs the built program, as it starts a second process. Without the variable it is
    // skipped and does not fail.
    const char* bin = std::getenv("KORVEL_BINARY_DIR");
    if (!bin) GTEST_SKIP() << "KORVEL_BINARY_DIR not set";
    std::string exe = std::string(bin) + "/korvel";
    ASSERT_TRUE(std::filesystem::exists(exe));
    Search("検索", "*.txt", Dos("tree\\"));
    ASSERT_TRUE(App().GetDoc()->OnSaveDocument("c:\\second.tax"));
    // The file holds 14 open rows while the screen now shows 3, so the return to 14 proves that
    // the running program read the file.
    Command(ID_DSP_CLOSETODIR);
    ASSERT_EQ(Rows().size(), 3u);

    const std::string home = *m_root / "home";
    // The test process plays the running program: it holds the lock that tells a new start it is
    // not the first and listens on the socket in the same home folder. Both are set up before the
    // child starts, or the child would find nobody to hand its file to.
    wxSingleInstanceChecker running;
    ASSERT_TRUE(running.Create("korvel.lock", wxString::FromUTF8(home.c_str())));
    ASSERT_TRUE(App().StartServer(home + "/korvel.sock"));
    wxExecuteEnv env;
    // The environment given to wxExecute() replaces the inherited one, so the present variables
    // are copied first and the home folder is then added to them.
    wxGetEnvMap(&env.env);
    env.env["KORVEL_HOME"] = wxString::FromUTF8(home.c_str());
    const std::string arg = *m_root / "second.tax";
    const char* argv[] = {exe.c_str(), arg.c_str(), nullptr};
    // A value that no process ends with, meaning "still running". The wait loop tests for it.
    int exitCode = -1000;
    auto* process = new wxProcess;
    process->Bind(wxEVT_END_PROCESS, [&](wxProcessEvent& ev) { exitCode = ev.GetExitCode(); });
    long pid = wxExecute(argv, wxEXEC_ASYNC, process, &env);
    ASSERT_GT(pid, 0);
    // Wait (bounded, so a broken handoff fails instead of hanging) until the
    // result was read again and the second start has ended.
    for (int i = 0; i < 1200 && (Rows().size() != 14u || exitCode == -1000); ++i) {
        // The request on the socket and the end of the child both reach this process as events, so
        // a plain blocking wait would see neither. The loop allows 1200 rounds of 25 ms, at least
        // 30 seconds.
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(25);
    }
    App().StopServer();
    EXPECT_EQ(Rows().size(), 14u);
    EXPECT_EQ(App().GetDoc()->GetPathName(), "c:\\second.tax");
    EXPECT_EQ(exitCode, 0); // the handoff worked
}

TEST_F(FrameTest, OpeningTheFileAlreadyOpenReadsItAgain) {
    Search("検索", "*.txt", Dos("tree\\"));
    ASSERT_TRUE(App().GetDoc()->OnSaveDocument("c:\\same.tax"));
    // Makes the file the current document. The folding that follows differs from what the file
    // holds, so opening it again must bring back 14 rows. A shortcut for "already open" would
    // leave 3.
    ASSERT_TRUE(App().OpenDocumentFile("c:\\same.tax"));
    Command(ID_DSP_CLOSETODIR);
    ASSERT_EQ(Rows().size(), 3u);
    SetFilePromptDriver([&](bool fSave, const wxString&, const wxString&) {
        EXPECT_FALSE(fSave);
        return wxString::FromUTF8((*m_root / "same.tax").c_str());
    });
    Command(ID_FILE_OPEN);
    SetFilePromptDriver(nullptr);
    EXPECT_EQ(Rows().size(), 14u);
}

} // namespace

namespace {

// A stand-in editor that writes its arguments, one a line, to a file.
std::string MakeRecorder(const std::string& dir) {
    std::string script = dir + "/record.sh";
    // Written aside and moved into place, so a reader never sees half of it.
    testutil::writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + dir +
                                    "/args.tmp\" && mv \"" + dir + "/args.tmp\" \"" + dir + "/args.txt\"\n");
    // The script is started as a program, which needs the right to execute it.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

// Looks every 10 ms, up to 1500 times, about 15 seconds. The text for a file that never came
// differs from an empty one, because an editor started without arguments leaves an empty file, and
// a test below expects just that. Remove the old file before the next command, or its content is
// returned at once.
std::string WaitForFile(const std::string& path) {
    for (int i = 0; i < 1500 && !std::filesystem::exists(path); ++i) wxMilliSleep(10);
    return std::filesystem::exists(path) ? testutil::readFile(path) : std::string("(not written)");
}

TEST_F(FrameTest, TheEditorOpensAHitWithItsJumpParameterAndThePathAsOneArgument) {
    testutil::writeFile(*m_root / "tree/odd name $x `y`.txt", testutil::sj("一行目\r\n検索はここ\r\n"));
    Search("検索は", "*.txt", Dos("tree\\"));
    ASSERT_EQ(Rows().size(), 3u);
    vpFindOption->Editer = MakeRecorder(m_root->path()).c_str();
    vpFindOption->ExeParam.RemoveAll();
    vpFindOption->ExeParam.Add("RECORD.SH /J");
    ListWnd()->SetCurSel(2); // the hit line
    EXPECT_TRUE(State(ID_ACT_DISPDOCEDIT).enabled);
    Command(ID_ACT_DISPDOCEDIT);
    EXPECT_EQ(WaitForFile(*m_root / "args.txt"), "/J2\n" + (*m_root / "tree/odd name $x `y`.txt") + "\n");
    EXPECT_TRUE(m_messages.empty());

    // A file row opens without a jump; the editor command starts it bare.
    testutil::removeTree(*m_root / "args.txt");
    ListWnd()->SetCurSel(1);
    Command(ID_ACT_DISPDOCEDIT);
    EXPECT_EQ(WaitForFile(*m_root / "args.txt"), (*m_root / "tree/odd name $x `y`.txt") + "\n");
    testutil::removeTree(*m_root / "args.txt");
    Command(ID_ACT_EDITER);
    EXPECT_EQ(WaitForFile(*m_root / "args.txt"), "");
    // A path row cannot be opened.
    ListWnd()->SetCurSel(0);
    EXPECT_FALSE(State(ID_ACT_DISPDOC).enabled);
}

// Names with characters that have no Shift-JIS form of their own, and names
// that are no UTF-8 at all (a Latin-1 "caf\xE9", a cut sequence), are found
// and open in the editor under their host names, bytes as on the disk.
TEST_F(FrameTest, NamesWithoutAShiftJisFormOpenUnderTheirHostNames) {
    const std::vector<std::pair<std::string, std::set<std::string>>> folders = {
        {"names", {"caf\xC3\xA9.txt", "a\xE3\x80\x9C" "b.txt", "\xF0\x9F\x98\x80.txt"}},
        {"bytes", {"bad\xFF.txt", "caf\xE9.txt", "cut\xE3\x80.txt"}},
    };
    vpFindOption->Editer = MakeRecorder(m_root->path()).c_str();
    vpFindOption->ExeParam.RemoveAll();
    vpFindOption->ExeParam.Add("RECORD.SH /J");
    for (const auto& [folder, names] : folders) {
        std::set<std::string> hosts;
        for (const std::string& n : names) {
            testutil::writeFile(*m_root / (folder + "/" + n), "one\nthe needle\n");
            hosts.insert(*m_root / (folder + "/" + n));
        }
        Search("needle", "*.txt", Dos(folder + "\\"));
        ASSERT_EQ(Rows().size(), 7u) << folder;
        std::set<std::string> opened;
        for (int i = 0; i < (int)Rows().size(); ++i) {
            if (List().GetEntryArray()->Entry(Rows()[i]).GetEntryType() != ENTRY_LINE) continue;
            ListWnd()->SetCurSel(i);
            Command(ID_ACT_DISPDOCEDIT);
            const std::string args = WaitForFile(*m_root / "args.txt");
            testutil::removeTree(*m_root / "args.txt");
            EXPECT_EQ(0u, args.find("/J2\n")) << args;
            opened.insert(args.substr(args.find('\n') + 1, args.size() - args.find('\n') - 2));
        }
        EXPECT_EQ(hosts, opened) << folder;
    }
    EXPECT_TRUE(m_messages.empty());
}

} // namespace

namespace {

TEST_F(FrameTest, ANarrowingSearchLooksOnlyAtTheFilesOfTheLastResult) {
    Search("検索", "*.txt", Dos("tree\\"));
    // Contains the word searched for below and lies in a searched folder. It was written after the
    // first search, so a run that scans the folder again would find it and show more than 3 rows.
    testutil::writeFile(*m_root / "tree/src/new.txt", testutil::sj("検索ツール\r\n")); // not in the result
    bool narrowOffered = false;
    // Serves two dialogs, one inside the other. OnClickedFSetpath() on the find dialog opens the
    // path dialog, which comes back into this same function and is answered by the first branch
    // before the find dialog goes on.
    DriveDialogs([&](wxDialog& d) -> int {
        if (auto* p = dynamic_cast<CSetPathDlgForScan*>(&d)) {
            narrowOffered = p->m_iNarrowState == 0;
            p->NarrowCheck()->SetValue(true);
            p->OnOK();
            return wxID_CANCEL;
        }
        auto* fd = dynamic_cast<CFindDlgWnd*>(&d);
        if (!fd) return wxID_CANCEL;
        fd->KeywordCombo()->SetValue(wxString::FromUTF8("ツール"));
        fd->OnClickedFSetpath();
        // After the path dialog the area shows a marker in place of a folder. It is kept in the
        // program's code page and converted for the comparison.
        EXPECT_EQ(fd->PathCombo()->GetStringSelection(), FromCp(CFindDlg::NarrowMarker()));
        fd->OnOK();
        return fd->GetReturnCode();
    });
    Command(ID_FIND);
    // Confirming the dialog does not search by itself. The run takes place in idle processing,
    // which is triggered here by hand.
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(narrowOffered);
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_EQ(RowText(0), "c:\\tree\\docs\\memo\\");
    EXPECT_EQ(Pane(3), "    1");
    // The marker never enters the area history.
    EXPECT_STREQ(vpFindDlg->GetHistory(CFindDlg::HIST_PATH, 0).c_str(), "c:\\tree\\");
}

} // namespace

namespace {

TEST_F(FrameTest, SavedFilesEnterTheRecentListWhichOpensThemAndOutlivesTheProgram) {
    Search("検索", "*.txt", Dos("tree\\"));
    // While no file has been saved, the menu shows a placeholder item with an id of its own. The
    // real entries begin at ID_MRU_BASE.
    wxMenuItem* placeholder = Frame()->GetMenuBar()->FindItem(ID_FILE_MRU_FILE1);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_FALSE(State(ID_FILE_MRU_FILE1).enabled); // greyed while the list is empty
    SetFilePromptDriver([&](bool, const wxString&, const wxString&) {
        return wxString::FromUTF8((*m_root / "recent.tax").c_str());
    });
    Command(ID_FILE_SAVE_AS);
    SetFilePromptDriver(nullptr);
    wxMenuItem* first = Frame()->GetMenuBar()->FindItem(CKorvelDoc::ID_MRU_BASE);
    ASSERT_NE(first, nullptr);
    // The path reads as everywhere else in the program: with the yen sign.
    EXPECT_NE(first->GetItemLabelText().Find(wxString::FromUTF8("c:¥recent.tax")), wxNOT_FOUND)
        << first->GetItemLabelText().utf8_str();
    // Enabled as soon as the list has an entry, where the placeholder was greyed.
    EXPECT_TRUE(State(CKorvelDoc::ID_MRU_BASE).enabled);

    vpFindOption->fDefTagAuto = 0;
    Stop();
    Start();
    // Makes sure that the 14 rows below come from the recent entry and not from an automatic tag
    // file, which is switched off above.
    ASSERT_TRUE(Rows().empty());
    Command(CKorvelDoc::ID_MRU_BASE);
    EXPECT_EQ(Rows().size(), 14u);
    EXPECT_EQ(App().GetDoc()->GetPathName(), "c:\\recent.tax");
}

} // namespace

namespace {

// The program folder outside every mapped drive: no automatic tag file is
// read or written, and the program still runs.
class UnmappedHomeTest : public AppTest {};

TEST_F(UnmappedHomeTest, NoAutomaticTagFileWhenTheProgramFolderHasNoDriveName) {
    // Drive c is set to the tree folder, so the home folder beside it has no drive name. This must
    // be in place before Start(), and FlushProfileCache() makes the program read the new settings
    // and not the ones it has kept.
    testutil::writeFile(*m_root / "home/KORVEL.INI", "[Drives]\nc=" + m_root->path() + "/tree\n");
    FlushProfileCache();
    Start();
    EXPECT_TRUE(App().m_TagFile.m_strPath.IsEmpty());
    // Here the drive itself is the tree folder, so searching its root gives the 14 rows known from
    // the other tests.
    Search("検索", "*.txt", "c:\\");
    EXPECT_EQ(Rows().size(), 14u);
    Stop();
    EXPECT_FALSE(std::filesystem::exists(*m_root / "home/_auto_.tax"));
    // Searches the whole test folder, so a tag file written to some other place is noticed too.
    for (auto& e : std::filesystem::recursive_directory_iterator(m_root->path()))
        EXPECT_NE(e.path().filename(), "_auto_.tax") << e.path();
}

} // namespace

namespace {

TEST(FileDropTargetTest, TakesDropsOnlyWhileAllowedAndHandsOverTheirPaths) {
    bool allow = false;
    std::vector<std::string> got;
    // The first function receives the paths, the second is asked whether a drop is welcome at the
    // moment. Both refer to local variables, so changing allow takes effect at once.
    CFileDropTarget target([&](const std::vector<std::string>& f) { got = f; }, [&] { return allow; });
    wxArrayString names;
    names.Add(wxString::FromUTF8("/d/ア.txt"));
    names.Add("/d/b.doc");
    EXPECT_FALSE(target.OnDropFiles(0, 0, names));
    EXPECT_EQ(target.OnDragOver(0, 0, wxDragCopy), wxDragNone);
    // Events are handled before the check, since the paths are handed over through a pending
    // event. Without this step a wrongly accepted drop would still be waiting and go unnoticed.
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(got.empty());
    allow = true;
    EXPECT_TRUE(target.OnDropFiles(0, 0, names));
    wxTheApp->ProcessPendingEvents(); // handed over after the drop returns
    EXPECT_EQ(got, (std::vector<std::string>{"/d/ア.txt", "/d/b.doc"}));
}

} // namespace

namespace {
// The number of item-high bands of a list picture that hold anything but
// the window colour.
int DrawnBands(const wxImage& img, int cyItem) {
    const wxColour bg = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    int n = 0;
    // Only whole bands are looked at. With a height of 100 and rows of 16 there are six, and the 4
    // pixels left over at the bottom are ignored.
    for (int top = 0; top + cyItem <= img.GetHeight(); top += cyItem) {
        bool drawn = false;
        for (int y = top; y < top + cyItem && !drawn; ++y)
            for (int x = 0; x < img.GetWidth() && !drawn; ++x)
                drawn = img.GetRed(x, y) != bg.Red() || img.GetGreen(x, y) != bg.Green() ||
                        img.GetBlue(x, y) != bg.Blue();
        n += drawn;
    }
    return n;
}
} // namespace

// Compares two pictures of the list after each kind of change: the one the change itself left on
// the screen and one after a forced full repaint. They differ if a change updates the model but
// forgets to redraw some part of the window.
TEST_F(FrameTest, EveryChangeOfTheRowsShowsOnTheScreenAtOnce) {
    Search("検索", "*.txt", Dos("tree\\"));
    ASSERT_TRUE(App().GetDoc()->OnSaveDocument("c:\\shown.tax"));
    const std::string tagHost = *m_root / "shown.tax";
    struct Change {
        const char* what;
        std::function<void()> act;
    };
    // The steps build on one another: the second unfolds what the first folded, and the folding
    // before each opened file makes that file change the rows. Keep the order when adding a step.
    const Change changes[] = {
        {"fold a path with Enter", [&] { ListWnd()->SetCurSel(0); SendChar(WXK_RETURN); }},
        {"unfold it with a double click", [&] { ListWnd()->SetCurSel(0); DoubleClick(); }},
        {"unfold a file with Enter", [&] { ListWnd()->SetCurSel(1); SendChar(WXK_RETURN); }},
        {"list mode", [&] { Command(ID_OPT_DISPLIST); }},
        {"by file mode", [&] { Command(ID_OPT_DISPBYFILE); }},
        {"tree mode", [&] { Command(ID_OPT_DISPTREE); }},
        {"fold into paths", [&] { Command(ID_DSP_CLOSETODIR); }},
        {"sort by name", [&] { Command(ID_DSP_SORTBYNAME); }},
        {"File > Open", [&] {
             SetFilePromptDriver([&](bool, const wxString&, const wxString&) { return wxString::FromUTF8(tagHost.c_str()); });
             Command(ID_FILE_OPEN);
             SetFilePromptDriver(nullptr);
         }},
        {"fold into paths again", [&] { Command(ID_DSP_CLOSETODIR); }},
        {"a tag file from a second start", [&] { App().OnPeerRequest(tagHost); }},
    };
    const int cy = List().MeasureItem();
    for (const Change& c : changes) {
        // Lets painting left over from the step before finish, so it cannot hide a missing repaint
        // in this one.
        Settle();
        const size_t before = Rows().size();
        c.act();
        // What the screen shows once the program is idle again...
        wxImage shown = GrabClient(ListWnd());
        // ...must be what a full repaint of the model's rows draws.
        ListWnd()->Refresh();
        // Refresh() only marks the window as needing paint. Update() draws it now, before the
        // picture is taken.
        ListWnd()->Update();
        wxImage full = GrabClient(ListWnd());
        ASSERT_TRUE(shown.IsOk() && full.IsOk()) << c.what;
        // Either all the rows or as many whole ones as fit into the window, whichever is less.
        const int visible = std::min<int>((int)Rows().size(), full.GetHeight() / cy);
        EXPECT_EQ(DrawnBands(full, cy), visible) << c.what << " (rows before " << before << ")";
        EXPECT_EQ(DrawnBands(shown, cy), visible) << c.what;
        // Compares every pixel, three bytes each for red, green and blue, so stale text in a row
        // that is drawn is found as well.
        EXPECT_TRUE(memcmp(shown.GetData(), full.GetData(), size_t(full.GetWidth()) * full.GetHeight() * 3) == 0)
            << c.what;
    }
}

// Sends real key strokes through the window system, unlike SendChar(). It therefore also covers
// the focus and the way of a key to the list, where a toolkit may take Space or Enter for itself.
TEST_F(FrameTest, SpaceAndEnterTypedOnTheKeyboardFoldAndUnfoldTheSelectedRow) {
    Search("検索", "*.txt", Dos("tree\\"));
    Frame()->Raise();
    ListWnd()->SetFocus();
    ListWnd()->SetCurSel(0);
    Settle();
    // Without the focus the strokes would go to another window, and the failure would look like a
    // fault in folding.
    ASSERT_TRUE(ListWnd()->HasFocus());
    wxUIActionSimulator keys;
    const std::pair<int, const char*> strokes[] = {{' ', "space"}, {' ', "space"}, {WXK_RETURN, "Enter"}};
    bool folded = false;
    for (const auto& [key, name] : strokes) {
        const size_t before = Rows().size();
        keys.Char(key);
        Settle();
        // The path starts open, so the three strokes are expected to fold, unfold and fold again.
        folded = !folded;
        EXPECT_EQ(List().GetEntryArray()->Entry(ListWnd()->GetItemData(0)).GetOpen(), folded ? 0 : 1) << name;
        EXPECT_EQ(folded ? Rows().size() < before : Rows().size() > before, true) << name;
        // The selection must stay on the row that was folded, or the next stroke would act on
        // another one.
        EXPECT_EQ(ListWnd()->GetCurSel(), 0) << name;
    }
}

TEST_F(FrameTest, OnlyRowsWithSomethingToUnfoldCarryAFoldMarker) {
    const wxColour bg = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    // An empty search text lists files by name with no lines under them, so there is nothing to
    // unfold and no marker is expected. The second pass has lines under each file and expects one.
    for (bool namesOnly : {true, false}) {
        Search(namesOnly ? "" : "検索", "*.txt", Dos("tree\\"));
        // The bar of a selected row is not in the window colour and would be taken for ink.
        ListWnd()->SetCurSel(-1);
        Command(ID_OPT_DISPTREE);
        const wxImage shown = GrabClient(ListWnd());
        ASSERT_TRUE(shown.IsOk());
        const int cy = List().MeasureItem();
        CListEntryArray& t = *List().GetEntryArray();
        int files = 0;
        // Stops at the last row that lies wholly inside the picture, as the pixels below it do not
        // exist.
        for (int pos = 0; pos < (int)Rows().size() && (pos + 1) * cy <= shown.GetHeight(); ++pos) {
            const int row = Rows()[(size_t)pos];
            if (t.Entry(row).GetEntryType() == ENTRY_PATH || t.Entry(row).GetEntryType() == ENTRY_LINE) continue;
            ++files;
            // Any ink in the marker's columns of the picture?
            const int x0 = ListWnd()->GetFindList()->GetImageX(t.GetTabOfEntry(row)), y0 = pos * cy + (cy - 16) / 2;
            bool ink = false;
            for (int y = y0; y < y0 + 16; ++y)
                for (int x = x0; x < x0 + 5; ++x)
                    ink |= wxColour(shown.GetRed(x, y), shown.GetGreen(x, y), shown.GetBlue(x, y)) != bg;
            EXPECT_EQ(ink, !namesOnly) << RowText(pos);
        }
        // Proves that at least one file row was examined, since a loop without any would pass.
        EXPECT_GT(files, 0) << namesOnly;
    }
}

TEST_F(FrameTest, AboutIsInJapaneseWithTheProgramsIconAndVersion) {
    std::vector<std::string> texts;
    bool icon = false;
    std::string title;
    DriveDialogs([&](wxDialog& d) -> int {
        title = std::string(d.GetTitle().utf8_str());
        // Goes through the dialog's windows from the outside in and keeps the labels in the order
        // met, so the checks below can name the first two. It is a std::function because a lambda
        // cannot call itself by name.
        std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
            if (auto* st = dynamic_cast<wxStaticText*>(w)) texts.push_back(std::string(st->GetLabel().utf8_str()));
            if (auto* sb = dynamic_cast<wxStaticBitmap*>(w)) icon |= sb->GetBitmap().IsOk() && sb->GetBitmap().GetWidth() == 48;
            for (wxWindow* c : w->GetChildren()) walk(c);
        };
        walk(&d);
        return wxID_OK;
    });
    Command(ID_APP_ABOUT);
    EXPECT_EQ(title, "バージョン情報");
    EXPECT_TRUE(icon);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Korvel");
    EXPECT_EQ(texts[1].rfind("バージョン ", 0), 0u) << texts[1];
    // Something must follow the word, but the version itself is not fixed, so a new one does not
    // break the test.
    EXPECT_GT(texts[1].size(), std::string("バージョン ").size());
    EXPECT_FALSE(Frame()->GetIcons().IsEmpty());
}

TEST_F(FrameTest, HelpWithoutABrowserShowsOnlyOurMessage) {
    // No program and no desktop entry can open the page.
    const std::string empty = *m_root / "nothing";
    std::filesystem::create_directories(empty);
    const char* keep[] = {"PATH", "XDG_DATA_DIRS", "XDG_DATA_HOME", "BROWSER"};
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* k : keep) saved.emplace_back(k, getenv(k) ? getenv(k) : "");
    // Points the places where a program or desktop entry for the page could be found at an empty
    // folder. BROWSER is then removed altogether, as it would name a program directly.
    for (const char* k : keep) setenv(k, empty.c_str(), 1);
    unsetenv("BROWSER");
    // Whatever the toolkit reports (it would show in a box of its own).
    struct Capture : wxLog {
        wxString text;
        void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override { text += msg + "\n"; }
    };
    auto* logged = new Capture;
    wxLog* old = wxLog::SetActiveTarget(logged);
    Command(ID_HELP_INDEX);
    // Reports of other threads reach the target when flushed.
    Settle();
    // The messages are flushed while the collector is still the active target. It is then replaced
    // by the old target before it is deleted, so the log never points to a dead object.
    wxLog::FlushActive();
    wxLog::SetActiveTarget(old);
    wxString toolkit = logged->text;
    delete logged;
    for (auto& [k, v] : saved) setenv(k.c_str(), v.c_str(), 1);
    EXPECT_TRUE(toolkit.empty()) << toolkit.utf8_str();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text.rfind("ヘルプを表示できません。", 0), 0u) << m_messages[0].text;
}

TEST_F(FrameTest, TheStopCommandsKeyHintReadsEscAsTheCommandTableSays) {
    wxMenuItem* stop = Frame()->GetMenuBar()->FindItem(ID_FIND_STOP);
    ASSERT_NE(stop, nullptr);
    std::vector<std::string> labels;
    // Collects the texts of the widget and everything inside it. The key hint of a menu item is
    // not part of its label text, so it is asked for separately and added under the name of its
    // key.
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
        if (GTK_IS_LABEL(w)) labels.push_back(gtk_label_get_text(GTK_LABEL(w)));
        if (GTK_IS_ACCEL_LABEL(w)) {
            guint key = 0;
            GdkModifierType mods{};
            gtk_accel_label_get_accel(GTK_ACCEL_LABEL(w), &key, &mods);
            // The key stays 0 where no key is set, and then there is nothing to add.
            if (key) labels.push_back(gdk_keyval_name(key)); // drawn as this name
        }
        if (GTK_IS_CONTAINER(w)) {
            GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
            for (GList* k = kids; k; k = k->next) walk(GTK_WIDGET(k->data));
            // The list belongs to the caller and is freed here. The child widgets in it are not.
            g_list_free(kids);
        }
    };
    walk(stop->GetMenuItem());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Esc"), labels.end());
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "Escape"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "ｺﾙｳﾞｨﾝｸﾞ中止(Tﾁ)"), labels.end());
    // Still no binding: Esc stops a search through the poll.
    std::unique_ptr<wxAcceleratorEntry> acc(stop->GetAccel());
    // The hint is for the eye only. A real binding would give Esc a second way to act, beside the
    // check made while a search runs.
    EXPECT_EQ(acc, nullptr);
}

// From gdk/gdkx.h, whose X11 macros would clash with the test framework's.
extern "C" const char* gdk_x11_screen_get_window_manager_name(GdkScreen* screen);

namespace {
// Where the screen shows a top-level window: its frame's outer corner.
wxPoint ShownAt(wxWindow* w) {
    // The extents include the border and title that the window manager adds, so this is the corner
    // the user sees and not that of the client area.
    GdkRectangle r{};
    gdk_window_get_frame_extents(gtk_widget_get_window(w->m_widget), &r);
    return wxPoint(r.x, r.y);
}
} // namespace

TEST_F(FrameTest, UnderAWindowManagerTheWindowOpensWhereItWasClosed) {
    gchar* wm = g_find_program_in_path("openbox");
    if (!wm) GTEST_SKIP() << "openbox not installed";
    // The program started by SetUp() has to go first, so that the window under test is created
    // with the window manager already running.
    Stop();
    const char* argv[] = {wm, "--sm-disable", nullptr};
    long pid = wxExecute(argv, wxEXEC_ASYNC | wxEXEC_MAKE_GROUP_LEADER);
    g_free(wm);
    ASSERT_GT(pid, 0);
    GdkScreen* screen = gdk_screen_get_default();
    // The name reads "unknown" until a window manager has announced itself. The wait is limited to
    // 100 rounds, and the ASSERT below turns a start that never came into a failure.
    for (int i = 0; i < 100 && std::string(gdk_x11_screen_get_window_manager_name(screen)) == "unknown"; ++i) Settle(2);
    // Ends the window manager however the test is left, also by a failing ASSERT, so it cannot
    // influence the tests that follow.
    struct Stopper {
        long pid;
        ~Stopper() { wxKill(pid, wxSIGTERM); }
    } stopper{pid};
    ASSERT_NE(std::string(gdk_x11_screen_get_window_manager_name(screen)), "unknown");
    Settle(25); // named before it manages windows

    // Opened where the window manager put it (centred), closed untouched.
    Start();
    Settle(10);
    const wxPoint first = ShownAt(Frame());
    Stop();
    // The stored position must be the outer corner. If the client area's corner were kept, the
    // window would creep by the width of its border and title with every restart.
    EXPECT_EQ(GetProfileInt("KORVEL.INI", "General", "left", -1), first.x);
    EXPECT_EQ(GetProfileInt("KORVEL.INI", "General", "top", -1), first.y);
    Start();
    Settle(10);
    EXPECT_EQ(ShownAt(Frame()), first);
    Frame()->Move(210, 160);
    Settle(10);
    const wxPoint seen = ShownAt(Frame());
    // One pixel of difference is allowed, as the window manager has the last word on where a
    // window goes.
    EXPECT_NEAR(seen.x, 210, 1);
    EXPECT_NEAR(seen.y, 160, 1);
    Stop();
    // What is kept is where the user saw the window...
    EXPECT_EQ(GetProfileInt("KORVEL.INI", "General", "left", 0), seen.x);
    EXPECT_EQ(GetProfileInt("KORVEL.INI", "General", "top", 0), seen.y);
    // ...and the next start opens there.
    Start();
    Settle(10);
    const wxPoint again = ShownAt(Frame());
    EXPECT_NEAR(again.x, seen.x, 1);
    EXPECT_NEAR(again.y, seen.y, 1);
    Stop();
    // A running program is left behind for the fixture's own shutdown.
    Start(); // the fixture stops it
}

// The search runs while a real menu is opened and closed with a simulated key. The first Esc
// belongs to the menu and must leave the search alone, and a second one with the focus on the list
// must stop it. All of this happens inside a single poll.
TEST_F(FrameTest, EscThatClosesAMenuDuringASearchLeavesTheSearchRunning) {
    for (int i = 0; i < 60; ++i)
        testutil::writeFile(*m_root / ("big/f" + std::to_string(i) + ".txt"), testutil::sj("検索\r\n"));
    Frame()->Raise();
    ListWnd()->SetFocus();
    Settle();
    int polls = 0;
    bool menuShown = false, runningAfterMenuEsc = false, stoppedByListEsc = false;
    SetPollHook([&] {
        // The counter has already moved on when the work starts, so the body runs once even if the
        // Settle() calls in it lead to further polls.
        if (++polls != 5) return;
        // Open the first menu of the bar as a click does, then press Esc.
        GtkWidget* bar = nullptr;
        // Searches the frame's widgets for the menu bar and ends at the first one found, as the
        // later calls return at once.
        std::function<void(GtkWidget*)> find = [&](GtkWidget* w) {
            if (bar) return;
            if (GTK_IS_MENU_BAR(w)) bar = w;
            else if (GTK_IS_CONTAINER(w)) {
                GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
                for (GList* k = kids; k; k = k->next) find(GTK_WIDGET(k->data));
                g_list_free(kids);
            }
        };
        find(Frame()->m_widget);
        if (!bar) return;
        GList* items = gtk_container_get_children(GTK_CONTAINER(bar));
        // Selecting an item of the bar opens its menu. Settle() then gives it time to appear, as
        // the Esc below needs a menu that is on the screen.
        gtk_menu_shell_select_item(GTK_MENU_SHELL(bar), GTK_WIDGET(items->data));
        g_list_free(items);
        Settle();
        GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(bar))));
        menuShown = sub && gtk_widget_get_mapped(sub);
        wxUIActionSimulator keys;
        keys.Char(WXK_ESCAPE);
        Settle();
        // Kept in a variable and checked after the run, along with the other two results.
        runningAfterMenuEsc = AppCore().m_fFinding != 0;
        // Esc meant for the main window still stops it.
        if (gtk_widget_get_mapped(sub)) gtk_menu_shell_deactivate(GTK_MENU_SHELL(bar));
        Settle();
        ListWnd()->SetFocus();
        keys.Char(WXK_ESCAPE);
        Settle();
        stoppedByListEsc = AppCore().m_fFinding == 0;
    });
    Search("検索", "*.txt", Dos("big\\"));
    // Puts a hook in place that only polls, as the one above refers to variables that end with
    // this test.
    SetPollHook([] { KorvelApp().Poll(); });
    EXPECT_TRUE(menuShown);
    EXPECT_TRUE(runningAfterMenuEsc);
    EXPECT_TRUE(stoppedByListEsc);
    EXPECT_LT(List().m_nScanned, 60);
}

TEST_F(FrameTest, OnlyAnEscForTheMainWindowStopsASearch) {
    for (int i = 0; i < 60; ++i)
        testutil::writeFile(*m_root / ("big/f" + std::to_string(i) + ".txt"), testutil::sj("検索\r\n"));
    // Made only as a target for events and never shown. The combo box belongs to the dialog and
    // goes with it.
    wxDialog other(Frame(), wxID_ANY, "other");
    auto* combo = new wxComboBox(&other, wxID_ANY);
    int polls = 0;
    std::vector<std::pair<std::string, bool>> seen; // which Esc, search still running after it
    SetPollHook([&] {
        ++polls;
        // Passes one Esc to the application's filter and notes whether the search survived it. No
        // focus or keyboard is involved, so the target window alone makes the difference.
        auto send = [&](const char* what, wxWindow* target, wxEventType type) {
            wxKeyEvent esc(type);
            esc.m_keyCode = WXK_ESCAPE;
            esc.SetEventObject(target);
            App().FilterEvent(esc);
            seen.emplace_back(what, AppCore().m_fFinding != 0);
        };
        // One case for each poll, with the one that must stop the search last. If an earlier one
        // stopped it, the later entries would be missing or different and the comparison at the
        // end would fail.
        if (polls == 3) send("a drop-down of another window", combo, wxEVT_KEY_DOWN);
        if (polls == 4) send("another window", &other, wxEVT_CHAR_HOOK);
        if (polls == 5) {
            // Menu events sent around the Esc make the program believe that a menu is open. The
            // closing event matters as much, for without it the Esc of the next poll would be
            // taken for the menu's.
            wxMenuEvent open(wxEVT_MENU_OPEN, 0, Frame()->GetMenuBar()->GetMenu(0));
            Frame()->ProcessWindowEvent(open);
            send("one that closes a menu", ListWnd(), wxEVT_CHAR_HOOK);
            wxMenuEvent close(wxEVT_MENU_CLOSE, 0, Frame()->GetMenuBar()->GetMenu(0));
            Frame()->ProcessWindowEvent(close);
        }
        if (polls == 6) send("the list's", ListWnd(), wxEVT_CHAR_HOOK);
    });
    Search("検索", "*.txt", Dos("big\\"));
    SetPollHook([] { KorvelApp().Poll(); });
    const std::vector<std::pair<std::string, bool>> want = {
        {"a drop-down of another window", true}, {"another window", true}, {"one that closes a menu", true},
        {"the list's", false}};
    // The whole list is compared, which also shows that each of the four cases was reached exactly
    // once.
    EXPECT_EQ(seen, want);
    EXPECT_LT(List().m_nScanned, 60);
}

TEST_F(FrameTest, TheMessagePaneTakesTheWidthTheCountersLeaveAndShowsAWholeTextAsItsTip) {
    wxStatusBar* sb = Frame()->GetStatusBar();
    // The pane widths depend on the width of the window, so a fixed size is set and settled before
    // the fields are measured.
    Frame()->SetSize(487, 360);
    Settle();
    wxRect pane0, counter;
    ASSERT_TRUE(sb->GetFieldRect(0, pane0));
    ASSERT_TRUE(sb->GetFieldRect(1, counter));
    // An ending message of a small search fits at the default width.
    Search("検索", "*.txt", Dos("tree\\"));
    wxClientDC dc(sb);
    // Texts are measured in the font the status bar draws with, or the widths could not be
    // compared with those of its panes.
    dc.SetFont(sb->GetFont());
    const wxString ending = Frame()->GetPaneText(0);
    ASSERT_FALSE(ending.empty());
    // At least four tenths of the bar, written without fractions: in a bar 480 wide the pane needs
    // 192, as 192 * 10 = 480 * 4.
    EXPECT_GE(pane0.width * 10, sb->GetClientSize().GetWidth() * 4);
    EXPECT_LT(counter.width, dc.GetTextExtent("00000").GetWidth());
    // A text that does not fit is the pane's tool tip.
    const wxString longText = ending + ending + ending;
    std::string cp;
    // SetPaneText() takes text in the program's code page, so the wide text is converted first.
    // The tip must come back as the same wide text, whole and not cut to the pane.
    ToCp(longText, cp);
    Frame()->SetPaneText(cp.c_str(), 0);
    Settle();
    EXPECT_EQ(sb->GetToolTipText(), longText);
    // A text that fits has no tip.
    Frame()->SetPaneText("ok", 0);
    // The tip of the long text must be gone, not merely emptied, once a short text takes its
    // place.
    EXPECT_EQ(sb->GetToolTip(), nullptr);
}
