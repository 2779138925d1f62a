// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-find over several files and directories: the operands of the command
// line and of --files-from / --files0-from, in the order given, as one search.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/cli_run.h"
#include "testutil/testutil.h"

using clitest::Dos;
using clitest::Result;
using clitest::Touch;
using testutil::writeFile;

namespace {

class Operands : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* dir : {"d1", "d1/s", "d2"}) ASSERT_EQ(0, mkdir((m_tree / dir).c_str(), 0755));
        Put("d1/a.txt", "hello one\n");
        Put("d1/s/b.txt", "hello s\n");
        Put("d2/c.txt", "hello two\n");
        Put("x.doc", "hello doc\n");
        Put(".dot.txt", "hello dot\n");
        Put("nl\nname.txt", "hello nl\n");
        writeFile(m_tree / "names", "\n\nx.doc\n\ngone.txt\n\nd2/c.txt\n");
        writeFile(m_tree / "names0", Nul({"nl\nname.txt", "", "d2/c.txt"}));
    }
    void Put(const std::string& rel, const std::string& text) {
        writeFile(m_tree / rel, text);
        Touch(m_tree / rel);
    }
    Result Find(const std::vector<std::string>& args, const std::string* input = nullptr) {
        return input ? clitest::RunWithInput(args, m_home.path(), m_tree.path(), *input)
                     : clitest::Run(args, m_home.path(), m_tree.path());
    }
    // The names, each ended by a NUL.
    static std::string Nul(const std::vector<std::string>& names) {
        std::string s;
        for (const std::string& n : names) s += n + '\0';
        return s;
    }
    std::string Top() const { return Dos(m_tree.path()) + "\\"; }

    testutil::TempDir m_home, m_tree;
};

TEST_F(Operands, EachOperandInTheOrderGivenAsOneSearch) {
    const std::string t = m_tree.path();
    const std::string file = "  x.doc\t10  95/07/09  12:34:56     A";
    const std::string list0 = Nul({"d2/c.txt", "x.doc"});
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string out;
        int status;
        std::string err;                 // a part of stderr
        const std::string* input = nullptr; // standard input
    };
    const std::vector<Case> cases = {
        {"two directories", {"--format", "grep", "hello", "d2", "d1"},
         "d2/c.txt:1:hello two\nd1/a.txt:1:hello one\n", 0, "2 paths - 2 files - 2 lines Found"},
        {"a file outside -t's patterns", {"--format", "grep", "-r", "-t", "*.txt", "hello", "x.doc", "d1"},
         "x.doc:1:hello doc\nd1/a.txt:1:hello one\nd1/s/b.txt:1:hello s\n", 0, "3 paths - 3 files - 3 lines Found"},
        {"a dot-file outside the kinds and the date window",
         {"--format", "grep", "--kinds", "doc", "--from", "95/07/01", "--to", "95/07/02", "hello", ".dot.txt", "d2"},
         ".dot.txt:1:hello dot\n", 0, "1 paths - 1 files - 1 lines Found"},
        {"a directory and a file as rows", {"hello", "d2", "x.doc"},
         Top() + "d2\\\n  c.txt\t10  95/07/09  12:34:56     A\n    [1] hello two\n" + Top() + "\n" + file +
             "\n    [1] hello doc\n",
         0, "2 paths - 2 files - 2 lines Found"},
        {"a missing operand among good ones", {"--format", "grep", "hello", "d1", "missing", "x.doc"},
         "d1/a.txt:1:hello one\nx.doc:1:hello doc\n", 2, "korvel-find: missing: No such file or directory\n"},
        {"-q: a listed file decides", {"-q", "hello", "missing", "d2"}, "", 0, "missing: No such file or directory"},
        {"one file twice", {"--format", "vimgrep", "hello", "x.doc", "x.doc"},
         "x.doc:1:1:hello doc\nx.doc:1:1:hello doc\n", 0, ""},
        {"a DOS path and a directory", {"--format", "grep", "hello", Dos(t + "/x.doc"), "d2"},
         t + "/x.doc:1:hello doc\nd2/c.txt:1:hello two\n", 0, ""},
        {"counts", {"-c", "hello", "x.doc", "d2"}, "x.doc:1\nd2/c.txt:1\n", 0, ""},
        {"files with matches under operands as given", {"-l", "hello", "x.doc", "d2", t + "/d1"},
         "x.doc\nd2/c.txt\n" + t + "/d1/a.txt\n", 0, ""},
        {"the count of a lone file", {"-c", "hello", "x.doc"}, "1\n", 0, ""},
        {"file names", {"--names-only", "--format", "grep", "-t", "*.txt", "x.doc", "d2"}, "x.doc\nd2/c.txt\n", 0,
         ""},
        {"--files-from with empty lines and a missing file", {"--format", "grep", "hello", "--files-from", "names"},
         "x.doc:1:hello doc\nd2/c.txt:1:hello two\n", 2, "korvel-find: gone.txt: No such file or directory"},
        {"--files0-from with a name holding a newline", {"-0", "hello", "--files0-from", "names0"},
         Nul({t + "/nl\nname.txt", t + "/d2/c.txt"}), 0, ""},
        {"standard input after the command line's", {"--format", "grep", "hello", "d1", "--files0-from", "-"},
         "d1/a.txt:1:hello one\nd2/c.txt:1:hello two\nx.doc:1:hello doc\n", 0, "", &list0},
    };
    for (const char* jobs : {"1", "4"}) {
        for (const Case& c : cases) {
            std::vector<std::string> args = {"-j", jobs};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const Result r = Find(args, c.input);
            EXPECT_EQ(c.status, r.status) << c.what << " -j " << jobs << ": " << r.err;
            EXPECT_EQ(c.out, r.out) << c.what << " -j " << jobs;
            EXPECT_NE(std::string::npos, r.err.find(c.err)) << c.what << " -j " << jobs << ": " << r.err;
        }
    }
}

