// SPDX-License-Identifier: GPL-3.0-or-later
// The search on worker threads against the search on one thread: on
// generated trees (nested folders, empty and large files, every encoding,
// bytes that decode as nothing, archives, files that cannot be read), -j 1
// and -j N print the same bytes, the same messages and the same exit status
// for plain, logic, folding and names-only searches, with the hit-line limit
// and the table limit reached and not. A run interrupted at any moment prints
// complete rows that begin the one-thread rows, with counters that match
// them; a tree that changes while it is searched ends a run cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cli/cli_run.h"
#include "testutil/testutil.h"

namespace {

// The message of a result that outgrew the table.
const char kTableFull[] = "The memory of the list is used up";

namespace fs = std::filesystem;

const char* const kWords[] = {"検索", "表示", "ソフト", "ﾃｽﾄ", "ＡＢＣ", "abc", "ABC", "needle", "能力", "c:\\work",
                              "x", "ア", "全角", "半角", "yen"};

struct Encoding {
    const char* iconv;
    const char* mark;
};
const Encoding kEncodings[] = {{"CP932", ""},        {"UTF-8", ""},       {"UTF-8", "\xEF\xBB\xBF"},
                               {"UTF-16LE", "\xFF\xFE"}, {"UTF-16BE", "\xFE\xFF"}, {"EUC-JP", ""},
                               {"ISO-2022-JP-3", ""}};

class Threads : public ::testing::Test {
protected:
    // A tree from a seed: folders three deep, text in every encoding, some
    // files empty, some long (past several read blocks, many hits), some
    // with broken bytes, archives of a few of them, and (when the tests do
    // not run as root, which reads everything) files nobody may read.
    void Generate(unsigned seed, int nFiles) {
        std::mt19937 rnd(seed);
        auto pick = [&](int n) { return (int)(rnd() % (unsigned)n); };
        const int nWords = (int)(sizeof kWords / sizeof *kWords);
        for (int f = 0; f < nFiles; ++f) {
            std::string dir = "d" + std::to_string(pick(4));
            if (pick(3)) dir += "/s" + std::to_string(pick(4));
            if (pick(4) == 0) dir += "/t" + std::to_string(pick(2));
            const std::string path = m_tree / (dir + "/f" + std::to_string(f) + (pick(5) ? ".txt" : ".doc"));
            std::string text;
            const int kind = pick(20);
            const int lines = kind == 0 ? 0 : kind == 1 ? 3000 + pick(3000) : 1 + pick(15);
            for (int l = 0; l < lines; ++l) {
                const int words = pick(7);
                for (int w = 0; w < words; ++w) {
                    if (w) text += pick(4) ? " " : "";
                    text += kWords[pick(nWords)];
                }
                text += pick(3) ? "\n" : "\r\n";
            }
            const Encoding& e = kEncodings[pick((int)(sizeof kEncodings / sizeof *kEncodings))];
            std::string bytes;
            if (!testutil::iconvText(e.iconv, "UTF-8", text, bytes)) bytes = testutil::sj(text);
            bytes = e.mark + bytes;
            if (kind == 2 && !bytes.empty()) bytes[bytes.size() / 2] = '\x80'; // decodes as nothing
            testutil::writeFile(path, bytes);
            if (kind == 3 && geteuid() != 0) {
                chmod(path.c_str(), 0);
                NoteUnreadable(path);
            }
        }
        // Folders with nothing in them, nested; a link back up the tree and
        // one to nowhere (both passed over); folders the walk cannot list
        // (a chain deeper than the system can name, and when not root, an
        // unreadable one), with folders beside and below that it can.
        for (const char* empty : {"d0/e0", "d1/e1/e2/e3", "d2/s0/e4", "e5"}) fs::create_directories(m_tree / empty);
        fs::create_directories(m_tree / "d3/s1");
        (void)!symlink("../..", (m_tree / "d3/s1/up").c_str());
        (void)!symlink("nowhere", (m_tree / "d3/s1/gone").c_str());
        MakeDeepChain(m_tree / ("d" + std::to_string(pick(4))));
        if (geteuid() != 0) {
            testutil::writeFile(m_tree / "d2/closed/f.txt", "検索 needle\n");
            testutil::writeFile(m_tree / "d2/closed/below/f.txt", "検索 needle\n");
            chmod((m_tree / "d2/closed").c_str(), 0300);
            NoteUnreadable(m_tree / "d2/closed");
        }
        // Archives of a few folders' files.
        for (int a = 0; a < 3; ++a) {
            const std::string src = m_tree / ("d" + std::to_string(a));
            if (!fs::exists(src)) continue;
            const std::string out = m_tree / ("d" + std::to_string(a) + "/pack" + std::to_string(a) +
                                              (a == 0 ? ".zip" : a == 1 ? ".tar.gz" : ".tar"));
            const std::string cmd = "cd '" + src + "' && bsdtar " + (a == 0 ? "--format zip " : a == 1 ? "-z " : "") +
                                    "-cf '" + out + ".tmp' $(ls | grep -v / | head -5) 2>/dev/null && mv '" + out +
                                    ".tmp' '" + out + "'";
            (void)!system(cmd.c_str());
        }
    }

