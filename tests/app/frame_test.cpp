// The main window driven as a user would: searches through the find dialog
// and idle processing, the result list's rows and folding, sorting, display
// modes, the status panes, the enabling and check rules before, during and
// after a search, tag files, dropped files and the window placement.
#include <filesystem>
#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/snglinst.h>
#include <wx/utils.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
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

class FrameTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        Start();
    }
    CResultListBox* ListWnd() { return Frame()->GetView()->GetListWindow(); }
    CFindList& List() { return App().GetDoc()->List(); }
    void SendChar(int key) {
        wxKeyEvent ev(wxEVT_CHAR);
        ev.m_keyCode = key;
        ev.SetEventObject(ListWnd());
        ListWnd()->ProcessWindowEvent(ev);
    }
    void DoubleClick() {
        wxCommandEvent ev(wxEVT_LISTBOX_DCLICK, ListWnd()->GetId());
        ev.SetEventObject(ListWnd());
        ev.SetInt(ListWnd()->GetSelection());
        ListWnd()->ProcessWindowEvent(ev);
    }
    // The table rows of one kind among the shown rows.
    int CountShown(int type) {
        int n = 0;
        for (int32_t r : Rows()) n += List().GetEntryArray()->Entry(r).GetEntryType() == type ? 1 : 0;
        return n;
    }
};

TEST_F(FrameTest, SearchFromTheFindDialogListsPathsFilesAndLinesWithTheirCounters) {
    EXPECT_TRUE(State(ID_FIND).enabled);
    EXPECT_FALSE(State(ID_FIND_STOP).enabled);
    EXPECT_FALSE(State(ID_DSP_SORTBYNAME).enabled); // nothing found yet
    EXPECT_FALSE(State(ID_OPT_DISPTREE).enabled);

    Search("検索", "*.txt", Dos("tree\\"));
    EXPECT_FALSE(AppCore().m_fFinding);
    EXPECT_EQ(CountShown(ENTRY_PATH), 3);
    EXPECT_EQ(CountShown(ENTRY_DOC) + CountShown(ENTRY_OTHER), 4);
    EXPECT_EQ(CountShown(ENTRY_LINE), 7);
    EXPECT_EQ(Rows().size(), 14u);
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
    EXPECT_STREQ(vpFindDlg->GetHistory(CFindDlg::HIST_PATH, 0).c_str(), "c:\\tree\\");
}

TEST_F(FrameTest, HitRowsShowTheirLineNumberAndTextAndPathRowsTheirDirectory) {
    Search("タブ", "*.txt", Dos("tree\\"));
    ASSERT_EQ(Rows().size(), 3u);
    EXPECT_EQ(RowText(0), "c:\\tree\\docs\\");
    EXPECT_EQ(RowText(1).rfind("readme.txt", 0), 0u) << RowText(1);
    // The tab of the line shows as a space.
    EXPECT_EQ(RowText(2), "[3]  タブの検索");
}

TEST_F(FrameTest, CommandsFollowTheSearchWhileItRunsAndEscStopsIt) {
    for (int i = 0; i < 60; ++i)
        testutil::writeFile(*m_root / ("big/f" + std::to_string(i) + ".txt"), testutil::sj("検索\r\n"));
    std::vector<UiState> find, stop, sort, tree;
    bool fVetoed = false;
    int polls = 0, shownWhileRunning = 0;
    bool menuFindOn = true, toolStopOn = false;
    SetPollHook([&] {
        ++polls;
        App().Poll();
        if (polls == 20) {
            // The menus and the tool bar themselves, not only the rules.
            menuFindOn = Frame()->GetMenuBar()->IsEnabled(ID_FIND);
            toolStopOn = Frame()->GetToolBar()->GetToolEnabled(ID_FIND_STOP);
            shownWhileRunning = ListWnd()->GetCount();
            find.push_back(State(ID_FIND));
            stop.push_back(State(ID_FIND_STOP));
            sort.push_back(State(ID_DSP_SORTBYNAME));
            tree.push_back(State(ID_OPT_DISPTREE));
            // A close request during the run is swallowed.
            fVetoed = !Frame()->Close(false) && Frame() != nullptr;
            wxKeyEvent esc(wxEVT_KEY_DOWN);
            esc.m_keyCode = WXK_ESCAPE;
            App().FilterEvent(esc);
        }
    });
    Search("検索", "*.txt", Dos("big\\"));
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
    EXPECT_LT(List().m_nScanned, 60); // Esc ended the run early
    EXPECT_TRUE(State(ID_FIND).enabled);
}

