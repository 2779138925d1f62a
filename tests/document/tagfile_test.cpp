// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include "document/tagfile.h"
#include "platform/codepage.h"
#include "platform/drivemap.h"
#include "platform/standin.h"
#include "results/fixture.h"
#include "search/findstate_fixture.h"

using namespace restest;
using testutil::sj;
using testutil::Str;

namespace {

class TagFileTest : public ResultsTest {
protected:
    // The find part of a tag file is the find dialog's.
    void SetUp() override {
        ResultsTest::SetUp();
        m_state = std::make_unique<FindState>();
    }
    void TearDown() override {
        m_state.reset();
        ResultsTest::TearDown();
    }
    std::unique_ptr<FindState> m_state;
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

namespace {

// A file row's name is a name in its folder, or an archive chain below it.
TEST(TagRowName, NamesAndArchiveChainsPassPathsDoNot) {
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {"a.txt", true},
        {"...", true},
        {"a..b.txt", true},
        {".hidden", true},
        {"a;b.txt", true},                          // a host name with ";" splits into names
        {"b.lzh;sub\\hit.txt", true},
        {"b.lzh;sub/hit.txt", true},
        {"b.lzh;in.zip;x\\y\\z.txt", true},
        {"b.lzh;2\\notes.txt", true},
        {"two\nrows.txt", true},                    // the host's own name may hold control bytes
        {"esc\x1b[31m.txt", true},
        {sj("ソフト.txt"), true},                   // 0x5C as a second byte is no separator
        {sj("表") + ";" + sj("表\\能.txt"), true},
        {"", true},
        {".", false},
        {"..", false},
        {"..\\..\\outside\\secret.txt", false},
        {"sub\\a.txt", false},
        {"sub/a.txt", false},
        {"c:secret.txt", false},
        {"c:\\etc\\passwd", false},
        {"\\etc\\passwd", false},
        {"/etc/passwd", false},
        {"b.lzh;..", false},
        {"b.lzh;.", false},
        {"b.lzh;..\\x.txt", false},
        {"b.lzh;sub\\..\\..\\x.txt", false},
        {"b.lzh;sub/./x.txt", false},
        {"b.lzh;\\abs.txt", false},
        {"b.lzh;/abs.txt", false},
        {"b.lzh;d:\\x.txt", false},
        {"b.lzh;Z:x.txt", false},
        {"b.lzh;in.zip;../y.txt", false},
        {"b.lzh;a\x01" "b.txt", false},
        {"b.lzh;a\tb.txt", false},
        {"b.lzh;a\x7f" "b.txt", false},
        {"a.txt;..", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.ok, FIsRowName(c.name.c_str())) << c.name;
}

// A tag file whose file row names a path is refused as a damaged one; the
// names of today, archive members included, read.
TEST_F(TagFileTest, FileRowsThatAreNoNamesAreRefused) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"..\\..\\outside\\secret.txt", false},
        {"..", false},
        {"c:\\etc\\passwd", false},
        {"b.lzh;..\\..\\x.txt", false},
        {"b.lzh;sub\\hit.txt", true},
        {"plain.txt", true},
    };
    for (const Case& c : cases) {
        Fill(Table(), {P("c:\\doc\\"), F("a.txt"), L(1), F(c.name), L(2)});
        auto b = Bytes(CTagFile::Store(*m_list, m_find));
        MakeResult();
        const std::string before = State();
        EXPECT_EQ(c.ok ? CTagFile::TAG_OK : CTagFile::TAG_FORM, CTagFile::Load(b.data(), b.size(), *m_list, m_find))
            << c.name;
        if (c.ok) {
            EXPECT_EQ(std::string(c.name), Str(Table().Entry(3).m_pFile->m_strPath));
        } else {
            EXPECT_EQ(before, State()) << c.name;
        }
    }
}

