// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/drivemap.h"
#include "platform/standin.h"
#include "platform/profile.h"
#include "testutil/testutil.h"

using testutil::sj;
using testutil::writeFile;

namespace {

// Two drives over a scratch tree, d nested inside c:
//   c = <tmp>/c            d = <tmp>/c/Data/Work
class DriveMap : public ::testing::Test {
protected:
    void SetUp() override {
        char buf[PATH_MAX];
        ASSERT_TRUE(getcwd(buf, sizeof buf));
        m_oldCwd = buf;
        writeFile(c() + "/Data/Work/A.TXT", "a");
        writeFile(c() + "/readme", "1");
        writeFile(c() + "/README", "2");
        writeFile(c() + "/表計算/ファイル.txt", "x");
        SetDriveMap({{2, c()}, {3, c() + "/Data/Work"}});
    }
    void TearDown() override {
        ASSERT_EQ(0, chdir(m_oldCwd.c_str()));
        SetDriveMap({{2, "/"}});
    }
    std::string c() const { return m_dir / "c"; }
    std::string host(const std::string& dos) {
        std::string h;
        return DosToHost(dos, h) ? h : "<fail>";
    }
    std::string dos(const std::string& host) {
        std::string d;
        return HostToDos(host, d) ? d : "<fail>";
    }
    testutil::TempDir m_dir;
    std::string m_oldCwd;
};

} // namespace

TEST_F(DriveMap, DosToHostResolvesEachComponent) {
    struct Case { std::string dos, host; };
    const std::vector<Case> cases = {
        {"c:\\", c()},
        {"C:\\data\\work\\a.txt", c() + "/Data/Work/A.TXT"},   // any case finds the name
        {"c:\\readme", c() + "/readme"},                       // the exact name first
        {"c:\\README", c() + "/README"},
        {"c:/data//work/", c() + "/Data/Work"},                // "/" separates too; no trailing "/"
        {"c:\\data\\gone\\Work", c() + "/Data/gone/Work"},     // missing parts as written
        {"c:\\data\\.\\..\\..\\..\\readme", c() + "/readme"},  // ".." stops at the drive root
        {"c:\\gone\\..\\DATA\\work", c() + "/Data/Work"},       // looked up again after a missing part
        {sj("c:\\表計算\\ファイル.TXT"), c() + "/表計算/ファイル.txt"}, // trail byte 0x5C is no separator
        {"d:\\A.txt", c() + "/Data/Work/A.TXT"},
        {"e:\\x", "<fail>"},                                   // not mapped
        {"1:\\x", "<fail>"},
        {"c:\\bad\x81", "<fail>"},                             // no UTF-8 form
    };
    for (const Case& k : cases) EXPECT_EQ(k.host, host(k.dos)) << k.dos;
    // Case only decides between names that differ in nothing else.
    std::string h = host("c:\\Readme");
    EXPECT_TRUE(h == c() + "/readme" || h == c() + "/README") << h;
}

TEST_F(DriveMap, HostToDosTakesTheLongestRoot) {
    writeFile(m_dir / "other", "");
    struct Case { std::string host, dos; };
    const std::vector<Case> cases = {
        {c(), "c:\\"},
        {c() + "/", "c:\\"},
        {c() + "/Data", "c:\\Data"},
        {c() + "/Data/Work", "d:\\"},
        {c() + "/Data/Work/A.TXT", "d:\\A.TXT"},
        {c() + "/Data/Workshop/x", "c:\\Data\\Workshop\\x"},    // a root matches whole components only
        {c() + "/Data/./x/../y", "c:\\Data\\y"},
        {c() + "/表計算", sj("c:\\表計算")},
        {m_dir / "other", "<fail>"},                           // no drive covers it
        {"", "<fail>"},
    };
    for (const Case& k : cases) EXPECT_EQ(k.dos, dos(k.host)) << k.host;
    // No CP932 form, a form that would read "\", a form that reads back as
    // another character, a backslash itself: stand-in codes, and the DOS
    // path leads back.
    for (const std::string name : {"smile\xF0\x9F\x98\x80", "yen\xC2\xA5", "wave\xE3\x80\x9C", "ab\\"}) {
        mkdir((c() + "/" + name).c_str(), 0755);
        const std::string d = dos(c() + "/" + name);
        ASSERT_EQ(0u, d.find("c:\\")) << name;
        const BYTE lead = (BYTE)d[d.size() - 2];
        EXPECT_TRUE(CStandinTable::IsFreeCode((uint16_t)(lead << 8 | (BYTE)d.back()))) << name;
        EXPECT_EQ(c() + "/" + name, host(d)) << name;
    }
    ASSERT_EQ(0, chdir(c().c_str()));
    EXPECT_EQ("c:\\Data\\x", dos("Data/x")); // relative to the working directory
    // A working directory that was removed gives relative paths no place.
    ASSERT_EQ(0, mkdir((c() + "/gone").c_str(), 0755));
    ASSERT_EQ(0, chdir((c() + "/gone").c_str()));
    testutil::removeTree(c() + "/gone");
    ASSERT_NE(0, access((c() + "/gone").c_str(), F_OK));
    EXPECT_EQ("<fail>", dos("x"));
    EXPECT_EQ("c:\\Data", dos(c() + "/Data"));
}