TEST_F(FrameTest, EnterSpaceAndDoubleClickFoldAndUnfoldRows) {
    Search("検索", "*.txt", Dos("tree\\"));
    const size_t all = Rows().size();
    ListWnd()->SetCurSel(0);
    int32_t pathRow = ListWnd()->GetItemData(0);
    CListEntryArray& t = *List().GetEntryArray();
    ASSERT_EQ(t.Entry(pathRow).GetEntryType(), ENTRY_PATH);
    const int under = t.ScanAfterPath(pathRow) - pathRow - 1; // files and lines of that path
    SendChar(WXK_RETURN);
    EXPECT_EQ(Rows().size(), all - under);
    EXPECT_EQ(t.Entry(pathRow).GetOpen(), 0);
    // Opening again shows its files closed.
    SendChar(' ');
    const int files = [&] {
        int n = 0;
        for (int r = pathRow + 1; r <= pathRow + under; ++r) n += t.Entry(r).GetEntryType() != ENTRY_LINE;
        return n;
    }();
    EXPECT_EQ(Rows().size(), all - under + files);
    EXPECT_NE(Pane(0).find("files in this path"), std::string::npos);
    // A double click on the first file shows its lines.
    ListWnd()->SetCurSel(1);
    DoubleClick();
    EXPECT_NE(Pane(0).find("lines in this file"), std::string::npos);
    EXPECT_GT(Rows().size(), all - under + files);
    // Clear selection.
    EXPECT_TRUE(State(ID_F_CLEARSEL).enabled);
    Command(ID_F_CLEARSEL);
    EXPECT_EQ(ListWnd()->GetCurSel(), -1);
    EXPECT_FALSE(State(ID_F_CLEARSEL).enabled);
}

TEST_F(FrameTest, FoldIntoPathsAndFilesFromTheMenu) {
    Search("検索", "*.txt", Dos("tree\\"));
    Command(ID_DSP_CLOSETODIR);
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_EQ(CountShown(ENTRY_PATH), 3);
    Command(ID_DSP_CLOSETOFILE);
    EXPECT_EQ(Rows().size(), 7u); // paths and files, lines folded
    EXPECT_EQ(CountShown(ENTRY_LINE), 0);
}

