// SPDX-License-Identifier: GPL-3.0-or-later
// Replays every seed of the keyword-language fuzz corpus through the same
// checks the fuzz target makes, so that a regression shows in the normal
// test run; and pins the verdicts of the seeds that must compile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "fuzz/keylang_harness.h"
#include "testutil/testutil.h"

namespace {

std::filesystem::path CorpusDir() {
    const char* src = std::getenv("KORVEL_SOURCE_DIR");
    return std::filesystem::path(src ? src : ".") / "tests" / "fuzz" / "corpus_keylang";
}

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

} // namespace

TEST(KeyLangCorpus, EverySeedPassesTheFuzzChecks) {
    testutil::MessageCapture quiet;
    keylang_harness::Fixture fx;
    int files = 0;
    ASSERT_TRUE(std::filesystem::is_directory(CorpusDir())) << CorpusDir();
    for (const auto& entry : std::filesystem::directory_iterator(CorpusDir())) {
        if (!entry.is_regular_file()) continue;
        std::string data = ReadAll(entry.path());
        ++files;
        EXPECT_EQ("", keylang_harness::RunInput(fx, reinterpret_cast<const uint8_t*>(data.data()), data.size()))
            << entry.path().filename();
    }
    EXPECT_GT(files, 0);
}

TEST(KeyLangCorpus, SeedsCompileAsExpected) {
    testutil::MessageCapture quiet;
    keylang_harness::Fixture fx;
    // Seeds that the standard set refuses; every other seed compiles.
    const std::set<std::string> refused = {
        "no_operator", "and_alone", "open_bracket", "close_bracket", "basic_and", "basic_and_lower",
        "named_self", "named_cycle", "named_missing", "named_open", "named_huge",
    };
    for (const auto& entry : std::filesystem::directory_iterator(CorpusDir())) {
        std::string name = entry.path().filename().string();
        std::string data = ReadAll(entry.path());
        CKeyOutLogic k;
        k.SetMetaChars(&fx.standard);
        EXPECT_EQ(refused.count(name) ? 0 : 1, k.Initialize(data.c_str(), &fx.names)) << name;
    }
}
