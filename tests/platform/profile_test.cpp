// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/codepage.h"
#include "platform/profile.h"
#include "testutil/testutil.h"

using testutil::readFile;
using testutil::sj;
using testutil::writeFile;

namespace {

class Profile : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramDir(m_dir / "home");
        FlushProfileCache();
    }
    void TearDown() override {
        SetProgramDir("");
        FlushProfileCache();
    }
    std::string ini() const { return m_dir / "home/KORVEL.INI"; }
    std::string get(const char* section, const char* key, const char* def = "<none>") {
        return GetProfileString("KORVEL.INI", section, key, def);
    }
    testutil::TempDir m_dir;
};

} // namespace

TEST_F(Profile, ReadsHandEditedFiles) {
    writeFile(ini(),
              "\xEF\xBB\xBF; settings\n"
              "loose=before any section\n"
              "[FindOption]\n"
              "  fSound =  0  \r\n"
              "fsound=1\n"
              "Editer=\n"
              "Path0=c:\\work\\\n"
              "\xFF\xFE broken=1\n"
              "emoji=a\xF0\x9F\x98\x80\n"
              "noequals\n"
              "[ general ]\n"
              "Left=12\n"
              "名前=値\n"
              "[\xC3]\n"
              "hidden=1\n"
              "[findoption]\n"
              "later=2\n"
              "fSound=9\n");
    struct Case { const char* section; const char* key; std::string expected; };
    const std::vector<Case> cases = {
        {"FindOption", "fSound", "0"},          // spaces around key and value trimmed, CR dropped
        {"FINDOPTION", "FSOUND", "0"},          // no regard to case; first occurrence wins
        {"FindOption", "Editer", ""},           // an empty value is a value
        {"FindOption", "Path0", "c:\\work\\"},
        {"FindOption", "broken", "<none>"},     // a line that is not UTF-8 reads as missing
        {"FindOption", "noequals", "<none>"},
        {"FindOption", "loose", "<none>"},      // lines before the first section belong to none
        {"FindOption", "later", "2"},           // a section written twice is one section
        {"General", "left", "12"},
        {"General", "hidden", "<none>"},        // keys below an unreadable header are not General's
        {"General", "名前", "<none>"},           // asked in UTF-8: no match
        {"Missing", "x", "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, get(c.section, c.key)) << c.section << "/" << c.key;
    EXPECT_EQ(sj("値"), get("General", sj("名前").c_str()));
    EXPECT_EQ("dflt", GetProfileString("NONE.INI", "a", "b", "dflt"));
    EXPECT_EQ("", GetProfileString("NONE.INI", "a", "b", nullptr));
    // A value with no CP932 form reads with stand-in codes.
    std::string emoji;
    EXPECT_TRUE(Cp932ToUtf8(get("FindOption", "emoji"), emoji));
    EXPECT_EQ(0u, emoji.find("a\xF0\x9F")) << emoji;
    EXPECT_EQ((std::vector<std::string>{"fSound", "Editer", "Path0", "emoji", "later"}),
              GetProfileKeys("KORVEL.INI", "findoption"));
    EXPECT_EQ((std::vector<std::string>{"Left", sj("名前")}), GetProfileKeys("KORVEL.INI", "General"));
    EXPECT_TRUE(GetProfileKeys("KORVEL.INI", "Missing").empty());

    // A key holding a NUL byte could never be asked for: it is not listed.
    writeFile(ini(), std::string("[n]\nk\0x=1\nj=2\n", 14));
    FlushProfileCache();
    EXPECT_EQ((std::vector<std::string>{"j"}), GetProfileKeys("KORVEL.INI", "n"));
}

TEST_F(Profile, IntegersAsWindowsReadsThem) {
    writeFile(ini(), "[s]\na=42\nb=-7\nc=  +15xyz\nd=abc\ne=\nf=0x10\ng=99999999999\nh=-\ni=3 4\n");
    struct Case { const char* key; int expected; };
    for (Case c : {Case{"a", 42}, Case{"b", -7}, Case{"c", 15}, Case{"d", 5}, Case{"e", 5}, Case{"f", 0},
                   Case{"g", 2147483647}, Case{"h", 5}, Case{"i", 3}, Case{"missing", 5}})
        EXPECT_EQ(c.expected, GetProfileInt("KORVEL.INI", "s", c.key, 5)) << c.key;
}

TEST_F(Profile, WritesChangeOnlyWhatTheyMust) {
    const std::string before =
        "; kept comment\r\n"
        "[A]\r\n"
        "x = 1\r\n"
        "\xFF bad line\r\n"
        "x=2\r\n"
        "\r\n"
        "\r\n"
        "[B]\r\n"
        "y=1";
    writeFile(ini(), before);
    ASSERT_TRUE(WriteProfileString("KORVEL.INI", "a", "X", "10"));   // first occurrence, in place
    ASSERT_TRUE(WriteProfileString("KORVEL.INI", "A", "z", ""));     // end of section, before blanks
    ASSERT_TRUE(WriteProfileString("KORVEL.INI", "B", "w", "3"));    // after a last line without break
    ASSERT_TRUE(WriteProfileString("KORVEL.INI", "C", "k", sj("値").c_str())); // new section at the end
    EXPECT_EQ("; kept comment\r\n"
              "[A]\r\n"
              "X=10\r\n"
              "\xFF bad line\r\n"
              "x=2\r\n"
              "z=\r\n"
              "\r\n"
              "\r\n"
              "[B]\r\n"
              "y=1\r\n"
              "w=3\r\n"
              "\r\n"
              "[C]\r\n"
              "k=値\r\n",
              readFile(ini()));
    EXPECT_EQ("10", get("A", "x"));
    EXPECT_EQ("", get("A", "z"));
    EXPECT_EQ(sj("値"), get("c", "K"));

    // Deleting a key removes every copy of it; deleting a section removes all
    // its lines, the blank line in front of the next section included.
    ASSERT_TRUE(WriteProfileString("KORVEL.INI", "A", "x", nullptr));
    EXPECT_EQ("<none>", get("A", "x"));
    ASSERT_TRUE(WriteProfileString("KORVEL.INI", "b", nullptr, nullptr));
    EXPECT_EQ("<none>", get("B", "y"));
    EXPECT_EQ("; kept comment\r\n[A]\r\n\xFF bad line\r\nz=\r\n\r\n\r\n[C]\r\nk=値\r\n", readFile(ini()));
    // Deleting what is not there changes nothing and is no failure.
    ASSERT_TRUE(WriteProfileString("KORVEL.INI", "Q", nullptr, nullptr));
    ASSERT_TRUE(WriteProfileString("KORVEL.INI", "A", "nothing", nullptr));
    EXPECT_EQ("; kept comment\r\n[A]\r\n\xFF bad line\r\nz=\r\n\r\n\r\n[C]\r\nk=値\r\n", readFile(ini()));
}

// A file whose one line is a section header (with bytes after it) behind a byte-order
// mark and without a line break: the key written under it reads back at
// once, not only after the file is read again (the header lost its mark's
// allowance when the line was ended).
TEST_F(Profile, AKeyUnderAMarkedFirstLineReadsBackAtOnce) {
    writeFile(ini(), "\xEF\xBB\xBF[s]\r\x10k =x");
    EXPECT_TRUE(GetProfileKeys("KORVEL.INI", "s").empty());
    ASSERT_TRUE(WriteProfileString("KORVEL.INI", "s", "k", "value"));
    EXPECT_EQ("value", get("s", "k"));
    EXPECT_EQ("\xEF\xBB\xBF[s]\r\x10k =x\nk=value\n", readFile(ini()));
    FlushProfileCache();
    EXPECT_EQ("value", get("s", "k"));
}

TEST_F(Profile, FirstWriteCreatesTheProgramDirectory) {
    SetProgramDir(m_dir / "deep/er/korvel");
    EXPECT_EQ(7, GetProfileInt("KORVEL.INI", "FindOption", "fSound", 7)); // nothing there yet
    ASSERT_TRUE(WriteProfileString("KORVEL.INI", "FindOption", "fSound", "1"));
    EXPECT_EQ("[FindOption]\nfSound=1\n", readFile(m_dir / "deep/er/korvel/KORVEL.INI"));
    // A full host path is used as it is.
    ASSERT_TRUE(WriteProfileString((m_dir / "METASTR.INI").c_str(), "MetaString", "a", "b"));
    EXPECT_EQ("b", GetProfileString((m_dir / "METASTR.INI").c_str(), "MetaString", "a", ""));
}

TEST_F(Profile, RefusedWritesLeaveTheFileAsItWas) {
    writeFile(ini(), "[s]\nk=1\n");
    // Texts that would break the file's lines or have no UTF-8 form.
    EXPECT_FALSE(WriteProfileString("KORVEL.INI", "s", "k", "1\n[t]\nk=2"));
    EXPECT_FALSE(WriteProfileString("KORVEL.INI", "s", "a=b", "1"));
    EXPECT_FALSE(WriteProfileString("KORVEL.INI", "s", "[t]", "1"));
    EXPECT_FALSE(WriteProfileString("KORVEL.INI", "s", ";k", "1"));
    EXPECT_FALSE(WriteProfileString("KORVEL.INI", "s", "k\nx", "1"));
    EXPECT_FALSE(WriteProfileString("KORVEL.INI", "s]x", "k", "1"));
    EXPECT_FALSE(WriteProfileString("KORVEL.INI", "s", "k", "\x81")); // a lone lead byte
    EXPECT_FALSE(WriteProfileString("KORVEL.INI", "", "k", "1"));
    EXPECT_EQ("[s]\nk=1\n", readFile(ini()));
    // Spaces around names are dropped on both sides, as a read drops them.
    ASSERT_TRUE(WriteProfileString("KORVEL.INI", " s ", " k ", "1"));
    EXPECT_EQ("[s]\nk=1\n", readFile(ini()));
    EXPECT_EQ("1", get(" S", "K "));

    // A file without write permission.
    ASSERT_EQ(0, chmod(ini().c_str(), 0444));
    EXPECT_FALSE(WriteProfileString("KORVEL.INI", "s", "k", "2"));
    EXPECT_EQ("1", get("s", "k"));
    EXPECT_EQ("[s]\nk=1\n", readFile(ini()));
    chmod(ini().c_str(), 0644);

    // A program directory that cannot be made: a file stands in its way.
    writeFile(m_dir / "blocker", "x");
    SetProgramDir(m_dir / "blocker/korvel");
    EXPECT_FALSE(WriteProfileString("KORVEL.INI", "s", "k", "2"));
    EXPECT_EQ("x", readFile(m_dir / "blocker"));
}

TEST_F(Profile, SeesFilesChangedBehindItsBack) {
    writeFile(ini(), "[s]\nk=1\n");
    EXPECT_EQ("1", get("s", "k"));
    writeFile(ini(), "[s]\nk=22\n");
    EXPECT_EQ("22", get("s", "k"));
    ASSERT_TRUE(WriteProfileString("KORVEL.INI", "s", "k", "3"));
    EXPECT_EQ("3", get("s", "k"));
    testutil::removeTree(ini());
    EXPECT_EQ("<none>", get("s", "k"));
}

TEST(ProfileDir, FromTheEnvironment) {
    struct Saved {
        const char* name;
        bool had;
        std::string value;
    };
    std::vector<Saved> saved;
    for (const char* n : {"KORVEL_HOME", "XDG_CONFIG_HOME", "HOME"}) {
        const char* v = std::getenv(n);
        saved.push_back({n, v != nullptr, v ? v : ""});
    }
    SetProgramDir("");
    setenv("HOME", "/home/u", 1);
    unsetenv("KORVEL_HOME");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ("/home/u/.config/korvel", GetProgramDir());
    setenv("XDG_CONFIG_HOME", "/xdg/", 1);
    EXPECT_EQ("/xdg/korvel", GetProgramDir());
    setenv("KORVEL_HOME", "/k/", 1);
    EXPECT_EQ("/k", GetProgramDir());
    SetProgramDir("/override");
    EXPECT_EQ("/override", GetProgramDir());
    SetProgramDir("");
    for (const Saved& s : saved) {
        if (s.had) setenv(s.name, s.value.c_str(), 1);
        else unsetenv(s.name);
    }
}

TEST_F(Profile, WritesSwitchedOffStayInMemory) {
    writeFile(ini(), "[FindDlg]\nStr0=abc\n");
    const std::string before = readFile(ini());
    SetProfileWritesEnabled(false);
    EXPECT_TRUE(WriteProfileString("KORVEL.INI", "FindDlg", "Str0", "xyz"));
    EXPECT_TRUE(WriteProfileString("KORVEL.INI", "StrSpec", "Name0", "new"));
    EXPECT_EQ("xyz", get("FindDlg", "Str0"));
    EXPECT_EQ("new", get("StrSpec", "Name0"));
    EXPECT_EQ(before, readFile(ini()));
    // A file that does not exist is not created either.
    EXPECT_TRUE(WriteProfileString("METASTR.INI", "MetaString", "k", "v"));
    struct stat st;
    EXPECT_NE(0, stat((m_dir / "home/METASTR.INI").c_str(), &st));
    SetProfileWritesEnabled(true);
    EXPECT_EQ("abc", get("FindDlg", "Str0"));
    EXPECT_EQ("<none>", get("StrSpec", "Name0"));
}

// Many keys, sections met twice and writes that insert, replace and remove,
// checked against a plain model of the rules: the first occurrence of a key
// counts, keys list once in file order, a new key goes to the end of the
// first section of its name.
TEST_F(Profile, LargeFilesFollowTheRulesThroughManyWrites) {
    std::string text = "[Big]\n";
    for (int i = 0; i < 5000; ++i) text += "k" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
    text += "[Other]\nk1=other\n[BIG]\nk1=second\nextra=x\n";
    writeFile(ini(), text);
    EXPECT_EQ("v1", get("big", "K1"));
    EXPECT_EQ("x", get("Big", "extra"));
    EXPECT_EQ("other", get("other", "k1"));
    std::vector<std::string> keys = GetProfileKeys("KORVEL.INI", "Big");
    ASSERT_EQ(5001u, keys.size());
    EXPECT_EQ("k0", keys.front());
    EXPECT_EQ("extra", keys.back());

    // New keys go behind k4999 of the first [Big]; each write sees the ones before.
    for (int i = 0; i < 40; ++i) {
        const std::string key = "new" + std::to_string(i), value = std::to_string(i);
        ASSERT_TRUE(WriteProfileString("KORVEL.INI", "Big", key.c_str(), value.c_str()));
        ASSERT_TRUE(WriteProfileString("KORVEL.INI", "Other", key.c_str(), "o"));
        ASSERT_EQ(value, get("BIG", key.c_str())) << key;
        if (i % 10 == 0) {
            ASSERT_EQ("v1", get("Big", "k1"));
        }
    }
    ASSERT_TRUE(WriteProfileString("KORVEL.INI", "Big", "k1", "changed"));
    ASSERT_TRUE(WriteProfileString("KORVEL.INI", "Big", "k2", nullptr));
    ASSERT_TRUE(WriteProfileString("KORVEL.INI", "Fresh", "a", "1"));
    ASSERT_TRUE(WriteProfileString("KORVEL.INI", "fresh", "b", "2"));

    std::string want = "[Big]\n";
    for (int i = 0; i < 5000; ++i)
        if (i != 2) want += "k" + std::to_string(i) + "=" + (i == 1 ? std::string("changed") : "v" + std::to_string(i)) + "\n";
    for (int i = 0; i < 40; ++i) want += "new" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    want += "[Other]\nk1=other\n";
    for (int i = 0; i < 40; ++i) want += "new" + std::to_string(i) + "=o\n";
    want += "[BIG]\nk1=second\nextra=x\n\n[Fresh]\na=1\nb=2\n";
    EXPECT_EQ(want, readFile(ini()));
    FlushProfileCache();
    EXPECT_EQ("changed", get("big", "k1"));
    EXPECT_EQ("<none>", get("big", "k2"));
    EXPECT_EQ(5000u + 40u, GetProfileKeys("KORVEL.INI", "big").size());
    ASSERT_TRUE(WriteProfileString("KORVEL.INI", "big", nullptr, nullptr));
    EXPECT_EQ("[Other]\n", readFile(ini()).substr(0, 8));
    EXPECT_EQ("<none>", get("big", "k1"));
}

// Four processes write 200 keys each into one section at once, and each
// writes one key they all share: every key is there afterwards, the shared
// one holds one of the values written, the lines already there stay, the
// file keeps its mode and no temporary file is left.
TEST_F(Profile, WritersAtOnceLoseNoKey) {
    writeFile(ini(), "; hand-written\n[s]\nkept=1\n");
    ASSERT_EQ(0, chmod(ini().c_str(), 0640));
    const int kWriters = 4, kKeys = 200;
    ASSERT_TRUE(testutil::InProcesses(kWriters, [](int w) {
        bool ok = true;
        for (int i = 0; i < kKeys; ++i) {
            const std::string key = "w" + std::to_string(w) + "k" + std::to_string(i);
            ok = WriteProfileString("KORVEL.INI", "s", key.c_str(), std::to_string(i).c_str()) && ok;
            if (i == kKeys / 2) ok = WriteProfileString("KORVEL.INI", "S", "shared", std::to_string(w).c_str()) && ok;
        }
        return ok;
    }));
    FlushProfileCache();
    int kept = 0;
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kKeys; ++i)
            kept += get("s", ("w" + std::to_string(w) + "k" + std::to_string(i)).c_str()) == std::to_string(i);
    EXPECT_EQ(kWriters * kKeys, kept);
    EXPECT_EQ(1u, std::set<std::string>({"0", "1", "2", "3"}).count(get("s", "shared")));
    EXPECT_EQ("1", get("s", "kept"));
    EXPECT_EQ(0u, readFile(ini()).find("; hand-written\n[s]\nkept=1\n"));
    EXPECT_EQ((size_t)kWriters * kKeys + 2, GetProfileKeys("KORVEL.INI", "s").size());
    struct stat st;
    ASSERT_EQ(0, stat(ini().c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
    const std::vector<std::string> names = testutil::namesIn(m_dir / "home");
    EXPECT_EQ((std::set<std::string>{"KORVEL.INI", ".KORVEL.INI.lock"}), std::set<std::string>(names.begin(), names.end()));
}

// A settings object writes back only the keys it changed since it read
// them: another process's change to a key it did not change stays, and of
// two changes to one key the later one wins.
TEST_F(Profile, ABaselineWritesOnlyWhatItsObjectChanged) {
    writeFile(ini(), "[s]\na=1\nb=1\nn=5\n");
    CProfileBaseline first, second;
    std::string a1 = first.GetString("KORVEL.INI", "s", "a", ""), b1 = first.GetString("KORVEL.INI", "s", "b", "");
    int n1 = first.GetInt("KORVEL.INI", "s", "n", 0);
    std::string a2 = second.GetString("KORVEL.INI", "s", "a", ""), b2 = second.GetString("KORVEL.INI", "s", "b", "");
    int n2 = second.GetInt("KORVEL.INI", "s", "n", 0);
    EXPECT_EQ(5, n1);
    // The second changes a and n, the first changes b and n; each writes all back.
    a2 = "2";
    n2 = 7;
    ASSERT_TRUE(second.WriteString("KORVEL.INI", "s", "a", a2.c_str()));
    ASSERT_TRUE(second.WriteString("KORVEL.INI", "s", "b", b2.c_str()));
    ASSERT_TRUE(second.WriteInt("KORVEL.INI", "s", "n", n2));
    b1 = "3";
    n1 = 9;
    ASSERT_TRUE(first.WriteString("KORVEL.INI", "s", "a", a1.c_str()));
    ASSERT_TRUE(first.WriteString("KORVEL.INI", "s", "b", b1.c_str()));
    ASSERT_TRUE(first.WriteInt("KORVEL.INI", "s", "n", n1));
    EXPECT_EQ("[s]\na=2\nb=3\nn=9\n", readFile(ini()));
    // A key read as missing is written; one written is the new baseline.
    EXPECT_EQ("d", first.GetString("KORVEL.INI", "s", "m", "d"));
    ASSERT_TRUE(first.WriteString("KORVEL.INI", "s", "m", "d"));
    ASSERT_TRUE(second.WriteInt("KORVEL.INI", "s", "n", 11));
    ASSERT_TRUE(first.WriteInt("KORVEL.INI", "s", "n", 9));
    EXPECT_EQ("[s]\na=2\nb=3\nn=11\nm=d\n", readFile(ini()));
    // A deletion is a change too.
    ASSERT_TRUE(first.WriteString("KORVEL.INI", "s", "b", nullptr));
    EXPECT_EQ("<none>", get("s", "b"));
}

// A section replaced whole: its old keys go, the new ones follow in their
// order at the end of the file (as after deleting it and writing it again),
// other sections stay as they were; a name or value that cannot be written
// leaves the file as it was; an empty list deletes the section.
TEST_F(Profile, ASectionIsReplacedWhole) {
    writeFile(ini(), "[a]\nx=1\n[List]\nold=1\nFile1=gone\n[b]\ny=2\n");
    ASSERT_TRUE(WriteProfileSection("KORVEL.INI", "list", {{"File1", "c:\\a.tax"}, {"File2", " b "}}));
    EXPECT_EQ("[a]\nx=1\n[b]\ny=2\n\n[list]\nFile1=c:\\a.tax\nFile2=b\n", readFile(ini()));
    EXPECT_EQ("<none>", get("List", "old"));
    const std::string before = readFile(ini());
    EXPECT_FALSE(WriteProfileSection("KORVEL.INI", "list", {{"File1", "x"}, {"File2", "two\nlines"}}));
    EXPECT_FALSE(WriteProfileSection("KORVEL.INI", "list", {{"a=b", "x"}}));
    EXPECT_EQ(before, readFile(ini()));
    ASSERT_TRUE(WriteProfileSection("KORVEL.INI", "LIST", {}));
    EXPECT_EQ("[a]\nx=1\n[b]\ny=2\n\n", readFile(ini())); // the blank line belongs to [b]
}

// A lock file the user may not write (left by another user, say root
// writing once in this folder) still serves as the lock.
TEST_F(Profile, ALockFileThatCannotBeWrittenStillLocks) {
    writeFile(ini(), "[s]\nk=1\n");
    writeFile(m_dir / "home/.KORVEL.INI.lock", "");
    ASSERT_EQ(0, chmod((m_dir / "home/.KORVEL.INI.lock").c_str(), 0444));
    ASSERT_TRUE(WriteProfileString("KORVEL.INI", "s", "k", "2"));
    EXPECT_EQ("[s]\nk=2\n", readFile(ini()));
}