TEST_F(FrameTest, DisplayModesShowTheirRowsAndCheckTheirItem) {
    Search("検索", "*.txt", Dos("tree\\"));
    struct Mode {
        int id;
        size_t rows;
    } modes[] = {{ID_OPT_DISPLIST, 7}, {ID_OPT_DISPBYPATH, 10}, {ID_OPT_DISPBYFILE, 11}, {ID_OPT_DISPTREE, 14}};
    for (const Mode& m : modes) {
        Command(m.id);
        EXPECT_EQ(Rows().size(), m.rows) << m.id;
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
    for (size_t i = 0; i < Rows().size(); ++i)
        if (List().GetEntryArray()->Entry(Rows()[i]).GetEntryType() == ENTRY_PATH) paths.push_back(RowText((int)i));
    EXPECT_EQ(paths, (std::vector<std::string>{"c:\\tree\\docs\\", "c:\\tree\\docs\\memo\\", "c:\\tree\\src\\"}));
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
    std::filesystem::remove(target);
    Command(ID_FILE_SAVE);
    EXPECT_TRUE(std::filesystem::exists(target));
}

TEST_F(FrameTest, ATagFileOfAnotherVersionIsRefusedAndNothingChanges) {
    Search("検索", "*.txt", Dos("tree\\"));
    const size_t before = Rows().size();
    std::string bytes(2, '\0');
    bytes[0] = char(150); // version 150
    bytes += std::string(40, '\0');
    testutil::writeFile(*m_root / "old.tax", bytes);
    EXPECT_FALSE(App().OpenDocumentFile("c:\\old.tax"));
    ASSERT_FALSE(m_messages.empty());
    EXPECT_NE(m_messages.back().text.find("TAXファイルのバージョンが違います"), std::string::npos);
    EXPECT_EQ(Rows().size(), before);
    EXPECT_EQ(App().GetDoc()->GetPathName(), "");
    // A truncated file is refused with a message of its own.
    testutil::writeFile(*m_root / "cut.tax", std::string("\xAA\x00\x01", 3));
    EXPECT_FALSE(App().OpenDocumentFile("c:\\cut.tax"));
    EXPECT_EQ(Rows().size(), before);
    EXPECT_GE(m_messages.size(), 2u);
}

TEST_F(FrameTest, TheAutomaticTagFileKeepsTheResultForTheNextStart) {
    Search("検索", "*.txt", Dos("tree\\"));
    Stop();
    EXPECT_TRUE(std::filesystem::exists(*m_root / "home/_auto_.tax"));
    Start();
    EXPECT_EQ(Rows().size(), 14u);
    EXPECT_EQ(std::string(Frame()->GetTitle().utf8_str()), "Korvel"); // no document name
    EXPECT_EQ(App().GetDoc()->History().GetCount(), 0u);              // nor a recent file
    // Save asks for a new name rather than writing the automatic file.
    bool asked = false;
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
    vpFindOption->fDefTagAuto = 0;
    Stop();
    EXPECT_FALSE(std::filesystem::exists(*m_root / "home/_auto_.tax"));
    Start();
    EXPECT_TRUE(Rows().empty());
}

TEST_F(FrameTest, ClosingKeepsTheWindowPlacementForTheNextStart) {
    Frame()->SetSize(60, 50, 520, 380);
    wxTheApp->Yield(true);
    wxRect before = Frame()->GetScreenRect();
    Stop();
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
    for (const char* n : {"A.TXT", "b.Doc", "C.txt"}) {
        testutil::writeFile(*m_root / "Drop/Here/" + n, "x");
        files.push_back(*m_root / "Drop/Here/" + n);
    }
    std::string types, area;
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
    AppCore().m_fFinding = TRUE;
    Frame()->OnDropFiles(files);
    AppCore().m_fFinding = FALSE;
    EXPECT_FALSE(opened);
}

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
            if (!it.id) continue;
            wxMenuItem* item = bar->FindItem(it.id);
            ASSERT_NE(item, nullptr) << it.id;
            ++items;
            if (it.id != ID_HELP_INDEX) {
                EXPECT_FALSE(item->GetHelp().empty()) << "no prompt for " << it.id;
            }
            std::unique_ptr<wxAcceleratorEntry> acc(item->GetAccel());
            bool bound = acc != nullptr;
            EXPECT_EQ(bound, it.id == ID_FIND || it.id == ID_OPT_FIND || it.id == ID_HELP_INDEX) << it.id;
        }
    }
    EXPECT_EQ(items, 31);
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
        if (!tool->IsSeparator()) ids.push_back(tool->GetId());
    }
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
    const int16_t drag = vpFindOption->fDragServer;
    Command(ID_OPT_DRAGSERVER);
    EXPECT_EQ(State(ID_OPT_DRAGSERVER).checked, drag == 0);
    Command(ID_OPT_DRAGSERVER);
    EXPECT_EQ(vpFindOption->fDragServer, drag ? 1 : 0);
    vpFindOption->fDragServer = 7; // a stored value other than 0 or 1
    Command(ID_OPT_DRAGSERVER);
    EXPECT_EQ(vpFindOption->fDragServer, 0);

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
    ASSERT_TRUE(App().GetDoc()->OnSaveDocument("c:\\peer.tax"));
    Command(ID_DSP_CLOSETODIR);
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
    ASSERT_EQ(normal.GetWidth(), 160);
    ASSERT_EQ(normal.GetHeight(), 16);
    const wxColour win = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    const wxColour hi = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    // The corner of every picture is background.
    for (int i = 0; i < 10; ++i) {
        const int x = 16 * i + 15, y = 0;
        EXPECT_EQ(wxColour(normal.GetRed(x, y), normal.GetGreen(x, y), normal.GetBlue(x, y)), win) << i;
        EXPECT_EQ(wxColour(select.GetRed(x, y), select.GetGreen(x, y), select.GetBlue(x, y)), hi) << i;
    }
    // No pure blue is left in either strip.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 160; ++x) {
            EXPECT_FALSE(normal.GetRed(x, y) == 0 && normal.GetGreen(x, y) == 0 && normal.GetBlue(x, y) == 255 &&
                         win != wxColour(0, 0, 255));
        }
    EXPECT_GE(List().MeasureItem(), 16);
}

