// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-find as a user runs it: options, output of each display mode, exit
// statuses, tag files and Ctrl-C, over small Shift-JIS trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cli/cli_run.h"
#include "testutil/testutil.h"

using clitest::Dos;
using clitest::Result;
using clitest::Touch;
using testutil::sj;
using testutil::writeFile;

namespace {


// Each test gets its own tree and home folder. The sizes, line numbers and times expected below
// follow from the files made in SetUp, so a change there breaks them.
class Cli : public ::testing::Test {
protected:
    // In Shift-JIS, a.txt takes 13 + 13 + 21 = 47 bytes and c.txt 6 + 1 + 5 + 1 = 13, the sizes
    // the rows show. Only b.doc lacks hello, and only c.txt has ソフト.
    void SetUp() override {
        Put("a.txt", "hello world\r\n表示\\テスト\r\nsecond hello, hello\r\n");
        Put("b.doc", "nothing here\n");
        Put("sub/c.txt", "ソフト hello\n");
        // This comes last because creating c.txt inside the folder changes the folder's own time.
        Touch(m_tree.path() + "/sub");
    }
    void Put(const std::string& rel, const std::string& utf8) {
        writeFile(m_tree / rel, sj(utf8));
        Touch(m_tree / rel);
    }
    // The child runs in the tree, so a search without a folder argument covers it and relative tag
    // file names land in it.
    Result Find(std::vector<std::string> args) { return clitest::Run(args, m_home.path(), m_tree.path()); }
    std::string Top() const { return Dos(m_tree.path()) + "\\"; }

    testutil::TempDir m_home, m_tree;
};

TEST_F(Cli, TreeOutputIsTheListsRows) {
    Result r = Find({"-r", "hello"});
    ASSERT_EQ(0, r.status) << r.err;
    const std::vector<std::string> expected = {
        Top(),
        "  a.txt\t47  95/07/09  12:34:56     A",
        "    [1] hello world",
        "    [3] second hello, hello",
        Top() + "sub\\",
        "  c.txt\t13  95/07/09  12:34:56     A",
        "    [1] ソフト hello",
    };
    EXPECT_EQ(expected, r.lines());
    EXPECT_NE(std::string::npos, r.err.find("korvel-find: Search finished: 2 paths - 2 files - 3 lines Found")) << r.err;
}

TEST_F(Cli, DisplayModesAndHitPositions) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> expected;
    };
    // An offset is that of the first hit in the line: the third line of a.txt starts at byte 13 +
    // 13 = 26 and hello stands 7 bytes into it, giving 33, or 21 in hex. With --no-text a row ends
    // after the bracket and a space.
    const std::vector<Case> cases = {
        {{"-d", "list", "hello"}, {Top() + "a.txt [1] hello world", Top() + "a.txt [3] second hello, hello"}},
        {{"-d", "path", "--no-text", "hello"}, {Top(), "  a.txt [1] ", "  a.txt [3] "}},
        {{"-d", "file", "--offsets", "hello"},
         {Top() + "a.txt\t47  95/07/09  12:34:56     A", "  [0] hello world", "  [21] second hello, hello"}},  // offsets in hex
        {{"-d", "list", "--no-text", "--lines", "-w", "hello"}, {Top() + "a.txt [1] ", Top() + "a.txt [3] "}},
    };
    for (const Case& c : cases) {
        Result r = Find(c.args);
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(c.expected, r.lines()) << c.args[1];
    }
}

