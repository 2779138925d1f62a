// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "testutil/testutil.h"
#include "text/dstring.h"

using testutil::sj;

namespace {

using testutil::Str;

// The string is terminated right behind its length.
::testing::AssertionResult Terminated(const CDString& s) {
    if (s.Data()[s.GetLength()] != 0) return ::testing::AssertionFailure() << "no NUL at the end";
    if ((int)std::strlen(s.Data()) != s.GetLength()) return ::testing::AssertionFailure() << "NUL inside";
    return ::testing::AssertionSuccess();
}

// Runs f and returns the cause of the CDStringException it throws, -1 if none.
template <typename F>
int CauseOf(F f) {
    try {
        f();
    } catch (const CDStringException& e) {
        return e.m_cause;
    }
    return -1;
}

} // namespace

TEST(CDString, CharacterPositionsOnMixedText) {
    const CDString s(sj("あいabc").c_str());
    ASSERT_EQ(7, s.GetLength());
    EXPECT_EQ(5, s.CharCount());
    struct Case { const char* what; CDString got; std::string want; };
    const Case cases[] = {
        {"Left 3", s.Left(3), sj("あいa")},
        {"Left 10", s.Left(10), sj("あいabc")},
        {"Left 0", s.Left(0), ""},
        {"Mid 1 2", s.Mid(1, 2), sj("いa")},
        {"Mid 3", s.Mid(3), "bc"},
        {"Mid 9", s.Mid(9), ""},
        {"Mid 4 10", s.Mid(4, 10), "c"},
        {"Mid 2 -1", s.Mid(2, -1), ""},
        {"Right 2", s.Right(2), "bc"},
        {"Right 4", s.Right(4), sj("いabc")},
        {"Right 5", s.Right(5), sj("あいabc")},
        {"Right 10", s.Right(10), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.want, Str(c.got)) << c.what;
        EXPECT_EQ((int)c.want.size(), c.got.GetAllocLength()) << c.what;
        EXPECT_TRUE(Terminated(c.got)) << c.what;
    }
    struct Off { int nChar, nByte; WORD wch; };
    for (Off o : {Off{0, 0, 0x82A0}, Off{1, 2, 0x82A2}, Off{2, 4, 'a'}, Off{4, 6, 'c'}, Off{5, 7, 0}, Off{50, 7, 0}}) {
        EXPECT_EQ(o.nByte, s.NOffsetFromCOffset(o.nChar)) << o.nChar;
        EXPECT_EQ(o.wch, s.GetAt(o.nChar)) << o.nChar;
        EXPECT_EQ(o.wch, s[o.nChar]) << o.nChar;
    }
    EXPECT_EQ(0, s.GetAt(-1));
}

TEST(CDString, MbsnbcntStopsAtTheTerminator) {
    const std::string t = sj("あ") + "b";
    EXPECT_EQ(2, d_mbsnbcnt(t.c_str(), 1));
    EXPECT_EQ(3, d_mbsnbcnt(t.c_str(), 9));
    EXPECT_EQ(0, d_mbsnbcnt(t.c_str(), 0));
    // A trail byte that looks like a lead byte still belongs to its character.
    EXPECT_EQ(2, d_mbsnbcnt("\x88\x9F" "a", 1));
    // A lead byte in front of the terminator takes only itself: nothing past
    // the NUL is ever counted.
    EXPECT_EQ(2, d_mbsnbcnt("a\x95", 2));
    const CDString lone("a\x95");
    EXPECT_EQ("\x95", Str(lone.Mid(1)));
    EXPECT_EQ("", Str(lone.Mid(2)));
    EXPECT_EQ(0x95, lone.GetAt(1));
}

