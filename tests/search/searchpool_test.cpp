// SPDX-License-Identifier: GPL-3.0-or-later
// The worker threads of a content search on their own, fed the way the walk
// feeds them: the rows of a long file at the head are listed while it is
// read, each exactly once; a pool stopped at any moment lists a walk-order
// prefix of the rows; an archive read on a worker is replayed at its turn;
// an item whose work fails ends the commit with that failure, and the pool
// is then let go of without waiting for ever.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>
#include "archive/filetran.h"
#include "platform/appcore.h"
#include "platform/dosfind.h"
#include "platform/drivemap.h"
#include "platform/profile.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "results/findlist.h"
#include "results/listent.h"
#include "search/arcevents.h"
#include "search/findopti.h"
#include "search/ffile.h"
#include "search/findrun.h"
#include "search/findstate.h"
#include "search/grep.h"
#include "search/searchpool.h"
#include "search/strspec.h"
#include "grep_fixture.h"
#include "search_fixture.h"
#include "testutil/testutil.h"

namespace fs = std::filesystem;

namespace {

// The item a worker fails on.
std::string g_failAt;
void FailItem(const char* pszPath) {
    if (g_failAt == pszPath) throw std::bad_alloc();
}

class SearchPoolTest : public testing::Test {
protected:
    void SetUp() override {
        SetUpSearchObjects(home, root);
        vpFindDlg->m_iStrSpec = 0;
        // The engine's poll goes on while a run is on.
        AppCore().m_fFinding = TRUE;
    }
    void TearDown() override {
        CSearchPool::SetItemHook(nullptr);
        SetPollHook({});
        AppCore().m_fFinding = FALSE;
        DeleteSearchObjects();
        SetDriveMap({{2, "/"}});
    }

    // Starts a pool of `threads` workers searching for "needle" into
    // `list`, with hooks that note which files' rows were committed.
    bool Start(CSearchPool& pool, CFindList& list, int threads, const CFileTransForSearch* pTrans = nullptr) {
        GREP_REQUEST req;
        req.strKeyword = "needle";
        req.pAttr = vpFindDlg->m_StrSpec.GetSelAttrData();
        req.pMetaChars = &vpFindOption->MetaChars;
        CGrep probe;
        greptest::MemIO io("");
        CSearchPool::Setup setup;
        setup.nMinRead = (int16_t)probe.Init(nullptr, req, &io);
        if (!setup.nMinRead) return false;
        setup.nThreads = threads;
        setup.req = req;
        setup.lReadSize = (uint32_t)vpFindOption->lReadSize;
        setup.code = JCode::Sjis;
        setup.pTrans = pTrans;
        CSearchPool::Hooks hooks;
        hooks.fnBeforeMember = [](bool fPoll) -> BOOL { return fPoll && FCheckEsc() ? FALSE : TRUE; };
        hooks.fnSearchArchive = [this](const char* pszPath) -> BOOL {
            here.push_back(pszPath);
            return TRUE;
        };
        hooks.fnBeforeFile = [](const char*, bool fPoll) -> BOOL { return fPoll && FCheckEsc() ? FALSE : TRUE; };
        hooks.fnAfterFile = [this](const char* pszPath, BOOL fGoOn, bool) {
            after.push_back(pszPath);
            return fGoOn;
        };
        hooks.fnSearchHere = [this](const char* pszPath, const FIND_DATA&, size_t) {
            here.push_back(pszPath);
            return TRUE;
        };
        fNewPath = TRUE;
        return pool.FStart(setup, &list, &fNewPath, std::move(hooks)) != FALSE;
    }
    static FIND_DATA Found(const std::string& dosPath) {
        FIND_DATA fd;
        EXPECT_TRUE(DosFindFirst(dosPath, 0x27, fd)) << dosPath;
        return fd;
    }
    // The rows: file rows as their name, hit rows as "line: text".
    static std::vector<std::string> Rows(const CFindList& list) {
        std::vector<std::string> v;
        const CListEntryArray* a = list.GetEntryArray();
        for (int i = 0; i < a->GetCount(); ++i) {
            const CListEntry& e = a->Entry(i);
            if (e.m_pFile && !e.m_pFile->m_strPath.IsEmpty())
                v.push_back(e.m_pFile->m_strPath.Data());
            else
                v.push_back(std::to_string(e.m_lLine) + ": " + (e.m_pLine ? e.m_pLine->Data() : ""));
        }
        return v;
    }
    // n small files in c:\w\, each with one hit; their DOS paths.
    std::vector<std::string> SmallFiles(int n) {
        std::vector<std::string> v;
        for (int i = 0; i < n; ++i) {
            const std::string name = "f" + std::to_string(100 + i) + ".txt";
            testutil::writeFile(root / ("w/" + name), "a needle in " + name + "\n");
            v.push_back("c:\\w\\" + name);
        }
        return v;
    }
    // The rows of the files all searched and committed.
    std::vector<std::string> AllRows(const std::vector<std::string>& files) {
        CFindList list;
        CSearchPool pool;
        EXPECT_TRUE(Start(pool, list, 3));
        for (const std::string& f : files) EXPECT_TRUE(pool.FAddFile(f.c_str(), Found(f)));
        EXPECT_TRUE(pool.FDrain());
        return Rows(list);
    }

