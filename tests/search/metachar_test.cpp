// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/metachar.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include "profile_fixture.h"
#include "testutil/testutil.h"

using testutil::sj;

namespace {

struct SlotRow {
    int slot;
    const char* standard;
    const char* basic;
    int maxLen;
    // MCF_BETWEEN goes with the operators and brackets that join keywords, MCF_INSIDE with the
    // block signs within one keyword, and MCF_NONE with the wildcards and the escape. Both
    // ready-made sets share the level.
    MetaCharCheckFlag level;
};

// The two sets differ only in AND, OR, XOR and NOT, which are also the slots that may hold up to
// three characters. The loops walk this table, so a new slot is covered only once it has a row.
const SlotRow kSlotTable[] = {
    {MC_ANYCHAR, "?", "?", 1, MCF_NONE},        {MC_ANYSTR, "*", "*", 1, MCF_NONE},
    {MC_AND, "&&", "AND", 3, MCF_BETWEEN},      {MC_OR, "||", "OR", 3, MCF_BETWEEN},
    {MC_XOR, "%", "XOR", 3, MCF_BETWEEN},       {MC_NOT, "!", "NOT", 3, MCF_BETWEEN},
    {MC_OPEN, "(", "(", 1, MCF_BETWEEN},        {MC_CLOSE, ")", ")", 1, MCF_BETWEEN},
    {MC_PREFIX, "\\", "\\", 1, MCF_NONE},       {MC_BLOCKOPEN, "[", "[", 1, MCF_INSIDE},
    {MC_BLOCKCLOSE, "]", "]", 1, MCF_INSIDE},   {MC_BLOCKOR, "|", "|", 1, MCF_INSIDE},
    {MC_BLOCKNOT, "^", "^", 1, MCF_INSIDE},
};

} // namespace

TEST(MetaChars, ReadyMadeSetsMatchTheSlotTable) {
    // One character per slot, in slot order: "&&" and "||" are shortened to a single sign, which
    // is why "|" occurs twice, for MC_OR and for MC_BLOCKOR.
    EXPECT_STREQ(METACHARSINI, "?*&|%!()\\[]|^");
    STRSPEC_METACHARS standard, basic;
    MetaCharsDataIni(standard);
    MetaCharsDataIni2(basic);
    for (const SlotRow& r : kSlotTable) {
        SCOPED_TRACE(r.slot);
        EXPECT_EQ(standard.strings[r.slot], r.standard);
        EXPECT_EQ(basic.strings[r.slot], r.basic);
        EXPECT_EQ(standard.levels[r.slot], r.level);
        EXPECT_EQ(basic.levels[r.slot], r.level);
        EXPECT_EQ(MetaCharMaxLen(r.slot), r.maxLen);
        EXPECT_EQ(MetaCharLevel(r.slot), r.level);
    }
    EXPECT_EQ(MetaCharsDataCheck(standard), 0);
    EXPECT_EQ(MetaCharsDataCheck(basic), 0);
}

