// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-find --format: the hit lines as grep (PATH:LINE:TEXT) and vim
// (PATH:LINE:COLUMN:TEXT) write them, host paths named as the area was
// given, ripgrep's JSON lines, and null as -0; what editors and JSON
// consumers that read such lines make of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "testutil/testutil.h"

using clitest::Result;
using testutil::readFile;
using testutil::sj;
using testutil::writeFile;

namespace {

namespace fs = std::filesystem;

class CliFormats : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = fs::canonical(m_tree.path()).string();
        writeFile(m_tree / "d/a.txt", "alpha one\nno\n  x alpha y alpha\n");
        writeFile(m_tree / "d/sub/b.txt", "な\xe3\x81\xaa alpha\n"); // two three-byte characters first
        writeFile(m_tree / "d/Del.txt", "a\x7f alpha\n");
        writeFile(m_tree / "d/none.txt", "nothing\n");
    }
    Result Find(std::vector<std::string> args, const std::string& cwd = "") {
        args.push_back("--no-summary");
        return clitest::Run(args, m_home.path(), cwd.empty() ? m_tree.path() : cwd);
    }
    static std::vector<std::string> Sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    testutil::TempDir m_home, m_tree;
    std::string m_root;
};

TEST_F(CliFormats, GrepAndVimgrepLinesNameFilesAsTheAreaWasGiven) {
    const struct {
        const char* format;
        std::string area; // "" for none: the current directory, d
        std::string prefix;
        std::vector<std::string> tails; // after the prefix
    } cases[] = {
        {"grep", "d", "d/", {"a.txt:1:alpha one", "a.txt:3:  x alpha y alpha", "sub/b.txt:1:なな alpha", "Del.txt:1:a. alpha"}},
        {"grep", "./d/", "./d/", {"a.txt:1:alpha one", "a.txt:3:  x alpha y alpha", "sub/b.txt:1:なな alpha", "Del.txt:1:a. alpha"}},
        {"grep", "", "", {"a.txt:1:alpha one", "a.txt:3:  x alpha y alpha", "sub/b.txt:1:なな alpha", "Del.txt:1:a. alpha"}},
        {"vimgrep",
         "d",
         "d/",
         {"a.txt:1:1:alpha one", "a.txt:3:5:  x alpha y alpha", "a.txt:3:13:  x alpha y alpha",
          "sub/b.txt:1:8:なな alpha", "Del.txt:1:4:a. alpha"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " area '" + c.area + "'");
        std::vector<std::string> args = {"--format", c.format, "-r", "alpha"};
        if (!c.area.empty()) args.push_back(c.area);
        const Result r = Find(args, c.area.empty() ? m_tree / "d" : "");
        EXPECT_EQ(0, r.status) << r.err;
        std::vector<std::string> want;
        for (const auto& t : c.tails) want.push_back(c.prefix + t);
        EXPECT_EQ(Sorted(want), Sorted(r.lines()));
    }
    // An absolute area gives absolute paths.
    const Result r = Find({"--format", "grep", "-r", "alpha", m_root + "/d/sub"});
    EXPECT_EQ((std::vector<std::string>{m_root + "/d/sub/b.txt:1:なな alpha"}), r.lines());
}

TEST_F(CliFormats, GrepFormKeepsMaxCountColourAndRefusesSjis) {
    Result r = Find({"--format", "grep", "-m", "1", "alpha", "d"});
    EXPECT_EQ(Sorted({"d/a.txt:1:alpha one", "d/Del.txt:1:a. alpha"}), Sorted(r.lines()));
    r = Find({"--format", "grep", "--color", "always", "alpha", "d/sub"});
    EXPECT_EQ("\033[35md/sub/b.txt\033[m\033[36m:\033[m\033[32m1\033[m\033[36m:\033[mなな \033[01;31malpha\033[m\n", r.out);
    r = Find({"--format", "grep", "--sjis", "alpha", "d"});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("", r.out);
}

TEST_F(CliFormats, NullFormatIsTheNulForm) {
    const Result a = Find({"--format", "null", "-r", "alpha", "d"});
    const Result b = Find({"-0", "-r", "alpha", "d"});
    EXPECT_EQ(0, a.status) << a.err;
    EXPECT_EQ(b.out, a.out);
    EXPECT_NE(std::string::npos, a.out.find(m_root + "/d/a.txt" + std::string(1, '\0')));
}

TEST_F(CliFormats, ArchiveMemberIsArchiveSemicolonMemberPath) {
    fs::create_directories(m_tree / "z");
    const Result mk = clitest::RunProgram(
        {"/usr/bin/env", "python3", "-c",
         "import zipfile,sys;z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED);"
         "z.writestr('in/m.txt','x alpha\\n');z.close()",
         m_tree / "z/a.zip"},
        "");
    ASSERT_EQ(0, mk.status) << mk.err;
    const Result r = Find({"--format", "vimgrep", "-a", "alpha", "z"});
    EXPECT_EQ((std::vector<std::string>{"z/a.zip;in/m.txt:1:3:x alpha"}), r.lines()) << r.err;
}

// vim's quickfix list read from the output with the error format given:
// each entry as "file|line|col".
std::vector<std::string> QuickFix(const std::string& dir, const std::string& outFile, const std::string& efm) {
    const std::string dump = dir + "/qf.txt";
    const Result r = clitest::RunProgram(
        {"/usr/bin/env", "vim", "-es", "-N", "-u", "NONE", "-i", "NONE", "-c", "set efm=" + efm, "-c", "cgetfile " + outFile, "-c",
         "call writefile(map(getqflist(), 'bufname(v:val.bufnr).\"|\".v:val.lnum.\"|\".v:val.col.\"|\".v:val.valid'), '" +
             dump + "')",
         "-c", "qa!"},
        dir);
    (void)r;
    std::vector<std::string> v;
    std::string text = readFile(dump), line;
    for (char ch : text) {
        if (ch == '\n') v.push_back(line), line.clear();
        else line += ch;
    }
    return v;
}

TEST_F(CliFormats, VimQuickfixTakesTheLinesUnchanged) {
    if (clitest::RunProgram({"/bin/sh", "-c", "command -v vim"}).status != 0) GTEST_SKIP() << "vim is not installed";
    const struct {
        const char* format;
        const char* efm;
        std::vector<std::string> want;
    } cases[] = {
        {"grep", "%f:%l:%m", {"d/a.txt|1|0|1", "d/a.txt|3|0|1", "d/sub/b.txt|1|0|1"}},
        {"vimgrep", "%f:%l:%c:%m", {"d/a.txt|1|1|1", "d/a.txt|3|5|1", "d/a.txt|3|13|1", "d/sub/b.txt|1|8|1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const Result r = Find({"--format", c.format, "-r", "-t", "a.txt;b.txt", "alpha", "d"});
        ASSERT_EQ(0, r.status) << r.err;
        const std::string out = m_tree / "out.txt";
        writeFile(out, r.out);
        EXPECT_EQ(Sorted(c.want), Sorted(QuickFix(m_tree.path(), out, c.efm)));
    }
}

// The match objects of JSON lines (they hold no times), in order.
std::vector<std::string> MatchObjects(const std::string& out) {
    std::vector<std::string> v;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        if (line.rfind("{\"type\":\"match\"", 0) == 0) v.push_back(line);
        start = end + 1;
    }
    return v;
}

TEST_F(CliFormats, JsonMatchesCountStoredBytesAndUtf8Columns) {
    const struct {
        const char* name;
        std::string bytes;
        std::string match; // the match object of the hit line
    } cases[] = {
        {"ascii.txt", "no\n  x alpha y alpha\n",
         R"("lines":{"text":"  x alpha y alpha\n"},"line_number":2,"absolute_offset":3,"submatches":[{"match":{"text":"alpha"},"start":4,"end":9},{"match":{"text":"alpha"},"start":12,"end":17}]}})"},
        // Six stored bytes before the line in UTF-8, four in CP932: the
        // offset is the file's, the columns those of the UTF-8 text.
        {"utf8.txt", "なな\nソ alpha\n",
         R"("lines":{"text":"ソ alpha\n"},"line_number":2,"absolute_offset":7,"submatches":[{"match":{"text":"alpha"},"start":4,"end":9}]}})"},
        {"sjis.txt", sj("ななな\nソ alpha\n"),
         R"("lines":{"text":"ソ alpha\n"},"line_number":2,"absolute_offset":7,"submatches":[{"match":{"text":"alpha"},"start":4,"end":9}]}})"},
        {"quote.txt", "say \"alpha\" \\ ok\n",
         R"("lines":{"text":"say \"alpha\" \\ ok\n"},"line_number":1,"absolute_offset":0,"submatches":[{"match":{"text":"alpha"},"start":5,"end":10}]}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(m_tree / (std::string("j/") + c.name), c.bytes);
        const Result r = Find({"--format", "json", "-t", c.name, "alpha", "j"});
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ((std::vector<std::string>{std::string(R"({"type":"match","data":{"path":{"text":"j/)") + c.name +
                                            "\"}," + c.match}),
                  MatchObjects(r.out));
    }
}

TEST_F(CliFormats, JsonLinesPassTheSchemaRipgrepsOutputPasses) {
    const char* src = std::getenv("KORVEL_SOURCE_DIR");
    const std::string dir = src ? std::string(src) + "/tests/cli" : fs::path(__FILE__).parent_path().string();
    const std::string schema = dir + "/rg_json.schema.json", check = dir + "/rg_json_check.py";
    if (!fs::exists(schema)) GTEST_SKIP() << "the schema is not at " << schema;
    if (clitest::RunProgram({"/usr/bin/env", "python3", "-c", "import jsonschema"}).status != 0)
        GTEST_SKIP() << "python3's jsonschema module is not installed";
    writeFile(m_tree / "d/sub/q.txt", "tab\there \"alpha\" \\\n");
    writeFile(m_tree / "d/sub/r\xff.txt", "alpha\n"); // a name that is no UTF-8
    const Result k = Find({"--format", "json", "-r", "alpha", "d"});
    ASSERT_EQ(0, k.status) << k.err;
    EXPECT_NE(std::string::npos, k.out.find(R"({"type":"begin","data":{"path":{"bytes":"ZC9zdWIvcv8udHh0"}}})")) << k.out;
    writeFile(m_tree / "k.json", k.out);
    Result v = clitest::RunProgram({"/usr/bin/env", "python3", check, schema, m_tree / "k.json"});
    EXPECT_EQ(0, v.status) << v.out;
    // The schema holds what ripgrep writes (so it asks nothing rg lacks).
    if (clitest::RunProgram({"/bin/sh", "-c", "command -v rg"}).status != 0) return;
    const Result rg = clitest::RunProgram({"/usr/bin/env", "rg", "--json", "alpha", "d"}, m_tree.path());
    writeFile(m_tree / "rg.json", rg.out);
    v = clitest::RunProgram({"/usr/bin/env", "python3", check, schema, m_tree / "rg.json"});
    EXPECT_EQ(0, v.status) << v.out;
}

} // namespace
