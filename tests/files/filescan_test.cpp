// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "files/dfile.h"
#include "platform/drivemap.h"
#include "platform/dostime.h"
#include "testutil/testutil.h"

using testutil::sj;
namespace fs = std::filesystem;

namespace {

using testutil::Str;

// Document types for these tests: the extensions doc and kvd.
class InjectedDocTypes : public ::testing::Test {
protected:
    // The document class now depends on these two extensions and not on the types the desktop
    // knows.
    void SetUp() override {
        SetDocTypeLookup([](const std::string& ext) { return ext == "doc" || ext == "kvd"; });
    }
    // An empty lookup brings the desktop registry back, so later tests do not see the injected
    // types.
    void TearDown() override { SetDocTypeLookup({}); }
};

FIND_DATA Entry(const std::string& name, BYTE attrib) {
    FIND_DATA fd;
    fd.name = name;
    fd.attrib = attrib;
    return fd;
}

} // namespace

using ScanFilter = InjectedDocTypes;

TEST_F(ScanFilter, AttributeClasses) {
    const WORD SYS = CFindAttrs::CLASS_SYSTEM, HID = CFindAttrs::CLASS_HIDDEN, PRG = CFindAttrs::CLASS_PROGRAM,
               DOC = CFindAttrs::CLASS_DOCUMENT, OTH = CFindAttrs::CLASS_OTHER;
    const BYTE A = DOSATTR_ARCHIVE, H = DOSATTR_HIDDEN, S = DOSATTR_SYSTEM;
    struct Case { const char* name; BYTE attrib; WORD classes; bool pass; };
    // The pattern *.* admits a file only if its class is wanted, while a match with *.txt passes
    // at once, which is why the hidden a.txt gets through. The hidden b.doc fails without the
    // hidden class, even with the document class given. A program does not fall back to the other
    // class: setup.com fails with DOC and OTH.
    const Case cases[] = {
        // A specific pattern (*.txt) passes the entry without class rules.
        {"a.txt", A | H, PRG | DOC | OTH, true},
        {"b.doc", A | H, PRG | DOC | OTH, false},
        {"b.doc", A | H, HID | DOC, true},
        // System entries: only the system class decides.
        {"setup.exe", A | S, SYS, true},
        {"setup.exe", A | S, PRG, false},
        {"b.doc", A | S, SYS | DOC, true},
        {"b.doc", A | S, DOC, false},
        // Program, document, other.
        {"setup.exe", A, PRG, true},
        {"setup.com", A, DOC | OTH, false},
        {"setup.exe", A, PRG | DOC | OTH, true},
        {"b.doc", A, DOC, true},
        {"b.doc", A, OTH, false},
        {"b.doc", A, PRG, false},
        {"b.kvd", A, DOC | OTH, true},
        {"readme.xyz", A, OTH, true},
        {"readme.xyz", A, DOC, false},
        {"readme.xyz", A, PRG, false},
        {"readme", A, DOC | OTH, true},
        {"readme", A, PRG | OTH, true},
        // No classes: everything the patterns let through.
        {"b.doc", A | H, 0, true},
        {"setup.exe", A | S, 0, true},
    };
    for (const Case& c : cases) {
        CFileScan scan;
        scan.FInitialize(c.classes, "*.*;*.txt", 0, 0, FALSE);
        FIND_DATA fd = Entry(c.name, c.attrib);
        EXPECT_EQ(c.pass, (bool)scan.FCheckAttrsMatch(&fd)) << c.name << " attr " << (int)c.attrib << " classes "
                                                            << c.classes;
        // The form without an argument checks the scanner's own record and must give the same
        // answer.
        scan.m_FindData = fd;
        EXPECT_EQ(c.pass, (bool)scan.FCheckAttrsMatch()) << c.name;
    }
}