    // Folders of 200 characters, 24 deep, a hit in each: the walk lists
    // those it can name and logs the first it cannot.
    static void MakeDeepChain(const std::string& where) {
        fs::create_directories(where);
        const std::string part(200, 'n');
        int dirFd = open(where.c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < 24 && dirFd >= 0; ++i) {
            const int f = openat(dirFd, "deep.txt", O_WRONLY | O_CREAT, 0644);
            if (f >= 0) {
                (void)!write(f, "needle\n", 7);
                close(f);
            }
            mkdirat(dirFd, part.c_str(), 0755);
            const int sub = openat(dirFd, part.c_str(), O_RDONLY | O_DIRECTORY);
            close(dirFd);
            dirFd = sub;
        }
        if (dirFd >= 0) close(dirFd);
    }
    void ClearTree() {
        std::error_code ec;
        for (fs::directory_iterator it(m_tree.path(), ec), end; !ec && it != end; it.increment(ec))
            testutil::removeTree(it->path());
        m_unreadable = false;
    }
    // Whether a file or folder made unreadable really is: root, or a
    // process with the right to bypass the modes, still reads it.
    void NoteUnreadable(const std::string& path) {
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd >= 0) close(fd);
        m_unreadable = m_unreadable || fd < 0;
    }
    // The exit status of a whole search of the generated tree: 2 when it
    // met a file or folder it could not read.
    int WholeStatus() const { return m_unreadable ? 2 : 0; }
    ~Threads() override { ClearTree(); }

    clitest::Result Find(int jobs, std::vector<std::string> args) {
        std::vector<std::string> all = {"-j", std::to_string(jobs), "-r", "--profile", m_home.path()};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(m_tree.path());
        return clitest::Run(all, m_home.path());
    }

    // A narrowing search over the rows of a tag file.
    clitest::Result Narrow(int jobs, const std::string& tag, std::vector<std::string> args) {
        std::vector<std::string> all = {"-j", std::to_string(jobs), "--profile", m_home.path(), "--narrow", tag};
        all.insert(all.end(), args.begin(), args.end());
        return clitest::Run(all, m_home.path());
    }

    // Every search of the table on -j 1 and on the other counts (over the
    // tree, or narrowing the rows of `tag`).
    void ExpectSameOnEveryCount(const std::vector<std::vector<std::string>>& searches, const std::string& tag = "") {
        auto run = [&](int jobs, const std::vector<std::string>& args) {
            return tag.empty() ? Find(jobs, args) : Narrow(jobs, tag, args);
        };
        for (const auto& args : searches) {
            std::string what;
            for (const auto& a : args) what += a + " ";
            SCOPED_TRACE(what);
            const clitest::Result one = run(1, args);
            ASSERT_LT(one.status, 128) << one.err;
            for (const int jobs : {2, 3, 8}) {
                SCOPED_TRACE(jobs);
                const clitest::Result many = run(jobs, args);
                EXPECT_EQ(one.status, many.status);
                EXPECT_EQ(one.out, many.out);
                EXPECT_EQ(one.err, many.err);
            }
        }
    }

