// SPDX-License-Identifier: GPL-3.0-or-later
// The find dialog's search state and the file conditions: histories,
// validation, the profile sections, the tag-file fields, the date texts and
// the presets.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "platform/archive.h"
#include "platform/drivemap.h"
#include "platform/profile.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "search/findstate.h"
#include "testutil/testutil.h"

using testutil::TempDir;

namespace {

// GoogleTest builds a new fixture object for each test, so home is a new directory every time and
// no test sees a profile written by another. The program directory, the drive map, the profile
// cache and the scripted answers live outside the object, which is why SetUp has to reset them.
class FindStateTest : public testing::Test {
protected:
    void SetUp() override {
        SetProgramDir(home.path());
        // The cache outlives a change of program directory, so without this flush a test could
        // read values cached from the previous test's profile.
        FlushProfileCache();
        // Mapping a drive to the host root lets HostToDos express any absolute host path,
        // including the temporary directories and the current directory.
        SetDriveMap({{2, "/"}});
        ClearScriptedAnswers();
    }
    void TearDown() override { ClearScriptedAnswers(); }
    // Reads the file itself rather than going through the profile functions, so a test sees only
    // what has really been written out.
    std::string Ini() const { return testutil::readFile(home / "KORVEL.INI"); }
    // The file is replaced behind the profile functions' back, so the cache has to be dropped
    // before a dialog is constructed from it.
    void WriteIni(const std::string& text) {
        testutil::writeFile(home / "KORVEL.INI", text);
        FlushProfileCache();
    }
    TempDir home;
};

// Only trailing empty slots are trimmed. A gap between two entries stays in the result as an empty
// string, so comparing against a gapless list also checks that the history is packed.
std::vector<std::string> Slots(const CFindDlg& d, CFindDlg::History h) {
    std::vector<std::string> v;
    for (int i = 0; i < CFindDlg::HISTORY_SIZE; ++i) v.push_back(d.GetHistory(h, i).str());
    while (!v.empty() && v.back().empty()) v.pop_back();
    return v;
}

TEST_F(FindStateTest, HistoryKeepsDistinctTextsMostRecentFirst) {
    CFindDlg d;
    for (int i = 0; i < CFindDlg::HISTORY_SIZE; ++i) d.HistorySlot(CFindDlg::HIST_STR, i).Empty();
    // Each add goes to the front, so the last text added, f, ends up in slot 0 and the first, a,
    // in slot 5.
    for (const char* k : {"a", "b", "c", "d", "e", "f"}) d.AddFindStrSpec(k);
    EXPECT_EQ((std::vector<std::string>{"f", "e", "d", "c", "b", "a"}), Slots(d, CFindDlg::HIST_STR));
    d.AddFindStrSpec("f"); // slot 0 again: no change
    d.AddFindStrSpec("");  // ignored
    EXPECT_EQ((std::vector<std::string>{"f", "e", "d", "c", "b", "a"}), Slots(d, CFindDlg::HIST_STR));
    d.AddFindStrSpec("a"); // slot 5 moves to the front, 0-4 shift down
    EXPECT_EQ((std::vector<std::string>{"a", "f", "e", "d", "c", "b"}), Slots(d, CFindDlg::HIST_STR));
    d.AddFindStrSpec("A"); // case matters
    EXPECT_EQ("A", d.GetHistory(CFindDlg::HIST_STR, 0).str());
    EXPECT_EQ("a", d.GetHistory(CFindDlg::HIST_STR, 1).str());

    // 21 distinct entries at most; the 22nd drops the oldest.
    for (int i = 0; i < CFindDlg::HISTORY_SIZE; ++i) d.HistorySlot(CFindDlg::HIST_STR, i).Empty();
    // k0 to k21 are 22 texts for 21 slots. The last add puts k21 in slot 0 and pushes k0 out,
    // which leaves k1 in the last slot.
    for (int i = 0; i < 22; ++i) d.AddFindStrSpec(("k" + std::to_string(i)).c_str());
    std::vector<std::string> v = Slots(d, CFindDlg::HIST_STR);
    // This has to be an ASSERT, because front and back on an empty vector are undefined.
    ASSERT_EQ(21u, v.size());
    EXPECT_EQ("k21", v.front());
    EXPECT_EQ("k1", v.back());
}

TEST_F(FindStateTest, AreaHistoryNeverTakesTheNarrowingMarker) {
    CFindDlg d;
    // The constructor has already put the current directory in slot 0, so the check is that the
    // slot stays unchanged, not that it is empty.
    const std::string before = d.GetHistory(CFindDlg::HIST_PATH, 0).str();
    d.AddFindPathSpec(CFindDlg::NarrowMarker());
    d.AddFindPathSpec("");
    EXPECT_EQ(before, d.GetHistory(CFindDlg::HIST_PATH, 0).str());
    // Adding a pattern also makes it the dialog's current pattern text, not just a history entry.
    d.AddFindFileSpec("*.cpp");
    EXPECT_STREQ("*.cpp", d.m_strFile.Data());
    EXPECT_EQ("*.cpp", d.GetHistory(CFindDlg::HIST_FILE, 0).str());
}

TEST_F(FindStateTest, FreshProfileGivesTheDefaults) {
    CFindDlg d;
    EXPECT_EQ(1, d.m_fSubDir);
    EXPECT_EQ(0, d.m_fArc);
    EXPECT_EQ(0, d.m_fMetaChars);
    // -1 stands for no search method chosen; FGoFind then leaves the current selection alone.
    EXPECT_EQ(-1, d.m_iStrSpec);
    EXPECT_EQ(1, d.m_iHitPos);
    EXPECT_EQ(1, d.m_fHitLine);
    EXPECT_STREQ("", d.m_strKeyword.Data());
    EXPECT_STREQ("*.txt", d.m_strFile.Data()) << "the default pattern";
    EXPECT_TRUE(Slots(d, CFindDlg::HIST_FILE).empty()) << "the default is not entered into the history";
    // The area history holds the current directory in its own case (folders
    // may differ only in case), with a backslash.
    const std::string path = d.m_strPath.Data();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ('\\', path.back());
    EXPECT_EQ(path, d.GetHistory(CFindDlg::HIST_PATH, 0).str());
    // The expected text is built independently of the dialog. A drive root already ends in a
    // backslash, so one is appended only where it is missing.
    std::string cwd;
    ASSERT_TRUE(HostToDos(std::filesystem::current_path().string(), cwd));
    if (cwd.empty() || cwd.back() != '\\') cwd += '\\';
    EXPECT_EQ(cwd, path);
}

TEST_F(FindStateTest, ProfileSectionRoundTrip) {
    // The section is made awkward on purpose: Str0 is empty, the pattern has mixed case, the two
    // areas differ in the case of their drive letter, and fArc is on.
    WriteIni("[FindDlg]\nfSubDir=0\nfArc=1\nfMetaChars=1\nStr0=\nStr1=second\nStr2=third\n"
             "File0=*.TXT;*.Doc\nPath0=C:\\Work\\\nPath1=c:\\other\\\n");
    {
        // The destructor writes the section, so the dialog sits in its own block; the file is read
        // only after the block has closed.
        CFindDlg d;
        EXPECT_EQ(0, d.m_fSubDir);
        EXPECT_EQ(0, d.m_fArc) << "archive search never starts on";
        EXPECT_EQ(1, d.m_fMetaChars);
        EXPECT_EQ((std::vector<std::string>{"second", "third"}), Slots(d, CFindDlg::HIST_STR))
            << "empty keys are skipped and the history packed";
        EXPECT_STREQ("second", d.m_strKeyword.Data());
        EXPECT_EQ((std::vector<std::string>{"*.txt;*.doc"}), Slots(d, CFindDlg::HIST_FILE));
        EXPECT_STREQ("*.txt;*.doc", d.m_strFile.Data());
        // Patterns are lower-cased, areas keep their case.
        EXPECT_EQ((std::vector<std::string>{"C:\\Work\\", "c:\\other\\"}), Slots(d, CFindDlg::HIST_PATH));
        EXPECT_STREQ("C:\\Work\\", d.m_strPath.Data());
        // The history holds the text in the encoding sj() produces, while the file is later
        // searched for the plain literal. Writing therefore converts the text, and loading it into
        // the second dialog must convert it back.
        d.AddFindStrSpec(testutil::sj("日本語").c_str());
        d.m_fSubDir = 1;
    } // written here
    const std::string ini = Ini();
    EXPECT_NE(std::string::npos, ini.find("fSubDir=1"));
    EXPECT_NE(std::string::npos, ini.find("Str0=日本語"));
    // second was loaded into slot 0 although its key was Str1. The new text pushed it back to slot
    // 1, so the keys on disk follow the packed order and not the numbering they were read from.
    EXPECT_NE(std::string::npos, ini.find("Str1=second"));
    EXPECT_NE(std::string::npos, ini.find("Str2=third"));
    CFindDlg again;
    EXPECT_EQ(1, again.m_fSubDir);
    EXPECT_EQ((std::vector<std::string>{testutil::sj("日本語"), "second", "third"}), Slots(again, CFindDlg::HIST_STR));
    EXPECT_EQ((std::vector<std::string>{"C:\\Work\\", "c:\\other\\"}), Slots(again, CFindDlg::HIST_PATH));
}

TEST_F(FindStateTest, FileConditionKindsPersist) {
    {
        CFileSpecDlg f;
        EXPECT_EQ(0x08 | 0x10, f.GetIAttr()) << "documents and others by default";
        // All five kinds are flipped from their defaults, so the mask must change from 0x18 to
        // 0x07. A kind that was not stored would come back with its default and show up in the
        // sum.
        f.m_fSysFile = 1;
        f.m_fHideFile = 1;
        f.m_fProgFile = 1;
        f.m_fDocFile = 0;
        f.m_fOtherFile = 0;
    }
    CFileSpecDlg g;
    EXPECT_EQ(0x01 | 0x02 | 0x04, g.GetIAttr());
    EXPECT_EQ(0, g.m_iDateMode) << "the date condition is not stored";
}

TEST_F(FindStateTest, ValidationBuildsTheSearchDefinition) {
    // An empty pattern becomes *.*, and the narrowing marker becomes an empty area in the
    // definition. noKeyword is the flag expected for an empty keyword.
    struct Case {
        const char* keyword;
        const char* file;
        std::string path;
        int noKeyword;
        const char* spec;
        const char* area;
    };
    const Case cases[] = {
        {"", "", "C:\\Work\\", 1, "*.*", "C:\\Work\\"}, // the area keeps its case, patterns do not
        {"word", "*.TXT;*.H", "c:\\a\\", 0, "*.txt;*.h", "c:\\a\\"},
        {"x", "*.c", CFindDlg::NarrowMarker(), 0, "*.c", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        // Each dialog saves its state when it is destroyed and the next one loads it, so every
        // field that matters here is set explicitly instead of relying on defaults.
        CFindDlg d;
        d.m_strKeyword = c.keyword;
        d.m_strFile = c.file;
        d.m_strPath = c.path.c_str();
        d.m_fMetaChars = 0;
        ASSERT_TRUE(d.FValidFindSpec());
        EXPECT_EQ(c.noKeyword, d.m_fNoKeyword);
        EXPECT_STREQ(c.spec, d.m_FindSpec.Data());
        EXPECT_STREQ(c.area, d.m_Path.m_strPath.Data());
    }
}

TEST_F(FindStateTest, ChosenSearchMethodBecomesCurrent) {
    CFindDlg d;
    d.m_strKeyword = "x";
    // A selection other than the one chosen later, so that both outcomes can be told apart: -1
    // must keep the 2, and 1 must replace it.
    d.m_StrSpec.m_iSel = 2;
    d.m_iStrSpec = -1; // nothing chosen
    ASSERT_TRUE(d.FGoFind());
    EXPECT_EQ(2, d.m_StrSpec.m_iSel);
    d.m_iStrSpec = 1;
    ASSERT_TRUE(d.FGoFind());
    EXPECT_EQ(1, d.m_StrSpec.m_iSel);
}

TEST_F(FindStateTest, AreaChoiceAndNarrowingState) {
    CFindDlg d;
    d.SetAreaText("C:\\Data\\");
    EXPECT_STREQ("C:\\Data\\", d.m_strPath.Data());
    // With TRUE the answer is -1 whichever area text is set. With FALSE it tells whether the area
    // text is the narrowing marker: 0 for a folder, 1 for the marker.
    EXPECT_EQ(-1, d.GetNarrowState(TRUE)) << "nothing to narrow yet";
    EXPECT_EQ(0, d.GetNarrowState(FALSE));
    d.SetAreaText(CFindDlg::NarrowMarker());
    EXPECT_EQ(1, d.GetNarrowState(FALSE));
    EXPECT_EQ(-1, d.GetNarrowState(TRUE));
}

TEST_F(FindStateTest, EmptyKeywordNeedsNoCompilationEvenWithMetacharacters) {
    CFindDlg d;
    d.m_strKeyword = "";
    d.m_fMetaChars = 1;
    EXPECT_TRUE(d.FValidFindSpec()) << "no keyword logic object exists here, and none is needed";
    EXPECT_EQ(1, d.m_fNoKeyword);
}

TEST_F(FindStateTest, TagFieldsRoundTripWithoutTheArchiveFlag) {
    CArchive out;
    {
        CFindDlg d;
        d.m_strKeyword = "needle";
        d.m_FindSpec = "*.txt;*.doc";
        d.m_Path = "c:\\data\\";
        d.m_fSubDir = 0;
        d.m_fNoKeyword = 0;
        // Set so that the byte comparison would reveal the archive flag if it were ever written to
        // the record.
        d.m_fArc = 1;
        d.Serialize(out);
    }
    // Each text is stored as one length byte followed by its characters, so the three texts take 7
    // + 12 + 9 = 28 bytes. The flags follow low byte first and bring the record to 34 bytes. In
    // the expected literal, the string is split after \x08 because the c that follows is a hex
    // digit and would be taken into the escape.
    const std::vector<BYTE> bytes = out.Buffer();
    // keyword, patterns, area, then three 16-bit flags
    const std::string expect = std::string("\x06needle\x0b*.txt;*.doc\x08" "c:\\data\\", 1 + 6 + 1 + 11 + 1 + 8) +
                               std::string("\0\0\0\0\1\0", 6);
    EXPECT_EQ(expect, std::string(bytes.begin(), bytes.end()));

    CFindDlg d;
    for (int i = 0; i < CFindDlg::HISTORY_SIZE; ++i) d.HistorySlot(CFindDlg::HIST_FILE, i).Empty();
    // Switched on beforehand, so that the 0 checked below proves that loading clears the flag
    // rather than leaving it untouched.
    d.m_fArc = 1;
    CArchive in(bytes.data(), bytes.size());
    d.Serialize(in);
    EXPECT_STREQ("needle", d.m_strKeyword.Data());
    EXPECT_STREQ("*.txt;*.doc", d.m_FindSpec.Data());
    EXPECT_STREQ("c:\\data\\", d.m_Path.m_strPath.Data());
    EXPECT_EQ(0, d.m_fSubDir);
    EXPECT_EQ(0, d.m_fArc);
    // Loading a record also enters its three texts at the front of their histories, as if they had
    // been typed.
    EXPECT_EQ("needle", d.GetHistory(CFindDlg::HIST_STR, 0).str());
    EXPECT_EQ("*.txt;*.doc", d.GetHistory(CFindDlg::HIST_FILE, 0).str());
    EXPECT_EQ("c:\\data\\", d.GetHistory(CFindDlg::HIST_PATH, 0).str());

    // A truncated record changes nothing.
    CFindDlg e;
    e.m_strKeyword = "kept";
    // 31 of the 34 bytes remain: all three texts and the first flag are whole, and the second flag
    // is cut in half. The failure comes after the keyword was readable, so loading must not assign
    // any member until the whole record is in.
    CArchive cut(bytes.data(), bytes.size() - 3);
    EXPECT_THROW(e.Serialize(cut), CArchiveException);
    EXPECT_STREQ("kept", e.m_strKeyword.Data());
}

// Builds the expected value from calendar numbers in local time. struct tm counts years from 1900
// and months from 0, so July 1995 becomes tm_year 95 and tm_mon 6. The seconds stay 0.
TIME32 Local(int y, int mo, int d, int h, int mi) {
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    // -1 lets mktime decide whether summer time applies. The zero from the initialiser would mean
    // standard time and shift summer dates by an hour in zones that have it.
    t.tm_isdst = -1;
    return (TIME32)mktime(&t);
}

TEST_F(FindStateTest, DateTextsReadWithAnySeparator) {
    struct Case {
        const char* date;
        const char* time;
        BOOL end;
        TIME32 expect;
    };
    // An empty time means the start of the day, or 23:59 when end is set. A lone 9 is nine
    // o'clock, and anything after the third number of a date is ignored. A result of 0 means no
    // limit, while dates before 1970 give negative values that are still real limits.
    const Case cases[] = {
        {"1995/07/09", "10:30", FALSE, Local(1995, 7, 9, 10, 30)},
        {"1995-7-9", "10:30", FALSE, Local(1995, 7, 9, 10, 30)},
        {"1995.07.09", "10.30", FALSE, Local(1995, 7, 9, 10, 30)},
        {"95/07/09", "", FALSE, Local(1995, 7, 9, 0, 0)},
        {"95/07/09", "", TRUE, Local(1995, 7, 9, 23, 59)},
        {"69/01/01", "1:2", FALSE, Local(1969, 1, 1, 1, 2)},
        {"38/01/01", "0:0", FALSE, Local(2038, 1, 1, 0, 0)},
        {"68/12/31", "0:0", FALSE, 0}, // 2068 is beyond the 32-bit time: no limit
        {"05/01/02", "12:00", FALSE, Local(2005, 1, 2, 12, 0)},
        {"2024/2/29 extra 7", "9", FALSE, Local(2024, 2, 29, 9, 0)},
        {"", "10:00", FALSE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.time);
        EXPECT_EQ(c.expect, CFileSpecDlg::TimeFromTexts(c.date, c.time, c.end));
    }
    // Two-digit years turn over between 68 and 69: 69 to 99 belong to the 1900s and 0 to 68 to the
    // 2000s. A four-digit year passes through unchanged.
    EXPECT_EQ(1969, CFileSpecDlg::CompleteYear(69));
    EXPECT_EQ(2000, CFileSpecDlg::CompleteYear(0));
    EXPECT_EQ(1999, CFileSpecDlg::CompleteYear(99));
    EXPECT_EQ(2068, CFileSpecDlg::CompleteYear(68));
    EXPECT_EQ(1950, CFileSpecDlg::CompleteYear(1950));
}

TEST_F(FindStateTest, ADateTextIsOneTheReadingTakesAsACalendarDate) {
    struct Case {
        const char* date;
        BOOL taken;
    };
    // A date needs three numbers, with the month from 1 to 12 and the day no higher than 31. So
    // 7/9 fails for lack of a third number, and 1995..09 because its middle is empty.
    const Case cases[] = {
        {"95/07/09", TRUE},   {"1995-7-9", TRUE}, {"1995.07.09", TRUE}, {"1995 7 9", TRUE},
        {"2024/2/29 x", TRUE}, {"tomorrow", FALSE}, {"", FALSE},         {"7/9", FALSE},
        {"1995.13.01", FALSE}, {"1995.0.9", FALSE}, {"95/07/32", FALSE},  {"1995..09", FALSE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.taken, CFileSpecDlg::FDateText(c.date)) << c.date;
        // Whatever it takes, the reading gives a time for.
        if (c.taken) {
            // TimeFromTexts returns 0 for no limit, so an accepted date that gave 0 would silently
            // drop the condition the user typed.
            EXPECT_NE(0, CFileSpecDlg::TimeFromTexts(c.date, "", FALSE)) << c.date;
        }
    }
}

TEST_F(FindStateTest, TextsTooLongForTheSearchAreRefusedWithTheirMessage) {
    // The byte limit is exclusive: a text of MAX_TEXT_BYTES bytes is refused, and one byte less
    // passes.
    const std::string limit(CFindDlg::MAX_TEXT_BYTES, 'a'), below(CFindDlg::MAX_TEXT_BYTES - 1, 'a');
    std::string wide; // 255 double-byte characters are 510 bytes
    // The two bytes form one Shift-JIS character. 255 of them reach the keyword's character limit
    // while taking 510 bytes, which shows that keywords are counted in characters and not bytes.
    for (int i = 0; i < CFindDlg::MAX_KEYWORD_CHARS; ++i) wide += "\x82\xA0";
    struct Case {
        const char* what;
        std::string keyword, file, path;
        UINT id;
    };
    // An id of 0 means accepted. The last keyword breaks both limits and must report 683, so the
    // byte check takes precedence over the character check that gives 684.
    const std::vector<Case> cases = {
        {"all short", "abc", "*.txt", "c:\\w\\", 0},
        {"255 double-byte characters", wide, "", "", 0},
        {"256 characters", wide + "a", "", "", 684},
        {"patterns below the limit", "", below, "", 0},
        {"patterns at the limit", "", limit, "", 683},
        {"area at the limit", "", "", limit, 683},
        {"keyword at the byte limit", limit, "", "", 683},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.id, CFindDlg::CheckTexts(c.keyword.c_str(), c.file.c_str(), c.path.c_str())) << c.what;
    // Null texts are accepted just like empty ones.
    EXPECT_EQ(0u, CFindDlg::CheckTexts(nullptr, nullptr, nullptr));
    // The message names the limit the check applies.
    EXPECT_EQ(0u, std::string(LoadStringRes(684)).find(std::to_string(CFindDlg::MAX_KEYWORD_CHARS)));
    EXPECT_NE(nullptr, LoadStringRes(683));
}

TEST_F(FindStateTest, AnAreaThatIsGoneIsRefusedWithItsMessage) {
    TempDir tree;
    std::filesystem::create_directories(tree / "there");
    std::string there;
    // The converted path has no trailing backslash; the cases add one where they need it.
    ASSERT_TRUE(HostToDos(tree / "there", there));
    struct Case {
        const char* what;
        std::string area;
        UINT id;
    };
    const std::vector<Case> cases = {
        {"a folder that is there", there + "\\", 0},
        {"the same without its backslash", there, 0},
        {"a folder that is not there", there + "\\gone\\", 663},
        {"no area (the current folder)", "", 0},
        {"the narrowing marker", CFindDlg::NarrowMarker(), 0},
    };
    for (const Case& c : cases) {
        CFindDlg d;
        d.m_strKeyword = "";
        d.m_strPath = c.area.c_str();
        // Validation succeeds even for a missing folder. It only builds the search definition, and
        // CheckArea then reports on the area separately, so callers need both steps in this order.
        ASSERT_TRUE(d.FValidFindSpec()) << c.what;
        EXPECT_EQ(c.id, d.CheckArea()) << c.what;
    }
    // The name exists on disk, so this separates a check for a folder from a mere check that
    // something is there.
    testutil::writeFile(tree / "there/file.txt", "x");
    CFindDlg d;
    d.m_strPath = (there + "\\file.txt\\").c_str();
    ASSERT_TRUE(d.FValidFindSpec());
    EXPECT_EQ(663u, d.CheckArea()); // a file is no area
}

TEST_F(FindStateTest, PresetsCoverTheirDaysAndReadBack) {
    const time_t wednesday = Local(2025, 6, 11, 15, 20); // a Wednesday afternoon
    struct Case {
        const char* what;
        // A pointer to member lets one loop run every preset with the same clock value.
        void (CFileSpecDlg::*preset)(time_t);
        int mode;
        TIME32 from, to;
    };
    // The week starts on Sunday, here 8 June, and ends with today rather than the coming Saturday.
    // The afternoon hour of the clock must not show in any of the limits.
    const Case cases[] = {
        {"today", &CFileSpecDlg::SetToday, 1, Local(2025, 6, 11, 0, 0), Local(2025, 6, 11, 23, 59)},
        {"yesterday", &CFileSpecDlg::SetYesterday, 2, Local(2025, 6, 10, 0, 0), Local(2025, 6, 10, 23, 59)},
        {"this week", &CFileSpecDlg::SetThisWeek, 3, Local(2025, 6, 8, 0, 0), Local(2025, 6, 11, 23, 59)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFileSpecDlg f;
        (f.*c.preset)(wednesday);
        EXPECT_EQ(c.mode, f.m_iDateMode);
        EXPECT_STREQ("00:00", f.m_strFromTime.c_str());
        EXPECT_STREQ("23:59", f.m_strToTime.c_str());
        // Confirming reads the texts back: whole days.
        f.TimesFromTexts();
        EXPECT_EQ(c.from, f.GetFromTime());
        EXPECT_EQ(c.to, f.GetGoTime());
    }
    CFileSpecDlg sunday;
    // Sunday is the first day of the week, so the start must be the same day and not seven days
    // earlier.
    sunday.SetThisWeek(Local(2025, 6, 8, 9, 0));
    sunday.TimesFromTexts();
    EXPECT_EQ(Local(2025, 6, 8, 0, 0), sunday.GetFromTime()) << "on a Sunday the week is that day";
    EXPECT_STREQ("25/06/08", sunday.m_strFromDate.c_str());
}

TEST_F(FindStateTest, ConfirmingChecksKindsAndTheTypedWindow) {
    const time_t now = Local(2025, 6, 11, 12, 0);
    struct Case {
        const char* what;
        bool noKinds;
        int mode;
        const char* fromDate;
        const char* toDate;
        UINT message;
    };
    // Mode 4 is the typed window. An end without a start is refused, yet leaving both dates empty
    // is accepted. With mode 0 the dates are not looked at, so a start in the future does no harm
    // there.
    const Case cases[] = {
        {"no kind ticked", true, 0, "", "", 632},
        {"start in the future", false, 4, "25/07/01", "25/07/02", 651},
        {"start missing", false, 4, "", "25/06/01", 652},
        {"both dates empty", false, 4, "", "", 0},
        {"a past window", false, 4, "25/06/01", "25/06/05", 0},
        {"future start without a date condition", false, 0, "30/01/01", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFileSpecDlg f;
        // The kinds are loaded from the profile, which the previous pass has saved, so all five
        // are set here to make the outcome depend on the case alone.
        f.m_fSysFile = f.m_fHideFile = f.m_fProgFile = f.m_fOtherFile = 0;
        f.m_fDocFile = c.noKinds ? 0 : 1;
        f.m_iDateMode = (int16_t)c.mode;
        f.m_strFromDate = c.fromDate;
        f.m_strToDate = c.toDate;
        // Takes the backup that marks an edit in progress. A successful FConfirm drops it, while a
        // refused one keeps it so that the user can still correct the input or cancel.
        f.BeginEdit();
        testutil::MessageCapture boxes;
        EXPECT_EQ(c.message == 0, f.FConfirm(now) != 0);
        EXPECT_EQ(c.message ? std::string(LoadStringRes(c.message)) : std::string(), boxes.last());
        EXPECT_EQ(c.message != 0, f.m_pBackup != nullptr) << "the dialog stays open";
    }
    CFileSpecDlg none;
    none.m_iDateMode = 0;
    // Stored times count only while a date mode is active: with mode 0 both getters return 0,
    // meaning no limit, whatever these fields hold.
    none.m_timeFrom = 100;
    none.m_timeTo = 200;
    EXPECT_EQ(0, none.GetFromTime());
    EXPECT_EQ(0, none.GetGoTime());
}

TEST_F(FindStateTest, CancelRestoresEverything) {
    CFileSpecDlg f;
    f.m_fDocFile = 1;
    f.m_iDateMode = 0;
    // The snapshot is taken here. Everything changed from this point on is undone by CancelEdit,
    // including the texts that PrepareTexts fills in by itself.
    f.BeginEdit();
    f.PrepareTexts(Local(2025, 6, 11, 12, 0));
    EXPECT_STREQ("25/06/11", f.m_strFromDate.c_str());
    f.m_fDocFile = 0;
    f.m_fSysFile = 1;
    f.OnChangeTimeCtr();
    EXPECT_EQ(4, f.m_iDateMode) << "typing switches to the typed window";
    f.m_strToDate = "99/1/1";
    f.CancelEdit();
    EXPECT_EQ(1, f.m_fDocFile);
    EXPECT_EQ(0, f.m_fSysFile);
    EXPECT_EQ(0, f.m_iDateMode);
    EXPECT_STREQ("", f.m_strToDate.c_str());
    EXPECT_EQ(0, f.m_timeFrom);
    // CancelEdit also gives up the backup, which ends the edit.
    EXPECT_EQ(nullptr, f.m_pBackup);
}

TEST_F(FindStateTest, AFailingProfileWriteOffersAbortRetryIgnore) {
    struct Case {
        const char* what;
        // The scripted answers are used up one box at a time. Every Retry attempts the write again
        // and brings up another box, so two retries and an abort make three, while Abort and
        // Ignore each end it after one.
        std::vector<int> answers;
        int boxes;
    };
    const Case cases[] = {
        {"abort", {IDABORT}, 1},
        {"retry, then abort", {IDRETRY, IDRETRY, IDABORT}, 3},
        {"ignore", {IDIGNORE}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Held by pointer so that the destructor, which does the writing, can be run at a chosen
        // moment. The dialog is built while the program directory still works, so only the save
        // fails.
        auto d = std::make_unique<CFindDlg>();
        // A program directory below a plain file can never be written.
        testutil::writeFile(home / "plain", "x");
        SetProgramDir(home / "plain/sub");
        FlushProfileCache();
        testutil::MessageCapture boxes(c.answers, IDABORT);
        // The failing write happens here, while the capture is already in place to answer its
        // boxes.
        d.reset();
        EXPECT_EQ((size_t)c.boxes, boxes.count());
        EXPECT_EQ(std::string(LoadStringRes(626)), boxes.last());
        // The mask leaves only the button set, so an icon or default-button flag would not matter.
        // The check for an empty list avoids calling back on it when no box appeared.
        EXPECT_EQ((UINT)MB_ABORTRETRYIGNORE, boxes.types().empty() ? 0u : boxes.types().back() & MB_TYPEMASK);
        // Puts the working directory back so that the next pass can load its dialog normally; the
        // flush drops whatever was cached for the unusable path.
        SetProgramDir(home.path());
        FlushProfileCache();
    }
}

// Only the keys changed since they were read are written: a change of a
// history alone still shows that the profile cannot be saved.
TEST_F(FindStateTest, AFailingWriteOfAHistoryAloneIsShown) {
    { CFindDlg first; } // every key in the file
    auto d = std::make_unique<CFindDlg>();
    d->HistorySlot(CFindDlg::HIST_STR, 0) = "new keyword";
    testutil::writeFile(home / "plain", "x");
    SetProgramDir(home / "plain/sub");
    FlushProfileCache();
    testutil::MessageCapture boxes({IDIGNORE}, IDABORT);
    d.reset();
    EXPECT_EQ(1u, boxes.count());
    EXPECT_EQ(std::string(LoadStringRes(626)), boxes.last());
    SetProgramDir(home.path());
    FlushProfileCache();
}

} // namespace

// Two programs hold the find dialog's state at once; each changes settings
// of its own and writes its state back whole when it ends: the changes of
// both are kept, the other's histories included.
TEST_F(FindStateTest, TwoProgramsEndingKeepEachOthersChanges) {
    { CFindDlg first; } // every key in the file, as after a first run
    auto a = std::make_unique<CFindDlg>(), b = std::make_unique<CFindDlg>();
    a->m_fSubDir = 0;
    a->m_FileSpecDlg.m_fSysFile = 1;
    b->m_fMetaChars = 1;
    b->m_FileSpecDlg.m_fDocFile = 0;
    b->HistorySlot(CFindDlg::HIST_STR, 0) = "kept keyword";
    b.reset();
    a.reset();
    CFindDlg after;
    EXPECT_EQ(0, after.m_fSubDir);
    EXPECT_EQ(1, after.m_FileSpecDlg.m_fSysFile);
    EXPECT_EQ(1, after.m_fMetaChars);
    EXPECT_EQ(0, after.m_FileSpecDlg.m_fDocFile);
    EXPECT_EQ("kept keyword", after.GetHistory(CFindDlg::HIST_STR, 0).str());
}
