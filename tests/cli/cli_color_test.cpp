// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-find --color: colour only on a terminal (or when asked for), today's
// bytes otherwise, and in colour exactly the bytes the engine matched marked
// in each hit line, whatever the comparison ignored, wherever the read
// blocks end and whichever display mode shows the rows.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/cli_run.h"
#include "testutil/testutil.h"

using clitest::Result;
using testutil::sj;
using testutil::writeFile;

namespace {

const std::string kMatch = "\033[01;31m";
const std::string kReset = "\033[m";

// The output with every SGR sequence taken out.
std::string Plain(const std::string& out) {
    std::string s;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\033' && i + 1 < out.size() && out[i + 1] == '[') {
            const size_t m = out.find('m', i);
            if (m != std::string::npos) {
                i = m;
                continue;
            }
        }
        s += out[i];
    }
    return s;
}

// The texts marked as matches in one row, in order.
std::vector<std::string> Marked(const std::string& row) {
    std::vector<std::string> v;
    for (size_t at = row.find(kMatch); at != std::string::npos; at = row.find(kMatch, at)) {
        at += kMatch.size();
        const size_t end = row.find(kReset, at);
        v.push_back(row.substr(at, end - at));
    }
    return v;
}

using Marks = std::vector<std::vector<std::string>>;

class CliColor : public ::testing::Test {
protected:
    Result Find(std::vector<std::string> args) {
        args.insert(args.begin(), "--no-summary");
        return clitest::Run(args, m_home.path(), m_tree.path());
    }
    // The marks of every hit row of a search in colour, row by row.
    Marks MarksOf(std::vector<std::string> args, std::vector<std::string>* pRows = nullptr) {
        args.insert(args.begin(), {"--color", "always", "-d", "list"});
        const Result r = Find(args);
        EXPECT_EQ(r.status, 0) << r.err;
        Marks m;
        for (const std::string& row : r.lines())
            if (!row.empty()) {
                m.push_back(Marked(row));
                if (pRows) pRows->push_back(row);
            }
        return m;
    }
    testutil::TempDir m_home, m_tree;
};

