// The engine inside a real search run: files on a mapped drive read
// through the run's buffer, rows in the real result list.
#include <gtest/gtest.h>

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
#include "testutil/testutil.h"

using testutil::sj;
using testutil::writeFile;

namespace {

class GrepRunTest : public testing::Test {
protected:
    void SetUp() override {
        SetProgramDir(home.path());
        FlushProfileCache();
        SetDriveMap({{2, root.path()}});
        SetPollHook({});
        CreateSearchObjects();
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
            auto* file = new FailingReads;
            file->m_failures = c.failures;
            delete vpcFind->m_pReadFile;
            vpcFind->m_pReadFile = file;
            std::vector<std::string> shown;
            SetMessageBoxHook([&](const std::string& text, const std::string&, UINT type) {
                shown.push_back(text);
                EXPECT_EQ(MB_ABORTRETRYIGNORE, type & MB_TYPEMASK);
                return shown.size() <= c.answers.size() ? c.answers[shown.size() - 1] : IDIGNORE;
            });
            vpFindDlg->m_strKeyword = "hello";
            vpFindDlg->m_strFile = "bad.txt;z.txt";
            vpFindDlg->m_strPath = "c:\\w\\";
            vpFindDlg->m_fSubDir = 0;
            vpFindDlg->m_fMetaChars = 0;
            ASSERT_TRUE(vpFindDlg->FGoFind());
            ASSERT_TRUE(FRequestFind(list));
            BOOL result = !c.result;
            FIdleFind("", "", &result);
            SetMessageBoxHook({});
            EXPECT_EQ(c.result, result) << c.answers[0];
            EXPECT_EQ(c.rows, Rows()) << c.answers[0];
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(0u, shown[0].find(LoadStringRes(680))) << shown[0];
            EXPECT_NE(std::string::npos, shown[0].find("c:\\w\\bad.txt"));
            const std::string log = list->m_FindLog.GetLog().str();
            const std::string line = std::string(" c:\\w\\bad.txt ") + LoadStringRes(681) + "\r\n";
            EXPECT_EQ(c.logged, log.find(line) != std::string::npos) << log;
            EXPECT_EQ(c.logged ? 1 : 0, vpcFind->m_nFileErrors);
            // The ending tells what happened: stopped only when the user said so.
            EXPECT_EQ(c.result ? std::string::npos : 0u, GetPaneText(0).find(LoadStringRes(638))) << GetPaneText(0);
        }
    }
}

} // namespace
