// SPDX-License-Identifier: GPL-3.0-or-later
// The read buffer of the search run: block positions and the 256-byte
// overlap, line numbers and line texts across blocks, and files that are
// empty, have no line feed, fill exactly one buffer, vanish, hold NUL bytes
// or lie beyond 2 GiB.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>
#include "files/dfile.h"
#include "platform/drivemap.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "results/findlist.h"
#include "search/findopti.h"
#include "search/readbuf.h"
#include "testutil/testutil.h"

using testutil::TempDir;
using testutil::writeFile;

namespace {

class ReadBufTest : public testing::Test {
protected:
    void SetUp() override {
        SetDriveMap({{2, dir.path()}});
        ClearScriptedAnswers();
    }
    void TearDown() override {
        SetMessageBoxHook({});
        ClearScriptedAnswers();
    }
    std::string Put(const std::string& name, const std::string& bytes) {
        writeFile(dir / name, bytes);
        return "c:\\" + name;
    }

    TempDir dir;
};

struct Block {
    int64_t pos;
    int32_t len;
    int32_t keep;
};

std::vector<Block> ReadAll(CReadBuffer& f) {
    std::vector<Block> blocks;
    for (int guard = 0; guard < 100000; ++guard) {
        int32_t n = f.ReadBuffer();
        if (n <= 0) break;
        EXPECT_EQ(n, f.m_lBufLen);
        EXPECT_EQ(0, f.m_pBuf[n]) << "the block is NUL-terminated";
        blocks.push_back({f.m_lBufPos, f.m_lBufLen, f.m_lKeep});
    }
    return blocks;
}

TEST_F(ReadBufTest, BlocksOverlapBy256BytesAndTheLastIsShort) {
    std::string bytes(50000, 'a');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + i % 26);
    CReadBuffer f;
    ASSERT_TRUE(f.FInitRead(20480, 1));
    ASSERT_EQ(1, f.SetReadFile(Put("big.txt", bytes).c_str()));
    std::vector<Block> blocks;
    for (;;) {
        int32_t n = f.ReadBuffer();
        if (n <= 0) {
            EXPECT_EQ(0, n);
            break;
        }
        // The buffer holds exactly the file's bytes at its position.
        EXPECT_EQ(0, std::memcmp(f.m_pBuf, bytes.data() + f.m_lBufPos, (size_t)n));
        blocks.push_back({f.m_lBufPos, n, f.m_lKeep});
    }
    ASSERT_EQ(3u, blocks.size());
    EXPECT_EQ(0, blocks[0].pos);
    EXPECT_EQ(20223, blocks[1].pos);
    EXPECT_EQ(40446, blocks[2].pos);
    EXPECT_EQ(20479, blocks[0].len);
    EXPECT_EQ(20479, blocks[1].len);
    EXPECT_EQ(50000 - 40446, blocks[2].len);
    EXPECT_EQ(0, blocks[0].keep);
    EXPECT_EQ(256, blocks[1].keep);
    EXPECT_EQ(256, blocks[2].keep);
    EXPECT_EQ(0, f.ReadBuffer()) << "the end stays the end";
    f.CloseReadFile();
}

