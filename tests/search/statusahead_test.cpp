// SPDX-License-Identifier: GPL-3.0-or-later
// The find-firsts of a narrowing search made ahead of it: the run, taking
// the paths in order, gets exactly what its own find-first would answer
// (files there and gone, more paths than the bound ahead, the slots reused),
// a path other than the one planned is left to the run, and a run that
// ends early ends cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>
#include "platform/dosfind.h"
#include "platform/drivemap.h"
#include "search/statusahead.h"
#include "testutil/testutil.h"

namespace {

constexpr unsigned kMask = 0x27;

class StatusAheadTest : public testing::Test {
protected:
    void SetUp() override {
        SetDriveMap({{2, root.path()}});
        // Every third file is missing; sizes tell the answers apart.
        for (int i = 0; i < 700; ++i) {
            const std::string name = "d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt";
            if (i % 3) testutil::writeFile(root / name, std::string((size_t)i, 'x'));
            paths.push_back("c:\\" + std::string("d") + std::to_string(i % 7) + "\\f" + std::to_string(i) + ".txt");
        }
    }
    void TearDown() override { SetDriveMap({{2, "/"}}); }

    testutil::TempDir root;
    std::vector<std::string> paths;
};

TEST_F(StatusAheadTest, TheRunTakesWhatItsOwnFindFirstWouldAnswer) {
    // At kWrong the run asks for the path after the planned one.
    constexpr size_t kWrong = 350;
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        testutil::HangWatch watch("the status calls made ahead");
        CStatusAhead ahead;
        ASSERT_TRUE(ahead.FStart(threads, paths, kMask));
        // A moment for the threads to get ahead (up to their bound), so
        // that answers made by them are compared whatever the load.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int answered = 0;
        for (size_t i = 0; i < paths.size(); ++i) {
            CStatusAhead::Pass pass;
            if (i == kWrong) {
                EXPECT_FALSE(ahead.FTake(paths[i + 1].c_str(), pass));
                continue;
            }
            FIND_DATA fd;
            const bool fFound = DosFindFirst(paths[i], kMask, fd);
            if (!ahead.FTake(paths[i].c_str(), pass)) continue; // not begun: the run asks itself
            ++answered;
            ASSERT_EQ(fFound, pass.fFound) << paths[i];
            if (!fFound) continue;
            EXPECT_EQ(fd.name, pass.fd.name) << paths[i];
            EXPECT_EQ(fd.size, pass.fd.size) << paths[i];
        }
        // The threads were ahead of the run (which asks each path itself
        // too, for the comparison) for some of it.
        EXPECT_LT(0, answered);
    }
}

TEST_F(StatusAheadTest, ARunThatEndsEarlyEndsCleanly) {
    for (size_t n : {0, 1, 10, 300}) {
        SCOPED_TRACE(n);
        testutil::HangWatch watch("a run ending early");
        CStatusAhead ahead;
        ASSERT_TRUE(ahead.FStart(3, paths, kMask));
        for (size_t i = 0; i < n; ++i) {
            CStatusAhead::Pass pass;
            if (ahead.FTake(paths[i].c_str(), pass) && pass.fFound) {
                EXPECT_EQ("f" + std::to_string(i) + ".txt", pass.fd.name);
            }
        }
    }
}

} // namespace
