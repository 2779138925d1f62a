// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-find against what a user or a file system can throw at it: texts
// past the limits, dates written another way, files whose reads fail, names
// with control characters, output that cannot be written, tag files it may
// not write or that are links, a termination signal during a save, and a
// long search that must show its rows as it goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/standin.h"
#include "cli/cli_run.h"
#include "testutil/testutil.h"

using clitest::Result;
using testutil::readFile;
using testutil::sj;
using testutil::writeFile;

namespace {

namespace fs = std::filesystem;

class CliHostile : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(m_tree / "a.txt", sj("hello world\nsecond hello\n"));
        writeFile(m_tree / "sub/c.txt", sj("hello again\n"));
    }
    Result Find(std::vector<std::string> args) { return clitest::Run(args, m_home.path(), m_tree.path()); }
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
    static mode_t Mode(const std::string& path) {
        struct stat st {};
        stat(path.c_str(), &st);
        return st.st_mode & 07777;
    }
    // Names in the folder that are not the ones given (stray temporary files).
    std::vector<std::string> Others(const std::string& dir, const std::vector<std::string>& known) {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (std::find(known.begin(), known.end(), name) == known.end()) v.push_back(name);
        }
        return v;
    }

    testutil::TempDir m_home, m_tree;
};

TEST_F(CliHostile, TextsPastTheLimitsEndWithTheirMessage) {
    const std::string huge(65535, 'a');
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{huge}, "The text entered is too long."},
        {{"-e", huge}, "The text entered is too long."},
        {{"-t", huge, "hello"}, "The text entered is too long."},
        {{"--names-only", "-t", huge + ";*.txt"}, "The text entered is too long."},
        {{std::string(256, 'x')}, "Enter at most 255 characters."},
    };
    for (const Case& c : cases) {
        Result r = Find(c.args);
        EXPECT_EQ(2, r.status) << c.args[0].substr(0, 20) << "\n" << r.err.substr(0, 300);
        EXPECT_TRUE(Has(r.err, c.message)) << r.err.substr(0, 300);
        EXPECT_LT(r.err.size(), 400u) << "the message does not repeat the whole text";
        EXPECT_TRUE(r.out.empty());
    }
    // Just within the limits, the search runs.
    Result fits = Find({"-t", std::string(65000, 'a') + ";*.txt", std::string(255, 'h'), "-d", "list"});
    EXPECT_EQ(1, fits.status) << fits.err.substr(0, 300);
}

TEST_F(CliHostile, DatesAreReadAsTheFileConditionDialogReadsThem) {
    // 1995-07-09 12:00 local time for every file.
    struct tm t {};
    t.tm_year = 95, t.tm_mon = 6, t.tm_mday = 9, t.tm_hour = 12, t.tm_isdst = -1;
    const time_t when = mktime(&t);
    for (const char* f : {"a.txt", "sub/c.txt"}) {
        struct timespec ts[2] = {{when, 0}, {when, 0}};
        utimensat(AT_FDCWD, (m_tree / f).c_str(), ts, 0);
    }
    struct Case {
        std::string from, to;
        int status;
        size_t rows;
    };
    const std::vector<Case> cases = {
        {"1995.07.09", "1995.07.09", 0, 2}, {"95-7-9", "95.7.9", 0, 2}, {"1995 7 9", "1995/07/09", 0, 2},
        {"1995.07.10", "1995.12.31", 1, 0}, {"1995.13.09", "1995.12.31", 2, 0}, {"soon", "1995.12.31", 2, 0},
    };
    for (const Case& c : cases) {
        Result r = Find({"--names-only", "-r", "-d", "list", "--from", c.from, "--to", c.to});
        EXPECT_EQ(c.status, r.status) << c.from << "\n" << r.err;
        EXPECT_EQ(c.rows, r.lines().size()) << c.from << "\n" << r.out;
    }
}

