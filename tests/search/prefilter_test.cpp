// SPDX-License-Identifier: GPL-3.0-or-later
// What a run looks for before it converts a file: the characters chosen
// from the compiled patterns of each keyword, with the forms of the search
// method's foldings, and the searches that look for nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "search/grep_fixture.h"
#include "search/prefilter.h"
#include "testutil/testutil.h"

namespace {

// The chosen text: keywords split by " ; ", characters by " ", forms by "/"
// (UTF-8); "off" when the run looks for nothing.
std::string Describe(const std::string& keyword, const char* attr, bool fMeta) {
    greptest::Search s(testutil::sj(keyword), attr, fMeta);
    EXPECT_EQ(1, s.rcInit) << keyword;
    std::vector<JNeedleRun> keywords;
    if (!ChooseNeedleText(s.engin, keywords)) return "off";
    std::string out;
    for (const JNeedleRun& run : keywords) {
        if (!out.empty()) out += " ; ";
        for (size_t c = 0; c < run.size(); ++c) {
            if (c) out += " ";
            for (size_t f = 0; f < run[c].size(); ++f) out += (f ? "/" : "") + Cp932ToUtf8Lossy(run[c][f]);
        }
    }
    return out;
}

TEST(Prefilter, TheCharactersEveryMatchHolds) {
    // Attributes: double-byte, case, width, kana, word, space, tab, line
    // break, non-breaking; then the characters to ignore.
    struct Case {
        const char* keyword;
        const char* attr;
        bool fMeta;
        const char* chosen;
    } const cases[] = {
        {"鰻重弁当", "100000000", false, "鰻 重 弁 当"},
        {"zephyrquux", "110000000", false, "z/Z e/E p/P h/H y/Y r/R q/Q u/U u/U x/X"},
        // Width folding: four forms a letter, so few letters in a row.
        {"ab", "111000000", false, "a/ａ/A/Ａ"},
        {"テスト", "101000000", false, "ﾃ/テ ｽ/ス ﾄ/ト"},
        // Wildcards and blocks: the rarest part outside them.
        {"ab*検索", "100000000", true, "検 索"},
        {"検?ab", "100000000", true, "検"},
        {"M[J|K]", "100000000", true, "M"},
        {"[J]漢字", "100000000", true, "漢 字"},
        // Expressions: one text a keyword, negated ones too.
        {"検索 && !ソフト", "100000000", true, "検 索 ; ソ フ ト"},
        {"abc % 能力", "100000000", true, "a b c ; 能 力"},
        {"(x || y) && !z", "100000000", true, "x ; y ; z"},
        // Ignorable characters may come between any two characters.
        {"検索", "100001000", false, "検"},
        {"abc", "100000010", false, "a"},
        // Looking first would change the result, or nothing is sure.
        {"!ソフト", "100000000", true, "off"},
        {"a || !b", "100000000", true, "off"},
        {"a % !b", "100000000", true, "off"},
        {"[^J]", "100000000", true, "off"},
        {"a|b", "100000000", true, "off"},
        {"??", "100000000", true, "? ?"}, // wildcards only: searched as they are
        {"〓", "100000000", false, "off"},
        {"検索", "000000000", false, "off"}, // not double-byte aware
    };
    for (const Case& c : cases) EXPECT_EQ(c.chosen, Describe(c.keyword, c.attr, c.fMeta)) << c.keyword << " " << c.attr;
}

TEST(Prefilter, TheExpressionWithEveryKeywordAbsent) {
    struct Case {
        const char* keyword;
        bool fTrue;
    } const cases[] = {
        {"a && b", false},         {"a || b", false},       {"a % b", false},   {"!a", true},
        {"!(a && b)", true},       {"!a && b", false},      {"!a % !b", false}, {"!a % b", true},
        {"(!a || b) && c", false}, {"a || !(b % c)", true},
    };
    for (const Case& c : cases) {
        CKeyOutLogic logic;
        ASSERT_TRUE(logic.Initialize(c.keyword)) << c.keyword;
        EXPECT_EQ(c.fTrue, TrueWithEveryKeywordAbsent(logic)) << c.keyword;
    }
}

} // namespace
