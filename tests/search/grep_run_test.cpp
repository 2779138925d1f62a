// SPDX-License-Identifier: GPL-3.0-or-later
// The engine inside a real search run: files on a mapped drive read
// through the run's buffer, rows in the real result list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>
#include "platform/appcore.h"
#include "platform/drivemap.h"
#include "platform/profile.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "results/findlist.h"
#include "search/ffile.h"
#include "search/findopti.h"
#include "search/findrun.h"
#include "search/findstate.h"
#include "search/grep.h"
#include "search_fixture.h"
#include "testutil/testutil.h"

using testutil::sj;
using testutil::writeFile;

namespace {

class GrepRunTest : public testing::Test {
protected:
    void SetUp() override {
        SetUpSearchObjects(home, root);
        CreateConversionObjects();
        vpFindOption->fSound = 0;
        vpFindDlg->m_iStrSpec = 0; // the default method: Japanese text, ignore case
        list = new CFindList;
    }
    void TearDown() override {
        DeleteSearchObjects();
        vpFindList = nullptr;
        delete list;
        SetMessageBoxHook({});
        AppCore().m_fFinding = FALSE;
        SetDriveMap({{2, "/"}});
    }
    // Runs a search over c:\w\ for *.txt as the idle step does; the rows of
    // the result table: paths and file names as they are, hit lines as
    // "line: text".
    std::vector<std::string> Search(const std::string& keyword, bool fMeta) {
        vpFindDlg->m_strKeyword = keyword.c_str();
        vpFindDlg->m_strFile = "*.txt";
        vpFindDlg->m_strPath = "c:\\w\\";
        vpFindDlg->m_fSubDir = 0;
        vpFindDlg->m_fMetaChars = fMeta ? 1 : 0;
        EXPECT_TRUE(vpFindDlg->FGoFind());
        EXPECT_TRUE(FRequestFind(list));
        BOOL result = FALSE;
        EXPECT_TRUE(FIdleFind("", "", &result));
        EXPECT_TRUE(result);
        return Rows();
    }
    // The rows of the result table: paths and file names as they are, hit
    // lines as "line: text".
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        const CListEntryArray* a = list->GetEntryArray();
        for (int i = 0; i < a->GetCount(); ++i) {
            const CListEntry& e = a->Entry(i);
            const std::string path = e.m_pFile ? e.m_pFile->m_strPath.Data() : "";
            rows.push_back(!path.empty() ? path
                                         : std::to_string(e.m_lLine) + ": " + (e.m_pLine ? e.m_pLine->Data() : ""));
        }
        return rows;
    }

    testutil::TempDir home, root;
    CFindList* list = nullptr;
};

TEST_F(GrepRunTest, ProvisionalHitsAreWithdrawnOrListedWithTheFile) {
    writeFile(root / "w/a.txt", "xx MJ yy\n");
    writeFile(root / "w/b.txt", "xx MJ\nthen MX\n");
    // The M at the very end of the file is not followed by J.
    writeFile(root / "w/c.txt", std::string(3000, '.') + "\nM");
    const std::vector<std::string> rows = Search("M[^J]", true);
    EXPECT_EQ(rows, (std::vector<std::string>{"c:\\w\\", "b.txt", "2: then MX", "c.txt", "2: M"}));
    EXPECT_EQ(list->m_nFiles, 2);
    EXPECT_EQ(list->m_nLines, 2);
}

// The hit-line rows an expression must give, from the places of its
// keywords found by a plain string search: every line with a hit once, in
// ascending order, with the offset of the line's first hit; a keyword with a
// negated follower does not hit where that follower comes right after it.
struct Needle {
    Needle(const char* t, const char* nb = "") : text(t), notBefore(nb) {}
    std::string text;
    std::string notBefore; // empty: none
};

std::vector<std::string> ExpectedRows(const std::string& text, const std::vector<Needle>& needles) {
    std::vector<size_t> hits;
    for (const Needle& nd : needles)
        for (size_t at = text.find(nd.text); at != std::string::npos; at = text.find(nd.text, at + 1))
            if (nd.notBefore.empty() || text.compare(at + nd.text.size(), nd.notBefore.size(), nd.notBefore) != 0)
                hits.push_back(at);
    std::sort(hits.begin(), hits.end());
    std::vector<std::string> rows;
    long lastLine = 0;
    for (size_t at : hits) {
        const long line = 1 + (long)std::count(text.begin(), text.begin() + (long)at, '\n');
        if (line == lastLine) continue;
        lastLine = line;
        const size_t from = text.rfind('\n', at == 0 ? std::string::npos : at - 1);
        const size_t start = (at == 0 || from == std::string::npos) ? 0 : from + 1;
        const size_t end = text.find('\n', start);
        rows.push_back(std::to_string(line) + "@" + std::to_string(at) + ": " +
                       text.substr(start, std::min<size_t>(end == std::string::npos ? text.size() : end, start + 128) - start));
    }
    return rows;
}

