// SPDX-License-Identifier: GPL-3.0-or-later
// Compilation of one keyword segment: trimming, escapes, wildcards, case
// forms, and the full-width/half-width forms of width mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/greppat.h"
#include "search/metachar.h"
#include "testutil/testutil.h"

using testutil::sj;

namespace {

STRSPEC_METACHARS StandardSet() {
    STRSPEC_METACHARS m;
    MetaCharsDataIni(m);
    return m;
}

struct Flags {
    int fLogic, fDbcs, fCase, fWidth;
};

// Bytes of a form word (one byte, or two in text order).
std::string FormText(WORD f) {
    std::string s;
    if (f == 0) return s;
    s += char(f & 0xFF);
    if (f > 0xFF) s += char(f >> 8);
    return s;
}

// One unit as "row0|row1|row2|row3" (rows that exist), or "?" "*" "\n" for
// a typed unit.
std::string UnitText(const CGrepPattern& p, int i) {
    WORD t = p.Type(i) & GPT_TYPEMASK;
    if (t == GPT_ANYCHAR) return "<?>";
    if (t == GPT_ANYSTR) return "<*>";
    if (t == GPT_NEWLINE) return "<nl>";
    std::string s;
    for (int r = 0; r < p.Rows(); ++r) {
        if (r) s += '|';
        s += FormText(p.Form(r, i));
    }
    return s;
}

std::vector<std::string> Units(const CGrepPattern& p) {
    std::vector<std::string> out;
    for (int i = 0; i < p.m_cUnits; ++i) out.push_back(UnitText(p, i));
    return out;
}

// Row 0 of every unit concatenated (single-row mode: the compiled bytes).
std::string Row0(const CGrepPattern& p) {
    std::string s;
    for (int i = 0; i < p.m_cUnits; ++i) s += FormText(p.Form(0, i));
    return s;
}

void Compile(CGrepPattern& p, const std::string& text, Flags f) {
    static const STRSPEC_METACHARS meta = StandardSet();
    p.Initialize(text.c_str());
    ASSERT_EQ(1, InitGrepPattern(&p, f.fLogic, f.fDbcs, f.fCase, f.fWidth, &meta)) << text;
}

} // namespace

TEST(GrepPatternTrim, WildcardsAtBothEndsAreDropped) {
    struct Case {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"*abc?", "abc"},
        {"a?", "a"},
        {"?*a*?", "a"},
        {"a?b", "a?b"},
        {"??", "??"},       // wildcards only: kept, searched literally
        {"*", "*"},
        {"a\\?", "a\\?"},   // an escaped wildcard is literal and stays
        {"a\\\\?", "a\\\\"}, // an escaped escape does not protect the wildcard
        {"?\\?", "\\?"},
    };
    for (const Case& c : cases) {
        CGrepPattern p;
        Compile(p, c.text, {1, 1, 0, 0});
        EXPECT_STREQ(c.trimmed, p.m_strPattern.Data()) << c.text;
    }
    // A double-byte character ends the trimming from the right.
    CGrepPattern p;
    Compile(p, sj("?あ?"), {1, 1, 0, 0});
    EXPECT_EQ(sj("あ"), p.m_strPattern.Data());
    // Trimming follows the escapes as the compilation reads them, and in
    // single-byte mode every byte is a character: the pattern never ends
    // with a wildcard.
    const std::string lead = "\x97";
    struct ModeCase {
        std::string text;
        int fDbcs;
        std::string trimmed;
        int units;
    } modeCases[] = {
        {lead + "??", 0, lead, 1},
        {lead + "??", 1, lead + "?", 2},    // 0x97 0x3F is one double-byte character
        {"\\x\\?", 1, "\\x\\", 1},       // \x makes the next escape a literal byte
        {"\\x" + sj("あ") + "?", 1, "\\x" + sj("あ"), 2}, // the character stays whole
    };
    for (const ModeCase& c : modeCases) {
        CGrepPattern p;
        Compile(p, c.text, {1, c.fDbcs, 0, 0});
        EXPECT_EQ(c.trimmed, std::string(p.m_strPattern.Data())) << c.text;
        EXPECT_EQ(c.units, p.m_cUnits) << c.text;
        EXPECT_EQ(-1, p.m_iLastWild) << c.text;
        EXPECT_EQ(c.units, p.m_cbTail) << c.text;
    }
    // Without metacharacters nothing is trimmed and nothing is a wildcard.
    CGrepPattern plain;
    Compile(plain, "*a?b", {0, 1, 0, 0});
    EXPECT_STREQ("*a?b", plain.m_strPattern.Data());
    EXPECT_EQ(-1, plain.m_iLastWild);
    EXPECT_EQ("*a?b", Row0(plain));
}