TEST_F(Cli, ExpressionsAndMethods) {
    struct Case {
        std::vector<std::string> args;
        int status;
        size_t rows;
    };
    // The row count takes in file rows as well as hit lines, and status 1 means nothing was found.
    // For hello % ソフト, c.txt drops out because it holds both words, b.doc because it holds
    // neither.
    const std::vector<Case> cases = {
        {{"-r", "-e", "hello && ソフト", "-d", "file"}, 0, 2},   // c.txt and its one line
        {{"-r", "-e", "! hello", "-d", "file", "--no-text"}, 0, 1}, // b.doc alone
        {{"-r", "-e", "hello % ソフト", "-d", "file"}, 0, 3},    // a.txt with its two lines
        {{"HELLO", "-d", "list"}, 0, 2},                         // the default method ignores case
        {{"-w", "HELLO"}, 1, 0},                                 // an ad-hoc method compares case
        {{"-i", "HELLO", "-d", "list"}, 0, 2},
        {{"--ignore-width", "ｿﾌﾄ", "-r", "-d", "list"}, 0, 1},  // half-width finds full-width
        {{"ｿﾌﾄ", "-r"}, 1, 0},
    };
    for (const Case& c : cases) {
        Result r = Find(c.args);
        std::string what;
        for (const auto& a : c.args) what += a + " ";
        EXPECT_EQ(c.status, r.status) << what << "\n" << r.err;
        EXPECT_EQ(c.rows, r.lines().size()) << what << "\n" << r.out;
    }
}

TEST_F(Cli, TrailBytesAreNotBackslashes) {
    // In Shift-JIS 表 is 95 5C and ソ is 83 5C, while 5C alone is the backslash. A plain byte search
    // would also list the first two lines here; only the third has a real backslash.
    Put("yen.txt", "表\r\nソ\r\n表\\x\r\n");
    Result r = Find({"-d", "list", "\\"});
    ASSERT_EQ(0, r.status) << r.err;
    // Files come in the order the directory lists them.
    std::vector<std::string> rows = r.lines();
    std::sort(rows.begin(), rows.end());
    const std::vector<std::string> expected = {Top() + "a.txt [2] 表示\\テスト", Top() + "yen.txt [3] 表\\x"};
    EXPECT_EQ(expected, rows);
}

TEST_F(Cli, NamesOnlyWithKindsAndDates) {
    Result all = Find({"--names-only", "-r", "-d", "file"});
    ASSERT_EQ(0, all.status) << all.err;
    EXPECT_EQ(3u, all.lines().size()) << all.out;
    Result txt = Find({"--names-only", "-r", "-t", "*.txt", "-d", "list"});
    EXPECT_EQ(2u, txt.lines().size()) << txt.out;
    // The files carry 12:34:56 on that day, so an end time of 23:00, given as a separate argument
    // after the date, still takes them in.
    Result in = Find({"--names-only", "-r", "--from", "95/07/09", "--to", "95/07/09", "23:00", "-d", "file"});
    EXPECT_EQ(0, in.status) << in.err;
    EXPECT_EQ(3u, in.lines().size()) << in.out;
    Result out = Find({"--names-only", "--from", "95/07/10", "--to", "96/01/01", "-d", "file"});
    EXPECT_EQ(1, out.status) << out.err;
    // With a keyword, file kinds apply: documents only (b.doc has no hit).
    Result kinds = Find({"-r", "--kinds", "doc", "hello", "-d", "file"});
    EXPECT_EQ(1, kinds.status) << kinds.out;
    Result doc = Find({"-r", "--kinds", "doc", "nothing", "-d", "list"});
    EXPECT_EQ(0, doc.status) << doc.out;
    EXPECT_EQ(std::vector<std::string>{Top() + "b.doc [1] nothing here"}, doc.lines());
    Result other = Find({"-r", "--kinds", "other,doc", "hello", "-d", "file"});
    EXPECT_EQ(0, other.status) << other.out;
}

TEST_F(Cli, ErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus", "x"},
        {},
        {"-d", "sideways", "x"},
        {"--max-lines", "lots", "x"},
        {"x", "/no/such/dir"},
        {"\xF0\x9F"}, // not UTF-8
        {"-e", "(hello"},
        {"--load-tag", "missing.tax"},
        {"--kinds", "sys,music", "x"},
        {"--from", "tomorrow", "x"},
    };
    // Status 2 marks an error, as against 1 for a search with no hit. The message goes to stderr
    // and stdout stays empty, whereas --help gives status 0 and prints to stdout.
    for (const auto& args : cases) {
        Result r = Find(args);
        EXPECT_EQ(2, r.status) << (args.empty() ? "(none)" : args[0]) << "\n" << r.err;
        EXPECT_FALSE(r.err.empty());
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    Result help = Find({"--help"});
    EXPECT_EQ(0, help.status);
    EXPECT_NE(std::string::npos, help.out.find("--names-only"));
}