TEST_F(GrepRunTest, LogicModeListsEachHitLineOnceInAscendingOrder) {
    // 1024-byte reads: blocks begin at 0, 767, 1534, ...; the bytes from 767
    // to 1022 are read twice, new bytes of the second block begin at 1023.
    vpFindOption->lReadSize = 1024;
    auto at = [](std::string s, size_t pos, const std::string& put) { return s.replace(pos, put.size(), put); };
    const std::string dots = std::string(100, '.') + "\n";
    std::string page;
    for (int i = 0; i < 20; ++i) page += dots; // 2020 bytes, a line feed every 101
    struct Case {
        const char* expr;
        std::string text;
        std::vector<Needle> needles;
    };
    const std::vector<Case> cases = {
        // Several keywords at one candidate; a longer one at a later
        // candidate begins in front of a hit found before.
        {"a\\nxc && x", "a\nxcx\n", {{"a\nxc"}, {"x"}}},
        {"abc && b", "abc", {{"abc"}, {"b"}}},
        {"(c || bc || abc) && z", "abc\nzz abc\n", {{"abc"}, {"bc"}, {"c"}, {"z"}}},
        {"x && abcdef", "xx abcdef x\nabcdefx\n", {{"abcdef"}, {"x"}}},
        // Across the first block boundary: the short keyword is found in
        // the first block, the long one, which begins in front of it, only
        // in the second.
        {"b && abcd", at(page, 1020, "abcd"), {{"abcd"}, {"b"}}},
        {"c && abcd", at(at(page, 1020, "abcd"), 1010, "c"), {{"abcd"}, {"c"}}},
        // A match that ends in new bytes and begins in the repeated ones in
        // front of line feeds is on its first line.
        {"y\\n\\nz && q", at(at(page, 1020, "y\n\nz"), 1500, "q"), {{"y\n\nz"}, {"q"}}},
        {"y\\n\\nz && y", at(at(page, 1020, "y\n\nz"), 1019, "y"), {{"y\n\nz"}, {"y"}}},
        // A hit in the bytes the next block repeats, on the line that the
        // next block begins in: its text from the line's start.
        {"y\\n\\nz && q", at(at(page, 1020, "y\n\nz"), 1600, "q"), {{"y\n\nz"}, {"q"}}},
        {"y && q", at(at(page, 1020, "y"), 1600, "q"), {{"y"}, {"q"}}},
        // Provisional hits withdrawn, then one on the same line, and a line
        // of another keyword in front of them.
        {"M[^J] && z", "z\nMJ MX\n", {{"M", "J"}, {"z"}}},
        {"x && M[^J]", "x MJ MY\nMJ\n", {{"M", "J"}, {"x"}}},
        {"x && M[^J]", "MJ x\nMY x MJ\n", {{"M", "J"}, {"x"}}},
        // Withdrawn across the first block boundary: M is the last byte of
        // the first block, J the first new byte of the second.
        {"M[^J] && q", at(at(at(page, 1022, "MJ"), 1000, "MX"), 1600, "q"), {{"M", "J"}, {"q"}}},
        {"M[^J] && q", at(at(at(page, 1022, "MJ"), 1015, "q"), 1030, "MX"), {{"M", "J"}, {"q"}}},
    };
    for (const Case& c : cases) {
        writeFile(root / "w/t.txt", c.text);
        Search(c.expr, true);
        std::vector<std::string> rows;
        const CListEntryArray* a = list->GetEntryArray();
        for (int i = 0; i < a->GetCount(); ++i) {
            const CListEntry& e = a->Entry(i);
            if (e.m_pFile && !e.m_pFile->m_strPath.IsEmpty()) continue;
            rows.push_back(std::to_string(e.m_lLine) + "@" + std::to_string(e.m_lPos) + ": " +
                           (e.m_pLine ? e.m_pLine->Data() : ""));
        }
        EXPECT_EQ(rows, ExpectedRows(c.text, c.needles)) << c.expr;
        EXPECT_EQ(list->m_nLines, (int32_t)rows.size()) << c.expr;
    }
}

TEST_F(GrepRunTest, DoubleByteTextHitsOnlyWholeCharacters) {
    // Line 1 holds 表 and ソ, whose trail bytes are backslashes; the real
    // backslash is on line 3, beyond the first block.
    writeFile(root / "w/a.txt", sj("表ソ\r\n") + std::string(30000, '-') + "\r\nC:\\dir\r\n");
    for (bool fMeta : {false, true}) {
        const std::vector<std::string> rows = Search(fMeta ? "( \\\\ )" : "\\", fMeta);
        EXPECT_EQ(rows, (std::vector<std::string>{"c:\\w\\", "a.txt", "3: C:\\dir"})) << fMeta;
    }
}

