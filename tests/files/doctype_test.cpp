// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "files/dfile.h"
#include "testutil/testutil.h"

namespace {

// A desktop type registry of our own, in place before the first GIO call of
// the test program (GIO reads the registry once): the extension kvd is a
// type with an application, kvb a type without one.
class DesktopRegistry : public ::testing::Environment {
public:
    void SetUp() override {
        m_dir = std::make_unique<testutil::TempDir>();
        const std::string share = *m_dir / "share";
        testutil::writeFile(share + "/mime/globs2",
                            "50:application/x-korvel-doc:*.kvd\n50:application/x-korvel-bare:*.kvb\n");
        testutil::writeFile(share + "/applications/korvel-viewer.desktop",
                            "[Desktop Entry]\nType=Application\nName=Korvel Test Viewer\nExec=true %f\n"
                            "MimeType=application/x-korvel-doc;\n");
        testutil::writeFile(share + "/applications/mimeinfo.cache",
                            "[MIME Cache]\napplication/x-korvel-doc=korvel-viewer.desktop;\n");
        setenv("XDG_DATA_HOME", (*m_dir / "home").c_str(), 1);
        setenv("XDG_DATA_DIRS", share.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (*m_dir / "config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (*m_dir / "config").c_str(), 1);
        setenv("KORVEL_HOME", (*m_dir / "korvel").c_str(), 1);
    }
    void TearDown() override { m_dir.reset(); }

private:
    std::unique_ptr<testutil::TempDir> m_dir;
};

::testing::Environment* const registry = ::testing::AddGlobalTestEnvironment(new DesktopRegistry);

} // namespace

TEST(DocFiles, DesktopRegistryDecides) {
    SetDocTypeLookup({});
    struct Case { const char* name; bool doc; };
    const Case cases[] = {
        {"a.kvd", true},
        {"a.b.kvd", true},
        {"a.kvb", false},      // a known type no application takes
        {"a.zzq", false},      // an unknown extension
        {"a.kvd.bak", false},  // only the last dot counts
        {"readme", false},
        {"a.", false},
        {"", false},
        {nullptr, false},
    };
    for (int round = 0; round < 2; ++round)  // the second round answers from the kept answers
        for (const Case& c : cases) EXPECT_EQ(c.doc, (bool)FIsDocFile(c.name)) << (c.name ? c.name : "null");
}

TEST(DocFiles, AnswersAreKeptPerExtension) {
    std::vector<std::string> asked;
    SetDocTypeLookup([&](const std::string& ext) {
        asked.push_back(ext);
        return ext == "doc";
    });
    EXPECT_TRUE(FIsDocFile("a.doc"));
    EXPECT_TRUE(FIsDocFile("b.doc"));
    EXPECT_TRUE(FIsDocFile("x.y.doc"));
    EXPECT_FALSE(FIsDocFile("a.txt"));
    EXPECT_FALSE(FIsDocFile("b.txt"));
    EXPECT_FALSE(FIsDocFile("readme"));
    EXPECT_TRUE(FIsDocFile("c.doc"));
    EXPECT_EQ((std::vector<std::string>{"doc", "txt"}), asked);

    // A new lookup forgets every kept answer.
    asked.clear();
    SetDocTypeLookup([&](const std::string& ext) {
        asked.push_back(ext);
        return ext == "txt";
    });
    EXPECT_FALSE(FIsDocFile("a.doc"));
    EXPECT_TRUE(FIsDocFile("a.txt"));
    EXPECT_EQ((std::vector<std::string>{"doc", "txt"}), asked);

    // The registry again, with nothing kept from the lookups before.
    SetDocTypeLookup({});
    EXPECT_FALSE(FIsDocFile("a.txt"));
    EXPECT_TRUE(FIsDocFile("a.kvd"));
}

TEST(DocFiles, ManyExtensionsStayCorrect) {
    int calls = 0;
    SetDocTypeLookup([&](const std::string& ext) {
        ++calls;
        return ext.size() % 2 == 0;
    });
    // More extensions than are kept at once: the answers stay right.
    for (int i = 0; i < 5000; ++i) {
        std::string name = "f." + std::to_string(i);
        EXPECT_EQ(std::to_string(i).size() % 2 == 0, (bool)FIsDocFile(name.c_str())) << name;
    }
    EXPECT_EQ(5000, calls);
    // The latest answers are still kept.
    EXPECT_TRUE(FIsDocFile("g.4998"));
    EXPECT_EQ(5000, calls);
    SetDocTypeLookup({});
}
