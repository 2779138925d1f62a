// SPDX-License-Identifier: GPL-3.0-or-later
// The work directory: the private default folder and what is refused in its
// place, one folder per archive (path, size and time), the process folder
// under its lock, and the cleaning of folders whose process is gone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>
#include "archive/workdir.h"
#include "arcfixture.h"

using namespace arctest;
using testutil::writeFile;

namespace {

// Sets an environment variable for the life of the object.
class EnvVar {
public:
    EnvVar(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        setenv(name, value.c_str(), 1);
    }
    ~EnvVar() {
        if (m_had) setenv(m_name, m_old.c_str(), 1);
        else unsetenv(m_name);
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

class WorkDirTest : public ArcFixture {};

mode_t ModeOf(const std::string& host) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST_F(WorkDirTest, TheDefaultIsAPrivateFolderOfTheCacheDirectory) {
    EnvVar xdg("XDG_CACHE_HOME", root / "cache");
    EXPECT_EQ(Dos(root / "cache/korvel/work"), Str(DefaultWorkPath()));
    CWorkDir& wd = CWorkDir::Get();
    ASSERT_TRUE(wd.Init(""));
    EXPECT_EQ(Dos(root / "cache/korvel/work/korvel-work"), Str(wd.BaseDos()));
    EXPECT_EQ(0700u, ModeOf(root / "cache/korvel/work/korvel-work"));
    EXPECT_EQ(0700u, ModeOf(root / "cache/korvel/work"));
    // Made too open by someone: put back to 0700.
    chmod((root / "cache/korvel/work").c_str(), 0777);
    ASSERT_TRUE(wd.Init(Dos(root / "work").c_str()));
    ASSERT_TRUE(wd.Init(Dos(root / "cache/korvel/work").c_str()));
    EXPECT_EQ(0700u, ModeOf(root / "cache/korvel/work"));

    // A link in the default's place is refused.
    ASSERT_TRUE(wd.Init(Dos(root / "work").c_str()));
    testutil::removeTree(root / "cache/korvel/work");
    fs::create_directory_symlink(root / "src", root / "cache/korvel/work");
    EXPECT_FALSE(wd.Init(""));
    EXPECT_FALSE(wd.Ready());
    EXPECT_TRUE(wd.ArchiveDir(Dos(root / "src/x.zip").c_str()).IsEmpty());

    // Without XDG_CACHE_HOME: ~/.cache.
    unsetenv("XDG_CACHE_HOME");
    EnvVar home("HOME", root / "home");
    EXPECT_EQ(Dos(root / "home/.cache/korvel/work"), Str(DefaultWorkPath()));
    // Another base must exist already.
    EXPECT_FALSE(wd.Init(Dos(root / "missing").c_str()));
}

TEST_F(WorkDirTest, EachArchiveHasAFolderOfItsPathSizeAndTime) {
    CWorkDir& wd = CWorkDir::Get();
    writeFile(root / "src/one/a.zip", "first");
    writeFile(root / "src/two/a.zip", "first");
    const std::string a = Str(wd.ArchiveDir(Dos(root / "src/one/a.zip").c_str()));
    const std::string b = Str(wd.ArchiveDir(Dos(root / "src/two/a.zip").c_str()));
    EXPECT_EQ(0u, a.rfind(Str(wd.BaseDos()) + "\\a-", 0)) << a;
    EXPECT_EQ('\\', a.back());
    EXPECT_NE(a, b) << "two archives of one name";
    EXPECT_EQ(a, Str(wd.ArchiveDir(Dos(root / "src/one/a.zip").c_str()))) << "the same archive";
    writeFile(root / "src/one/a.zip", "changed!");
    EXPECT_NE(a, Str(wd.ArchiveDir(Dos(root / "src/one/a.zip").c_str()))) << "changed since";
    EXPECT_TRUE(wd.ArchiveDir(Dos(root / "src/none.zip").c_str()).IsEmpty());
}

TEST_F(WorkDirTest, StaleProcessFoldersGoRunningOnesAndKeptFilesStay) {
    CWorkDir& wd = CWorkDir::Get();
    const std::string own = Str(wd.ProcessDir());
    ASSERT_FALSE(own.empty());
    std::string ownHost;
    ASSERT_TRUE(DosToHost(own, ownHost));
    EXPECT_EQ(0700u, ModeOf(ownHost));
    writeFile(ownHost + "/x-1", "temporary");

    // A folder whose process is gone: its lock is free.
    writeFile(root / "work/korvel-work/p-999999-0/lock", "");
    writeFile(root / "work/korvel-work/p-999999-0/x-3", "left behind");
    fs::create_directories(root / "work/korvel-work/p-999999-0/deep/er");
    // A kept archive folder, and a link among the process folders.
    writeFile(root / "work/korvel-work/a-0123456789abcdef/member.txt", "kept");
    fs::create_directories(root / "outside");
    writeFile(root / "outside/lock", "");
    fs::create_directory_symlink(root / "outside", root / "work/korvel-work/p-1-link");

    // A folder held by another running process.
    writeFile(root / "work/korvel-work/p-888888-0/lock", "");
    int ready[2], hold[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(hold));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = open((root / "work/korvel-work/p-888888-0/lock").c_str(), O_RDWR);
        const bool locked = fd >= 0 && flock(fd, LOCK_EX) == 0;
        char c = locked ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(hold[0], &c, 1); // until the parent is done
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(1, read(ready[0], &c, 1));
    ASSERT_EQ('y', c);

    wd.CleanStale();
    EXPECT_FALSE(fs::exists(root / "work/korvel-work/p-999999-0"));
    EXPECT_TRUE(fs::exists(root / "work/korvel-work/p-888888-0/lock")) << "a running program's folder";
    EXPECT_TRUE(fs::exists(ownHost + "/x-1")) << "this process's own folder";
    EXPECT_TRUE(fs::exists(root / "work/korvel-work/a-0123456789abcdef/member.txt"));
    EXPECT_TRUE(fs::exists(root / "outside/lock")) << "never through a link";

    (void)!write(hold[1], "x", 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], hold[0], hold[1]}) close(fd);
    wd.CleanStale();
    EXPECT_FALSE(fs::exists(root / "work/korvel-work/p-888888-0")) << "its process has ended";

