// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include "results/fixture.h"

using namespace restest;

namespace {

class FindListTest : public ResultsTest {
protected:
    // A search as the run and the engine drive it: file a.txt with hits,
    // in c:\doc\, listed at once (logic 1).
    void File(const char* full, uint32_t size = 10, int logic = 1) {
        ASSERT_TRUE(m_list->FAddFileEntry(full, Fd(size), m_fNewPath, logic));
    }
    BOOL Line(const char* full, int32_t line, const char* text = "text", int logic = 1, int32_t pos = 0) {
        return m_list->FAddLineEntry(full, pos, line, text, logic);
    }
    BOOL m_fNewPath = TRUE;
};

TEST_F(FindListTest, FilesAndLinesGoIntoTableListAndCounters) {
    File("c:\\doc\\a.txt", 10);
    ASSERT_TRUE(Line("c:\\doc\\a.txt", 3, "one", 1, 40));
    // Three hits on one line give one row; the same line number in another
    // file gives a new one.
    ASSERT_TRUE(Line("c:\\doc\\a.txt", 5, "two"));
    ASSERT_TRUE(Line("c:\\doc\\a.txt", 5, "two"));
    ASSERT_TRUE(Line("c:\\doc\\a.txt", 5, "two"));
    File("c:\\doc\\b.txt", 20);
    ASSERT_TRUE(Line("c:\\doc\\b.txt", 5, "three"));
    m_fNewPath = TRUE; // the walk entered a directory
    File("c:\\doc\\sub\\c.txt", 30);

    CListEntryArray& t = Table();
    ASSERT_EQ(t.GetCount(), 8);
    const char* paths[] = {"c:\\doc\\", "a.txt", "", "", "b.txt", "", "c:\\doc\\sub\\", "c.txt"};
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(t.Entry(i).m_pFile->m_strPath.Data(), paths[i]) << i;
    EXPECT_EQ(t.Entry(2).m_lLine, 3);
    EXPECT_EQ(t.Entry(2).m_lPos, 40);
    EXPECT_STREQ(t.Entry(2).m_pLine->Data(), "one");
    EXPECT_EQ(t.Entry(1).m_pFile->m_lSizeLow, 10u);
    EXPECT_EQ(t.Entry(1).m_pFile->m_time, CDFileExp::CTimeFromDosTime(0x1E67, 0x4822));
    EXPECT_EQ(t.Entry(1).GetOpen(), 1);
    EXPECT_EQ(t.Entry(1).GetSort(), -1);
    EXPECT_FALSE(m_fNewPath);
    EXPECT_EQ(m_list->m_nPaths, 2);
    EXPECT_EQ(m_list->m_nFiles, 3);
    EXPECT_EQ(m_list->m_nLines, 3);
    EXPECT_EQ(GetPaneText(1), "  2");
    EXPECT_EQ(GetPaneText(2), "   3");
    EXPECT_EQ(GetPaneText(3), "    3");
    EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(FindListTest, PendingRowsAreListedOrDroppedByTheVerdict) {
    // A file whose logic fails leaves nothing behind.
    File("c:\\doc\\no.txt", 1, 2);
    ASSERT_TRUE(Line("c:\\doc\\no.txt", 1, "x", 2));
    EXPECT_EQ(m_list->m_nTemp, 3);
    ASSERT_TRUE(m_list->FAddListFromTempList(m_fNewPath, 0));
    EXPECT_EQ(Table().GetCount(), 0);
    EXPECT_EQ(m_list->m_nTemp, 0);
    EXPECT_TRUE(m_fNewPath);
    EXPECT_EQ(m_list->m_nPaths + m_list->m_nFiles + m_list->m_nLines, 0);
    EXPECT_TRUE(Shown().empty());

    // One that succeeds lists its path once, its file and lines, counted.
    File("c:\\doc\\yes.txt", 1, 2);
    ASSERT_TRUE(Line("c:\\doc\\yes.txt", 1, "a", 2));
    ASSERT_TRUE(Line("c:\\doc\\yes.txt", 2, "b", 2));
    // A provisional hit withdrawn by the engine.
    ASSERT_TRUE(Line("c:\\doc\\yes.txt", 3, "c", 2));
    m_list->DeleteLastOneOfList();
    ASSERT_TRUE(m_list->FAddListFromTempList(m_fNewPath, 1));
    EXPECT_FALSE(m_fNewPath);
    File("c:\\doc\\yes2.txt", 1, 2);
    ASSERT_TRUE(m_list->FAddListFromTempList(m_fNewPath, 1));
    EXPECT_EQ(m_list->m_nPaths, 1);
    EXPECT_EQ(m_list->m_nFiles, 2);
    EXPECT_EQ(m_list->m_nLines, 2);
    EXPECT_EQ(Table().GetCount(), 5);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(m_list->m_nTemp, 0);
}

TEST_F(FindListTest, EscWhileMovingPendingRowsKeepsWhatWasListed) {
    File("c:\\doc\\a.txt", 1, 2);
    ASSERT_TRUE(Line("c:\\doc\\a.txt", 1, "a", 2));
    ASSERT_TRUE(Line("c:\\doc\\a.txt", 2, "b", 2));
    int polls = 0;
    SetPollHook([&] {
        if (++polls == 3) AppCore().m_fFinding = FALSE;
    });
    EXPECT_FALSE(m_list->FAddListFromTempList(m_fNewPath, 1));
    SetPollHook({});
    // Two rows were listed before the stop; they stay, the rest is dropped.
    EXPECT_EQ(Table().GetCount(), 2);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(m_list->m_nTemp, 0);
}

TEST_F(FindListTest, LineLimitStopsTheSearchWithMessage654) {
    Opts().iMaxLines = 3;
    File("c:\\doc\\a.txt");
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(Line("c:\\doc\\a.txt", i));
    EXPECT_FALSE(WasShown(654));
    EXPECT_FALSE(Line("c:\\doc\\a.txt", 4));
    EXPECT_TRUE(WasShown(654));
    EXPECT_EQ(m_list->m_nLines, 3);
    EXPECT_EQ(GetPaneText(3), "    3");
    EXPECT_EQ(Table().GetCount(), 5);
    // Logged too, as the search is running.
    EXPECT_NE(m_list->m_FindLog.GetLog().str().find(LoadStringRes(654)), std::string::npos);

    // No limit when the option is negative; 0 refuses the first hit.
    struct { int16_t limit; int lines; bool lastOk; } cases[] = {{-1, 50, true}, {0, 1, false}};
    for (auto& c : cases) {
        m_list->ResetContent();
        m_fNewPath = TRUE;
        Opts().iMaxLines = c.limit;
        File("c:\\doc\\a.txt");
        BOOL ok = TRUE;
        for (int i = 1; i <= c.lines; ++i) ok = Line("c:\\doc\\a.txt", i);
        EXPECT_EQ(bool(ok), c.lastOk) << c.limit;
    }
}

TEST_F(FindListTest, TableLimitStopsWithMessage629) {
    Opts().iMaxLines = -1;
    File("c:\\doc\\a.txt");
    for (int i = 3; i <= LISTENT_MAX; ++i) ASSERT_TRUE(Line("c:\\doc\\a.txt", i));
    EXPECT_EQ(Table().GetCount(), LISTENT_MAX);
    EXPECT_FALSE(WasShown(629));
    EXPECT_FALSE(Line("c:\\doc\\a.txt", LISTENT_MAX + 1));
    EXPECT_TRUE(WasShown(629));
    EXPECT_EQ(Table().GetCount(), LISTENT_MAX);
    EXPECT_EQ(int(Shown().size()), LISTENT_MAX);
}

TEST_F(FindListTest, ListControlErrorEndsTheSearch) {
    CMemListControl ctrl;
    ctrl.SetCapacity(2);
    m_list->SetListControl(&ctrl);
    File("c:\\doc\\a.txt");
    EXPECT_TRUE(AppCore().m_fFinding);
    EXPECT_FALSE(Line("c:\\doc\\a.txt", 1));
    EXPECT_TRUE(WasShown(629));
    EXPECT_FALSE(AppCore().m_fFinding);
    m_list->SetListControl(nullptr);
}

TEST_F(FindListTest, HitTextIsCutAndCleaned) {
    File("c:\\doc\\a.txt");
    const std::string kan = testutil::sj("漢");
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\tb\fc\x01", "a b.c."},
        {"line\r\nnext", "line"},
        {"stop\nhere", "stop"},
        {std::string(200, 'x'), std::string(128, 'x')},
        // A double-byte character whose second byte would be byte 129 is left out.
        {std::string(127, 'y') + kan + "z", std::string(127, 'y')},
        {std::string(126, 'y') + kan + "z", std::string(126, 'y') + kan},
        // A lead byte whose second byte is the end of the text.
        {"ab\x88", "ab"},
        {"ab\x88\n", "ab"},
    };
    int line = 1;
    for (const Case& c : cases) {
        ASSERT_TRUE(Line("c:\\doc\\a.txt", line, c.in.c_str()));
        EXPECT_EQ(std::string(Table().Entry(Table().GetCount() - 1).m_pLine->Data()), c.out) << line;
        ++line;
    }
    // Without a line text the row has an empty one.
    ASSERT_TRUE(m_list->FAddLineEntry("c:\\doc\\a.txt", 0, line, nullptr, 1));
    EXPECT_STREQ(Table().Entry(Table().GetCount() - 1).m_pLine->Data(), "");
}

// The four display modes over one table, with a closed path and a closed file.
struct ModeCase {
    const char* name;
    int fDir, fFile, fNoKeyword;
    std::vector<int32_t> shown;
};

TEST_F(FindListTest, DisplayModesAndFolds) {
    //                    0              1          2      3      4          5              6          7
    std::vector<Row> rows = {P("c:\\a\\"), F("f1"), L(1), L(2), F("f2"), P("c:\\b\\"), F("f3"), L(3),
    //                    8           9
                             F("f4"), L(4)};
    const ModeCase cases[] = {
        {"tree", 1, 1, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"list", 0, 0, 0, {2, 3, 7, 9}},
        {"by path", 1, 0, 0, {0, 2, 3, 5, 7, 9}},
        {"by file", 0, 1, 0, {1, 2, 3, 4, 6, 7, 8, 9}},
        {"list, names only", 0, 0, 1, {1, 2, 3, 4, 6, 7, 8, 9}},
    };
    for (const ModeCase& c : cases) {
        Mode(c.fDir, c.fFile);
        Opts().fNoKeyword = int16_t(c.fNoKeyword);
        Fill(Table(), rows);
        m_list->ResetViewString();
        EXPECT_EQ(Shown(), c.shown) << c.name;
    }
    Opts().fNoKeyword = 0;

    // Closed path b and closed file f1 in tree mode.
    Mode(1, 1);
    Fill(Table(), rows);
    Table().Entry(5).SetOpen(0);
    Table().Entry(1).SetOpen(0);
    m_list->ResetViewString();
    EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 1, 4, 5}));
    // Nothing to show of hit lines: only paths and files.
    Opts().OptDispNum = 0;
    Opts().fDispDoc = 0;
    Fill(Table(), rows);
    m_list->ResetViewString();
    EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 1, 4, 5, 6, 8}));
}

