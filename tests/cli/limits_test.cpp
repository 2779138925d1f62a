// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-find under the limits a user may put on a process (ulimit -n, -d):
// every thread count lists what one thread lists without a limit, as long
// as one thread gets through; a shortage even one thread meets is named as
// such (not as a broken file, folder or archive) and the run ends with
// status 2. The limits are set by the child itself before it starts the
// program, with no descriptor of the test's left open in it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "cli/cli_run.h"
#include "testutil/testutil.h"

namespace {

const char kDescriptorReason[] = ": the limit of open files is reached";
const char kMemoryReason[] = ": out of memory";

class Limits : public ::testing::Test {
protected:
    // The sanitizer builds cannot run under these limits (testutil.h).
    static bool FNoDescriptorLimits() { return testutil::kAddressSanitizer; }
    static bool FNoMemoryLimits() { return testutil::kAddressSanitizer || testutil::kThreadSanitizer; }

    // Ten folders of a hundred one-line files, a hit in each.
    void MakeFiles() {
        for (int d = 0; d < 10; ++d)
            for (int f = 0; f < 100; ++f)
                testutil::writeFile(m_tree / ("d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt"),
                                    "needle " + std::to_string(d * 100 + f) + "\n");
    }
    // Archives of each kind beside plain files, the hits in their members.
    void MakeArchives() {
        for (int f = 0; f < 40; ++f)
            testutil::writeFile(m_src / ("m" + std::to_string(f) + ".txt"), "needle m" + std::to_string(f) + "\n");
        for (int f = 0; f < 200; ++f)
            testutil::writeFile(m_tree / ("a/f" + std::to_string(f) + ".txt"), "needle f" + std::to_string(f) + "\n");
        testutil::writeFile(m_tree / "a/sub/g.txt", "needle g\n");
        Pack("bsdtar --format zip -cf '" + m_tree / "a/p.zip" + "' m1*.txt");
        Pack("bsdtar -zcf '" + m_tree / "a/p.tar.gz" + "' m2*.txt");
        Pack("bsdtar -cf '" + m_tree / "a/sub/p.tar" + "' m3*.txt");
    }
    void Pack(const std::string& cmd) {
        const std::string line = "cd '" + m_src.path() + "' && " + cmd;
        ASSERT_EQ(0, std::system(line.c_str())) << line;
    }

    // Archives inside archives, five deep (zip, tar, zip, tar.gz, zip), a
    // hit at each level, copies times over beside plain files.
    void MakeNested(int copies) {
        for (int i = 1; i <= 3; ++i)
            testutil::writeFile(m_src / ("d" + std::to_string(i) + ".txt"), "needle deep " + std::to_string(i) + "\n");
        Pack("bsdtar --format zip -cf l1.zip d1.txt && bsdtar -zcf l2.tar.gz l1.zip d2.txt && "
             "bsdtar --format zip -cf l3.zip l2.tar.gz d3.txt && bsdtar -cf l4.tar l3.zip && "
             "bsdtar --format zip -cf l5.zip l4.tar");
        for (int i = 0; i < copies; ++i) {
            Pack("cp l5.zip '" + m_tree / ("z" + std::to_string(i) + ".zip") + "'");
            testutil::writeFile(m_tree / ("p" + std::to_string(i) + ".txt"), "needle " + std::to_string(i) + "\n");
        }
    }

    clitest::Result Find(int jobs, const std::vector<clitest::Limit>& limits, std::vector<std::string> args) {
        std::vector<std::string> all = {"-j", std::to_string(jobs), "-r", "--profile", m_home.path()};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back("needle");
        all.push_back(m_tree.path());
        return limits.empty() ? clitest::Run(all, m_home.path()) : clitest::RunLimited(all, m_home.path(), limits);
    }

    // At every limit and thread count of the table, the output and status
    // of -j 1 without a limit.
    void ExpectAsOneThread(int resource, const std::vector<unsigned long>& limits, const std::vector<int>& jobs,
                           const std::vector<std::string>& args) {
        const clitest::Result want = Find(1, {}, args);
        ASSERT_EQ(0, want.status) << want.err;
        for (const unsigned long limit : limits)
            for (const int j : jobs) {
                SCOPED_TRACE("limit " + std::to_string(limit) + ", -j " + std::to_string(j));
                const clitest::Result got = Find(j, {{resource, limit}}, args);
                EXPECT_EQ(want.status, got.status);
                EXPECT_EQ(want.out, got.out);
                EXPECT_EQ(want.err, got.err);
            }
    }