    // At exit the own folder goes; kept files only when asked.
    wd.EndProcess(false);
    EXPECT_FALSE(fs::exists(ownHost));
    EXPECT_TRUE(fs::exists(root / "work/korvel-work/a-0123456789abcdef/member.txt"));
    wd.EndProcess(true);
    EXPECT_FALSE(fs::exists(root / "work/korvel-work/a-0123456789abcdef"));
    EXPECT_TRUE(fs::exists(root / "outside/lock"));
    // A new process folder when one is asked for again.
    EXPECT_FALSE(Str(wd.ProcessDir()).empty());
    EXPECT_NE(own, Str(wd.ProcessDir()));

    // The base removed and made again: the same setting takes the new one.
    testutil::removeTree(root / "work");
    fs::create_directories(root / "work");
    ASSERT_TRUE(wd.Init(Dos(root / "work").c_str()));
    std::string again;
    ASSERT_TRUE(DosToHost(Str(wd.ProcessDir()), again));
    EXPECT_TRUE(fs::exists(again + "/lock"));
}

// A folder the user names may hold anything: nothing in it is Korvel's but
// its own marked folder, so names like Korvel's own stay, at the start and
// at exit, whatever the option keeps.
TEST_F(WorkDirTest, AFolderTheUserNamesKeepsEverythingNotKorvels) {
    CWorkDir& wd = CWorkDir::Get();
    const std::vector<std::string> theirs = {"a-0123456789abcdef/notes.txt", "a-photos/2020.jpg",
                                             "p-999999-0/report.txt",       "p-1-1/lock",
                                             "t-999999-0/draft.txt",        "l-0123456789abcdef",
                                             "lock",                        "korvel-work.txt"};
    for (const std::string& f : theirs) writeFile(root / ("work/" + f), "the user's");
    for (bool fRemoveKept : {false, true}) {
        ASSERT_TRUE(wd.Init(Dos(root / "work").c_str()));
        wd.CleanStale();
        EXPECT_FALSE(Str(wd.ProcessDir()).empty());
        EXPECT_EQ(0u, Str(wd.ArchiveDir(Dos(root / "work/korvel-work.txt").c_str()))
                          .rfind(Dos(root / "work/korvel-work/a-"), 0));
        wd.EndProcess(fRemoveKept);
        for (const std::string& f : theirs)
            EXPECT_EQ("the user's", testutil::readFile(root / ("work/" + f))) << f << " " << fRemoveKept;
    }
    EXPECT_TRUE(fs::exists(root / "work/korvel-work/.korvel-work"));
}

// The name of Korvel's folder taken by something that is not Korvel's (no
// marker, a marker of other text, a link, a file): the work folder cannot
// be used, and that entry is left as it was.
TEST_F(WorkDirTest, AFolderOfKorvelsNameWithoutItsMarkerIsRefusedAndLeftAlone) {
    CWorkDir& wd = CWorkDir::Get();
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"no marker", [](const std::string& d) { writeFile(d + "/korvel-work/a-0123456789abcdef/x.txt", "mine"); }},
        {"another text", [](const std::string& d) { writeFile(d + "/korvel-work/.korvel-work", "mine"); }},
        {"a link", [](const std::string& d) {
             writeFile(d + "/elsewhere/.korvel-work", "Korvel work folder. Korvel removes only what it made here.\n");
             fs::create_directory_symlink(d + "/elsewhere", d + "/korvel-work");
         }},
        {"a file", [](const std::string& d) { writeFile(d + "/korvel-work", "mine"); }},
    };
    for (const auto& c : cases) {
        const std::string base = root / (std::string("bases/") + c.what);
        fs::create_directories(base);
        c.make(base);
        const std::set<std::string> before = Tree(base);
        EXPECT_FALSE(wd.Init(Dos(base).c_str())) << c.what;
        EXPECT_FALSE(wd.Ready());
        EXPECT_TRUE(wd.ArchiveDir(Dos(root / "src/x.zip").c_str()).IsEmpty());
        wd.CleanStale();
        wd.EndProcess(true);
        EXPECT_EQ(before, Tree(base)) << c.what;
    }
}