TEST_F(Cli, OnlyTheLimitsAskedForCutTheResult) {
    // The profile's display limit is the window's: it cuts no command line.
    writeFile(m_home / "KORVEL.INI", "[FindOption]\r\niMaxLines=3\r\n");
    std::string many;
    for (int i = 0; i < 8; ++i) many += "hello\n";
    Put("many.txt", many);
    const struct {
        std::vector<std::string> limits;
        size_t rows; // of -d list
    } cases[] = {
        {{}, 8},
        {{"--max-lines", "5"}, 5},
        {{"--max-lines", "0"}, 0},
        {{"--max-lines", "100000"}, 8},
        {{"--max-rows", "4"}, 2}, // a path row and a file row before the hit lines
        {{"--max-rows", "100000"}, 8},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-d", "list", "--no-text", "-t", "many.txt"};
        args.insert(args.end(), c.limits.begin(), c.limits.end());
        args.push_back("hello");
        const Result r = Find(args);
        const std::string what = c.limits.empty() ? "none" : c.limits[0] + " " + c.limits[1];
        // A limit the user set is no error and says nothing.
        EXPECT_EQ(0, r.status) << what << r.err;
        EXPECT_EQ(c.rows, r.lines().size()) << what << r.out;
        EXPECT_EQ(std::string::npos, r.err.find("The list has reached")) << what << r.err;
    }
    EXPECT_EQ(2, Find({"--max-rows", "-1", "hello"}).status);
    EXPECT_EQ(2, Find({"--max-lines", "x", "hello"}).status);
}

TEST_F(Cli, TagFilesSaveLoadAndNarrow) {
    Result saved = Find({"-r", "hello", "--save-tag", "out.tax"});
    ASSERT_EQ(0, saved.status) << saved.err;
    Result loaded = Find({"--load-tag", "out.tax"});
    ASSERT_EQ(0, loaded.status) << loaded.err;
    EXPECT_EQ(saved.out, loaded.out);
    // A saved result can be shown in another display mode: two hit lines from a.txt and one from
    // c.txt, without path rows.
    Result asList = Find({"--load-tag", "out.tax", "-d", "list"});
    EXPECT_EQ(3u, asList.lines().size()) << asList.out;

    // Narrowing searches only the files of the saved result.
    Result narrow = Find({"--narrow", "out.tax", "-d", "list", "ソフト"});
    ASSERT_EQ(0, narrow.status) << narrow.err;
    EXPECT_EQ(std::vector<std::string>{Top() + "sub\\c.txt [1] ソフト hello"}, narrow.lines());
    // The word occurs in b.doc, but that file had no hit for hello and so is not in the saved
    // result.
    Result narrowNone = Find({"--narrow", "out.tax", "nothing"});
    EXPECT_EQ(1, narrowNone.status);

    writeFile(m_tree / "bad.tax", "\xAA\x00\x01");
    EXPECT_EQ(2, Find({"--load-tag", "bad.tax"}).status);
}

TEST_F(Cli, ShiftJisOutputAndProfileUntouched) {
    Result r = Find({"--sjis", "-d", "list", "ソフト", "-r"});
    ASSERT_EQ(0, r.status);
    // The raw output is compared instead of lines(), so the exact Shift-JIS bytes and the final LF
    // are checked.
    EXPECT_EQ(Dos(m_tree.path()) + "\\sub\\c.txt [1] " + sj("ソフト hello") + "\n", r.out);
    // The command line never writes the profile (histories, methods).
    EXPECT_FALSE(std::filesystem::exists(m_home / "KORVEL.INI"));
    EXPECT_FALSE(std::filesystem::exists(m_home / "METASTR.INI"));
}