TEST(GrepPatternEscape, EveryEscapeForm) {
    struct Case {
        const char* text;
        std::string bytes; // row 0, in single-row mode
    } cases[] = {
        {"\\t", "\t"},
        {"\\65", "A"},
        {"\\x41", "A"},
        {"\\X41", "A"},
        {"\\o101", "A"},
        {"\\O101", "A"},
        {"\\xff", "ff"},       // a hexadecimal escape starts with a decimal digit
        {"\\x4g", "\x04g"},    // digits stop at the first one outside the radix
        {"\\1234", "{4"},      // at most three decimal digits
        {"\\300", ","},        // kept modulo 256
        {"\\x414", "A4"},      // at most two hexadecimal digits
        {"\\o8", "8"},         // no octal digit: the byte itself
        {"\\?", "?"},
        {"\\*", "*"},
        {"\\\\", "\\"},
        {"abc\\", "abc\\"},    // a trailing escape is itself
        {"\\&", "&"},
        {"\\q", "q"},
        {"\\x", "\\"},         // the radix letter and nothing after it
    };
    for (const Case& c : cases) {
        CGrepPattern p;
        Compile(p, c.text, {1, 1, 0, 0});
        EXPECT_EQ(c.bytes, Row0(p)) << c.text;
        EXPECT_EQ(-1, p.m_iLastWild) << c.text;
        for (int i = 0; i < p.m_cUnits; ++i) EXPECT_EQ(0, p.Type(i)) << c.text;
    }
}

TEST(GrepPatternEscape, NewlineUnitInBothModes) {
    CGrepPattern single;
    Compile(single, "a\\nb", {1, 1, 1, 0});
    ASSERT_EQ(3, single.m_cUnits);
    EXPECT_EQ(0x300A, single.Type(1));
    EXPECT_EQ(0x0A, single.Form(0, 1));
    EXPECT_EQ(0x0D, single.Form(1, 1));
    EXPECT_EQ(3, single.m_cbTail);

    CGrepPattern width;
    Compile(width, "a\\nb", {1, 1, 0, 1});
    ASSERT_EQ(3, width.m_cUnits);
    EXPECT_EQ(0x300A, width.Type(1));
    EXPECT_EQ(0x0D, width.Form(0, 1));
    EXPECT_EQ(3, width.m_cbTail);
}

TEST(GrepPatternEscape, DoubleByteCharacterAfterTheEscape) {
    // The escape in front of a double-byte character is dropped; the
    // character's trail byte (0x5C) is never taken for another escape.
    CGrepPattern p;
    Compile(p, "\\" + sj("表") + "a", {1, 1, 0, 0});
    EXPECT_EQ(sj("表") + "a", Row0(p));
    CGrepPattern q;
    Compile(q, sj("ソ") + "?", {1, 1, 0, 0}); // trimmed; 0x5C stays the trail byte
    EXPECT_EQ(sj("ソ"), Row0(q));
    CGrepPattern r;
    Compile(r, sj("ソ") + "\\?", {1, 1, 0, 0});
    EXPECT_EQ(sj("ソ") + "?", Row0(r));
}

