#include <gtest/gtest.h>

#include <string>

#include "testutil/testutil.h"
#include "text/dstring.h"

using testutil::sj;

namespace {
std::string Str(const CDString& s) { return std::string(s.Data(), (size_t)s.GetLength()); }
} // namespace

TEST(CDString, CharacterPositionsOnMixedText) {
    const CDString s(sj("あいabc").c_str());
    ASSERT_EQ(7, s.GetLength());
    EXPECT_EQ(5, s.CharCount());
    struct Case { const char* what; CDString got; std::string want; };
    const Case cases[] = {
        {"Left 3", s.Left(3), sj("あいa")},
        {"Left 10", s.Left(10), sj("あいabc")},
        {"Mid 1 2", s.Mid(1, 2), sj("いa")},
        {"Mid 3", s.Mid(3), "bc"},
        {"Mid 9", s.Mid(9), ""},
        {"Mid 4 10", s.Mid(4, 10), "c"},
        {"Right 2", s.Right(2), "bc"},
        {"Right 4", s.Right(4), sj("いabc")},
        {"Right 5", s.Right(5), sj("あいabc")},
        {"Right 10", s.Right(10), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.want, Str(c.got)) << c.what;
        EXPECT_EQ((int)c.want.size(), c.got.GetAllocLength()) << c.what;
    }
    EXPECT_EQ(5, s.Left(3).GetLength());
    EXPECT_EQ(4, s.Find("c"));
    EXPECT_EQ(4, s.Find(WORD('c')));
    EXPECT_EQ(1, s.Find(WORD(0x82A2))); // い
}
