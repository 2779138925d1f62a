// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "files/dfile.h"
#include "platform/drivemap.h"
#include "platform/uihooks.h"
#include "testutil/testutil.h"

using testutil::sj;
namespace fs = std::filesystem;

namespace {

using testutil::Str;

// A temporary folder mapped as drive c.
class DriveC : public ::testing::Test {
protected:
    // Drives are numbered from zero for a, so 2 is c. The folder member is constructed with the
    // fixture, before SetUp runs, and its path is ready here.
    void SetUp() override { SetDriveMap({{2, m_dir.path()}}); }
    void TearDown() override {
        SetDriveMap({{2, "/"}});
        // The factories installed by the tests capture locals of the test body by reference, so
        // they must not stay installed after it ends.
        SetDelPromptFactory({});
        ClearScriptedAnswers();
    }
    // Missing parent folders are created too; the removal tests depend on this when they touch
    // "work/keep.txt" in an empty folder.
    void Touch(const std::string& rel) { testutil::writeFile(m_dir / rel, "x"); }
    bool Exists(const std::string& rel) {
        std::error_code ec;
        // The status of the entry itself is read, without following links, so a link to nothing
        // still counts as existing. The error code overload keeps a missing path from throwing.
        return fs::exists(fs::symlink_status(m_dir / rel, ec));
    }
    testutil::TempDir m_dir;
};

} // namespace

using UniqueName = DriveC;

// The limit is eight bytes, not eight characters. "a" followed by あいうえ keeps 1 + 3 * 2 = 7 bytes,
// since the next character would need bytes 8 and 9. Replacement keeps the length: "x[y]z;=|"
// becomes the eight bytes "x_y_z___". Two rows both expect abcdefgh.tax without a number, which
// also shows that the call picks a name but creates no file.
TEST_F(UniqueName, BaseIsCutAndCleaned) {
    struct Case { std::string name; std::string want; };
    const Case cases[] = {
        {"a/b:c", "a_b_c.tax"},
        {"a\"b,c.d", "a_b_c_d.tax"},
        {"x[y]z;=|", "x_y_z___.tax"},
        {"a b", "a_b.tax"},
        {"abcdefghij", "abcdefgh.tax"},
        {"abcdefgh", "abcdefgh.tax"},
        // Byte 8 would be a lead byte: the base is cut to 7 bytes.
        {"abcdefg" + sj("あいう"), "abcdefg.tax"},
        {"a" + sj("あいうえ"), "a" + sj("あいう") + ".tax"},
        // Byte 8 is a trail byte: eight bytes hold whole characters.
        {sj("あいうえお"), sj("あいうえ") + ".tax"},
        // A trail byte with the backslash code is part of its character.
        {sj("表示"), sj("表示") + ".tax"},
        {"abc\x82", "abc.tax"},  // a lead byte without its trail byte
    };
    for (const Case& c : cases) {
        CDFile f;
        ASSERT_TRUE(f.SetUniqueName(c.name.c_str(), "tax", R"(c:\)")) << c.name;
        EXPECT_EQ(R"(c:\)" + c.want, Str(f.m_strPath)) << c.name;
    }
}

TEST_F(UniqueName, NumbersUntilTheNameIsFree) {
    CDFile f;
    ASSERT_TRUE(f.SetUniqueName("abcdefghij", "tax", R"(c:\)"));
    EXPECT_EQ(R"(c:\abcdefgh.tax)", Str(f.m_strPath));

    Touch("abcdefgh.tax");
    // The number takes the place of the last bytes, so the base stays within eight: "abcdefgh"
    // gives way to "abcdefg" plus "0".
    ASSERT_TRUE(f.SetUniqueName("abcdefghij", "tax", R"(c:\)"));
    EXPECT_EQ(R"(c:\abcdefg0.tax)", Str(f.m_strPath));

    // With all ten single digits taken, two bytes are needed and the base shrinks to "abcdef" plus
    // "10".
    for (int i = 0; i <= 9; ++i) Touch("abcdefg" + std::to_string(i) + ".tax");
    ASSERT_TRUE(f.SetUniqueName("abcdefghij", "tax", R"(c:\)"));
    EXPECT_EQ(R"(c:\abcdef10.tax)", Str(f.m_strPath));

    // Existing names are found whatever their case.
    Touch("SHORT.TAX");
    // Five bytes leave room, so the digit is appended and nothing is cut.
    ASSERT_TRUE(f.SetUniqueName("short", "tax", R"(c:\)"));
    EXPECT_EQ(R"(c:\short0.tax)", Str(f.m_strPath));

    // A double-byte character is removed as a whole to make room.
    Touch("abcdefあ.tax");
    // The base fills eight bytes, six letters and one double-byte character. One digit needs a
    // single byte, but cutting just that would leave a lone lead byte, so the result is seven
    // bytes long. The file on disk has a UTF-8 name while the argument is Shift-JIS, so the lookup
    // must convert between them.
    ASSERT_TRUE(f.SetUniqueName(("abcdef" + sj("あ")).c_str(), "tax", R"(c:\)"));
    EXPECT_EQ(R"(c:\abcdef0.tax)", Str(f.m_strPath));
}

