// SPDX-License-Identifier: GPL-3.0-or-later
// The result list fed by a real search run: the file form takes the run's
// current file and its find record, the hit-line form its line positions.
#include <gtest/gtest.h>
#include "results/fixture.h"
#include "search/ffile.h"
#include "search/findstate_fixture.h"

using namespace restest;

namespace {

class RunRowsTest : public ResultsTest {
protected:
    void SetUp() override {
        ResultsTest::SetUp();
        m_state = std::make_unique<FindState>();
        SetDriveMap({{2, m_dir.path()}});
    }
    void TearDown() override {
        SetDriveMap({{2, "/"}});
        m_state.reset();
        ResultsTest::TearDown();
    }
    std::unique_ptr<FindState> m_state;
};

TEST_F(RunRowsTest, FileNameOnlySearchListsPathAndFilesWithTheirDetails) {
    testutil::writeFile(m_dir / "doc/a.txt", "12345");
    testutil::writeFile(m_dir / "doc/b.txt", std::string(300, 'b'));
    testutil::writeFile(m_dir / "doc/c.doc", "x");
    vpFindDlg->m_fNoKeyword = 1;
    CFindFile run;
    ASSERT_TRUE(run.FInitFiles(CDFile("c:\\doc\\"), CDFileSpec("*.txt"), FALSE, FALSE));
    ASSERT_TRUE(run.StartScan(nullptr, 0, 0));
    CListEntryArray& t = Table();
    ASSERT_EQ(t.GetCount(), 3);
    EXPECT_STREQ(t.Entry(0).m_pFile->m_strPath.Data(), "c:\\doc\\");
    std::map<std::string, uint32_t> sizes;
    for (int i = 1; i < 3; ++i) {
        sizes[t.Entry(i).m_pFile->m_strPath.Data()] = t.Entry(i).m_pFile->m_lSizeLow;
        EXPECT_EQ(t.Entry(i).m_pFile->m_lAttr & 0x20, 0x20);
        EXPECT_GT(t.Entry(i).m_pFile->m_time, 0);
    }
    EXPECT_EQ(sizes, (std::map<std::string, uint32_t>{{"a.txt", 5}, {"b.txt", 300}}));
    EXPECT_EQ(m_list->m_nPaths, 1);
    EXPECT_EQ(m_list->m_nFiles, 2);
    EXPECT_EQ(m_list->m_nLines, 0);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(RunRowsTest, HitLinesTakeTheirNumberAndTextFromTheRunsBuffer) {
    // Line 2 begins in the first block and its hit lies in the second.
    std::string text = std::string(1000, 'x') + "\n" + std::string(290, 'y') + "abc tail\r\nlast abc\n";
    testutil::writeFile(m_dir / "doc/a.txt", text);
    CFindFile run;
    ASSERT_TRUE(run.FInitFiles(CDFile("c:\\doc\\"), CDFileSpec("*.txt"), FALSE, FALSE));
    ASSERT_TRUE(run.FInitRead(1024, 1));
    ASSERT_EQ(run.SetReadFile("c:\\doc\\a.txt"), 1);
    run.m_fNewPath = TRUE;
    ASSERT_TRUE(FListRunFile(*m_list, run, 1));
    size_t hit1 = text.find("abc"), hit2 = text.rfind("abc");
    ASSERT_GT(run.ReadBuffer(), 0);
    ASSERT_TRUE(FListRunHit(*m_list, run, 10, 1));
    ASSERT_GT(run.ReadBuffer(), 0);
    ASSERT_LT(int64_t(run.m_readBuf.m_lBufPos), int64_t(hit1));
    for (size_t h : {hit1, hit1 + 1, hit2})
        ASSERT_TRUE(FListRunHit(*m_list, run, int64_t(h), 1));
    run.CloseReadFile();

    CListEntryArray& t = Table();
    ASSERT_EQ(t.GetCount(), 5); // path, file, three lines (two hits on line 2 give one row)
    EXPECT_STREQ(t.Entry(1).m_pFile->m_strPath.Data(), "a.txt");
    struct { int row, line; int32_t pos; std::string text; } want[] = {
        {2, 1, 10, std::string(128, 'x')},
        {3, 2, int32_t(hit1), std::string(128, 'y')},
        {4, 3, int32_t(hit2), "last abc"},
    };
    for (auto& w : want) {
        EXPECT_EQ(t.Entry(w.row).m_lLine, w.line) << w.row;
        EXPECT_EQ(t.Entry(w.row).m_lPos, w.pos) << w.row;
        EXPECT_EQ(std::string(t.Entry(w.row).m_pLine->Data()), w.text) << w.row;
    }
    EXPECT_EQ(m_list->m_nLines, 3);
}

} // namespace
