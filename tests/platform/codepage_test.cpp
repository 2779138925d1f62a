#include <gtest/gtest.h>

#include "platform/codepage.h"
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
    // No CP932 form: an emoji; invalid UTF-8; a lone lead byte in CP932.
    EXPECT_FALSE(Utf8ToCp932("a\xF0\x9F\x98\x80", sjis));
    EXPECT_TRUE(sjis.empty());
    EXPECT_FALSE(Utf8ToCp932("\xC3", sjis));
    EXPECT_FALSE(Cp932ToUtf8("a\x95", utf8));
    EXPECT_EQ("a?", Cp932ToUtf8Lossy("a\x95"));
}
