// SPDX-License-Identifier: GPL-3.0-or-later
// Host names with characters that have no Shift-JIS form of their own (é,
// the wave dash U+301C, an emoji): listed, searched, saved to a tag file and
// opened from it in a new process, shown with their real names; a keyword
// with such a character finds it in a UTF-8 file.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "cli/cli_run.h"
#include "platform/hostpath.h"
#include "platform/standin.h"
#include "testutil/testutil.h"

namespace {

class Names : public ::testing::Test {
protected:
    void SetUp() override {
        for (const std::string& n : kNames) testutil::writeFile(m_tree / n, "needle " + n + "\n");
        testutil::writeFile(m_tree / "plain.txt", "needle\n");
    }

    clitest::Result Korvel(std::vector<std::string> args) {
        std::vector<std::string> all = {"--no-summary", "--profile", m_home.path()};
        all.insert(all.end(), args.begin(), args.end());
        return clitest::Run(all, m_home.path());
    }

    // The names of the rows ("c:\...\name [line] text" or a file row with
    // its details), with the hit texts beside them.
    static std::set<std::string> Shown(const clitest::Result& r) {
        std::set<std::string> shown;
        for (const std::string& line : r.lines()) {
            std::string row = line.substr(line.rfind('\\', line.find(" [")) + 1);
            shown.insert(row.substr(0, row.find('\t')));
        }
        return shown;
    }

    // A name as the hit text of a UTF-8 file shows it: the WAVE DASH of file
    // text is CP932's 0x8160, shown as U+FF5E (a name keeps its own).
    static std::string InText(std::string s) {
        for (size_t at; (at = s.find("\xE3\x80\x9C")) != std::string::npos;) s.replace(at, 3, "\xEF\xBD\x9E");
        return s;
    }

