// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "files/dfile.h"
#include "platform/archive.h"
#include "testutil/testutil.h"

using testutil::sj;

namespace {

using testutil::Str;

// The answer for a drive that is absent or not valid. It is a char, like the values it is compared
// with.
const char NONE = (char)0xFF;

} // namespace

TEST(CDFile, Accessors) {
    struct Case {
        std::string path;
        std::string name, pathPart, pathName, dir, abs, ext;
        char drvName, drvNum;
        int drvLen, pathLen, subDirs;
        bool exDrv, exDir, exAbsDir, exName;
    };
    // 表 and ソ end in the byte 0x5C, the backslash code.
    const std::string hyo = sj("表"), so = sj("ソ");
    const Case cases[] = {
        {R"(c:\work\a.txt)", "a.txt", R"(c:\work\)", R"(c:\work)", R"(\work\)", R"(c:\work\)", "txt",
         'c', 2, 2, 8, 2, true, true, true, true},
        {R"(c:\)", "", R"(c:\)", R"(c:\)", R"(\)", R"(c:\)", "", 'c', 2, 2, 3, 1, true, true, true, false},
        {R"(c:\a\)", "", R"(c:\a\)", R"(c:\a)", R"(\a\)", R"(c:\a\)", "", 'c', 2, 2, 5, 2, true, true, true, false},
        // A dot in a directory counts when the name has none.
        {R"(c:\ver1.2\readme)", "readme", R"(c:\ver1.2\)", R"(c:\ver1.2)", R"(\ver1.2\)", R"(c:\ver1.2\)",
         R"(2\readme)", 'c', 2, 2, 10, 2, true, true, true, true},
        {R"(c:\work\readme)", "readme", R"(c:\work\)", R"(c:\work)", R"(\work\)", R"(c:\work\)", "",
         'c', 2, 2, 8, 2, true, true, true, true},
        {R"(work\a.txt)", "a.txt", R"(work\)", "work", R"(work\)", "", "txt", NONE, NONE, 0, 5, 1,
         false, true, false, true},
        {R"(\work\a.txt)", "a.txt", R"(\work\)", R"(\work)", R"(\work\)", "", "txt", NONE, NONE, 0, 6, 2,
         false, true, true, true},
        {"D:a.txt", "D:a.txt", "", "", "", "", "txt", 'D', 3, 2, 0, 0, true, false, false, true},
        {"c:", "c:", "", "", "", "", "", 'c', 2, 2, 0, 0, true, false, false, false},
        {"", "", "", "", "", "", "", NONE, NONE, 0, 0, 0, false, false, false, false},
        // Trail bytes with the backslash code are no separators.
        {"c:\\" + hyo + "\\" + so + ".txt", so + ".txt", "c:\\" + hyo + "\\", "c:\\" + hyo, "\\" + hyo + "\\",
         "c:\\" + hyo + "\\", "txt", 'c', 2, 2, 5, 2, true, true, true, true},
        {"c:\\work\\" + hyo, hyo, R"(c:\work\)", R"(c:\work)", R"(\work\)", R"(c:\work\)", "", 'c', 2, 2, 8, 2,
         true, true, true, true},
    };
    for (const Case& c : cases) {
        CDFile f(c.path.c_str());
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.name, Str(f.GetName()));
        EXPECT_EQ(c.pathPart, Str(f.GetPath()));
        EXPECT_EQ(c.pathName, Str(f.GetPathName()));
        EXPECT_EQ(c.dir, Str(f.GetDir()));
        EXPECT_EQ(c.abs, Str(f.GetAbsPath()));
        EXPECT_EQ(c.ext, std::string(f.GetBufferExtention()));
        EXPECT_EQ(c.drvName, f.GetDrvName());
        EXPECT_EQ(c.drvNum, f.GetDrvNum());
        EXPECT_EQ(c.drvLen, f.GetDrvLen());
        EXPECT_EQ(c.pathLen, f.GetPathLen());
        EXPECT_EQ(c.subDirs, f.CountSubDir());
        EXPECT_EQ(c.exDrv, (bool)f.FExistDrv());
        EXPECT_EQ(c.exDir, (bool)f.FExistDir());
        EXPECT_EQ(c.exAbsDir, (bool)f.FExistAbsDir());
        EXPECT_EQ(c.exName, (bool)f.FExistName());
    }
}

