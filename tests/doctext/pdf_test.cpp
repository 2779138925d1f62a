// SPDX-License-Identifier: GPL-3.0-or-later
// PDF text through poppler, in this process and in the helper process, and
// the helper's limits, kills and reuse.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "doctext/isolated.h"
#include "doctext/pdf.h"
#include "testutil/testutil.h"

namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

class CCollect : public CDocSink {
public:
    bool Line(std::string_view utf8, std::string_view location) override {
        lines.emplace_back(utf8, location);
        return lines.size() < cStopAfter;
    }
    bool FStop() override { return fStop; }
    Lines lines;
    size_t cStopAfter = SIZE_MAX;
    bool fStop = false;
};

class Fd {
public:
    explicit Fd(const std::string& path) : m_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Fd() {
        if (m_fd >= 0) close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

const Lines kAscii = {{"Hello from page one", "p.1"},
                      {"Quarterly figures", "p.1"},
                      {"Separated runs", "p.1"},
                      {"Second page text", "p.2"}};
const Lines kCid = {{"今期の売上は前年比でした。", "p.1"}, {"報告書の二行目", "p.1"}, {"二頁目の本文", "p.2"}};

// The helper processes this thread started and has not reaped.
std::string Children() {
    std::ifstream in("/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/children");
    std::string s;
    std::getline(in, s);
    return s;
}

class PdfTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new testutil::TempDir();
        const char* src = std::getenv("KORVEL_SOURCE_DIR");
        const std::string cmd =
            "python3 '" + std::string(src ? src : ".") + "/tests/doctext/mkpdf.py' '" + s_dir->path() + "'";
        ASSERT_EQ(0, std::system(cmd.c_str()));
        const std::string whole = testutil::readFile(Path("ascii.pdf"));
        testutil::writeFile(Path("cut.pdf"), whole.substr(0, whole.size() / 2)); // no cross-reference table, no trailer
        testutil::writeFile(Path("text.pdf"), "not a PDF at all\n");
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string Path(const std::string& name) { return *s_dir / name; }

    static DocOutcome Isolated(const std::string& name, CCollect& sink, const DocLimits& limits = DocLimits(),
                               const IsolationLimits& iso = IsolationLimits()) {
        Fd fd(Path(name));
        EXPECT_GE(fd.get(), 0) << name;
        return ReadIsolated(fd.get(), DocKind::Pdf, limits, sink, iso);
    }

    static testutil::TempDir* s_dir;
};
testutil::TempDir* PdfTest::s_dir = nullptr;

// Both ways of reading give a page's lines whole, in reading order, with
// their pages: a word kerned into pieces, runs placed one after another,
// Japanese in a CID font known only through poppler-data's CMaps.
TEST_F(PdfTest, LinesOfEachPageInReadingOrderInAndOutOfProcess) {
    for (const auto& [name, want] : {std::pair{"ascii.pdf", kAscii}, std::pair{"cid.pdf", kCid}}) {
        CCollect direct;
        Fd fd(Path(name));
        const off_t before = lseek(fd.get(), 0, SEEK_CUR);
        EXPECT_EQ(DocResult::Ok, ReadPdf(fd.get(), DocLimits(), direct).result) << name;
        EXPECT_EQ(want, direct.lines) << name;
        EXPECT_EQ(before, lseek(fd.get(), 0, SEEK_CUR)) << name;
        CCollect isolated;
        const DocOutcome out = ReadIsolated(fd.get(), DocKind::Pdf, DocLimits(), isolated);
        EXPECT_EQ(DocResult::Ok, out.result) << name << ": " << out.detail;
        EXPECT_EQ(want, isolated.lines) << name;
        EXPECT_EQ(before, lseek(fd.get(), 0, SEEK_CUR)) << name;
    }
}

TEST_F(PdfTest, EncryptedCutAndFalsePdfsGiveTheirResults) {
    const struct {
        const char* name;
        DocResult result;
    } cases[] = {{"encrypted.pdf", DocResult::Encrypted},
                 {"cut.pdf", DocResult::Corrupt},
                 {"text.pdf", DocResult::Corrupt}};
    for (const auto& c : cases) {
        CCollect sink;
        const DocOutcome out = Isolated(c.name, sink);
        EXPECT_EQ(c.result, out.result) << c.name << ": " << out.detail;
        EXPECT_TRUE(sink.lines.empty()) << c.name;
        CCollect direct;
        Fd fd(Path(c.name));
        EXPECT_EQ(c.result, ReadPdf(fd.get(), DocLimits(), direct).result) << c.name;
    }
}

// The pages and text limits end the document after the lines within them.
TEST_F(PdfTest, PageAndTextLimitsKeepTheLinesBeforeThem) {
    DocLimits pages;
    pages.nMaxPages = 1;
    DocLimits text;
    text.cbMaxText = 40; // the first two lines
    for (const DocLimits& limits : {pages, text}) {
        CCollect sink;
        EXPECT_EQ(DocResult::TooLarge, Isolated("ascii.pdf", sink, limits).result);
        const size_t n = limits.nMaxPages == 1 ? 3 : 2;
        EXPECT_EQ(Lines(kAscii.begin(), kAscii.begin() + n), sink.lines);
    }
}

// A helper serves the thread's next document; one left mid-document (the
// sink said stop, FStop, a limit) is killed and the next call starts anew.
TEST_F(PdfTest, HelperIsKeptForTheNextDocumentAndReplacedWhenKilled) {
    CCollect first, second;
    ASSERT_EQ(DocResult::Ok, Isolated("ascii.pdf", first).result);
    const std::string helper = Children();
    ASSERT_FALSE(helper.empty());
    ASSERT_EQ(DocResult::Ok, Isolated("cid.pdf", second).result);
    EXPECT_EQ(helper, Children());
    EXPECT_EQ(kCid, second.lines);

    CCollect stopper;
    stopper.cStopAfter = 1;
    EXPECT_EQ(DocResult::Stopped, Isolated("ascii.pdf", stopper).result);
    EXPECT_EQ(1u, stopper.lines.size());
    EXPECT_EQ("", Children());

    CCollect again;
    EXPECT_EQ(DocResult::Ok, Isolated("ascii.pdf", again).result);
    EXPECT_EQ(kAscii, again.lines);
    EXPECT_NE("", Children());
    EXPECT_NE(helper, Children());
}

// A process forked with a helper in hand starts one of its own and leaves
// its parent's alone.
TEST_F(PdfTest, AForkedProcessLeavesItsParentsHelperAlone) {
    CCollect first;
    ASSERT_EQ(DocResult::Ok, Isolated("ascii.pdf", first).result);
    const std::string helper = Children();
    ASSERT_FALSE(helper.empty());
    EXPECT_TRUE(testutil::InProcesses(1, [](int) {
        CCollect sink;
        const bool ok = Isolated("cid.pdf", sink).result == DocResult::Ok && sink.lines == kCid;
        return ok && !Children().empty();
    }));
    EXPECT_EQ(helper, Children());
    CCollect next;
    EXPECT_EQ(DocResult::Ok, Isolated("cid.pdf", next).result);
    EXPECT_EQ(kCid, next.lines);
}

// A page whose contents would take hours: the wall-clock limit, the CPU
// limit and the search's stop each end it, and the thread's next document
// is read by a fresh helper.
TEST_F(PdfTest, LoopingContentsAreEndedByEachLimitAndByStop) {
    IsolationLimits wall;
    wall.cMsWall = 300;
    IsolationLimits cpu;
    cpu.cSecondsCpu = 1;
    cpu.cMsWall = 0;
    const struct {
        IsolationLimits iso;
        bool fStop;
        DocResult result;
        const char* detail;
    } cases[] = {{wall, false, DocResult::TooLarge, "time limit of 300 ms"},
                 {cpu, false, DocResult::TooLarge, "CPU time limit"},
                 {IsolationLimits(), true, DocResult::Stopped, "stopped"}};
    for (const auto& c : cases) {
        CCollect sink;
        sink.fStop = c.fStop;
        const DocOutcome out = Isolated("looping.pdf", sink, DocLimits(), c.iso);
        EXPECT_EQ(c.result, out.result) << out.detail;
        EXPECT_NE(std::string::npos, out.detail.find(c.detail)) << out.detail;
        EXPECT_EQ("", Children());
        CCollect next;
        EXPECT_EQ(DocResult::Ok, Isolated("cid.pdf", next).result);
        EXPECT_EQ(kCid, next.lines);
    }
}

// The address-space limit: a helper that cannot have the memory a
// document needs dies alone; the caller goes on with a fresh one.
TEST_F(PdfTest, AHelperPastItsMemoryDiesAlone) {
    if (testutil::kAddressSanitizer || testutil::kThreadSanitizer)
        GTEST_SKIP() << "the sanitizer builds set no memory limit on the helper";
    IsolationLimits iso;
    iso.cbMaxMemory = 1 << 20; // less than the helper has already
    CCollect sink;
    const DocOutcome out = Isolated("cid.pdf", sink, DocLimits(), iso);
    EXPECT_EQ(DocResult::Failed, out.result) << out.detail;
    EXPECT_NE(std::string::npos, out.detail.find("died")) << out.detail;
    EXPECT_EQ("", Children());
    CCollect next;
    EXPECT_EQ(DocResult::Ok, Isolated("cid.pdf", next).result);
    EXPECT_EQ(kCid, next.lines);
}

// Workers read at once, each through its own helper.
TEST_F(PdfTest, ThreadsReadAtOnceThroughHelpersOfTheirOwn) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 6; ++i) {
                const bool cid = (i + t) % 2 == 1;
                CCollect sink;
                const DocOutcome out = Isolated(cid ? "cid.pdf" : "ascii.pdf", sink);
                if (out.result != DocResult::Ok || sink.lines != (cid ? kCid : kAscii)) ++wrong;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(0, wrong.load());
}

// The lines agree with pdftotext's, page by page, blank lines aside.
TEST_F(PdfTest, LinesAgreeWithPdftotext) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
    for (const char* name : {"ascii.pdf", "cid.pdf"}) {
        CCollect sink;
        ASSERT_EQ(DocResult::Ok, Isolated(name, sink).result);
        Lines theirs;
        for (int page = 1; page <= 2; ++page) {
            const std::string out = *s_dir / "out.txt";
            const std::string cmd = "pdftotext -enc UTF-8 -f " + std::to_string(page) + " -l " +
                                    std::to_string(page) + " '" + Path(name) + "' '" + out + "'";
            ASSERT_EQ(0, std::system(cmd.c_str()));
            std::istringstream text(testutil::readFile(out));
            for (std::string line; std::getline(text, line);) {
                while (!line.empty() && (line.back() == ' ' || line.back() == '\f')) line.pop_back();
                while (!line.empty() && line.front() == '\f') line.erase(0, 1);
                if (!line.empty()) theirs.emplace_back(line, "p." + std::to_string(page));
            }
        }
        EXPECT_EQ(theirs, sink.lines) << name;
    }
}

} // namespace