// A file on the mapped drive whose reads past its first block fail while
// failures are left (a read error in the middle of a file).
class FailingReads : public CDFile {
public:
    int m_failures = 0;
    int64_t Seek(int64_t off, UINT from) override {
        m_lastSeek = off;
        return CDFile::Seek(off, from);
    }
    UINT Read(void* buf, UINT n) override {
        const std::string path = m_strPath.Data();
        if (path.size() >= 7 && path.compare(path.size() - 7, 7, "bad.txt") == 0 && m_lastSeek > 0 && m_failures > 0) {
            --m_failures;
            throw CFileException(CFileException::hardIO, EIO, path);
        }
        return CDFile::Read(buf, n);
    }

private:
    int64_t m_lastSeek = 0;
};

TEST_F(GrepRunTest, AFailedReadIsAskedAboutAndTheRunGoesOn) {
    // A hit in the first block, one in the block whose read fails, then a
    // file after it.
    writeFile(root / "w/z.txt", "hello z\n");
    // The file as Shift-JIS (read as it is) and as UTF-8 (converted while
    // it is read, so a retry must read it again up to the block).
    for (const bool fUtf8 : {false, true}) {
        SCOPED_TRACE(fUtf8 ? "UTF-8" : "Shift-JIS");
        const std::string one = fUtf8 ? "hello one 検索" : "hello one";
        writeFile(root / "w/bad.txt", (fUtf8 ? one : sj(one)) + "\n" + std::string(30000, '.') + "\nhello two\n");
        const std::string oneRow = "1: " + sj(one);
        // The converting reader reads ahead while it fills the first block: its
        // read fails before the first hit is listed.
        using Rows_ = std::vector<std::string>;
        const Rows_ listed = fUtf8 ? Rows_{} : Rows_{"c:\\w\\", "bad.txt", oneRow};
        auto with = [](Rows_ a, const Rows_& b) {
            a.insert(a.end(), b.begin(), b.end());
            return a;
        };
        struct Case {
            std::vector<int> answers;
            int failures;
            BOOL result;
            std::vector<std::string> rows;
            bool logged;
        };
        const std::vector<Case> cases = {
            // Ignore: what was listed stays, the file is named in the log, the run goes on.
            {{IDIGNORE}, 5, TRUE, fUtf8 ? Rows_{"c:\\w\\", "z.txt", "1: hello z"} : with(listed, {"z.txt", "1: hello z"}), true},
            // Retry reads the block again: every hit once.
            {{IDRETRY}, 1, TRUE, {"c:\\w\\", "bad.txt", oneRow, "3: hello two", "z.txt", "1: hello z"}, false},
            // Abort ends the run after the file's listed rows.
            {{IDABORT}, 5, FALSE, listed, true},
        };
        for (const Case& c : cases) {
            // The failing file object is the run's own buffer's: one thread.
            vpFindOption->iThreads = 1;
            auto* file = new FailingReads;
            file->m_failures = c.failures;
            delete vpcFind->m_readBuf.m_pReadFile;
            vpcFind->m_readBuf.m_pReadFile = file;
            size_t asked = 0;
            testutil::MessageCapture boxes([&](const std::string&, UINT type) {
                EXPECT_EQ(MB_ABORTRETRYIGNORE, type & MB_TYPEMASK);
                ++asked;
                return asked <= c.answers.size() ? c.answers[asked - 1] : IDIGNORE;
            });
            const std::vector<std::string>& shown = boxes.texts();
            vpFindDlg->m_strKeyword = "hello";
            vpFindDlg->m_strFile = "bad.txt;z.txt";
            vpFindDlg->m_strPath = "c:\\w\\";
            vpFindDlg->m_fSubDir = 0;
            vpFindDlg->m_fMetaChars = 0;
            ASSERT_TRUE(vpFindDlg->FGoFind());
            ASSERT_TRUE(FRequestFind(list));
            BOOL result = !c.result;
            FIdleFind("", "", &result);
            EXPECT_EQ(c.result, result) << c.answers[0];
            EXPECT_EQ(c.rows, Rows()) << c.answers[0];
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(0u, shown[0].find(LoadStringRes(680))) << shown[0];
            EXPECT_NE(std::string::npos, shown[0].find("c:\\w\\bad.txt"));
            const std::string log = list->m_FindLog.GetLog().str();
            const std::string line = std::string(" c:\\w\\bad.txt ") + LoadStringRes(681) + "\r\n";
            EXPECT_EQ(c.logged, log.find(line) != std::string::npos) << log;
            EXPECT_EQ(c.logged ? 1 : 0, vpcFind->m_readBuf.m_nFileErrors);
            // The ending tells what happened: stopped only when the user said so.
            EXPECT_EQ(c.result ? std::string::npos : 0u, GetPaneText(0).find(LoadStringRes(638))) << GetPaneText(0);
        }
    }
}

} // namespace