TEST_F(ScanFilter, NamesAttributesAndDirectories) {
    struct Case { const char* name; BYTE attrib; bool files; const char* patterns; bool pass; };
    const Case cases[] = {
        {"a.txt", DOSATTR_ARCHIVE, true, "*.*", true},
        {"a.txt", DOSATTR_READONLY, true, "*.*", true},
        {"a.txt", 0, true, "*.*", false},                       // not even the archive bit
        {".profile", DOSATTR_ARCHIVE | DOSATTR_HIDDEN, true, "*.*", false},
        {"sub", DOSATTR_DIRECTORY, true, "*.*", false},         // files only
        {"a.b.c", DOSATTR_ARCHIVE, true, "*.*", true},           // only the last dot counts
        {"a.c", DOSATTR_ARCHIVE, true, "*.txt", false},
        // Directories: no pattern, date or class rule.
        {"sub", DOSATTR_DIRECTORY, false, "*.txt", true},
        {"x.y.z", DOSATTR_DIRECTORY, false, "*.*", true},
        {"..", DOSATTR_DIRECTORY, false, "*.*", false},
        {".", DOSATTR_DIRECTORY, false, "*.*", false},
        {"a.txt", DOSATTR_ARCHIVE, false, "*.*", false},
    };
    for (const Case& c : cases) {
        CFileScan scan;
        scan.FInitialize(CFindAttrs::CLASS_OTHER, c.patterns, 0, 0, FALSE);
        // No FFirst runs here, so the test sets the masks by hand. One bit of the need mask is
        // enough, since a.txt passes with only the read-only bit, and a bit of the exclude mask
        // refuses the entry.
        scan.m_Attrs.m_dwAttrNeed = c.files ? 0x27 : 0x10;
        scan.m_Attrs.m_dwAttrExclude = c.files ? 0x10 : 0;
        FIND_DATA fd = Entry(c.name, c.attrib);
        EXPECT_EQ(c.pass, (bool)scan.FCheckAttrsMatch(&fd)) << c.name << (c.files ? " file" : " dir");
    }
}

// Dot-names are hidden on the host: they take part, files and folders,
// only when the hidden class is asked for, also in a search without keyword
// (which applies no other class); the hidden class alone takes hidden files
// of every kind. "." and ".." never take part.
TEST_F(ScanFilter, DotNamesTakePartWithTheHiddenClass) {
    const WORD HID = CFindAttrs::CLASS_HIDDEN, DOC = CFindAttrs::CLASS_DOCUMENT, OTH = CFindAttrs::CLASS_OTHER;
    const BYTE AH = DOSATTR_ARCHIVE | DOSATTR_HIDDEN, DH = DOSATTR_DIRECTORY | DOSATTR_HIDDEN;
    struct Case { const char* name; BYTE attrib; WORD classes; BOOL nameOnly; bool pass; };
    const Case cases[] = {
        {".hidden.txt", AH, DOC | OTH, FALSE, false},
        {".hidden.txt", AH, HID, FALSE, true},
        {".hidden.txt", AH, HID | OTH, FALSE, true},
        {".b.doc", AH, HID | OTH, FALSE, false}, // a document, and documents are not asked for
        {".b.doc", AH, HID, FALSE, true},
        {"plain.txt", DOSATTR_ARCHIVE, HID, FALSE, false}, // hidden files only
        {".hidden.txt", AH, HID, TRUE, true},
        {".hidden.txt", AH, DOC | OTH, TRUE, false},
        {".hdir", DH, HID, FALSE, true},
        {".hdir", DH, OTH, FALSE, false},
        {".hdir", DH, HID, TRUE, true},
        {"..", DH, HID, FALSE, false},
        {".", DH, HID, FALSE, false},
    };
    for (const Case& c : cases) {
        CFileScan scan;
        scan.FInitialize(c.classes, "*.*", 0, 0, c.nameOnly);
        scan.BeginPass((c.attrib & DOSATTR_DIRECTORY) ? FALSE : TRUE);
        FIND_DATA fd = Entry(c.name, c.attrib);
        EXPECT_EQ(c.pass, (bool)scan.FCheckAttrsMatch(&fd))
            << c.name << " classes " << c.classes << (c.nameOnly ? " name only" : "");
    }
}

