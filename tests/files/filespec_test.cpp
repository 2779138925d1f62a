// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "files/dfile.h"
#include "testutil/testutil.h"

using testutil::sj;

namespace {

using testutil::Str;

} // namespace

// Order changes the result: a.txt gives 1 with "*.txt;*.*" but 2 with "*.*;*.txt". Lower-casing
// has to go character by character, since ア is 83 41 in Shift-JIS and turning 41 ('A') into 61
// would make it a different character.
TEST(CDFileSpec, MatchesNamesAgainstPatterns) {
    struct Case { std::string patterns, name; int want; };
    const Case cases[] = {
        {"*.txt", "a.txt", 1},
        {"*.txt", "a.txts", 0},
        {"*.txt", "a.tx", 0},
        {"*.txt", "A.TXT", 1},          // the name's letters count as lower case
        {"*.TXT", "a.txt", 0},          // patterns are taken as stored
        {"*.txt", "txt", 0},
        {"*.*", "readme", 2},
        {"*.*", "a.txt", 2},
        {"*.*", ".txt", 2},
        {"*.*", "a.b.c", 2},            // only the last dot counts as a dot
        {"*", "readme", 2},
        {"*", "a.txt", 0},              // dotless names only
        {"a?c.txt", "abc.txt", 1},
        {"a?c.txt", "ac.txt", 0},
        {"a*.txt", "abc.txt", 1},
        {"a*.txt", "bbc.txt", 0},
        {"???", "abc", 1},
        {"???", "ab", 0},               // "?" never takes the name's end
        {"*.tx?", "a.txt", 1},
        {"*.tx?", "a.tx", 0},
        {"abc", "abc", 1},
        {"abc", "abcd", 0},
        {"abc", "ab", 0},
        {"*.txt;*.*", "a.txt", 1},      // the first matching pattern decides
        {"*.txt;*.*", "b.doc", 2},
        {"*.*;*.txt", "a.txt", 2},
        {"*.c;*.h", "a.h", 1},
        {"*.c;*.h", "a.txt", 0},
        {"*.c;;*.txt", "a.txt", 1},     // empty elements are passed over
        {";*.txt", "a.txt", 1},
        {"*.c;", "a.txt", 0},
        {"", "a", 0},
        // A trail byte that looks like a capital letter is compared as it is.
        {sj("ア*.txt"), sj("アイ.txt"), 1},
        {sj("ア*.txt"), sj("ァイ.txt"), 0},
        {"*.txt", sj("表.TXT"), 1},
    };
    for (const Case& c : cases) {
        CDFileSpec spec(c.patterns.c_str());
        EXPECT_EQ(c.want, spec.FMatchName(c.name.c_str())) << c.patterns << " ~ " << c.name;
        // Through a file object only the name part counts.
        CDFile file(("c:\\ver1.2\\" + c.name).c_str());
        // The folder has a dot of its own. "readme" must still give 2 for the dotless pattern "*",
        // although c:\ver1.2\readme contains a dot.
        EXPECT_EQ(c.want, spec.FMatchFileCollect(file)) << c.patterns << " ~ " << c.name;
    }
}

// The size is the number of separators plus one, with empty elements included, except that an
// empty text has no elements: "a;b;" counts three, "" counts zero.
TEST(CDFileSpec, SizeAndElements) {
    struct Case { const char* text; int size; const char* e0; const char* e1; const char* e2; };
    const Case cases[] = {
        {"", 0, "", "", ""},
        {"*.txt", 1, "*.txt", "", ""},
        {"*.txt;*.doc", 2, "*.txt", "*.doc", ""},
        {"a;;b", 3, "a", "", "b"},
        {";a", 2, "", "a", ""},
        {"a;b;", 3, "a", "b", ""},
    };
    for (const Case& c : cases) {
        CDFileSpec spec(c.text);
        EXPECT_EQ(c.size, spec.GetSize()) << c.text;
        EXPECT_EQ(c.e0, Str(spec.GetString(0))) << c.text;
        EXPECT_EQ(c.e1, Str(spec.GetString(1))) << c.text;
        EXPECT_EQ(c.e2, Str(spec.GetString(2))) << c.text;
        // An index outside the list, on either side, gives an empty string just as an empty
        // element does. In "a;;b" indexes 1 and 7 look alike, so a caller needs GetSize to tell
        // them apart.
        EXPECT_EQ("", Str(spec.GetString(7))) << c.text;
        EXPECT_EQ("", Str(spec.GetString(-1))) << c.text;
    }
}

