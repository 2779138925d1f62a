// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/metastr.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "profile_fixture.h"
#include "search/findopti.h"
#include "testutil/testutil.h"

using testutil::sj;

namespace {

// Captures the texts of message boxes.
class MetaStringTest : public ProfileTest {
protected:
    // A test may point vpFindOption at an option object on its own stack. Clearing it here keeps
    // the next test from reading through a dead pointer.
    void TearDown() override {
        vpFindOption = nullptr;
        ProfileTest::TearDown();
    }
    // The null check matters because a std::string must not be built from a null pointer; an
    // absent resource shows up as a readable mismatch instead.
    std::string Msg(UINT id) { return LoadStringRes(id) ? LoadStringRes(id) : "<missing>"; }
    std::string Ini(const char* key) {
        return GetProfileString(iniPath("METASTR.INI").c_str(), "MetaString", key, "<none>");
    }
    testutil::MessageCapture m_messages; // answers IDOK
};

// Keeps the list's order, so comparing the result checks the sequence of the entries as well as
// their titles.
std::vector<std::string> Titles(const CMetaStringArray& a) {
    std::vector<std::string> v;
    for (int i = 0; i < a.GetSize(); ++i) v.push_back(a[i]->m_strTitle.str());
    return v;
}

} // namespace

TEST(MetaString, ListAndReferenceForms) {
    CMetaString x("x", "a || b");
    EXPECT_EQ(x.GetStrForLst(), "x = a || b");
    EXPECT_EQ(x.GetStrForTitle(), "[[x]]");
    CMetaString y;
    y = x;
    EXPECT_EQ(y.m_strTitle, "x");
    EXPECT_EQ(y.m_strKey, "a || b");
}

TEST_F(MetaStringTest, FirstStartCreatesTheSamplesAndLeavingWritesThem) {
    const std::vector<std::string> titles = {sj("株式会社"), sj("パソコンの主な接続機器"),
                                             sj("ｳｨﾝﾄﾞｳｽﾞ95/NTについての記述"), sj("くまのプーさん登場人物")};
    {
        // The inner scope matters: the samples exist only in memory until the destructor runs at
        // its closing brace.
        CMetaStringArray list;
        EXPECT_EQ(list.m_strIniFile.str(), iniPath("METASTR.INI"));
        EXPECT_EQ(Titles(list), titles);
        // The half-width parentheses carry a backslash since bare ones group terms in an
        // expression; the full-width pair needs none.
        EXPECT_EQ(list[0]->m_strKey.str(), sj("株式会社 || （株） || \\(株\\) || ㈱ || KK."));
        EXPECT_EQ(list[1]->m_strKey.str(), sj("ｷｰﾎﾞｰﾄﾞ || ﾏｳｽ || ﾃﾞｨｽﾌﾟﾚｲ || ｽﾋﾟｰｶｰ || ﾌﾟﾘﾝﾀ"));
        EXPECT_EQ(list[2]->m_strKey.str(), sj("[Windows|ウィンドウズ][95|NT]"));
        EXPECT_EQ(list[3]->m_strKey.str(), sj("ﾌﾟｰ || ﾃｨｶﾞｰ || ﾗﾋﾞｯﾄ || ｵｳﾙ || ﾋﾟｸﾞﾚｯﾄ || ｲｰﾖｰ"));
        EXPECT_EQ(Ini(titles[0].c_str()), "<none>"); // nothing written before leaving
    }
    FlushProfileCache();
    EXPECT_EQ(Ini(titles[2].c_str()), sj("[Windows|ウィンドウズ][95|NT]"));
    CMetaStringArray again;
    EXPECT_EQ(Titles(again), titles);
    EXPECT_EQ(again[0]->m_strKey.str(), sj("株式会社 || （株） || \\(株\\) || ㈱ || KK."));
}

TEST_F(MetaStringTest, SamplesAreSpeltWithTheSetInEffect) {
    CFindOption opt;
    MetaCharsDataIni2(opt.MetaChars);
    opt.MetaChars.strings[MC_PREFIX] = "~";
    opt.MetaChars.strings[MC_BLOCKOPEN] = "<";
    opt.MetaChars.strings[MC_BLOCKCLOSE] = ">";
    opt.MetaChars.strings[MC_BLOCKOR] = "/";
    ASSERT_EQ(MetaCharsDataCheck(opt.MetaChars), 0);
    // Must be set before the list is built, because the samples are spelt during construction. The
    // options are declared ahead of the list and so outlive it.
    vpFindOption = &opt;
    CMetaStringArray list;
    ASSERT_EQ(list.GetSize(), 4);
    // Compared with the default spelling, " || " has become " OR " and the prefix before each
    // half-width parenthesis has changed from a backslash to "~".
    EXPECT_EQ(list[0]->m_strKey.str(), sj("株式会社 OR （株） OR ~(株~) OR ㈱ OR KK."));
    EXPECT_EQ(list[2]->m_strKey.str(), sj("<Windows/ウィンドウズ><95/NT>"));
    EXPECT_EQ(list[3]->m_strKey.str(), sj("ﾌﾟｰ OR ﾃｨｶﾞｰ OR ﾗﾋﾞｯﾄ OR ｵｳﾙ OR ﾋﾟｸﾞﾚｯﾄ OR ｲｰﾖｰ"));
    // The reference marker is the block character doubled, so "<" and ">" turn [[x]] into <<x>>.
    EXPECT_EQ(CMetaString("x", "k").GetStrForTitle(), "<<x>>");
}