class TagFileStandinTest : public TagFileTest {
protected:
    // The CP932 form of a text under the program folder's table (codes given).
    static std::string Cp(const std::string& utf8) {
        std::string cp;
        EXPECT_TRUE(Utf8ToCp932(utf8, cp)) << utf8;
        return cp;
    }
    static std::string Utf8(const CDString& s) {
        std::string u;
        EXPECT_TRUE(Cp932ToUtf8(Str(s), u)) << Str(s);
        return u;
    }
    // A result whose names, hit text, log and keyword hold stand-in codes.
    void MakeNamedResult() {
        Fill(Table(), {P(Cp("c:\\naïve\\")), F(Cp("café.txt")), L(1, Cp("crème brûlée")), F(Cp("𠮷野家.txt")),
                       L(2, "plain")});
        m_list->m_FindLog.ResetLog();
        m_list->m_FindLog.AddLogLine(Cp("FindSpec-> KeyWord: é").c_str(), 0);
        m_find.m_strKeyword = Cp("é").c_str();
        m_find.m_FindSpec = Cp("*.é").c_str();
        m_find.m_Path = Cp("c:\\naïve\\").c_str();
    }
    // The texts as they read under the program folder's table now.
    std::string Texts() {
        CListEntryArray& t = Table();
        std::string s;
        for (int i = 0; i < t.GetCount(); ++i) s += Utf8(t.Entry(i).m_pFile->m_strPath) + "/" + Utf8(*t.Entry(i).m_pLine) + "|";
        std::string log;
        EXPECT_TRUE(Cp932ToUtf8(m_list->m_FindLog.GetLog().str(), log));
        return s + log + "|" + Utf8(m_find.m_strKeyword) + "|" + Utf8(m_find.m_FindSpec) + "|" + Utf8(m_find.m_Path);
    }
    std::string Reloaded(const std::vector<BYTE>& b) {
        m_list->ResetContent();
        m_find = CTagFindDef();
        EXPECT_EQ(CTagFile::TAG_OK, CTagFile::Load(b.data(), b.size(), *m_list, m_find));
        return Texts();
    }
};

// Saved under one table, a tag file means the same files under a table that
// was lost, rebuilt in another order, or belongs to another profile.
TEST_F(TagFileStandinTest, ATagFileReadsWithTheMeaningsOfItsOwnCodes) {
    MakeNamedResult();
    const std::string want = Texts();
    ASSERT_NE(std::string::npos, want.find("café.txt")) << want;
    const auto b = Bytes(CTagFile::Store(*m_list, m_find));
    struct Case {
        const char* what;
        std::u32string before; // what the other table holds first
    } cases[] = {
        {"a fresh table", U""},
        {"rebuilt in another order", U"üï𠮷éâ"},
        {"other characters on the codes", U"üñøåÿ"},
    };
    for (const Case& c : cases) {
        testutil::TempDir other;
        if (!c.before.empty()) ASSERT_TRUE(CStandinTable(other / "STANDIN.TXT").Add(c.before));
        SetProgramDir(other.path());
        EXPECT_EQ(want, Reloaded(b)) << c.what;
        // Saved again there, it reads the same back home.
        const auto again = Bytes(CTagFile::Store(*m_list, m_find));
        SetProgramDir(m_dir.path());
        EXPECT_EQ(want, Reloaded(again)) << c.what;
    }
    // Under its own table it reads as written.
    EXPECT_EQ(want, Reloaded(b));
}

