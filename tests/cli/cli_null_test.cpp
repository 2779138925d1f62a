// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-find --null: the listed files as host paths, each ended by a NUL,
// for xargs -0. Names with spaces, line breaks, tabs, escapes and letters
// that differ only in case must come out as the file system holds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/cli_run.h"
#include "testutil/testutil.h"

using clitest::Result;
using testutil::readFile;
using testutil::sj;
using testutil::writeFile;

namespace {

namespace fs = std::filesystem;

class CliNull : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = fs::canonical(m_tree.path()).string();
        writeFile(m_tree / "has space.txt", sj("hello world\nsecond hello\n"));
        writeFile(m_tree / "two\nrows.txt", "hello\n");
        writeFile(m_tree / "tab\there.txt", "hello\n");
        writeFile(m_tree / "esc\x1b[31m.txt", "hello\n");
        writeFile(m_tree / "Mixed.TXT", "hello upper\n");
        writeFile(m_tree / "mixed.txt", "hello lower\n");
        writeFile(m_tree / "none.txt", "nothing\n");
        writeFile(m_tree / "Sub Dir/ソフト.txt", sj("ソフト hello\n"));
    }
    Result Find(std::vector<std::string> args) { return clitest::Run(args, m_home.path(), m_tree.path()); }
    // The host path of a name in the tree.
    std::string Host(const std::string& rel) const { return m_root + "/" + rel; }
    // The host paths of names, in the order given, as --null prints them.
    std::string Joined(const std::vector<std::string>& rels) const {
        std::string s;
        for (const auto& r : rels) s += Host(r) + '\0';
        return s;
    }
    // Output split at its NULs, sorted (files come in directory order); a
    // text after the last NUL is kept as an entry of its own, so a missing
    // terminator shows.
    static std::vector<std::string> Entries(const std::string& out) {
        std::vector<std::string> v;
        size_t start = 0;
        while (start < out.size()) {
            size_t nul = out.find('\0', start);
            if (nul == std::string::npos) {
                v.push_back("(unterminated) " + out.substr(start));
                break;
            }
            v.push_back(out.substr(start, nul - start));
            start = nul + 1;
        }
        std::sort(v.begin(), v.end());
        return v;
    }
    std::vector<std::string> Hosts(std::vector<std::string> rels) const {
        for (auto& r : rels) r = Host(r);
        std::sort(rels.begin(), rels.end());
        return rels;
    }
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    testutil::TempDir m_home, m_tree;
    std::string m_root;
};

const std::vector<std::string> kHits = {"has space.txt", "two\nrows.txt", "tab\there.txt", "esc\x1b[31m.txt",
                                        "Mixed.TXT",     "mixed.txt",     "Sub Dir/ソフト.txt"};