// Earlier versions kept their folders directly in the default folder: they
// go once no process of theirs runs (its process folder's lock held keeps
// them all), and the default's own root is made beside them.
TEST_F(WorkDirTest, FoldersEarlierVersionsLeftInTheDefaultFolderGo) {
    EnvVar xdg("XDG_CACHE_HOME", root / "cache");
    const std::string def = root / "cache/korvel/work";
    writeFile(def + "/a-0123456789abcdef/sub/kept.txt", "old kept");
    writeFile(def + "/p-999999-0/lock", "");
    writeFile(def + "/t-999999-1/lock", "");
    writeFile(def + "/notes.txt", "not an old folder");
    CWorkDir& wd = CWorkDir::Get();

    // An earlier version still runs: its folders stay.
    const int lock = open((def + "/p-999999-0/lock").c_str(), O_RDWR);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(0, flock(lock, LOCK_EX));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(CWorkDir::Get().Init("") ? 0 : 1); // another description: the lock is busy
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(0, status);
    EXPECT_TRUE(fs::exists(def + "/a-0123456789abcdef/sub/kept.txt"));
    EXPECT_TRUE(fs::exists(def + "/t-999999-1/lock"));
    close(lock);

    ASSERT_TRUE(wd.Init(Dos(root / "work").c_str()));
    ASSERT_TRUE(wd.Init(""));
    std::set<std::string> top;
    for (const auto& e : fs::directory_iterator(def)) top.insert(e.path().filename());
    EXPECT_EQ((std::set<std::string>{"korvel-work", "notes.txt"}), top);
}

} // namespace