TEST_F(Operands, ManyOperandsComeOutInTheirOrderOnEveryThreadCount) {
    // Files, directories and missing names mixed, a directory's file named
    // after it: each operand's lines follow those of the one before.
    std::vector<std::string> args = {"--format", "grep", "--no-summary", "hit"};
    std::string want, err;
    for (int i = 0; i < 40; ++i) {
        const std::string dir = "m" + std::to_string(i), file = "t" + std::to_string(i) + ".txt";
        writeFile(m_tree / (dir + "/only.txt"), "hit\n");
        writeFile(m_tree / file, "hit\n");
        for (const std::string& a : {file, dir, dir + "/none", dir + "/only.txt"}) args.push_back(a);
        want += file + ":1:hit\n" + dir + "/only.txt:1:hit\n" + dir + "/only.txt:1:hit\n";
        err += "korvel-find: " + dir + "/none: No such file or directory\n";
    }
    for (const char* jobs : {"1", "8"}) {
        std::vector<std::string> a = {"-j", jobs};
        a.insert(a.end(), args.begin(), args.end());
        const Result r = Find(a);
        EXPECT_EQ(2, r.status) << jobs;
        EXPECT_EQ(want, r.out) << jobs;
        EXPECT_EQ(err, r.err) << jobs;
    }
}

TEST_F(Operands, AnArchiveOperandNamesItsMembersUnderItsNameAsGiven) {
    ASSERT_EQ(0, clitest::RunProgram({"/bin/sh", "-c", "bsdtar -cf arc.tar d2/c.txt"}, m_tree.path()).status);
    for (const char* jobs : {"1", "4"}) {
        const Result r = Find({"-j", jobs, "-a", "-t", "*.txt", "--format", "grep", "hello", "./arc.tar", "d1"});
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ("./arc.tar;d2/c.txt:1:hello two\nd1/a.txt:1:hello one\n", r.out) << jobs;
    }
}

TEST_F(Operands, ATagFileHoldsOneAreaSoSeveralOperandsAreRefused) {
    const struct {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"--save-tag", "t.tax", "hello", "d1", "d2"}, "a tag file holds one area"},
        {{"--save-tag", "t.tax", "hello", "--files-from", "names"}, "a tag file holds one area"},
        {{"--narrow", "t.tax", "hello", "--files0-from", "names0"}, "--narrow takes no area"},
    };
    for (const auto& c : cases) {
        const Result r = Find(c.args);
        EXPECT_EQ(2, r.status) << c.args[3];
        EXPECT_NE(std::string::npos, r.err.find(c.err)) << r.err;
        EXPECT_EQ("", r.out);
        EXPECT_NE(0, access((m_tree / "t.tax").c_str(), F_OK));
    }
    // One directory is still saved.
    const Result r = Find({"--save-tag", "t.tax", "hello", "d2"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(0, access((m_tree / "t.tax").c_str(), F_OK));
}

TEST_F(Operands, AnUnreadableOperandIsNamedAndTheOthersSearched) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    ASSERT_EQ(0, chmod((m_tree / "x.doc").c_str(), 0));
    ASSERT_EQ(0, chmod((m_tree / "d1").c_str(), 0));
    const Result r = Find({"--format", "grep", "hello", "x.doc", "d1", "d2"});
    chmod((m_tree / "d1").c_str(), 0755);
    EXPECT_EQ(2, r.status) << r.err;
    EXPECT_EQ("d2/c.txt:1:hello two\n", r.out);
    EXPECT_NE(std::string::npos, r.err.find("korvel-find: x.doc: Permission denied\n")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("korvel-find: d1: Permission denied\n")) << r.err;
}

} // namespace