TEST(CDFile, ExtensionPointsIntoThePath) {
    CDFile f(R"(c:\work\a.txt)");
    // Index 10 of c:\work\a.txt is the t after the dot. The result is a pointer into m_strPath and
    // not a copy, so it depends on that string staying as it is.
    EXPECT_EQ(f.m_strPath.Data() + 10, f.GetBufferExtention());
}

TEST(CDFile, SettersRebuildThePath) {
    const std::string hyo = sj("表");
    enum Op { DRV, PATH, NAME };
    struct Case {
        std::string path;
        Op op;
        std::string arg;
        char drv;
        std::string want;
    };
    // A drive is a letter, kept in the case given, or a number counted from 0, which gives a
    // capital: 3 makes D:. Anything else, such as ? or 26, leaves the path alone. SetPath adds a
    // missing backslash and keeps the name, and an empty path leaves the bare name. SetName
    // replaces only what follows the last separator.
    const Case cases[] = {
        {R"(c:\a.txt)", DRV, "", 'd', R"(d:\a.txt)"},
        {R"(\a.txt)", DRV, "", 3, R"(D:\a.txt)"},
        {"a.txt", DRV, "", 'x', "x:a.txt"},
        {R"(c:\a.txt)", DRV, "", '?', R"(c:\a.txt)"},
        {R"(c:\a.txt)", DRV, "", 26, R"(c:\a.txt)"},
        {R"(c:\old\a.txt)", PATH, R"(d:\new)", 0, R"(d:\new\a.txt)"},
        {R"(c:\old\a.txt)", PATH, R"(d:\new\)", 0, R"(d:\new\a.txt)"},
        {"a.txt", PATH, R"(c:\)", 0, R"(c:\a.txt)"},
        {R"(c:\old\a.txt)", PATH, "", 0, "a.txt"},
        {R"(c:\old\)", PATH, R"(d:\x)", 0, R"(d:\x\)"},
        {"a.txt", PATH, "c:\\" + hyo, 0, "c:\\" + hyo + "\\a.txt"},
        {R"(c:\work\a.txt)", NAME, "b.doc", 0, R"(c:\work\b.doc)"},
        {R"(c:\work\)", NAME, "b.doc", 0, R"(c:\work\b.doc)"},
        {"a.txt", NAME, "b", 0, "b"},
    };
    for (const Case& c : cases) {
        CDFile f(c.path.c_str());
        if (c.op == DRV) f.SetDrv(c.drv);
        if (c.op == PATH) f.SetPath(c.arg.c_str());
        if (c.op == NAME) f.SetName(c.arg.c_str());
        EXPECT_EQ(c.want, Str(f.m_strPath)) << c.path << " " << c.op << " " << c.arg;
    }
}

TEST(CDFile, AssignmentCopyAndArchiveForm) {
    CDFile a(R"(c:\work\a.txt)");
    CDFile b(a);
    CDFile c;
    c = a;
    // Changing a after both copies were made shows that b and c hold their own strings.
    a.SetName("b.txt");
    EXPECT_EQ(R"(c:\work\a.txt)", Str(b.m_strPath));
    EXPECT_EQ(R"(c:\work\a.txt)", Str(c.m_strPath));
    c = CDString("x");
    EXPECT_EQ("x", Str(c.m_strPath));

    CArchive out;
    a.Serialize(out);
    // The archive form is one length byte and the 13 bytes of c:\work\b.txt, with no closing zero.
    // The same Serialize writes or reads, depending on how the archive was made.
    ASSERT_EQ(1u + 13u, out.Buffer().size());
    EXPECT_EQ(13, out.Buffer()[0]);
    CArchive in(out.Buffer().data(), out.Buffer().size());
    CDFile d;
    d.Serialize(in);
    EXPECT_EQ(R"(c:\work\b.txt)", Str(d.m_strPath));
    EXPECT_EQ(0u, in.Remaining());
}