TEST(EditorArgvTest, TheJumpParameterJoinsTheLineNumberOnlyForHitLines) {
    EXPECT_EQ(EditorArgv("/usr/bin/ed", " /J", 57, "/d/memo.txt"),
              (std::vector<std::string>{"/usr/bin/ed", "/J57", "/d/memo.txt"}));
    EXPECT_EQ(EditorArgv("/usr/bin/ed", " /J", 0, "/d/memo.txt"),
              (std::vector<std::string>{"/usr/bin/ed", "/d/memo.txt"}));
    EXPECT_EQ(EditorArgv("/usr/bin/ed", "", 12, "/d/a b;rm x.txt"),
              (std::vector<std::string>{"/usr/bin/ed", "/d/a b;rm x.txt"}));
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
    const char* bin = std::getenv("KORVEL_BINARY_DIR");
    if (!bin) GTEST_SKIP() << "KORVEL_BINARY_DIR not set";
    std::string exe = std::string(bin) + "/korvel";
    ASSERT_TRUE(std::filesystem::exists(exe));
    Search("検索", "*.txt", Dos("tree\\"));
    ASSERT_TRUE(App().GetDoc()->OnSaveDocument("c:\\second.tax"));
    Command(ID_DSP_CLOSETODIR);
    ASSERT_EQ(Rows().size(), 3u);

    const std::string home = *m_root / "home";
    wxSingleInstanceChecker running;
    ASSERT_TRUE(running.Create("korvel.lock", wxString::FromUTF8(home.c_str())));
    ASSERT_TRUE(App().StartServer(home + "/korvel.sock"));
    wxExecuteEnv env;
    wxGetEnvMap(&env.env);
    env.env["KORVEL_HOME"] = wxString::FromUTF8(home.c_str());
    const std::string arg = *m_root / "second.tax";
    const char* argv[] = {exe.c_str(), arg.c_str(), nullptr};
    long pid = wxExecute(argv, wxEXEC_ASYNC, nullptr, &env);
    ASSERT_GT(pid, 0);
    // Wait (bounded, so a broken handoff fails instead of hanging) until the
    // result was read again.
    for (int i = 0; i < 1200 && Rows().size() != 14u; ++i) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(25);
    }
    App().StopServer();
    EXPECT_EQ(Rows().size(), 14u);
    EXPECT_EQ(App().GetDoc()->GetPathName(), "c:\\second.tax");
}

TEST_F(FrameTest, OpeningTheFileAlreadyOpenReadsItAgain) {
    Search("検索", "*.txt", Dos("tree\\"));
    ASSERT_TRUE(App().GetDoc()->OnSaveDocument("c:\\same.tax"));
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
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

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
    std::filesystem::remove(*m_root / "args.txt");
    ListWnd()->SetCurSel(1);
    Command(ID_ACT_DISPDOCEDIT);
    EXPECT_EQ(WaitForFile(*m_root / "args.txt"), (*m_root / "tree/odd name $x `y`.txt") + "\n");
    std::filesystem::remove(*m_root / "args.txt");
    Command(ID_ACT_EDITER);
    EXPECT_EQ(WaitForFile(*m_root / "args.txt"), "");
    // A path row cannot be opened.
    ListWnd()->SetCurSel(0);
    EXPECT_FALSE(State(ID_ACT_DISPDOC).enabled);
}