TEST_F(CliHostile, AFileThatCannotBeReadIsNamedAndTheSearchGoesOn) {
    struct Case {
        const char* name;
        const char* target;
    };
    const Case cases[] = {
        {"mem.txt", "/proc/self/mem"}, // the read fails at once
        {"kmsg.txt", "/proc/kmsg"},    // a read that would block
    };
    for (const Case& c : cases) {
        if (access(c.target, F_OK) != 0) continue;
        const std::string link = m_tree / c.name;
        ASSERT_EQ(0, symlink(c.target, link.c_str()));
        // The failing file first, then one with hits.
        Result r = Find({"-d", "list", "-t", std::string(c.name) + ";a.txt", "hello"});
        EXPECT_EQ(2, r.status) << c.name << "\n" << r.err;
        EXPECT_EQ(2u, r.lines().size()) << r.out;
        EXPECT_TRUE(Has(r.out, "a.txt [1] hello world")) << r.out;
        // Named on stderr, with what went wrong (a read, or for a user who
        // may not open it, the open).
        const std::string named = "korvel-find: " + link + ": cannot ";
        EXPECT_TRUE(Has(r.err, named + "read the file") || Has(r.err, named + "open the file")) << r.err;
        EXPECT_TRUE(Has(r.err, "korvel-find: Search finished: 1 paths - 1 files - 2 lines Found")) << r.err;
        EXPECT_FALSE(Has(r.err, "The search was interrupted")) << r.err;
        testutil::removeTree(link);
    }
}

TEST_F(CliHostile, ControlCharactersOfNamesAreShownAsHitTextShowsThem) {
    writeFile(m_tree / "esc\x1b[31m.txt", "hello\n");
    writeFile(m_tree / "two\nrows.txt", "hello\n");
    writeFile(m_tree / "tab\there.txt", "hello\n");
    writeFile(m_tree / "del\x7f.txt", "hello\n");
    for (const char* mode : {"list", "tree", "file", "path"}) {
        Result r = Find({"-d", mode, "-t", "e*.txt;t*.txt;d*.txt", "hello", "--save-tag", "out.tax"});
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_FALSE(Has(r.out, "\x1b")) << mode;
        for (const std::string& line : r.lines()) EXPECT_NE(0u, line.find("rows.txt")) << "a forged row: " << mode;
        EXPECT_TRUE(Has(r.out, "esc.[31m.txt")) << mode << "\n" << r.out;
        EXPECT_TRUE(Has(r.out, "two.rows.txt")) << mode << "\n" << r.out;
        EXPECT_TRUE(Has(r.out, "tab here.txt")) << mode << "\n" << r.out;
        EXPECT_FALSE(Has(r.out, "\x7f")) << mode << "\n" << r.out;
        EXPECT_TRUE(Has(r.out, "del..txt")) << mode << "\n" << r.out;
        // The tag file keeps the true names.
        const std::string tag = readFile(m_tree / "out.tax");
        EXPECT_TRUE(Has(tag, "two\nrows.txt"));
        EXPECT_TRUE(Has(tag, "esc\x1b[31m.txt"));
    }
    EXPECT_TRUE(Has(Find({"--help"}).out, "Control characters in names"));

    // DEL in hit text, plain and coloured, as in UTF-8 and CP932 output.
    writeFile(m_tree / "text.txt", "x\x7fy hello\n");
    for (const std::vector<std::string>& shape :
         std::vector<std::vector<std::string>>{{}, {"--color", "always"}, {"--sjis"}}) {
        std::vector<std::string> args = {"-d", "list", "-t", "text.txt", "hello"};
        args.insert(args.end(), shape.begin(), shape.end());
        const Result r = Find(args);
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_FALSE(Has(r.out, "\x7f")) << r.out;
        EXPECT_TRUE(Has(r.out, "x.y ")) << r.out;
    }
}

TEST_F(CliHostile, SearchLogLinesReachStderr) {
    // A name the program cannot name (its stand-in code table is full) is
    // noted in the search log; the log's lines are printed, and the search
    // still ends with its message (and fails, since a file went unsearched).
    CStandinTable table(m_home / "STANDIN.TXT");
    std::u32string rare;
    for (size_t i = 0; i < CStandinTable::kCapacity; ++i) rare += (char32_t)(0x20000 + i);
    ASSERT_TRUE(table.Add(rare));
    writeFile(m_tree / "back\\slash.txt", "hello\n");
    Result r = Find({"-d", "list", "hello", "--save-tag", "out.tax"});
    EXPECT_EQ(2, r.status) << r.err;
    EXPECT_TRUE(Has(r.err, "korvel-find: ")) << r.err;
    EXPECT_TRUE(Has(r.err, "slash.txt")) << r.err;
    EXPECT_FALSE(Has(r.err, "FindSpec->")) << "the search's own definition is not repeated";
    EXPECT_TRUE(Has(readFile(m_tree / "out.tax"), "slash.txt"));
}