    testutil::TempDir m_home, m_tree;
    bool m_unreadable = false; // the generated tree holds what the search cannot read
};

const std::vector<std::vector<std::string>>& Searches() {
    static const std::vector<std::vector<std::string>> v = {
        {"検索"},
        {"-d", "list", "--lines", "needle"},
        {"--offsets", "--max-lines", "40", "表示"},                       // the line limit reached
        {"-e", "検索 & !ソフト"},                   // logic: rows dropped by the verdict
        {"-e", "(abc | ﾃｽﾄ) ^ 能力"},
        {"-i", "--ignore-width", "--ignore-space", "abc全角"}, // folding
        {"-a", "ソフト"},                           // inside the archives
        {"-t", "*.doc", "x"},
        {"--names-only", "-t", "*.txt"},
        {"--names-only", "-t", "*.doc;f1*;*.*"},                         // patterns in turn, the catch-all last
        {"--names-only", "--kinds", "doc,other", "-t", "*.*"},
        {"no such words here"},
    };
    return v;
}

TEST_F(Threads, GeneratedTreesGiveTheOneThreadOutputOnEveryCount) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        ClearTree();
        Generate(seed, 160);
        ExpectSameOnEveryCount(Searches());
    }
}

TEST_F(Threads, ANarrowingSearchGivesTheOneThreadOutput) {
    Generate(5, 160);
    testutil::TempDir tags;
    const std::string tag = tags / "first.tax";
    // More rows than a tag file's table holds: it keeps what it can, and
    // the status says the result was cut.
    const clitest::Result first = Find(1, {"--save-tag", tag, "検索"});
    ASSERT_EQ(2, first.status) << first.err;
    ASSERT_NE(std::string::npos, first.err.find(kTableFull)) << first.err;
    for (const char* keyword : {"表示", "ﾃｽﾄ"}) {
        SCOPED_TRACE(keyword);
        auto narrow = [&](int jobs) {
            return clitest::Run({"-j", std::to_string(jobs), "--profile", m_home.path(), "--narrow", tag, keyword},
                                m_home.path());
        };
        const clitest::Result one = narrow(1);
        for (const int jobs : {2, 8}) {
            const clitest::Result many = narrow(jobs);
            EXPECT_EQ(one.status, many.status) << jobs;
            EXPECT_EQ(one.out, many.out) << jobs;
            EXPECT_EQ(one.err, many.err) << jobs;
        }
    }
}

TEST_F(Threads, ANamesOnlyNarrowingPassesOverTheFilesGoneAsOnOneThread) {
    Generate(7, 300);
    // The narrowing finds its files by their paths: the chain of folders
    // deeper than a path can name is left out here.
    const std::string part(200, 'n');
    for (const char* top : {"d0", "d1", "d2", "d3"}) testutil::removeTree(m_tree / (std::string(top) + "/" + part));
    testutil::TempDir tags;
    const std::string tag = tags / "names.tax";
    const clitest::Result first = Find(1, {"--names-only", "-d", "list", "-t", "*.*", "--save-tag", tag});
    ASSERT_EQ(0, first.status) << first.err;
    // Since the first search: one file in four removed, and a whole folder
    // with the files below it.
    std::vector<std::string> files;
    for (const char* top : {"d0", "d1", "d2", "d3"})
        for (const char* sub : {"", "/s0", "/s1", "/s2", "/s3", "/s1/t0", "/s2/t1"}) {
            std::error_code ec;
            for (fs::directory_iterator it(m_tree / (std::string(top) + sub), ec), end; !ec && it != end; it.increment(ec))
                if (it->is_regular_file()) files.push_back(it->path());
        }
    std::sort(files.begin(), files.end());
    std::vector<std::string> gone;
    for (size_t i = 0; i < files.size(); i += 4) gone.push_back(files[i]);
    ASSERT_GT(gone.size(), 20u);
    for (const std::string& f : gone) {
        testutil::removeTree(f);
        ASSERT_FALSE(fs::exists(f)) << f;
    }
    for (const auto& e : fs::recursive_directory_iterator(m_tree / "d1/s0"))
        if (e.is_regular_file()) gone.push_back(e.path());
    testutil::removeTree(m_tree / "d1/s0");
    // On one thread: the first rows without those of the files gone.
    std::string expected;
    for (const std::string& row : first.lines()) {
        bool fGone = false;
        for (const std::string& f : gone) fGone = fGone || row.rfind(clitest::Dos(f) + "\t", 0) == 0;
        if (!fGone) expected += row + "\n";
    }
    ASSERT_LT(expected.size(), first.out.size());
    EXPECT_EQ(expected, Narrow(1, tag, {"--names-only", "-d", "list", "-t", "*.*"}).out);
    ExpectSameOnEveryCount({{"--names-only", "-d", "tree", "-t", "*.*"},
                            {"--names-only", "-d", "list", "-t", "*.doc;f1*"}, // the filter of the narrowing
                            {"--names-only", "--kinds", "doc,other", "-t", "*.*"},
                            {"検索"}},
                           tag);
}

