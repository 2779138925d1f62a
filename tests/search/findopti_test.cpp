// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/findopti.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include "archive/dfilearc.h"
#include "archive/workdir.h"
#include "platform/dosfile.h"
#include "platform/drivemap.h"
#include "platform/uihooks.h"
#include "search/findrun.h"
#include "profile_fixture.h"

namespace {

// Supplies a pretend screen, so that window placement doesn't depend on the machine running the
// tests. The hook reads m_screenW and m_screenH each time it is called, so a test may change them
// at any point before it constructs a CFindOption.
class FindOptionTest : public ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        SetScreenSizeHook([this](int& w, int& h) { w = m_screenW; h = m_screenH; });
    }
    void TearDown() override {
        // The hook captured this, so it has to go before the fixture does; left in place, a later
        // call would reach into a destroyed object.
        SetScreenSizeHook(nullptr);
        ProfileTest::TearDown();
    }
    // The private work folder the options fall back to.
    static std::string DefaultWork() { return DefaultWorkPath().Data(); }
    int m_screenW = 640;
    int m_screenH = 480;
};

// Copies the list into a vector so one EXPECT_EQ checks length, order and contents together.
std::vector<std::string> Items(const CStringArray2& a) {
    std::vector<std::string> v;
    for (int i = 0; i < a.GetSize(); ++i) v.push_back(a[i].str());
    return v;
}

} // namespace

TEST_F(FindOptionTest, AnEmptyProfileGivesTheDefaults) {
    CFindOption opt;
    struct Field {
        const char* name;
        long value;
        long expected;
    } fields[] = {
        {"fSound", opt.fSound, 1},         {"fToTopWin", opt.fToTopWin, 1},
        {"fIcon", opt.fIcon, 0},           {"fMetaHelp", opt.fMetaHelp, 1},
        {"fNoErrDsp", opt.fNoErrDsp, 0},   {"lReadSize", opt.lReadSize, 20480},
        {"fDir", opt.fDir, 1},             {"fFile", opt.fFile, 1},
        {"OptDispNum", opt.OptDispNum, 1}, {"fDispDoc", opt.fDispDoc, 1},
        {"iLineLen", opt.iLineLen, 128},   {"iMaxLines", opt.iMaxLines, 1000},
        {"fDragServer", opt.fDragServer, 1}, {"fDefTagAuto", opt.fDefTagAuto, 1},
        {"fAlwaysTop", opt.fAlwaysTop, 0}, {"left", opt.left, 76},
        {"top", opt.top, 60},              {"width", opt.width, 487},
        {"hight", opt.hight, 360},         {"fFTLha", opt.fFTLha, 1},
        {"fFTZip", opt.fFTZip, 1},         {"optFTRemain", opt.optFTRemain, 0},
        {"iEncoding", opt.iEncoding, 0},   {"iThreads", opt.iThreads, 0},
        {"iEncoding", opt.iEncoding, 0},   {"fFTTar", opt.fFTTar, 1},
        {"fFT7z", opt.fFT7z, 1},           {"fFTComp", opt.fFTComp, 1},
    };
    for (const Field& f : fields) EXPECT_EQ(f.value, f.expected) << f.name;
    EXPECT_EQ(Items(opt.FindFileEnt), (std::vector<std::string>{"*.txt;*.ini", "*.wri;*.doc", "*.h;*.c;*.cpp"}));
    EXPECT_EQ(Items(opt.ExeParam), (std::vector<std::string>{"HIDEMARU.EXE /J"}));
    EXPECT_EQ(opt.Editer, "");
    EXPECT_FALSE(opt.strFTWorkPath.IsEmpty());
    EXPECT_EQ(opt.strFTWorkPath.str(), DefaultWork());
    EXPECT_EQ(opt.MetaChars.strings[MC_AND], "&&");
    EXPECT_EQ(opt.lFTMaxMember, int64_t(1) << 30);
    EXPECT_EQ(opt.lFTWorkBudget, int64_t(1) << 30);
}

