// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/strspec.h"

#include <gtest/gtest.h>
#include <string>
#include "platform/strtable.h"
#include "profile_fixture.h"

namespace {

// The record as a string of its fields, for compact comparisons:
// chKind, the eight flags as 0/1, "|", strOther.
std::string Fields(const STRSPEC_ATTR& a) {
    std::string s(1, a.chKind);
    // The order is that of the flags in the attribute string, so "010010001" means fIgnoreCase,
    // fWord and fNonBreaking are set. A flag of 5 or -1 shows as 1 here, so how such values are
    // encoded has to be checked on AttrDataRetrive's own output.
    for (int16_t f : {a.fIgnoreCase, a.fIgnoreWidth, a.fKanaVariant, a.fWord, a.fIgnoreSpace, a.fIgnoreTab,
                      a.fIgnoreLineBreak, a.fNonBreaking})
        s += f ? '1' : '0';
    return s + "|" + a.strOther.str();
}

} // namespace

TEST(StrSpecAttr, DecodeAttributeStrings) {
    struct Case {
        const char* text;
        const char* expected; // Fields() after decoding over a prepared record
    } cases[] = {
        {"110000000", "110000000|"},
        {"111001010", "111001010|"},
        {"010000000", "010000000|"},
        {"001000000", "001000000|"},   // width flag kept as stored on an English method
        {"100000001", "100000001|"},
        {"110000000abc", "110000000|abc"},
        {"1x0y0z0w0", "100000000|"},   // anything but "1" is a clear flag
        {"11000000", "011111111|keep"}, // eight characters: record unchanged
        {"", "011111111|keep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        STRSPEC_ATTR a;
        // Every flag starts set and strOther filled, so whatever the second decoding leaves behind
        // shows up. After "110000000" seven flags and "keep" must be gone; after an
        // eight-character text all of them must still be there.
        AttrDataUpdate("011111111keep", a);
        AttrDataUpdate(c.text, a);
        EXPECT_EQ(Fields(a), c.expected);
    }
}

TEST(StrSpecAttr, EncodeAndRoundTrip) {
    STRSPEC_ATTR a;
    AttrDataIni(a);
    CString s;
    AttrDataRetrive(s, a);
    EXPECT_EQ(s, "100000000");

    a.chKind = '0';
    a.fIgnoreCase = 5; // any nonzero value is written as "1"
    a.fWord = 1;
    a.fNonBreaking = -1;
    a.strOther = "-_";
    AttrDataRetrive(s, a);
    EXPECT_EQ(s, "010010001-_");

    // Only flags written as 0 or 1 come back unchanged; "1x0y0z0w0" would return as "100000000".
    for (const char* text : {"110000000", "011111111", "101010101xyz"}) {
        STRSPEC_ATTR b;
        AttrDataUpdate(text, b);
        CString back;
        AttrDataRetrive(back, b);
        EXPECT_EQ(back, text);
    }
}

using StrSpecProfile = ProfileTest;

TEST_F(StrSpecProfile, FirstStartHasTheTwoDefaultMethods) {
    CStrSpec spec;
    ASSERT_EQ(spec.m_aNames.GetSize(), 2);
    ASSERT_EQ(spec.m_aAttrs.GetSize(), 2);
    EXPECT_EQ(spec.m_iSel, 0);
    ASSERT_NE(LoadStringRes(618), nullptr);
    EXPECT_EQ(spec.m_aNames[0], LoadStringRes(618));
    EXPECT_EQ(spec.m_aNames[1], LoadStringRes(620));
    EXPECT_EQ(spec.m_aAttrs[0], "110000000");
    EXPECT_EQ(spec.m_aAttrs[1], "111001010");
    EXPECT_EQ(Fields(*spec.GetSelAttrData()), "110000000|"); // case folding only
}

TEST_F(StrSpecProfile, RoundTripAndAShorterListEndsAtItsLength) {
    {
        CStrSpec spec;
        spec.m_aNames.Add("third");
        spec.m_aAttrs.Add("000010000");
        spec.m_iSel = 2;
    } // the destructor writes
    EXPECT_EQ(Get("StrSpec", "FindStrSel"), "2");
    EXPECT_EQ(Get("StrSpec", "FindStrEnt2"), "third");
    EXPECT_EQ(Get("StrSpec", "FindStrAttr3"), "");
    {
        CStrSpec spec;
        ASSERT_EQ(spec.m_aNames.GetSize(), 3);
        EXPECT_EQ(spec.m_aNames[2], "third");
        EXPECT_EQ(spec.m_iSel, 2);
        EXPECT_EQ(Fields(*spec.GetSelAttrData()), "000010000|");
        // Drops indices 1 and 2 from both lists to keep them parallel. The selection was 2, which
        // no longer exists, so it goes back to 0 as well.
        spec.m_aNames.RemoveAt(1, 2);
        spec.m_aAttrs.RemoveAt(1, 2);
        spec.m_iSel = 0;
    }
    // Slot 1 held the second default method after the first block. It must read back empty now,
    // because that gap is what stops the next load after one entry.
    EXPECT_EQ(Get("StrSpec", "FindStrEnt1"), "");
    EXPECT_EQ(Get("StrSpec", "FindStrEnt2"), "third"); // left behind, never read
    CStrSpec spec;
    EXPECT_EQ(spec.m_aNames.GetSize(), 1);
    EXPECT_EQ(spec.m_aAttrs.GetSize(), 1);
}

// Each list is counted on its own: the names stop at the missing slot 2, giving 2 without "d", and
// the attributes stop at the missing slot 1, giving 1.
TEST_F(StrSpecProfile, ListsEndAtTheFirstGap) {
    Put("StrSpec", "FindStrSel", "0");
    Put("StrSpec", "FindStrEnt0", "a");
    Put("StrSpec", "FindStrEnt1", "b");
    Put("StrSpec", "FindStrEnt3", "d");
    Put("StrSpec", "FindStrAttr0", "110000000");
    Put("StrSpec", "FindStrAttr2", "110000000");
    CStrSpec spec;
    EXPECT_EQ(spec.m_aNames.GetSize(), 2);
    EXPECT_EQ(spec.m_aAttrs.GetSize(), 1);
}

TEST_F(StrSpecProfile, SelectingAPlainMethodClearsOtherCharacters) {
    CStrSpec spec;
    // GetSelAttrData reads the array at the time of the call, so an edit made here takes effect
    // without storing and loading again.
    spec.m_aAttrs[1] = "111001010xyz";
    spec.m_iSel = 1;
    EXPECT_EQ(spec.GetSelAttrData()->strOther, "xyz");
    spec.m_iSel = 0;
    EXPECT_EQ(Fields(*spec.GetSelAttrData()), "110000000|");
}

TEST_F(StrSpecProfile, ASelectionOutsideTheStoredListIsCorrected) {
    struct Case {
        const char* sel;
        const char* ent0; // nullptr: no method stored
        int expectedSel;
        int expectedCount;
    } cases[] = {
        {"5", "only", 0, 1},
        {"-3", "only", 0, 1},
        {"0", nullptr, 0, 2}, // a selection without methods: the defaults
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sel);
        // A null key deletes the whole section. Without this, the keys stored by the previous
        // case's CStrSpec would still be there, and the case without methods would find "only".
        ASSERT_TRUE(WriteProfileString("KORVEL.INI", "StrSpec", nullptr, nullptr));
        Put("StrSpec", "FindStrSel", c.sel);
        if (c.ent0) {
            Put("StrSpec", "FindStrEnt0", c.ent0);
            Put("StrSpec", "FindStrAttr0", "100010000");
        }
        CStrSpec spec;
        EXPECT_EQ(spec.m_iSel, c.expectedSel);
        EXPECT_EQ(spec.m_aNames.GetSize(), c.expectedCount);
        spec.GetSelAttrData(); // must stay within the list
    }
}