TEST_F(Threads, ANarrowingOverALargeResultStopsAtTheSameRow) {
    // More files than the status calls made ahead at once, two hit lines
    // each: searched again by content, more rows than the table holds.
    for (int f = 0; f < 3000; ++f)
        testutil::writeFile(m_tree / ("n" + std::to_string(f % 37) + "/s" + std::to_string(f % 3) + "/" +
                                      std::to_string(f) + ".nam"),
                            testutil::sj("検索 one " + std::to_string(f) + "\n検索 two\n"));
    testutil::TempDir tags;
    const std::string tag = tags / "large.tax";
    const clitest::Result first = Find(1, {"--names-only", "-t", "*.nam", "--save-tag", tag});
    ASSERT_EQ(0, first.status) << first.err;
    ASSERT_EQ(std::string::npos, first.err.find(kTableFull)) << first.err;
    // A few files gone, scattered over the rows.
    for (int f = 5; f < 3000; f += 97) testutil::removeTree(m_tree / ("n" + std::to_string(f % 37) + "/s" + std::to_string(f % 3) + "/" + std::to_string(f) + ".nam"));
    // Printed whole, and cut where a table of 3,328 rows would be full.
    const clitest::Result full = Narrow(1, tag, {"-d", "tree", "検索"});
    ASSERT_GT(full.lines().size(), 3328u) << full.err;
    const clitest::Result cut = Narrow(1, tag, {"-d", "tree", "--max-rows", "3328", "検索"});
    ASSERT_EQ(3328u, cut.lines().size()) << cut.err;
    ExpectSameOnEveryCount({{"--names-only", "-d", "list", "-t", "*.nam"},
                            {"--names-only", "-t", "1*;2*"},
                            {"検索"},
                            {"--max-rows", "3328", "検索"},
                            {"--max-lines", "500", "two"}}, // the line limit
                           tag);
}

TEST_F(Threads, WorkFilesExtractedInsideTheAreaAreSearchedAsOnOneThread) {
    // The work folder lies in the searched tree: the members extracted there
    // are met by the walk later in the same run, as on one thread.
    for (int a = 0; a < 6; ++a) {
        const std::string dir = m_tree / ("p" + std::to_string(a));
        testutil::writeFile(dir + "/m" + std::to_string(a) + ".txt", testutil::sj("検索 member " + std::to_string(a) + "\n"));
        const std::string cmd = "cd '" + dir + "' && bsdtar --format zip -cf pack.zip m" + std::to_string(a) + ".txt";
        ASSERT_EQ(0, system(cmd.c_str()));
        testutil::removeTree(dir + "/m" + std::to_string(a) + ".txt");
    }
    const std::string work = m_tree / "work";
    fs::create_directories(work);
    std::string dos = "c:" + work;
    for (char& c : dos)
        if (c == '/') c = '\\';
    testutil::writeFile(m_home / "KORVEL.INI", "[FindOption]\nstrFTWorkPath=" + dos + "\noptFTRemain=2\n");
    auto run = [&](int jobs) {
        // Each run begins without the members of the one before.
        for (const auto& e : fs::directory_iterator(work)) testutil::removeTree(e.path());
        return Find(jobs, {"-a", "検索"});
    };
    const clitest::Result one = run(1);
    ASSERT_EQ(0, one.status) << one.err;
    for (const int jobs : {2, 8}) {
        SCOPED_TRACE(jobs);
        const clitest::Result many = run(jobs);
        EXPECT_EQ(one.status, many.status);
        EXPECT_EQ(one.out, many.out);
        EXPECT_EQ(one.err, many.err);
    }
}

