// SPDX-License-Identifier: GPL-3.0-or-later
// The grep engine over in-memory files: plain and folded searches,
// wildcards and escapes, keyword expressions, buffer boundaries, whole
// characters in double-byte text, the skip table and the ways a scan ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>
#include "platform/codepage.h"
#include "search/grep_fixture.h"
#include "testutil/testutil.h"

using greptest::MemIO;
using greptest::Search;
using testutil::sj;

namespace {

struct Outcome {
    int rc = -1;
    bool listed = false;
    std::vector<int64_t> hits;
    // The text each listed hit marks, from its start to its reported end.
    std::vector<std::string> marked;
    int reads = 0;
};

Outcome Find(const std::string& kw, const std::string& text, const char* attr, bool fMeta,
             int32_t cap = 1024, int32_t keep = 256) {
    Search s(kw, attr, fMeta);
    EXPECT_EQ(s.rcInit, 1) << "keyword " << kw;
    MemIO io(text, cap, keep);
    Outcome o;
    o.rc = s.Run(io);
    o.listed = io.m_fListed;
    o.hits = io.m_hits;
    o.marked = io.Marked();
    o.reads = io.m_cReads;
    EXPECT_FALSE(io.m_fBadEnd) << "a match ends in front of its start or past the text";
    EXPECT_FALSE(io.m_fBadPointer) << "hit pointer does not address the hit";
    EXPECT_FALSE(io.m_fBadDelete) << "withdrew a row that was not a pending hit";
    return o;
}

using Hits = std::vector<int64_t>;

struct Case {
    const char* kw;   // UTF-8
    const char* text; // UTF-8
    const char* attr;
    Hits hits;
};

std::string Describe(const Case& c, const char* how) {
    return std::string(how) + " keyword '" + c.kw + "' text '" + c.text + "' attr " + c.attr;
}

// ---------------------------------------------------------------------------
// Literal keywords: plain mode, and the same keyword with metacharacters on
// (searched as a plain string), with ordinary and with tiny buffers that put
// a block boundary next to every byte.

const Case kLiteral[] = {
    {"abc", "xxabcxxabc", "100000000", {2, 7}},
    {"aa", "aaa", "100000000", {0, 1}},
    {"ABC", "xabcXAbC", "110000000", {1, 5}},
    {"ABC", "xabcXAbC", "100000000", {}},
    {"abc", "ABC abc", "010000000", {0, 4}},
    {"abc", "ABC abc", "000000000", {4}},
    // Width folding: full-width and half-width forms, with and without case.
    {"Ａ", "A Ａ a ａ", "111000000", {0, 2, 5, 7}},
    {"Ａ", "A Ａ a ａ", "101000000", {0, 2}},
    {"a", "A Ａ a ａ", "111000000", {0, 2, 5, 7}},
    {"ｶﾞ", "ｶﾞ ガ", "101000000", {0, 3}},
    {"ガ", "ｶﾞ ガ", "101000000", {0, 3}},
    {"が", "ｶﾞ ガ が", "101000000", {6}},
    {"ｶ", "ｶﾞ ガ カ", "101000000", {0, 6}},
    {"１２", "12 １２ 1２", "101000000", {0, 3, 8}},
    {"Ａ", "Ａ A", "100000000", {0}},
    // Case folding of full-width letters without width folding.
    {"ａｂ", "ＡＢ ａｂ", "110000000", {0, 5}},
    // Spaces and tabs, and the full-width space in double-byte mode.
    {"ab", "a b", "100001000", {0}},
    {"ab", "a\tb", "100001000", {0}},
    {"ab", "a　b", "100001000", {0}},
    {"ab", "a　b", "000001000", {}},
    {"ab", "a b", "100000000", {}},
    // Line breaks.
    {"ab", "a\r\nb", "100000010", {0}},
    {"ab", "a\nb", "100000010", {0}},
    {"ab", "a\r\nb", "100000000", {}},
    // Further characters, single and double-byte.
    {"ab", "a-b a--b", "100000000-", {0, 4}},
    {"ab", "a・b", "100000000・", {0}},
    // English text: each byte of the further characters is ignorable alone.
    {"ab", "a・b", "000000000・", {0}},
};

TEST(GrepLiteral, FindsWhatEachMethodAccepts) {
    for (const Case& c : kLiteral) {
        for (bool fMeta : {false, true}) {
            Outcome o = Find(sj(c.kw), sj(c.text), c.attr, fMeta);
            EXPECT_EQ(o.rc, 1) << Describe(c, fMeta ? "meta" : "plain");
            EXPECT_EQ(o.hits, c.hits) << Describe(c, fMeta ? "meta" : "plain");
            EXPECT_EQ(o.listed, !c.hits.empty()) << Describe(c, fMeta ? "meta" : "plain");
        }
    }
}

TEST(GrepLiteral, TinyBlocksFindTheSame) {
    // Reads of 5 bytes that repeat 4: every byte starts a new block.
    for (const Case& c : kLiteral) {
        Outcome o = Find(sj(c.kw), sj(c.text), c.attr, false, 6, 4);
        EXPECT_EQ(o.hits, c.hits) << Describe(c, "tiny blocks");
    }
}

TEST(GrepLiteral, KeywordLongerThanTheSkipRange) {
    std::string kw;
    for (int i = 0; i < 300; ++i) kw += char('a' + i % 26);
    const std::string text = std::string(500, '.') + kw + std::string(100, '.') + kw.substr(1);
    for (bool fMeta : {false, true}) {
        Outcome o = Find(kw, text, "100000000", fMeta);
        EXPECT_EQ(o.hits, Hits{500}) << (fMeta ? "meta" : "plain");
    }
}

TEST(GrepLiteral, EmptyFile) {
    Outcome o = Find("abc", "", "100000000", false);
    EXPECT_EQ(o.rc, 1);
    EXPECT_FALSE(o.listed);
}

// ---------------------------------------------------------------------------
// Whole words.

TEST(GrepWord, BoundariesOfWords) {
    const Case cases[] = {
        {"cat", "cat.", "100010000", {0}},
        {"cat", "(cat)", "100010000", {1}},
        {"cat", "cats", "100010000", {}},
        {"cat", "cat_", "100010000", {}},
        {"cat", "_cat", "100010000", {}},
        {"cat", "a cat", "000010000", {2}},
        {"a_", "a_.", "100010000", {}},
        {"a_", "a_ b", "100010000", {}},
        // A double-byte character next to a word is a boundary, even where
        // its trail byte is a letter (ア is 0x83 0x41).
        {"cat", "アcat", "100010000", {2}},
        {"cat", "catア", "100010000", {0}},
        {"cat", "漢cat字", "100010000", {2}},
        // Width folding: a full-width match inside a longer full-width word
        // is not a word of its own.
        {"ca", "ＣＡＴ", "111010000", {}},
        {"ca", "ＣＡ Ｔ", "111010000", {0}},
        // A keyword beginning or ending with a double-byte character is not
        // tested for words.
        {"xア", "axアy", "100010000", {1}},
        {"表", "x表y", "100010000", {1}},
    };
    for (const Case& c : cases) {
        for (bool fMeta : {false, true}) {
            Outcome o = Find(sj(c.kw), sj(c.text), c.attr, fMeta);
            EXPECT_EQ(o.hits, c.hits) << Describe(c, fMeta ? "meta" : "plain");
        }
    }
}

TEST(GrepWord, StartOfFileIsABoundaryStartOfLaterBlockIsNot) {
    // Blocks of 1023 bytes repeating 256: the second block begins at 767.
    std::string text = "cat" + std::string(764, '.') + "cat" + std::string(600, '.');
    Outcome o = Find("cat", text, "100010000", false);
    // "cat" at 767 is also in the first block, where the byte before it is seen.
    EXPECT_EQ(o.hits, (Hits{0, 767}));
    // Tiny blocks: a match that begins a later block cannot be bounded on
    // the left, since the byte in front of it is not seen.
    EXPECT_EQ(Find("abcde", ".abcde.", "100010000", false).hits, Hits{1});
    EXPECT_EQ(Find("abcde", ".abcde.", "100010000", false, 6, 4).hits, Hits{});
}

// ---------------------------------------------------------------------------
// Wildcards and escapes (metacharacters on).

TEST(GrepWildcards, StarQuestionAndEscapes) {
    const Case cases[] = {
        {"a*b", "a-x-b", "100000000", {0}},
        {"a*b", "a\nb", "100000000", {}},
        {"a*b", "a\nb", "100000010", {0}},
        {"a*b", "xab", "100000000", {1}},
        // No backtracking: the b in front of c is taken by the pattern's b.
        {"ab*c", "abbc", "100000000", {}},
        {"ab*c", "ab-c", "100000000", {0}},
        {"a?b", "aあb", "100000000", {0}},
        {"a?b", "axb", "100000000", {0}},
        {"a?b", "aあいb", "100000000", {}},
        {"a?b", "aあb", "000000000", {}},
        {"a??b", "aあb", "000000000", {0}},
        {"\\t", "x\ty", "100000000", {1}},
        {"a\\nb", "a\r\nb", "100000000", {0}},
        {"a\\nb", "a\nb", "100000000", {0}},
        {"a\\nb", "a\rb", "100000000", {0}},
        {"a\\nb", "a\rb", "101000000", {0}},
        {"\\x41", "xA", "100000000", {1}},
        {"\\65\\o102", "xAB", "100000000", {1}},
        {"a\\*b", "a*b axb", "100000000", {0}},
        {"\\&\\&", "a&&b", "100000000", {1}},
        // Leading and trailing wildcards mean nothing; wildcards alone are
        // literal.
        {"*abc?", "xabcx", "100000000", {1}},
        {"??", "a??b", "100000000", {1}},
    };
    for (const Case& c : cases) {
        Outcome o = Find(sj(c.kw), sj(c.text), c.attr, true);
        EXPECT_EQ(o.hits, c.hits) << Describe(c, "meta");
        EXPECT_EQ(o.listed, !c.hits.empty()) << Describe(c, "meta");
    }
}

TEST(GrepWildcards, PlainModeTakesThemLiterally) {
    Outcome o = Find("a*b", "axb a*b", "100000000", false);
    EXPECT_EQ(o.hits, Hits{4});
}

// ---------------------------------------------------------------------------
// Keyword expressions: the file's verdict and the hits it lists.

struct LogicCase {
    const char* kw;
    const char* text;
    bool listed;
    Hits hits;
};

TEST(GrepLogic, OperatorsAndBlocks) {
    const LogicCase cases[] = {
        {"a && b", "xaxbx", true, {1, 3}},
        {"a && b", "xax", false, {}},
        {"a || b", "xbx", true, {1}},
        {"a || b", "xyz", false, {}},
        {"a % b", "xax", true, {1}},
        {"a % b", "ab", false, {}},
        {"! a", "bcd", true, {}},
        {"! a", "bad", false, {}},
        {"! a", "", true, {}},
        {"a && ! b", "ac", true, {0}},
        {"a && ! b", "acb", false, {}},
        // Equal precedence, grouped from the left, and brackets.
        {"a || b && c", "a", false, {}},
        {"a || (b && c)", "a", true, {0}},
        {"(a || b) && c", "bc", true, {0, 1}},
        {"[ab] && wxyz", "ab wxyz", true, {0, 3}},
        // Blocks inside one keyword.
        {"M[J]K", "MK", true, {0}},
        {"M[J]K", "MJK", true, {0}},
        {"M[J]K", "MXK", false, {}},
        {"[J]MK", "MK", false, {}},
        {"[J]MK", "JMK", true, {0}},
        {"M[J|K]", "MJ", true, {0}},
        {"M[J|K]", "MK", true, {0}},
        {"M[J|K]", "MX", false, {}},
        {"ab[cd|ef]gh", "abefgh", true, {0}},
        {"ab[cd|ef]gh", "abgh", false, {}},
        // A negated block: the provisional hit and its withdrawal.
        {"M[^J]", "MX", true, {0}},
        {"M[^J]", "MJ", false, {}},
        {"M[^J]", "MJ MX", true, {3}},
        {"M[^J]", "xM", true, {1}},
        {"M[^J] && z", "MJ z", false, {}},
        {"M[^J] && z", "MX z", true, {0, 3}},
        // A keyword that begins with a negated block: satisfied when the
        // segment in front fails; the hit is where the keyword's text begins.
        {"[^J]M", "xM", true, {1}},
        {"[^J]M", "ab\nM", true, {3}},
        {"[^J]M", "M", true, {0}},
        {"[^J]M", "JM", false, {}},
        // Segments with wildcards inside a keyword.
        {"a*c[x]y", "abcxy", true, {0}},
        {"a*c[x]y", "abcy", true, {0}},
        {"a*c[x]y", "abcz", false, {}},
    };
    for (const LogicCase& c : cases) {
        Outcome o = Find(c.kw, c.text, "100000000", true);
        EXPECT_EQ(o.rc, 1) << c.kw << " / " << c.text;
        EXPECT_EQ(o.listed, c.listed) << c.kw << " / " << c.text;
        EXPECT_EQ(o.hits, c.hits) << c.kw << " / " << c.text;
    }
}

TEST(GrepLogic, ShortcutOnlyForKeywordsThatArePlainStrings) {
    struct {
        const char* kw;
        int16_t fLogic;
        Hits hits;
    } cases[] = {
        {"abc", 0, {1}},
        // One pattern, but brackets, a block or spaces around it: the
        // expression's meaning, not the literal text.
        {"(abc)", 1, {1}},
        {"[abc]", 1, {1}},
        {" abc ", 1, {1}},
        // A wildcard.
        {"a?c", 1, {1}},
    };
    for (const auto& c : cases) {
        Search s(c.kw, "100000000", true);
        ASSERT_EQ(s.rcInit, 1) << c.kw;
        EXPECT_EQ(s.engin.m_fLogic, c.fLogic) << c.kw;
        MemIO io("xabcx");
        EXPECT_EQ(s.Run(io), 1);
        EXPECT_EQ(io.m_hits, c.hits) << c.kw;
    }
}

TEST(GrepLogic, OnlyTheFileWhenNoHitPositionsAreWanted) {
    struct {
        const char* kw;
        bool fMeta;
        const char* text;
        bool listed;
    } cases[] = {
        {"b", false, "abcb", true},
        {"a && c", true, "abc", true},
        {"a && d", true, "abc", false},
        {"M[^J]", true, "MJ", false},
        {"M[^J]", true, "MJ MX", true},
    };
    for (const auto& c : cases) {
        Search s(c.kw, "100000000", c.fMeta, 0, 0);
        ASSERT_EQ(s.rcInit, 1);
        MemIO io(c.text);
        EXPECT_EQ(s.Run(io), 1) << c.kw;
        EXPECT_EQ(io.m_fListed, c.listed) << c.kw << " / " << c.text;
        EXPECT_TRUE(io.m_hits.empty()) << c.kw;
        EXPECT_FALSE(io.m_fBadDelete) << c.kw;
    }
}

TEST(GrepLogic, OneEngineScansManyFiles) {
    Search s("a && b", "100000000", true);
    ASSERT_EQ(s.rcInit, 1);
    const struct {
        const char* text;
        bool listed;
    } files[] = {{"ab", true}, {"a", false}, {"b", false}, {"ba", true}};
    for (const auto& f : files) {
        MemIO io(f.text);
        EXPECT_EQ(s.Run(io), 1);
        EXPECT_EQ(io.m_fListed, f.listed) << f.text;
    }
}

// ---------------------------------------------------------------------------
// Block boundaries (1024-byte buffer: reads of 1023 bytes repeating 256, so
// blocks begin at 0, 767, 1534, ...).

TEST(GrepBlocks, HitsAcrossBlockBoundaries) {
    std::string text(2600, '.');
    auto put = [&](size_t at, const std::string& s) { text.replace(at, s.size(), s); };
    put(800, "needle");  // in the first block and in the repeated part of the second
    put(1020, "needle"); // straddles the end of the first block
    put(1787, "needle"); // straddles the end of the second block
    put(2500, "pin");
    for (bool fMeta : {false, true}) {
        Outcome o = Find("needle", text, "100000000", fMeta);
        EXPECT_EQ(o.hits, (Hits{800, 1020, 1787})) << fMeta;
    }
    Outcome both = Find("needle && pin", text, "100000000", true);
    EXPECT_TRUE(both.listed);
    EXPECT_EQ(both.hits, (Hits{800, 1020, 1787, 2500}));

    // A match that ends in new text can begin in the repeated bytes; one that
    // reaches further back than them is not found.
    std::string star(2000, '.');
    star[1000] = 'a';
    star[1030] = 'b';
    star[200] = 'c';
    star[1300] = 'd';
    EXPECT_EQ(Find("a*b", star, "100000000", true).hits, Hits{1000});
    EXPECT_EQ(Find("c*d", star, "100000000", true).hits, Hits{});
}

// Where each hit's match ends, for a display that marks it: the bytes the
// match took, ignored ones included, in plain and logic mode, with ordinary
// blocks and with tiny ones that cut every match; nothing for a keyword
// under NOT.
TEST(GrepMarks, EachHitEndsWhereItsMatchEnds) {
    using Marks = std::vector<std::string>;
    const struct {
        const char* kw;
        const char* text;
        const char* attr;
        bool fMeta;
        Marks marks; // UTF-8
    } cases[] = {
        {"abc", "xabcx abc", "100000000", false, {"abc", "abc"}},
        {"aa", "aaa", "100000000", false, {"aa", "aa"}},
        {"ABC", "xaBcx", "110000000", false, {"aBc"}},
        {"ｿﾌﾄ", "ソフト ｿﾌﾄ", "101000000", false, {"ソフト", "ｿﾌﾄ"}},
        {"ab", "a \t b", "100001000", false, {"a \t b"}},
        {"ab", "a　b", "100001000", false, {"a　b"}},
        {"abcd", "xab\r\ncdy", "100000010", false, {"ab\r\ncd"}},
        {"ab", "a-b", "100000000-", false, {"a-b"}},
        {"a*c", "xabbcx", "100000000", true, {"abbc"}},
        {"検索[結果|語]", "検索語と検索結果", "100000000", true, {"検索語", "検索結果"}},
        {"alpha || beta", "beta alpha", "100000000", true, {"beta", "alpha"}},
        {"alpha && beta", "alpha beta alpha", "100000000", true, {"alpha", "beta", "alpha"}},
        // Matches of a keyword under NOT are listed but mark nothing.
        {"beta || !gamma", "gamma beta", "100000000", true, {"", "beta"}},
        {"beta || !(gamma && delta)", "gamma beta", "100000000", true, {"", "beta"}},
        {"beta || !!gamma", "gamma beta", "100000000", true, {"gamma", "beta"}},
    };
    for (const auto& c : cases) {
        Marks want;
        for (const std::string& m : c.marks) want.push_back(sj(m));
        for (const int32_t cap : {1024, 12}) {
            const Outcome o = Find(sj(c.kw), sj(c.text), c.attr, c.fMeta, cap, 8);
            EXPECT_EQ(o.marked, want) << c.kw << " in " << c.text << " cap " << cap;
        }
    }
    // Long matches over the boundaries of ordinary blocks.
    std::string text(3000, '.');
    for (size_t at : {1019u, 1020u, 1785u, 2500u}) text.replace(at, 8, "ne e\r\ndl");
    for (bool fMeta : {false, true}) {
        const Outcome o = Find("needl", text, "100001010", fMeta);
        EXPECT_EQ(o.hits, (Hits{1020, 1785, 2500})) << fMeta;
        EXPECT_EQ(o.marked, (Marks(3, "ne e\r\ndl"))) << fMeta;
    }
}

TEST(GrepBlocks, NegatedBlockAcrossABoundary) {
    // M is the last byte of the first block, J or X the first new byte of
    // the second.
    for (const char* next : {"J", "X"}) {
        std::string text(1500, '.');
        text[1022] = 'M';
        text[1023] = next[0];
        Outcome o = Find("M[^J]", text, "100000000", true);
        EXPECT_EQ(o.listed, next[0] == 'X') << next;
        EXPECT_EQ(o.hits, next[0] == 'X' ? Hits{1022} : Hits{}) << next;
    }
}

// ---------------------------------------------------------------------------
// Double-byte text: a hit must cover whole characters. 表 is 0x95 0x5C,
// ソ 0x83 0x5C, ア 0x83 0x41, ャ 0x83 0x83, ッ 0x83 0x62.

struct AlignCase {
    const char* kw;
    std::string text;
    Hits hits;
    bool fLogicOnly;
};

std::vector<AlignCase> AlignCases() {
    return {
        {"\\", sj("表") + "\\", {2}, false},
        {"\\", sj("ソ") + "\\" + sj("ソ"), {2}, false},
        {"\\", "\\" + sj("表"), {0}, false},
        {"a", sj("ア") + "a", {2}, false},
        {"A", sj("アア") + "A", {4}, false},
        {"ア", sj("ャ") + "A" + sj("ア"), {3}, false},
        {"ア", sj("ア"), {0}, false},
        {"a*b", sj("aッ") + "aXb", {3}, true},
        {"a?b", sj("aッ") + "b", {0}, true},
    };
}

// The attribute strings every alignment case runs with: plain, case
// folding, width folding, both.
const char* const kDbcsAttrs[] = {"100000000", "110000000", "101000000", "111000000"};

TEST(GrepWholeChars, NoHitInsideACharacter) {
    for (const AlignCase& c : AlignCases()) {
        for (const char* attr : kDbcsAttrs) {
            for (bool fLogic : {false, true}) {
                if (c.fLogicOnly && !fLogic) continue;
                // Brackets keep the search in logic mode.
                const std::string kw = fLogic ? std::string("( ") + sj(c.kw) + " )" : sj(c.kw);
                for (int32_t cap : {1024, 6}) {
                    Outcome o = Find(kw, c.text, attr, fLogic, cap, cap == 6 ? 4 : 256);
                    EXPECT_EQ(o.hits, c.hits)
                        << "keyword " << c.kw << " attr " << attr << (fLogic ? " logic" : " plain")
                        << " cap " << cap;
                }
            }
        }
    }
}

TEST(GrepWholeChars, EnglishMethodsStayBytewise) {
    EXPECT_EQ(Find("\\", sj("表") + "\\", "000000000", false).hits, (Hits{1, 2}));
    EXPECT_EQ(Find("a", sj("ア"), "010000000", false).hits, Hits{1});
}

TEST(GrepWholeChars, BlockStartingInsideACharacter) {
    // A run of ャ (both bytes lead bytes) from offset 2 puts a trail byte at
    // 767, the first byte of the second block, and the lead-byte run in
    // front of the first new byte reaches back to it.
    const std::string run = "xy" + [] {
        std::string s;
        for (int i = 0; i < 510; ++i) s += sj("ャ");
        return s;
    }();
    ASSERT_EQ(run.size(), 1022u);
    // 表 at 1022-1023: the first block ends inside it. Only the "\" after it
    // is a hit.
    const std::string text1 = run + sj("表") + "\\" + std::string(300, '.');
    // ャ's lead byte at 1022 and its trail at 1023, then "A" and a real ア.
    const std::string text2 = run + sj("ャ") + "A" + sj("ア") + std::string(300, '.');
    for (const char* attr : kDbcsAttrs) {
        for (bool fLogic : {false, true}) {
            Outcome o1 = Find(fLogic ? "( \\ )" : "\\", text1, attr, fLogic);
            EXPECT_EQ(o1.hits, Hits{1024}) << attr << fLogic;
            const std::string kw = fLogic ? "( " + sj("ア") + " )" : sj("ア");
            Outcome o2 = Find(kw, text2, attr, fLogic);
            EXPECT_EQ(o2.hits, Hits{1025}) << attr << fLogic;
        }
    }
}

TEST(GrepWholeChars, IgnorableCharactersAndForms) {
    const Case cases[] = {
        {"ab", "a　b", "100001000", {0}},
        {"ヤb", "ヤ　b", "100001000", {0}},
        // A further character that can also be a trail byte ("@" in ァ,
        // 0x83 0x40), and the full-width space that ends in it.
        {"ab", "a@b", "100000000@", {0}},
        {"aァ", "aァ", "100000000@", {0}},
        {"ab", "a　b", "100001000@", {0}},
        // "?" takes a whole character.
        {"x?y", "xアy", "100000000", {0}},
    };
    for (const Case& c : cases) {
        for (bool fMeta : {false, true}) {
            if (!fMeta && std::string(c.kw).find('?') != std::string::npos) continue;
            Outcome o = Find(sj(c.kw), sj(c.text), c.attr, fMeta);
            EXPECT_EQ(o.hits, c.hits) << Describe(c, fMeta ? "meta" : "plain");
        }
    }
    // 0x81 0x40 that is the trail byte 0x81 of one character (0x84 0x81)
    // and "@": not a full-width space. Text: ャ, 0x84 0x81, "@b"; keyword
    // ヤ (0x83 0x84) and "b".
    const std::string split = "\x83\x83\x84\x81\x40\x62";
    for (bool fMeta : {false, true})
        EXPECT_EQ(Find(sj("ヤb"), split, "100001000", fMeta).hits, Hits{}) << fMeta;
    // An ignorable space between the two bytes of 表 (0x95 0x5C): the
    // pattern character must take two adjacent bytes.
    for (bool fMeta : {false, true})
        EXPECT_EQ(Find(sj("表"), "\x95 \x5C", "100001000", fMeta).hits, Hits{}) << fMeta;
}

// ---------------------------------------------------------------------------
// How a scan ends.

TEST(GrepEnd, EscReadErrorRefusalAndDecidedFiles) {
    std::string text(2600, '.');
    text[10] = 'a';
    text[2000] = 'b';

    {   // Esc before the second block: nothing of the file is listed.
        Search s("a && b", "100000000", true);
        MemIO io(text);
        io.m_iEscAt = 3; // polls: first block, the hit of a, second block
        EXPECT_EQ(s.Run(io), 0);
        EXPECT_FALSE(io.m_fListed);
        EXPECT_TRUE(io.m_hits.empty());
        EXPECT_EQ(io.m_cReads, 1);
    }
    {   // A read error in the second block.
        Search s("a && b", "100000000", true);
        MemIO io(text);
        io.m_iReadError = 2;
        EXPECT_EQ(s.Run(io), 0);
        EXPECT_FALSE(io.m_fListed);
    }
    {   // The result list refuses the first hit.
        Search s("a", "100000000", false);
        MemIO io(text);
        io.m_iRefuseHit = 0;
        EXPECT_EQ(s.Run(io), 0);
    }
    {   // Decided false at the second keyword: the rest is not read.
        std::string both(2600, '.');
        both[10] = 'a';
        both[20] = 'b';
        Search s("a % b", "100000000", true);
        MemIO io(both);
        EXPECT_EQ(s.Run(io), 1);
        EXPECT_FALSE(io.m_fListed);
        EXPECT_EQ(io.m_cReads, 1);
    }
    {   // A NOT keyword found: decided at once.
        Search s("! a", "100000000", true);
        MemIO io(text);
        EXPECT_EQ(s.Run(io), 1);
        EXPECT_FALSE(io.m_fListed);
        EXPECT_EQ(io.m_cReads, 1);
    }
}

// A text source that breaks one of the promises the scan builds on: every
// block ends with a NUL, and a following block repeats the end of the one
// before, as many bytes as that one announced.
class BrokenIO : public MemIO {
public:
    enum Fault { NO_NUL, KEEPS_MORE_THAN_ANNOUNCED, STARTS_ELSEWHERE };
    BrokenIO(std::string text, Fault f) : MemIO(std::move(text), 64, 32), m_fault(f) {}
    int32_t ReadBuffer() override {
        const int32_t n = MemIO::ReadBuffer();
        ++m_cBlocks;
        if (m_fault == NO_NUL && n > 0) const_cast<char*>(BufStart())[n] = 'x';
        return n;
    }
    int32_t BufKeep() const override {
        return MemIO::BufKeep() + (m_fault == KEEPS_MORE_THAN_ANNOUNCED && m_cBlocks > 1 ? 1 : 0);
    }
    int64_t BufPos() const override {
        return MemIO::BufPos() + (m_fault == STARTS_ELSEWHERE && m_cBlocks > 1 ? 1 : 0);
    }

private:
    Fault m_fault;
    int m_cBlocks = 0;
};

// Builds with assertions stop at a broken source; others scan on (the
// source's blocks stay inside its buffer either way).
TEST(GrepEnd, ABrokenTextSourceIsCaughtWhereAssertionsAreOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (BrokenIO::Fault f : {BrokenIO::NO_NUL, BrokenIO::KEEPS_MORE_THAN_ANNOUNCED, BrokenIO::STARTS_ELSEWHERE}) {
        for (bool fMeta : {false, true}) {
            Search s("abc", "100010000", fMeta);
            ASSERT_EQ(s.rcInit, 1);
            BrokenIO io(std::string(200, '.') + "abc", f);
            EXPECT_DEBUG_DEATH(s.Run(io), "Assertion") << "fault " << f << (fMeta ? " in logic mode" : "");
        }
    }
}

// ---------------------------------------------------------------------------
// The skip table.

TEST(GrepSkipTable, DistancesFromTheEndOfEveryKeyword) {
    struct {
        const char* kw;
        bool fMeta;
        const char* attr;
        std::vector<std::pair<int, int>> entries; // byte, expected value
    } cases[] = {
        {"abc", false, "100000000", {{'a', 2}, {'b', 1}, {'c', 0}, {'x', 3}, {0, 3}}},
        {"abc", false, "110000000", {{'A', 2}, {'B', 1}, {'C', 0}, {'x', 3}}},
        {"ab && xyz", true, "100000000", {{'a', 1}, {'b', 0}, {'x', 2}, {'y', 1}, {'z', 0}, {'q', 2}}},
        {"M[J]K", true, "100000000", {{'M', 1}, {'J', 1}, {'K', 0}, {'q', 2}}},
        {"a*bc", true, "100000000", {{'a', 2}, {'b', 1}, {'c', 0}, {'q', 2}}},
        // A keyword of one block has no recorded length: its pattern's tail
        // bounds the skip.
        {"[abc]", true, "100000000", {{'a', 2}, {'c', 0}, {'q', 3}}},
        {"[ab] && wxyz", true, "100000000", {{'a', 1}, {'w', 2}, {'q', 2}}},
        // Width folding: Ａ is 0x82 0x60, matched at its last byte.
        {"A", false, "101000000", {{'A', 0}, {0x82, 1}, {0x60, 0}, {'a', 1}}},
        // Ignorable bytes stop the skip near enough: line breaks (a CR
        // need not be followed by its LF), spaces, the full-width space and
        // a further double-byte character ・ (0x81 0x45).
        {"abcdef", false, "100001010・",
         {{0x0A, 1}, {0x0D, 1}, {0x81, 2}, {0x40, 1}, {0x20, 1}, {0x09, 1}, {0x45, 1}, {'q', 6}}},
    };
    for (const auto& c : cases) {
        Search s(sj(c.kw), c.attr, c.fMeta);
        ASSERT_EQ(s.rcInit, 1) << c.kw;
        for (auto [b, v] : c.entries)
            EXPECT_EQ(s.engin.m_abSkip[b], v) << c.kw << " byte " << b;
    }
}

// Matches the scan must not pass over, with and without its shortcuts:
// after a CR without its LF, and for keywords whose blocks the skip table
// cannot describe.
TEST(GrepSkipTable, NoMatchIsPassedOver) {
    const struct {
        const char* kw;
        bool fMeta;
        const char* attr;
        std::string text;
        Hits hits;
    } cases[] = {
        {"ab", false, "100000010", "a\rb", {0}},
        {"a|b", true, "100000000", "a", {0}},
        {"a|b", true, "100000000", "xb", {1}},
        {"a^b", true, "100000000", "xa", {1}},
        {"[^x^y]z", true, "100000000", "az", {1}},
        {"[^x|y]z", true, "100000000", "az", {1}},
    };
    for (const auto& c : cases) {
        for (bool fShortcuts : {true, false}) {
            Search s(sj(c.kw), c.attr, c.fMeta, 1, 1, fShortcuts);
            ASSERT_EQ(s.rcInit, 1) << c.kw;
            MemIO io(c.text);
            s.Run(io);
            EXPECT_EQ(io.m_hits, c.hits) << c.kw << " in " << c.text << (fShortcuts ? "" : " without shortcuts");
        }
    }
}

TEST(GrepSkipTable, EveryPatternOfAnExpressionIsFound) {
    // Keywords of very different lengths share one table.
    const std::string text = "..x....." + std::string(40, '-') + "0123456789abcdefghij" + "...";
    Outcome o = Find("x && 0123456789abcdefghij", text, "100000000", true);
    EXPECT_TRUE(o.listed);
    EXPECT_EQ(o.hits, (Hits{2, 48}));
}

// ---------------------------------------------------------------------------
// Byte utilities.

TEST(GrepBytes, KindsClassesAndUpperCase) {
    const std::string s = "a" + sj("表") + "b";
    const int kinds[] = {0, 1, 2, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(CtByteLp(s.c_str(), s.c_str() + i), kinds[i]) << i;

    const struct {
        BYTE b;
        BOOL fDbcs;
        int cls;
    } classes[] = {{'a', 1, 0}, {'Z', 1, 0}, {'5', 0, 0}, {'_', 1, 0}, {'.', 1, 1},
                   {' ', 0, 1}, {0, 1, 1}, {0x82, 1, 2}, {0x82, 0, 0}, {0xB1, 1, 2}};
    for (const auto& c : classes) EXPECT_EQ(CharCategory(c.b, c.fDbcs), c.cls) << int(c.b);

    const struct {
        BYTE a, b;
        BOOL fDbcs, same;
    } pairs[] = {{'a', 'b', 1, 1}, {'a', '.', 1, 0}, {'_', '.', 1, 1}, {'.', '_', 1, 1},
                 {'a', '_', 1, 1}, {0x82, 'a', 1, 0}, {0x82, 'a', 0, 1}, {0x82, 0x95, 1, 1}};
    for (const auto& p : pairs)
        EXPECT_EQ(FSameCharCategory(p.a, p.b, p.fDbcs), p.same) << int(p.a) << " " << int(p.b);

    const std::pair<BYTE, BYTE> upper[] = {{'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {0xE0, 0xC0},
                                           {0xF6, 0xD6}, {0xF7, 0xF7}, {0xFE, 0xDE}, {0xFF, 0xFF}};
    for (auto [in, out] : upper) EXPECT_EQ(ChUpper(in), out) << int(in);
}

} // namespace

// ---------------------------------------------------------------------------
// Random double-byte texts against a reference that compares character by
// character from the start of the file: the engine must find exactly the
// same hits whatever the block size, in plain and in logic mode.

namespace {

// Offsets where the keyword matches whole characters of the text, letters
// of one byte compared without case when fIgnoreCase is set.
Hits ReferenceHits(const std::string& text, const std::string& kw, bool fIgnoreCase) {
    auto width = [](const std::string& s, size_t i) {
        return (i + 1 < s.size() && IsDBCSLeadByte((BYTE)s[i])) ? 2u : 1u;
    };
    auto fold = [&](char c) {
        return (fIgnoreCase && c >= 'a' && c <= 'z') ? char(c - 0x20) : c;
    };
    Hits hits;
    for (size_t i = 0; i < text.size(); i += width(text, i)) {
        size_t t = i, k = 0;
        bool ok = true;
        while (ok && k < kw.size()) {
            if (t >= text.size()) { ok = false; break; }
            const size_t wt = width(text, t), wk = width(kw, k);
            if (wt != wk) { ok = false; break; }
            for (size_t j = 0; j < wt; ++j)
                if (fold(text[t + j]) != fold(kw[k + j])) ok = false;
            t += wt;
            k += wk;
        }
        if (ok) hits.push_back((int64_t)i);
    }
    return hits;
}

// The keyword as a logic-mode expression: literal backslashes escaped, in
// brackets so that the search stays in logic mode.
std::string AsExpression(const std::string& kw) {
    std::string out = "( ";
    for (size_t i = 0; i < kw.size(); ++i) {
        if (IsDBCSLeadByte((BYTE)kw[i]) && i + 1 < kw.size()) {
            out += kw.substr(i, 2);
            ++i;
        } else {
            if (kw[i] == '\\') out += '\\';
            out += kw[i];
        }
    }
    return out + " )";
}

} // namespace

TEST(GrepRandom, AgreesWithACharacterByCharacterReference) {
    const char* const alphabet[] = {"a", "A", "b", "x", "\\", "@", "ア", "ャ", "表", "ソ", "ッ", "亜"};
    std::vector<std::string> chars;
    for (const char* c : alphabet) chars.push_back(sj(c));
    std::mt19937 rng(12345);
    auto pick = [&](size_t n) { return (size_t)(rng() % n); };
    const struct {
        int32_t cap, keep;
    } blocks[] = {{1024, 256}, {6, 4}, {40, 24}};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const size_t nChars = 20 + pick(700);
        for (size_t i = 0; i < nChars; ++i) text += chars[pick(chars.size())];
        // A keyword of one to four characters: random, or taken from the text
        // at a random byte (possibly a trail byte, then cut to whole
        // characters of its own).
        std::string kw;
        if (round % 2) {
            const size_t n = 1 + pick(4);
            for (size_t i = 0; i < n; ++i) kw += chars[pick(chars.size())];
        } else {
            const size_t at = pick(text.size());
            kw = text.substr(at, 1 + pick(6));
            if (IsDBCSLeadByte((BYTE)kw.back()) && CtByteLp(kw.c_str(), kw.c_str() + kw.size() - 1) == 1)
                kw.pop_back();
            if (kw.empty()) kw = "x";
        }
        const bool fCase = round % 3 == 0;
        const char* attr = fCase ? "110000000" : "100000000";
        const Hits want = ReferenceHits(text, kw, fCase);
        for (const auto& b : blocks) {
            if ((int32_t)kw.size() > b.keep + 1) continue; // longer matches may straddle unseen
            const Outcome plain = Find(kw, text, attr, false, b.cap, b.keep);
            const Outcome logic = Find(AsExpression(kw), text, attr, true, b.cap, b.keep);
            EXPECT_EQ(plain.hits, want) << "round " << round << " cap " << b.cap;
            EXPECT_EQ(logic.hits, want) << "round " << round << " cap " << b.cap << " logic";
            // Every match is as long as the keyword (case folding keeps the
            // byte count).
            for (const Outcome* o : {&plain, &logic})
                for (const std::string& m : o->marked)
                    EXPECT_EQ(m.size(), kw.size()) << "round " << round << " cap " << b.cap;
        }
    }
}

TEST(GrepRandom, ExpressionsAgreeWithTheReference) {
    // Two or three keywords joined by every operator; the verdict and the
    // listed hits follow from each keyword's own matches.
    const char* const alphabet[] = {"a", "b", "x", "\\", "ア", "ャ", "表", "ソ", "ッ"};
    std::vector<std::string> chars;
    for (const char* c : alphabet) chars.push_back(sj(c));
    std::mt19937 rng(777);
    auto pick = [&](size_t n) { return (size_t)(rng() % n); };
    auto keyword = [&] {
        std::string kw;
        const size_t n = 1 + pick(3);
        for (size_t i = 0; i < n; ++i) kw += chars[pick(chars.size())];
        return kw;
    };
    const struct {
        int32_t cap, keep;
    } blocks[] = {{1024, 256}, {12, 8}};
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const size_t nChars = 10 + pick(1500);
        for (size_t i = 0; i < nChars; ++i) text += chars[pick(chars.size())];
        const std::string a = keyword(), b = keyword(), c = keyword();
        const Hits ha = ReferenceHits(text, a, false), hb = ReferenceHits(text, b, false),
                   hc = ReferenceHits(text, c, false);
        auto join = [](Hits x, const Hits& y) {
            x.insert(x.end(), y.begin(), y.end());
            return x;
        };
        const bool A = !ha.empty(), B = !hb.empty(), C = !hc.empty();
        const std::string ea = AsExpression(a), eb = AsExpression(b), ec = AsExpression(c);
        const struct {
            std::string expr;
            bool listed;
            Hits hits;
        } exprs[] = {
            {ea + " && " + eb, A && B, join(ha, hb)},
            {ea + " || " + eb, A || B, join(ha, hb)},
            {ea + " % " + eb, A != B, A ? ha : hb},
            {"! " + ea, !A, {}},
            {ea + " && ! " + eb, A && !B, ha},
            {ea + " || " + eb + " || " + ec, A || B || C, join(join(ha, hb), hc)},
            {"(" + ea + " && " + eb + ") || " + ec, (A && B) || C, join(join(ha, hb), hc)},
        };
        for (const auto& e : exprs) {
            for (const auto& blk : blocks) {
                Outcome o = Find(e.expr, text, "100000000", true, blk.cap, blk.keep);
                // No match spans a line here: the hits come in ascending order.
                EXPECT_TRUE(std::is_sorted(o.hits.begin(), o.hits.end())) << "round " << round << " " << e.expr;
                Hits got = o.hits, want = e.listed ? e.hits : Hits{};
                std::sort(got.begin(), got.end());
                std::sort(want.begin(), want.end());
                EXPECT_EQ(o.listed, e.listed) << "round " << round << " " << e.expr;
                EXPECT_EQ(got, want) << "round " << round << " " << e.expr << " cap " << blk.cap;
            }
        }
    }
}