TEST_F(CliHostile, OutputThatCannotBeWrittenAndAClosedPipe) {
    // A full disk: the rows are lost, so the program says so.
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    Result r = clitest::RunToFd({"-r", "hello"}, m_home.path(), m_tree.path(), full);
    close(full);
    EXPECT_EQ(2, r.status) << r.err;
    EXPECT_TRUE(Has(r.err, "cannot write the output")) << r.err;

    // The reader has gone (| head): the printing ends, the search and its
    // tag file do not.
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    close(fds[0]);
    Result closed = clitest::RunToFd({"-r", "hello", "--save-tag", "out.tax"}, m_home.path(), m_tree.path(), fds[1]);
    close(fds[1]);
    EXPECT_EQ(0, closed.status) << closed.err;
    EXPECT_FALSE(Has(closed.err, "cannot write")) << closed.err;
    Result loaded = Find({"--load-tag", "out.tax", "-d", "list"});
    EXPECT_EQ(0, loaded.status) << loaded.err;
    EXPECT_EQ(3u, loaded.lines().size()) << loaded.out;
}

TEST_F(CliHostile, AClosedPipeEndsTheSearchAsGrepIsEnded) {
    // No tag file to save: the reader's going ends the run, silently and by
    // SIGPIPE, or, when the program was started with SIGPIPE ignored, with
    // a message and status 2 (grep's two ways). A printed tag file too.
    ASSERT_EQ(0, Find({"-r", "hello", "--save-tag", "out.tax", "--no-summary"}).status);
    // A file searched after a.txt whose read fails: its error would be
    // named on stderr if the search went on.
    ASSERT_EQ(0, access("/proc/self/mem", F_OK));
    ASSERT_EQ(0, symlink("/proc/self/mem", (m_tree / "mem.txt").c_str()));
    const std::string closed = "korvel-find: cannot write the output: Broken pipe\n";
    const struct {
        std::vector<std::string> args;
        bool ignored;
        int status;
        std::string err;
    } cases[] = {
        {{"-r", "hello"}, false, 128 + SIGPIPE, ""},
        {{"-r", "-d", "list", "--names-only"}, false, 128 + SIGPIPE, ""},
        {{"--load-tag", "out.tax"}, false, 128 + SIGPIPE, ""},
        {{"-r", "hello"}, true, 2, closed},
        // Ended before the failing file, whether a row was to be written
        // or none was.
        {{"-j", "1", "-t", "a.txt;mem.txt", "hello"}, true, 2, closed},
        {{"-j", "1", "-t", "a.txt;mem.txt", "world"}, false, 128 + SIGPIPE, ""},
        {{"-j", "1", "-t", "a.txt;mem.txt", "absent"}, false, 128 + SIGPIPE, ""},
        // The same in each line format.
        {{"--format", "grep", "-j", "1", "-t", "a.txt;mem.txt", "hello"}, false, 128 + SIGPIPE, ""},
        {{"--format", "vimgrep", "-j", "1", "-t", "a.txt;mem.txt", "hello"}, true, 2, closed},
        {{"--format", "json", "-j", "1", "-t", "a.txt;mem.txt", "hello"}, false, 128 + SIGPIPE, ""},
    };
    for (const auto& c : cases) {
        int fds[2];
        ASSERT_EQ(0, pipe(fds));
        close(fds[0]);
        if (c.ignored) std::signal(SIGPIPE, SIG_IGN);
        const Result r = clitest::RunToFd(c.args, m_home.path(), m_tree.path(), fds[1]);
        if (c.ignored) std::signal(SIGPIPE, SIG_DFL);
        close(fds[1]);
        EXPECT_EQ(c.status, r.status) << c.args.back() << c.ignored << "\n" << r.err;
        EXPECT_EQ(c.err, r.err) << c.args.back() << c.ignored;
    }
}

