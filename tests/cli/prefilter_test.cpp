// SPDX-License-Identifier: GPL-3.0-or-later
// The raw look before a conversion changes nothing: on generated trees of
// UTF-8, EUC-JP and Shift-JIS files, with and without the keywords, broken
// ones among them, every kind of keyword and method gives the same output,
// search log and exit status with the look as without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "testutil/testutil.h"

namespace {

class Prefilter : public testing::Test {
protected:
    void SetUp() override {
        std::mt19937 rng(7);
        auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
        static const char* const kWords[] = {
            "鰻重",     "弁当", "zephyr", "ZePhYr", "ｱｲｳ",  "アイウ", "ＡＢＣ", "abc", "検索",  "検査",
            "重箱",     "の",   "です",   "text",   "café", "a〜b",   "a～b",   "😀",   "鰻 重", "鰻\n重",
            "鰻\r\n重", "x重",  "鰻X弁",  "鰻弁",   "表示", "ソフト", "  ",     "\t",  "123",   "漢字かな",
        };
        const int nWords = (int)(sizeof kWords / sizeof *kWords);
        struct Encoding {
            const char* iconv;
            const char* mark;
        } const kEncodings[] = {{"UTF-8", ""}, {"UTF-8", "\xEF\xBB\xBF"}, {"EUC-JP", ""}, {"CP932", ""}};
        for (int f = 0; f < 160; ++f) {
            const std::string path = m_tree / ("d" + std::to_string(f % 5) + "/f" + std::to_string(f) + ".txt");
            std::string text;
            // A long ASCII beginning: the encoding is decided blocks later.
            if (f % 16 == 3) text += std::string(200000, 'a') + "\n";
            const int lines = 1 + pick(30);
            for (int l = 0; l < lines; ++l) {
                const int words = pick(6);
                for (int w = 0; w < words; ++w) {
                    // Most files hold no rare word at all.
                    const int k = f % 3 == 0 ? pick(nWords) : 5 + pick(nWords - 5);
                    text += kWords[k];
                    text += pick(3) ? " " : "";
                }
                text += pick(4) ? "\n" : "\r\n";
            }
            const Encoding& e = kEncodings[pick(4)];
            std::string bytes;
            if (!testutil::iconvText(e.iconv, "UTF-8", text, bytes)) bytes = text; // no form there: UTF-8
            bytes = e.mark + bytes;
            // Bytes that decode as nothing, in files with and without keywords.
            if (f % 7 == 2 && !bytes.empty()) bytes[bytes.size() / 2] = '\x80';
            if (f % 11 == 4) bytes += "\xE9\xB0"; // a character cut by the end
            testutil::writeFile(path, bytes);
        }
    }

    clitest::Result Find(bool fLook, const std::vector<std::string>& args) {
        std::vector<std::string> all = {"-r", "--profile", m_home.path()};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(m_tree.path());
        if (!fLook) setenv("KORVEL_NO_PREFILTER", "1", 1);
        clitest::Result r = clitest::Run(all, m_home.path());
        unsetenv("KORVEL_NO_PREFILTER");
        return r;
    }

    testutil::TempDir m_home, m_tree;
};

TEST_F(Prefilter, EverySearchGivesWhatItGivesWithoutTheLook) {
    const std::vector<std::vector<std::string>> searches = {
        {"鰻重"},
        {"-j", "3", "鰻重"},
        {"--offsets", "弁当"},
        {"-i", "zephyr"},
        {"-i", "--ignore-width", "abc"},
        {"--ignore-width", "アイウ"},
        {"--ignore-space", "鰻重"},
        {"--ignore-linebreak", "鰻重"},
        {"--other", "X", "鰻弁"},
        {"-w", "abc"},
        {"café"},
        {"a〜b"},
        {"😀"},
        {"-e", "鰻*弁当"},
        {"-e", "鰻?弁"},
        {"-e", "検[索|査]"},
        {"-e", "[x]重"},
        {"-e", "[^x]重"},
        {"-e", "鰻重 && !弁当"},
        {"-e", "鰻重 || zephyr"},
        {"-e", "鰻重 % 表示"},
        {"-e", "!鰻重"}, // true with every keyword absent
        {"-e", "(鰻重 || 検索) && !ソフト"},
        {"--encoding", "utf8", "鰻重"},
        {"--encoding", "eucjp", "鰻重"},
        {"--encoding", "sjis", "鰻重"},
        {"no such words here"},
    };
    for (const auto& args : searches) {
        std::string what;
        for (const auto& a : args) what += a + " ";
        SCOPED_TRACE(what);
        const clitest::Result without = Find(false, args);
        ASSERT_LT(without.status, 128) << without.err;
        const clitest::Result with = Find(true, args);
        EXPECT_EQ(without.status, with.status);
        EXPECT_EQ(without.out, with.out);
        EXPECT_EQ(without.err, with.err);
    }
}

} // namespace
