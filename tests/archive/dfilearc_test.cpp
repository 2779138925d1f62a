// SPDX-License-Identifier: GPL-3.0-or-later
// The archive bindings on libarchive: which kinds are usable and offered,
// the first work directory kept, members listed through the scanner's find
// record, extraction by name, and the kinds of file names.
#include <gtest/gtest.h>

#include <string>
#include "archive/dfilearc.h"
#include "archive/filetran.h"
#include "arcfixture.h"

using namespace arctest;

namespace {

// The kinds the options enable by default.
class ArcTest : public ArcFixture {
protected:
    void SetUp() override {
        ArcFixture::SetUp();
        for (int kind : {EXT_LZH, EXT_ZIP, EXT_TAR, EXT_7Z, EXT_COMP}) m_settings.fKind[kind] = true;
        SetConversionSettings(m_settings);
    }
    void TearDown() override {
        SetConversionSettings(ConversionSettings());
        ArcFixture::TearDown();
    }
    ConversionSettings m_settings;
};

TEST_F(ArcTest, EveryKindLibarchiveReadsIsUsableButArj) {
    CDLLArray a;
    ASSERT_TRUE(a.FInitialize("c:\\work\\"));
    EXPECT_EQ(EXT_KINDS, a.GetSize());
    EXPECT_EQ(nullptr, a.PDll(EXT_NONE));
    EXPECT_EQ(nullptr, a.PDll(EXT_KINDS));
    for (int kind : {EXT_LZH, EXT_ZIP, EXT_TAR, EXT_7Z, EXT_COMP}) {
        SCOPED_TRACE(kind);
        ASSERT_NE(nullptr, a.PDll(kind));
        EXPECT_TRUE(a.PDll(kind)->FLoaded());
        EXPECT_TRUE(a.FActiveAndCheck(kind));
    }
    EXPECT_FALSE(a.PDll(EXT_ARJ)->FLoaded());
    EXPECT_FALSE(a.FActiveAndCheck(EXT_ARJ));
    EXPECT_FALSE(a.FActiveAndCheck(EXT_DOC)) << "the document kind has no option";
    // Released, a binding is usable again through FActiveUpdate.
    a.PDll(EXT_ZIP)->FreeLib();
    // The ZIP option is still on here; the answer turns false because the binding was released, so
    // both conditions count.
    EXPECT_FALSE(a.FActiveAndCheck(EXT_ZIP));
    EXPECT_TRUE(a.PDll(EXT_ZIP)->FActiveUpdate());
    EXPECT_FALSE(a.PDll(EXT_ARJ)->FActiveUpdate());
}

TEST_F(ArcTest, OfferedKindsFollowTheirOptions) {
    CDLLArray a;
    a.FInitialize("c:\\work");
    for (const int kind : {EXT_LZH, EXT_ZIP, EXT_TAR, EXT_7Z, EXT_COMP}) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(a.FActiveAndCheck(kind));
        ConversionSettings off = m_settings;
        off.fKind[kind] = false;
        SetConversionSettings(off);
        EXPECT_FALSE(a.FActiveAndCheck(kind));
        for (int other : {EXT_LZH, EXT_ZIP, EXT_TAR, EXT_7Z, EXT_COMP}) {
            if (other == kind) continue;
            EXPECT_TRUE(a.FActiveAndCheck(other)) << other;
        }
        SetConversionSettings(m_settings);
    }
}

TEST_F(ArcTest, LaterInitialisationKeepsTheFirstWorkDirectory) {
    CFileTransArray a;
    a.FInitialize("c:\\first\\");
    a.FInitialize("c:\\second");
    // The stored path has lost its trailing backslash. Two kinds are looked at because each
    // binding has its own m_strWorkPath.
    EXPECT_STREQ("c:\\first", a.DllArray().PDll(EXT_LZH)->m_strWorkPath.Data());
    EXPECT_STREQ("c:\\first", a.DllArray().PDll(EXT_COMP)->m_strWorkPath.Data());
    EXPECT_EQ(EXT_KINDS, a.DllArray().GetSize());
}

