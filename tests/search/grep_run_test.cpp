// The engine inside a real search run: files on a mapped drive read
// through the run's buffer, rows in the real result list.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "platform/appcore.h"
#include "platform/drivemap.h"
#include "platform/profile.h"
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

} // namespace