TEST_F(Threads, ArchivesReadOnTheWorkersGiveTheOneThreadOutput) {
    // Archives between plain files, read member by member on the workers:
    // nested ones, one that is no archive, a member that decodes as nothing,
    // one whose name needs a stand-in code and one whose hits do not fit a
    // worker's record (both read again on the run's thread), the line limit
    // reached inside an archive; and afterwards no work file is left.
    const std::string src = m_tree / "src";
    auto member = [&](const std::string& name, const std::string& text) { testutil::writeFile(src + "/" + name, text); };
    auto pack = [&](const std::string& out, const std::string& how, const std::string& names) {
        fs::create_directories(fs::path(m_tree / out).parent_path());
        const std::string cmd = "cd '" + src + "' && bsdtar " + how + " -cf '" + (m_tree / out) + "' " + names;
        ASSERT_EQ(0, system(cmd.c_str())) << cmd;
    };
    for (int i = 0; i < 12; ++i) member("m" + std::to_string(i) + ".txt", testutil::sj("検索 member " + std::to_string(i) + "\n表示\n"));
    std::string broken = testutil::sj("検索 broken\n");
    broken.insert(3, 1, '\x80');
    member("broken.txt", broken);
    member("\xF0\x9F\x98\x80.txt", testutil::sj("検索 smile\n"));
    // One row, but more hits than a worker keeps for an archive.
    std::string many;
    for (int h = 0; h < 30000; ++h) many += testutil::sj("検索");
    member("many.txt", many + "\n");
    pack("a/one.zip", "--format zip", "m0.txt m1.txt broken.txt");
    pack("a/two.tar.gz", "-z", "m2.txt m3.txt");
    pack("b/inner.zip", "--format zip", "m4.txt m5.txt");
    pack("b/outer.tar", "", "m6.txt -C '" + (m_tree / "b") + "' inner.zip");
    testutil::removeTree(m_tree / "b/inner.zip");
    pack("c/smile.zip", "--format zip", "m7.txt \xF0\x9F\x98\x80.txt m8.txt");
    pack("c/many.zip", "--format zip", "m9.txt many.txt m10.txt");
    pack("d/last.tar", "", "m11.txt");
    testutil::writeFile(m_tree / "a/not.zip", "this is no archive\n");
    for (const char* d : {"a", "b", "c", "d"})
        for (int f = 0; f < 20; ++f) testutil::writeFile(m_tree / (std::string(d) + "/f" + std::to_string(f) + ".txt"), testutil::sj("検索 plain\n"));
    testutil::removeTree(src);

    const std::string work = m_home / "work";
    std::string dos = "c:" + work;
    for (char& c : dos)
        if (c == '/') c = '\\';
    testutil::writeFile(m_home / "KORVEL.INI", "[FindOption]\nstrFTWorkPath=" + dos + "\n");
    auto run = [&](int jobs, std::vector<std::string> args) {
        // Each run gives the stand-in code anew.
        testutil::removeTree(m_home / "STANDIN.TXT");
        return Find(jobs, std::move(args));
    };
    auto workFiles = [&] {
        int n = 0;
        if (fs::exists(work))
            for (const auto& e : fs::recursive_directory_iterator(work))
                if (e.is_regular_file() && e.path().filename().string().rfind("a-", 0) != 0) ++n;
        return n;
    };
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-a", "検索"}, {"-a", "--max-lines", "9", "member"},
          {"-a", "-e", "表示 & !broken"}, {"-a", "smile"}}) {
        SCOPED_TRACE(args.back());
        const clitest::Result one = run(1, args);
        ASSERT_LT(one.status, 128) << one.err;
        for (const int jobs : {2, 8}) {
            SCOPED_TRACE(jobs);
            const clitest::Result many = run(jobs, args);
            EXPECT_EQ(one.status, many.status);
            EXPECT_EQ(one.out, many.out);
            EXPECT_EQ(one.err, many.err);
            EXPECT_EQ(0, workFiles());
        }
    }
}