TEST(GrepPatternCounts, WildcardsAndTail) {
    struct Case {
        const char* text;
        Flags f;
        int units, lastWild, tail;
    } cases[] = {
        {"a?b*cd", {1, 1, 0, 0}, 6, 3, 2},
        {"abc", {1, 1, 0, 0}, 3, -1, 3},
        {"a*b", {0, 1, 0, 0}, 3, -1, 3},   // plain mode: literal
        {"??", {1, 1, 0, 0}, 2, -1, 2},    // wildcards only: literal
        {"a?b*cd", {1, 1, 0, 1}, 6, 3, 2},
    };
    for (const Case& c : cases) {
        CGrepPattern p;
        Compile(p, c.text, c.f);
        EXPECT_EQ(c.units, p.m_cUnits) << c.text;
        EXPECT_EQ(c.lastWild, p.m_iLastWild) << c.text;
        EXPECT_EQ(c.tail, p.m_cbTail) << c.text;
    }
    CGrepPattern q;
    Compile(q, "a?b*cd", {1, 1, 0, 0});
    EXPECT_EQ(GPT_ANYCHAR | '?', q.Type(1));
    EXPECT_EQ(GPT_ANYSTR | '*', q.Type(3));
    EXPECT_EQ(0, q.Form(0, 1));
    CGrepPattern lit;
    Compile(lit, "??", {1, 1, 1, 1});
    EXPECT_EQ((std::vector<std::string>{"?|" + sj("？") + "||", "?|" + sj("？") + "||"}), Units(lit));

    // Width mode counts the bytes of row 0: ｶﾞ is one unit of two bytes,
    // ガ one unit whose row 0 is the same two half-width bytes.
    CGrepPattern w;
    Compile(w, sj("ｶﾞ*ガx"), {1, 1, 0, 1});
    EXPECT_EQ(4, w.m_cUnits);
    EXPECT_EQ(1, w.m_iLastWild);
    EXPECT_EQ(3, w.m_cbTail);
}

TEST(GrepPatternCase, SingleRowForms) {
    struct Case {
        std::string text;
        int fDbcs;
        std::string row1;
    } cases[] = {
        {"aB1-", 1, "Ab1-"},
        {sj("Ａｂ"), 1, sj("ａＢ")}, // full-width letters: other case as two units each
        {sj("漢"), 1, sj("漢")},     // a kanji gets itself
        {sj("Ａ"), 0, sj("Ａ")},     // single-byte mode: bytes without case stay
    };
    for (const Case& c : cases) {
        CGrepPattern p;
        Compile(p, c.text, {1, c.fDbcs, 1, 0});
        ASSERT_EQ((int)c.text.size(), p.m_cUnits);
        std::string row1;
        for (int i = 0; i < p.m_cUnits; ++i) row1 += char(p.Form(1, i));
        EXPECT_EQ(c.row1, row1) << c.text;
    }
    CGrepPattern off;
    Compile(off, "aB", {1, 1, 0, 0});
    EXPECT_EQ(0, off.Form(1, 0));
    EXPECT_EQ(0, off.Form(1, 1));
}

TEST(GrepPatternWidth, FormsOfEveryCharacterClass) {
    struct Case {
        std::string text;
        int fCase;
        std::vector<std::string> units; // "row0|row1|row2|row3"
    } cases[] = {
        {"A", 0, {"A|" + sj("Ａ") + "||"}},
        {"A", 1, {"A|" + sj("Ａ") + "|a|" + sj("ａ")}},
        {sj("Ａ"), 1, {"A|" + sj("Ａ") + "|a|" + sj("ａ")}},
        {sj("ｚ"), 1, {"z|" + sj("ｚ") + "|Z|" + sj("Ｚ")}},
        {"5", 1, {"5|" + sj("５") + "||"}},
        {sj("５"), 0, {"5|" + sj("５") + "||"}},
        {"+", 0, {"+|" + sj("＋") + "||"}},
        {sj("＋"), 0, {"+|" + sj("＋") + "||"}},
        {" ", 0, {" |" + sj("　") + "||"}},
        {sj("｡"), 0, {sj("｡") + "|" + sj("。") + "||"}},
        {sj("ｶ"), 0, {sj("ｶ") + "|" + sj("カ") + "||"}},
        {sj("カ"), 0, {sj("ｶ") + "|" + sj("カ") + "||"}},
        {sj("ｶﾞ"), 0, {sj("ｶﾞ") + "|" + sj("ガ") + "||"}},
        {sj("ガ"), 0, {sj("ｶﾞ") + "|" + sj("ガ") + "||"}},
        {sj("ﾊﾟ"), 0, {sj("ﾊﾟ") + "|" + sj("パ") + "||"}},
        {sj("パ"), 0, {sj("ﾊﾟ") + "|" + sj("パ") + "||"}},
        {sj("ﾎﾞ"), 0, {sj("ﾎﾞ") + "|" + sj("ボ") + "||"}},
        {sj("ｳﾞ"), 0, {sj("ｳﾞ") + "|" + sj("ヴ") + "||"}},
        {sj("ヴ"), 0, {sj("ｳﾞ") + "|" + sj("ヴ") + "||"}},
        {sj("ﾅﾞ"), 0, {sj("ﾅ") + "|" + sj("ナ") + "||", sj("ﾞ") + "|" + sj("゛") + "||"}},
        {sj("ｶﾟ"), 0, {sj("ｶ") + "|" + sj("カ") + "||", sj("ﾟ") + "|" + sj("゜") + "||"}},
        {sj("ﾞ"), 0, {sj("ﾞ") + "|" + sj("゛") + "||"}},
        {sj("ｶﾞﾞ"), 0, {sj("ｶﾞ") + "|" + sj("ガ") + "||", sj("ﾞ") + "|" + sj("゛") + "||"}},
        {sj("ヵ"), 0, {sj("ヵ") + "|" + sj("ヵ") + "||"}},
        {sj("が"), 1, {sj("が") + "|||"}},
        {sj("あ"), 0, {sj("あ") + "|||"}},
        {sj("漢"), 1, {sj("漢") + "|||"}},
        {sj("→"), 0, {sj("→") + "|||"}},
    };
    for (const Case& c : cases) {
        CGrepPattern p;
        Compile(p, c.text, {1, 1, c.fCase, 1});
        EXPECT_EQ(c.units, Units(p)) << c.text;
        int bytes = 0;
        for (int i = 0; i < p.m_cUnits; ++i) bytes += (int)FormText(p.Form(0, i)).size();
        EXPECT_EQ(bytes, p.m_cbTail) << c.text;
    }
}