TEST_F(CliColor, NoColourUnlessAskedForOrOnATerminal) {
    writeFile(m_tree / "a.txt", sj("alpha beta alpha\nno\nbeta ソフト\n"));
    writeFile(m_tree / "sub/b.txt", sj("\tbeta\n"));
    const std::vector<std::vector<std::string>> shapes = {
        {}, {"-d", "list"}, {"-d", "path"}, {"-d", "file", "--offsets"}, {"-d", "tree", "--no-text"},
        {"--sjis"}, {"-e", "beta && !gamma"}, {"--names-only"}};
    for (const auto& shape : shapes) {
        std::vector<std::string> args = shape;
        if (shape.empty() || (shape[0] != "--names-only" && shape[0] != "-e")) args.push_back("beta");
        args.insert(args.end(), {"-r", "."});
        auto with = [&](std::vector<std::string> colour) {
            colour.insert(colour.end(), args.begin(), args.end());
            return Find(colour);
        };
        const Result today = with({});
        ASSERT_EQ(today.status, 0) << today.err;
        EXPECT_EQ(today.out.find('\033'), std::string::npos);
        // Into a pipe, auto is never.
        EXPECT_EQ(with({"--color", "never"}).out, today.out);
        EXPECT_EQ(with({"--color=auto"}).out, today.out);
        const Result always = with({"--color", "always"});
        EXPECT_NE(always.out, today.out);
        EXPECT_EQ(Plain(always.out), today.out);
        // No colour on the indent, the blanks and the tabs between columns.
        for (const std::string& row : always.lines()) {
            EXPECT_FALSE(std::regex_search(row, std::regex("\033\\[[0-9;]+m[ \t]|[ \t]\033\\[m"))) << row;
            if (!row.empty()) EXPECT_TRUE(row[0] == '\033' || row[0] == ' ') << row;
        }
    }
    // --null writes names for xargs: never in colour.
    EXPECT_EQ(Find({"--color", "always", "-0", "beta", "-r", "."}).out, Find({"-0", "beta", "-r", "."}).out);

    const Result bad = Find({"--color", "sometimes", "beta"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--color"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("--help"), std::string::npos) << bad.err;
}

TEST_F(CliColor, AutoColoursATerminalUnlessNoColorIsSet) {
    writeFile(m_tree / "a.txt", "alpha beta\n");
    // The output on a pseudo-terminal, as a user sees it.
    auto onTerminal = [&](const std::vector<std::string>& args) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        EXPECT_GE(slave, 0);
        const Result r = clitest::RunToFd(args, m_home.path(), m_tree.path(), slave);
        close(slave);
        std::string out;
        char buf[4096];
        for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) out.append(buf, (size_t)n);
        close(master);
        EXPECT_EQ(r.status, 0) << r.err;
        return out;
    };
    const char* saved = std::getenv("NO_COLOR");
    const std::string keep = saved ? saved : "";
    const char* savedTerm = std::getenv("TERM");
    const std::string keepTerm = savedTerm ? savedTerm : "";
    unsetenv("NO_COLOR");
    setenv("TERM", "xterm", 1);
    const std::string tty = onTerminal({"--no-summary", "beta", "."});
    EXPECT_NE(tty.find(kMatch + "beta" + kReset), std::string::npos) << tty;
    EXPECT_EQ(onTerminal({"--no-summary", "--color", "never", "beta", "."}).find('\033'), std::string::npos);
    EXPECT_EQ(onTerminal({"--no-summary", "--colour=never", "beta", "."}).find('\033'), std::string::npos);
    // A terminal that cannot show colour gets none unless it is asked for.
    setenv("TERM", "dumb", 1);
    EXPECT_EQ(onTerminal({"--no-summary", "beta", "."}).find('\033'), std::string::npos);
    EXPECT_NE(onTerminal({"--no-summary", "--colour", "always", "beta", "."}).find(kMatch), std::string::npos);
    if (savedTerm) setenv("TERM", keepTerm.c_str(), 1);
    else unsetenv("TERM");
    setenv("NO_COLOR", "1", 1);
    EXPECT_EQ(onTerminal({"--no-summary", "beta", "."}).find('\033'), std::string::npos);
    EXPECT_NE(onTerminal({"--no-summary", "--color", "always", "beta", "."}).find(kMatch), std::string::npos);
    if (saved) setenv("NO_COLOR", keep.c_str(), 1);
    else unsetenv("NO_COLOR");
}