    testutil::TempDir home, root;
    BOOL fNewPath = TRUE;
    std::vector<std::string> after, here;
};

TEST_F(SearchPoolTest, ALongFileAtTheHeadHasItsRowsListedWhileItIsRead) {
    // Hits at the start, then half a gigabyte without any (a hole: read
    // as zeros, kept nowhere), then one more hit.
    std::string head;
    std::vector<std::string> want = {"long.txt"};
    for (int i = 0; i < 300; ++i) {
        head += "needle " + std::to_string(i) + "\n";
        want.push_back(std::to_string(i + 1) + ": needle " + std::to_string(i));
    }
    testutil::writeFile(root / "w/long.txt", head);
    {
        const int fd = open((root / "w/long.txt").c_str(), O_WRONLY);
        ASSERT_LE(0, fd);
        const off_t end = (off_t)512 << 20;
        const std::string tail = "\nneedle end\n";
        ASSERT_EQ((ssize_t)tail.size(), pwrite(fd, tail.data(), tail.size(), end));
        close(fd);
    }
    want.push_back("302: needle end");
    CFindList list;
    size_t nSeenWhileRead = 0;
    SetPollHook([&] {
        if (after.empty()) nSeenWhileRead = std::max(nSeenWhileRead, (size_t)list.GetEntryArray()->GetCount());
    });
    {
        testutil::HangWatch watch("the pool's commit of a long file");
        CSearchPool pool;
        ASSERT_TRUE(Start(pool, list, 2));
        ASSERT_TRUE(pool.FAddFile("c:\\w\\long.txt", Found("c:\\w\\long.txt")));
        ASSERT_TRUE(pool.FDrain());
    }
    // The path row first, then each row once, in order.
    std::vector<std::string> rows = Rows(list);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ("c:\\w\\", rows.front());
    rows.erase(rows.begin());
    EXPECT_EQ(want, rows);
    EXPECT_EQ(std::vector<std::string>{"c:\\w\\long.txt"}, after);
    EXPECT_TRUE(here.empty());
    // Rows of the first hits were listed before the file was read whole.
    EXPECT_LT(2u, nSeenWhileRead);
}

// An archive read on a worker: its members' rows are replayed at its turn
// in the walk, member by member in the archive's order, between the files
// before and after it, with the pane texts of its reading in that order.
TEST_F(SearchPoolTest, AnArchiveReadOnAWorkerIsReplayedAtItsTurn) {
    fs::create_directories(root / "work");
    vpFindOption->strFTWorkPath = "c:\\work";
    CreateConversionObjects();
    ASSERT_TRUE(vpFileTransArray && vpFileTransArray->FWorkDirReady());
    testutil::writeFile(root / "w/a.txt", "needle a\n");
    testutil::writeFile(root / "w/z.txt", "needle z\n");
    testutil::writeFile(root / "stage/m1.txt", "needle one\n");
    testutil::writeFile(root / "stage/m2.txt", "nothing\n");
    testutil::writeFile(root / "stage/m3.txt", "x\nneedle three\nneedle again\n");
    const std::string cmd = "cd '" + (root / "stage") + "' && bsdtar -czf '" + (root / "w/p.tar.gz") +
                            "' m1.txt m2.txt m3.txt";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    CFileTransForSearch trans;
    TransData td;
    td.m_strNames.m_chSep = ';';
    td.m_strWorks.m_chSep = ';';
    ArcRunEvents events;
    trans.Initialize(td, FALSE, TRUE, events);
    std::vector<std::string> panes;
    SetPaneTextHook([&](const char* text, int pane) {
        if (text && pane == 0) panes.push_back(text);
    });
    struct Unhook {
        ~Unhook() { SetPaneTextHook(nullptr); }
    } unhook;
    CFindList list;
    {
        testutil::HangWatch watch("the pool reading an archive");
        CSearchPool pool;
        ASSERT_TRUE(Start(pool, list, 3, &trans));
        ASSERT_TRUE(pool.FTakesArchives());
        ASSERT_TRUE(pool.FAddFile("c:\\w\\a.txt", Found("c:\\w\\a.txt")));
        ASSERT_TRUE(pool.FAddArchive("c:\\w\\p.tar.gz", Found("c:\\w\\p.tar.gz")));
        ASSERT_TRUE(pool.FAddFile("c:\\w\\z.txt", Found("c:\\w\\z.txt")));
        ASSERT_TRUE(pool.FDrain());
    }
    EXPECT_TRUE(here.empty()) << testing::PrintToString(here);
    EXPECT_EQ((std::vector<std::string>{"c:\\w\\", "a.txt", "1: needle a", "p.tar.gz;m1.txt", "1: needle one",
                                        "p.tar.gz;m3.txt", "2: needle three", "3: needle again", "z.txt",
                                        "1: needle z"}),
              Rows(list));
    ShowPendingPanes();
    // The archive's first pane is shown again when the commit waits for
    // its reading: the same text.
    panes.erase(std::unique(panes.begin(), panes.end()), panes.end());
    const std::string extracting = std::string(" ") + LoadStringRes(IDS_EXTRACTING) + "...";
    EXPECT_EQ((std::vector<std::string>{"p.tar.gz scan....", "p.tar.gz;m1.txt" + extracting, "p.tar.gz;m1.txt",
                                        "p.tar.gz;m2.txt" + extracting, "p.tar.gz;m2.txt",
                                        "p.tar.gz;m3.txt" + extracting, "p.tar.gz;m3.txt"}),
              panes);
}

TEST_F(SearchPoolTest, APoolStoppedAtAnyMomentListsAWalkOrderPrefix) {
    const std::vector<std::string> files = SmallFiles(40);
    const std::vector<std::string> all = AllRows(files);
    ASSERT_EQ(1u + 2 * files.size(), all.size());
    for (size_t stopAt : {0u, 1u, 7u, 25u, 40u}) {
        SCOPED_TRACE(stopAt);
        CFindList list;
        {
            testutil::HangWatch watch("a pool stopped");
            CSearchPool pool;
            ASSERT_TRUE(Start(pool, list, 3));
            for (size_t i = 0; i < stopAt; ++i) ASSERT_TRUE(pool.FAddFile(files[i].c_str(), Found(files[i])));
            // The user stops: the files finished at the head are listed.
            pool.Abandon(true);
        }
        const std::vector<std::string> rows = Rows(list);
        ASSERT_LE(rows.size(), all.size());
        EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + (ptrdiff_t)rows.size()), rows);
        // Whole files only: the path row and two rows a file.
        EXPECT_TRUE(rows.empty() || rows.size() % 2 == 1) << rows.size();
        EXPECT_LE(rows.size(), 1 + 2 * stopAt);
    }
}

TEST_F(SearchPoolTest, AnItemWhoseWorkFailsEndsTheCommitWithItsFailure) {
    const std::vector<std::string> files = SmallFiles(30);
    const std::vector<std::string> all = AllRows(files);
    g_failAt = files[10];
    CSearchPool::SetItemHook(FailItem);
    CFindList list;
    {
        testutil::HangWatch watch("a pool whose item failed");
        CSearchPool pool;
        ASSERT_TRUE(Start(pool, list, 3));
        bool fThrown = false;
        try {
            for (const std::string& f : files) pool.FAddFile(f.c_str(), Found(f));
            pool.FDrain();
        } catch (const std::bad_alloc&) {
            fThrown = true;
        }
        EXPECT_TRUE(fThrown);
        // Let go of as the run does once it has ended: nothing more is listed.
        pool.Abandon(true);
    }
    // The files before the failed one, and nothing after.
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 1 + 2 * 10), Rows(list));
    EXPECT_TRUE(here.empty());
}

} // namespace