TEST_F(FindListTest, EnterFoldsAndUnfoldsRows) {
    std::vector<Row> rows = {P("c:\\a\\"), F("f1"), L(1), L(2), F("f2"), L(5), P("c:\\b\\"), F("f3"), L(3)};
    Fill(Table(), rows);
    AppCore().m_fFinding = FALSE;
    int opened = 0;
    m_list->SetOpenDocumentHook([&](CFindList&, int) { ++opened; });
    // Fold everything into paths: only path rows.
    m_list->ListInPathOrFile(1);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 6}));
    EXPECT_EQ(GetPaneText(0), "0 paths - 0 files - 0 lines");
    // Opening path a shows its files closed (a keyword search).
    m_list->List().SetCurSel(0);
    m_list->EnterListItem(1, 1);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 1, 4, 6}));
    EXPECT_EQ(GetPaneText(0), "2 files in this path");
    // Opening file f1 (Enter on a file with hit lines folds) shows its lines.
    m_list->List().SetCurSel(1);
    m_list->EnterListItem(1, 0);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 1, 2, 3, 4, 6}));
    EXPECT_EQ(GetPaneText(0), "2 lines in this file");
    // Enter on a hit line opens it; space on one does nothing.
    m_list->List().SetCurSel(2);
    m_list->EnterListItem(1, 1);
    EXPECT_EQ(opened, 0);
    m_list->EnterListItem(1, 0);
    EXPECT_EQ(opened, 1);
    // Ctrl or Shift with Enter open the file instead of folding it.
    m_list->List().SetCurSel(1);
    m_list->EnterListItem(0, 0);
    m_list->EnterListItem(1, 0, 1);
    EXPECT_EQ(opened, 3);
    // Closing path a removes everything shown under it.
    m_list->List().SetCurSel(0);
    m_list->EnterListItem(1, 1);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 6}));
    EXPECT_EQ(GetPaneText(0), "");
    // Folding into files: paths open, files with lines closed.
    m_list->ListInPathOrFile(0);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 1, 4, 6, 7}));
    // Nothing folds while a search runs.
    AppCore().m_fFinding = TRUE;
    m_list->List().SetCurSel(0);
    m_list->EnterListItem(1, 1);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 1, 4, 6, 7}));
    AppCore().m_fFinding = FALSE;

    // By path (no file rows): opening a path shows all its hit lines.
    Mode(1, 0);
    m_list->ListInPathOrFile(1);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 6}));
    m_list->List().SetCurSel(1);
    m_list->EnterListItem(1, 1);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 6, 8}));
    EXPECT_EQ(GetPaneText(0), "1 files in this path");
    m_list->EnterListItem(1, 1);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 6}));
}