TEST_F(ArcTest, BindingListsMembersThroughTheFindRecordAndExtractsByName) {
    const std::string host = Make("a.zip", "zip",
                                  "{\"name\": \"docs/Read.TXT\", \"data\": \"hello\"},"
                                  "{\"name\": \"sub\", \"type\": \"dir\"},"
                                  "{\"name\": \"../bad.txt\", \"data\": \"bad\"},"
                                  "{\"name\": \"pic.bin\", \"data\": \"0123456789\"}");
    CDLLArc b;
    ASSERT_TRUE(b.FInitialize(EXT_ZIP, Dos(root / "work").c_str(), 1));
    ASSERT_TRUE(b.FSetSrcFile(Dos(host).c_str()));
    ASSERT_TRUE(b.FFirst("*.*", TRUE));
    EXPECT_EQ("docs\\Read.TXT", b.m_FindData.name) << "true case";
    EXPECT_EQ(0x20, b.m_FindData.attrib);
    EXPECT_EQ(5u, b.m_FindData.size);
    EXPECT_EQ((44 << 9) | (5 << 5) | 6, b.m_FindData.wrDate);
    EXPECT_EQ((7 << 11) | (8 << 5) | 5, b.m_FindData.wrTime);
    ASSERT_TRUE(b.FNext());
    EXPECT_EQ("sub", b.m_FindData.name);
    EXPECT_EQ(0x10, b.m_FindData.attrib);
    ASSERT_TRUE(b.FNext()) << "the unsafe member is passed over";
    EXPECT_EQ("pic.bin", b.m_FindData.name);
    EXPECT_FALSE(b.FNext());
    EXPECT_FALSE(b.FOpen());

    ASSERT_TRUE(b.FFirst("*.txt", TRUE));
    EXPECT_EQ("docs\\Read.TXT", b.m_FindData.name);
    EXPECT_FALSE(b.FNext());

    CDLLArc unusable;
    EXPECT_FALSE(unusable.FInitialize(EXT_ARJ, "c:\\work", 1));
    EXPECT_FALSE(unusable.FSetSrcFile(Dos(host).c_str()));
}

TEST_F(ArcTest, KindsFromNames) {
    struct Case {
        const char* name;
        EXT_TYPE kind;
    };
    // Only the last path component counts, and it needs something before the suffix, so
    // c:\a.zip\b.txt and c:\x\.7z have no kind. The tar forms go before the single compressed
    // ones: a.tar.gz is EXT_TAR, a.gz is EXT_COMP.
    const Case cases[] = {
        {"a.lzh", EXT_LZH},        {"A.ZIP", EXT_ZIP},         {"c:\\x.y\\a.tar", EXT_TAR},
        {"a.tar.gz", EXT_TAR},     {"a.TGZ", EXT_TAR},         {"a.tar.bz2", EXT_TAR},
        {"a.tbz2", EXT_TAR},       {"a.tar.xz", EXT_TAR},      {"a.txz", EXT_TAR},
        {"a.tar.zst", EXT_TAR},    {"a.tzst", EXT_TAR},        {"a.7z", EXT_7Z},
        {"a.gz", EXT_COMP},        {"a.txt.BZ2", EXT_COMP},    {"a.xz", EXT_COMP},
        {"a.zst", EXT_COMP},       {"a.arj", EXT_NONE},        {"a.doc", EXT_NONE},
        {"a.txt", EXT_NONE},       {"gz", EXT_NONE},           {".gz", EXT_NONE},
        {"c:\\a.zip\\b.txt", EXT_NONE}, {"a.zipper", EXT_NONE}, {"", EXT_NONE},
        {"A.TZST", EXT_TAR},       {"a.lst", EXT_NONE},        {"c:\\x\\.7z", EXT_NONE},
    };
    for (const Case& c : cases) EXPECT_EQ(c.kind, ArcKindOfName(c.name)) << c.name;
    EXPECT_EQ(EXT_NONE, ArcKindOfName(nullptr));
    // A name ending in a double-byte character whose trail byte is "z".
    EXPECT_EQ(EXT_NONE, ArcKindOfName("a.g\x83z"));

    // Every kind's patterns find the names of that kind.
    for (const Case& c : cases) {
        if (c.kind == EXT_NONE) continue;
        bool found = false;
        for (const char* const* p = ArcKindPatterns(c.kind); *p; ++p) {
            std::string pat = *p + 1; // "*.tar.gz" -> ".tar.gz"
            std::string name = c.name;
            for (char& ch : name) ch = (char)std::tolower((unsigned char)ch);
            // For a.tar.gz the name has 8 characters and the suffix 7, so the comparison starts at
            // 1. The size test comes first because the unsigned subtraction would wrap for a name
            // shorter than the suffix.
            found = found || (name.size() > pat.size() && name.compare(name.size() - pat.size(), pat.size(), pat) == 0);
        }
        EXPECT_TRUE(found) << c.name;
    }
    // A kind without patterns gives a list holding just the null terminator, not a null list, so a
    // loop like the one above ends at once.
    EXPECT_EQ(nullptr, ArcKindPatterns(EXT_ARJ)[0]);
    EXPECT_EQ(nullptr, ArcKindPatterns(EXT_NONE)[0]);
    EXPECT_STREQ("*.7z", ArcKindPatterns(EXT_7Z)[0]);

    // The extension table of the conversion step stays as it was.
    const struct {
        const char* ext;
        EXT_TYPE kind;
    } exts[] = {{"lzh", EXT_LZH}, {"ZIP", EXT_ZIP}, {"Arj", EXT_ARJ}, {"doc", EXT_DOC},
                {"txt", EXT_NONE}, {"", EXT_NONE},  {"zipper", EXT_NONE}};
    // The extension comes without its dot here, and arj and doc have kinds, whereas ArcKindOfName
    // gives EXT_NONE for a.arj and a.doc.
    for (const auto& c : exts) EXPECT_EQ(c.kind, CFileTransArray::ExtFromSzExt(c.ext)) << c.ext;
}

} // namespace