TEST_F(Cli, CtrlCStopsAndPrintsWhatWasFound) {
    // A large sparse file keeps the search busy long enough to interrupt it.
    const std::string big = m_tree / "zz/big.txt";
    writeFile(big, "hello\n");
    ASSERT_EQ(0, truncate(big.c_str(), (off_t)3 << 30));
    testutil::TempDir io;
    pid_t pid = clitest::Start({"-r", "-d", "list", "hello", m_tree.path()}, m_home.path(), io / "out", io / "err");
    // Wait until it reads the big file, then press Ctrl-C (with worker
    // threads a.txt may be read at the same time: its row printed first).
    const bool shown = clitest::WaitForText(io / "out", "a.txt [1] hello world");
    bool reading = false;
    for (int i = 0; i < 2000 && !reading; ++i) {
        std::error_code ec;
        for (auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
            if (std::filesystem::read_symlink(fd.path(), ec) == big) reading = true;
        if (!reading) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(reading);
    kill(pid, SIGINT);
    int status = clitest::Wait(pid);
    EXPECT_TRUE(shown);
    EXPECT_EQ(130, status);
    std::string out = testutil::readFile(io / "out"), err = testutil::readFile(io / "err");
    EXPECT_NE(std::string::npos, err.find("korvel-find: The search was interrupted")) << err;
    EXPECT_NE(std::string::npos, out.find("a.txt [1] hello world")) << out;
}

} // namespace

namespace {

TEST_F(Cli, HitsAcrossBlocksAndTheTableLimit) {
    // A keyword that straddles the first read block (20,480 bytes), on a
    // line that began in that block.
    std::string text = "first\n" + std::string(20470, 'x') + "ソフト here\nlast ソフト\n";
    Put("long.txt", text);
    Result r = Find({"-d", "list", "--no-text", "-t", "long.txt", "ソフト"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ((std::vector<std::string>{Top() + "long.txt [2] ", Top() + "long.txt [3] "}), r.lines());

    // More rows than the result table holds: all are printed. A tag file
    // holds what its table can; the search stops there with the message and
    // status 2, and what was listed stays.
    for (int i = 0; i < 3400; ++i) writeFile(m_tree / ("many/f" + std::to_string(i) + ".dat"), "");
    const Result all = Find({"--names-only", "-r", "-t", "*.dat", "-d", "file"});
    EXPECT_EQ(0, all.status) << all.err;
    EXPECT_EQ(3400u, all.lines().size()); // the file rows (the path row is not shown)
    EXPECT_EQ(std::string::npos, all.err.find("korvel-find: The memory of the list is used up")) << all.err;
    const Result full = Find({"--names-only", "-r", "-t", "*.dat", "-d", "file", "--save-tag", "full.tax"});
    EXPECT_EQ(2, full.status) << full.err;
    EXPECT_NE(std::string::npos, full.err.find("korvel-find: The memory of the list is used up")) << full.err;
    EXPECT_EQ(3327u, full.lines().size()); // a path row and 3,327 file rows held
    const Result loaded = Find({"--load-tag", "full.tax", "-d", "file"});
    EXPECT_EQ(full.out, loaded.out);
    // The same cut asked for is no error.
    const Result asked = Find({"--names-only", "-r", "-t", "*.dat", "-d", "file", "--max-rows", "3328"});
    EXPECT_EQ(0, asked.status) << asked.err;
    EXPECT_EQ(full.out, asked.out);
}

} // namespace

namespace {

TEST_F(Cli, GrepFormsOfTheListedFiles) {
    char* real = realpath(m_tree.path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string top = real;
    std::free(real);
    Put("ctl\x7f.txt", "hello\n");
    // As grep writes them: under the current directory (no area given) the
    // paths are relative to it, under an area as the area was given.
    const std::string a = "a.txt", c = "sub/c.txt", del = "ctl..txt";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{"-l", "-r", "hello"}, 0, a + "\n" + del + "\n" + c + "\n"},
        {{"--files-with-matches", "-t", "a.txt", "hello"}, 0, a + "\n"},
        {{"-l", "-r", "absent"}, 1, ""},
        {{"-L", "-e", "-r", "hello"}, 0, "b.doc\n"},
        {{"-l", "-r", "hello", "sub"}, 0, "sub/c.txt\n"},
        {{"-l", "-r", "hello", top + "/sub"}, 0, top + "/sub/c.txt\n"},
        {{"--files-without-match", "-e", "-r", "hello || nothing"}, 1, ""},
        {{"-L", "-e", "-r", "second"}, 0, "b.doc\n" + del + "\n" + c + "\n"},
        {{"-c", "-r", "hello"}, 0, a + ":2\nb.doc:0\n" + del + ":1\n" + c + ":1\n"},
        {{"--count", "-H", "-t", "a.txt", "hello"}, 0, a + ":2\n"},
        {{"-c", "--no-filename", "-r", "hello"}, 0, "0\n1\n1\n2\n"},
        {{"-c", "-m", "1", "-r", "hello"}, 0, a + ":1\nb.doc:0\n" + del + ":1\n" + c + ":1\n"},
        {{"-m", "1", "-d", "list", "-t", "a.txt", "hello"}, 0, Top() + "a.txt [1] hello world\n"},
        {{"--max-count=5", "-d", "list", "-t", "a.txt", "hello"}, 0,
         Top() + "a.txt [1] hello world\n" + Top() + "a.txt [3] second hello, hello\n"},
        {{"-q", "-r", "hello"}, 0, ""},
        {{"--quiet", "-r", "absent"}, 1, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--no-summary");
        const Result r = Find(args);
        EXPECT_EQ(c.status, r.status) << c.args[0] << "\n" << r.err;
        // The walk's order is the folder's: lines compared sorted.
        std::vector<std::string> lines = r.lines();
        std::sort(lines.begin(), lines.end());
        std::string sorted;
        for (const std::string& line : lines) sorted += line + "\n";
        EXPECT_EQ(c.out, sorted) << c.args[0] << " " << c.args[1];
    }
    // -q says nothing, not even the ending message.
    EXPECT_EQ("", Find({"-q", "-r", "hello"}).err);
    // The ending message without -q or --no-summary, none with the latter.
    EXPECT_NE("", Find({"-l", "hello"}).err);
    EXPECT_EQ("", Find({"-l", "--no-summary", "hello"}).err);

    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"-l", "-c", "hello"}, {"-l", "-0", "hello"}, {"-L", "-l", "-e", "hello"}, {"-c", "--sjis", "hello"}, {"-m", "0", "hello"},
             {"-m", "x", "hello"}, {"--colour", "sometimes", "hello"}, {"hello", "--colour"}}) {
        const Result r = Find(bad);
        EXPECT_EQ(2, r.status) << bad[0] << " " << bad[1];
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    }
}

// The count of the last file with hits is written also when the rows were
// all printed before the search ended (a long file without hits after it).
TEST_F(Cli, TheLastCountComesWhenItsRowsWerePrintedEarlier) {
    testutil::TempDir tree;
    writeFile(tree / "a.txt", "hello\n");
    writeFile(tree / "sub/big.txt", std::string(4000000, 'x'));
    for (int round = 0; round < 3; ++round) {
        const Result r = clitest::Run({"--no-summary", "-c", "-r", "hello"}, m_home.path(), tree.path());
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ("a.txt:1\nsub/big.txt:0\n", r.out);
    }
}

// -c gives every file searched its count, 0 for one not listed, and -L
// names the files not listed, each in its place in the walk, whatever the
// threads (a long file at the head of the workers' window has its rows
// committed while it is read).
TEST_F(Cli, CountAndFilesWithoutMatchTakeEveryFileSearched) {
    testutil::TempDir tree;
    std::map<std::string, int> hits; // file name: hit lines of "hello"
    for (int i = 0; i < 24; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        hits[name] = i % 3 == 0 ? 0 : i % 3;
        writeFile(tree / name, i % 3 == 0 ? "line none\n" : i % 3 == 1 ? "line hello\n" : "hello\nline hello\n");
    }
    writeFile(tree / "sub/big.txt", "line\n" + std::string(4000000, 'x'));
    hits["big.txt"] = 0;
    writeFile(tree / "sub/late.txt", "line hello\n");
    hits["late.txt"] = 1;
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--no-summary", "-r"});
        return clitest::Run(args, m_home.path(), tree.path());
    };
    // The walk's order: every file as a search without keyword lists it.
    const Result names = run({"--names-only", "-0"});
    ASSERT_EQ(0, names.status) << names.err;
    std::vector<std::string> walk;
    for (size_t at = 0, nul; (nul = names.out.find('\0', at)) != std::string::npos; at = nul + 1)
        walk.push_back(names.out.substr(at, nul - at));
    ASSERT_EQ(hits.size(), walk.size());
    // -0 gives full host paths; the lines give them as grep does, relative
    // to the current directory searched.
    const std::string top = std::filesystem::canonical(tree.path()).string() + "/";
    for (std::string& path : walk) {
        ASSERT_EQ(0u, path.rfind(top, 0)) << path;
        path.erase(0, top.size());
    }
    // What each case prints of the file at path with n hit lines.
    using Line = std::function<std::string(const std::string& path, int n)>;
    const Line count = [](const std::string& path, int n) { return path + ":" + std::to_string(n) + "\n"; };
    const Line none = [](const std::string&, int) { return std::string(); };
    const struct {
        std::vector<std::string> args;
        int status;
        Line line;
    } cases[] = {
        {{"-c", "hello"}, 0, count},
        {{"-c", "--no-filename", "hello"}, 0, [](const std::string&, int n) { return std::to_string(n) + "\n"; }},
        {{"--count", "-m", "1", "hello"}, 0,
         [](const std::string& path, int n) { return path + ":" + std::to_string(std::min(n, 1)) + "\n"; }},
        {{"-c", "absent"}, 1, [](const std::string& path, int) { return path + ":0\n"; }},
        {{"-L", "hello"}, 0, [](const std::string& path, int n) { return n ? "" : path + "\n"; }},
        {{"--files-without-match", "-e", "line && ! hello"}, 0,
         [](const std::string& path, int n) { return n ? path + "\n" : ""; }},
        {{"-L", "line"}, 1, none},
        // Only whether a file hits counts: no line limit ends the run.
        {{"-L", "--max-lines", "1", "hello"}, 0, [](const std::string& path, int n) { return n ? "" : path + "\n"; }},
        {{"-l", "--max-lines", "1", "hello"}, 0, [](const std::string& path, int n) { return n ? path + "\n" : ""; }},
        {{"-q", "-L", "hello"}, 0, none},
        {{"-q", "-L", "line"}, 1, none},
    };
    for (const auto& c : cases) {
        std::string want;
        for (const std::string& path : walk) want += c.line(path, hits[path.substr(path.rfind('/') + 1)]);
        for (const char* jobs : {"1", "4"}) {
            std::vector<std::string> args = {"-j", jobs};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const Result r = run(args);
            EXPECT_EQ(c.status, r.status) << c.args[0] << " " << c.args[1] << " -j " << jobs << "\n" << r.err;
            EXPECT_EQ(want, r.out) << c.args[0] << " " << c.args[1] << " -j " << jobs;
        }
    }
}