TEST_F(CliNull, NamesComeOutByteForByteWhateverTheDisplayMode) {
    const std::vector<std::vector<std::string>> displays = {
        {}, {"-d", "tree"}, {"-d", "list"}, {"-d", "path"}, {"-d", "file"},
        {"-d", "list", "--lines"}, {"-d", "tree", "--offsets", "--no-text"},
    };
    std::string first;
    for (const auto& d : displays) {
        std::vector<std::string> args = {"-0", "-r", "hello"};
        args.insert(args.end(), d.begin(), d.end());
        Result r = Find(args);
        const std::string what = d.empty() ? "(profile's mode)" : d[1];
        ASSERT_EQ(0, r.status) << what << "\n" << r.err;
        EXPECT_EQ(Hosts(kHits), Entries(r.out)) << what;
        // Nothing but the paths: no path rows, no hit lines, no DOS names.
        EXPECT_FALSE(Has(r.out, "hello")) << what;
        EXPECT_FALSE(Has(r.out, "c:\\")) << what;
        if (first.empty()) first = r.out;
        EXPECT_EQ(first, r.out) << "the display mode changed the output: " << what;
        // The ending message still goes to stderr.
        EXPECT_TRUE(Has(r.err, "7 files")) << r.err;
    }
    // Each printed path names the file itself.
    Result r = Find({"--null", "-r", "lower"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(Joined({"mixed.txt"}), r.out);
    EXPECT_EQ("hello lower\n", readFile(r.out.substr(0, r.out.size() - 1)));
}

TEST_F(CliNull, EverySearchKind) {
    // The tag file lies outside the tree, where no search finds it.
    testutil::TempDir tags;
    const std::string all = tags / "all.tax";
    ASSERT_EQ(0, Find({"-r", "hello", "--save-tag", all, "--no-summary"}).status);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> files;
    };
    const std::vector<Case> cases = {
        {{"upper"}, 0, {"Mixed.TXT"}},
        {{"-i", "UPPER"}, 0, {"Mixed.TXT"}},
        {{"-r", "-e", "hello && ! world && ! ソフト"}, 0,
         {"two\nrows.txt", "tab\there.txt", "esc\x1b[31m.txt", "Mixed.TXT", "mixed.txt"}},
        {{"-e", "! hello"}, 0, {"none.txt"}},  // known only when the file is read to its end
        {{"-r", "-e", "ソフト || world"}, 0, {"has space.txt", "Sub Dir/ソフト.txt"}},
        {{"--names-only", "-t", "m*.txt"}, 0, {"Mixed.TXT", "mixed.txt"}},
        {{"--names-only", "-r", "-t", "*.txt", "Sub Dir"}, 0, {"Sub Dir/ソフト.txt"}},
        {{"--narrow", all, "ソフト"}, 0, {"Sub Dir/ソフト.txt"}},
        {{"--narrow", all, "nothing"}, 1, {}},
        {{"--load-tag", all}, 0, kHits},
        {{"absent"}, 1, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("-0");
        Result r = Find(args);
        EXPECT_EQ(c.status, r.status) << c.args[0] << "\n" << r.err;
        EXPECT_EQ(Hosts(c.files), Entries(r.out)) << c.args[0];
    }
}

TEST_F(CliNull, TheTagFileIsStillWritten) {
    Result r = Find({"-0", "-r", "-d", "list", "hello", "--save-tag", "out.tax"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(Hosts(kHits), Entries(r.out));
    // The saved result has its rows and hit lines, as without --null.
    Result loaded = Find({"--load-tag", "out.tax", "-d", "list"});
    ASSERT_EQ(0, loaded.status) << loaded.err;
    EXPECT_EQ(8u, loaded.lines().size()) << loaded.out; // has space.txt has two hit lines
    EXPECT_EQ(r.out, Find({"--load-tag", "out.tax", "--null"}).out);
}

TEST_F(CliNull, MisuseIsNamed) {
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    const std::vector<Case> cases = {
        {{"-0", "--sjis", "hello"}, "--sjis"},
        {{"--null=yes", "hello"}, "--null"},
        {{"--nul", "hello"}, "--nul"},
        {{"-00", "hello"}, "-00"},
        {{"--subdir=no", "hello"}, "--subdir"},
    };
    for (const Case& c : cases) {
        Result r = Find(c.args);
        EXPECT_EQ(2, r.status) << c.args[0];
        EXPECT_TRUE(Has(r.err, c.named)) << r.err;
        EXPECT_TRUE(Has(r.err, "korvel-find --help")) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_TRUE(Has(Find({"--help"}).out, "-0, --null"));
}

TEST_F(CliNull, ANameWithoutAHostFormIsNamedAndCounts) {
    // Saved through a drive d: that the default map does not have.
    testutil::TempDir other;
    writeFile(other / "KORVEL.INI", "[Drives]\nc=/\nd=" + m_root + "\n");
    ASSERT_EQ(0, Find({"--profile", other.path(), "upper", "--save-tag", "d.tax", "--no-summary"}).status);
    Result mapped = Find({"--profile", other.path(), "--load-tag", "d.tax", "-0"});
    EXPECT_EQ(0, mapped.status) << mapped.err;
    EXPECT_EQ(Joined({"Mixed.TXT"}), mapped.out);
    Result r = Find({"--load-tag", "d.tax", "-0"});
    EXPECT_EQ(2, r.status) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(Has(r.err, "d:\\Mixed.TXT")) << r.err;
}

TEST_F(CliNull, PathsArePrintedWhileTheSearchGoesOn) {
    // A large sparse file keeps the search busy after its hit was listed.
    const std::string big = m_tree / "zz/big.txt";
    writeFile(big, "hello big\n");
    ASSERT_EQ(0, truncate(big.c_str(), (off_t)3 << 30));
    testutil::TempDir io;
    pid_t pid = clitest::Start({"-0", "-r", "hello", m_tree.path()}, m_home.path(), io / "out", io / "err");
    const std::string want = Host("zz/big.txt") + '\0';
    const bool shown = clitest::WaitForText(io / "out", want);
    const bool running = kill(pid, 0) == 0;
    kill(pid, SIGINT);
    EXPECT_EQ(130, clitest::Wait(pid));
    ASSERT_TRUE(shown) << readFile(io / "out");
    EXPECT_TRUE(running);
    const std::string out = readFile(io / "out");
    EXPECT_EQ(out.find(want), out.rfind(want)) << "each file once";
}

} // namespace
