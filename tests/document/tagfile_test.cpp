/*
 * Checks that a search result can be written with Store and read back with Load, and that the
 * bytes keep a fixed layout. That layout is a two-byte version, four counters, a row count, the
 * rows, the log and the find settings, with the low byte of a number first. The round-trip tests
 * fill the list and m_find, store them, load the bytes again and compare State before and after.
 * SaveFile and LoadFile take the same route through a drive c mapped to a temporary folder. A
 * refused load must leave the list and the settings as they were.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include "document/tagfile.h"
#include "platform/drivemap.h"
#include "results/fixture.h"

using namespace restest;

namespace {

// Keeps the find settings beside the list and table that the tests reach through ResultsTest.
// Tests change all of these directly, so one that needs a known result calls MakeResult again.
class TagFileTest : public ResultsTest {
protected:
    static std::vector<BYTE> Bytes(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

    // A finished search: two paths, files, lines, folds, ranks, counters, log.
    void MakeResult() {
        // The tests below rely on these row numbers: 0 is the first path, 1 is b.txt with its hits
        // in 2 and 3, 4 is a.doc, 5 is the second path, 6 is c.txt and 7 its hit. With 1 and 5
        // closed, only rows 0, 1, 4 and 5 are in view.
        Fill(Table(), {P("c:\\doc\\"), F("b.txt", 7, 1000), L(3, "hit one", 40), L(9, "hit two", 300),
                       F("a.doc", 0, 2000), P("c:\\doc\\sub\\"), F("c.txt", 5, 3000), L(1, "third", 0)});
        Table().Entry(4).m_pFile->m_lSizeHigh = 2;
        Table().Entry(5).SetOpen(0); // a closed path
        Table().Entry(1).SetOpen(0); // a closed file
        m_list->m_nScanned = 12;
        m_list->m_nPaths = 2;
        m_list->m_nFiles = 3;
        m_list->m_nLines = 3;
        m_list->m_FindLog.ResetLog();
        m_list->m_FindLog.AddLogLine("FindSpec-> KeyWord: hit", 0);
        m_list->m_FindLog.AddLogLine("done", 1);
        m_find.m_strKeyword = "hit";
        m_find.m_FindSpec = "*.txt;*.doc";
        m_find.m_Path = "c:\\doc\\";
        m_find.m_fSubDir = 1;
        m_find.m_fNoKeyword = 0;
        m_find.m_fArc = 1;
    }
    // A snapshot of everything a tag file restores, to compare states.
    std::string State() {
        // The string ends with the digit of m_fArc, which a load leaves at 0. The round-trip tests
        // cut that last character and put a 1 in its place, so a field added after m_fArc would
        // break their comparison.
        std::string s;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%d %d %d %d|", m_list->m_nScanned, m_list->m_nPaths, m_list->m_nFiles,
                      m_list->m_nLines);
        s += buf;
        CListEntryArray& t = Table();
        for (int i = 0; i < t.GetCount(); ++i) {
            const CListEntry& e = t.Entry(i);
            std::snprintf(buf, sizeof buf, "|%d %d %u %u %d %d ", (int)e.m_pFile->m_lAttr, (int)e.m_pFile->m_time,
                          e.m_pFile->m_lSizeHigh, e.m_pFile->m_lSizeLow, (int)e.m_lLine, (int)e.m_lPos);
            s += buf + std::string(e.m_pFile->m_strPath.Data()) + "/" + e.m_pLine->Data();
        }
        s += "|" + m_list->m_FindLog.GetLog().str();
        s += std::string("|") + m_find.m_strKeyword.Data() + "|" + m_find.m_FindSpec.Data() + "|" + m_find.m_Path.Data();
        std::snprintf(buf, sizeof buf, "|%d %d %d", m_find.m_fSubDir, m_find.m_fNoKeyword, m_find.m_fArc);
        return s + buf;
    }
    CTagFindDef m_find;
};

// Without rows the file has 47 bytes: 2 for version 170 (0xAA), 16 for the counters, 4 for the row
// count, 1 for the empty log, then keyword, file pattern and path, each behind a length byte, and
// 6 for the flags, where m_fSubDir comes first as 01 00.
TEST_F(TagFileTest, EmptyResultHasTheDocumentedBytes) {
    m_find.m_strKeyword = "abc";
    m_find.m_FindSpec = "*.txt";
    m_find.m_Path = "c:\\doc\\";
    m_find.m_fSubDir = 1;
    const BYTE expect[] = {0xAA, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00,
                           0x00, 0x03, 0x61, 0x62, 0x63, 0x05, 0x2A, 0x2E, 0x74, 0x78, 0x74, 0x07, 0x63, 0x3A,
                           0x5C, 0x64, 0x6F, 0x63, 0x5C, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::string got = CTagFile::Store(*m_list, m_find);
    ASSERT_EQ(got.size(), sizeof expect);
    EXPECT_EQ(0, std::memcmp(got.data(), expect, sizeof expect));
}

TEST_F(TagFileTest, RowLayout) {
    Fill(Table(), {P("c:\\d\\"), F("x.txt", 0x0102, 0x0A0B0C0D), L(2, "t", 0x33)});
    Table().Entry(1).SetSort(3);
    std::string got = CTagFile::Store(*m_list, m_find);
    const BYTE rows[] = {
        3, 0, 0, 0, // N
        5, 'c', ':', '\\', 'd', '\\', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0,
        5, 'x', '.', 't', 'x', 't', 0x20, 0, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A, 0, 0, 0, 0, 0x02, 0x01, 0, 0, 0,
        1, 0, 0, 0, 3, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 't', 2, 0, 0, 0, 0x33, 0, 0, 0,
    };
    ASSERT_GE(got.size(), 18 + sizeof rows);
    EXPECT_EQ(0, std::memcmp(got.data() + 18, rows, sizeof rows));
}

TEST_F(TagFileTest, WriteThenReadRestoresEverything) {
    MakeResult();
    std::string bytes = CTagFile::Store(*m_list, m_find);
    std::string before = State();
    // Read back into an emptied list and search.
    m_list->ResetContent();
    m_find = CTagFindDef();
    auto b = Bytes(bytes);
    ASSERT_EQ(CTagFile::Load(b.data(), b.size(), *m_list, m_find), CTagFile::TAG_OK);
    // The archive flag never comes back on.
    std::string after = State();
    EXPECT_EQ(after.substr(0, after.size() - 1) + "1", before);
    EXPECT_EQ(m_find.m_fArc, 0);
    // Counters shown, storage order, closed path and file stay closed.
    EXPECT_EQ(GetPaneText(1), "  2");
    EXPECT_EQ(GetPaneText(4), "    12");
    EXPECT_EQ(Table().GetSortType(), SORT_NONE);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 1, 4, 5}));
}

TEST_F(TagFileTest, SortedResultReloadsInStorageOrderAndReusesPathRanks) {
    MakeResult();
    // Sorting changes the order in view, not the order of the table: a.doc remains row 4 but is no
    // longer shown after b.txt. Store writes the table order, so the reloaded list is unsorted.
    m_list->SortList(SORT_NAME);
    EXPECT_NE(Shown()[1], 1); // a.doc before b.txt
    auto b = Bytes(CTagFile::Store(*m_list, m_find));
    ASSERT_EQ(CTagFile::Load(b.data(), b.size(), *m_list, m_find), CTagFile::TAG_OK);
    EXPECT_EQ(Table().GetSortType(), SORT_NONE);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 1, 4, 5}));
    EXPECT_EQ(Table().Entry(0).GetSort(), 0);
    // Ranks of paths count paths and not rows: row 5 is the second path and so has rank 1.
    EXPECT_EQ(Table().Entry(5).GetSort(), 1);
}

TEST_F(TagFileTest, VersionsOutsideTheRangeAreRefusedWithMessage660) {
    MakeResult();
    std::string good = CTagFile::Store(*m_list, m_find);
    // Versions 151 to 170 are accepted, so both limits are tried from each side. 0 and 0xFFFF are
    // the ends of the two-byte field.
    struct { WORD ver; bool ok; } cases[] = {{150, false}, {151, true}, {160, true}, {170, true}, {171, false}, {0, false}, {0xFFFF, false}};
    for (auto& c : cases) {
        MakeResult();
        std::string before = State();
        m_boxes.clear();
        auto b = Bytes(good);
        b[0] = BYTE(c.ver);
        b[1] = BYTE(c.ver >> 8);
        m_list->ResetContent();
        // The stored file holds 12 here, so a 77 that is still there afterwards shows that the
        // refused load left the counters alone.
        m_list->m_nScanned = 77;
        CTagFile::Result r = CTagFile::Load(b.data(), b.size(), *m_list, m_find);
        EXPECT_EQ(r, c.ok ? CTagFile::TAG_OK : CTagFile::TAG_VERSION) << c.ver;
        EXPECT_EQ(WasShown(660), !c.ok) << c.ver;
        if (c.ok) {
            EXPECT_EQ(Table().GetCount(), 8);
        } else {
            EXPECT_EQ(m_list->m_nScanned, 77); // nothing changed
            EXPECT_EQ(Table().GetCount(), 0);
        }
    }
}

TEST_F(TagFileTest, StringLengthForms) {
    // Up to 254 the length is a single byte. From 255 on, an 0xFF byte is followed by the length
    // in two bytes, low byte first, so 300 (0x012C) is stored as FF 2C 01. 255 itself needs the
    // long form, because 0xFF is the mark for it.
    struct { size_t n; std::vector<BYTE> head; } cases[] = {
        {0, {0}}, {254, {254}}, {255, {0xFF, 0xFF, 0x00}}, {300, {0xFF, 0x2C, 0x01}},
    };
    for (auto& c : cases) {
        m_find = CTagFindDef();
        std::string kw(c.n, 'k');
        m_find.m_strKeyword = kw.c_str();
        std::string got = CTagFile::Store(*m_list, m_find);
        // version, counters, N, empty log: 23 bytes before the keyword.
        ASSERT_GT(got.size(), 23 + c.head.size());
        EXPECT_EQ(std::vector<BYTE>(got.begin() + 23, got.begin() + 23 + long(c.head.size())), c.head) << c.n;
        auto b = Bytes(got);
        m_find = CTagFindDef();
        ASSERT_EQ(CTagFile::Load(b.data(), b.size(), *m_list, m_find), CTagFile::TAG_OK);
        EXPECT_EQ(std::string(m_find.m_strKeyword.Data()), kw);
    }
}

TEST_F(TagFileTest, DamagedFilesAreRefusedAndChangeNothing) {
    MakeResult();
    std::string good = CTagFile::Store(*m_list, m_find);
    const std::string before = State();
    // The bytes come by value, so the caller's copy stays whole. The comparison is with the State
    // taken at the top, so the list and m_find must hold the MakeResult content at each call.
    auto expectRefused = [&](std::vector<BYTE> b, const char* what) {
        CTagFile::Result r = CTagFile::Load(b.data(), b.size(), *m_list, m_find);
        EXPECT_NE(r, CTagFile::TAG_OK) << what;
        EXPECT_EQ(State(), before) << what;
        EXPECT_EQ(Shown().size(), 0u) << what; // the list was never rebuilt
    };
    // Every truncation.
    for (size_t n = 0; n < good.size(); ++n) {
        auto b = Bytes(good.substr(0, n));
        CTagFile::Result r = CTagFile::Load(b.data(), b.size(), *m_list, m_find);
        ASSERT_NE(r, CTagFile::TAG_OK) << n;
        ASSERT_EQ(State(), before) << n;
    }
    auto b = Bytes(good);
    // Row counts beyond the table, with the high half set, or past the data.
    for (DWORD n : {DWORD(LISTENT_MAX + 1), DWORD(0x10001), DWORD(0xFFFFFFFF), DWORD(9)}) {
        auto c = b;
        for (int i = 0; i < 4; ++i) c[18 + i] = BYTE(n >> (8 * i));
        expectRefused(c, "row count");
    }
    // A string length that runs past the end.
    {
        auto c = b;
        // Offset 22 is the length of the first row's path, right behind the row count. FF FE FF
        // announces 0xFFFE, or 65534 bytes, far more than the file has.
        c[22] = 0xFF;
        c[23] = 0xFE;
        c[24] = 0xFF;
        expectRefused(c, "long string");
    }
    // Rows out of order: a hit line first, a file without a path.
    Fill(Table(), {L(1), P("c:\\a\\")});
    auto bad1 = Bytes(CTagFile::Store(*m_list, m_find));
    Fill(Table(), {F("x"), P("c:\\a\\")});
    auto bad2 = Bytes(CTagFile::Store(*m_list, m_find));
    Fill(Table(), {P("c:\\a\\"), L(1)});
    auto bad3 = Bytes(CTagFile::Store(*m_list, m_find));
    Fill(Table(), {P("nodrive\\"), F("x")});
    auto bad4 = Bytes(CTagFile::Store(*m_list, m_find));
    // The table still holds the last bad rows, so the known content must be back before
    // expectRefused compares states.
    MakeResult();
    for (auto* c : {&bad1, &bad2, &bad3, &bad4}) expectRefused(*c, "order");
}

TEST_F(TagFileTest, ZeroRowsLoadTheStoredCounters) {
    m_list->m_nScanned = 5;
    m_list->m_nLines = 0;
    // This file has counters but no rows. MakeResult then fills the list, so the checks show that
    // the load empties it and puts 5 over the 12.
    auto b = Bytes(CTagFile::Store(*m_list, m_find));
    MakeResult();
    ASSERT_EQ(CTagFile::Load(b.data(), b.size(), *m_list, m_find), CTagFile::TAG_OK);
    EXPECT_EQ(Table().GetCount(), 0);
    EXPECT_EQ(m_list->m_nScanned, 5);
    EXPECT_EQ(m_list->m_nPaths, 0);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(TagFileTest, SaveAndLoadThroughFiles) {
    SetDriveMap({{2, m_dir.path()}});
    MakeResult();
    const std::string before = State();
    ASSERT_EQ(CTagFile::SaveFile("c:\\result.tax", *m_list, m_find), CTagFile::TAG_OK);
    EXPECT_EQ(testutil::readFile(m_dir / "result.tax"), CTagFile::Store(*m_list, m_find));
    m_list->ResetContent();
    ASSERT_EQ(CTagFile::LoadFile("c:\\result.tax", *m_list, m_find), CTagFile::TAG_OK);
    std::string after = State();
    EXPECT_EQ(after.substr(0, after.size() - 1) + "1", before);
    // A missing file, a directory that does not exist, a damaged file.
    EXPECT_EQ(CTagFile::LoadFile("c:\\none.tax", *m_list, m_find), CTagFile::TAG_OPEN);
    EXPECT_EQ(CTagFile::SaveFile("c:\\nodir\\x.tax", *m_list, m_find), CTagFile::TAG_WRITE);
    // The length 3 is given because the text contains a zero byte, which would end a plain C
    // string. Version 170 is accepted and just one byte of the counters follows, so the answer is
    // TAG_FORM and not TAG_VERSION.
    testutil::writeFile(m_dir / "bad.tax", std::string("\xAA\x00\x01", 3));
    EXPECT_EQ(CTagFile::LoadFile("c:\\bad.tax", *m_list, m_find), CTagFile::TAG_FORM);
    after = State();
    EXPECT_EQ(after.substr(0, after.size() - 1) + "1", before);
    // Saving over a file replaces it whole and leaves no temporary behind.
    m_list->m_nScanned = 99;
    ASSERT_EQ(CTagFile::SaveFile("c:\\result.tax", *m_list, m_find), CTagFile::TAG_OK);
    EXPECT_EQ(testutil::readFile(m_dir / "result.tax"), CTagFile::Store(*m_list, m_find));
    int n = 0;
    // Counts the names that begin with result.tax, so a temporary file with an added ending would
    // raise the count to 2.
    for (auto& e : std::filesystem::directory_iterator(m_dir.path())) n += e.path().filename().string().rfind("result.tax", 0) == 0;
    EXPECT_EQ(n, 1);
    SetDriveMap({{2, "/"}});
}

TEST_F(TagFileTest, DefaultTagFileLiesInTheProgramDirectoryAsNamed) {
    // The folder keeps its case: another folder may differ from it only in case.
    CDFile f;
    struct { const char* dir; const char* path; } cases[] = {
        {"C:\\KORVEL\\", "C:\\KORVEL\\_auto_.tax"},
        {"C:\\KORVEL", "C:\\KORVEL\\_auto_.tax"},
        {"", "_auto_.tax"},
    };
    for (auto& c : cases) {
        CTagFile::SetDefaultTagFile(f, c.dir);
        EXPECT_STREQ(f.m_strPath.Data(), c.path);
    }
    // A directory ending in a double-byte character whose second byte is
    // 0x5C still gets its backslash.
    std::string dir = "C:\\" + testutil::sj("表");
    CTagFile::SetDefaultTagFile(f, dir.c_str());
    EXPECT_EQ(std::string(f.m_strPath.Data()), "C:\\" + testutil::sj("表") + "\\_auto_.tax");
    // The automatic tag file is still recognised in any case.
    EXPECT_TRUE(CTagFile::FSaveNeedsNewName("c:\\korvel\\_AUTO_.TAX", CDFile("C:\\KORVEL\\_auto_.tax")));
}

} // namespace

namespace {

TEST_F(TagFileTest, FindDialogStateTravelsThroughItsOwnSerialize) {
    MakeResult();
    CFindDlg& dlg = *vpFindDlg;
    dlg.m_strKeyword = "key";
    dlg.m_FindSpec = "*.c;*.h";
    dlg.m_Path = "c:\\src\\";
    dlg.m_fSubDir = 0;
    dlg.m_fNoKeyword = 1;
    dlg.m_fArc = 1;
    // The part works on the dialog itself and not on a snapshot: the last load writes through it
    // into dlg.
    CFindDlgTagPart part(dlg);
    std::string bytes = CTagFile::Store(*m_list, part);
    // The find part is the tail of the file, as the plain definition reads it.
    CTagFindDef def;
    auto b = Bytes(bytes);
    ASSERT_EQ(CTagFile::Load(b.data(), b.size(), *m_list, def), CTagFile::TAG_OK);
    EXPECT_STREQ(def.m_strKeyword.Data(), "key");
    EXPECT_STREQ(def.m_FindSpec.Data(), "*.c;*.h");
    EXPECT_STREQ(def.m_Path.Data(), "c:\\src\\");
    EXPECT_EQ(def.m_fSubDir, 0);
    EXPECT_EQ(def.m_fNoKeyword, 1);
    dlg.m_strKeyword = "other";
    dlg.m_fNoKeyword = 0;
    ASSERT_EQ(CTagFile::Load(b.data(), b.size(), *m_list, part), CTagFile::TAG_OK);
    EXPECT_STREQ(dlg.m_strKeyword.Data(), "key");
    EXPECT_STREQ(dlg.m_Path.m_strPath.Data(), "c:\\src\\");
    EXPECT_EQ(dlg.m_fNoKeyword, 1);
    EXPECT_EQ(dlg.m_fArc, 0);
}

} // namespace

namespace {

// The fuzzer's seed files were written by this writer: they all read.
TEST_F(TagFileTest, SeedFilesOfTheFuzzerRead) {
    const char* src = std::getenv("KORVEL_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(std::string(src) + "/tests/fuzz/corpus_tagfile")) {
        auto b = Bytes(testutil::readFile(e.path().string()));
        EXPECT_EQ(CTagFile::Load(b.data(), b.size(), *m_list, m_find), CTagFile::TAG_OK) << e.path();
        ++n;
    }
    // An empty folder would pass the loop without a single load, so at least three files are
    // required.
    EXPECT_GE(n, 3);
}

} // namespace

namespace {

// A new name is needed when the document has none or is the automatic file itself. The whole path
// is compared without regard to case, so _auto_.tax in another folder is saved in place.
TEST(TagFileSave, OnlyANamedDocumentOtherThanTheAutomaticFileIsSavedInPlace) {
    CDFile autoTag;
    CTagFile::SetDefaultTagFile(autoTag, "C:\\KORVEL\\");
    struct { const char* doc; bool newName; } cases[] = {
        {"", true},
        {"C:\\KORVEL\\_AUTO_.TAX", true},
        {"c:\\korvel\\_auto_.tax", true},
        {"c:\\korvel\\result.tax", false},
        {"c:\\other\\_auto_.tax", false},
    };
    for (auto& c : cases) EXPECT_EQ(bool(CTagFile::FSaveNeedsNewName(c.doc, autoTag)), c.newName) << c.doc;
}

} // namespace