// A file that cannot be opened is named on stderr, not counted as searched
// without a hit: -c gives it no count and -L does not name it.
TEST_F(Cli, CountAndFilesWithoutMatchLeaveOutAFileNotRead) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000";
    testutil::TempDir tree;
    writeFile(tree / "a.txt", "hello\n");
    writeFile(tree / "b.txt", "none\n");
    writeFile(tree / "locked.txt", "none\n");
    ASSERT_EQ(0, chmod((tree / "locked.txt").c_str(), 0));
    for (const char* jobs : {"1", "4"}) {
        const Result count = clitest::Run({"--no-summary", "-j", jobs, "-c", "hello"}, m_home.path(), tree.path());
        EXPECT_EQ(2, count.status) << count.err;
        std::vector<std::string> counts = count.lines();
        std::sort(counts.begin(), counts.end());
        EXPECT_EQ((std::vector<std::string>{"a.txt:1", "b.txt:0"}), counts);
        EXPECT_NE(std::string::npos, count.err.find("locked.txt")) << count.err;
        const Result without = clitest::Run({"--no-summary", "-j", jobs, "-L", "hello"}, m_home.path(), tree.path());
        EXPECT_EQ(2, without.status) << without.err;
        EXPECT_EQ("b.txt\n", without.out);
    }
}