TEST(GrepPatternWidth, OnlyInDoubleByteMode) {
    // Width folding without double-byte mode compiles single-row.
    CGrepPattern p;
    Compile(p, sj("Ａ"), {1, 0, 0, 1});
    EXPECT_EQ(2, p.Rows());
    EXPECT_EQ(2, p.m_cUnits);
}

TEST(GrepPatternLifecycle, RecompileAndRefusal) {
    static const STRSPEC_METACHARS meta = StandardSet();
    CGrepPattern p;
    p.Initialize("abc");
    ASSERT_EQ(1, InitGrepPattern(&p, 1, 1, 0, 1, &meta));
    EXPECT_EQ(4, p.Rows());
    ASSERT_EQ(1, InitGrepPattern(&p, 1, 1, 1, 0, &meta)); // a second run: new arrays
    EXPECT_EQ(2, p.Rows());
    EXPECT_EQ(3, p.m_cUnits);
    EXPECT_EQ('B', p.Form(1, 1));

    CGrepPattern empty;
    EXPECT_EQ(0, InitGrepPattern(&empty, 1, 1, 0, 0, &meta));
    EXPECT_FALSE(empty.FCompiled());
    CGrepPattern huge;
    huge.Initialize(std::string(kMaxPatternBytes + 1, 'a').c_str());
    EXPECT_EQ(0, InitGrepPattern(&huge, 0, 1, 0, 0, &meta));
    EXPECT_EQ(0, InitGrepPattern(nullptr, 0, 1, 0, 0, &meta));
}

TEST(GrepPatternHelpers, DigitsAndNumbers) {
    EXPECT_TRUE(FIsDigit('0') && FIsDigit('9') && !FIsDigit('a'));
    EXPECT_TRUE(FIsDigitO('7') && !FIsDigitO('8'));
    EXPECT_TRUE(FIsDigitX('f') && FIsDigitX('F') && FIsDigitX('9') && !FIsDigitX('g'));
    struct Case {
        const char* text;
        int radix, cch, value;
    } cases[] = {
        {"65", 10, 2, 65},  {"0659", 10, 3, 65}, {"777", 8, 3, 0xFF}, {"78", 8, 1, 7},
        {"ff", 16, 0, 0},   {"0f", 16, 2, 15},   {"999", 10, 3, 999 % 256},
    };
    for (const Case& c : cases) {
        BYTE v = 0xAA;
        EXPECT_EQ(c.cch, CchChFromAnsiOrOem(c.text, 0, v, c.radix)) << c.text;
        EXPECT_EQ(c.value, v) << c.text;
    }
    EXPECT_EQ(0xE7, ChAnsiFromOem(0xE7));
}