TEST_F(ScanFilter, DateWindow) {
    const TIME32 t = MakeLocalTime(2020, 5, 10, 12, 0, 0);
    ASSERT_NE(-1, t);
    FIND_DATA fd = Entry("a.txt", DOSATTR_ARCHIVE);
    // DOS times count in steps of two seconds. Noon exactly comes back unchanged for that reason,
    // and t - 2 and t + 2 are the nearest times that can be told apart from it.
    TimeToDosDateTime(t, fd.wrDate, fd.wrTime);
    ASSERT_EQ(t, DosDateTimeToTime(fd.wrDate, fd.wrTime));
    struct Case { TIME32 from, to; bool pass; };
    const Case cases[] = {
        {t, t, true},             // both ends inclusive
        {t - 100, t + 100, true},
        {t + 2, t + 100, false},
        {t - 100, t - 2, false},
        {0, t - 2, true},         // one end alone filters nothing
        {t + 2, 0, true},
        {0, 0, true},
    };
    for (const Case& c : cases) {
        CFileScan scan;
        scan.FInitialize(0, "*.*", c.from, c.to, TRUE);
        EXPECT_EQ(c.pass, (bool)scan.FCheckAttrsMatch(&fd)) << c.from - t << " .. " << c.to - t;
    }
    // Directories ignore the window.
    CFileScan scan;
    // This window starts after the date of the entry, so the same entry as a file would fail.
    scan.FInitialize(0, "*.*", t + 2, t + 100, TRUE);
    fd.attrib = DOSATTR_DIRECTORY;
    scan.m_Attrs.m_dwAttrNeed = 0x10;
    EXPECT_TRUE(scan.FCheckAttrsMatch(&fd));
}

// A real tree, mapped as drive c.
class ScanTree : public InjectedDocTypes {
protected:
    void SetUp() override {
        InjectedDocTypes::SetUp();
        SetDriveMap({{2, m_dir.path()}});
        for (const char* name : {"a.txt", "b.doc", "setup.exe", "readme", "x.y.z", ".hid", "sub/c.txt", "sub/d.doc"})
            testutil::writeFile(m_dir / name, "text\n");
        testutil::writeFile(m_dir / "表.txt", "text\n");
        fs::create_directory(m_dir / "empty");
        // The fifo, .hid and the two links to directories are left out of the listings, while
        // alink.txt, a link to a file, is listed. If loop or sub/up were entered, Walk would come
        // back to folders it is already in.
        ASSERT_EQ(0, mkfifo((m_dir / "fifo.txt").c_str(), 0600));
        fs::create_symlink("a.txt", m_dir / "alink.txt");
        fs::create_directory_symlink(m_dir.path(), m_dir / "loop");
        fs::create_directory_symlink("..", m_dir / "sub/up");
    }
    void TearDown() override {
        SetDriveMap({{2, "/"}});
        InjectedDocTypes::TearDown();
    }

    // Every file below dir, walked with one scanner whose find record is kept
    // around each descent.
    void Walk(CFileScan& scan, const std::string& dir, std::vector<std::string>& out) {
        const std::string pattern = dir + "\\*.*";
        for (BOOL more = scan.FFirst(pattern.c_str(), TRUE); more; more = scan.FNext())
            out.push_back(dir + "\\" + scan.m_FindData.name);
        for (BOOL more = scan.FFirst(pattern.c_str(), FALSE); more; more = scan.FNext()) {
            // The descent uses the same scanner and overwrites m_FindData, the record from which
            // FNext goes on. Without this copy the loop would not continue in its own folder after
            // the return.
            FIND_DATA saved = scan.m_FindData;
            Walk(scan, dir + "\\" + saved.name, out);
            scan.m_FindData = saved;
        }
    }

    std::vector<std::string> List(CFileScan& scan, const char* pattern, BOOL files) {
        std::vector<std::string> names;
        for (BOOL more = scan.FFirst(pattern, files); more; more = scan.FNext()) names.push_back(scan.m_FindData.name);
        // A folder gives its entries in no fixed order, so the names are sorted by their bytes, as
        // the expected lists are.
        std::sort(names.begin(), names.end());
        return names;
    }

    testutil::TempDir m_dir;
};