TEST_F(Cli, HiddenAsksForTheHiddenClass) {
    // The hidden class joins the kinds the profile or --kinds gives.
    EXPECT_EQ(Find({"--kinds", "doc,hidden", "-d", "list", "-r", "hello"}).out,
              Find({"--kinds", "doc", "--hidden", "-d", "list", "-r", "hello"}).out);
    const Result r = Find({"--hidden", "-d", "list", "-r", "hello"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(Find({"-d", "list", "-r", "hello"}).out, r.out);
    // Names beginning with "." (files and folders) are listed with it only.
    writeFile(m_tree / ".hidden.txt", "hello\r\n");
    writeFile(m_tree / ".dot/in.txt", "hello\r\n");
    for (const bool fHidden : {false, true}) {
        std::vector<std::string> args = {"--no-summary", "--names-only", "-r", "-0"};
        if (fHidden) args.push_back("--hidden");
        const std::string out = Find(args).out;
        EXPECT_EQ(fHidden, out.find("/.hidden.txt") != std::string::npos) << out;
        EXPECT_EQ(fHidden, out.find("/.dot/in.txt") != std::string::npos) << out;
    }
}

} // namespace

namespace {

TEST_F(Cli, RowsLetGoOfOncePrintedKeepTheirMatchesAndOrder) {
    // One file of more hit lines than the table holds, then many files
    // whose verdicts come under keyword logic: every row is printed, each
    // with its own match columns and colours.
    std::string big;
    for (int i = 0; i < 5000; ++i) big += std::string((size_t)(i % 7), ' ') + "alpha " + std::to_string(i) + "\n";
    Put("big.txt", big);
    for (int i = 0; i < 1500; ++i) Put("set/f" + std::to_string(i) + ".txt", "alpha\nbeta\n");
    const Result vim = Find({"--format", "vimgrep", "-t", "big.txt", "alpha"});
    ASSERT_EQ(0, vim.status) << vim.err;
    const std::vector<std::string> lines = vim.lines();
    ASSERT_EQ(5000u, lines.size());
    for (int i = 0; i < 5000; i += 997) {
        SCOPED_TRACE(i);
        EXPECT_EQ("big.txt:" + std::to_string(i + 1) + ":" + std::to_string(i % 7 + 1) + ":" +
                      std::string((size_t)(i % 7), ' ') + "alpha " + std::to_string(i),
                  lines[(size_t)i]);
    }
    const Result coloured = Find({"--format", "grep", "--color", "always", "-t", "big.txt", "alpha"});
    ASSERT_EQ(5000u, coloured.lines().size());
    EXPECT_NE(std::string::npos, coloured.lines()[4999].find("\033[01;31malpha\033[m 4999"));
    for (const int jobs : {1, 4}) {
        const Result logic = Find({"-j", std::to_string(jobs), "-r", "-e", "-l", "-t", "f*.txt", "alpha && beta"});
        EXPECT_EQ(0, logic.status) << logic.err;
        EXPECT_EQ(1500u, logic.lines().size()) << jobs;
        const Result rows = Find({"-j", std::to_string(jobs), "-r", "-e", "-d", "list", "-t", "f*.txt", "alpha && beta"});
        EXPECT_EQ(3000u, rows.lines().size()) << jobs;
    }
}

} // namespace