    testutil::TempDir m_home, m_tree, m_src;
};

TEST_F(Limits, EveryThreadCountListsWhatOneThreadListsUnderADescriptorLimit) {
    if (FNoDescriptorLimits()) GTEST_SKIP() << "the sanitizer's type checks need descriptors of their own";
    MakeFiles();
    ExpectAsOneThread(RLIMIT_NOFILE, {16, 24, 32, 48, 64}, {1, 4, 16, 0}, {});
}

TEST_F(Limits, ArchivesUnderADescriptorLimitListAsOnOneThread) {
    if (FNoDescriptorLimits()) GTEST_SKIP() << "the sanitizer's type checks need descriptors of their own";
    MakeArchives();
    ExpectAsOneThread(RLIMIT_NOFILE, {16, 24, 32, 48}, {1, 4, 16, 0}, {"-a"});
}

TEST_F(Limits, NestedArchivesUnderADescriptorLimitListAsOnOneThread) {
    if (FNoDescriptorLimits()) GTEST_SKIP() << "the sanitizer's type checks need descriptors of their own";
    MakeNested(20);
    // Each level holds its archive and the lock of its work folder open.
    ExpectAsOneThread(RLIMIT_NOFILE, {28, 32, 48}, {1, 4, 16}, {"-a"});
}

TEST_F(Limits, ANestedArchiveWithoutADescriptorLeftIsNamedAsShortOfThem) {
    if (FNoDescriptorLimits()) GTEST_SKIP() << "the sanitizer's type checks need descriptors of their own";
    MakeNested(3);
    // Too few for the deepest members: named as a shortage, not as a
    // broken archive or a work folder that cannot be written.
    for (const unsigned long limit : {10ul, 12ul, 14ul, 16ul, 20ul})
        for (const int j : {1, 16}) {
            SCOPED_TRACE("limit " + std::to_string(limit) + ", -j " + std::to_string(j));
            const clitest::Result got = Find(j, {{RLIMIT_NOFILE, limit}}, {"-a"});
            EXPECT_EQ(2, got.status);
            EXPECT_NE(std::string::npos, got.err.find(kDescriptorReason)) << got.err;
            EXPECT_EQ(std::string::npos, got.err.find("cannot write where it is extracted")) << got.err;
            EXPECT_EQ(std::string::npos, got.err.find("broken or cut short")) << got.err;
        }
}

TEST_F(Limits, ADescriptorShortageIsNamedAsSuchAndEndsWithStatusTwo) {
    if (FNoDescriptorLimits()) GTEST_SKIP() << "the sanitizer's type checks need descriptors of their own";
    MakeFiles();
    // One descriptor beside the standard ones: a folder's listing and a
    // file of it cannot both be open.
    for (const int j : {1, 0}) {
        SCOPED_TRACE("-j " + std::to_string(j));
        const clitest::Result got = Find(j, {{RLIMIT_NOFILE, 4}}, {});
        EXPECT_EQ(2, got.status);
        EXPECT_NE(std::string::npos, got.err.find(kDescriptorReason)) << got.err;
        EXPECT_EQ(std::string::npos, got.err.find("cannot open the file")) << got.err;
        EXPECT_EQ(std::string::npos, got.err.find("cannot read the folder")) << got.err;
    }
}

TEST_F(Limits, EveryThreadCountListsWhatOneThreadListsUnderAMemoryLimit) {
    if (FNoMemoryLimits()) GTEST_SKIP() << "the sanitizers reserve address space of their own";
    MakeArchives();
    ExpectAsOneThread(RLIMIT_DATA, {50ul << 20, 100ul << 20, 150ul << 20, 200ul << 20}, {4, 16, 0}, {"-a"});
}

TEST_F(Limits, AnArchiveTheMemoryLimitCannotDecodeIsNamedAsShortOfMemory) {
    if (FNoMemoryLimits()) GTEST_SKIP() << "the sanitizers reserve address space of their own";
    // The decoder of the strongest xz level takes 65 MB.
    testutil::writeFile(m_src / "m.txt", "needle in the archive\n");
    Pack("bsdtar -J --options xz:compression-level=9 -cf '" + m_tree / "big.tar.xz" + "' m.txt");
    testutil::writeFile(m_tree / "plain.txt", "needle beside it\n");
    const clitest::Result whole = Find(1, {}, {"-a"});
    ASSERT_EQ(0, whole.status) << whole.err;
    ASSERT_NE(std::string::npos, whole.out.find("big.tar.xz;m.txt")) << whole.out;
    for (const int j : {1, 4, 0}) {
        SCOPED_TRACE(j);
        const clitest::Result got = Find(j, {{RLIMIT_DATA, 40ul << 20}}, {"-a"});
        EXPECT_EQ(2, got.status);
        EXPECT_NE(std::string::npos, got.out.find("plain.txt")) << got.out;
        EXPECT_EQ(std::string::npos, got.out.find("big.tar.xz")) << got.out;
        // Named once, as a shortage, not as a broken archive.
        const std::string line = "/big.tar.xz" + std::string(kMemoryReason);
        const size_t at = got.err.find(line);
        EXPECT_NE(std::string::npos, at) << got.err;
        if (at != std::string::npos) {
            EXPECT_EQ(std::string::npos, got.err.find(line, at + 1)) << got.err;
        }
        EXPECT_EQ(std::string::npos, got.err.find("broken or cut short")) << got.err;
    }
}

} // namespace