TEST_F(Threads, TheTableLimitStopsAtTheSameRow) {
    // More hit lines than the table's 3,328 rows, in many files.
    for (int f = 0; f < 40; ++f) {
        std::string text;
        for (int l = 0; l < 120; ++l) text += "検索 line " + std::to_string(l) + "\n";
        testutil::writeFile(m_tree / ("d" + std::to_string(f % 3) + "/f" + std::to_string(f) + ".txt"),
                            testutil::sj(text));
    }
    // And more file names than it holds, in many folders.
    for (int f = 0; f < 3400; ++f)
        testutil::writeFile(m_tree / ("n" + std::to_string(f % 37) + "/s" + std::to_string(f % 3) + "/" +
                                      std::to_string(f) + ".nam"),
                            "");
    // The table fills when a tag file is to hold the result.
    testutil::TempDir tags;
    const std::string tag = tags / "full.tax";
    const clitest::Result one = Find(1, {"--save-tag", tag, "検索"});
    ASSERT_NE(std::string::npos, one.err.find(kTableFull)) << "the table limit was not reached: " << one.err;
    const clitest::Result names = Find(1, {"--names-only", "-t", "*.nam", "--save-tag", tag});
    ASSERT_NE(std::string::npos, names.err.find(kTableFull)) << "the table limit was not reached: " << names.err;
    ExpectSameOnEveryCount({{"--save-tag", tag, "検索"},
                            {"-e", "--save-tag", tag, "検索 & line"},
                            {"--names-only", "-t", "*.nam", "--save-tag", tag},
                            // Printed whole: the rows let go of once printed.
                            {"検索"},
                            {"-e", "検索 & line"},
                            {"--names-only", "-t", "*.nam"}});
}

// The counts of a tree display's rows: path rows, file rows, hit lines.
struct Counts {
    int paths = 0, files = 0, lines = 0;
};

Counts CountRows(const std::string& out) {
    Counts c;
    size_t at = 0;
    while (at < out.size()) {
        size_t nl = out.find('\n', at);
        if (nl == std::string::npos) break; // an unfinished row is no row
        const std::string row = out.substr(at, nl - at);
        if (row.rfind("    ", 0) == 0) ++c.lines;
        else if (row.rfind("  ", 0) == 0) ++c.files;
        else if (!row.empty()) ++c.paths;
        at = nl + 1;
    }
    return c;
}

// "N paths - N files - N lines" from the ending message.
bool EndCounts(const std::string& err, Counts& c) {
    const size_t at = err.rfind(" paths - ");
    if (at == std::string::npos) return false;
    size_t start = at;
    while (start > 0 && err[start - 1] >= '0' && err[start - 1] <= '9') --start;
    return std::sscanf(err.c_str() + start, "%d paths - %d files - %d lines", &c.paths, &c.files, &c.lines) == 3;
}

// Runs `all` on 8 threads, stopped with Ctrl-C at moments further and
// further into it: what it printed begins the one-thread rows `one`, each
// row complete, and the ending counters match the rows printed.
void ExpectInterruptedPrefixes(const std::vector<std::string>& all, const std::string& home, const std::string& one,
                               int whole = 0) {
    testutil::TempDir io;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const pid_t pid = clitest::Start(all, home, io / "out", io / "err");
        std::this_thread::sleep_for(std::chrono::microseconds(500 + 1500 * i));
        kill(pid, SIGINT);
        const int status = clitest::Wait(pid);
        const std::string out = testutil::readFile(io / "out"), err = testutil::readFile(io / "err");
        ASSERT_TRUE(status == whole || status == 130) << status << err;
        EXPECT_EQ(0u, one.find(out)) << "not a prefix of the one-thread rows:\n" << out;
        EXPECT_EQ('\n', out.empty() ? '\n' : out.back());
        Counts printed = CountRows(out), ended;
        if (status == 130 && EndCounts(err, ended)) {
            EXPECT_EQ(printed.paths, ended.paths);
            EXPECT_EQ(printed.files, ended.files);
            EXPECT_EQ(printed.lines, ended.lines);
        }
    }
}