TEST(GrepRandom, ShortcutsChangeNothing) {
    // Keywords with blocks, negations and wildcards: the engine with its
    // shortcuts makes exactly the calls of the engine without them.
    const char* const alphabet[] = {"a", "b", "x", "ア", "ャ", "表"};
    std::vector<std::string> chars;
    for (const char* c : alphabet) chars.push_back(sj(c));
    std::mt19937 rng(4242);
    auto pick = [&](size_t n) { return (size_t)(rng() % n); };
    auto seg = [&] {
        std::string s;
        const size_t n = 1 + pick(2);
        for (size_t i = 0; i < n; ++i) s += chars[pick(chars.size())];
        return s;
    };
    auto keyword = [&]() -> std::string {
        switch (pick(9)) {
        case 7: return "[^" + seg() + "]";
        case 0: return seg() + "[" + seg() + "]" + seg();
        case 1: return seg() + "[" + seg() + "|" + seg() + "]";
        case 2: return seg() + "[^" + seg() + "]";
        case 3: return "[^" + seg() + "]" + seg();
        case 4: return seg() + "*" + seg();
        case 5: return seg() + "?" + seg();
        default: return seg();
        }
    };
    const struct {
        int32_t cap, keep;
    } blocks[] = {{1024, 256}, {12, 8}};
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const size_t nChars = 10 + pick(1200);
        for (size_t i = 0; i < nChars; ++i) {
            text += chars[pick(chars.size())];
            if (pick(40) == 0) text += "\n";
        }
        std::string expr;
        switch (pick(5)) {
        case 0: expr = keyword() + " && " + keyword(); break;
        case 1: expr = keyword() + " || " + keyword() + " || " + keyword(); break;
        case 2: expr = keyword() + " % " + keyword(); break;
        case 3: expr = keyword() + " && ! " + keyword(); break;
        default: expr = "(" + keyword() + " || " + keyword() + ") && " + keyword(); break;
        }
        const char* attr = pick(2) ? "100000000" : "110000010";
        for (const auto& blk : blocks) {
            Search fast(expr, attr, true), slow(expr, attr, true, 1, 1, false);
            ASSERT_EQ(fast.rcInit, 1) << expr;
            ASSERT_EQ(slow.rcInit, 1) << expr;
            MemIO ioFast(text, blk.cap, blk.keep), ioSlow(text, blk.cap, blk.keep);
            EXPECT_EQ(fast.Run(ioFast), slow.Run(ioSlow)) << expr;
            EXPECT_EQ(ioFast.m_log, ioSlow.m_log) << "round " << round << " " << expr << " cap " << blk.cap;
        }
    }
    // Expressions over plain keywords, where the scan looks for the rarest
    // byte of each keyword first.
    for (int round = 0; round < 200; ++round) {
        std::string text;
        for (size_t i = 0, n = 10 + pick(2000); i < n; ++i) {
            text += chars[pick(chars.size())];
            if (pick(40) == 0) text += "\n";
        }
        const std::string a = seg() + seg(), b = seg(), c = seg() + seg();
        const std::string exprs[] = {a + " && " + b, a + " && ! " + c, a + " % " + b + " || " + c};
        const std::string& expr = exprs[round % 3];
        const char* attr = round % 2 ? "110000000" : "100000000";
        for (const auto& blk : blocks) {
            Search fast(expr, attr, true), slow(expr, attr, true, 1, 1, false);
            ASSERT_EQ(fast.rcInit, 1) << expr;
            MemIO ioFast(text, blk.cap, blk.keep), ioSlow(text, blk.cap, blk.keep);
            EXPECT_EQ(fast.Run(ioFast), slow.Run(ioSlow)) << expr;
            EXPECT_EQ(ioFast.m_log, ioSlow.m_log) << "plain keywords round " << round << " " << expr;
        }
    }
    // Plain mode likewise, with one to six bytes that end the pattern, and
    // keywords whose rarest byte (where the scan then looks first) lies
    // anywhere in them, across block boundaries.
    const char* const plainAttrs[] = {"111000000", "110000000", "100000000"};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        for (size_t i = 0, n = 10 + pick(3000); i < n; ++i) text += chars[pick(chars.size())];
        const std::string kw = round % 2 ? seg() : seg() + seg();
        const char* attr = plainAttrs[round % 3];
        for (const auto& blk : blocks) {
            Search fast(kw, attr, false), slow(kw, attr, false, 1, 1, false);
            MemIO ioFast(text, blk.cap, blk.keep), ioSlow(text, blk.cap, blk.keep);
            EXPECT_EQ(fast.Run(ioFast), slow.Run(ioSlow));
            EXPECT_EQ(ioFast.m_log, ioSlow.m_log) << "plain round " << round << " " << kw << " cap " << blk.cap;
        }
    }
}