TEST_F(UniqueName, DirectoryComesFromThePathWhenNoneIsGiven) {
    fs::create_directory(m_dir / "sub");
    Touch("sub/k.tax");
    CDFile f(R"(c:\sub\old.txt)");
    // Without a directory the object's current path supplies c:\sub\, where k.tax is taken. The
    // call below names the root explicitly, and that wins over the path stored by this one.
    ASSERT_TRUE(f.SetUniqueName("k", "tax", nullptr));
    EXPECT_EQ(R"(c:\sub\k0.tax)", Str(f.m_strPath));
    ASSERT_TRUE(f.SetUniqueName("k", "tax", R"(c:\)"));
    EXPECT_EQ(R"(c:\k.tax)", Str(f.m_strPath));
}

TEST_F(DriveC, TemporaryFileName) {
    // The folder lies below the mapped one, so that it can be expressed as a path on drive c.
    const std::string tmp = m_dir / "tmp";
    fs::create_directory(tmp);
    const char* old = std::getenv("TMPDIR");
    // The value is copied before setenv, which may invalidate the pointer getenv returned. The
    // pointer is then used only to tell an unset variable from a set one.
    const std::string saved = old ? old : "";
    setenv("TMPDIR", tmp.c_str(), 1);

    CDFile f;
    const bool made = f.SetWinTmpFName("KVL", 0);
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    // Checked only after the environment is restored, because a failing ASSERT leaves the test at
    // once.
    ASSERT_TRUE(made);
    EXPECT_EQ(R"(c:\tmp\)", Str(f.GetPath()));
    EXPECT_EQ("KVL", Str(f.GetName()).substr(0, 3));
    EXPECT_TRUE(f.FExistFile());  // number 0: the file is made so the name stays taken
}

namespace {

// A prompt that answers from a table of file names and records what it was
// asked; unknown names are kept.
struct PromptScript {
    std::map<std::string, int> answers;
    std::vector<std::string> asked;
};

// The removal code fills in m_strFileName before it calls DoModal. The script is held by reference
// because the factory makes new prompt objects, while answers and record must be shared by them
// all and read after the call.
class CScriptedPrompt : public CDelPrompt {
public:
    explicit CScriptedPrompt(PromptScript& script) : m_script(script) {}
    int DoModal() override {
        std::string name = m_strFileName.str();
        m_script.asked.push_back(name);
        auto it = m_script.answers.find(name);
        return it == m_script.answers.end() ? DELPROMPT_CANCEL : it->second;
    }

private:
    PromptScript& m_script;
};

} // namespace

using RemoveDir = DriveC;

TEST_F(RemoveDir, RemovesTheWholeTreeAndNothingElse) {
    for (const char* rel : {"work/keep.txt", "work/tmp/a.txt", "work/tmp/.dot", "work/tmp/sub/b.txt",
                            "work/tmp/sub/deeper/c.txt", "work/tmp2/d.txt", "outside/o.txt", "outside/od/p.txt"})
        Touch(rel);
    testutil::writeFile(m_dir / "work/tmp/表.txt", "x");
    fs::create_directory(m_dir / "work/tmp/empty");
    fs::create_directory(m_dir / "work/tmp/.dotdir");
    ASSERT_EQ(0, mkfifo((m_dir / "work/tmp/fifo").c_str(), 0600));
    // Links inside the tree: to a directory outside, to a file outside, back
    // up the tree, and to nothing.
    fs::create_directory_symlink(m_dir / "outside", m_dir / "work/tmp/lnk");
    fs::create_symlink(m_dir / "outside/o.txt", m_dir / "work/tmp/flink.txt");
    fs::create_directory_symlink(m_dir / "work/tmp", m_dir / "work/tmp/sub/up");
    fs::create_directory_symlink(m_dir / "work", m_dir / "work/tmp/sub/work");
    fs::create_symlink(m_dir / "nowhere", m_dir / "work/tmp/dangling");

    ASSERT_TRUE(testutil::isScratchDos(R"(c:\work\tmp)"));
    RemoveAllDir(R"(c:\work\tmp)", FALSE);

    EXPECT_FALSE(Exists("work/tmp"));
    for (const char* rel : {"work/keep.txt", "work/tmp2/d.txt", "outside/o.txt", "outside/od/p.txt"})
        EXPECT_TRUE(Exists(rel)) << rel;
}