TEST_F(Threads, AnInterruptedRunPrintsAPrefixOfTheOneThreadRows) {
    Generate(7, 240);
    const std::vector<std::string> args = {"-d", "tree", "--max-lines", "2000", "検索"};
    const clitest::Result one = Find(1, args);
    ASSERT_EQ(WholeStatus(), one.status) << one.err;
    std::vector<std::string> all = {"-j", "8", "-r", "--profile", m_home.path()};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(m_tree.path());
    ExpectInterruptedPrefixes(all, m_home.path(), one.out, one.status);
}

TEST_F(Threads, AnInterruptedNarrowingPrintsAPrefixOfTheOneThreadRows) {
    for (int f = 0; f < 3000; ++f)
        testutil::writeFile(m_tree / ("n" + std::to_string(f % 37) + "/" + std::to_string(f) + ".nam"),
                            testutil::sj(f % 3 ? "検索\n" : "\n"));
    testutil::TempDir tags;
    const std::string tag = tags / "names.tax";
    ASSERT_EQ(0, Find(1, {"--names-only", "-t", "*.nam", "--save-tag", tag}).status);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-d", "tree", "--names-only", "-t", "*.nam"}, {"-d", "tree", "検索"}}) {
        const clitest::Result one = Narrow(1, tag, args);
        ASSERT_EQ(0, one.status) << one.err;
        std::vector<std::string> all = {"-j", "8", "--profile", m_home.path(), "--narrow", tag};
        all.insert(all.end(), args.begin(), args.end());
        ExpectInterruptedPrefixes(all, m_home.path(), one.out);
    }
}

TEST_F(Threads, ATreeThatChangesDuringTheRunEndsItCleanly) {
    Generate(11, 200);
    std::atomic<bool> done{false};
    // Files appear, vanish and grow, and folders with files in them appear
    // and vanish, while the searches run.
    std::thread changer([&] {
        std::mt19937 rnd(5);
        for (int n = 0; !done; ++n) {
            const std::string p = m_tree / ("d" + std::to_string(rnd() % 4) + "/new" + std::to_string(rnd() % 30) + ".txt");
            const std::string dir = m_tree / ("d" + std::to_string(rnd() % 4) + "/s" + std::to_string(rnd() % 4) +
                                              "/newdir" + std::to_string(rnd() % 6));
            switch (rnd() % 5) {
            case 3: testutil::writeFile(dir + "/sub/f.txt", "zzchange in a new folder\n"); break;
            case 4: testutil::removeTree(dir); break;
            case 0: testutil::writeFile(p, "zzchange new " + std::to_string(n) + "\n"); break;
            case 1: testutil::removeTree(p); break;
            default: {
                FILE* f = std::fopen(p.c_str(), "ab");
                if (f) {
                    std::fputs("zzchange more\n", f);
                    std::fclose(f);
                }
            }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const std::vector<std::vector<std::string>> searches = {{"-d", "tree", "zzchange"},
                                                           {"-d", "tree", "--names-only", "-t", "*.txt"}};
    for (const auto& args : searches)
        for (const int jobs : {1, 8, 8, 8}) {
            SCOPED_TRACE(jobs);
            const clitest::Result r = Find(jobs, args);
            EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 2) << r.status << r.err;
            Counts printed = CountRows(r.out), ended;
            ASSERT_TRUE(EndCounts(r.err, ended)) << r.err;
            EXPECT_EQ(printed.paths, ended.paths);
            EXPECT_EQ(printed.files, ended.files);
            EXPECT_EQ(printed.lines, ended.lines);
        }
    done = true;
    changer.join();
}

} // namespace
