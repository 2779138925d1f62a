// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-find against ripgrep on a generated Shift-JIS tree: the (file, line)
// pairs of plain keywords, and the file sets of the logic operators against
// set algebra over ripgrep's per-keyword file lists. The only differences
// allowed are the documented ones, each accounted for below. Copies of the
// tree in the other encodings give the hit lines of the Shift-JIS tree, and
// agree with ripgrep on the UTF-8 and EUC-JP copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/cli_run.h"
#include "testutil/testutil.h"

using testutil::sj;

namespace {

using Hits = std::set<std::pair<std::string, int>>; // (host path, line)
using Files = std::set<std::string>;

const char* const kWords[] = {
    "表示", "ソフト", "能力", "予定", "十分", "検索", "ファイル", "漢字", "データ", "ﾃｽﾄ", "ｶﾞｲﾄﾞ",
    "ﾊﾟｽ", "alpha", "beta", "gamma", "Delta", "yen\\sign", "c:\\work", "表\\", "ア", "aッ", "x",
};

// Keywords compared line by line; several sit on the trail bytes of others
// ("\" in 表 and ソ, "A" in ア, "b" in ッ).
const char* const kKeywords[] = {"表示", "ソフト", "\\", "能", "alpha", "ﾃｽﾄ", "ファイル", "ア", "A", "b", "Delta"};

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

class Oracle : public ::testing::Test {
protected:
    void SetUp() override {
        if (system("command -v rg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ripgrep is not installed";
        // A method that compares exactly: Japanese text, no folding.
        testutil::writeFile(m_home / "KORVEL.INI",
                            "[StrSpec]\nFindStrSel=0\nFindStrEnt0=exact\nFindStrAttr0=100000000\n");
        Generate();
    }

    void Generate() {
        std::mt19937 rnd(1995);
        auto pick = [&](int n) { return (int)(rnd() % (unsigned)n); };
        const int nWords = (int)(sizeof kWords / sizeof *kWords);
        for (int f = 0; f < 300; ++f) {
            std::string dir = "d" + std::to_string(f % 4);
            if (f % 3) dir += "/s" + std::to_string(f % 5);
            if (f % 7 == 0) dir += "/t";
            std::string name = "f" + std::to_string(f);
            // Names with two dots are searched too ("*.*" takes them); dot
            // names are skipped by both programs.
            name += f % 17 == 0 ? ".v1.txt" : f % 29 == 0 ? "" : f % 2 ? ".txt" : ".doc";
            if (f % 41 == 0) name = "." + name;
            const bool crlf = f % 3 == 0;
            std::string text;
            int lines = 1 + pick(12);
            for (int l = 0; l < lines; ++l) {
                int words = pick(8);
                for (int w = 0; w < words; ++w) {
                    if (w) text += pick(4) ? " " : "";
                    text += kWords[pick(nWords)];
                }
                text += crlf ? "\r\n" : "\n";
            }
            if (f % 11 == 0 && !text.empty()) text.pop_back(); // no final line feed
            const std::string path = m_tree.path() + "/" + dir + "/" + name;
            testutil::writeFile(path, sj(text));
            if (name[0] != '.') m_all.insert(Lower(path));
        }
    }

    // Files korvel-find searches with "*.*": every name but dot names.
    static bool SearchedByStarDotStar(const std::string& path) {
        std::string name = path.substr(path.rfind('/') + 1);
        return !name.empty() && name[0] != '.';
    }

    static std::string HostOf(const std::string& dos) {
        std::string h = dos.substr(2);
        std::replace(h.begin(), h.end(), '\\', '/');
        return h;
    }

    clitest::Result Korvel(std::vector<std::string> args, const std::string& tree = "") {
        std::vector<std::string> all = {"--no-summary", "-r", "--profile", m_home.path()};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(tree.empty() ? m_tree.path() : tree);
        return clitest::Run(all, m_home.path());
    }

    Hits KorvelLines(const std::string& keyword, const std::string& tree = "", std::vector<std::string> how = {}) {
        how.insert(how.end(), {"-d", "list", "--no-text", "--lines", keyword});
        clitest::Result r = Korvel(how, tree);
        EXPECT_TRUE(r.status == 0 || r.status == 1) << r.err;
        for (const char* limit : {"The list has reached", "The memory of the list is used up"})
            EXPECT_EQ(std::string::npos, r.err.find(limit)) << "a list limit was reached: " << r.err;
        Hits hits;
        for (const std::string& line : r.lines()) {
            size_t br = line.rfind(" [");
            if (br == std::string::npos) continue;
            hits.insert({HostOf(line.substr(0, br)), std::atoi(line.c_str() + br + 2)});
        }
        return hits;
    }

    // Files of a tree display: path rows at level 0, file rows at level 1.
    Files KorvelFiles(const std::string& expression) {
        clitest::Result r = Korvel({"-e", "-d", "tree", "--no-text", expression});
        EXPECT_TRUE(r.status == 0 || r.status == 1) << expression << ": " << r.err;
        Files files;
        std::string dir;
        for (const std::string& line : r.lines()) {
            if (line.rfind("    ", 0) == 0) continue;
            if (line.rfind("  ", 0) == 0) files.insert(dir + line.substr(2, line.find('\t') - 2));
            else dir = HostOf(line);
        }
        return files;
    }

    Hits RgLines(const std::string& keyword, const std::string& tree = "", const char* encoding = "shift_jis") {
        clitest::Result r = clitest::RunProgram(
            {"/usr/bin/env", "rg", "-E", encoding, "-F", "-n", "--no-ignore", "--no-heading", "--with-filename",
             "--no-messages", "-e", keyword, tree.empty() ? m_tree.path() : tree});
        EXPECT_TRUE(r.status == 0 || r.status == 1) << r.err;
        Hits hits;
        for (const std::string& line : r.lines()) {
            size_t c1 = line.find(':');
            size_t c2 = line.find(':', c1 + 1);
            if (c1 == std::string::npos || c2 == std::string::npos) continue;
            // The program lower-cases the paths it stores (the generated
            // names are lower case; the scratch folder may not be).
            std::string path = Lower(line.substr(0, c1));
            if (!SearchedByStarDotStar(path)) continue;
            hits.insert({path, std::atoi(line.substr(c1 + 1, c2 - c1 - 1).c_str())});
        }
        return hits;
    }

    Files RgFiles(const std::string& keyword) {
        Files files;
        for (const auto& h : RgLines(keyword)) files.insert(h.first);
        return files;
    }

    Files AllSearched() const {
        Files f;
        for (const auto& p : m_all)
            if (SearchedByStarDotStar(p)) f.insert(p);
        return f;
    }

    testutil::TempDir m_home, m_tree;
    Files m_all;
};

Files Intersect(const Files& a, const Files& b) {
    Files r;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(r, r.end()));
    return r;
}
Files Unite(const Files& a, const Files& b) {
    Files r = a;
    r.insert(b.begin(), b.end());
    return r;
}
Files Minus(const Files& a, const Files& b) {
    Files r;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(r, r.end()));
    return r;
}

TEST_F(Oracle, PlainKeywordsFindTheSameLines) {
    size_t total = 0;
    for (const char* k : kKeywords) {
        Hits rg = RgLines(k), korvel = KorvelLines(k);
        EXPECT_EQ(rg, korvel) << "keyword " << k;
        total += rg.size();
    }
    EXPECT_GT(total, 500u); // the tree really exercises the keywords
}

TEST_F(Oracle, LogicOperatorsMatchSetAlgebra) {
    const Files A = RgFiles("表示"), B = RgFiles("alpha"), C = RgFiles("\\");
    ASSERT_FALSE(A.empty());
    ASSERT_FALSE(B.empty());
    struct Case {
        std::string expr;
        Files expected;
    };
    const std::vector<Case> cases = {
        {"表示 && alpha", Intersect(A, B)},
        {"表示 || alpha", Unite(A, B)},
        {"表示 % alpha", Minus(Unite(A, B), Intersect(A, B))},
        {"! 表示", Minus(AllSearched(), A)},
        {"表示 && ! alpha", Minus(A, B)},
        {"(表示 || alpha) && \\\\", Intersect(Unite(A, B), C)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, KorvelFiles(c.expr)) << c.expr;
}

// What only one of two sets of hits holds, for a failure's message.
std::string Difference(const Hits& a, const Hits& b) {
    std::string d;
    for (const auto& h : a)
        if (!b.count(h)) d += "  only left:  " + h.first + ":" + std::to_string(h.second) + "\n";
    for (const auto& h : b)
        if (!a.count(h)) d += "  only right: " + h.first + ":" + std::to_string(h.second) + "\n";
    return d;
}

// The hits of a copy with its folder replaced by the Shift-JIS tree's.
Hits Rebased(const Hits& hits, const std::string& from, const std::string& to) {
    Hits r;
    for (const auto& h : hits) r.insert({Lower(to) + h.first.substr(from.size()), h.second});
    return r;
}

// The rows of a list display with the folder of the tree taken off (rows in
// the order of the host's listing, which differs from copy to copy).
std::multiset<std::string> RowsBelow(const clitest::Result& r, const std::string& tree) {
    std::multiset<std::string> rows;
    for (const std::string& line : r.lines()) rows.insert(line.substr(std::min(line.size(), 2 + tree.size())));
    return rows;
}

TEST_F(Oracle, EveryEncodingGivesTheShiftJisLines) {
    // The copies: every file of the tree converted, under the same names.
    struct Copy {
        const char* iconv;
        const char* rg; // ripgrep's name of the encoding, where it is compared
        std::string mark;
        testutil::TempDir dir;
    };
    Copy copies[] = {{"UTF-8", "utf-8", "", {}},       {"UTF-8", nullptr, "\xEF\xBB\xBF", {}},
                     {"EUC-JP", "euc-jp", "", {}},     {"UTF-16LE", nullptr, "\xFF\xFE", {}},
                     {"UTF-16BE", nullptr, "\xFE\xFF", {}}, {"UTF-16LE", nullptr, "", {}},
                     {"ISO-2022-JP-3", nullptr, "", {}}};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_tree.path())) {
        if (!entry.is_regular_file()) continue;
        const std::string rel = entry.path().string().substr(m_tree.path().size());
        const std::string sjis = testutil::readFile(entry.path().string());
        for (Copy& c : copies) {
            std::string text;
            ASSERT_TRUE(testutil::iconvText(c.iconv, "CP932", sjis, text)) << rel;
            testutil::writeFile(c.dir.path() + rel, c.mark + text);
        }
    }
    // The hits, line texts included, of each copy are those of the tree;
    // with the exact keywords also ripgrep's on the copies it can read.
    size_t total = 0;
    for (const char* k : kKeywords) {
        const Hits expected = KorvelLines(k);
        total += expected.size();
        for (const Copy& c : copies) {
            const Hits got = KorvelLines(k, c.dir.path());
            const Hits rebased = Rebased(got, Lower(c.dir.path()), m_tree.path());
            EXPECT_TRUE(expected == rebased) << c.iconv << c.mark.size() << " " << k << "\n" << Difference(expected, rebased);
            if (c.rg) {
                const Hits rg = RgLines(k, c.dir.path(), c.rg);
                EXPECT_TRUE(rg == got) << c.iconv << " " << k << "\n" << Difference(rg, got);
            }
        }
    }
    EXPECT_GT(total, 500u);
    // Folding case and width, expressions, and the line texts: each copy
    // against the tree (ripgrep has no width folding, and its case folding
    // folds more than letters).
    const std::vector<std::vector<std::string>> searches = {
        {"-i", "delta"},           {"-i", "ALPHA"},          {"--ignore-width", "ｿﾌﾄ"},
        {"--ignore-width", "ａｌｐｈａ"}, {"--ignore-width", "テスト"}, {"-i", "--ignore-width", "ＤＥＬＴＡ"},
        {"-i", "--ignore-space", "表示ソフト"}, {"-e", "表示 && ! alpha"},
    };
    for (const auto& how : searches) {
        std::vector<std::string> args(how.begin(), how.end() - 1);
        const std::string k = how.back();
        args.insert(args.end(), {"-d", "list", "--lines", k});
        const std::multiset<std::string> expected = RowsBelow(Korvel(args), m_tree.path());
        EXPECT_FALSE(expected.empty()) << how[0] << " " << k;
        for (const Copy& c : copies)
            EXPECT_EQ(expected, RowsBelow(Korvel(args, c.dir.path()), c.dir.path()))
                << c.iconv << " " << how[0] << " " << k;
    }
}

} // namespace