TEST(CDString, StorageRules) {
    // Empty strings share one byte and own nothing.
    CDString e1, e2(""), e3((const char*)nullptr), e4(e1);
    for (const CDString* e : {&e1, &e2, &e3, &e4}) {
        EXPECT_EQ(afxEmptyDString.Data(), e->Data());
        EXPECT_EQ(0, e->GetLength());
        EXPECT_EQ(0, e->GetAllocLength());
    }
    // Copies get their own buffer of exactly the text's length.
    CDString a("hello world");
    CDString b(a);
    EXPECT_NE(a.Data(), b.Data());
    EXPECT_EQ(11, b.GetAllocLength());
    // A shrinking assignment keeps the buffer; a growing one allocates exactly.
    const char* buf = b.Data();
    b = "hi";
    EXPECT_EQ(buf, b.Data());
    EXPECT_EQ(2, b.GetLength());
    EXPECT_EQ(11, b.GetAllocLength());
    EXPECT_TRUE(Terminated(b));
    b = "";
    EXPECT_EQ(11, b.GetAllocLength());
    EXPECT_TRUE(b.IsEmpty());
    b = "a string of twenty..";
    EXPECT_EQ(20, b.GetAllocLength());
    b = (const char*)nullptr;
    EXPECT_TRUE(b.IsEmpty());
    b.Empty();
    EXPECT_EQ(afxEmptyDString.Data(), b.Data());
    EXPECT_EQ(0, b.GetAllocLength());
    // Self-assignment and assignment from a part of itself.
    a = a;
    EXPECT_EQ("hello world", Str(a));
    a = a.Data() + 6;
    EXPECT_EQ("world", Str(a));
    EXPECT_TRUE(Terminated(a));
    // One byte; an exact number of bytes, NULs included.
    b = 'x';
    EXPECT_EQ("x", Str(b));
    b.SetByteLengthString("ab\0cd-not-this", 5);
    EXPECT_EQ(std::string("ab\0cd", 5), Str(b));
    EXPECT_EQ(0, b.Data()[5]);
    b.SetByteLengthString(nullptr, 3);
    EXPECT_TRUE(b.IsEmpty());
}

TEST(CDString, AppendingAndConcatenation) {
    CDString s("abc");
    s += "de";                       // does not fit: exactly the sum
    EXPECT_EQ("abcde", Str(s));
    EXPECT_EQ(5, s.GetAllocLength());
    s = "a";                         // allocation 5, text 1
    const char* buf = s.Data();
    s += "bcd";                      // fits in place
    s += 'e';
    EXPECT_EQ(buf, s.Data());
    EXPECT_EQ("abcde", Str(s));
    s += (const char*)nullptr;
    s += CDString();
    EXPECT_EQ("abcde", Str(s));
    s += s;                          // from itself, needing a new buffer
    EXPECT_EQ("abcdeabcde", Str(s));
    EXPECT_TRUE(Terminated(s));

    const CDString x(sj("表").c_str());
    CDString y = x + "y";
    EXPECT_EQ(sj("表") + "y", Str(y));
    EXPECT_EQ(3, y.GetAllocLength());
    CDString z = x + x;
    EXPECT_EQ(sj("表表"), Str(z));
    EXPECT_EQ(4, z.GetAllocLength());
    EXPECT_EQ(afxEmptyDString.Data(), (CDString() + "").Data());
}

