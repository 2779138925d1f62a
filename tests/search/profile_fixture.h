// SPDX-License-Identifier: GPL-3.0-or-later
// A fixture that points the program directory at a fresh scratch folder, so
// every test starts from an empty KORVEL.INI and METASTR.INI, and reads the
// files those tests write.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include "platform/profile.h"
#include "testutil/testutil.h"

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldDir = GetProgramDir();
        SetProgramDir(m_dir.path());
        FlushProfileCache();
    }
    void TearDown() override {
        FlushProfileCache();
        SetProgramDir(m_oldDir);
    }
    std::string Get(const char* section, const char* key, const char* def = "<none>") {
        return GetProfileString("KORVEL.INI", section, key, def);
    }
    void Put(const char* section, const char* key, const std::string& value) {
        ASSERT_TRUE(WriteProfileString("KORVEL.INI", section, key, value.c_str()));
    }
    std::string iniPath(const char* name = "KORVEL.INI") { return m_dir / name; }

    testutil::TempDir m_dir;

private:
    std::string m_oldDir;
};
