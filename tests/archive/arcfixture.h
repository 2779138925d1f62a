// SPDX-License-Identifier: GPL-3.0-or-later
// What the archive tests share: a scratch tree (program folder, archives,
// work directory), archives built at test time (mkarc.py, bsdtar and the
// compressors), and a look at every file of the tree.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include "archive/arcread.h"
#include "archive/workdir.h"
#include "platform/drivemap.h"
#include "platform/profile.h"
#include "testutil/testutil.h"

namespace arctest {

namespace fs = std::filesystem;

inline std::string Dos(const std::string& host) {
    std::string dos;
    EXPECT_TRUE(HostToDos(host, dos)) << host;
    return dos;
}

inline std::string SourceDir() {
    const char* src = std::getenv("KORVEL_SOURCE_DIR");
    return src ? src : ".";
}

// Runs a shell command; true when it exited 0.
inline bool Sh(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// Every path below root (symbolic links as themselves), relative to it.
inline std::set<std::string> Tree(const std::string& root) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        out.insert(it->path().lexically_relative(root).string());
    }
    return out;
}

class ArcFixture : public testing::Test {
protected:
    void SetUp() override {
        SetProgramDir(home.path());
        FlushProfileCache();
        fs::create_directories(root / "work");
        fs::create_directories(root / "src");
        ASSERT_TRUE(CWorkDir::Get().Init(Dos(root / "work").c_str()));
    }
    void TearDown() override { CWorkDir::Get().EndProcess(true); }

    // An archive from a JSON description (see mkarc.py); its host path.
    std::string Make(const std::string& name, const std::string& kind, const std::string& members,
                     const std::string& extra = "") {
        const std::string out = root / ("src/" + name);
        const std::string desc = root / "desc.json";
        testutil::writeFile(desc, "{\"kind\": \"" + kind + "\", \"out\": \"" + out + "\", " + extra +
                                      (extra.empty() ? "" : ", ") + "\"members\": [" + members + "]}");
        EXPECT_TRUE(Sh("python3 '" + SourceDir() + "/tests/archive/mkarc.py' @'" + desc + "'")) << members;
        return out;
    }
    // Extracts the current member of rd to its place in the archive folder.
    ARC_RESULT Extract(CArcReader& rd, const std::string& archiveHost, const CDString& member,
                       const std::function<bool()>& fStop = {}) {
        CDString target = CWorkDir::Get().ArchiveDir(Dos(archiveHost).c_str());
        target += member;
        return rd.ExtractCurrent(target, fStop);
    }
    // Where a member of the archive is extracted; a path inside the test's
    // own folder whatever happens, since tests remove what they find there.
    std::string Extracted(const std::string& archiveHost, const std::string& memberUtf8) {
        const std::string dir = Str(CWorkDir::Get().ArchiveDir(Dos(archiveHost).c_str()));
        std::string host;
        const bool fOk = !dir.empty() && DosToHost(dir, host) && host.rfind(root.path() + "/", 0) == 0;
        EXPECT_TRUE(fOk) << "archive folder \"" << dir << "\" (" << host << ")";
        if (!fOk) host = root / "no-archive-folder";
        return host + "/" + memberUtf8;
    }
    static std::string Str(const CDString& s) { return testutil::Str(s); }

    testutil::TempDir home, root;
};

} // namespace arctest