// The new pattern is matched as if it were a file name and is left out on a hit. "*" does not
// cover "*.*", because that text contains a dot. The check runs one way only: adding "*.*" after
// "*.txt" leaves the narrower pattern in place.
TEST(CDFileSpec, AddingSkipsCoveredPatterns) {
    enum Op { ADD, ADD_SPEC };
    struct Case { const char* before; Op op; const char* arg; const char* after; };
    const Case cases[] = {
        {"", ADD, "*.txt", "*.txt"},
        {"*.txt", ADD, "*.doc", "*.txt;*.doc"},
        {"*.*", ADD, "*.txt", "*.*"},          // "*.*" already covers the name *.txt
        {"*.txt", ADD, "a.txt", "*.txt"},
        {"*.txt", ADD, "A.TXT", "*.txt"},
        {"*.txt", ADD, "*.*", "*.txt;*.*"},
        {"*", ADD, "*.*", "*;*.*"},
        {"*.txt", ADD, "", "*.txt"},           // an empty element would end every walk
        {"", ADD_SPEC, "*.c;*.h;;*.txt", "*.c;*.h;*.txt"}, // empty elements are passed over
        {"*.c", ADD_SPEC, "a.c;*.h;*.c", "*.c;*.h"},
        {"*.c", ADD_SPEC, ";*.h;", "*.c;*.h"},
        {"", ADD_SPEC, "", ""},
    };
    for (const Case& c : cases) {
        CDFileSpec spec(c.before);
        if (c.op == ADD) spec.AddString(c.arg);
        // The argument is split and its elements go through the same check one by one. With "*.c"
        // present, "a.c;*.h;*.c" adds only "*.h".
        if (c.op == ADD_SPEC) spec.AddSpecString(c.arg);
        EXPECT_EQ(c.after, Str(spec)) << c.before << " + " << c.arg;
    }
}

// Replacing one element puts the whole list through the covering check again, from left to right.
// For "a;;c" with index 2 set to "x", "a" stays, the empty element drops out and "x" follows,
// giving "a;x". An index past the end appends, unless the text is already covered; a negative
// index changes nothing.
TEST(CDFileSpec, SetStringRebuildsTheList) {
    struct Case { const char* before; int index; const char* text; const char* after; };
    const Case cases[] = {
        {"*.c;*.h;*.txt", 1, "*.doc", "*.c;*.doc;*.txt"},
        {"*.c;*.h", 2, "*.doc", "*.c;*.h;*.doc"},
        {"*.c;*.h", 9, "*.doc", "*.c;*.h;*.doc"},
        {"*.c;*.h", 9, "*.c", "*.c;*.h"},
        {"*.c;*.h;*.txt", 0, "*.*", "*.*"},          // what "*.*" covers disappears
        {"*.c;*.h;*.txt", 1, "*.c", "*.c;*.txt"},
        {"a;;c", 2, "x", "a;x"},
        {"*.c;*.h", -1, "x", "*.c;*.h"},
    };
    for (const Case& c : cases) {
        CDFileSpec spec(c.before);
        spec.SetString(c.index, c.text);
        EXPECT_EQ(c.after, Str(spec)) << c.before << " [" << c.index << "] = " << c.text;
    }
}

