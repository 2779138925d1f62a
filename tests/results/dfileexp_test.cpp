// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>
#include "platform/dostime.h"
#include "results/dfileexp.h"
#include "testutil/testutil.h"
#include "files/dfile.h"

namespace {

TEST(DFileExp, TextsOfSizeAttributeAndTime) {
    // Each attribute letter has a fixed column and a clear bit leaves a blank: 0x21 is 0x01 +
    // 0x20, giving "R  A". With a nonzero high size word the text is a star and the low word
    // alone, as in "*5".
    struct Case {
        uint32_t high, low;
        int32_t attr;
        const char* size;
        const char* attrText;
    } cases[] = {
        {0, 0, 0, "0", "    "},
        {0, 1234567, 0x21, "1234567", "R  A"},
        {1, 5, 0x02, "*5", " H  "},
        {0, 4294967295u, 0x27, "4294967295", "RHSA"},
        {0, 10, 0x10, "10", "    "}, // the directory bit has no letter
    };
    for (const Case& c : cases) {
        CDFileExp f;
        f.m_lSizeHigh = c.high;
        f.m_lSizeLow = c.low;
        f.m_lAttr = c.attr;
        EXPECT_STREQ(f.GetStrSize().Data(), c.size) << c.low;
        EXPECT_STREQ(f.GetStrAttr().Data(), c.attrText) << c.attr;
    }
    CDFileExp f;
    f.m_time = MakeLocalTime(1995, 3, 7, 9, 5, 2);
    EXPECT_STREQ(f.GetStrTime().Data(), "95/03/07  09:05:02");
    // The year is cut to two digits, so 2031 reads "31".
    f.m_time = MakeLocalTime(2031, 12, 31, 23, 59, 58);
    EXPECT_STREQ(f.GetStrTime().Data(), "31/12/31  23:59:58");
}

TEST(DFileExp, DosDateAndTimeBecomeTheLocalTime) {
    // 1995-03-07 09:05:02: date (15 << 9) | (3 << 5) | 7, time (9 << 11) | (5 << 5) | 1.
    WORD date = WORD((15 << 9) | (3 << 5) | 7), time = WORD((9 << 11) | (5 << 5) | 1);
    // The year field counts from 1980, so 15 is 1995; the seconds field counts steps of two, so 1
    // is second 2.
    EXPECT_EQ(CDFileExp::CTimeFromDosTime(date, time), MakeLocalTime(1995, 3, 7, 9, 5, 2));
}

TEST(DFileExp, KindOfARow) {
    // The lookup gets the extension without its dot. It alone makes memo.doc kind 3, while
    // data.bin, which it refuses, stays 4.
    SetDocTypeLookup([](const std::string& ext) { return ext == "doc" || ext == "DOC"; });
    struct Case {
        const char* path;
        int32_t attr;
        int kind;
    } cases[] = {
        {"", 0x20, 0},
        {"c:\\work\\", 0, 5},
        {"c:\\", 0, 5},
        {"run.exe", 0x20, 1},
        {"run.exe", 0x24, 2}, // the system bit comes before the program test
        {"memo.doc", 0x20, 3},
        {"memo.doc", 0x04, 2},
        {"data.bin", 0x20, 4},
        {"noext", 0x20, 4},
        {"io.sys", 0x27, 2},
    };
    for (const Case& c : cases) {
        CDFileExp f;
        f.m_strPath = c.path;
        f.m_lAttr = c.attr;
        EXPECT_EQ(f.GetBmpFileType(), c.kind) << c.path;
        // The row kind tells paths and empty rows alike, every file as 4.
        EXPECT_EQ(f.GetRowKind(), c.kind == 0 || c.kind == 5 ? c.kind : 4) << c.path;
    }
    // A backslash that is the second byte of a double-byte character (表 is
    // 0x95 0x5C) does not end a directory.
    CDFileExp f;
    f.m_strPath = testutil::sj("表").c_str();
    EXPECT_EQ(f.GetBmpFileType(), 4);
    EXPECT_EQ(f.GetRowKind(), 4);
    // The name starts after the last real separator. A plain byte search for the last backslash
    // would stop inside the character and leave an empty name.
    f.m_strPath = (std::string("c:\\") + testutil::sj("表")).c_str();
    EXPECT_STREQ(f.NamePart(), testutil::sj("表").c_str());
    EXPECT_EQ(f.GetRowKind(), 4) << "a path ending in the second byte 0x5C of a character";
    SetDocTypeLookup({});
}

TEST(DFileExp, SerializesPathThenFourFields) {
    CDFileExp f;
    f.m_strPath = "a.txt";
    f.m_lAttr = 0x21;
    f.m_time = 0x01020304;
    f.m_lSizeHigh = 7;
    f.m_lSizeLow = 0xA0B0C0D0;
    CArchive out;
    f.Serialize(out);
    // A length byte and the path come first, then attributes, time, high size and low size in four
    // bytes each, lowest byte first: 0x01020304 becomes 4, 3, 2, 1.
    const BYTE expect[] = {5, 'a', '.', 't', 'x', 't', 0x21, 0, 0, 0, 4, 3, 2, 1, 7, 0, 0, 0, 0xD0, 0xC0, 0xB0, 0xA0};
    // The sizes must agree before memcmp, which would otherwise read past a shorter buffer.
    ASSERT_EQ(out.Buffer().size(), sizeof expect);
    EXPECT_EQ(0, memcmp(out.Buffer().data(), expect, sizeof expect));
    CArchive in(out.Buffer().data(), out.Buffer().size());
    CDFileExp g;
    g.Serialize(in);
    EXPECT_STREQ(g.m_strPath.Data(), "a.txt");
    EXPECT_EQ(g.m_lAttr, 0x21);
    EXPECT_EQ(g.m_time, 0x01020304);
    EXPECT_EQ(g.m_lSizeHigh, 7u);
    EXPECT_EQ(g.m_lSizeLow, 0xA0B0C0D0u);
}

} // namespace