TEST_F(CliHostile, TagFilesKeepTheirPermissionsAndLinks) {
    // No write permission: refused, untouched (even for root).
    const std::string ro = m_tree / "ro.tax";
    writeFile(ro, "old");
    chmod(ro.c_str(), 0444);
    Result refused = Find({"hello", "--save-tag", "ro.tax"});
    EXPECT_EQ(2, refused.status) << refused.err;
    EXPECT_TRUE(Has(refused.err, "ro.tax")) << refused.err;
    EXPECT_EQ("old", readFile(ro));
    EXPECT_EQ(0444u, Mode(ro));

    // A link is written through; the file keeps its mode.
    const std::string target = m_tree / "keep/target.tax";
    writeFile(target, "old");
    chmod(target.c_str(), 0640);
    ASSERT_EQ(0, symlink("keep/target.tax", (m_tree / "link.tax").c_str()));
    Result saved = Find({"hello", "--save-tag", "link.tax"});
    EXPECT_EQ(0, saved.status) << saved.err;
    EXPECT_TRUE(fs::is_symlink(m_tree / "link.tax"));
    EXPECT_EQ(0640u, Mode(target));
    Result loaded = Find({"--load-tag", "keep/target.tax", "-d", "list"});
    EXPECT_EQ(0, loaded.status) << loaded.err;
    EXPECT_EQ(2u, loaded.lines().size()) << loaded.out;
    EXPECT_TRUE(Others(m_tree / "keep", {"target.tax"}).empty());

    // A link to a file still to be made makes that file.
    ASSERT_EQ(0, symlink("keep/new.tax", (m_tree / "dangling.tax").c_str()));
    EXPECT_EQ(0, Find({"hello", "--save-tag", "dangling.tax"}).status);
    EXPECT_TRUE(fs::is_symlink(m_tree / "dangling.tax"));
    EXPECT_EQ(0, Find({"--load-tag", "keep/new.tax"}).status);

    // Root saving another user's file leaves it theirs.
    if (geteuid() == 0) {
        const std::string theirs = m_tree / "theirs.tax";
        writeFile(theirs, "old");
        ASSERT_EQ(0, chown(theirs.c_str(), 12345, 12345));
        EXPECT_EQ(0, Find({"hello", "--save-tag", "theirs.tax"}).status);
        struct stat st {};
        stat(theirs.c_str(), &st);
        EXPECT_EQ(12345u, st.st_uid);
        EXPECT_EQ(12345u, st.st_gid);
    }
}

TEST_F(CliHostile, TerminationDuringASaveLeavesNoTemporaryFile) {
    if (system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    if (system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tracing allowed here";
    // The save's fsync is held for a while so that the signal comes in the
    // middle of it.
    testutil::TempDir io;
    std::vector<std::string> args = {"-f",          "-o",       "/dev/null", "-e", "trace=fsync",
                                     "-e",          "inject=fsync:delay_enter=1500000",
                                     clitest::Binary(), "--no-summary", "-r", "hello", m_tree.path(), "--save-tag",
                                     m_tree / "out.tax"};
    std::string cmd = "cd " + m_tree.path() + " && KORVEL_HOME=" + m_home.path() + " exec strace";
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " >" + (io / "out") + " 2>" + (io / "err") + " & echo $!";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(nullptr, p);
    int stracePid = 0;
    ASSERT_EQ(1, fscanf(p, "%d", &stracePid));
    pclose(p);
    // The traced program is strace's child; wait for its temporary file.
    pid_t child = 0;
    bool temp = false;
    for (int i = 0; i < 1000 && !temp; ++i) {
        if (!child) {
            std::string kids = readFile("/proc/" + std::to_string(stracePid) + "/task/" +
                                        std::to_string(stracePid) + "/children");
            child = std::atoi(kids.c_str());
        }
        temp = !Others(m_tree.path(), {"a.txt", "sub"}).empty();
        if (!temp) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(temp && child > 0);
    kill(child, SIGTERM);
    for (int i = 0; i < 1000 && kill(stracePid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Either the tag file is complete, or there is none; never a stray one.
    for (const std::string& name : Others(m_tree.path(), {"a.txt", "sub"})) EXPECT_EQ("out.tax", name);
    if (fs::exists(m_tree / "out.tax")) {
        EXPECT_EQ(0, Find({"--load-tag", "out.tax"}).status);
    }
}

TEST_F(CliHostile, RowsArePrintedWhileTheSearchGoesOn) {
    // A large sparse file keeps the search busy after a.txt was listed.
    const std::string big = m_tree / "zz/big.txt";
    writeFile(big, "hello big\n");
    ASSERT_EQ(0, truncate(big.c_str(), (off_t)3 << 30));
    testutil::TempDir io;
    pid_t pid = clitest::Start({"-r", "-d", "list", "hello", m_tree.path()}, m_home.path(), io / "out", io / "err");
    const bool shown = clitest::WaitForText(io / "out", "zz\\big.txt [1] hello big");
    // Still searching the big file, with the rows so far out.
    const bool running = kill(pid, 0) == 0;
    kill(pid, SIGINT);
    EXPECT_EQ(130, clitest::Wait(pid));
    ASSERT_TRUE(shown) << readFile(io / "out");
    EXPECT_TRUE(running);
    const std::string out = readFile(io / "out");
    EXPECT_TRUE(Has(out, "a.txt [1] hello world")) << out;
    // Each row once, in the finished list's order.
    EXPECT_EQ(out.find("zz\\big.txt [1]"), out.rfind("zz\\big.txt [1]"));
}

} // namespace