TEST(CDString, AddNumString) {
    struct Case { std::string want; CDString got; };
    auto num = [](auto n, int radix) {
        CDString s("#");
        s.AddNumString(n, radix);
        return s;
    };
    const Case cases[] = {
        {"#0", num(int16_t(0), 10)},
        {"#-32768", num(int16_t(-32768), 10)},
        {"#7fff", num(int16_t(32767), 16)},
        {"#-2147483648", num(int32_t(INT32_MIN), 10)},
        {"#-ff", num(int32_t(-255), 16)},
        {"#4294967295", num(uint32_t(0xFFFFFFFF), 10)},
        {"#ffffffff", num(uint32_t(0xFFFFFFFF), 16)},
        {"#abcdef", num(uint32_t(0xABCDEF), 16)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.want, Str(c.got));
}

TEST(CDString, LengthLimit) {
    const std::string k65533(65533, 'k');
    CDString s(k65533.c_str());
    s += 'x';                                              // 65,534 bytes: allowed
    EXPECT_EQ(65534, s.GetLength());
    EXPECT_TRUE(Terminated(s));
    const char* buf = s.Data();
    // Every way of reaching 65,535 bytes fails with cause 1 and changes nothing.
    EXPECT_EQ(1, CauseOf([&] { s += 'y'; }));
    EXPECT_EQ(1, CauseOf([&] { s += "yz"; }));
    EXPECT_EQ(1, CauseOf([&] { s += s; }));
    EXPECT_EQ(1, CauseOf([&] { CDString t = s + "y"; }));
    EXPECT_EQ(1, CauseOf([&] { s.InsertAt(3, "y"); }));
    EXPECT_EQ(1, CauseOf([&] { s.AddNumString(int32_t(7), 10); }));
    EXPECT_EQ(1, CauseOf([&] { s.SetAt(0, 0x82A0); }));    // widening by a byte
    EXPECT_EQ(buf, s.Data());
    EXPECT_EQ(65534, s.GetLength());
    EXPECT_EQ(k65533 + "x", Str(s));
    // Texts that are too long to begin with are refused the same way, never
    // cut to 16 bits.
    const std::string big(70000, 'b');
    EXPECT_EQ(1, CauseOf([&] { CDString t(big.c_str()); }));
    EXPECT_EQ(1, CauseOf([&] { CDString t; t = big.c_str(); }));
    EXPECT_EQ(1, CauseOf([&] { CDString t; t.SetByteLengthString(big.c_str(), 65535); }));
    EXPECT_EQ(1, CauseOf([&] { CDString t; t.GetBuffer(65535); }));
    EXPECT_EQ(-1, CauseOf([&] { CDString t; t.GetBuffer(65534); }));
    // The exception is one of the program's exceptions.
    try {
        TrowCDStringException(0);
    } catch (const CException& e) {
        EXPECT_STREQ("no memory for a string", e.What());
    }
}

TEST(CDString, GetBufferKeepsTheText) {
    CDString s(sj("あb").c_str());
    char* p = s.GetBuffer(10);
    EXPECT_EQ(10, s.GetAllocLength());
    EXPECT_EQ(3, s.GetLength());
    EXPECT_EQ(sj("あb"), std::string(p));
    EXPECT_EQ(p, s.GetBuffer(4));            // already large enough
    std::strcpy(p, "0123456789");
    EXPECT_EQ(p, s.GetBuffer());
}

TEST(CDString, SetAtAcrossWidthChanges) {
    struct Case { std::string text; int index; WORD wch; std::string want; };
    const Case cases[] = {
        {"abc", 1, 0x82A0, sj("aあc")},            // single -> double: one byte longer
        {"abc", 2, 0x82A0, sj("abあ")},            // at the last character
        {sj("aあc"), 1, 'b', "abc"},               // double -> single: one byte shorter
        {sj("あ"), 0, 'z', "z"},
        {sj("aあc"), 1, 0x82A2, sj("aいc")},      // same width
        {"abc", 0, 'X', "Xbc"},
        {"abc", 1, 0x4142, "aBc"},                 // high byte no lead byte: low byte alone
        {sj("表c"), 1, 0x835C, sj("表ソ")},
    };
    for (const Case& c : cases) {
        CDString s(c.text.c_str());                // allocation exactly the text
        s.SetAt(c.index, c.wch);
        EXPECT_EQ(c.want, Str(s)) << c.text << " " << c.index;
        EXPECT_TRUE(Terminated(s)) << c.text << " " << c.index;
        EXPECT_GE(s.GetAllocLength(), s.GetLength());
    }
    CDString s("abc");
    s.SetAt(3, 'x');                               // past the end: nothing happens
    s.SetAt(-1, 'x');
    EXPECT_EQ("abc", Str(s));
}

TEST(CDString, InsertAndRemove) {
    struct Ins { std::string text; int index; std::string ins, want; };
    const Ins cases[] = {
        {sj("あいc"), 1, "xy", sj("あxyいc")},
        {sj("あいc"), 0, sj("う"), sj("うあいc")},
        {sj("あいc"), 3, "z", sj("あいcz")},
        {sj("あいc"), 40, "z", sj("あいcz")},
        {"", 0, "q", "q"},
        {"ab", 1, "", "ab"},
    };
    for (const Ins& c : cases) {
        CDString s(c.text.c_str());
        s.InsertAt(c.index, c.ins.c_str());
        EXPECT_EQ(c.want, Str(s)) << c.text << " " << c.index;
        EXPECT_TRUE(Terminated(s));
    }
    CDString self("abc");
    self.InsertAt(1, self.Data());                 // inserting its own text
    EXPECT_EQ("aabcbc", Str(self));

    CDString s(sj("あいabc").c_str());
    const int alloc = s.GetAllocLength();
    std::unique_ptr<CDString> cut(s.PMidRemove(1, 2));
    EXPECT_EQ(sj("いa"), Str(*cut));
    EXPECT_EQ(sj("あbc"), Str(s));
    EXPECT_EQ(alloc, s.GetAllocLength());
    EXPECT_TRUE(Terminated(s));
    std::unique_ptr<CDString> none(s.PMidRemove(7, 2));
    EXPECT_TRUE(none->IsEmpty());
    EXPECT_EQ(sj("あbc"), Str(s));
    std::unique_ptr<CDString> mid(s.PMid(0, 2));
    EXPECT_EQ(sj("あb"), Str(*mid));
}

TEST(CDString, FRemoveTailAndByteKinds) {
    struct Case { std::string text; BOOL ok; std::string want; };
    const Case cases[] = {
        {sj("abあ"), TRUE, "ab"},
        {"ab", TRUE, "a"},
        {sj("表"), TRUE, ""},
        {"\x88\x9F\x88\x9F", TRUE, "\x88\x9F"},   // trail bytes that pass the lead test
        {"a\x95", TRUE, "a"},                      // a lone lead byte is one character
        {"\x95", TRUE, ""},
        {"", FALSE, ""},
    };
    for (const Case& c : cases) {
        CDString s(c.text.c_str());
        EXPECT_EQ(c.ok, s.FRemoveTail()) << c.text;
        EXPECT_EQ(c.want, Str(s)) << c.text;
        EXPECT_TRUE(Terminated(s));
    }
    // Bytes stored past a NUL inside the text are still walked one by one.
    CDString nul;
    nul.SetByteLengthString("a\0" "b", 3);
    EXPECT_EQ(CT_SINGLE, nul.CtByteAt(2));
    for (int len : {2, 1, 0}) {
        EXPECT_TRUE(nul.FRemoveTail());
        EXPECT_EQ(len, nul.GetLength());
    }
    const CDString s((sj("a表") + "\x88\x9F" "b").c_str());
    const tagCT want[] = {CT_SINGLE, CT_LEAD, CT_TRAIL, CT_LEAD, CT_TRAIL, CT_SINGLE};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(want[i], s.CtByteAt(i)) << i;
}

TEST(CDString, ComparePrefixAndSuffix) {
    struct Case { std::string text, arg; int prefix, suffix; };
    const Case cases[] = {
        {sj("あいabc"), sj("あい"), 0, -1},
        {sj("あいabc"), "bc", -1, 0},
        {sj("あいabc"), sj("いabc"), -1, 0},
        {sj("あいabc"), sj("あいabc"), 0, 0},
        {sj("あいabc"), sj("あう"), -1, -1},
        {"abc", "abcd", -1, -1},
        {"abc", "xabc", -1, -1},
        {"abc", "", 0, 0},
        {sj("表"), "\x95", -1, -1},               // half a character never matches
        {sj("ソ"), "\\", -1, -1},                 // nor does a trail byte
    };
    for (const Case& c : cases) {
        const CDString s(c.text.c_str());
        EXPECT_EQ(c.prefix, s.ComparePrefix(c.arg.c_str())) << c.text << " / " << c.arg;
        EXPECT_EQ(c.suffix, s.ComparePrefixRight(c.arg.c_str())) << c.text << " / " << c.arg;
    }
}

TEST(CDString, FindNeverStartsOnATrailByte) {
    // 表 is 95 5C and ソ 83 5C: their trail bytes are backslash codes.
    const CDString noYen(sj("表ソ表").c_str());
    EXPECT_EQ(-1, noYen.Find("\\"));
    EXPECT_EQ(-1, noYen.Find(WORD('\\')));
    EXPECT_EQ(-1, noYen.ReverseFind('\\'));
    int cursor = 0;
    EXPECT_EQ(-1, noYen.ScanFind(cursor, '\\'));
    EXPECT_EQ(0, cursor);

    const CDString s((sj("表\\ソ") + "\\a").c_str());     // 95 5C 5C 83 5C 5C 61
    EXPECT_EQ(1, s.Find("\\"));
    EXPECT_EQ(1, s.Find(WORD('\\')));
    EXPECT_EQ(2, s.Find(WORD(0x835C)));
    EXPECT_EQ(2, s.Find(sj("ソ").c_str()));
    EXPECT_EQ(4, s.Find("a"));
    EXPECT_EQ(-1, s.Find("b"));
    EXPECT_EQ(0, s.Find(""));
    EXPECT_EQ(3, s.ReverseFind('\\'));
    EXPECT_EQ(0, s.ReverseFind(0x955C));
    // A wide character whose low byte is 0 matches its high byte at the end.
    EXPECT_EQ(0, CDString("\x02").ReverseFind(0x0200));
    // The last of many: a path 2,000 directories deep.
    std::string deep = "c:";
    for (int i = 0; i < 2000; ++i) deep += "\\" + sj("表");
    EXPECT_EQ(2000 * 2 + 1 - 1, CDString(deep.c_str()).ReverseFind('\\'));
    // ScanFind enumerates every occurrence with the cursor behind each one.
    std::vector<std::pair<int, int>> found;
    cursor = 0;
    for (int i; (i = s.ScanFind(cursor, '\\')) >= 0;) found.push_back({i, cursor});
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 3}, {3, 6}}), found);
    EXPECT_EQ(6, cursor);
    cursor = 0;
    EXPECT_EQ(2, s.ScanFind(cursor, 0x835C));
    EXPECT_EQ(5, cursor);
    cursor = 7;
    EXPECT_EQ(-1, s.ScanFind(cursor, 'a'));            // at the end: at once
    EXPECT_EQ(7, cursor);
}