    const std::vector<std::string> kNames = {"caf\xC3\xA9.txt", "a\xE3\x80\x9C" "b.txt", "\xF0\x9F\x98\x80.txt"};
    testutil::TempDir m_home, m_tree;
};

TEST_F(Names, AreListedSearchedSavedAndReopenedWithTheirRealNames) {
    const clitest::Result listed = Korvel({"--names-only", "-d", "list", m_tree.path()});
    ASSERT_EQ(0, listed.status) << listed.err;
    std::set<std::string> all(kNames.begin(), kNames.end());
    all.insert("plain.txt");
    EXPECT_EQ(all, Shown(listed));
    EXPECT_TRUE(listed.err.empty()) << listed.err; // nothing passed over

    // Found by content; the hit texts show the names' characters too.
    const std::string tag = m_home / "names.tax";
    const clitest::Result found = Korvel({"-d", "list", "--save-tag", tag, "needle", m_tree.path()});
    ASSERT_EQ(0, found.status) << found.err;
    std::set<std::string> hits = {"plain.txt [1] needle"};
    for (const std::string& n : kNames) hits.insert(n + " [1] needle " + InText(n));
    EXPECT_EQ(hits, Shown(found));

    // A new process reads the tag file with the same names and opens the
    // files it names to search them again.
    const clitest::Result loaded = Korvel({"--load-tag", tag, "-d", "list"});
    EXPECT_EQ(hits, Shown(loaded)) << loaded.err;
    for (const std::string& n : kNames) {
        const std::string ch = n.substr(0, n.size() - 4);
        const clitest::Result narrowed = Korvel({"--narrow", tag, "-d", "list", ch});
        EXPECT_EQ(0, narrowed.status) << n << narrowed.err;
        EXPECT_EQ(1u, Shown(narrowed).count(n + " [1] needle " + InText(n))) << n << "\n" << narrowed.out;
    }
    // The codes were kept in the program folder, the one file written there.
    EXPECT_NE(std::string::npos, testutil::readFile(m_home / "STANDIN.TXT").find("U+301C"));
}

// One host name (a file, or a file in a folder so named) with the row name
// it is shown under and the text it holds.
struct NamedFile {
    std::string host, shown, text;
};

// Each file listed and searched under its name, kept through a tag file into
// a new process (loaded, and narrowed, which opens the files again), and
// printed by --null with the name on the disk.
void ExpectListedSearchedAndReopened(const std::string& home, const std::vector<NamedFile>& cases) {
    testutil::TempDir tree;
    auto korvel = [&](std::vector<std::string> args) {
        std::vector<std::string> all = {"--no-summary", "--profile", home};
        all.insert(all.end(), args.begin(), args.end());
        return clitest::Run(all, home);
    };
    std::set<std::string> names, hits, hosts;
    for (const NamedFile& c : cases) {
        testutil::writeFile(tree / c.host, c.text + "\n");
        names.insert(c.shown);
        hits.insert(c.shown + " [1] " + c.text);
        hosts.insert(tree / c.host);
    }
    // The rows after the searched folder's own DOS path (shown in lower case).
    std::string dosTree = "c:" + tree.path() + "/";
    for (char& ch : dosTree) ch = ch == '/' ? '\\' : (char)std::tolower((unsigned char)ch);
    auto rows = [&](const clitest::Result& r) {
        std::set<std::string> got;
        for (std::string line : r.lines()) {
            if (line.compare(0, dosTree.size(), dosTree) == 0) line.erase(0, dosTree.size());
            got.insert(line.substr(0, line.find('\t')));
        }
        return got;
    };
    const clitest::Result listed = korvel({"-r", "--names-only", "-d", "list", tree.path()});
    ASSERT_EQ(0, listed.status) << listed.err;
    EXPECT_EQ(names, rows(listed));
    EXPECT_TRUE(listed.err.empty()) << listed.err; // nothing passed over

    const std::string tag = home + "/names.tax";
    const clitest::Result found = korvel({"-r", "-d", "list", "--save-tag", tag, "needle", tree.path()});
    ASSERT_EQ(0, found.status) << found.err;
    EXPECT_EQ(hits, rows(found));
    const clitest::Result loaded = korvel({"--load-tag", tag, "-d", "list"});
    EXPECT_EQ(hits, rows(loaded)) << loaded.err;
    // Under another program folder, whose table has none of the codes: the
    // tag file's own list of codes names the files.
    testutil::TempDir other;
    const clitest::Result elsewhere =
        clitest::Run({"--no-summary", "--profile", other.path(), "--load-tag", tag, "-d", "list"}, other.path());
    EXPECT_EQ(hits, rows(elsewhere)) << elsewhere.err;
    for (const NamedFile& c : cases) {
        const std::string word = c.text.substr(c.text.find(' ') + 1);
        const clitest::Result narrowed = korvel({"--narrow", tag, "-d", "list", word});
        EXPECT_EQ((std::set<std::string>{c.shown + " [1] " + c.text}), rows(narrowed)) << c.host << narrowed.err;
    }

    const clitest::Result nul = korvel({"-r", "-0", "needle", tree.path()});
    ASSERT_EQ(0, nul.status) << nul.err;
    std::set<std::string> printed;
    for (size_t i = 0, j; (j = nul.out.find('\0', i)) != std::string::npos; i = j + 1)
        printed.insert(nul.out.substr(i, j - i));
    EXPECT_EQ(hosts, printed);
}

// Host names that are no UTF-8 (a stray byte, Latin-1, a folder so named):
// each such byte shown as U+FFFD and its two hex digits.
TEST_F(Names, ThatAreNoUtf8AreListedSearchedAndReopenedUnderTheirBytes) {
    const std::string rep = "\xEF\xBF\xBD"; // U+FFFD
    ExpectListedSearchedAndReopened(m_home.path(), {
        {"bad\xFF.txt", "bad" + rep + "FF.txt", "needle one"},
        {"caf\xE9.txt", "caf" + rep + "E9.txt", "needle two"},
        {"dir\xFE/in.txt", "dir" + rep + "FE\\in.txt", "needle three"},
        {"\xED\xB2\x80.txt", rep + "ED" + rep + "B2" + rep + "80.txt", "needle four"}, // an encoded surrogate
    });
}

// A backslash inside a host name is no separator: files and folders so
// named are shown with it and reached under their own names.
TEST_F(Names, WithABackslashAreListedSearchedAndReopenedUnderTheirOwnNames) {
    ExpectListedSearchedAndReopened(m_home.path(), {
        {"a\\b.txt", "a\\b.txt", "needle one"},
        {"dir\\x/in.txt", "dir\\x\\in.txt", "needle two"},
        {"\\lead.txt", "\\lead.txt", "needle three"},
        {"trail\\/in.txt", "trail\\\\in.txt", "needle four"},
    });
}

// Names beginning with "." are hidden on the host: files and folders so
// named are searched only when hidden files are asked for, and the hidden
// class alone takes hidden files of every kind; the listing threads agree
// with the one-thread walk.
TEST_F(Names, BeginningWithADotAreSearchedWhenHiddenFilesAreAskedFor) {
    testutil::TempDir tree;
    for (const char* n : {".hidden.txt", ".hdir/in.txt", ".hdir/.deeper.doc", "plain.txt"})
        testutil::writeFile(tree / n, "needle\n");
    const std::string hid = tree / ".hidden.txt", in = tree / ".hdir/in.txt", deeper = tree / ".hdir/.deeper.doc",
                      plain = tree / "plain.txt";
    struct Case {
        std::vector<std::string> args;
        std::set<std::string> printed;
    };
    const std::vector<Case> cases = {
        {{"needle"}, {plain}},
        {{"--kinds", "other,doc", "needle"}, {plain}},
        {{"--kinds", "hidden", "needle"}, {hid, deeper}},
        {{"--kinds", "hidden,other", "needle"}, {hid, in, plain}},
        {{"--kinds", "hidden,other,doc,prog", "needle"}, {hid, in, deeper, plain}},
        {{"--names-only", "--kinds", "hidden"}, {hid, in, deeper, plain}}, // no other class without keyword
        {{"--names-only"}, {plain}},
    };
    for (const Case& c : cases) {
        for (const char* threads : {"1", "4"}) {
            std::vector<std::string> args = {"-r", "-0", "-j", threads};
            args.insert(args.end(), c.args.begin(), c.args.end());
            args.push_back(tree.path());
            const clitest::Result r = Korvel(args);
            EXPECT_EQ(0, r.status) << testing::PrintToString(args) << r.err;
            std::set<std::string> printed;
            for (size_t i = 0, j; (j = r.out.find('\0', i)) != std::string::npos; i = j + 1)
                printed.insert(r.out.substr(i, j - i));
            EXPECT_EQ(c.printed, printed) << testing::PrintToString(args);
        }
    }
}

// A folder reached twice through links (the same device and inode) is
// walked once, wherever the second way to it lies, so each of its files is
// listed once; the listing threads agree with the one-thread walk.
TEST_F(Names, AFolderReachedTwiceThroughLinksIsWalkedOnce) {
    testutil::TempDir tree;
    testutil::writeFile(tree / "real/x.txt", "needle\n");
    testutil::writeFile(tree / "real/deep/y.txt", "needle\n");
    testutil::writeFile(tree / "a/plain.txt", "needle\n");
    ASSERT_EQ(0, symlink("../real", (tree / "a/one").c_str()));
    ASSERT_EQ(0, mkdir((tree / "a/b").c_str(), 0755));
    ASSERT_EQ(0, symlink("../../real", (tree / "a/b/two").c_str()));
    ASSERT_EQ(0, symlink("real/deep", (tree / "deeplink").c_str()));
    std::string firstOut;
    for (const char* threads : {"1", "4"}) {
        const clitest::Result r = Korvel({"-r", "-0", "-j", threads, "needle", tree.path()});
        ASSERT_EQ(0, r.status) << r.err;
        std::vector<std::string> printed;
        for (size_t i = 0, j; (j = r.out.find('\0', i)) != std::string::npos; i = j + 1)
            printed.push_back(r.out.substr(i, j - i));
        std::map<std::string, int> byName;
        for (const std::string& p : printed) ++byName[p.substr(p.rfind('/') + 1)];
        EXPECT_EQ((std::map<std::string, int>{{"plain.txt", 1}, {"x.txt", 1}, {"y.txt", 1}}), byName)
            << threads << "\n" << testing::PrintToString(printed);
        if (firstOut.empty()) firstOut = r.out;
        else EXPECT_EQ(firstOut, r.out) << "one thread against four";
    }
}

TEST_F(Names, AKeywordWithSuchCharactersFindsThemInContent) {
    testutil::TempDir tree;
    testutil::writeFile(tree / "u.txt", "un caf\xC3\xA9 noir\nwave \xE3\x80\x9C here\nsmile \xF0\x9F\x98\x80\n");
    // EUC-JP's wave dash is the JIS position of Shift-JIS 0x8160, read as
    // that code and not as U+301C: the typed U+301C does not find it.
    std::string euc;
    ASSERT_TRUE(testutil::iconvText("EUC-JP", "UTF-8", "波\xE3\x80\x9C線\n", euc));
    testutil::writeFile(tree / "e.txt", euc);
    struct Case {
        std::string keyword;
        std::set<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"caf\xC3\xA9", {"u.txt [1] un caf\xC3\xA9 noir"}},
        // The WAVE DASH of UTF-8 and of EUC-JP text alike.
        {"\xE3\x80\x9C", {"u.txt [2] wave \xEF\xBD\x9E here", "e.txt [1] 波\xEF\xBD\x9E線"}},
        {"波", {"e.txt [1] 波\xEF\xBD\x9E線"}},
        {"\xF0\x9F\x98\x80", {"u.txt [3] smile \xF0\x9F\x98\x80"}},
    };
    for (const Case& c : cases) {
        const clitest::Result r = Korvel({"-d", "list", c.keyword, tree.path()});
        EXPECT_EQ(0, r.status) << c.keyword << r.err;
        EXPECT_EQ(c.rows, Shown(r)) << c.keyword;
    }
}

