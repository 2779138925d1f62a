// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "platform/codepage.h"
#include "platform/dosfile.h"
#include "platform/dosfind.h"
#include "platform/dostime.h"
#include "platform/drivemap.h"
#include "testutil/testutil.h"

using testutil::sj;
using testutil::writeFile;

namespace {

constexpr unsigned kAll = DOSATTR_DIRECTORY | DOSATTR_HIDDEN | 0x27;

class DosFind : public ::testing::Test {
protected:
    void SetUp() override { SetDriveMap({{2, m_dir.path()}}); }
    void TearDown() override { SetDriveMap({{2, "/"}}); }

    // Name -> attribute byte of every entry an enumeration lists.
    std::map<std::string, BYTE> list(const std::string& pattern, unsigned mask, FIND_DATA* first = nullptr) {
        std::map<std::string, BYTE> out;
        FIND_DATA fd;
        bool ok = DosFindFirst(pattern, mask, fd);
        if (first) *first = fd;
        for (; ok; ok = DosFindNext(fd)) {
            EXPECT_EQ(0u, out.count(fd.name)) << "listed twice: " << fd.name;
            out[fd.name] = fd.attrib;
        }
        EXPECT_FALSE(fd.state) << "state kept after the end";
        return out;
    }
    std::set<std::string> names(const std::string& pattern, unsigned mask = kAll) {
        std::set<std::string> out;
        for (const auto& [n, a] : list(pattern, mask)) out.insert(n);
        return out;
    }
    testutil::TempDir m_dir;
};

using Names = std::set<std::string>;

} // namespace

