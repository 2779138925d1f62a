// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-find speaks one language a run: Japanese under a Japanese locale,
// English under any other, in its own messages, the search log's lines,
// the engine's messages and the ending summary alike; a tag file keeps the
// log as the desktop program writes it.
#include <gtest/gtest.h>

#include <clocale>
#include <locale.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/cli_run.h"
#include "testutil/testutil.h"

namespace {

using clitest::Result;

class CliLanguage : public ::testing::Test {
protected:
    void SetUp() override {
        testutil::writeFile(m_tree / "a.txt", "hello world\n");
        // A file whose read fails at once, for root too.
        ASSERT_EQ(0, symlink("/proc/self/mem", (m_tree / "mem.txt").c_str()));
    }
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
    static bool JapaneseLocaleMissing() {
        const locale_t ja = newlocale(LC_ALL_MASK, "ja_JP.UTF-8", (locale_t)0);
        if (ja) freelocale(ja);
        return !ja;
    }

    // The same runs in either language: what each prints on stderr in
    // English and in Japanese.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> english, japanese;
    };
    std::vector<Case> Cases() const {
        const std::string tree = m_tree.path();
        return {
            {"an unreadable file and the ending summary",
             {"-d", "list", "-t", "mem.txt;a.txt", "hello", tree},
             2,
             {"korvel-find: " + tree + "/mem.txt: cannot ", "korvel-find: Search finished: 1 paths - 1 files - 1 lines Found"},
             {"korvel-find: " + tree + "/mem.txt ：ﾌｧｲﾙ", "korvel-find: 検索終了: 1 paths - 1 files - 1 lines Found"}},
            {"a bad option",
             {"--bogus"},
             2,
             {"korvel-find: unknown option --bogus", "korvel-find: Try 'korvel-find --help'."},
             {"korvel-find: --bogus というオプションはありません", "korvel-find: 使い方は 'korvel-find --help' で表示します。"}},
            {"a missing operand",
             {"hello", tree + "/missing"},
             2,
             {"korvel-find: " + tree + "/missing: No such file or directory"},
             {"korvel-find: " + tree + "/missing: そのようなファイルやディレクトリはありません"}},
            {"a missing area of a tag file",
             {"--save-tag", tree + "/t.tax", "hello", tree + "/missing"},
             2,
             {"korvel-find: no such directory: " + tree + "/missing"},
             {"korvel-find: 指定したフォルダが存在しません：" + tree + "/missing"}},
            {"a string-table text of korvel-find's own",
             {std::string(256, 'x'), tree},
             2,
             {"korvel-find: the keyword: Enter at most 255 characters."},
             {"korvel-find: キーワード：255文字以内で入力して下さい。"}},
            {"the engine's message",
             {"-e", "a && (", tree},
             2,
             {"korvel-find: Syntax error in the expression: the keyword is not written correctly."},
             {"korvel-find: 正規表現の文法エラー：キーワードの記述が間違っています。"}},
        };
    }
    // Runs every case under the locale variables given and checks it speaks
    // the one language: every line is korvel-find's, the texts of the
    // language are there and none of the other's.
    void ExpectLanguage(const std::vector<std::string>& vars, bool japanese) {
        for (const Case& c : Cases()) {
            SCOPED_TRACE(std::string(c.what) + " under " + vars[0] + (vars.size() > 1 ? " " + vars[1] : ""));
            const Result r = clitest::RunInLocale(c.args, m_home.path(), vars);
            EXPECT_EQ(c.status, r.status) << r.err;
            for (const std::string& line : Result{0, r.err, ""}.lines())
                EXPECT_EQ(0u, line.rfind("korvel-find: ", 0)) << line;
            for (const std::string& part : japanese ? c.japanese : c.english) EXPECT_TRUE(Has(r.err, part)) << part << "\n" << r.err;
            for (const std::string& part : japanese ? c.english : c.japanese) EXPECT_FALSE(Has(r.err, part)) << part << "\n" << r.err;
            if (!japanese) {
                bool ascii = true;
                for (const char ch : r.err) ascii = ascii && (unsigned char)ch < 0x80;
                EXPECT_TRUE(ascii) << r.err;
            }
        }
    }

    testutil::TempDir m_home, m_tree;
};

TEST_F(CliLanguage, EnglishUnderEveryLocaleThatIsNotJapanese) {
    // LANGUAGE counts only beside a locale that is not C, as gettext has it;
    // a Japanese locale asked to speak English does so throughout.
    for (const std::vector<std::string>& vars :
         std::vector<std::vector<std::string>>{{"LC_ALL=C"},
                                               {"LC_ALL=C.UTF-8"},
                                               {"LANG=en_US.UTF-8"},
                                               {"LC_ALL=C", "LANGUAGE=ja"},
                                               {"LC_ALL=ja_JP.UTF-8", "LANGUAGE=en"}})
        ExpectLanguage(vars, false);
}

TEST_F(CliLanguage, JapaneseUnderAJapaneseLocale) {
    if (JapaneseLocaleMissing()) GTEST_SKIP() << "the locale ja_JP.UTF-8 is not generated here (scripts/deps makes it)";
    for (const std::vector<std::string>& vars : std::vector<std::vector<std::string>>{
             {"LC_ALL=ja_JP.UTF-8"}, {"LANG=ja_JP.UTF-8"}, {"LANG=C", "LC_MESSAGES=ja_JP.UTF-8"}})
        ExpectLanguage(vars, true);
}

// The log a tag file keeps is the one the desktop program writes, whatever
// language the run that saved it spoke.
TEST_F(CliLanguage, ATagFileKeepsTheLogInTheDesktopsLanguage) {
    testutil::TempDir tags;
    const std::string tag = tags / "t.tax";
    const Result r = clitest::RunInLocale({"-t", "mem.txt;a.txt", "--save-tag", tag, "hello", m_tree.path()}, m_home.path(),
                                          {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(2, r.status) << r.err;
    ASSERT_TRUE(Has(r.err, "/mem.txt: cannot ")) << r.err;
    const std::string saved = testutil::readFile(tag);
    EXPECT_TRUE(Has(saved, testutil::sj("mem.txt ：ﾌｧｲﾙ"))) << saved;
    EXPECT_FALSE(Has(saved, "cannot")) << saved;
}

} // namespace