TEST_F(ScanTree, ListsFilesAndDirectoriesThatPass) {
    CFileScan scan;
    scan.FInitialize(0, "*.*", 0, 0, FALSE);
    using V = std::vector<std::string>;
    V files = {"a.txt", "alink.txt", "b.doc", "readme", "setup.exe", "x.y.z", sj("表.txt")};
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, List(scan, R"(c:\*.*)", TRUE));
    EXPECT_EQ((V{"empty", "sub"}), List(scan, R"(c:\*.*)", FALSE));
    // FFirst sets the masks anew on each call: 0x10 is needed after a directory scan, while the
    // file scan below needs 0x27 and excludes 0x10.
    EXPECT_EQ(0x10u, scan.m_Attrs.m_dwAttrNeed);
    EXPECT_EQ(V{}, List(scan, R"(c:\empty\*.*)", TRUE));
    // A missing folder looks like an empty one to the caller: the listing has no entries and no
    // error is reported.
    EXPECT_EQ(V{}, List(scan, R"(c:\nothing\*.*)", TRUE));
    // The find service's own pattern narrows the listing first.
    EXPECT_EQ((V{"a.txt", "alink.txt"}), List(scan, R"(c:\a*.*)", TRUE));
    EXPECT_EQ(0x27u, scan.m_Attrs.m_dwAttrNeed);
    EXPECT_EQ(0x10u, scan.m_Attrs.m_dwAttrExclude);
}

// The find service and the scanner's matcher take the same names, so a walk
// over the disk and a narrowing walk over a result agree.
TEST(FindServiceAndScanner, AgreeOnEveryNameAndPattern) {
    testutil::TempDir dir;
    SetDriveMap({{2, dir.path()}});
    const std::vector<std::string> names = {
        "ab.txt", "axb.txt", "a.txt", "abc.txt", "acc.txt", "b.doc", "d.", "readme", "a.tar.gz", "jquery.min.js",
        "report.2024.txt", "v1.2.3", "A.TXT2", sj("表.txt"), sj("表示.txt"), sj("ｶﾅ.doc"), sj("ソ.txt"),
        sj("ヂ.txt")};
    for (const std::string& n : names) {
        std::string host;
        ASSERT_TRUE(DosToHost("c:\\" + n, host)) << n;
        testutil::writeFile(host, "x");
    }
    using V = std::vector<std::string>;
    struct Case { std::string pattern; V want; };
    // The last dot splits a name in two and each part is matched by itself. a*b.txt takes a.txt,
    // because the star runs up to the dot and the b behind it is never compared. A question mark
    // needs exactly one byte, so ?.txt does not take ab.txt. The pattern * has no dot and takes
    // only readme, the one name without a dot.
    const std::vector<Case> cases = {
        // "*" passes over the rest of its part up to the dot.
        {"a*b.txt", {"ab.txt", "axb.txt", "a.txt", "abc.txt", "acc.txt"}},
        {"*.*t", names},  // the second "*" has no dot behind it: the "t" is never reached
        // "?" is one byte, so "??" takes a double-byte character; a letter
        // never matches the trail byte of one (ヂ is 0x83 0x61).
        {"?.txt", {"a.txt"}},
        {"??.txt", {"ab.txt", sj("表.txt"), sj("ソ.txt"), sj("ヂ.txt")}},
        {"?a.txt", {}},
        {sj("表??.txt"), {sj("表示.txt")}},
        {sj("表?.txt"), {}},
        // Only the last dot counts as a dot.
        {"*.*", names},
        {"*.txt", {"ab.txt", "axb.txt", "a.txt", "abc.txt", "acc.txt", "report.2024.txt", sj("表.txt"),
                   sj("表示.txt"), sj("ソ.txt"), sj("ヂ.txt")}},
        {"*.gz", {"a.tar.gz"}},
        {"*.tar.gz", {"a.tar.gz"}},
        {"jquery*.js", {"jquery.min.js"}},
        {"jquery.*", {}},  // the name part is "jquery.min"
        {"v1.2.?", {"v1.2.3"}},
        {"*", {"readme"}},
        {"*.TXT?", {"A.TXT2"}},
        {"readme", {"readme"}},
    };
    for (const Case& c : cases) {
        V listed;
        FIND_DATA fd;
        // 0x37 joins the two masks of the scanner, 0x27 and 0x10. The record fd carries the
        // position of the search from one call to the next.
        for (bool ok = DosFindFirst("c:\\" + c.pattern, 0x37, fd); ok; ok = DosFindNext(fd)) listed.push_back(fd.name);
        std::sort(listed.begin(), listed.end());
        V want = c.want;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, listed) << c.pattern;
        // The scanner's matcher on the same names (it takes the lower-case
        // pattern the program stores).
        std::string low = c.pattern;
        // The pattern *.TXT? becomes *.txt? here and must still take A.TXT2, so FMatchName has to
        // ignore the case of the name.
        for (char& ch : low)
            if (ch >= 'A' && ch <= 'Z') ch = char(ch + 32);
        CDFileSpec spec(low.c_str());
        V matched;
        for (const std::string& n : names)
            if (spec.FMatchName(n.c_str())) matched.push_back(n);
        std::sort(matched.begin(), matched.end());
        EXPECT_EQ(listed, matched) << c.pattern;
    }
    // The directories pass enters folders whose names have several dots.
    std::filesystem::create_directory(dir / "v2.0.1");
    FIND_DATA fd;
    // The files made above are passed over, so the first entry found is already the folder.
    ASSERT_TRUE(DosFindFirst(R"(c:\*.*)", unsigned(DOSATTR_DIRECTORY) | DOSFIND_DIRS_ONLY, fd));
    EXPECT_EQ("v2.0.1", fd.name);
    SetDriveMap({{2, "/"}});
}

