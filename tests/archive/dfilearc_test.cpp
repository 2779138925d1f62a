// The archiver library bindings and the conversion step: loading only from
// the library directory, the version check, the patterns offered to archive
// searches, the kind table, and the admission test that admits nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include "archive/dfilearc.h"
#include "archive/filetran.h"
#include "platform/profile.h"
#include "search/findopti.h"
#include "testutil/testutil.h"

using testutil::TempDir;
namespace fs = std::filesystem;

namespace {

std::string FakeLib(int version) {
    const char* bin = std::getenv("KORVEL_BINARY_DIR");
    return std::string(bin ? bin : ".") + "/libfakearc" + std::to_string(version) + ".so";
}

class ArcTest : public testing::Test {
protected:
    void SetUp() override {
        SetProgramDir(home.path());
        FlushProfileCache();
        CDLL::SetLibraryDir(libs.path());
        vpFindOption = new CFindOption;
    }
    void TearDown() override {
        delete vpFindOption;
        vpFindOption = nullptr;
    }
    void Install(int version, const char* asName) {
        ASSERT_TRUE(fs::exists(FakeLib(version))) << FakeLib(version);
        fs::copy_file(FakeLib(version), libs / asName, fs::copy_options::overwrite_existing);
    }
    TempDir home, libs;
};

TEST_F(ArcTest, NoLibraryFilesMeansNothingLoadedAndNoPatterns) {
    CFileTransArray a;
    EXPECT_TRUE(a.FInitialize("c:\\work\\"));
    for (int kind = 0; kind < 4; ++kind) {
        ASSERT_NE(nullptr, a.DllArray().PDll(kind));
        EXPECT_FALSE(a.DllArray().PDll(kind)->FLoaded());
        EXPECT_FALSE(a.DllArray().FActiveAndCheck(kind));
    }
    EXPECT_EQ(nullptr, a.DllArray().PDll(4));
    EXPECT_STREQ("", a.GetSupportArcFileSpec().Data());
}

TEST_F(ArcTest, VersionDecidesWhetherALibraryIsKept) {
    struct Case {
        int version;
        bool kept;
    };
    for (const Case c : {Case{44, false}, Case{45, true}}) {
        SCOPED_TRACE(c.version);
        Install(c.version, "UNLHA.DUM");
        CFileTransArray a;
        a.FInitialize("c:\\work");
        EXPECT_EQ(c.kept, a.DllArray().PDll(EXT_LZH)->FLoaded() != 0);
        EXPECT_FALSE(a.DllArray().PDll(EXT_ZIP)->FLoaded()) << "no ZIP library file";
        EXPECT_STREQ(c.kept ? "*.lzh" : "", a.GetSupportArcFileSpec().Data());
    }
}

TEST_F(ArcTest, OfferedKindsFollowTheOptions) {
    Install(45, "UNLHA.DUM");
    Install(45, "UNZIP.DUM");
    Install(45, "UNARJ.DUM"); // ARJ has no entry points and never loads
    CFileTransArray a;
    a.FInitialize("c:\\work");
    EXPECT_STREQ("*.lzh;*.zip", a.GetSupportArcFileSpec().Data());
    EXPECT_FALSE(a.DllArray().PDll(EXT_ARJ)->FLoaded());
    vpFindOption->fFTZip = 0;
    EXPECT_STREQ("*.lzh", a.GetSupportArcFileSpec().Data());
    vpFindOption->fFTLha = 0;
    EXPECT_STREQ("", a.GetSupportArcFileSpec().Data());
}

TEST_F(ArcTest, LaterInitialisationKeepsTheFirstWorkDirectory) {
    CFileTransArray a;
    a.FInitialize("c:\\first\\");
    a.FInitialize("c:\\second");
    EXPECT_STREQ("c:\\first", a.DllArray().PDll(EXT_LZH)->m_strWorkPath.Data());
    EXPECT_EQ(4, a.DllArray().GetSize());
}

TEST_F(ArcTest, LoadedBindingListsMembers) {
    Install(45, "UNLHA.DUM");
    CDLLArc b;
    ASSERT_TRUE(b.FInitialize(EXT_LZH, "c:\\work", 1));
    b.m_fileSrc = "c:\\a.lzh";
    ASSERT_TRUE(b.FFirst("*.*", TRUE));
    EXPECT_EQ("docs\\read.txt", b.m_FindData.name);
    EXPECT_EQ(0x20, b.m_FindData.attrib);
    EXPECT_EQ(1234u, b.m_FindData.size);
    EXPECT_EQ(0x2A21, b.m_FindData.wrDate);
    EXPECT_EQ(0x5000, b.m_FindData.wrTime);
    ASSERT_TRUE(b.FNext());
    EXPECT_EQ("sub", b.m_FindData.name);
    EXPECT_EQ(0x10, b.m_FindData.attrib);
    EXPECT_FALSE(b.FNext());
    EXPECT_EQ(0u, b.m_hArc);
    b.FreeLib();
    EXPECT_FALSE(b.FLoaded());
    EXPECT_TRUE(b.FActiveUpdate()) << "loads again with the kind and path kept";
}

TEST_F(ArcTest, KindsFromExtensions) {
    struct Case {
        const char* ext;
        EXT_TYPE kind;
    };
    const Case cases[] = {{"lzh", EXT_LZH}, {"ZIP", EXT_ZIP}, {"Arj", EXT_ARJ}, {"doc", EXT_DOC},
                          {"txt", EXT_NONE}, {"", EXT_NONE},  {"zipper", EXT_NONE}};
    for (const Case& c : cases) EXPECT_EQ(c.kind, CFileTransArray::ExtFromSzExt(c.ext)) << c.ext;
}

TEST_F(ArcTest, EveryFileIsSearchedAsItself) {
    Install(45, "UNLHA.DUM");
    CFileTransArray* saved = vpFileTransArray;
    CFileTransArray a;
    a.FInitialize("c:\\work");
    vpFileTransArray = &a;
    CFileTransForSearch s;
    TransData td;
    s.Initialize(td, FALSE, TRUE);
    for (const char* path : {"c:\\data\\pack.lzh", "c:\\data\\x.zip", "c:\\data\\note.txt"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(a.FSupportExt(CDFile(path).GetBufferExtention(), 1));
        CDFile walk(path);
        td.m_pWalkFile = &walk;
        ASSERT_TRUE(s.FFirst(td));
        EXPECT_FALSE(td.m_fConverted);
        EXPECT_STREQ("c:\\data\\", td.m_file.m_strPath.Data());
        EXPECT_FALSE(s.FNext(td)) << "one pass per file";
    }
    vpFileTransArray = saved;
}

} // namespace