// Names with characters that have no Shift-JIS form of their own are found
// and open in the editor under their host names.
TEST_F(FrameTest, NamesWithoutAShiftJisFormOpenUnderTheirHostNames) {
    const std::set<std::string> names = {"caf\xC3\xA9.txt", "a\xE3\x80\x9C" "b.txt", "\xF0\x9F\x98\x80.txt"};
    std::set<std::string> hosts;
    for (const std::string& n : names) {
        testutil::writeFile(*m_root / ("names/" + n), "one\nthe needle\n");
        hosts.insert(*m_root / ("names/" + n));
    }
    Search("needle", "*.txt", Dos("names\\"));
    ASSERT_EQ(Rows().size(), 7u);
    vpFindOption->Editer = MakeRecorder(m_root->path()).c_str();
    vpFindOption->ExeParam.RemoveAll();
    vpFindOption->ExeParam.Add("RECORD.SH /J");
    std::set<std::string> opened;
    for (int i = 0; i < (int)Rows().size(); ++i) {
        if (List().GetEntryArray()->Entry(Rows()[i]).GetEntryType() != ENTRY_LINE) continue;
        ListWnd()->SetCurSel(i);
        Command(ID_ACT_DISPDOCEDIT);
        const std::string args = WaitForFile(*m_root / "args.txt");
        std::filesystem::remove(*m_root / "args.txt");
        EXPECT_EQ(0u, args.find("/J2\n")) << args;
        opened.insert(args.substr(args.find('\n') + 1, args.size() - args.find('\n') - 2));
    }
    EXPECT_EQ(hosts, opened);
    EXPECT_TRUE(m_messages.empty());
}

} // namespace

namespace {

TEST_F(FrameTest, ANarrowingSearchLooksOnlyAtTheFilesOfTheLastResult) {
    Search("検索", "*.txt", Dos("tree\\"));
    testutil::writeFile(*m_root / "tree/src/new.txt", testutil::sj("検索ツール\r\n")); // not in the result
    bool narrowOffered = false;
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
        EXPECT_EQ(fd->PathCombo()->GetStringSelection(), FromCp(CFindDlg::NarrowMarker()));
        fd->OnOK();
        return fd->GetReturnCode();
    });
    Command(ID_FIND);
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
    EXPECT_NE(first->GetItemLabelText().Find("c:\\recent.tax"), wxNOT_FOUND) << first->GetItemLabelText().utf8_str();
    EXPECT_TRUE(State(CKorvelDoc::ID_MRU_BASE).enabled);

    vpFindOption->fDefTagAuto = 0;
    Stop();
    Start();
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
    testutil::writeFile(*m_root / "home/KORVEL.INI", "[Drives]\nc=" + m_root->path() + "/tree\n");
    FlushProfileCache();
    Start();
    EXPECT_TRUE(App().m_TagFile.m_strPath.IsEmpty());
    Search("検索", "*.txt", "c:\\");
    EXPECT_EQ(Rows().size(), 14u);
    Stop();
    EXPECT_FALSE(std::filesystem::exists(*m_root / "home/_auto_.tax"));
    for (auto& e : std::filesystem::recursive_directory_iterator(m_root->path()))
        EXPECT_NE(e.path().filename(), "_auto_.tax") << e.path();
}

} // namespace

namespace {

TEST(FileDropTargetTest, TakesDropsOnlyWhileAllowedAndHandsOverTheirPaths) {
    bool allow = false;
    std::vector<std::string> got;
    CFileDropTarget target([&](const std::vector<std::string>& f) { got = f; }, [&] { return allow; });
    wxArrayString names;
    names.Add(wxString::FromUTF8("/d/ア.txt"));
    names.Add("/d/b.doc");
    EXPECT_FALSE(target.OnDropFiles(0, 0, names));
    EXPECT_EQ(target.OnDragOver(0, 0, wxDragCopy), wxDragNone);
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(got.empty());
    allow = true;
    EXPECT_TRUE(target.OnDropFiles(0, 0, names));
    wxTheApp->ProcessPendingEvents(); // handed over after the drop returns
    EXPECT_EQ(got, (std::vector<std::string>{"/d/ア.txt", "/d/b.doc"}));
}

} // namespace