// The profile holds kilobytes while lReadSize holds bytes, so "30" becomes 30 * 1024 = 30720. A
// value out of range isn't clamped to the nearest limit: "31" gives the default of 20 kilobytes,
// as does text that is no number. 4194304 * 1024 is exactly 2^32, which would wrap to 0, so the
// range has to be judged without a 32-bit product.
TEST_F(FindOptionTest, ReadSizeIsCorrectedOutsideOneToThirtyKilobytes) {
    struct Case {
        const char* stored;
        int32_t expected;
    } cases[] = {
        {"1", 1024},       {"20", 20480},     {"30", 30720},  {"31", 20480}, {"0", 20480},
        {"-4", 20480},     {"4194304", 20480}, // would overflow 32 bits in bytes
        {"abc", 20480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Put("FindOption", "iReadSize", c.stored);
        CFindOption opt;
        EXPECT_EQ(opt.lReadSize, c.expected);
    }
}

TEST_F(FindOptionTest, CorrectionsOfDisplayAndLineLength) {
    struct Case {
        const char* stored;
        int16_t expected;
    } cases[] = {{"0", 1}, {"1", 1}, {"2", 2}, {"3", 1}, {"-1", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Replaces what the previous pass's object saved when it was destroyed, so each case
        // starts from its own text.
        Put("FindOption", "OptDispNum", c.stored);
        CFindOption opt;
        EXPECT_EQ(opt.OptDispNum, c.expected);
        opt.iLineLen = 40; // never stored: the next instance has 128 again
    }
    // The encoding: detect, Shift-JIS, or one of the encodings named.
    const Case encodings[] = {{"0", 0}, {"1", 1}, {"6", 6}, {"7", 0}, {"-1", 0}, {"x", 0}};
    for (const Case& c : encodings) {
        SCOPED_TRACE(c.stored);
        Put("FindOption", "iEncoding", c.stored);
        CFindOption opt;
        EXPECT_EQ(opt.iEncoding, c.expected);
    }
    // Threads: the cores, one, or a count up to 64.
    const Case threads[] = {{"0", 0}, {"1", 1}, {"8", 8}, {"64", 64}, {"65", 0}, {"-2", 0}, {"x", 0}};
    for (const Case& c : threads) {
        SCOPED_TRACE(c.stored);
        Put("FindOption", "iThreads", c.stored);
        CFindOption opt;
        EXPECT_EQ(opt.iThreads, c.expected);
    }
    CFindOption opt;
    EXPECT_EQ(opt.iLineLen, 128);
    // Several objects have been saved by now, one of them per display case with iLineLen at 40,
    // and still no key exists.
    EXPECT_EQ(Get("FindOption", "iLineLen"), "<none>");
}

// A stored position is kept while it lies on the screen: 639 is the last column of 640, and 640
// itself is already off. A slightly negative left such as -20 is kept too. Centring uses the
// default size of 487 by 360, giving (640 - 487) / 2 = 76 and (480 - 360) / 2 = 60, with the half
// dropped.
TEST_F(FindOptionTest, WindowPlacementIsCentredWhenOffTheScreen) {
    struct Case {
        int screenW, screenH;
        const char* left;
        const char* top;
        int16_t expectedLeft, expectedTop;
    } cases[] = {
        {640, 480, "5000", "5000", 76, 60},
        {640, 480, "640", "480", 76, 60},
        {640, 480, "639", "479", 639, 479},
        {640, 480, "-20", "0", -20, 0},
        {1024, 768, nullptr, nullptr, 268, 204},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedLeft);
        // A null key deletes the whole section. Without this, the case with no left and top would
        // find the position saved by the object of the case before.
        ASSERT_TRUE(WriteProfileString("KORVEL.INI", "General", nullptr, nullptr));
        if (c.left) Put("General", "left", c.left);
        if (c.top) Put("General", "top", c.top);
        // It also shows that centring ignores the stored width: with 9999 in the formula, left
        // would come out far below zero.
        Put("General", "width", "9999"); // size is taken without checks
        m_screenW = c.screenW;
        m_screenH = c.screenH;
        CFindOption opt;
        EXPECT_EQ(opt.left, c.expectedLeft);
        EXPECT_EQ(opt.top, c.expectedTop);
        EXPECT_EQ(opt.width, 9999);
    }
}

TEST_F(FindOptionTest, EverySettingSurvivesARoundTrip) {
    const std::string work = m_dir.path();
    std::string workDos;
    ASSERT_TRUE(HostToDos(work, workDos));
    {
        CFindOption opt;
        opt.fSound = 0; opt.fToTopWin = 0; opt.fIcon = 1; opt.fMetaHelp = 0; opt.fNoErrDsp = 1;
        opt.lReadSize = 5 * 1024;
        opt.FindFileEnt.RemoveAll();
        opt.FindFileEnt.Add("*.md");
        opt.ExeParam.Add("MIFES.EXE -l");
        opt.Editer = "c:\\tools\\mifes.exe";
        opt.fDir = 0; opt.fFile = 0; opt.OptDispNum = 2; opt.fDispDoc = 0;
        opt.iMaxLines = 50; opt.fDragServer = 0; opt.fDefTagAuto = 0; opt.fAlwaysTop = 1;
        opt.left = 10; opt.top = 20; opt.width = 300; opt.hight = 200;
        opt.fFTLha = 0; opt.fFTZip = 0; opt.optFTRemain = 2; opt.iEncoding = 1;
        opt.iThreads = 3;
        opt.fFTTar = 0; opt.fFT7z = 0; opt.fFTComp = 0;
        opt.lFTMaxMember = int64_t(5) << 32; // past 32 bits
        opt.lFTWorkBudget = int64_t(3) << 32;
        opt.strFTWorkPath = CString(workDos);
        MetaCharsDataIni2(opt.MetaChars);
    }
    EXPECT_EQ(Get("FindOption", "iReadSize"), "5");
    EXPECT_EQ(Get("General", "hight"), "200");
    EXPECT_EQ(Get("FindOption", "MetaChar3"), "OR");
    CFindOption opt;
    struct Field {
        const char* name;
        long value;
        long expected;
    } fields[] = {
        {"fSound", opt.fSound, 0},         {"fToTopWin", opt.fToTopWin, 0},
        {"fIcon", opt.fIcon, 1},           {"fMetaHelp", opt.fMetaHelp, 0},
        {"fNoErrDsp", opt.fNoErrDsp, 1},   {"lReadSize", opt.lReadSize, 5120},
        {"fDir", opt.fDir, 0},             {"fFile", opt.fFile, 0},
        {"OptDispNum", opt.OptDispNum, 2}, {"fDispDoc", opt.fDispDoc, 0},
        {"iMaxLines", opt.iMaxLines, 50},  {"fDragServer", opt.fDragServer, 0},
        {"fDefTagAuto", opt.fDefTagAuto, 0}, {"fAlwaysTop", opt.fAlwaysTop, 1},
        {"left", opt.left, 10},            {"top", opt.top, 20},
        {"width", opt.width, 300},         {"hight", opt.hight, 200},
        {"fFTLha", opt.fFTLha, 0},         {"fFTZip", opt.fFTZip, 0},
        {"optFTRemain", opt.optFTRemain, 2}, {"iEncoding", opt.iEncoding, 1},
        {"iThreads", opt.iThreads, 3},
        {"fFTTar", opt.fFTTar, 0},         {"fFT7z", opt.fFT7z, 0},
        {"fFTComp", opt.fFTComp, 0},
    };
    for (const Field& f : fields) EXPECT_EQ(f.value, f.expected) << f.name;
    EXPECT_EQ(Items(opt.FindFileEnt), (std::vector<std::string>{"*.md"}));
    EXPECT_EQ(Items(opt.ExeParam), (std::vector<std::string>{"HIDEMARU.EXE /J", "MIFES.EXE -l"}));
    EXPECT_EQ(opt.Editer, "c:\\tools\\mifes.exe");
    EXPECT_EQ(opt.strFTWorkPath.str(), workDos);
    EXPECT_EQ(opt.lFTMaxMember, int64_t(5) << 32);
    EXPECT_EQ(Get("FindOption", "lFTMaxMember"), "21474836480");
    EXPECT_EQ(opt.lFTWorkBudget, int64_t(3) << 32);
    EXPECT_EQ(Get("FindOption", "lFTWorkBudget"), "12884901888");
    EXPECT_EQ(opt.MetaChars.strings[MC_AND], "AND");
}

// Saving two entries over five writes indexes 0 and 1 and then an empty string at 2 as the end
// mark. The old keys 3 and 4 stay in the profile, but loading stops at the mark and never reaches
// them. Without the mark, the removed entries would return.
TEST_F(FindOptionTest, AShorterListEndsWithAnEmptyKey) {
    for (int i = 0; i < 5; ++i) Put("FindOption", ("FindFileEnt" + std::to_string(i)).c_str(), "*.x" + std::to_string(i));
    {
        CFindOption opt;
        ASSERT_EQ(opt.FindFileEnt.GetSize(), 5);
        opt.FindFileEnt.RemoveAt(2, 3);
    }
    EXPECT_EQ(Get("FindOption", "FindFileEnt1"), "*.x1");
    EXPECT_EQ(Get("FindOption", "FindFileEnt2"), "");
    EXPECT_EQ(Get("FindOption", "FindFileEnt3"), "*.x3");
    EXPECT_EQ(Get("FindOption", "FindFileEnt4"), "*.x4");
    CFindOption opt;
    EXPECT_EQ(Items(opt.FindFileEnt), (std::vector<std::string>{"*.x0", "*.x1"}));
}

// ExeParam1 is missing, so C.EXE is never read. FindFileEnt0 is empty, so that list ends before
// its first entry, and a list with no entries gets the three default patterns; "*.y" is not
// reached.
TEST_F(FindOptionTest, ListsEndAtTheFirstGapAndAnEmptyListTakesItsDefaults) {
    Put("FindOption", "ExeParam0", "A.EXE /a");
    Put("FindOption", "ExeParam2", "C.EXE /c");
    Put("FindOption", "FindFileEnt0", "");
    Put("FindOption", "FindFileEnt1", "*.y");
    CFindOption opt;
    EXPECT_EQ(Items(opt.ExeParam), (std::vector<std::string>{"A.EXE /a"}));
    EXPECT_EQ(opt.FindFileEnt.GetSize(), 3);
    EXPECT_EQ(opt.FindFileEnt[0], "*.txt;*.ini");
}

// The byte counts: the member limit and the work-file budget.
TEST_F(FindOptionTest, ByteLimitsThatAreNoPositiveNumberTakeTheDefault) {
    const struct {
        const char* key;
        int64_t CFindOption::*field;
    } keys[] = {{"lFTMaxMember", &CFindOption::lFTMaxMember}, {"lFTWorkBudget", &CFindOption::lFTWorkBudget}};
    for (const auto& k : keys) {
        for (const char* text : {"0", "-5", "12abc", "", "99999999999999999999999"}) {
            SCOPED_TRACE(std::string(k.key) + "=" + text);
            Put("FindOption", k.key, text);
            CFindOption opt;
            opt.m_fSaveAtEnd = FALSE;
            EXPECT_EQ(opt.*k.field, int64_t(1) << 30);
        }
        Put("FindOption", k.key, "1048576");
        CFindOption opt;
        opt.m_fSaveAtEnd = FALSE;
        EXPECT_EQ(opt.*k.field, 1048576) << k.key;
    }
}

// Only an existing directory is accepted; anything else is replaced by the default folder. The
// result must not end in a backslash, whichever of the two was taken.
TEST_F(FindOptionTest, WorkDirectoryFallsBackToOurPrivateFolder) {
    std::string here;
    ASSERT_TRUE(HostToDos(m_dir.path(), here));
    struct Case {
        const char* name;
        std::string stored;
        std::string expected;
    } cases[] = {
        {"existing directory", here, here},
        {"missing directory", here + "\\nowhere", DefaultWork()},
        {"a file, not a directory", here + "\\KORVEL.INI", DefaultWork()},
        {"no drive", "\\", DefaultWork()},
        {"empty", "", DefaultWork()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put("FindOption", "strFTWorkPath", c.stored);
        CFindOption opt;
        EXPECT_EQ(opt.strFTWorkPath.str(), c.expected);
        EXPECT_NE(opt.strFTWorkPath.str().back(), '\\');
    }
}

// The program name loses its extension and is compared, ignoring case, with the start of each
// entry's file name, any folder in the entry being skipped. The result is the entry's text from
// the first blank on, blanks included, hence "  +" for vim. The match runs one way: "hide" finds
// HIDEMARU, but "hidemarux" is longer than the entry and finds nothing. An empty name, also what
// remains of ".exe", would begin every entry, so it must give an empty result.
TEST_F(FindOptionTest, TagJumpParameterOfAnEditor) {
    CFindOption opt;
    // This entry has no parameter, so the search must pass over it and go on to the later
    // NOBLANK.EXE, which has "/n".
    opt.ExeParam.Add("NOBLANK.EXE");
    opt.ExeParam.Add("c:\\tools\\MIFES.EXE -l");
    opt.ExeParam.Add("vim.exe  +");
    opt.ExeParam.Add("NOBLANK.EXE /n");
    struct Case {
        const char* program;
        const char* expected;
    } cases[] = {
        {"hidemaru.exe", " /J"}, {"HIDEMARU.EXE", " /J"}, {"hidemaru", " /J"},
        {"hide.exe", " /J"}, // the entry's name begins with the cut name
        {"notepad.exe", ""},     {"mifes.exe", " -l"},      {"VIM.EXE", "  +"},
        {"noblank.exe", " /n"},  {"hidemarux.exe", ""},     {"", ""},
        {".exe", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(opt.GetExeParam(c.program), c.expected) << c.program;
}

// Kind 0 follows fFTLha, 1 fFTZip, 5 fFTTar, 6 fFT7z and 7 fFTComp. Setting the first two to
// opposite values, then swapping them, shows that neither kind reads the other's flag. Other
// numbers, negative ones included, give 0.
TEST_F(FindOptionTest, ArchiveKindsFollowTheirOptions) {
    CFindOption opt;
    opt.fFTLha = 1;
    opt.fFTZip = 0;
    EXPECT_EQ(opt.GetCheckExtType(0), 1);
    EXPECT_EQ(opt.GetCheckExtType(1), 0);
    opt.fFTLha = 0;
    opt.fFTZip = 1;
    EXPECT_EQ(opt.GetCheckExtType(0), 0);
    EXPECT_EQ(opt.GetCheckExtType(1), 1);
    for (int kind : {2, 3, 4, 8, -1}) EXPECT_EQ(opt.GetCheckExtType(kind), 0) << kind;
    struct Kind {
        int kind;
        int16_t CFindOption::*opt;
    };
    for (const Kind k : {Kind{5, &CFindOption::fFTTar}, Kind{6, &CFindOption::fFT7z}, Kind{7, &CFindOption::fFTComp}}) {
        // Member access binds tighter than .*, so this reads as opt.*(k.opt): the field of the
        // object that the table entry points to.
        opt.*k.opt = 1;
        EXPECT_EQ(opt.GetCheckExtType(k.kind), 1) << k.kind;
        opt.*k.opt = 0;
        EXPECT_EQ(opt.GetCheckExtType(k.kind), 0) << k.kind;
    }
}

// MetaCharsInEffect takes the set from the object vpFindOption points to, and falls back to the
// symbols when the pointer is null.
TEST_F(FindOptionTest, TheSetInEffectIsTheOptions) {
    ASSERT_EQ(vpFindOption, nullptr);
    EXPECT_EQ(MetaCharsInEffect().strings[MC_AND], "&&");
    {
        CFindOption opt;
        MetaCharsDataIni2(opt.MetaChars);
        vpFindOption = &opt;
        EXPECT_EQ(MetaCharsInEffect().strings[MC_AND], "AND");
        // vpFindOption doesn't own the object, so it is cleared before opt leaves scope; otherwise
        // the call below would read a destroyed one.
        vpFindOption = nullptr;
    }
    // The object has just saved its word operators, yet the symbols are back: with a null pointer
    // the built-in set counts, not the profile.
    EXPECT_EQ(MetaCharsInEffect().strings[MC_AND], "&&");
}

// Four programs read their options, each changes one setting of its own and
// one they share, and they save at exit one after the other, each writing
// its options back whole: every program's own change is kept, and the
// shared setting holds the last one's value.
TEST_F(FindOptionTest, ProgramsSavingOneAfterAnotherKeepEachOthersChanges) {
    { CFindOption first; } // every key in the file, as after a first run
    const int kPrograms = 4;
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    std::vector<int> go;
    std::vector<pid_t> kids;
    for (int i = 0; i < kPrograms; ++i) {
        int p[2];
        ASSERT_EQ(0, pipe(p));
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int fd : go) close(fd); // the others' go pipes must end when the parent closes them
            {
                CFindOption opt;
                switch (i) {
                case 0: opt.iMaxLines = 50; break;
                case 1: opt.fSound = 0; break;
                case 2: opt.Editer = "c:\\tools\\ed.exe"; break;
                case 3: opt.FindFileEnt.Add("*.md"); MetaCharsDataIni2(opt.MetaChars); break;
                }
                opt.iThreads = (int16_t)(10 + i);
                char c = 'r';
                bool ok = write(ready[1], &c, 1) == 1;
                close(p[1]);
                ok = read(p[0], &c, 1) == 0 && ok; // the parent closed its end: save now
                if (!ok) _exit(1);
            }
            _exit(0);
        }
        close(p[0]);
        go.push_back(p[1]);
        kids.push_back(pid);
    }
    close(ready[1]);
    char c;
    for (int i = 0; i < kPrograms; ++i) ASSERT_EQ(1, read(ready[0], &c, 1)) << "every program has read its options";
    close(ready[0]);
    for (int i = 0; i < kPrograms; ++i) {
        close(go[(size_t)i]);
        int status = 0;
        ASSERT_EQ(kids[(size_t)i], waitpid(kids[(size_t)i], &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << i;
    }
    FlushProfileCache();
    CFindOption after;
    EXPECT_EQ(50, after.iMaxLines);
    EXPECT_EQ(0, after.fSound);
    EXPECT_EQ("c:\\tools\\ed.exe", after.Editer.str());
    EXPECT_EQ(Items(after.FindFileEnt), (std::vector<std::string>{"*.txt;*.ini", "*.wri;*.doc", "*.h;*.c;*.cpp", "*.md"}));
    EXPECT_EQ("AND", after.MetaChars.strings[MC_AND].str());
    EXPECT_EQ(13, after.iThreads);
}

namespace {

TEST_F(FindOptionTest, TheConversionLayerIsGivenTheOptionsItWorksBy) {
    CFindOption o;
    o.m_fSaveAtEnd = FALSE;
    o.fFTZip = 0;
    o.fFT7z = 0;
    o.lFTMaxMember = 12345;
    o.lFTWorkBudget = -1;
    CFindOption* const saved = vpFindOption;
    vpFindOption = &o;
    const struct {
        int16_t remain;
        ConversionSettings::Keep keep;
    } keeps[] = {{0, ConversionSettings::KEEP_NONE},
                 {1, ConversionSettings::KEEP_WITH_HITS},
                 {2, ConversionSettings::KEEP_ALL}};
    for (const auto& k : keeps) {
        o.optFTRemain = k.remain;
        ApplyConversionSettings();
        const ConversionSettings& s = GetConversionSettings();
        EXPECT_EQ(k.keep, s.keep) << k.remain;
        EXPECT_EQ(12345u, s.cbMaxMember);
        EXPECT_EQ(0u, s.cbWorkBudget); // a negative budget allows nothing
        for (int kind = 0; kind < EXT_KINDS; ++kind)
            EXPECT_EQ(o.GetCheckExtType(kind) != 0, s.fKind[kind]) << kind;
        EXPECT_TRUE(s.fKind[EXT_LZH]);
        EXPECT_FALSE(s.fKind[EXT_ZIP]);
    }
    vpFindOption = saved;
    SetConversionSettings(ConversionSettings());
}

} // namespace