TEST_F(DriveMap, RootsReachedThroughLinksStillMatch) {
    ASSERT_EQ(0, symlink(c().c_str(), (m_dir / "link").c_str()));
    SetDriveMap({{2, m_dir / "link"}});
    EXPECT_EQ("c:\\Data", dos(c() + "/Data"));           // the resolved form of the root
    EXPECT_EQ("c:\\Data", dos(m_dir / "link/Data"));     // and the form given
    ASSERT_EQ(0, chdir((m_dir / "link/Data").c_str()));  // the system reports the resolved form
    std::string cur;
    ASSERT_TRUE(GetCurDir(2, cur));
    EXPECT_EQ("c:\\Data\\", cur);
}

TEST_F(DriveMap, CurrentDriveAndDirectoryFollowTheWorkingDirectory) {
    ASSERT_EQ(0, chdir((c() + "/Data").c_str()));
    EXPECT_EQ(2, GetCurDrive());
    std::string cur;
    ASSERT_TRUE(GetCurDir(2, cur));
    EXPECT_EQ("c:\\Data\\", cur);
    ASSERT_TRUE(GetCurDir(3, cur));
    EXPECT_EQ("d:\\", cur);
    EXPECT_FALSE(GetCurDir(4, cur));
    // Relative DOS paths start from the current directory of their drive.
    EXPECT_EQ(c() + "/Data/Work/A.TXT", host("work\\a.txt"));
    EXPECT_EQ(c() + "/Data/Work/A.TXT", host("c:work\\a.txt"));
    EXPECT_EQ(c() + "/Data/Work/A.TXT", host("d:a.txt"));
    EXPECT_EQ(c() + "/readme", host("..\\readme"));

    // Leaving a drive keeps its directory for the way back.
    ASSERT_TRUE(SetCurDrive(3));
    EXPECT_EQ(3, GetCurDrive());
    ASSERT_TRUE(GetCurDir(2, cur));
    EXPECT_EQ("c:\\Data\\", cur);
    ASSERT_TRUE(SetCurDrive(2));
    ASSERT_TRUE(GetCurDir(2, cur));
    EXPECT_EQ("c:\\Data\\", cur);
    EXPECT_FALSE(SetCurDrive(4));

    ASSERT_TRUE(ChangeDir(sj("C:\\表計算\\")));
    ASSERT_TRUE(GetCurDir(2, cur));
    EXPECT_EQ(sj("c:\\表計算\\"), cur);
    ASSERT_TRUE(ChangeDir("\\DATA"));
    ASSERT_TRUE(GetCurDir(2, cur));
    EXPECT_EQ("c:\\Data\\", cur);
    EXPECT_FALSE(ChangeDir("c:\\nothere"));
    EXPECT_FALSE(ChangeDir("c:\\readme")); // a file
    EXPECT_FALSE(ChangeDir("q:\\"));
    ASSERT_TRUE(GetCurDir(2, cur));
    EXPECT_EQ("c:\\Data\\", cur);
}

TEST_F(DriveMap, LoadedFromTheProfile) {
    SetProgramDir(m_dir / "home");
    FlushProfileCache();
    writeFile(m_dir / "home/KORVEL.INI", "[Drives]\n"
                                         "c = " + c() + "\n"
                                         "D=" + c() + "/Data/\n"
                                         "x=relative/dir\n"
                                         "11=/bad\n"
                                         "c=/ignored\n");
    LoadDriveMap();
    const std::vector<DriveRoot>& map = GetDriveMap();
    ASSERT_EQ(2u, map.size());
    EXPECT_EQ(2, map[0].drive);
    EXPECT_EQ(c(), map[0].hostRoot);
    EXPECT_EQ(3, map[1].drive);
    EXPECT_EQ(c() + "/Data", map[1].hostRoot);

    writeFile(m_dir / "home/KORVEL.INI", "[Drives]\n");
    LoadDriveMap();
    ASSERT_EQ(1u, GetDriveMap().size());
    EXPECT_EQ(2, GetDriveMap()[0].drive);
    EXPECT_EQ("/", GetDriveMap()[0].hostRoot);
    SetProgramDir("");
    FlushProfileCache();
}
