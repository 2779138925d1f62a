// SPDX-License-Identifier: GPL-3.0-or-later
// The check the tests make before they have the product remove through a
// DOS path: the drive map must lead into one of the test program's scratch
// folders, never to the system.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/drivemap.h"
#include "testutil/testutil.h"

namespace {

TEST(ScratchDos, OnlyPathsThatTheDriveMapLeadsIntoAScratchFolder) {
    testutil::TempDir dir;
    std::filesystem::create_directories(dir / "in");
    std::filesystem::create_directory_symlink("/etc", dir / "out");
    struct Case {
        std::string dos;
        std::vector<DriveRoot> map;
        bool scratch;
    };
    const std::vector<DriveRoot> mine = {{2, dir.path()}}, root = {{2, "/"}};
    std::string throughRoot = "c:" + dir.path() + "/in"; // the same folder through the root
    for (char& ch : throughRoot)
        if (ch == '/') ch = '\\';
    const Case cases[] = {
        {R"(c:\in)", mine, true},
        {R"(c:\in\)", mine, true}, // a folder named with its separator
        {R"(c:\in\new.txt)", mine, true},
        {R"(c:\out)", mine, true},       // the link itself
        {R"(c:\out\passwd)", mine, false}, // through the link
        {R"(c:\)", mine, false},         // the scratch folder itself
        {"c:", mine, false},
        {R"(c:\in\..\..)", mine, false},
        {R"(d:\in)", mine, false}, // no such drive
        {R"(c:\tmp)", root, false},
        {throughRoot, root, true},
        {R"(c:\work\tmp)", root, false},
    };
    for (const Case& c : cases) {
        SetDriveMap(c.map);
        EXPECT_EQ(c.scratch, testutil::isScratchDos(c.dos)) << c.dos;
    }
    SetDriveMap(root);
}

} // namespace