TEST_F(ReadBufTest, SmallFilesEndAsExpected) {
    struct Case {
        const char* what;
        size_t size;
        std::vector<int32_t> lengths;
    };
    // A 1,024-byte buffer reads 1,023 bytes at a time.
    const Case cases[] = {
        {"empty", 0, {}},
        {"one byte", 1, {1}},
        {"exactly one buffer", 1023, {1023, 256}},
        {"one byte more", 1024, {1023, 257}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CReadBuffer f;
        ASSERT_TRUE(f.FInitRead(1024, 1));
        ASSERT_EQ(1, f.SetReadFile(Put("s.txt", std::string(c.size, 'q')).c_str()));
        std::vector<Block> blocks = ReadAll(f);
        ASSERT_EQ(c.lengths.size(), blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(c.lengths[i], blocks[i].len);
        EXPECT_EQ(0, f.ReadBuffer());
        f.CloseReadFile();
    }
}

TEST_F(ReadBufTest, RejectsBuffersThatCannotMoveOn) {
    CReadBuffer f;
    EXPECT_FALSE(f.FInitRead(1, 1));
    EXPECT_FALSE(f.FInitRead(0, 0));
    EXPECT_FALSE(f.FInitRead(257, 1)) << "a block must reach past the repeated bytes";
    EXPECT_TRUE(f.FInitRead(258, 1));
    EXPECT_EQ(0, f.ReadBuffer()) << "no file open";
}

// Reference line number and line start of a file offset.
struct Ref {
    int32_t line;
    size_t start;
};
Ref RefAt(const std::string& bytes, size_t pos) {
    Ref r{1, 0};
    for (size_t i = 0; i < pos; ++i)
        if (bytes[i] == '\n') {
            ++r.line;
            r.start = i + 1;
        }
    return r;
}

// Reads the whole file and asks for the line of every 'X' in the block where
// it is new, in ascending order, as the engine and the result list do.
// Checks line numbers, and that each text starts at the line's first byte and
// reaches at least to the hit (or the 127-byte limit).
void CheckLines(CReadBuffer& f, const std::string& bytes) {
    std::vector<size_t> hits;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == 'X') hits.push_back(i);
    size_t next = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        int32_t n = f.ReadBuffer();
        if (n <= 0) break;
        const int64_t newFrom = f.m_lBufPos + f.m_lKeep;
        const int64_t end = f.m_lBufPos + n;
        while (next < hits.size() && (int64_t)hits[next] < end) {
            const size_t pos = hits[next++];
            ASSERT_GE((int64_t)pos, newFrom) << "hit " << pos << " was not new in its block";
            int32_t line = -1;
            const char* text = f.GetLineInfo((int64_t)pos, line);
            const Ref ref = RefAt(bytes, pos);
            ASSERT_EQ(ref.line, line) << "hit at " << pos;
            ASSERT_NE(nullptr, text);
            // What the result list keeps: at most 128 bytes up to CR, LF or NUL.
            std::string shown;
            for (int k = 0; k < 128 && text[k] && text[k] != '\n' && text[k] != '\r'; ++k) shown += text[k];
            const std::string full = bytes.substr(ref.start, bytes.find_first_of("\r\n", ref.start) - ref.start);
            const std::string fullNoNul = full.substr(0, full.find('\0'));
            ASSERT_EQ(0u, fullNoNul.compare(0, shown.size(), shown)) << "hit at " << pos << " text " << shown;
            const size_t needed = std::min<size_t>({127, pos - ref.start + 1, fullNoNul.size()});
            ASSERT_GE(shown.size(), needed) << "hit at " << pos << " text " << shown;
        }
    }
    EXPECT_EQ(hits.size(), next) << "every hit lay in some block";
}

std::string Mixed(size_t size, unsigned seed, bool crlf) {
    std::string s;
    unsigned x = seed;
    auto rnd = [&x] {
        x = x * 1103515245u + 12345u;
        return (x >> 16) & 0x7FFF;
    };
    while (s.size() < size) {
        unsigned len = rnd() % 300;
        for (unsigned i = 0; i < len; ++i) s += (rnd() % 23 == 0) ? 'X' : char('a' + rnd() % 26);
        s += crlf ? "\r\n" : "\n";
    }
    return s;
}

TEST_F(ReadBufTest, LineNumbersAndTextsAcrossBlocks) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string overlap(2000, 'b');
    overlap[800] = '\n';    // a line that starts among the repeated bytes of block 1
    overlap[1200] = 'X';
    overlap[1500] = '\n';
    overlap[1600] = 'X';
    std::string longLine(5000, 'c'); // one line through several blocks
    for (size_t i = 0; i < longLine.size(); i += 97) longLine[i] = 'X';
    std::string binary = Mixed(6000, 7, false);
    for (size_t i = 5; i < binary.size(); i += 41) binary[i] = '\0';
    const Case cases[] = {
        {"LF lines", Mixed(9000, 1, false)},
        {"CR LF lines", Mixed(9000, 2, true)},
        {"line begun among repeated bytes", overlap},
        {"no line feed", longLine},
        {"NUL bytes", binary},
        {"line feed right at a block end", std::string(1022, 'd') + "\nX" + std::string(900, 'e') + "X\n"},
        {"nothing but line feeds", std::string(30000, '\n') + "X\n\n\nX" + std::string(20000, '\n') + "X"},
        {"long LF file", Mixed(70000, 3, false)},
    };
    for (int32_t size : {300, 1024, 4096, 20480}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " / buffer " + std::to_string(size));
            CReadBuffer f;
            ASSERT_TRUE(f.FInitRead((uint32_t)size, 1));
            ASSERT_EQ(1, f.SetReadFile(Put("l.txt", c.bytes).c_str()));
            CheckLines(f, c.bytes);
            f.CloseReadFile();
        }
    }
}