TEST_F(RemoveDir, RootsAndPathsWithoutDriveAreNeverTouched) {
    // Two mappings: drive c is the whole folder, drive d a folder inside it.
    fs::create_directory(m_dir / "d");
    SetDriveMap({{2, m_dir.path()}, {3, m_dir / "d"}});
    for (const char* rel : {"top.txt", "work/a.txt", "only/sub/b.txt", "d/top.txt", "d/x/c.txt"}) Touch(rel);
    const char* paths[] = {
        R"(c:\)", "c:", R"(c:\\)", R"(c:\.)", R"(c:\work\..)", R"(c:\work\..\..\work)", R"(c:\only\sub\..\..)",
        R"(d:\)", R"(D:\)", "d:", "c:work", R"(\work)", "work", R"(only\sub)", "", R"(?:\work)", R"(c:/)",
    };
    for (const char* path : paths) {
        // Each names this test's folder or a place in it, or nothing.
        std::string host;
        ASSERT_TRUE(!DosToHost(path, host) || fs::path(host).lexically_normal().string().rfind(m_dir.path(), 0) == 0)
            << path << " names " << host;
        RemoveAllDir(path, FALSE);
        for (const char* rel : {"top.txt", "work/a.txt", "only/sub/b.txt", "d/top.txt", "d/x/c.txt"})
            ASSERT_TRUE(Exists(rel)) << rel << " after " << path;
    }
    RemoveAllDir(nullptr, FALSE);

    // The same directory named through "." and "..": removed.
    ASSERT_TRUE(testutil::isScratchDos(R"(c:\work)"));
    ASSERT_TRUE(testutil::isScratchDos(R"(d:\x)"));
    RemoveAllDir(R"(c:\only\.\sub\..\..\work\)", FALSE);
    EXPECT_FALSE(Exists("work"));
    RemoveAllDir(R"(d:\x)", FALSE);
    EXPECT_FALSE(Exists("d/x"));
    EXPECT_TRUE(Exists("d/top.txt"));
}

TEST_F(RemoveDir, PromptAnswersDecidePerFile) {
    for (const char* rel : {"p/a.txt", "p/b.txt", "p/c.txt", "p/sub/d.txt", "p/sub/e.txt"}) Touch(rel);
    PromptScript script;
    script.answers = {{R"(c:\p\a.txt)", CDelPrompt::DELPROMPT_OK},
                      {R"(c:\p\b.txt)", CDelPrompt::DELPROMPT_CANCEL},
                      {R"(c:\p\c.txt)", CDelPrompt::DELPROMPT_OK},
                      {R"(c:\p\sub\d.txt)", CDelPrompt::DELPROMPT_OK},
                      {R"(c:\p\sub\e.txt)", CDelPrompt::DELPROMPT_OK}};
    SetDelPromptFactory([&] { return std::make_unique<CScriptedPrompt>(script); });

    ASSERT_TRUE(testutil::isScratchDos(R"(c:\p)"));
    RemoveAllDir(R"(c:\p)", TRUE);

    std::set<std::string> asked(script.asked.begin(), script.asked.end());
    EXPECT_EQ(5u, script.asked.size());
    EXPECT_EQ(5u, asked.size());
    EXPECT_FALSE(Exists("p/a.txt"));
    EXPECT_TRUE(Exists("p/b.txt"));   // kept, and so its directory
    EXPECT_FALSE(Exists("p/c.txt"));
    EXPECT_FALSE(Exists("p/sub"));    // emptied, so removed
    EXPECT_TRUE(Exists("p"));
}

