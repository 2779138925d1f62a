// SPDX-License-Identifier: GPL-3.0-or-later
// Host names with characters that have no Shift-JIS form of their own (é,
// the wave dash U+301C, an emoji): listed, searched, saved to a tag file and
// opened from it in a new process, shown with their real names; a keyword
// with such a character finds it in a UTF-8 file.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "cli/cli_run.h"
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
        std::vector<std::string> all = {"-q", "--profile", m_home.path()};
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

// Host names that are no UTF-8 (a stray byte, Latin-1, a folder so named):
// listed and searched, each such byte shown as U+FFFD and its two hex digits,
// kept through a tag file into a new process, and printed by --null with the
// bytes on the disk.
TEST_F(Names, ThatAreNoUtf8AreListedSearchedAndReopenedUnderTheirBytes) {
    testutil::TempDir tree;
    const std::string rep = "\xEF\xBF\xBD"; // U+FFFD
    struct Case {
        std::string host, shown, text;
    };
    const std::vector<Case> cases = {
        {"bad\xFF.txt", "bad" + rep + "FF.txt", "needle one"},
        {"caf\xE9.txt", "caf" + rep + "E9.txt", "needle two"},
        {"dir\xFE/in.txt", "dir" + rep + "FE\\in.txt", "needle three"},
        {"\xED\xB2\x80.txt", rep + "ED" + rep + "B2" + rep + "80.txt", "needle four"}, // an encoded surrogate
    };
    std::set<std::string> names, hits, hosts;
    for (const Case& c : cases) {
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
    const clitest::Result listed = Korvel({"-r", "--names-only", "-d", "list", tree.path()});
    ASSERT_EQ(0, listed.status) << listed.err;
    EXPECT_EQ(names, rows(listed));
    EXPECT_TRUE(listed.err.empty()) << listed.err; // nothing passed over

    const std::string tag = m_home / "bytes.tax";
    const clitest::Result found = Korvel({"-r", "-d", "list", "--save-tag", tag, "needle", tree.path()});
    ASSERT_EQ(0, found.status) << found.err;
    EXPECT_EQ(hits, rows(found));
    const clitest::Result loaded = Korvel({"--load-tag", tag, "-d", "list"});
    EXPECT_EQ(hits, rows(loaded)) << loaded.err;
    for (const Case& c : cases) {
        const std::string word = c.text.substr(c.text.find(' ') + 1);
        const clitest::Result narrowed = Korvel({"--narrow", tag, "-d", "list", word});
        EXPECT_EQ((std::set<std::string>{c.shown + " [1] " + c.text}), rows(narrowed)) << c.host << narrowed.err;
    }

    const clitest::Result nul = Korvel({"-r", "-0", "needle", tree.path()});
    ASSERT_EQ(0, nul.status) << nul.err;
    std::set<std::string> printed;
    for (size_t i = 0, j; (j = nul.out.find('\0', i)) != std::string::npos; i = j + 1)
        printed.insert(nul.out.substr(i, j - i));
    EXPECT_EQ(hosts, printed);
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
// had: the table full, or a table that cannot be written; a backslash in
// the name) fail the run: each is named on stderr with what it holds
// escaped, so that two of them are told apart, and with its reason; the
// other files are still listed and korvel-find exits 2.
TEST_F(Names, ThatCannotBeNamedAreReportedWithTheirReasonAndFailTheRun) {
    const std::string full = "：代替文字の表が一杯のため名前を表せません";
    const std::string unwritable = "：代替文字の表に書き込めないため名前を表せません";
    const std::string backslash = "：名前にﾊﾟｽ区切りの\\を含むため表せません";
    testutil::writeFile(m_tree / "caf\xE9.txt", "needle\n");   // Latin-1: a byte that is no UTF-8
    testutil::writeFile(m_tree / "caf\\u{E9}.txt", "needle\n"); // spelt like an escape, with a backslash
    // The log names the folder as the walk met it, in its true case.
    std::string dosTree = "c:" + m_tree.path() + "/";
    for (char& ch : dosTree) ch = ch == '/' ? '\\' : ch;
    // The lines every case reports, by the reason of a name that needs a code.
    auto needing = [&](const std::string& reason) {
        return std::set<std::string>{
            "korvel-find: " + dosTree + "caf\\u{E9}.txt " + reason,
            "korvel-find: " + dosTree + "a\\u{301C}b.txt " + reason,
            "korvel-find: " + dosTree + "\\u{1F600}.txt " + reason,
            "korvel-find: " + dosTree + "caf\\xE9.txt " + reason,
            "korvel-find: " + dosTree + "caf\\\\u{E9}.txt " + backslash,
        };
    };
    struct Case {
        const char* what;
        std::function<void(const std::string& home)> prepare;
        std::set<std::string> reported;
        std::set<std::string> listed;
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
         needing(full), plainOnly},
        // A table that is a folder cannot be written, by root either.
        {"a table that cannot be written",
         [](const std::string& home) { ASSERT_EQ(0, mkdir((home + "/STANDIN.TXT").c_str(), 0755)); },
         needing(unwritable), plainOnly},
        {"a table with room", [](const std::string&) {},
         {"korvel-find: " + dosTree + "caf\\\\u{E9}.txt " + backslash},
         {"plain.txt", "caf\xC3\xA9.txt", "a\xE3\x80\x9C" "b.txt", "\xF0\x9F\x98\x80.txt", "caf\xEF\xBF\xBD" "E9.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testutil::TempDir home;
        c.prepare(home.path());
        const clitest::Result r = clitest::Run({"-q", "--profile", home.path(), "--names-only", "-d", "list", m_tree.path()}, home.path());
        EXPECT_EQ(2, r.status) << r.err;
        EXPECT_EQ(c.listed, Shown(r));
        std::set<std::string> reported;
        for (size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1)
            reported.insert(r.err.substr(at, end - at));
        EXPECT_EQ(c.reported, reported);
    }
}

} // namespace