// Length is counted in characters, so three double-byte signs fill MC_AND though they take six
// bytes. The one-character slots are stricter and refuse even one double-byte symbol. Two slots
// with the same form pass.
TEST(MetaChars, CheckReportsTheFirstInvalidSlot) {
    struct Case {
        const char* name;
        int slot;
        std::string value;
        int expected;
    } cases[] = {
        {"word operator", MC_AND, "AND", 0},
        {"lower-case word", MC_OR, "or", 0},
        {"four characters", MC_AND, "ANDX", 3},
        {"double-byte operator counts once", MC_AND, sj("＆＆＆"), 0},
        {"four double-byte characters", MC_NOT, sj("ＮＯＴＸ"), 6},
        {"empty escape", MC_PREFIX, "", 9},
        {"empty block open", MC_BLOCKOPEN, "", 10},
        {"half-width kana", MC_ANYCHAR, sj("ｱ"), 1},
        {"half-width corner bracket", MC_ANYCHAR, sj("｢"), 0},
        {"closing corner bracket", MC_BLOCKCLOSE, sj("｣"), 0},
        {"letter in a symbol slot", MC_OPEN, "a", 7},
        {"digit in a symbol slot", MC_ANYSTR, "1", 2},
        {"two symbols in a one-character slot", MC_CLOSE, "))", 8},
        {"double-byte symbol in a one-character slot", MC_BLOCKNOT, sj("＾"), 13},
        {"blank", MC_BLOCKOR, " ", 12},
        {"same form as another slot", MC_BLOCKOR, "[", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        STRSPEC_METACHARS meta;
        // Starting from the valid standard set leaves the changed slot as the only one that can be
        // reported: "))" in MC_CLOSE, slot 7, gives 8.
        MetaCharsDataIni(meta);
        meta.strings[c.slot] = CString(c.value);
        EXPECT_EQ(MetaCharsDataCheck(meta), c.expected);
    }
    // With several bad slots the lowest one is reported.
    STRSPEC_METACHARS meta;
    MetaCharsDataIni(meta);
    meta.strings[MC_BLOCKNOT] = "";
    // The empty string in slot 12 alone would give 13; the four characters in slot 4 win with 5,
    // although they were set later.
    meta.strings[MC_XOR] = "XXXX";
    EXPECT_EQ(MetaCharsDataCheck(meta), MC_XOR + 1);
}

TEST(MetaChars, CheckRewritesTheLevels) {
    STRSPEC_METACHARS meta;
    MetaCharsDataIni2(meta);
    // Wipes the levels the ready-made set came with, so that the comparison below sees what the
    // check itself wrote.
    for (int16_t& l : meta.levels) l = 7;
    ASSERT_EQ(MetaCharsDataCheck(meta), 0);
    for (const SlotRow& r : kSlotTable) EXPECT_EQ(meta.levels[r.slot], r.level) << r.slot;
}

TEST(MetaChars, ResetReplacesOnlyAnInvalidSet) {
    STRSPEC_METACHARS standard;
    MetaCharsDataIni(standard);

    STRSPEC_METACHARS bad;
    MetaCharsDataIni2(bad);
    bad.strings[MC_AND] = "ANDX";
    STRSPEC_METACHARS kept = bad;
    // With 0 the check only reports, and the bad string stays in place.
    EXPECT_EQ(MetaCharsDataCheck(kept, 0), 3);
    EXPECT_EQ(kept.strings[MC_AND], "ANDX");
    EXPECT_EQ(kept.strings[MC_OR], "OR");

    // With 1 the answer is still the slot found bad, but the whole set is replaced, valid slots
    // included: "OR" becomes "||". The replacement is the standard set, not the basic one this set
    // started from.
    EXPECT_EQ(MetaCharsDataCheck(bad, 1), 3);
    for (int i = 0; i < MC_MAX; ++i) {
        EXPECT_EQ(bad.strings[i], standard.strings[i]) << i;
        EXPECT_EQ(bad.levels[i], standard.levels[i]) << i;
    }

    STRSPEC_METACHARS basic;
    MetaCharsDataIni2(basic);
    EXPECT_EQ(MetaCharsDataCheck(basic, 1), 0);
    EXPECT_EQ(basic.strings[MC_AND], "AND");
}

TEST(MetaChars, CopyTakesStringsButNotLevels) {
    STRSPEC_METACHARS src, dst;
    MetaCharsDataIni2(src);
    MetaCharsDataIni(dst);
    // The marker 9 must survive the copy. Levels that fit the copied strings come from a later
    // MetaCharsDataCheck.
    for (int16_t& l : dst.levels) l = 9;
    MetaCharsDataCopy(src, dst);
    for (int i = 0; i < MC_MAX; ++i) {
        EXPECT_EQ(dst.strings[i], src.strings[i]);
        EXPECT_EQ(dst.levels[i], 9);
    }
}

TEST(MetaChars, SymbolCharacters) {
    // The values sit on both sides of each ASCII punctuation range. Above ASCII only 0xA2 and
    // 0xA3, the half-width corner brackets, count as symbols, which is why the check accepts them
    // in a one-character slot but refuses half-width kana.
    struct Case {
        unsigned char b;
        int expected;
    } cases[] = {
        {0x20, 0}, {0x21, 1}, {0x2F, 1}, {0x30, 0}, {0x39, 0}, {0x3A, 1}, {0x40, 1}, {0x41, 0},
        {0x5A, 0}, {0x5B, 1}, {0x60, 1}, {0x61, 0}, {0x7A, 0}, {0x7B, 1}, {0x7E, 1}, {0x7F, 0},
        {0xA1, 0}, {0xA2, 1}, {0xA3, 1}, {0xA4, 0}, {0xB1, 0}, {0x81, 0}, {0x00, 0}, {0xFF, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(FSymboleCh(c.b), c.expected) << std::hex << (int)c.b;
}

TEST(MacroException, CarriesItsCodeByValue) {
    try {
        TrowMacroException(656);
        FAIL() << "no exception";
    } catch (const CMacroException& e) {
        EXPECT_EQ(e.m_code, 656);
    }
    EXPECT_STREQ(CMacroException::GetRuntimeClassName(), "CMacroException");
}

using MetaCharsProfile = ProfileTest;

TEST_F(MetaCharsProfile, FirstStartGivesTheStandardSet) {
    CMetaChars meta;
    STRSPEC_METACHARS standard;
    MetaCharsDataIni(standard);
    for (int i = 0; i < MC_MAX; ++i) {
        EXPECT_EQ(meta.strings[i], standard.strings[i]) << i;
        EXPECT_EQ(meta.levels[i], standard.levels[i]) << i;
    }
}

TEST_F(MetaCharsProfile, RoundTripKeepsAValidCustomSet) {
    {
        CMetaChars meta;
        MetaCharsDataIni2(meta);
        meta.strings[MC_AND] = "and";
        meta.strings[MC_BLOCKOPEN] = "{";
        meta.strings[MC_BLOCKCLOSE] = "}";
        meta.ReadWriteProfile(0);
    }
    // Key names use the slot number counted from zero, unlike the answers of the check: MC_AND is
    // stored as MetaChar2 but reported as 3.
    EXPECT_EQ(Get("FindOption", "MetaChar2"), "and");
    EXPECT_EQ(Get("FindOption", "MetaChar9"), "{");
    EXPECT_EQ(Get("FindOption", "MetaChar12"), "^");
    CMetaChars again;
    EXPECT_EQ(again.strings[MC_AND], "and");
    EXPECT_EQ(again.strings[MC_OR], "OR");
    EXPECT_EQ(again.strings[MC_BLOCKOPEN], "{");
    EXPECT_EQ(again.strings[MC_BLOCKCLOSE], "}");
    EXPECT_EQ(again.levels[MC_BLOCKOPEN], MCF_INSIDE);
}

TEST_F(MetaCharsProfile, AnInvalidStoredSetFallsBackWhole) {
    struct Case {
        const char* name;
        int slot;
        const char* value; // nullptr: key missing
    } cases[] = {
        {"too long", MC_AND, "ANDX"},
        {"missing key", MC_BLOCKNOT, nullptr},
        {"empty value", MC_BLOCKOPEN, ""},
        {"letter in a symbol slot", MC_ANYCHAR, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            CMetaChars meta;
            // Storing a complete valid set first repairs the key that the previous case damaged,
            // so every case has one bad slot. The basic set is used because its "AND", "OR" and
            // "NOT" differ from the standard forms expected after the fallback.
            MetaCharsDataIni2(meta);
            meta.ReadWriteProfile(0);
        }
        char key[16];
        std::snprintf(key, sizeof key, "MetaChar%d", c.slot);
        ASSERT_TRUE(WriteProfileString("KORVEL.INI", "FindOption", key, c.value));
        CMetaChars meta;
        EXPECT_EQ(meta.strings[MC_AND], "&&");
        EXPECT_EQ(meta.strings[MC_OR], "||");
        EXPECT_EQ(meta.strings[MC_NOT], "!");
        EXPECT_EQ(meta.strings[MC_BLOCKOPEN], "[");
    }
}