TEST_F(DosFind, PatternsMatchByTheScannersRule) {
    for (const char* n : {"Alpha.TXT", "beta.txt", "a.txts", "abc.txt", "ac.txt", "readme", "read.me.txt", "x.y",
                          "表.txt", "ｶﾅ.doc"})
        writeFile(m_dir / n, "");
    struct Case { std::string pattern; Names expected; };
    const std::vector<Case> cases = {
        {"*.*", {"Alpha.TXT", "beta.txt", "a.txts", "abc.txt", "ac.txt", "readme", "read.me.txt", "x.y",
                 sj("表.txt"), sj("ｶﾅ.doc")}},
        {"*", {"readme"}},                   // "*" with no dot behind it: dotless names only
        {"*.txt", {"Alpha.TXT", "beta.txt", "abc.txt", "ac.txt", "read.me.txt", sj("表.txt")}},
        {"*.TXT", {"Alpha.TXT", "beta.txt", "abc.txt", "ac.txt", "read.me.txt", sj("表.txt")}},
        {"a?c.txt", {"abc.txt"}},
        {"a*.txt", {"Alpha.TXT", "abc.txt", "ac.txt"}},
        {"?.txt", {}},                       // "?" is one byte
        {"??.txt", {"ac.txt", sj("表.txt")}}, // ... so "??" takes a double-byte character
        {sj("?ﾅ.*"), {sj("ｶﾅ.doc")}},
        {"readme.*", {}},                    // the dot must be there
        {"read*", {"readme"}},               // "*" stops at the name's last dot
        {"*.t?t", {"Alpha.TXT", "beta.txt", "abc.txt", "ac.txt", "read.me.txt", sj("表.txt")}},
        {"*.tx", {}},
        {"??", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, names("c:\\" + c.pattern)) << c.pattern;
}

TEST_F(DosFind, ListsOnlyFilesAndDirectoriesOfTheHost) {
    writeFile(m_dir / "plain.txt", "12345");
    writeFile(m_dir / "ro.txt", "");
    writeFile(m_dir / ".hidden", "");
    writeFile(m_dir / "Sub/inner.txt", "");
    writeFile(m_dir / ".hdir/x", "");
    writeFile(m_dir / "a\\b.txt", "");                // a backslash cannot be named inside
    writeFile(m_dir / "caf\xE9.txt", "");              // Latin-1: no UTF-8, named all the same
    writeFile(m_dir / "smile\xF0\x9F\x98\x80.txt", ""); // no CP932 form
    writeFile(m_dir / "yen\xC2\xA5.txt", "");           // a CP932 form that reads back as "\"
    chmod((m_dir / "ro.txt").c_str(), 0444);
    ASSERT_EQ(0, mkfifo((m_dir / "fifo.txt").c_str(), 0644));
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::string sockPath = m_dir / "sock.txt";
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::copy(sockPath.begin(), sockPath.end(), addr.sun_path);
    ASSERT_EQ(0, bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    ASSERT_EQ(0, symlink("plain.txt", (m_dir / "tofile.txt").c_str()));
    ASSERT_EQ(0, symlink("nowhere", (m_dir / "dangling.txt").c_str()));
    ASSERT_EQ(0, symlink("Sub", (m_dir / "todir").c_str()));
    ASSERT_EQ(0, symlink(".", (m_dir / "self").c_str()));

    FIND_DATA first;
    std::map<std::string, BYTE> got = list("c:\\*.*", kAll, &first);
    close(sock);
    const std::map<std::string, BYTE> expected = {
        {"plain.txt", 0x20}, {"ro.txt", 0x21},  {".hidden", 0x22}, {"Sub", 0x10},
        {".hdir", 0x12},     {"tofile.txt", 0x20}, {"todir", 0x10},
    };
    // Names without a CP932 form of their own are listed under stand-in codes.
    std::string smile, yen, latin1;
    ASSERT_TRUE(Utf8ToCp932("smile\xF0\x9F\x98\x80.txt", smile));
    // A byte that is no UTF-8 takes a stand-in code too, and leads back to it.
    ASSERT_TRUE(HostToDos(m_dir / "caf\xE9.txt", latin1));
    latin1 = latin1.substr(latin1.rfind("caf"));
    std::string shown, host;
    ASSERT_TRUE(Cp932ToUtf8(latin1, shown));
    EXPECT_EQ("caf\xEF\xBF\xBD" "E9.txt", shown);
    ASSERT_TRUE(Cp932ToHostName(latin1, host));
    EXPECT_EQ("caf\xE9.txt", host);
    ASSERT_TRUE(Utf8ToCp932("yen\xC2\xA5.txt", yen));
    // A backslash in a name takes one as well, never the separator byte.
    std::string slash;
    ASSERT_TRUE(HostToDos(m_dir / "a\\b.txt", slash));
    slash = slash.substr(slash.rfind("a"));
    ASSERT_TRUE(Cp932ToHostName(slash, host));
    EXPECT_EQ("a\\b.txt", host);
    std::map<std::string, BYTE> withCodes = expected;
    withCodes[smile] = 0x20;
    withCodes[yen] = 0x20;
    withCodes[latin1] = 0x20;
    withCodes[slash] = 0x20;
    EXPECT_EQ(withCodes, got);
    EXPECT_FALSE(first.skipped); // every name could be named

    // Ordinary files always; directories and dot-names only when asked for.
    EXPECT_EQ((Names{"plain.txt", "ro.txt", ".hidden", smile, "tofile.txt", yen, latin1, slash}), names("c:\\*.*", 0x27));
    EXPECT_EQ((Names{"plain.txt", "ro.txt", smile, "tofile.txt", yen, latin1, slash}), names("c:\\*.*", 0x21));
    EXPECT_EQ((Names{"plain.txt", "ro.txt", "Sub", smile, "tofile.txt", "todir", yen, latin1, slash}), names("c:\\*.*", DOSATTR_DIRECTORY));
    // Directories only: links to directories count, files and links to files do not.
    EXPECT_EQ((Names{"Sub", "todir"}), names("c:\\*.*", unsigned(DOSATTR_DIRECTORY) | DOSFIND_DIRS_ONLY));
}

TEST_F(DosFind, RecordHoldsTimeSizeAndName) {
    const int64_t big = ((int64_t)1 << 32) + 5;
    int fd = open((m_dir / "big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ftruncate(fd, big)); // sparse
    close(fd);
    writeFile(m_dir / "表計算.txt", "abc");
    const time_t when = 1234567890;
    struct timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, (m_dir / "表計算.txt").c_str(), times, 0));

    FIND_DATA f;
    ASSERT_TRUE(DosFindFirst("c:\\big.bin", 0x27, f));
    EXPECT_EQ(5u, f.size);
    EXPECT_EQ(1u, f.sizeHigh);
    ASSERT_TRUE(DosFindFirst(sj("c:\\表計算.TXT"), 0x27, f));
    EXPECT_EQ(sj("表計算.txt"), f.name);
    EXPECT_EQ(3u, f.size);
    EXPECT_EQ(0u, f.sizeHigh);
    WORD date, tm;
    TimeToDosDateTime(when, date, tm);
    EXPECT_EQ(date, f.wrDate);
    EXPECT_EQ(tm, f.wrTime);
    EXPECT_EQ((TIME32)when, DosDateTimeToTime(f.wrDate, f.wrTime));
}

TEST_F(DosFind, ANameWithoutWildcardsFindsThatOneEntry) {
    writeFile(m_dir / "README", "");
    writeFile(m_dir / "readme", "");
    writeFile(m_dir / "Only.Txt", "");
    writeFile(m_dir / "Dir/x", "");
    ASSERT_EQ(0, symlink("nowhere", (m_dir / "dangling").c_str()));
    struct Case { std::string pattern; unsigned mask; Names expected; };
    const std::vector<Case> cases = {
        {"c:\\only.txt", 0x27, {"Only.Txt"}},
        {"c:\\readme", 0x27, {"readme"}},   // the exact name first
        {"c:\\README", 0x27, {"README"}},
        {"c:\\dir", 0x27, {}},              // a directory, not asked for
        {"c:\\dir", 0x10, {"Dir"}},
        {"c:\\dangling", 0x27, {}},
        {"c:\\missing", 0x27, {}},
        {"c:\\dir\\", 0x27, {}},            // no name at all
        {"c:\\gone\\x", 0x27, {}},
        {"c:\\.", kAll, {}},
        {"c:\\..", kAll, {}},
        {"q:\\*.*", kAll, {}},              // a drive that is not mapped
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, names(c.pattern, c.mask)) << c.pattern;
}

TEST_F(DosFind, WalksThroughLinkLoopsEnd) {
    writeFile(m_dir / "a/b/deep.txt", "");
    writeFile(m_dir / "other/o.txt", "");
    ASSERT_EQ(0, symlink("..", (m_dir / "a/b/up").c_str()));          // back to a
    ASSERT_EQ(0, symlink(m_dir.path().c_str(), (m_dir / "a/root").c_str())); // back to the drive root
    ASSERT_EQ(0, symlink("../other", (m_dir / "a/side").c_str()));     // elsewhere: an ordinary directory
    ASSERT_EQ(0, symlink("loop2", (m_dir / "loop1").c_str()));         // a link cycle that names nothing
    ASSERT_EQ(0, symlink("loop1", (m_dir / "loop2").c_str()));

    // Every directory and file a recursive walk reaches, as DOS paths.
    std::vector<std::string> seen;
    std::function<void(const std::string&)> walk = [&](const std::string& dir) {
        ASSERT_LT(seen.size(), 100u) << "the walk does not end";
        FIND_DATA fd;
        for (bool ok = DosFindFirst(dir + "*.*", kAll, fd); ok; ok = DosFindNext(fd)) {
            seen.push_back(dir + fd.name);
            if (fd.attrib & DOSATTR_DIRECTORY) {
                FIND_DATA saved = fd;
                walk(dir + fd.name + "\\");
                fd = saved;
            }
        }
    };
    walk("c:\\");
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ((std::vector<std::string>{"c:\\a", "c:\\a\\b", "c:\\a\\b\\deep.txt", "c:\\a\\side",
                                        "c:\\a\\side\\o.txt", "c:\\other", "c:\\other\\o.txt"}),
              seen);
    // A directory that is its own ancestor lists nothing at all.
    FIND_DATA fd;
    EXPECT_FALSE(DosFindFirst("c:\\a\\b\\up\\*.*", kAll, fd));
    EXPECT_FALSE(DosFindFirst("c:\\a\\root\\*.*", kAll, fd));
    EXPECT_TRUE(DosFindFirst("c:\\a\\side\\*.*", kAll, fd));
}

TEST_F(DosFind, SavedRecordsContinueWhereTheyStood) {
    for (const char* n : {"1", "2", "3", "4"}) writeFile(m_dir / n, "");
    writeFile(m_dir / "sub/x", "");
    FIND_DATA fd;
    ASSERT_TRUE(DosFindFirst("c:\\?", 0x27, fd));
    std::vector<std::string> order{fd.name};
    FIND_DATA saved = fd;
    while (DosFindNext(fd)) order.push_back(fd.name);
    ASSERT_EQ(4u, order.size());
    // The saved record goes on after its own entry, however far the other went.
    fd = saved;
    ASSERT_TRUE(DosFindNext(fd));
    EXPECT_EQ(order[1], fd.name);
    // An enumeration in between (the walk's descent) does not disturb it.
    saved = fd;
    FIND_DATA inner;
    ASSERT_TRUE(DosFindFirst("c:\\sub\\*.*", kAll, inner));
    EXPECT_FALSE(DosFindNext(inner));
    fd = saved;
    ASSERT_TRUE(DosFindNext(fd));
    EXPECT_EQ(order[2], fd.name);
    EXPECT_FALSE(DosFindNext(inner)); // a finished record stays finished
}

TEST_F(DosFind, UnreadableOrMissingDirectoriesListNothing) {
    writeFile(m_dir / "locked/x.txt", "");
    writeFile(m_dir / "file.txt", "");
    FIND_DATA fd;
    EXPECT_FALSE(DosFindFirst("c:\\nothere\\*.*", kAll, fd));
    EXPECT_FALSE(fd.state);
    EXPECT_FALSE(DosFindFirst("c:\\file.txt\\*.*", kAll, fd)); // a file is no directory
    ASSERT_EQ(0, chmod((m_dir / "locked").c_str(), 0));
    // The superuser reads every directory; for anyone else this one is closed.
    if (geteuid() != 0) {
        EXPECT_FALSE(DosFindFirst("c:\\locked\\*.*", kAll, fd));
    }
    chmod((m_dir / "locked").c_str(), 0755);
    EXPECT_TRUE(DosFindFirst("c:\\locked\\*.*", kAll, fd));
}

// Within a walk's scope the directories pass over a directory takes the
// subdirectories from the pass just made there: it sees the directory as it
// was then. Other find-firsts, one elsewhere in between, and the end of the
// scope read it afresh.
TEST_F(DosFind, TheDirectoriesPassOfAWalkReusesItsListing) {
    const unsigned dirsOnly = unsigned(DOSATTR_DIRECTORY) | DOSFIND_DIRS_ONLY;
    writeFile(m_dir / "d/old.txt", "");
    writeFile(m_dir / "e/x.txt", "");
    writeFile(m_dir / "d/sub/y.txt", "");
    {
        DosFindListingScope scope;
        EXPECT_EQ((Names{"old.txt"}), names("c:\\d\\*.txt"));
        writeFile(m_dir / "d/new.txt", "");
        std::filesystem::create_directory(m_dir / "d/sub2");
        EXPECT_EQ((Names{"sub"}), names("c:\\d\\*.*", dirsOnly));
        EXPECT_EQ((Names{"new.txt", "old.txt", "sub", "sub2"}), names("c:\\d\\*.*"));
        std::filesystem::create_directory(m_dir / "d/sub3");
        EXPECT_EQ((Names{"x.txt"}), names("c:\\e\\*.*"));
        EXPECT_EQ((Names{"sub", "sub2", "sub3"}), names("c:\\d\\*.*", dirsOnly));
        EXPECT_EQ((Names{"new.txt", "old.txt"}), names("c:\\d\\*.txt"));
        std::filesystem::create_directory(m_dir / "d/sub4");
    }
    EXPECT_EQ((Names{"sub", "sub2", "sub3", "sub4"}), names("c:\\d\\*.*", dirsOnly));
}

// Files reached below a walk's remembered directories are the right ones at
// any depth, and a directory renamed after a walk is not followed by later
// opens of its old name.
TEST_F(DosFind, OpensBelowRememberedDirectoriesFindTheRightFiles) {
    std::string dos = "c:\\", rel;
    std::vector<std::string> dirs;
    for (int level = 0; level < 12; ++level) {
        rel += "d/"; // the same name at every level: a lookup below the wrong one would succeed
        dos += "d\\";
        writeFile(m_dir / (rel + "same.txt"), "level " + std::to_string(level));
        dirs.push_back(dos);
    }
    auto readDos = [](const std::string& path) {
        CFile f;
        if (!f.Open(path.c_str(), CFile::modeRead)) return std::string("(not opened)");
        std::string text(64, '\0');
        text.resize(f.Read(text.data(), 64));
        return text;
    };
    {
        DosFindListingScope scope;
        // Deepest first, with nothing remembered yet (more directories to
        // resolve than are remembered), then down and up again as a walk
        // goes, listing each directory first.
        EXPECT_EQ("level 11", readDos(dirs[11] + "same.txt"));
        for (int round = 0; round < 2; ++round)
            for (int level = 0; level < 12; ++level) {
                int at = round == 0 ? level : 11 - level;
                EXPECT_EQ(Names{"same.txt"}, names(dirs[at] + "*.txt"));
                EXPECT_EQ("level " + std::to_string(at), readDos(dirs[at] + "same.txt")) << dirs[at];
            }
        EXPECT_EQ("level 1", readDos(dirs[1] + "same.txt"));
    }
    std::filesystem::rename(m_dir / "d/d", m_dir / "d/moved");
    writeFile(m_dir / "d/d/same.txt", "new level 1");
    EXPECT_EQ("new level 1", readDos(dirs[1] + "same.txt"));
}