TEST_F(ScanTree, ClassesAndPatternsFilterTheListing) {
    using V = std::vector<std::string>;
    struct Case { WORD classes; const char* patterns; V want; };
    // Classes count only for names that come in through *.*. The last row has no such pattern, so
    // its program class has no effect and b.doc is listed.
    const Case cases[] = {
        {CFindAttrs::CLASS_PROGRAM, "*.*", {"setup.exe"}},
        {CFindAttrs::CLASS_DOCUMENT, "*.*", {"b.doc"}},
        {CFindAttrs::CLASS_OTHER, "*.*", {"a.txt", "alink.txt", "readme", "x.y.z", sj("表.txt")}},
        {CFindAttrs::CLASS_PROGRAM, "*.*;*.txt", {"a.txt", "alink.txt", "setup.exe", sj("表.txt")}},
        {CFindAttrs::CLASS_PROGRAM, "*.doc;*.txt", {"a.txt", "alink.txt", "b.doc", sj("表.txt")}},
    };
    for (const Case& c : cases) {
        CFileScan scan;
        scan.FInitialize(c.classes, c.patterns, 0, 0, FALSE);
        V want = c.want;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, List(scan, R"(c:\*.*)", TRUE)) << c.classes << " " << c.patterns;
    }
}

TEST_F(ScanTree, HiddenFilesAndFoldersAreWalkedWithTheHiddenClass) {
    testutil::writeFile(m_dir / ".hidden.txt", "x");
    testutil::writeFile(m_dir / ".hdir/in.txt", "x");
    testutil::writeFile(m_dir / ".hdir/.deeper.txt", "x");
    using V = std::vector<std::string>;
    struct Case { WORD classes; V want; };
    const V others = {R"(c:\a.txt)", R"(c:\alink.txt)", R"(c:\readme)", R"(c:\x.y.z)", R"(c:\sub\c.txt)",
                      "c:\\" + sj("表.txt")};
    const V hidden = {R"(c:\.hid)", R"(c:\.hidden.txt)", R"(c:\.hdir\.deeper.txt)"};
    V both = others;
    both.insert(both.end(), hidden.begin(), hidden.end());
    both.push_back(R"(c:\.hdir\in.txt)");
    const Case cases[] = {
        {CFindAttrs::CLASS_OTHER, others},
        {CFindAttrs::CLASS_HIDDEN, hidden},
        {CFindAttrs::CLASS_HIDDEN | CFindAttrs::CLASS_OTHER, both},
    };
    for (const Case& c : cases) {
        CFileScan scan;
        scan.FInitialize(c.classes, "*.*", 0, 0, FALSE);
        V files;
        Walk(scan, "c:", files);
        std::sort(files.begin(), files.end());
        V want = c.want;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, files) << c.classes;
    }
}