TEST(CDFileSpec, AssignmentKeepsTheSeparator) {
    CDFileSpec spec("a,b", ',');
    EXPECT_EQ(2, spec.GetSize());
    spec = "x,y,z";
    EXPECT_EQ(',', spec.m_chSep);
    EXPECT_EQ(3, spec.GetSize());
    EXPECT_EQ("y", Str(spec.GetString(1)));
    // With ',' still the separator, the semicolon is an ordinary character, so this text is a
    // single element.
    spec = CDString("*.c;*.h");
    EXPECT_EQ(1, spec.GetSize());
    spec.AddString("*.txt");
    EXPECT_EQ("*.c;*.h,*.txt", Str(spec));

    // These are the values before a scan is set up. FInitialize is expected to bring both masks
    // back to the same 0x27 and 0.
    CFindAttrs attrs;
    EXPECT_EQ("*.*", Str(attrs.m_Spec));
    EXPECT_EQ(';', attrs.m_Spec.m_chSep);
    EXPECT_EQ(0x27u, attrs.m_dwAttrNeed);
    EXPECT_EQ(0u, attrs.m_dwAttrExclude);
    EXPECT_EQ(0, attrs.m_wClass);
    EXPECT_EQ(0, attrs.m_tmFrom);
    EXPECT_EQ(0, attrs.m_tmTo);
}

// The first hit decides, so a leading "*.*" would give 2 for a.txt before "*.txt" was tried;
// moving it last lets the specific pattern answer with 1. A leading "*" that is moved comes back
// as "*.*", while one that is alone or already last stays "*".
TEST(CFileScan, InitializeMovesTheCatchAllPatternLast) {
    struct Case { const char* patterns; bool nameOnly; const char* after; };
    const Case cases[] = {
        {"*.*;*.txt", false, "*.txt;*.*"},
        {"*;*.txt;*.doc", false, "*.txt;*.doc;*.*"},
        {"*.*;*.txt", true, "*.*;*.txt"},       // a search without keyword keeps the order
        {"*.*", false, "*.*"},
        {"*", false, "*"},
        {"*.txt;*.*", false, "*.txt;*.*"},
        {"*.txt;*", false, "*.txt;*"},
        {"*.*;*.*", false, "*.*"},
        // Empty elements are dropped wherever they stand.
        {"*.*;;*.txt", false, "*.txt;*.*"},
        {"*.*;*.c;;*.h", false, "*.c;*.h;*.*"},
        {";*.*;*.txt;", false, "*.txt;*.*"},
        {";;*.c;;", true, "*.c"},
        {";", false, ""},
    };
    for (const Case& c : cases) {
        CFileScan scan;
        // Both masks start with values that differ from the expected ones, so the checks below
        // prove that FInitialize overwrites them.
        scan.m_Attrs.m_dwAttrNeed = 0x10;
        scan.m_Attrs.m_dwAttrExclude = 0x10;
        EXPECT_TRUE(scan.FInitialize(0x1F, c.patterns, 100, 200, c.nameOnly));
        EXPECT_EQ(c.after, Str(scan.m_Attrs.m_Spec)) << c.patterns << (c.nameOnly ? " name only" : "");
        // A name-only search ignores the class passed in and stores 0, but still takes over both
        // times.
        EXPECT_EQ(c.nameOnly ? 0 : 0x1F, scan.m_Attrs.m_wClass);
        EXPECT_EQ(100, scan.m_Attrs.m_tmFrom);
        EXPECT_EQ(200, scan.m_Attrs.m_tmTo);
        EXPECT_EQ(0x27u, scan.m_Attrs.m_dwAttrNeed);
        EXPECT_EQ(0u, scan.m_Attrs.m_dwAttrExclude);
    }

    // No pattern list keeps the patterns; its own text may be passed back in.
    CFileScan scan;
    scan.InitFileSpec("*.c;*.h");
    scan.FInitialize(0, nullptr, 0, 0, TRUE);
    EXPECT_EQ("*.c;*.h", Str(scan.m_Attrs.m_Spec));
    // The argument comes from the very member the call rewrites, so its text must be read before
    // the list is changed.
    scan.FInitialize(0, scan.m_Attrs.m_Spec, 0, 0, TRUE);
    EXPECT_EQ("*.c;*.h", Str(scan.m_Attrs.m_Spec));
}