// No trailer without stand-in codes; with them, the trailer's records are
// read by kind and length, and a damaged trailer makes the file damaged.
TEST_F(TagFileStandinTest, TheTrailerIsATaggedRecordList) {
    MakeResult();
    const std::string plain = CTagFile::Store(*m_list, m_find);
    MakeNamedResult();
    const std::string named = CTagFile::Store(*m_list, m_find);
    const std::string want = Texts();
    // The trailer follows the find part: the mark, the list's length, records.
    const std::string mark(reinterpret_cast<const char*>(CTagFile::kTrailerMark), sizeof CTagFile::kTrailerMark);
    EXPECT_EQ(std::string::npos, plain.find(mark));
    const size_t at = named.rfind(mark);
    ASSERT_NE(std::string::npos, at);
    const std::string head = named.substr(0, at), trailer = named.substr(at);
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += char(v >> (8 * i));
        return s;
    };
    const size_t records = trailer.size() - mark.size() - 4;
    EXPECT_EQ(le(uint32_t(records), 4), trailer.substr(mark.size(), 4));
    EXPECT_EQ(le(1, 2), trailer.substr(mark.size() + 4, 2));
    const std::string standin = trailer.substr(mark.size() + 4 + 6);
    EXPECT_EQ(0u, standin.size() % 6);
    const std::string unknown = le(77, 2) + le(3, 4) + "xyz";
    auto with = [&](const std::string& recs, const std::string& after = "") {
        return Bytes(head + mark + le(uint32_t(recs.size()), 4) + recs + after);
    };
    const std::string rec = le(1, 2) + le(uint32_t(standin.size()), 4) + standin;
    const std::string firstEntry = standin.substr(0, 6);
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        bool ok;
    } cases[] = {
        {"as written", Bytes(named), true},
        {"an unknown kind before", with(unknown + rec), true},
        {"an unknown kind after, bytes after the list", with(rec + unknown, "junk"), true},
        {"an empty record of the kind", with(le(1, 2) + le(0, 4) + rec), true},
        {"the list's length past the end", Bytes(head + mark + le(uint32_t(rec.size() + 1), 4) + rec), false},
        {"a record's length past the list", with(le(1, 2) + le(uint32_t(standin.size() + 6), 4) + standin), false},
        {"a record cut in its head", with(rec + le(1, 2)), false},
        {"an entry cut", with(le(1, 2) + le(5, 4) + firstEntry.substr(0, 5)), false},
        {"a code twice", with(le(1, 2) + le(12, 4) + firstEntry + firstEntry), false},
        {"a code that is no free one", with(le(1, 2) + le(6, 4) + le(0x82A0, 2) + le(0xE9, 4)), false},
        {"a character that needs no code", with(le(1, 2) + le(6, 4) + firstEntry.substr(0, 2) + le('a', 4)), false},
        {"the mark cut", Bytes(head + mark.substr(0, 5)), true}, // no trailer begins there
    };
    for (const Case& c : cases) {
        MakeResult();
        const std::string before = State();
        const CTagFile::Result r = CTagFile::Load(c.bytes.data(), c.bytes.size(), *m_list, m_find);
        EXPECT_EQ(c.ok ? CTagFile::TAG_OK : CTagFile::TAG_FORM, r) << c.what;
        if (!c.ok) EXPECT_EQ(before, State()) << c.what;
    }
    // A record that means the file's codes is taken under another table.
    testutil::TempDir other;
    ASSERT_TRUE(CStandinTable(other / "STANDIN.TXT").Add(U"üñøåÿ"));
    SetProgramDir(other.path());
    EXPECT_EQ(want, Reloaded(with(unknown + rec, "junk")));
    SetProgramDir(m_dir.path());
}

// A table that cannot take the file's characters refuses the file with its
// message rather than read other characters for them.
TEST_F(TagFileStandinTest, ATableThatCannotTakeTheCharactersRefusesTheFile) {
    MakeNamedResult();
    const auto b = Bytes(CTagFile::Store(*m_list, m_find));
    testutil::TempDir other;
    std::u32string rare;
    for (size_t i = 0; i < CStandinTable::kCapacity; ++i) rare += char32_t(0x2A000 + i);
    ASSERT_TRUE(CStandinTable(other / "STANDIN.TXT").Add(rare));
    SetProgramDir(other.path());
    MakeResult();
    const std::string before = State();
    EXPECT_EQ(CTagFile::TAG_STANDIN, CTagFile::Load(b.data(), b.size(), *m_list, m_find));
    EXPECT_TRUE(WasShown(710));
    EXPECT_EQ(before, State());
    SetProgramDir(m_dir.path());
}

} // namespace