// Names that cannot be named inside the program (no stand-in code to be
// had: the table full, or a table that cannot be written; a backslash needs
// one as well) fail the run: each is named on stderr with what it holds
// escaped, so that two of them are told apart, and with its reason; the
// other files are still listed and korvel-find exits 2. With room in the
// table every one is listed.
TEST_F(Names, ThatCannotBeNamedAreReportedWithTheirReasonAndFailTheRun) {
    const std::string full = ": the name cannot be shown: the table of stand-in codes is full";
    const std::string unwritable = ": the name cannot be shown: the table of stand-in codes cannot be written";
    testutil::writeFile(m_tree / "caf\xE9.txt", "needle\n");   // Latin-1: a byte that is no UTF-8
    testutil::writeFile(m_tree / "caf\\u{E9}.txt", "needle\n"); // spelt like an escape, with a backslash
    // The rows name the folder by its DOS path.
    std::string dosTree = "c:" + m_tree.path() + "/";
    for (char& ch : dosTree) ch = ch == '/' ? '\\' : ch;
    // The lines every case reports, by the reason of a name that needs a
    // code: the folder's host path, then the name as the walk met it.
    const std::string hostTree = m_tree.path() + "/";
    auto needing = [&](const std::string& reason) {
        return std::set<std::string>{
            "korvel-find: " + hostTree + "caf\\u{E9}.txt" + reason,
            "korvel-find: " + hostTree + "a\\u{301C}b.txt" + reason,
            "korvel-find: " + hostTree + "\\u{1F600}.txt" + reason,
            "korvel-find: " + hostTree + "caf\\xE9.txt" + reason,
            "korvel-find: " + hostTree + "caf\\\\u{E9}.txt" + reason,
        };
    };
    struct Case {
        const char* what;
        std::function<void(const std::string& home)> prepare;
        std::set<std::string> reported;
        std::set<std::string> listed;
        int status;
    };
    const std::set<std::string> plainOnly = {"plain.txt"};
    const std::vector<Case> cases = {
        {"a full table",
         [](const std::string& home) {
             CStandinTable table(home + "/STANDIN.TXT");
             std::u32string rare;
             for (size_t i = 0; i < CStandinTable::kCapacity; ++i) rare += (char32_t)(0x20000 + i);
             ASSERT_TRUE(table.Add(rare));
         },
         needing(full), plainOnly, 2},
        // A table that is a folder cannot be written, by root either.
        {"a table that cannot be written",
         [](const std::string& home) { ASSERT_EQ(0, mkdir((home + "/STANDIN.TXT").c_str(), 0755)); },
         needing(unwritable), plainOnly, 2},
        {"a table with room", [](const std::string&) {}, {},
         {"plain.txt", "caf\xC3\xA9.txt", "a\xE3\x80\x9C" "b.txt", "\xF0\x9F\x98\x80.txt", "caf\xEF\xBF\xBD" "E9.txt",
          "caf\\u{e9}.txt"}, // in lower case, as rows show names
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testutil::TempDir home;
        c.prepare(home.path());
        const clitest::Result r = clitest::Run({"--no-summary", "--profile", home.path(), "--names-only", "-d", "list", m_tree.path()}, home.path());
        EXPECT_EQ(c.status, r.status) << r.err;
        // The rows' names behind the folder's DOS path (which they show in
        // lower case): a name may hold a backslash.
        std::set<std::string> listed;
        for (const std::string& line : r.lines()) {
            std::string row = line.substr(0, line.find('\t'));
            if (row.size() > dosTree.size() && SameNameNoCase(row.substr(0, dosTree.size()), dosTree))
                row.erase(0, dosTree.size());
            listed.insert(row);
        }
        EXPECT_EQ(c.listed, listed);
        std::set<std::string> reported;
        for (size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1)
            reported.insert(r.err.substr(at, end - at));
        EXPECT_EQ(c.reported, reported);
    }
}

} // namespace