TEST_F(MetaStringTest, ReadingKeepsFileOrderAndTheFirstOfADuplicate) {
    testutil::writeFile(iniPath("METASTR.INI"),
                        "[Other]\nz=1\n[MetaString]\nb=beta\na=alpha\nB=second b\nc=\n");
    CMetaStringArray list;
    // "B" is dropped because it differs from "b" only in case, and the earlier value "beta" stays.
    // "c" is kept although its value is empty, and z belongs to another section.
    EXPECT_EQ(Titles(list), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(list.GetKey("b"), "beta");
    EXPECT_EQ(list.GetKey("c"), "");
}

TEST_F(MetaStringTest, DeletingEveryEntryEmptiesTheSectionAndTheSamplesReturn) {
    testutil::writeFile(iniPath("METASTR.INI"), "[MetaString]\nmine=a && b\n");
    {
        CMetaStringArray list;
        ASSERT_EQ(Titles(list), (std::vector<std::string>{"mine"}));
        list.DeleteAll();
    }
    FlushProfileCache();
    EXPECT_TRUE(GetProfileKeys(iniPath("METASTR.INI").c_str(), "MetaString").empty());
    // A section without keys counts the same as a first start, so an emptied list does not stay
    // empty across runs.
    CMetaStringArray list;
    EXPECT_EQ(list.GetSize(), 4);
}

TEST_F(MetaStringTest, AWorkingCopyNeverWrites) {
    testutil::writeFile(iniPath("METASTR.INI"), "[MetaString]\nx=a || b\ny=c\n");
    const std::string before = testutil::readFile(iniPath("METASTR.INI"));
    {
        CMetaStringArray list;
        {
            CMetaStringArray work(&list);
            EXPECT_TRUE(work.m_strIniFile.IsEmpty());
            ASSERT_EQ(Titles(work), (std::vector<std::string>{"x", "y"}));
            EXPECT_NE(work[0], list[0]); // deep copy
            work[0]->m_strKey = "changed";
            work.Add(new CMetaString("z", "new"));
            // Without a file name neither direction has an effect: the three entries stay as
            // edited, and the file is later compared byte for byte with its earlier content.
            work.ReadWriteProfile(0);
            work.ReadWriteProfile(1);
            EXPECT_EQ(work.GetSize(), 3);
            EXPECT_EQ(list.GetKey("x"), "a || b");
            list.DeleteAll(); // the copy is unaffected
            EXPECT_EQ(work.GetKey("x"), "changed");
            // Committing the edit: the program's list takes copies.
            list = work;
            work.DeleteAll();
        }
        EXPECT_EQ(testutil::readFile(iniPath("METASTR.INI")), before);
        EXPECT_EQ(Titles(list), (std::vector<std::string>{"x", "y", "z"}));
        // Assignment copies the entries but not the empty file name of the working copy. If it
        // did, the destructor would have nowhere to write and the edit would be lost.
        EXPECT_EQ(list.m_strIniFile.str(), iniPath("METASTR.INI"));
    }
    FlushProfileCache();
    EXPECT_EQ(Ini("x"), "changed");
    EXPECT_EQ(Ini("z"), "new");
}

TEST_F(MetaStringTest, TitleValidation) {
    testutil::writeFile(iniPath("METASTR.INI"), "[MetaString]\nalpha=1\nbeta=2\n");
    CMetaStringArray list;
    struct Case {
        const char* title;
        int fMessage;
        // Index of an entry to leave out of the comparison, or -1 for none. With "alpha" at 0 and
        // "beta" at 1, excluding 0 lets "alpha" pass, while excluding 1 still finds it taken.
        int exclude;
        int expected;
    } cases[] = {
        {"gamma", 1, -1, 1},
        {"alpha", 0, -1, 0},
        {"alpha", 1, -1, 0},
        {"alpha", 1, 0, 1}, // the entry being renamed itself
        {"alpha", 1, 1, 0},
        {"ALPHA", 1, -1, 0}, // the file could not keep both
        {"alph", 1, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        m_messages.clear();
        EXPECT_EQ(list.FValidNewTitle(c.title, c.fMessage, c.exclude), c.expected);
        // A box is due only when the title is refused and the caller asked for messages; a silent
        // refusal still returns 0.
        const bool shown = c.expected == 0 && c.fMessage;
        ASSERT_EQ(m_messages.count(), shown ? 1u : 0u);
        if (shown) {
            EXPECT_EQ(m_messages.texts()[0], Msg(648));
        }
    }
    // Double-byte titles are compared byte for byte: trail bytes that look
    // like letters are not folded.
    // (ア is 0x83 0x41, ヂ is 0x83 0x61.)
    list.Add(new CMetaString(sj("ア"), "x"));
    EXPECT_EQ(list.FValidNewTitle(sj("ア").c_str(), 0, -1), 0);
    EXPECT_EQ(list.FValidNewTitle(sj("ヂ").c_str(), 0, -1), 1);
    list.DeleteAll();
}

TEST_F(MetaStringTest, KeyLookup) {
    testutil::writeFile(iniPath("METASTR.INI"), "[MetaString]\nalpha=1\nbeta=2\n");
    CMetaStringArray list;
    int index = 99;
    EXPECT_EQ(list.GetKey("beta", &index), "2");
    EXPECT_EQ(index, 1);
    // Reset to a value no lookup here can yield, which shows that a failed search leaves the
    // caller's index alone.
    index = 99;
    // Lookup is case-sensitive, unlike the check for new titles, which refuses "ALPHA" beside
    // "alpha". An empty result alone does not prove absence, since an entry may have an empty key.
    EXPECT_EQ(list.GetKey("BETA", &index), "");
    EXPECT_EQ(index, 99);
    EXPECT_EQ(list.GetKey("gamma"), "");
}

TEST_F(MetaStringTest, KeywordCheckExpandsNamedReferences) {
    testutil::writeFile(iniPath("METASTR.INI"),
                        "[MetaString]\nx=a || b\nself=[[self]]\nping=[[pong]]\npong=c && [[ping]]\n");
    CMetaStringArray list;
    // Circular entries load like others; a loop is refused only when an expression that uses it is
    // checked.
    ASSERT_EQ(list.GetSize(), 4);
    struct Case {
        const char* text;
        int expected;
        UINT message; // 0: none
    } cases[] = {
        {"", 0, 649},
        {"[[x]] && c", 1, 0},
        {"[[x", 1, 0},          // no closing marker: literal text
        {"a b", 1, 0},          // the syntax is not checked here
        {"[[nothing]]", 0, 656},
        {"[[self]]", 0, 656},
        {"[[ping]]", 0, 656},   // contains itself through another name
        {"[[X]]", 0, 656},      // references match titles exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_messages.clear();
        // For [[ping]] the expansion goes to [[pong]], then to "c && [[ping]]", and meets ping
        // again, which gives 0 and message 656, the same as for an unknown title.
        EXPECT_EQ(list.FValidKeyLogic(c.text), c.expected);
        if (c.message) {
            ASSERT_EQ(m_messages.count(), 1u);
            EXPECT_EQ(m_messages.texts()[0], Msg(c.message));
        } else {
            EXPECT_TRUE(m_messages.texts().empty());
        }
    }
    // The check uses this list, not the program's.
    CMetaStringArray work(&list);
    work.DeleteAll();
    // The same text would pass against the original list, which still holds x.
    EXPECT_EQ(work.FValidKeyLogic("[[x]]"), 0);
}

// Four programs save their named keywords at once, each a list of its own,
// again and again, while a fifth reads the file: the reader only ever sees
// one list whole (the samples first, then one program's list), never a
// mixture or a part of one, and so does everyone afterwards.
TEST_F(MetaStringTest, ListsSavedAtOnceAreSeenWholeOrNotAtAll) {
    { CMetaStringArray first; } // the samples in the file
    const int kPrograms = 4, kEntries = 30;
    const std::string file = iniPath("METASTR.INI");
    // A list is whole when it holds the four samples or one program's titles in order.
    auto whole = [](const std::vector<std::string>& titles) {
        if (titles.size() == 4) return true;
        if (titles.size() != (size_t)kEntries) return false;
        const std::string p = titles[0].substr(0, 2);
        for (int k = 0; k < kEntries; ++k)
            if (titles[(size_t)k] != p + "e" + std::to_string(k)) return false;
        return true;
    };
    ASSERT_TRUE(testutil::InProcesses(kPrograms + 1, [&](int p) {
        if (p == kPrograms) {
            for (int i = 0; i < 2000; ++i)
                if (!whole(GetProfileKeys(file.c_str(), "MetaString"))) return false;
            return true;
        }
        CMetaStringArray list;
        list.DeleteAll();
        for (int k = 0; k < kEntries; ++k) {
            const std::string title = "p" + std::to_string(p) + "e" + std::to_string(k);
            list.Add(new CMetaString(CString(title), CString("key " + title)));
        }
        bool ok = true;
        for (int round = 0; round < 20; ++round) ok = list.ReadWriteProfile(0) && ok;
        return ok;
    }));
    FlushProfileCache();
    CMetaStringArray after;
    ASSERT_EQ(kEntries, after.GetSize()) << testing::PrintToString(Titles(after));
    EXPECT_TRUE(whole(Titles(after)));
    EXPECT_EQ("key " + after[3]->m_strTitle.str(), after[3]->m_strKey.str());
}