TEST_F(FindListTest, FileNameOnlySearchOpensFilesAndFoldsPathsInEveryMode) {
    Opts().fNoKeyword = 1;
    Fill(Table(), {P("c:\\a\\"), F("f1"), F("f2"), P("c:\\b\\"), F("f3")});
    AppCore().m_fFinding = FALSE;
    int opened = 0;
    m_list->SetOpenDocumentHook([&](CFindList&, int) { ++opened; });
    for (int fFile : {1, 0}) {
        Mode(1, fFile);
        m_list->ListInPathOrFile(1);
        EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 3}));
        m_list->List().SetCurSel(0);
        m_list->EnterListItem(1, 1);
        EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 1, 2, 3})) << fFile;
        EXPECT_EQ(GetPaneText(0), "2 files in this path");
        m_list->List().SetCurSel(1);
        m_list->EnterListItem(1, 0);
        EXPECT_EQ(opened, fFile ? 1 : 2);
        m_list->List().SetCurSel(0);
        m_list->EnterListItem(1, 1);
        EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 3})) << fFile;
    }
}

TEST_F(FindListTest, SortListShowsRowsInRankOrder) {
    std::vector<Row> rows = {P("c:\\b\\"), F("z.txt", 5, 30), L(1), F("a.doc", 9, 10), P("c:\\a\\"), F("m.txt", 1, 20)};
    struct { SORTTYPE key; std::vector<int32_t> shown; } cases[] = {
        {SORT_NAME, {4, 5, 0, 3, 1, 2}},
        {SORT_EXT, {4, 5, 0, 3, 1, 2}},
        {SORT_SIZE, {4, 5, 0, 1, 2, 3}},
        {SORT_DATE, {4, 5, 0, 1, 2, 3}},
    };
    for (auto& c : cases) {
        Fill(Table(), rows);
        m_list->SortList(c.key);
        EXPECT_EQ(Shown(), c.shown) << c.key;
        EXPECT_EQ(Table().GetSortType(), c.key);
    }
    // Esc during a sort: storage order, message 638 in pane 0.
    Fill(Table(), rows);
    SetEscDownQuery([] { return true; });
    m_list->SortList(SORT_NAME);
    SetEscDownQuery({});
    EXPECT_EQ(Table().GetSortType(), SORT_NONE);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(GetPaneText(0), LoadStringRes(638));
}

