// SPDX-License-Identifier: GPL-3.0-or-later
// Tag files through korvel-find: a saved result names the same files under
// another stand-in table (lost, rebuilt in another order, another profile),
// a row that names a path instead of a file is refused, and an interrupted
// search leaves the tag file it was to replace as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/cli_run.h"
#include "platform/standin.h"
#include "testutil/testutil.h"

using clitest::Result;
using testutil::readFile;
using testutil::writeFile;

namespace {

namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The entries of --null output, sorted.
std::vector<std::string> Entries(const std::string& out) {
    std::vector<std::string> v;
    for (size_t start = 0, nul; start < out.size(); start = nul + 1) {
        nul = out.find('\0', start);
        if (nul == std::string::npos) nul = out.size();
        v.push_back(out.substr(start, nul - start));
    }
    std::sort(v.begin(), v.end());
    return v;
}

class TagFiles : public ::testing::Test {
protected:
    void SetUp() override { m_root = fs::canonical(m_tree.path()).string(); }
    Result Find(const std::string& home, std::vector<std::string> args) {
        args.insert(args.begin(), "--no-summary");
        return clitest::Run(args, home, m_tree.path());
    }

    testutil::TempDir m_home, m_tree, m_tags;
    std::string m_root;
};

TEST_F(TagFiles, NameTheirFilesUnderAnotherStandinTable) {
    const std::string cafe = "caf\xC3\xA9.txt", cafu = "caf\xC3\xBC.txt", yoshi = "\xF0\xA0\xAE\xB7野家.txt";
    writeFile(m_tree / cafe, "needle in café\n");
    writeFile(m_tree / cafu, "nothing\n");
    writeFile(m_tree / yoshi, "needle in 𠮷\n");
    // Saved where é came before ü.
    ASSERT_TRUE(CStandinTable(m_home / "STANDIN.TXT").Add(U"é𠮷ü"));
    const std::string tag = m_tags / "r.tax";
    ASSERT_EQ(0, Find(m_home.path(), {"needle", "--save-tag", tag}).status);
    const std::vector<std::string> want = {m_root + "/" + cafe, m_root + "/" + yoshi};
    struct Case {
        const char* what;
        std::u32string table; // what the other profile's table holds
    } cases[] = {
        {"the same table", U"é𠮷ü"},
        {"rebuilt in another order", U"ü𠮷é"},
        {"a fresh profile", U""},
        {"other characters on the codes", U"üñø"},
    };
    for (const Case& c : cases) {
        testutil::TempDir home;
        if (!c.table.empty()) ASSERT_TRUE(CStandinTable(home / "STANDIN.TXT").Add(c.table));
        Result listed = Find(home.path(), {"--load-tag", tag, "-0"});
        EXPECT_EQ(0, listed.status) << c.what << "\n" << listed.err;
        EXPECT_EQ(want, Entries(listed.out)) << c.what;
        Result shown = Find(home.path(), {"--load-tag", tag, "-d", "list"});
        EXPECT_TRUE(Has(shown.out, cafe + " [1] needle in café")) << c.what << "\n" << shown.out;
        // Narrowing reads the same files again.
        Result narrow = Find(home.path(), {"--narrow", tag, "-d", "list", "needle"});
        EXPECT_EQ(0, narrow.status) << c.what << "\n" << narrow.err;
        EXPECT_TRUE(Has(narrow.out, cafe + " [1] needle in café")) << c.what << "\n" << narrow.out;
        EXPECT_TRUE(Has(narrow.out, yoshi + " [1] needle in 𠮷")) << c.what << "\n" << narrow.out;
        EXPECT_FALSE(Has(narrow.out, cafu)) << c.what;
    }
}

TEST_F(TagFiles, ARowNamingAPathIsRefused) {
    writeFile(m_tree / "area/zq1.txt", "needle here\n");
    writeFile(m_tree / "outside/secret.txt", "needle secret\n");
    const std::string good = m_tags / "good.tax";
    ASSERT_EQ(0, Find(m_home.path(), {"needle", "area", "--save-tag", good}).status);
    const std::string bytes = readFile(good);
    const std::string row = std::string(1, '\x07') + "zq1.txt";
    ASSERT_EQ(bytes.find(row), bytes.rfind(row));
    ASSERT_NE(std::string::npos, bytes.find(row));
    for (const std::string& name : std::vector<std::string>{"..\\outside\\secret.txt", "..", "c:" + m_root + "\\outside\\secret.txt"}) {
        std::string bad = bytes;
        std::string dosName = name;
        std::replace(dosName.begin(), dosName.end(), '/', '\\');
        bad.replace(bad.find(row), row.size(), std::string(1, char(dosName.size())) + dosName);
        const std::string tag = m_tags / "bad.tax";
        writeFile(tag, bad);
        for (const std::vector<std::string>& args : {std::vector<std::string>{"--load-tag", tag, "-0"},
                                                      std::vector<std::string>{"--load-tag", tag, "-d", "list"},
                                                      std::vector<std::string>{"--narrow", tag, "needle"}}) {
            Result r = Find(m_home.path(), args);
            EXPECT_EQ(2, r.status) << name << " " << args[0];
            EXPECT_FALSE(Has(r.out, "secret")) << name << " " << args[0] << "\n" << r.out;
            EXPECT_TRUE(Has(r.err, "korvel-find: cannot read the tag file " + tag + ": it is cut short or malformed")) << r.err;
        }
    }
    // The file as written still reads.
    Result r = Find(m_home.path(), {"--load-tag", good, "-0"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(m_root + "/area/zq1.txt" + '\0', r.out);
}

TEST_F(TagFiles, AnInterruptedSearchLeavesTheTagFileAsItWas) {
    writeFile(m_tree / "a.txt", "hello world\n");
    const std::string tag = m_tags / "r.tax";
    ASSERT_EQ(0, Find(m_home.path(), {"hello", "--save-tag", tag}).status);
    const std::string before = readFile(tag);
    // A large sparse file keeps the search busy after a.txt was listed.
    const std::string big = m_tree / "zz/big.txt";
    writeFile(big, "hello big\n");
    ASSERT_EQ(0, truncate(big.c_str(), (off_t)3 << 30));
    testutil::TempDir io;
    pid_t pid = clitest::Start({"-r", "-d", "list", "hello", m_tree.path(), "--save-tag", tag}, m_home.path(),
                               io / "out", io / "err");
    const bool shown = clitest::WaitForText(io / "out", "zz\\big.txt [1] hello big");
    kill(pid, SIGINT);
    EXPECT_EQ(130, clitest::Wait(pid));
    ASSERT_TRUE(shown) << readFile(io / "out");
    EXPECT_EQ(before, readFile(tag));
    EXPECT_TRUE(Has(readFile(io / "err"), "was not written")) << readFile(io / "err");
    // Nothing else beside it.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_tags.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{"r.tax"}, names);
}

} // namespace