TEST_F(ScanTree, OneScannerWalksTheWholeTree) {
    CFileScan scan;
    // The pattern limits the files but not the descent: sub does not match *.txt and is entered
    // all the same, which is how c.txt is found.
    scan.FInitialize(0, "*.txt", 0, 0, FALSE);
    std::vector<std::string> files;
    Walk(scan, "c:", files);
    std::sort(files.begin(), files.end());
    std::vector<std::string> want = {R"(c:\a.txt)", R"(c:\alink.txt)", R"(c:\sub\c.txt)", "c:\\" + sj("表.txt")};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, files);
}

TEST_F(ScanTree, CurrentDriveAndDirectory) {
    char saved[4096];
    ASSERT_NE(nullptr, getcwd(saved, sizeof saved));
    // The destructor runs even when an ASSERT leaves the test early, so the process does not stay
    // in the temporary folder. It also runs before TearDown.
    struct Restore {
        const char* dir;
        ~Restore() { EXPECT_EQ(0, chdir(dir)); }
    } restore{saved};

    ASSERT_TRUE(SetCurrentPath(R"(c:\sub\)"));
    EXPECT_EQ(2, GetCurrentDrive());
    // The path comes back with its closing backslash, and the drive can be given as a letter or as
    // a number.
    EXPECT_EQ(R"(c:\sub\)", Str(GetCurrentPath()));
    EXPECT_EQ(R"(c:\sub\)", Str(GetCurrentPath('c')));
    EXPECT_EQ(R"(c:\sub\)", Str(GetCurrentPath(2)));
    EXPECT_EQ("", Str(GetCurrentPath('q')));       // not mapped
    EXPECT_EQ(fs::path(m_dir / "sub"), fs::current_path());

    struct Case { const char* path; bool exists; };
    // CheckPath wants a directory with its drive: c:\a.txt is a file and \empty names no drive, so
    // both fail. Asking must not move the current directory, which the second check confirms after
    // each path.
    for (Case c : {Case{R"(c:\empty)", true}, Case{R"(c:\empty\)", true}, Case{R"(c:\)", true},
                   Case{R"(c:\nothing)", false}, Case{R"(c:\a.txt)", false}, Case{"empty", false},
                   Case{R"(\empty)", false}, Case{R"(q:\)", false}}) {
        EXPECT_EQ(c.exists, (bool)CheckPath(c.path)) << c.path;
        EXPECT_EQ(R"(c:\sub\)", Str(GetCurrentPath())) << c.path;
    }

    EXPECT_FALSE(SetCurrentPath("empty"));
    EXPECT_FALSE(SetCurrentPath(R"(c:\nothing)"));
    EXPECT_TRUE(SetCurrentPath(R"(c:\)"));
    EXPECT_EQ(R"(c:\)", Str(GetCurrentPath()));
    EXPECT_TRUE(SetCurrentDrive('c'));
    EXPECT_FALSE(SetCurrentDrive('?'));
}

TEST_F(ScanTree, FileExistence) {
    struct Case { const char* path; bool exists; };
    // FExistFile also says yes to a directory, and it finds a.txt when asked for A.TXT.
    for (Case c : {Case{R"(c:\a.txt)", true}, Case{R"(c:\sub)", true}, Case{R"(c:\sub\c.txt)", true},
                   Case{R"(c:\A.TXT)", true}, Case{R"(c:\b.txt)", false}, Case{"", false}})
        EXPECT_EQ(c.exists, (bool)CDFile(c.path).FExistFile()) << c.path;

    CDFile f(R"(c:\sub\C.TXT)");
    ASSERT_TRUE(f.Open(CFile::modeRead | CFile::shareDenyWrite));
    // The file has five bytes, so Read returns 5 although 16 were asked for, and the zeroed buffer
    // closes the string.
    char buf[16] = {};
    EXPECT_EQ(5u, f.Read(buf, sizeof buf));
    EXPECT_STREQ("text\n", buf);
    f.Close();
    CDFile missing(R"(c:\sub\none.txt)");
    CFileException error;
    EXPECT_FALSE(missing.Open(CFile::modeRead, &error));
}