TEST_F(FindListTest, RepaintHintAndTopIndex) {
    CMemListControl& ctrl = static_cast<CMemListControl&>(m_list->List());
    ctrl.SetUpdatePending(FALSE);
    File("c:\\doc\\a.txt");
    // The first add made a repaint due: the new row is painted at once.
    EXPECT_GE(ctrl.m_nItemRepaints, 1);
    ctrl.SetUpdatePending(TRUE);
    ASSERT_TRUE(Line("c:\\doc\\a.txt", 1));
    EXPECT_EQ(ctrl.GetTopIndex(), 2);
}

TEST_F(FindListTest, ResetEmptiesEverything) {
    File("c:\\doc\\a.txt");
    ASSERT_TRUE(Line("c:\\doc\\a.txt", 1));
    m_list->m_nScanned = 4;
    Table().SetSortType(SORT_SIZE);
    m_list->ResetContent();
    EXPECT_EQ(Table().GetCount(), 0);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(m_list->m_nScanned + m_list->m_nPaths + m_list->m_nFiles + m_list->m_nLines, 0);
    EXPECT_EQ(Table().GetSortType(), SORT_NONE);
    EXPECT_STREQ(m_list->m_fileDoc.m_strPath.Data(), "readme.txt");
    // The last hit is forgotten: the same line is offered again.
    m_fNewPath = TRUE;
    File("c:\\doc\\a.txt");
    ASSERT_TRUE(Line("c:\\doc\\a.txt", 1));
    EXPECT_EQ(Table().GetCount(), 3);
}

