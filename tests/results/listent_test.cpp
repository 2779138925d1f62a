// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include "files/workchain.h"
#include "results/fixture.h"

using namespace restest;

namespace {

class ListEntryTest : public ResultsTest {};

TEST_F(ListEntryTest, WorkChainFileNamesTheTextReadOrTheDocumentBeforeIt) {
    struct Case {
        const char* chain;
        LSTENT_TYPE kind;
        const char* want;
    } cases[] = {
        {"c:\\w\\a.txt", LSTENT_TEXT, "c:\\w\\a.txt"},
        {"c:\\w\\a.txt", LSTENT_DOC, "c:\\w\\a.txt"}, // no document part
        {"c:\\d\\memo.jaw;c:\\w\\memo.txt", LSTENT_TEXT, "c:\\w\\memo.txt"},
        {"c:\\d\\memo.jaw;c:\\w\\memo.txt", LSTENT_DOC, "c:\\d\\memo.jaw"},
        {"c:\\d\\memo.jaw;c:\\w\\memo.txt", LSTENT_DISP, "c:\\w\\memo.txt"},
        // An archive is no document: the text inside it is.
        {"c:\\d\\pack.lzh;c:\\w\\in.txt", LSTENT_DOC, "c:\\w\\in.txt"},
        {"c:\\d\\PACK.ZIP;c:\\w\\in.txt", LSTENT_DOC, "c:\\w\\in.txt"},
        // A document taken out of an archive: the part before the text.
        {"c:\\d\\pack.zip;c:\\w\\b.jaw;c:\\w\\b.txt", LSTENT_DOC, "c:\\w\\b.jaw"},
        {"c:\\d\\pack.zip;c:\\w\\b.jaw;c:\\w\\b.txt", LSTENT_TEXT, "c:\\w\\b.txt"},
        // Double-byte names whose trail byte is a backslash stay whole.
        {"c:\\d\\\x95\\.jaw;c:\\w\\\x95\\.txt", LSTENT_DOC, "c:\\d\\\x95\\.jaw"},
        {"c:\\d\\\x95\\.jaw;c:\\w\\\x95\\.txt", LSTENT_TEXT, "c:\\w\\\x95\\.txt"},
        {"", LSTENT_TEXT, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorkChainFile(c.chain, c.kind), c.want) << c.chain << " kind " << c.kind;
}

// The ordinal of a member rides in its work file's path; the name a row
// shows adds it to each later member of a name, and a work path made for an
// ordinal gives that ordinal back.
TEST(MemberOrdinalTest, TheWorkChainGivesEachMembersOrdinal) {
    struct Case {
        const char* names;
        const char* works;
        const char* shown;
    } cases[] = {
        {"a.tar;notes.txt", "a.tar;c:\\w\\a-1\\notes.txt", "a.tar;notes.txt"},
        {"a.tar;notes.txt", "a.tar;c:\\w\\a-1\\<2>\\notes.txt", "a.tar;notes.txt (2)"},
        {"a.tar;sub\\notes.txt", "a.tar;c:\\w\\a-1\\<12>\\sub\\notes.txt", "a.tar;sub\\notes.txt (12)"},
        // A member's own folder named like an ordinal is no ordinal.
        {"a.tar;2\\notes.txt", "a.tar;c:\\w\\a-1\\2\\notes.txt", "a.tar;2\\notes.txt"},
        {"a.tar;notes.txt", "a.tar;c:\\w\\a-1\\<x>\\notes.txt", "a.tar;notes.txt"},
        {"a.tar;notes.txt", "a.tar;c:\\w\\a-1\\<>\\notes.txt", "a.tar;notes.txt"},
        {"a.tar;notes.txt", "a.tar;c:\\w\\a-1\\<1>\\notes.txt", "a.tar;notes.txt"},
        // A work file of another member (another case) names no ordinal of this one.
        {"a.tar;notes.txt", "a.tar;c:\\w\\a-1\\<2>\\Notes.txt", "a.tar;notes.txt"},
        // Each level of a nested chain has its own.
        {"o.zip;in.tar;t.txt", "o.zip;c:\\w\\a-1\\<3>\\in.tar;c:\\w\\a-2\\<2>\\t.txt", "o.zip;in.tar (3);t.txt (2)"},
        // A double-byte name whose trail byte is a backslash.
        {"a.tar;\x95\\.txt", "a.tar;c:\\w\\a-1\\<2>\\\x95\\.txt", "a.tar;\x95\\.txt (2)"},
        // Rows of earlier versions and chains shorter than the names.
        {"a.tar;notes.txt", "a.tar", "a.tar;notes.txt"},
        {"a.txt", "", "a.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.shown, ShownWithOrdinals(c.names, c.works)) << c.works;
    for (int n : {1, 2, 9, 10, 123})
        for (const char* member : {"notes.txt", "sub\\n.txt", "\x95\\.txt"})
            EXPECT_EQ(n, WorkFileOrdinal(MemberWorkPath("c:\\w\\a-1\\", member, n).c_str(), member)) << member << n;
}

TEST_F(ListEntryTest, FirstGrowthBuildsEverySlotAndTheCapacityHolds) {
    CListEntryArray t;
    EXPECT_EQ(t.GetAlloc(), 0);
    ASSERT_TRUE(t.FExpandEntry(1));
    EXPECT_EQ(t.GetAlloc(), LISTENT_MAX);
    EXPECT_EQ(t.GetCount(), 1);
    // Every slot has its own objects, ready for reuse.
    for (int i = 0; i < LISTENT_MAX; ++i) {
        ASSERT_NE(t.Entry(i).m_pFile, nullptr);
        ASSERT_NE(t.Entry(i).m_pLine, nullptr);
    }
    EXPECT_NE(t.Entry(0).m_pFile, t.Entry(1).m_pFile);
    ASSERT_TRUE(t.FExpandEntry(LISTENT_MAX));
    EXPECT_FALSE(t.FExpandEntry(LISTENT_MAX + 1));
    EXPECT_EQ(t.GetCount(), LISTENT_MAX);
    // Shrinking only moves the count.
    ASSERT_TRUE(t.FExpandEntry(2));
    EXPECT_EQ(t.GetCount(), 2);
    EXPECT_EQ(t.GetAlloc(), LISTENT_MAX);
    t.DeleteContent();
    EXPECT_EQ(t.GetAlloc(), 0);
    EXPECT_EQ(t.GetCount(), 0);
    EXPECT_EQ(t.m_pEntries, nullptr);
}

TEST_F(ListEntryTest, OpenFlagAndRankLiveInTheLowHalves) {
    CListEntryArray t;
    Fill(t, {P("c:\\a\\")});
    CListEntry& e = t.Entry(0);
    e.m_lLine = 0x12340001;
    e.m_lPos = 0x5678FFFF;
    EXPECT_EQ(e.GetOpen(), 1);
    EXPECT_EQ(e.GetSort(), -1);
    e.SetOpen(0);
    e.SetSort(7);
    EXPECT_EQ(uint32_t(e.m_lLine), 0x12340000u);
    EXPECT_EQ(uint32_t(e.m_lPos), 0x56780007u);
    // Picture index: 2t - 1 closed, 2t open, 0 for a hit line.
    EXPECT_EQ(e.GetEntryTypeOfBmp(), 9);
    e.SetOpen(1);
    EXPECT_EQ(e.GetEntryTypeOfBmp(), 10);
}

TEST_F(ListEntryTest, CopyIntoASlotKeepsTheSlotsObjects) {
    CListEntryArray t;
    Fill(t, {P("c:\\a\\"), F("x.txt", 9, 100), L(3, "abc", 44)});
    CDFileExp* pFile = t.Entry(0).m_pFile;
    CDString* pLine = t.Entry(0).m_pLine;
    t.Entry(0) = t.Entry(1);
    EXPECT_EQ(t.Entry(0).m_pFile, pFile);
    EXPECT_EQ(t.Entry(0).m_pLine, pLine);
    EXPECT_STREQ(pFile->m_strPath.Data(), "x.txt");
    EXPECT_EQ(pFile->m_lSizeLow, 9u);
    EXPECT_EQ(pFile->m_time, 100);
    t.Entry(0) = t.Entry(2);
    EXPECT_STREQ(pLine->Data(), "abc");
    EXPECT_EQ(t.Entry(0).m_lLine, 3);
    EXPECT_EQ(t.Entry(0).m_lPos, 44);
    EXPECT_EQ(t.Entry(0).GetEntryType(), ENTRY_LINE);
}

// Sorting: the file ranks under each path, by key.
struct SortCase {
    SORTTYPE key;
    std::vector<Row> files; // under one path
    std::vector<int> order; // file indexes (0-based among files) in rank order
};

TEST_F(ListEntryTest, RanksFilesByEachKey) {
    const SortCase cases[] = {
        {SORT_NAME, {F("b.txt"), F("a.txt"), F("c.doc")}, {1, 0, 2}},
        {SORT_EXT, {F("b.txt"), F("a.txt"), F("c.doc"), F("d")}, {3, 2, 1, 0}},
        // 0 bytes before 1; equal sizes by name; the high half counts first.
        {SORT_SIZE, {F("z.txt", 1), F("y.txt", 0), F("b.txt", 5), F("a.txt", 5)}, {1, 0, 3, 2}},
        // Newest first; equal times come out in reverse storage order.
        {SORT_DATE, {F("old", 0, 100), F("new", 0, 300), F("same1", 0, 200), F("same2", 0, 200)}, {1, 3, 2, 0}},
        {SORT_NONE, {F("b"), F("a")}, {1, 0}},
        // Names keep their case and sort as they are shown, in lower case;
        // names that differ only in case keep a fixed order.
        {SORT_NAME, {F("b.txt"), F("C.txt"), F("A.TXT"), F("a.txt")}, {2, 3, 0, 1}},
        {SORT_EXT, {F("a.TXT"), F("b.doc"), F("c.Txt")}, {1, 0, 2}},
    };
    for (const SortCase& c : cases) {
        CListEntryArray t;
        std::vector<Row> rows = {P("c:\\p\\")};
        for (const Row& f : c.files) {
            rows.push_back(f);
            rows.push_back(L(1));
        }
        Fill(t, rows);
        t.SetSortType(c.key);
        ASSERT_TRUE(t.FMakeSortIndexOfPath(1));
        for (size_t k = 0; k < c.order.size(); ++k) {
            int row = t.GetFileIndexInPath(0, int(k));
            // Unsorted storage order is what GetFileIndexInPath walks; for the
            // ranked keys the row holding rank k.
            if (c.key == SORT_NONE) {
                EXPECT_EQ(row, 1 + 2 * int(k));
            } else {
                EXPECT_EQ(row, 1 + 2 * c.order[k]) << "key " << c.key << " rank " << k;
            }
        }
        EXPECT_EQ(t.GetFileIndexInPath(0, int(c.order.size())), -1);
    }
    // A size over 4 GiB sorts after every smaller one.
    CListEntryArray t;
    Row big = F("big", 0);
    big.sizeHigh = 1;
    Fill(t, {P("c:\\p\\"), big, F("small", 0xFFFFFFFFu)});
    t.SetSortType(SORT_SIZE);
    ASSERT_TRUE(t.FMakeSortIndexOfPath(1));
    EXPECT_EQ(t.GetFileIndexInPath(0, 0), 2);
}

TEST_F(ListEntryTest, PathsRankByTheirTextAndKeepTheirRanksOnResort) {
    CListEntryArray t;
    Fill(t, {P("c:\\b\\"), F("2.txt", 0, 5), F("1.txt", 0, 9), P("c:\\a\\"), F("x", 0, 1), P("c:\\a\\"), F("y")});
    t.SetSortType(SORT_NAME);
    ASSERT_TRUE(t.FMakeSortIndexOfPath(1));
    // Equal path texts: the earlier row wins.
    EXPECT_EQ(t.GetPathIndex(0), 3);
    EXPECT_EQ(t.GetPathIndex(1), 5);
    EXPECT_EQ(t.GetPathIndex(2), 0);
    EXPECT_EQ(t.GetPathIndex(3), -1);
    EXPECT_EQ(t.GetFileIndexInPath(0, 0), 2);
    // Paths sort without regard to case.
    {
        CListEntryArray u;
        Fill(u, {P("c:\\b\\"), F("1"), P("c:\\A\\"), F("2"), P("c:\\a\\"), F("3")});
        u.SetSortType(SORT_NAME);
        ASSERT_TRUE(u.FMakeSortIndexOfPath(1));
        EXPECT_EQ(u.GetPathIndex(0), 2);
        EXPECT_EQ(u.GetPathIndex(1), 4);
        EXPECT_EQ(u.GetPathIndex(2), 0);
    }
    // A new key re-ranks the files only; changed path texts keep their ranks.
    t.Entry(0).m_pFile->m_strPath = "c:\\0\\";
    t.SetSortType(SORT_DATE);
    ASSERT_TRUE(t.FMakeSortIndexOfPath(1));
    EXPECT_EQ(t.GetPathIndex(0), 3);
    EXPECT_EQ(t.GetPathIndex(2), 0);
    EXPECT_EQ(t.GetFileIndexInPath(0, 0), 2); // time 9 before time 5
    EXPECT_EQ(t.GetFileIndexInPath(0, 1), 1);
    // Unsorted: the n-th path in storage order.
    t.SetSortType(SORT_NONE);
    EXPECT_EQ(t.GetPathIndex(1), 3);
}

TEST_F(ListEntryTest, EscStopsASortWithThePartialRanks) {
    CListEntryArray t;
    Fill(t, {P("c:\\b\\"), F("b"), F("a"), P("c:\\a\\"), F("c")});
    int calls = 0;
    SetEscDownQuery([&] { return ++calls > 7; });
    t.SetSortType(SORT_NAME);
    EXPECT_FALSE(t.FMakeSortIndexOfPath(1));
    EXPECT_GT(calls, 7);
    SetEscDownQuery({});
}

TEST_F(ListEntryTest, WalksAndFoldMarks) {
    CListEntryArray t;
    //        0              1        2      3      4        5               6        7
    Fill(t, {P("c:\\a\\"), F("f1"), L(1), L(2), F("f2"), P("c:\\b\\"), F("f3"), L(4)});
    EXPECT_EQ(t.ScanBeforeFileOrPath(3, 0), 1);
    EXPECT_EQ(t.ScanBeforeFileOrPath(3, 1), 0);
    EXPECT_EQ(t.ScanBeforeFileOrPath(0, 1), -1);
    EXPECT_EQ(t.ScanAfterFileAndPath(1), 4);
    EXPECT_EQ(t.ScanAfterFileAndPath(4), 5);
    EXPECT_EQ(t.ScanAfterFileAndPath(7), 8);
    EXPECT_EQ(t.ScanAfterPath(0), 5);
    EXPECT_EQ(t.ScanAfterPath(5), 8);

    t.MarkeFOpenOfFiles(0, 0);
    const int16_t want[] = {0, 0, -2, -2, 1, 0, 0, -2}; // -2: hit lines keep their numbers
    for (int i = 0; i < 8; ++i)
        if (want[i] != -2) {
            EXPECT_EQ(t.Entry(i).GetOpen(), want[i]) << i;
        }
    EXPECT_EQ(t.Entry(2).m_lLine, 1);
    EXPECT_EQ(t.Entry(3).m_lLine, 2);

    // Rows visible under an open path: with file rows shown, files and the
    // lines of open files; without, every hit line.
    int n = 0;
    Mode(1, 1);
    t.Entry(1).SetOpen(1);
    EXPECT_EQ(t.ScanAfterPath(0, n), 5);
    EXPECT_EQ(n, 4);
    Mode(1, 0);
    t.ScanAfterPath(0, n);
    EXPECT_EQ(n, 2);

    // Indentation by mode.
    struct { int fDir, fFile, path, file, line; } tabs[] = {{1, 1, 0, 1, 2}, {0, 0, 0, 0, 0}, {1, 0, 0, 1, 1}, {0, 1, 0, 0, 1}};
    for (auto& c : tabs) {
        Mode(c.fDir, c.fFile);
        EXPECT_EQ(t.GetTabOfEntry(0), c.path);
        EXPECT_EQ(t.GetTabOfEntry(1), c.file);
        EXPECT_EQ(t.GetTabOfEntry(2), c.line);
    }
}

TEST_F(ListEntryTest, RowTextsByMode) {
    CListEntryArray t;
    Row f = F("memo.txt", 1234, MakeLocalTime(1995, 3, 7, 9, 5, 2));
    f.attr = 0x21;
    Fill(t, {P("c:\\doc\\"), f, L(12, "the hit", 4660)});
    CFixedPitchDC dc(8);
    struct Case {
        int fDir, fFile, dispNum, dispDoc;
        const char* line;
    } cases[] = {
        {1, 1, 1, 1, "[12] the hit"},
        {0, 0, 1, 1, "c:\\doc\\memo.txt [12] the hit"},
        {0, 0, 2, 1, "c:\\doc\\memo.txt [1234] the hit"},
        {1, 0, 1, 0, "memo.txt [12] "},
        {0, 1, 0, 1, "the hit"},
    };
    for (const Case& c : cases) {
        Mode(c.fDir, c.fFile);
        Opts().OptDispNum = int16_t(c.dispNum);
        Opts().fDispDoc = int16_t(c.dispDoc);
        int tab = 0;
        EXPECT_STREQ(t.GetEntryString(2, &dc, &tab).Data(), c.line);
        EXPECT_EQ(tab, 0);
    }
    EXPECT_STREQ(t.GetEntryString(0, &dc, nullptr).Data(), "c:\\doc\\");

    // File row: name, a tab, size, time and attribute; the tab lands so the
    // size column ends 26 digit widths after the bare name's start.
    Mode(1, 1);
    int tab = 0;
    EXPECT_STREQ(t.GetEntryString(1, &dc, &tab).Data(), "memo.txt\t1234  95/03/07  09:05:02  R  A");
    EXPECT_EQ(tab, (14 + 12 - 4) * 8);
    EXPECT_EQ(t.GetDigitWidth(), 8);
    // Without path rows the name carries its directory, and the tab moves by its width.
    Mode(0, 1);
    tab = 0;
    EXPECT_STREQ(t.GetEntryString(1, &dc, &tab).Data(), "c:\\doc\\memo.txt\t1234  95/03/07  09:05:02  R  A");
    EXPECT_EQ(tab, (14 + 12 - 4) * 8 + 7 * 8);
    t.Entry(1).m_pFile->m_lSizeHigh = 1;
    EXPECT_NE(std::string(t.GetEntryString(1, &dc, &tab).Data()).find("\t*1234  "), std::string::npos);
}

TEST_F(ListEntryTest, FileNamesOfRows) {
    CListEntryArray t;
    Fill(t, {P("c:\\doc\\"), F("a.txt"), L(1), L(2), P("c:\\"), F("b.txt"), L(3), F("x;y.txt")});
    struct Case {
        int row, fNameOnly;
        const char* name;
    } cases[] = {
        {0, 0, "c:\\doc\\"}, {0, 1, ""},          {1, 0, "c:\\doc\\a.txt"}, {1, 1, "a.txt"},
        {3, 0, "c:\\doc\\a.txt"}, {3, 1, "a.txt"}, {6, 0, "c:\\b.txt"},      {5, 0, "c:\\b.txt"},
        {7, 0, "c:\\x;y.txt"}, // a ";" in a host name is no conversion chain
    };
    for (const Case& c : cases)
        for (LSTENT_TYPE k : {LSTENT_DISP, LSTENT_TEXT, LSTENT_DOC})
            EXPECT_STREQ(t.GetFName(c.row, c.fNameOnly, k).Data(), c.name) << c.row << " " << k;
}

} // namespace

namespace {

TEST_F(ListEntryTest, ConvertedRowsNameTheTextReadOrTheDocument) {
    SetDriveMap({{2, m_dir.path()}});
    testutil::writeFile(m_dir / "w/member.txt", "text");
    testutil::writeFile(m_dir / "w/report.doc", "doc");
    testutil::writeFile(m_dir / "w/report.txt", "text of it");
    CListEntryArray t;
    Fill(t, {P("c:\\a\\"), F("arc.lzh;member.txt"), L(1), F("report.doc"), F("gone.doc")});
    *t.Entry(1).m_pLine = "c:\\w\\arc.lzh;c:\\w\\member.txt";
    *t.Entry(3).m_pLine = "c:\\w\\report.doc;c:\\w\\report.txt";
    *t.Entry(4).m_pLine = "c:\\w\\gone.doc;c:\\w\\gone.txt";
    struct Case {
        int row;
        LSTENT_TYPE kind;
        const char* name;
    } cases[] = {
        {1, LSTENT_DISP, "c:\\a\\arc.lzh;member.txt"},
        {1, LSTENT_TEXT, "c:\\w\\member.txt"},
        {2, LSTENT_TEXT, "c:\\w\\member.txt"},
        {1, LSTENT_DOC, "c:\\w\\member.txt"}, // the part before is an archive
        {3, LSTENT_TEXT, "c:\\w\\report.txt"},
        {3, LSTENT_DOC, "c:\\w\\report.doc"},
        {4, LSTENT_TEXT, ""}, // its work file is gone and cannot be made again
        {4, LSTENT_DISP, "c:\\a\\gone.doc"},
    };
    for (const Case& c : cases) EXPECT_STREQ(t.GetFName(c.row, 0, c.kind).Data(), c.name) << c.row << " " << c.kind;
    SetDriveMap({{2, "/"}});
}

} // namespace