TEST_F(CliColor, MarksSurroundExactlyTheMatchedBytes) {
    const struct {
        std::vector<std::string> args; // the keyword last
        const char* text;              // UTF-8, stored as Shift-JIS
        Marks marks;                   // per hit row
    } cases[] = {
        {{"alpha"}, "alpha beta alpha\nno\n", {{"alpha", "alpha"}}},
        {{"aa"}, "aaa b aa\n", {{"aaa", "aa"}}},
        {{"-i", "ABC"}, "xaBcx\nABC\n", {{"aBc"}, {"ABC"}}},
        {{"--ignore-width", "ｿﾌﾄ"}, "ソフト と ｿﾌﾄ\n", {{"ソフト", "ｿﾌﾄ"}}},
        {{"--ignore-width", "-i", "Ａｂ"}, "xaBx ＡＢ\n", {{"aB", "ＡＢ"}}},
        // A tab is shown as a space, a matched one too.
        {{"--ignore-space", "ab"}, "a b, a\tb, a　b\n", {{"a b", "a b", "a　b"}}},
        {{"--other", "-", "ab"}, "a-b ab\n", {{"a-b", "ab"}}},
        // Over a line break: its part on each line shown.
        {{"--ignore-linebreak", "abcd"}, "xxab\ncdzab\ncdyy\n", {{"ab"}, {"cd", "ab"}}},
        {{"--ignore-linebreak", "abcd"}, "xxab\r\ncdzab\r\ncdyy\r\n", {{"ab"}, {"cd", "ab"}}},
        {{"--ignore-linebreak", "--ignore-space", "検索"}, "全文検\n 索と検索\n", {{"検"}, {" 索", "検索"}}},
        {{"-w", "ab"}, "ab abc ab\n", {{"ab", "ab"}}},
        // English text: a match of single bytes inside a double-byte
        // character marks the whole character.
        {{"--english", "x"}, "ax表x\n", {{"x", "x"}}},
        // Expressions: every keyword found in the line; none under NOT.
        {{"-e", "alpha && beta"}, "beta x alpha\nalpha\n", {{"beta", "alpha"}, {"alpha"}}},
        {{"-e", "beta || !gamma"}, "gamma beta\ngamma\n", {{"beta"}, {}}},
        {{"-e", "(alpha % gamma) || !delta"}, "alpha delta\n", {{"alpha"}}},
        {{"-e", "検索[結果|語]"}, "検索語と検索結果と検索\n", {{"検索語", "検索結果"}}},
        {{"-e", "a*c"}, "xabbcx\n", {{"abbc"}}},
    };
    for (const auto& c : cases) {
        for (const auto& e : std::filesystem::directory_iterator(m_tree.path())) testutil::removeTree(e.path());
        writeFile(m_tree / "t.txt", sj(c.text));
        std::vector<std::string> args = c.args;
        args.push_back(".");
        EXPECT_EQ(MarksOf(args), c.marks) << c.args.back() << " in " << c.text;
    }
}

TEST_F(CliColor, MarksOfHitsAcrossReadBlocks) {
    // Blocks of 1 KiB, which repeat 256 bytes of the one before.
    writeFile(m_home / "KORVEL.INI", "[FindOption]\niReadSize=1\niMaxLines=-1\n");
    std::string text;
    Marks want; // per hit row
    for (size_t n = 0; text.size() < 12000; ++n) {
        const bool fSplit = n % 7 == 3, fSecond = n % 3 == 0;
        text += std::string((n * 37) % 61, '.') + (fSplit ? "nee\r\ndle" : "needle") + std::string(1 + n % 5, ' ') +
                (fSecond ? "needle" : "") + "\r\n";
        if (fSplit) {
            // A match over a line break: its part on the row of each line,
            // the second line having a row only for a match of its own.
            want.push_back({"nee"});
            if (fSecond) want.push_back({"dle", "needle"});
        } else {
            want.push_back(fSecond ? std::vector<std::string>{"needle", "needle"} : std::vector<std::string>{"needle"});
        }
    }
    writeFile(m_tree / "long.txt", text);
    for (const std::vector<std::string>& how :
         {std::vector<std::string>{"--ignore-linebreak", "needle", "."},
          std::vector<std::string>{"-e", "--ignore-linebreak", "needle && !pin", "."}}) {
        std::vector<std::string> rows;
        const Marks marks = MarksOf(how, &rows);
        ASSERT_EQ(marks.size(), want.size()) << how[how.size() - 2];
        for (size_t k = 0; k < marks.size(); ++k) {
            // A hit line that runs on past the end of its block is shown up
            // to there: the marks of the part shown.
            std::string shown = Plain(rows[k]);
            shown.erase(0, shown.find("] ") + 2);
            std::vector<std::string> expect;
            size_t at = 0;
            for (const std::string& m : want[k]) {
                const size_t p = shown.find(m, at);
                if (p == std::string::npos) {
                    const size_t q = shown.find_first_not_of(". ", at);
                    if (q != std::string::npos && m.compare(0, shown.size() - q, shown, q) == 0)
                        expect.push_back(shown.substr(q));
                    break;
                }
                expect.push_back(m);
                at = p + m.size();
            }
            EXPECT_EQ(marks[k], expect) << "row " << k << " " << how[how.size() - 2];
        }
    }
}