TEST_F(FindListTest, SearchLogCollectsMessagesDuringASearch) {
    CFindLog& log = m_list->m_FindLog;
    log.AddLogLine("one", 0);
    log.AddLogLine("two", 0);
    EXPECT_EQ(log.GetLog().str(), "one\r\ntwo\r\n");
    log.ResetLog();
    log.AddLogString("x", 1);
    log.AddLogString("y", 0);
    EXPECT_EQ(log.GetLog().str(), " xy");
    log.ResetLog();
    BeepMessageLog(654, MB_ICONINFORMATION, FALSE);
    EXPECT_EQ(log.GetLog().str(), std::string(" ") + LoadStringRes(654) + "\r\n");
}

TEST(DBmpStrList, ItemHeightStripAndGeometry) {
    const BSLIST_RESIDS strips[] = {{16, 260}, {24, 261}};
    CDBmpStrList l;
    struct { int cyItem, cyFont, height, bmp; } cases[] = {
        {0, 12, 16, 260}, {0, 20, 20, 261}, {18, 0, 18, 261}, {30, 0, 30, 261}, {16, 40, 16, 260},
    };
    for (auto& c : cases) {
        l.Initial(strips, 2, c.cyItem, c.cyFont);
        EXPECT_EQ(l.MeasureItem(), c.height);
        EXPECT_EQ(l.m_nBmpID, c.bmp);
    }
    l.Initial(strips, 1, 0, 12);
    // Level 2 with a picture: picture at 5 + 2 x 20, text 20 further.
    EXPECT_EQ(l.GetImageX(2), 45);
    EXPECT_EQ(l.GetTextX(2, TRUE), 65);
    EXPECT_EQ(l.GetTextX(2, FALSE), 45);
    EXPECT_EQ(CDBmpStrList::RGBToBGR(0x00123456), 0x00563412u);
    EXPECT_LT(CDBmpStrList::CompareItem(3, 7), 0);
}

} // namespace