TEST_F(StrSpecProfile, SelectionWithoutAnAttributeStringKeepsTheRecord) {
    CStrSpec spec;
    spec.m_iSel = 1;
    // Fills the record from index 1 first. Once that attribute string is removed, the next call
    // has nothing to decode and must return these values.
    spec.GetSelAttrData();
    spec.m_aAttrs.RemoveAt(1);
    EXPECT_EQ(Fields(*spec.GetSelAttrData()), "111001010|");
}

// Two programs hold the search methods at once: one selects another method,
// the other adds one; each writes its methods back whole when it ends, and
// both changes are kept.
TEST_F(StrSpecProfile, TwoProgramsEndingKeepEachOthersChanges) {
    { CStrSpec first; } // the two default methods in the file
    auto selects = std::make_unique<CStrSpec>(), adds = std::make_unique<CStrSpec>();
    selects->m_iSel = 1;
    adds->m_aNames.Add("third");
    adds->m_aAttrs.Add("000010000");
    adds.reset();
    selects.reset();
    CStrSpec after;
    EXPECT_EQ(1, after.m_iSel);
    ASSERT_EQ(3, after.m_aNames.GetSize());
    EXPECT_EQ("third", after.m_aNames[2].str());
    EXPECT_EQ("000010000", after.m_aAttrs[2].str());
}