TEST_F(ReadBufTest, CarriedLineStartsWithTheBeginningFromTheEarlierBlock) {
    // Buffer 1,024: block 1 starts at 767 and its new bytes at 1,023. The line
    // "head..." begins at 500 and the hit comes after the block boundary.
    std::string bytes(500, 'a');
    bytes[499] = '\n';
    bytes += "head";
    bytes += std::string(700, 'm');
    bytes += "X tail\nnext line\n";
    CReadBuffer f;
    ASSERT_TRUE(f.FInitRead(1024, 1));
    ASSERT_EQ(1, f.SetReadFile(Put("c.txt", bytes).c_str()));
    ASSERT_GT(f.ReadBuffer(), 0);
    ASSERT_GT(f.ReadBuffer(), 0);
    ASSERT_EQ(767, f.m_lBufPos);
    const size_t pos = bytes.find('X');
    int32_t line = 0;
    const char* text = f.GetLineInfo((int64_t)pos, line);
    EXPECT_EQ(2, line);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(0, std::strncmp(text, "headmmm", 7));
    EXPECT_EQ(127u, std::strlen(text)) << "the carried text keeps the first 127 bytes";
    // A second hit on the same line gives the same text, not a longer one.
    const char* again = f.GetLineInfo((int64_t)pos + 2, line);
    EXPECT_EQ(2, line);
    EXPECT_EQ(std::string(text), std::string(again));
    // The next line lies in this block.
    text = f.GetLineInfo((int64_t)bytes.find("next"), line);
    EXPECT_EQ(3, line);
    EXPECT_EQ(0, std::strncmp(text, "next line", 9));
    f.CloseReadFile();
}

