// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/profile.h"
#include "platform/standin.h"
#include "testutil/testutil.h"

TEST(CodePage, LeadBytes) {
    for (int b = 0; b < 256; ++b) {
        bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(lead, (bool)IsDBCSLeadByte((BYTE)b)) << b;
    }
}

TEST(CodePage, RoundTripAndFailures) {
    std::string sjis, utf8;
    ASSERT_TRUE(Utf8ToCp932("表ソ\\ｶﾞabc", sjis));
    EXPECT_EQ(std::string("\x95\x5C\x83\x5C\x5C\xB6\xDE" "abc"), sjis);
    ASSERT_TRUE(Cp932ToUtf8(sjis, utf8));
    EXPECT_EQ("表ソ\\ｶﾞabc", utf8);
    // Invalid UTF-8; a lone lead byte in CP932.
    EXPECT_FALSE(Utf8ToCp932("\xC3", sjis));
    EXPECT_TRUE(sjis.empty());
    EXPECT_FALSE(Cp932ToUtf8("a\x95", utf8));
    EXPECT_EQ("a?", Cp932ToUtf8Lossy("a\x95"));
}

// Every single-byte ASCII text comes out as the C library's CP932 reads it
// (the backslash and tilde of CP932 are ASCII's), whether as text or a name.
TEST(CodePage, AsciiComesOutAsIconvReadsIt) {
    std::string ascii;
    for (int b = 1; b < 0x80; ++b) ascii += (char)b;
    std::string expected, utf8, host;
    ASSERT_TRUE(testutil::iconvText("UTF-8", "CP932", ascii, expected));
    ASSERT_TRUE(Cp932ToUtf8(ascii, utf8));
    EXPECT_EQ(expected, utf8);
    ASSERT_TRUE(Cp932ToHostName(ascii, host));
    EXPECT_EQ(expected, host);
    EXPECT_EQ(expected, Cp932ToUtf8Lossy(ascii));
}

// Characters without a CP932 form, or whose form reads back as another, take
// codes of the program folder's stand-in table and come back as themselves.
TEST(CodePage, CharactersWithoutAFormTakeStandInCodes) {
    testutil::TempDir home;
    SetProgramDir(home.path());
    for (const std::string text : {"a\xF0\x9F\x98\x80", "caf\xC3\xA9", "a\xE3\x80\x9C" "b", "yen\xC2\xA5"}) {
        std::string sjis, utf8;
        ASSERT_TRUE(Utf8ToCp932(text, sjis)) << text;
        ASSERT_GE(sjis.size(), 2u);
        const uint16_t code = (uint16_t)((BYTE)sjis[sjis.size() - 2] << 8 | (BYTE)sjis.back());
        if (text.rfind("yen", 0) == 0 || text.rfind("caf", 0) == 0) {
            EXPECT_TRUE(CStandinTable::IsFreeCode(code)) << text;
        }
        ASSERT_TRUE(Cp932ToUtf8(sjis, utf8)) << text;
        EXPECT_EQ(text, utf8);
    }
    // The codes are kept in the program folder for the next process.
    EXPECT_NE(std::string::npos, testutil::readFile(home / "STANDIN.TXT").find("U+1F600"));
    SetProgramDir("");
}