TEST_F(CliColor, EveryDisplayModeColoursItsParts) {
    writeFile(m_tree / "a.txt", sj("one beta\n検索 beta beta\n"));
    const std::string name = "\033[35m", number = "\033[32m", sep = "\033[36m";
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> rows; // in colour, the path row's folder left out
    } cases[] = {
        {{"-d", "tree"},
         {"  " + name + "a.txt" + kReset + "\t",
          "    " + sep + "[" + kReset + number + "1" + kReset + sep + "]" + kReset + " one " + kMatch + "beta" + kReset,
          "    " + sep + "[" + kReset + number + "2" + kReset + sep + "]" + kReset + " 検索 " + kMatch + "beta" +
              kReset + " " + kMatch + "beta" + kReset}},
        {{"-d", "file", "--offsets"},
         {name + "a.txt" + kReset + "\t",
          "  " + sep + "[" + kReset + number + "4" + kReset + sep + "]" + kReset + " one " + kMatch + "beta" + kReset,
          "  " + sep + "[" + kReset + number + "E" + kReset + sep + "]" + kReset + " 検索 " + kMatch + "beta" +
              kReset + " " + kMatch + "beta" + kReset}},
        {{"-d", "tree", "--no-text"},
         {"  " + name + "a.txt" + kReset + "\t", "    " + sep + "[" + kReset + number + "1" + kReset + sep + "]" + kReset + " ",
          "    " + sep + "[" + kReset + number + "2" + kReset + sep + "]" + kReset + " "}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--color", "always"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"beta", "."});
        const Result r = Find(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> rows;
        for (const std::string& row : r.lines()) {
            if (row.empty() || row.rfind("\033[01;35m", 0) == 0) continue; // the path row
            // A file row up to its tab: the columns after it are plain.
            std::string shown = row.substr(0, row.find('\t') == std::string::npos ? row.size() : row.find('\t') + 1);
            // A file row of the file mode names the whole path: its folder goes.
            const size_t folder = shown.rfind('\\');
            if (folder != std::string::npos) shown.erase(shown.find("\033[35m") + 5, folder + 1 - shown.find("\033[35m") - 5);
            rows.push_back(shown);
        }
        EXPECT_EQ(rows, c.rows) << c.args[1];
    }
    // List mode names the file in each row; the path row is bold.
    const Result list = Find({"--color", "always", "-d", "list", "one", "."});
    EXPECT_EQ(list.lines().at(0).find(name), 0u) << list.out;
    EXPECT_NE(list.lines().at(0).find("a.txt" + kReset + " " + sep + "[" + kReset), std::string::npos) << list.out;
    const Result path = Find({"--color", "always", "-d", "path", "one", "."});
    EXPECT_EQ(path.lines().at(0).find("\033[01;35m"), 0u) << path.out;
    // In CP932 output the marks hold CP932 bytes.
    EXPECT_EQ(Marked(Find({"--color", "always", "--sjis", "-d", "list", "検索", "."}).lines().at(0)),
              std::vector<std::string>{sj("検索")});
}

TEST_F(CliColor, ASavedSearchHasNoMatchMarks) {
    writeFile(m_tree / "a.txt", "alpha beta\n");
    ASSERT_EQ(Find({"--save-tag", (m_home / "a.tax"), "beta", "."}).status, 0);
    const Result r = Find({"--color", "always", "--load-tag", (m_home / "a.tax")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The tag file keeps no match extents: names and numbers only.
    EXPECT_EQ(r.out.find(kMatch), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\033[35ma.txt"), std::string::npos) << r.out;
    EXPECT_EQ(Plain(r.out), Find({"--load-tag", (m_home / "a.tax")}).out);
}

} // namespace