TEST_F(ReadBufTest, VanishedFileFollowsTheAnswers) {
    struct Case {
        const char* what;
        std::vector<int> answers;
        int result;
        int boxes;
    };
    const Case cases[] = {
        {"ignore", {IDIGNORE}, 5, 1},
        {"abort", {IDABORT}, 3, 1},
        {"retry, then ignore", {IDRETRY, IDRETRY, IDIGNORE}, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testutil::MessageCapture boxes(
            [](const std::string& text, UINT type) { return ConsoleMessageBox(text, "", type); });
        ClearScriptedAnswers();
        for (int a : c.answers) PushScriptedAnswer(a);
        CReadBuffer f;
        ASSERT_TRUE(f.FInitRead(1024, 1));
        EXPECT_EQ(c.result, f.SetReadFile("c:\\gone.txt"));
        ASSERT_EQ((size_t)c.boxes, boxes.count());
        EXPECT_EQ(std::string(LoadStringRes(644)) + "c:\\gone.txt", boxes.last());
        EXPECT_EQ((UINT)(MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION), boxes.types().back());
        EXPECT_EQ(0, f.ReadBuffer()) << "nothing to read";
    }
}

TEST_F(ReadBufTest, ReopeningAfterAFileResetsTheLineState) {
    CReadBuffer f;
    ASSERT_TRUE(f.FInitRead(1024, 1));
    const std::string first = Mixed(3000, 3, false);
    ASSERT_EQ(1, f.SetReadFile(Put("a.txt", first).c_str()));
    ReadAll(f);
    f.CloseReadFile();
    const std::string second = "one\ntwo X\n";
    ASSERT_EQ(1, f.SetReadFile(Put("b.txt", second).c_str()));
    CheckLines(f, second);
    f.CloseReadFile();
}

TEST_F(ReadBufTest, FilesBeyondTwoGigabytesKeepTheirPositions) {
    const int64_t at = (int64_t(1) << 31) + (3 << 20); // past the 32-bit signed range
    const std::string host = dir / "sparse.bin";
    {
        int fd = open(host.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const char tail[] = "first\nsecond X line\n";
        ASSERT_EQ((ssize_t)(sizeof tail - 1), pwrite(fd, tail, sizeof tail - 1, at));
        close(fd);
    }
    CReadBuffer f;
    const uint32_t size = 1u << 20;
    ASSERT_TRUE(f.FInitRead(size, 1));
    ASSERT_EQ(1, f.SetReadFile("c:\\sparse.bin"));
    const int64_t hit = at + 13;
    int64_t lastPos = -1;
    bool seen = false;
    for (int guard = 0; guard < 5000; ++guard) {
        int32_t n = f.ReadBuffer();
        if (n <= 0) break;
        ASSERT_GT(f.m_lBufPos, lastPos) << "positions only grow";
        lastPos = f.m_lBufPos;
        if (!seen && hit >= f.m_lBufPos + f.m_lKeep && hit < f.m_lBufPos + n) {
            seen = true;
            ASSERT_EQ('X', f.m_pBuf[hit - f.m_lBufPos]);
            int32_t line = 0;
            const char* text = f.GetLineInfo(hit, line);
            EXPECT_EQ(2, line);
            ASSERT_NE(nullptr, text);
            EXPECT_EQ(0, std::strncmp(text, "second X line", 13));
        }
    }
    EXPECT_TRUE(seen);
    EXPECT_GT(lastPos, int64_t(1) << 31);
    f.CloseReadFile();
}

} // namespace

// The options can raise the hit-line limit between two runs of one process;
// the carried line then gets room for the longer text.
TEST_F(ReadBufTest, ALongerHitLineLimitOfALaterRunGetsRoomForIt) {
    CFindOption opt;
    opt.m_fSaveAtEnd = FALSE;
    struct Use {
        CFindOption* saved = vpFindOption;
        explicit Use(CFindOption& o) { vpFindOption = &o; }
        ~Use() { vpFindOption = saved; }
    } use(opt);
    // The line begins in the first block and its hit lies in the second.
    std::string bytes = "x\n" + std::string(1500, 'm') + "X\n";
    const std::string path = Put("long.txt", bytes);
    for (int16_t limit : {128, 1400}) {
        CReadBuffer f;
        opt.iLineLen = 128; // a first run
        f.InitLine();
        opt.iLineLen = limit; // the next one
        f.InitLine();
        ASSERT_TRUE(f.FInitRead(1024, 1));
        ASSERT_EQ(1, f.SetReadFile(path.c_str()));
        while (f.ReadBuffer() > 0 && f.m_lBufPos + f.m_lBufLen <= (int64_t)bytes.find('X')) {
        }
        int32_t line = 0;
        const char* text = f.GetLineInfo((int64_t)bytes.find('X'), line);
        EXPECT_EQ(2, line);
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(size_t(limit - 1), std::strlen(text)) << limit;
        f.CloseReadFile();
    }
}

// The descriptors the process may open cut down to those open now and
// `spare` more, while it lives.
class DescriptorLimit {
public:
    explicit DescriptorLimit(int spare) {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        int highest = 2;
        for (int fd = 3; fd < 4096; ++fd)
            if (fcntl(fd, F_GETFD) >= 0) highest = fd;
        struct rlimit rl = m_saved;
        rl.rlim_cur = (rlim_t)(highest + 1 + spare);
        m_fSet = setrlimit(RLIMIT_NOFILE, &rl) == 0;
    }
    ~DescriptorLimit() {
        if (m_fSet) setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    bool Set() const { return m_fSet; }

private:
    struct rlimit m_saved;
    bool m_fSet = false;
};

// Holds descriptors (as the run's other threads do) and gives them back
// when asked to make room.
class HeldDescriptors : public CFileRoom {
public:
    ~HeldDescriptors() { Close(); }
    void TakeAll() {
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) m_fds.push_back(fd);
    }
    bool FMakeRoom() override {
        ++m_nAsked;
        const bool f = m_fGives && !m_fds.empty();
        if (f) Close();
        return f;
    }
    void Resume() override { ++m_nResumed; }
    bool m_fGives = true;
    int m_nAsked = 0, m_nResumed = 0;

private:
    void Close() {
        for (int fd : m_fds) close(fd);
        m_fds.clear();
    }
    std::vector<int> m_fds;
};

TEST_F(ReadBufTest, AFileWithoutADescriptorLeftIsOpenedOnceRoomIsMadeOrNamedAsSuch) {
    if (testutil::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's type checks need descriptors of their own";
    const std::string path = Put("a.txt", "needle\n");
    struct Case {
        const char* what;
        bool fRoom;   // a room to ask
        bool fGives;  // it has descriptors to give back
        int result;
        UINT logLine; // 0: nothing logged
    };
    const Case cases[] = {
        {"room made", true, true, 1, 0},
        {"no room to make", true, false, 5, 700},
        {"nobody to ask", false, false, 5, 700},
    };
    CFindOption options;
    options.fNoErrDsp = 1;
    CFindOption* saved = vpFindOption;
    vpFindOption = &options;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFindList list;
        CFindList* savedList = vpFindList;
        vpFindList = &list;
        CReadBuffer f;
        ASSERT_TRUE(f.FInitRead(1024, 1));
        HeldDescriptors held;
        held.m_fGives = c.fGives;
        if (c.fRoom) f.SetRoom(&held);
        int result;
        {
            DescriptorLimit limit(4);
            ASSERT_TRUE(limit.Set());
            held.TakeAll();
            result = f.SetReadFile(path.c_str());
            f.CloseReadFile();
        }
        vpFindList = savedList;
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.fRoom ? 1 : 0, held.m_nAsked);
        EXPECT_EQ(held.m_nAsked, held.m_nResumed) << "every room made is given back";
        const std::string log = list.m_FindLog.GetLog().str();
        if (c.logLine) {
            EXPECT_NE(std::string::npos, log.find(LoadStringRes(c.logLine))) << log;
            EXPECT_EQ(std::string::npos, log.find(LoadStringRes(661))) << "not a fault of the file";
            EXPECT_EQ(1, f.m_nShortages);
        } else {
            EXPECT_EQ("", log);
            EXPECT_EQ(0, f.m_nShortages);
        }
    }
    vpFindOption = saved;
}