TEST(CDString, ScanCharAndScanWord) {
    const CDString s(sj("aあ").c_str());
    int cursor = 0;
    EXPECT_EQ('a', s.ScanChar(cursor));
    EXPECT_EQ(1, cursor);
    EXPECT_EQ(0x82A0, s.ScanChar(cursor));
    EXPECT_EQ(3, cursor);
    EXPECT_EQ(0, s.ScanChar(cursor));
    EXPECT_EQ(3, cursor);

    struct Case { std::string text; std::vector<std::string> words; };
    const Case cases[] = {
        {"  foo" + sj("　") + "bar", {"foo", "bar"}},
        {"\tone two\t\t", {"one", "two"}},
        {sj("　漢字　かな"), {sj("漢字"), sj("かな")}},
        {sj("表") + " " + sj("ソ"), {sj("表"), sj("ソ")}},   // 0x5C trails are no separators
        {"   ", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const CDString t(c.text.c_str());
        cursor = 0;
        std::vector<std::string> got;
        for (int guard = 0; guard < 10; ++guard) {
            CString w = t.ScanWord(cursor);
            if (w.IsEmpty()) break;
            got.push_back(w.str());
        }
        EXPECT_EQ(c.words, got) << c.text;
        EXPECT_EQ(t.GetLength(), cursor) << c.text;
    }
    // The cursor stops just behind the separator that ends a word.
    const CDString u(("ab" + sj("　") + "c").c_str());
    cursor = 0;
    EXPECT_EQ("ab", u.ScanWord(cursor).str());
    EXPECT_EQ(4, cursor);
}

TEST(CDString, ArchiveForms) {
    for (int n : {0, 1, 254, 255, 256, 65534}) {
        const std::string text(size_t(n), 'q');
        CArchive out;
        out << CDString(text.c_str());
        const std::vector<BYTE>& b = out.Buffer();
        if (n < 255) {
            ASSERT_EQ(size_t(n) + 1, b.size()) << n;
            EXPECT_EQ(n, b[0]);
        } else {
            ASSERT_EQ(size_t(n) + 3, b.size()) << n;
            EXPECT_EQ(0xFF, b[0]);
            EXPECT_EQ(n, b[1] | b[2] << 8);
        }
        CArchive in(b.data(), b.size());
        CDString back("old text");
        in >> back;
        EXPECT_EQ(text, Str(back)) << n;
        EXPECT_TRUE(Terminated(back));
        EXPECT_EQ(0u, in.Remaining());
    }
    // Double-byte text goes as its bytes.
    CArchive out;
    out << CDString(sj("表ソ").c_str());
    EXPECT_EQ((std::vector<BYTE>{4, 0x95, 0x5C, 0x83, 0x5C}), out.Buffer());
}

TEST(CDString, ArchiveReadFailsCleanly) {
    struct Case { const char* what; std::vector<BYTE> bytes; bool stringError; };
    const Case cases[] = {
        {"text cut short", {10, 'a', 'b', 'c'}, false},
        {"nothing at all", {}, false},
        {"16-bit length cut short", {0xFF, 0x10}, false},
        {"16-bit length, text cut short", {0xFF, 0x00, 0x01, 'a'}, false},
        {"32-bit length above the limit", {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}, true},
        {"32-bit length cut short", {0xFF, 0xFF, 0xFF, 0x05}, false},
    };
    for (const Case& c : cases) {
        CArchive in(c.bytes.data(), c.bytes.size());
        CDString s("unchanged");
        bool stringError = false, archiveError = false;
        try {
            in >> s;
        } catch (const CDStringException& e) {
            stringError = e.m_cause == 1;
        } catch (const CArchiveException& e) {
            archiveError = e.m_cause == CArchiveException::endOfFile;
        }
        EXPECT_EQ(c.stringError, stringError) << c.what;
        EXPECT_EQ(!c.stringError, archiveError) << c.what;
        EXPECT_EQ("unchanged", Str(s)) << c.what;
    }
    // The long form with a small length is still read.
    const std::vector<BYTE> longForm = {0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 'o', 'k'};
    CArchive in(longForm.data(), longForm.size());
    CDString s;
    in >> s;
    EXPECT_EQ("ok", Str(s));
}

TEST(CDString, ComparisonAndStringArray) {
    EXPECT_TRUE(CDString("abc") == "abc");
    EXPECT_TRUE(CDString("abc") != "abd");
    EXPECT_TRUE(CDString() == (const char*)nullptr);
    EXPECT_TRUE(CDString(sj("表").c_str()) == CDString(sj("表").c_str()));
    EXPECT_TRUE(CDString(sj("表").c_str()) != CDString(sj("ソ").c_str()));

    CStringArray2 a, b;
    a.Add("one");
    a.Add(sj("二").c_str());
    b.Add("stale");
    b = a;
    ASSERT_EQ(2, b.GetSize());
    EXPECT_EQ(a, b);
    b = b;
    EXPECT_EQ(2, b.GetSize());
    CStringArray2 c(a);
    EXPECT_EQ(a, c);
}
