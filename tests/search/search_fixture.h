// SPDX-License-Identifier: GPL-3.0-or-later
// The start of a test of the search run: the program folder a scratch
// folder of the test (fresh settings), drive c: mapped to another, no poll
// hook, and the program-wide search objects made as the application makes
// them.
#pragma once
#include "platform/drivemap.h"
#include "platform/profile.h"
#include "platform/uihooks.h"
#include "search/findrun.h"
#include "testutil/testutil.h"

inline void SetUpSearchObjects(const testutil::TempDir& home, const testutil::TempDir& root) {
    SetProgramDir(home.path());
    FlushProfileCache();
    SetDriveMap({{2, root.path()}});
    SetPollHook({});
    CreateSearchObjects();
}