TEST(DrivePaths, DriveNamesAndNumbers) {
    struct Case { char in, name, num; };
    // In ASCII, @ comes just before A and [ just after Z, and 26 is one past the last drive
    // number, so the limits are tried from outside. Letters keep their case in the name but share
    // a number: c and C both give 2.
    const Case cases[] = {
        {0, 'A', 0}, {2, 'C', 2}, {25, 'Z', 25}, {26, NONE, NONE}, {'c', 'c', 2}, {'C', 'C', 2},
        {'z', 'z', 25}, {'1', NONE, NONE}, {'@', NONE, NONE}, {'[', NONE, NONE}, {NONE, NONE, NONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.name, ToDrvName(c.in)) << (int)c.in;
        EXPECT_EQ(c.num, ToDrvNum(c.in)) << (int)c.in;
    }
}

TEST(DrivePaths, TrailingBackslashes) {
    const std::string hyo = sj("表");
    struct Case { std::string in, added, removed; };
    // Adding leaves an empty string empty, so that having no path does not turn into the root.
    // Removing spares the root of a drive, c:\, but makes a lone backslash an empty string.
    const Case cases[] = {
        {"", "", ""},
        {"c:", "c:\\", "c:"},
        {R"(c:\)", R"(c:\)", R"(c:\)"},
        {R"(c:\a)", R"(c:\a\)", R"(c:\a)"},
        {R"(c:\a\)", R"(c:\a\)", R"(c:\a)"},
        {R"(\)", R"(\)", ""},
        {"c:\\" + hyo, "c:\\" + hyo + "\\", "c:\\" + hyo},
        {"c:\\" + hyo + "\\", "c:\\" + hyo + "\\", "c:\\" + hyo},
    };
    for (const Case& c : cases) {
        CString s(c.in);
        AddLastBackSlash(s);
        EXPECT_EQ(c.added, s.str()) << c.in;
        s = c.in.c_str();
        RemoveLastBackSlash(s);
        EXPECT_EQ(c.removed, s.str()) << c.in;

        CDString d(c.in.c_str());
        AddLastBackSlash(d);
        EXPECT_EQ(c.added, Str(d)) << c.in;
        d = c.in.c_str();
        RemoveLastBackSlash(d);
        EXPECT_EQ(c.removed, Str(d)) << c.in;
    }
}

// A double-byte character is passed as one value with its first byte in the high half. 0x955C is
// therefore valid, although its low byte alone is the backslash, which is refused.
TEST(FileKinds, ValidNameCharacters) {
    for (char ch : std::string("\",./\\[];:=| ")) EXPECT_FALSE(FValidChar((BYTE)ch)) << ch;
    for (WORD w : {(WORD)'a', (WORD)'Z', (WORD)'0', (WORD)'_', (WORD)'-', (WORD)'*', (WORD)'~', (WORD)0xB6,
                   (WORD)0x8140, (WORD)0x955C})
        EXPECT_TRUE(FValidChar(w)) << w;
}

// For programs the first three letters after the last dot decide, in either case, so x.exe1 counts
// and a.ex does not. FIsArcExtention takes the extension without its dot and compares all of it,
// so lzhx and .zip are refused.
TEST(FileKinds, ProgramAndArchiveExtensions) {
    struct Prog { const char* name; bool prog; };
    for (Prog c : {Prog{"setup.exe", true}, Prog{"x.exe1", true}, Prog{"X.COM", true}, Prog{"a.Cmd", true},
                   Prog{"a.b.exe", true}, Prog{"exe.txt", false}, Prog{"readme", false}, Prog{"a.ex", false},
                   Prog{"a.", false}, Prog{"", false}})
        EXPECT_EQ(c.prog, (bool)FIsProgFile(c.name)) << c.name;

    struct Arc { const char* ext; bool arc; };
    for (Arc c : {Arc{"lzh", true}, Arc{"ZIP", true}, Arc{"Arj", true}, Arc{"doc", false}, Arc{"lzhx", false},
                  Arc{"zi", false}, Arc{"", false}, Arc{".zip", false}})
        EXPECT_EQ(c.arc, (bool)FIsArcExtention(c.ext)) << c.ext;
    EXPECT_STREQ("lzh", szEXT_TYPE[0]);
    EXPECT_STREQ("doc", szEXT_TYPE[3]);
}