TEST_F(RemoveDir, DeleteAllCoversTheRestOfItsDirectory) {
    for (const char* rel : {"p/a.txt", "p/b.txt", "p/c.txt", "p/sub/d.txt", "p/sub/e.txt"}) Touch(rel);
    PromptScript script;
    for (const char* f : {R"(c:\p\a.txt)", R"(c:\p\b.txt)", R"(c:\p\c.txt)"})
        script.answers[f] = CDelPrompt::DELPROMPT_DELALL;
    script.answers[R"(c:\p\sub\e.txt)"] = CDelPrompt::DELPROMPT_OK;
    SetDelPromptFactory([&] { return std::make_unique<CScriptedPrompt>(script); });

    ASSERT_TRUE(testutil::isScratchDos(R"(c:\p)"));
    RemoveAllDir(R"(c:\p)", TRUE);

    // One question in p, then its other files went without asking; the
    // subdirectory asks again.
    ASSERT_EQ(3u, script.asked.size());
    EXPECT_EQ(R"(c:\p\)", script.asked[0].substr(0, 5));
    EXPECT_EQ(std::string::npos, script.asked[0].find("sub"));
    std::set<std::string> sub(script.asked.begin() + 1, script.asked.end());
    EXPECT_EQ((std::set<std::string>{R"(c:\p\sub\d.txt)", R"(c:\p\sub\e.txt)"}), sub);
    for (const char* rel : {"p/a.txt", "p/b.txt", "p/c.txt", "p/sub/e.txt"}) EXPECT_FALSE(Exists(rel)) << rel;
    EXPECT_TRUE(Exists("p/sub/d.txt"));
}

TEST_F(RemoveDir, DefaultPromptAsksThroughTheMessageBox) {
    Touch("p/a.txt");
    PushScriptedAnswer(IDCANCEL);
    ASSERT_TRUE(testutil::isScratchDos(R"(c:\p)"));
    RemoveAllDir(R"(c:\p)", TRUE);
    EXPECT_TRUE(Exists("p/a.txt"));
    PushScriptedAnswer(IDOK);
    ASSERT_TRUE(testutil::isScratchDos(R"(c:\p)"));
    RemoveAllDir(R"(c:\p)", TRUE);
    EXPECT_FALSE(Exists("p"));
}

TEST_F(RemoveDir, UndeletableFilesStayWithTheirDirectory) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
    for (const char* rel : {"p/a.txt", "p/locked/b.txt", "p/free/c.txt"}) Touch(rel);
    ASSERT_EQ(0, chmod((m_dir / "p/locked").c_str(), 0555));
    ASSERT_TRUE(testutil::isScratchDos(R"(c:\p)"));
    RemoveAllDir(R"(c:\p)", FALSE);
    chmod((m_dir / "p/locked").c_str(), 0755);
    EXPECT_TRUE(Exists("p/locked/b.txt"));
    EXPECT_FALSE(Exists("p/a.txt"));
    EXPECT_FALSE(Exists("p/free"));
}

TEST_F(RemoveDir, ADirectorySwappedForALinkMidwayKeepsItsTargetWhole) {
    // While the removal asks about the first file of p/s, p/s is moved away
    // and a link to a folder outside the tree takes its name.
    for (const char* rel : {"p/s/a.txt", "p/s/b.txt", "p/s/t/c.txt", "outside/a.txt", "outside/b.txt",
                            "outside/t/c.txt"})
        Touch(rel);
    bool swapped = false;
    struct SwapPrompt : CDelPrompt {
        std::function<void(const std::string&)> onAsk;
        int DoModal() override {
            onAsk(m_strFileName.str());
            return DELPROMPT_OK;
        }
    };
    SetDelPromptFactory([&] {
        auto prompt = std::make_unique<SwapPrompt>();
        prompt->onAsk = [&](const std::string& asked) {
            if (swapped || asked.find(R"(c:\p\s\)") != 0) return;
            swapped = true;
            fs::rename(m_dir / "p/s", m_dir / "p/moved");
            fs::create_directory_symlink(m_dir / "outside", m_dir / "p/s");
        };
        return prompt;
    });

    ASSERT_TRUE(testutil::isScratchDos(R"(c:\p)"));
    RemoveAllDir(R"(c:\p)", TRUE);

    ASSERT_TRUE(swapped);
    for (const char* rel : {"outside/a.txt", "outside/b.txt", "outside/t/c.txt"}) EXPECT_TRUE(Exists(rel)) << rel;
    // The directory it had entered was emptied all the same.
    EXPECT_FALSE(Exists("p/moved/a.txt"));
    EXPECT_FALSE(Exists("p/moved/t"));
}

TEST_F(RemoveDir, ARootThatIsALinkIsNotEmptiedThroughIt) {
    for (const char* rel : {"outside/a.txt", "outside/sub/b.txt"}) Touch(rel);
    fs::create_directory(m_dir / "work");
    fs::create_directory_symlink(m_dir / "outside", m_dir / "work/tmp");
    ASSERT_TRUE(testutil::isScratchDos(R"(c:\work\tmp)"));
    RemoveAllDir(R"(c:\work\tmp)", FALSE);
    RemoveAllDir(R"(c:\work\tmp\)", FALSE);
    for (const char* rel : {"outside/a.txt", "outside/sub/b.txt"}) EXPECT_TRUE(Exists(rel)) << rel;
}
