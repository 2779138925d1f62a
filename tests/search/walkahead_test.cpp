// SPDX-License-Identifier: GPL-3.0-or-later
// The listings of a disk walk made ahead of it: the walk, made here the way
// the run makes it (depth first, each directory's patterns, then its
// subdirectories), takes from the listing threads exactly what its own
// find-firsts would give, in its own order, with more directories than the
// bound ahead, and a walk that leaves directories untaken ends cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>
#include "files/dfile.h"
#include "platform/dosfind.h"
#include "platform/drivemap.h"
#include "search/walkahead.h"
#include "testutil/testutil.h"

namespace {

constexpr unsigned kMaskFiles = 0x27;
constexpr unsigned kMaskDirs = 0x10 | DOSFIND_DIRS_ONLY;
const char* const kPatterns[] = {"*.txt", "*.doc"};

// The names of a find-first's answer and the enumeration from it.
std::vector<std::string> Names(bool fFound, FIND_DATA fd) {
    std::vector<std::string> v;
    for (bool f = fFound; f; f = DosFindNext(fd)) v.push_back(fd.name);
    return v;
}

std::vector<std::string> DirectNames(const std::string& pattern, unsigned mask) {
    FIND_DATA fd;
    const bool f = DosFindFirst(pattern, mask, fd);
    return Names(f, std::move(fd));
}

class WalkAheadTest : public testing::Test {
protected:
    void SetUp() override { SetDriveMap({{2, root.path()}}); }
    void TearDown() override { SetDriveMap({{2, "/"}}); }

    // Walks dir (its node from the threads, or none) as the run does; each
    // directory visited goes to `visited`, and every listing taken must be
    // the one made here. maxChildren: the subdirectories entered at most
    // in each directory (the rest are passed over, as a stopped walk does).
    void Walk(CWalkAhead& ahead, CWalkAhead::Node* node, const std::string& dir, size_t maxChildren) {
        visited.push_back(dir);
        CWalkAhead::Listing listed;
        if (node) ahead.Take(node, listed);
        if (node) {
            ++taken;
            ASSERT_EQ(std::size(kPatterns), listed.files.size()) << dir;
        }
        for (size_t i = 0; i < std::size(kPatterns); ++i) {
            const std::vector<std::string> want = DirectNames(dir + kPatterns[i], kMaskFiles);
            if (node) {
                EXPECT_EQ(want, Names(listed.files[i].fFound, std::move(listed.files[i].fd))) << dir;
            }
        }
        const std::vector<std::string> subs = DirectNames(dir + "*.*", kMaskDirs);
        if (node) {
            FIND_DATA fd = listed.dirs.fd;
            EXPECT_EQ(subs, Names(listed.dirs.fFound, std::move(fd))) << dir;
        }
        size_t entered = 0;
        FIND_DATA fd;
        for (bool f = DosFindFirst(dir + "*.*", kMaskDirs, fd); f && entered < maxChildren; f = DosFindNext(fd)) {
            if (!CWalkAhead::FEnters(fd)) continue;
            ++entered;
            const std::string sub = dir + fd.name + "\\";
            Walk(ahead, ahead.Next(node, sub.c_str()), sub, maxChildren);
        }
        ahead.Leave(node);
    }

    testutil::TempDir root;
    std::vector<std::string> visited;
    int taken = 0;
};

TEST_F(WalkAheadTest, TheWalkTakesTheListingsItsOwnFindFirstsWouldGive) {
    // Three levels, files of both patterns and of neither, more directories
    // than are listed ahead at once.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 5; ++j) {
            const std::string d = root / ("t/d" + std::to_string(i) + "/e" + std::to_string(j) + "/");
            testutil::writeFile(d + "a.txt", "a");
            if (j % 2) testutil::writeFile(d + "b.doc", "b");
            testutil::writeFile(d + "c.bin", "c");
            testutil::writeFile(d + "f" + std::to_string(j) + "/g.txt", "g");
        }
    for (int i = 0; i < 300; ++i) testutil::writeFile(root / ("t/flat/n" + std::to_string(i) + "/x.doc"), "x");
    const CDFileSpec patterns("*.txt;*.doc", ';');
    std::vector<std::string> first;
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        visited.clear();
        taken = 0;
        {
            testutil::HangWatch watch("the walk listed ahead");
            CWalkAhead ahead;
            ASSERT_TRUE(ahead.FStart(threads, "c:\\t\\", patterns, kMaskFiles, kMaskDirs, true));
            ASSERT_NE(nullptr, ahead.Root());
            // A moment for the threads to get ahead (up to their bound), so
            // that listings made by them are compared whatever the load.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Walk(ahead, ahead.Root(), "c:\\t\\", ~size_t(0));
        }
        // Every directory once, and all of them had their listing made
        // ahead (none has more subdirectories than are given nodes).
        EXPECT_EQ(1u + 6 + 30 + 30 + 1 + 300, visited.size());
        EXPECT_EQ((int)visited.size(), taken);
        if (first.empty()) first = visited;
        EXPECT_EQ(first, visited);
    }
}

TEST_F(WalkAheadTest, AWalkThatPassesDirectoriesOverEndsWithoutThem) {
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 4; ++j)
            testutil::writeFile(root / ("t/d" + std::to_string(i) + "/e" + std::to_string(j) + "/a.txt"), "a");
    const CDFileSpec patterns("*.txt;*.doc", ';');
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        visited.clear();
        testutil::HangWatch watch("a walk leaving directories untaken");
        CWalkAhead ahead;
        ASSERT_TRUE(ahead.FStart(3, "c:\\t\\", patterns, kMaskFiles, kMaskDirs, true));
        // One subdirectory of each: the rest are dropped as their parent is
        // left, listed or not.
        Walk(ahead, ahead.Root(), "c:\\t\\", 1);
        // The root, its first subdirectory and that one's first.
        EXPECT_EQ(3u, visited.size()) << testing::PrintToString(visited);
    }
}

} // namespace
