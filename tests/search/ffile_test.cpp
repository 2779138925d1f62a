// SPDX-License-Identifier: GPL-3.0-or-later
// The search run over a real directory tree mapped as drive c: the walk
// order (patterns in turn, then subdirectories depth-first), file conditions,
// stopping through the poll, the ending messages with the counters, the
// narrowing search, unreadable files, and keyword searches through the
// engine.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <unistd.h>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>
#include "archive/filetran.h"
#include "document/tagfile.h"
#include "files/dfile.h"
#include "platform/codepage.h"
#include "platform/appcore.h"
#include "platform/drivemap.h"
#include "platform/hostpath.h"
#include "platform/profile.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "results/findlist.h"
#include "search/ffile.h"
#include "search/findopti.h"
#include "search/findrun.h"
#include "search/findstate.h"
#include "search/searchpool.h"
#include "search_fixture.h"
#include "testutil/testutil.h"

using testutil::TempDir;
using testutil::writeFile;
namespace fs = std::filesystem;

namespace {

std::string LowerCopy(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

// Folders of 200 characters, 24 deep below `top` (deeper than the system can
// name), with an empty f.txt in each when fFiles.
bool MakeDeepChain(const std::string& top, bool fFiles) {
    const std::string part(200, 'n');
    int dirFd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 24 && dirFd >= 0; ++i) {
        const int sub = mkdirat(dirFd, part.c_str(), 0755) == 0 ? openat(dirFd, part.c_str(), O_RDONLY | O_DIRECTORY) : -1;
        close(dirFd);
        dirFd = sub;
        if (fFiles && dirFd >= 0) {
            const int f = openat(dirFd, "f.txt", O_WRONLY | O_CREAT, 0644);
            if (f < 0) return false;
            close(f);
        }
    }
    if (dirFd < 0) return false;
    close(dirFd);
    return true;
}

class RunTest : public testing::Test {
protected:
    void SetUp() override {
        ClearScriptedAnswers();
        SetUpSearchObjects(home, root);
        CreateConversionObjects();
        vpFindOption->fSound = 0;
        vpFindDlg->m_iStrSpec = 0;
        list = new CFindList;
    }
    void TearDown() override {
        DeleteSearchObjects();
        vpFindList = nullptr;
        delete list;
        SetPollHook({});
        ClearScriptedAnswers();
        AppCore().m_fFinding = FALSE;
        SetDriveMap({{2, "/"}});
    }

    // Confirms a search in the find dialog state and runs it as the idle
    // step does. Returns the run's result.
    BOOL Run(const char* keyword, const char* files, const std::string& area, int subDir = 1) {
        vpFindDlg->m_strKeyword = keyword;
        vpFindDlg->m_strFile = files;
        vpFindDlg->m_strPath = area.c_str();
        vpFindDlg->m_fSubDir = (int16_t)subDir;
        vpFindDlg->m_fMetaChars = 0;
        EXPECT_TRUE(vpFindDlg->FGoFind());
        EXPECT_TRUE(FRequestFind(list));
        EXPECT_TRUE(AppCore().m_fFinding);
        BOOL result = FALSE;
        EXPECT_TRUE(FIdleFind("", "", &result));
        EXPECT_FALSE(AppCore().m_fFinding);
        return result;
    }

    // The rows of the result table: path rows as their path, file rows as
    // their name, hit lines as "line: text".
    std::vector<std::string> Rows() const {
        std::vector<std::string> v;
        const CListEntryArray* a = list->GetEntryArray();
        for (int i = 0; i < a->GetCount(); ++i) {
            const CListEntry& e = a->Entry(i);
            const std::string path = e.m_pFile ? e.m_pFile->m_strPath.Data() : "";
            if (!path.empty())
                v.push_back(path);
            else
                v.push_back(std::to_string(e.m_lLine) + ": " + (e.m_pLine ? e.m_pLine->Data() : ""));
        }
        return v;
    }
    std::vector<std::string> LogLines() const {
        std::vector<std::string> v;
        const std::string& log = list->m_FindLog.m_strLog.str();
        size_t p = 0;
        for (size_t q; (q = log.find("\r\n", p)) != std::string::npos; p = q + 2) v.push_back(log.substr(p, q - p));
        return v;
    }
    std::string Dos(const std::string& rel = "") const {
        std::string s = "c:\\" + rel;
        for (char& c : s)
            if (c == '/') c = '\\';
        return s;
    }
    static std::string Ending(UINT id, int paths, int files, int lines) {
        return std::string(LoadStringRes(id)) + ": " + std::to_string(paths) + " paths - " + std::to_string(files) +
               " files - " + std::to_string(lines) + " lines Found";
    }

    TempDir home, root;
    CFindList* list = nullptr;
};

TEST_F(RunTest, WalkGoesPatternByPatternThenIntoSubdirectories) {
    // Created in an order unlike the expected one.
    writeFile(root / "w/sub/c.txt", "c");
    writeFile(root / "w/b.doc", "b");
    writeFile(root / "w/a.txt", "a");
    writeFile(root / "w/sub/deeper/e.doc", "e");
    writeFile(root / "w/sub2/d.txt", "d");
    writeFile(root / "w/skip.bin", "x");
    ASSERT_TRUE(Run("", "*.txt;*.doc", Dos("w/")));
    std::vector<std::string> rows = Rows();
    // Directory listing order is the file system's; compare each directory's
    // block and the order of the blocks.
    ASSERT_EQ(9u, rows.size()) << testing::PrintToString(rows);
    EXPECT_EQ((std::vector<std::string>{"c:\\w\\", "a.txt", "b.doc"}), std::vector<std::string>(rows.begin(), rows.begin() + 3));
    std::vector<std::string> rest(rows.begin() + 3, rows.end());
    const std::vector<std::string> sub = {"c:\\w\\sub\\", "c.txt", "c:\\w\\sub\\deeper\\", "e.doc"};
    const std::vector<std::string> sub2 = {"c:\\w\\sub2\\", "d.txt"};
    std::vector<std::string> subFirst = sub, sub2First = sub2;
    subFirst.insert(subFirst.end(), sub2.begin(), sub2.end());
    sub2First.insert(sub2First.end(), sub.begin(), sub.end());
    EXPECT_TRUE(rest == subFirst || rest == sub2First) << testing::PrintToString(rest);
    EXPECT_EQ(5, list->m_nScanned);
    EXPECT_EQ(4, list->m_nPaths);
    EXPECT_EQ(5, list->m_nFiles);
    const std::vector<std::string> log = LogLines();
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ("FindSpec-> KeyWord:   FileType: *.txt;*.doc  Paths: c:\\w\\", log[0]);
    EXPECT_EQ(" " + Ending(647, 4, 5, 0), log[1]);
    EXPECT_EQ(Ending(647, 4, 5, 0), GetPaneText(0));
}

TEST_F(RunTest, WithoutSubdirectoriesOnlyTheAreaIsWalked) {
    writeFile(root / "w/a.txt", "a");
    writeFile(root / "w/sub/c.txt", "c");
    ASSERT_TRUE(Run("", "*.txt", Dos("w/"), 0));
    EXPECT_EQ((std::vector<std::string>{"c:\\w\\", "a.txt"}), Rows());
    EXPECT_EQ("FindSpec-> KeyWord:   FileType: *.txt  Path: c:\\w\\", LogLines().at(0));
}

TEST_F(RunTest, NothingFoundSaysSo) {
    writeFile(root / "w/a.doc", "a");
    ASSERT_TRUE(Run("", "*.txt", Dos("w/")));
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(" " + Ending(662, 0, 0, 0), LogLines().back());
}

TEST_F(RunTest, AMissingAreaEndsQuietly) {
    ASSERT_TRUE(Run("", "*.txt", Dos("nowhere/")));
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(" " + Ending(662, 0, 0, 0), LogLines().back());
}

void SetMtime(const std::string& host, time_t t) {
    struct timeval tv[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(0, utimes(host.c_str(), tv));
}

TEST_F(RunTest, DateWindowFiltersAndNameOnlySearchIgnoresClasses) {
    const time_t now = time(nullptr);
    writeFile(root / "w/old.txt", "o");
    writeFile(root / "w/new.txt", "n");
    writeFile(root / "w/tool.exe", "t");
    SetMtime(root / "w/old.txt", now - 40 * 86400);
    SetMtime(root / "w/tool.exe", now - 3600);
    CFileSpecDlg& cond = vpFindDlg->m_FileSpecDlg;
    cond.m_fProgFile = 0; // program files not wanted
    cond.m_iDateMode = CFileSpecDlg::DATE_ANY;
    cond.m_strFromDate = CFileSpecDlg::DateText(now - 7 * 86400);
    cond.m_strFromTime = "";
    cond.m_strToDate = CFileSpecDlg::DateText(now + 86400);
    cond.m_strToTime = "";
    cond.TimesFromTexts();
    ASSERT_TRUE(Run("", "*.*", Dos("w/")));
    std::vector<std::string> rows = Rows();
    std::sort(rows.begin() + 1, rows.end());
    // Classes apply only to keyword searches; the date window always does.
    EXPECT_EQ((std::vector<std::string>{"c:\\w\\", "new.txt", "tool.exe"}), rows);

    cond.m_iDateMode = CFileSpecDlg::DATE_NONE;
    ASSERT_TRUE(Run("", "*.*", Dos("w/")));
    EXPECT_EQ(4u, Rows().size());
}

TEST_F(RunTest, StoppingAtAPollKeepsDecidedRowsAndReportsTheCounters) {
    for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt"}) writeFile(root / ("w/" + std::string(n)), n);
    // The run polls before and after each file: stop at the fifth poll, after
    // the second file was listed.
    int polls = 0;
    SetPollHook([&] {
        if (++polls == 5) AppCore().m_fFinding = FALSE;
    });
    EXPECT_FALSE(Run("", "*.txt", Dos("w/")));
    EXPECT_EQ(5, polls);
    EXPECT_EQ(3u, Rows().size()) << testing::PrintToString(Rows());
    EXPECT_EQ(2, list->m_nFiles);
    EXPECT_EQ(" " + Ending(638, 1, 2, 0), LogLines().back());
    EXPECT_EQ(Ending(638, 1, 2, 0), GetPaneText(0));
}

TEST_F(RunTest, ClosingTheProgramEndsWithoutReport) {
    writeFile(root / "w/a.txt", "a");
    vfCloseApp = TRUE;
    Run("", "*.txt", Dos("w/"));
    vfCloseApp = FALSE;
    EXPECT_EQ(1u, LogLines().size()) << "only the heading";
}

TEST_F(RunTest, NarrowingSearchReadsThePreviousResult) {
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) writeFile(root / ("w/" + std::string(n)), n);
    writeFile(root / "w/sub/d.txt", "d");
    ASSERT_TRUE(Run("", "*.txt", Dos("w/")));
    ASSERT_EQ(6u, Rows().size());
    testutil::removeTree(root / "w/b.txt");
    writeFile(root / "w/e.txt", "new, not in the result");
    ASSERT_TRUE(Run("", "*.txt", CFindDlg::NarrowMarker()));
    std::vector<std::string> rows = Rows();
    EXPECT_EQ(3, list->m_nFiles) << testing::PrintToString(rows);
    EXPECT_EQ(3, list->m_nScanned) << "only files still there are examined";
    EXPECT_EQ(rows.end(), std::find(rows.begin(), rows.end(), "b.txt"));
    EXPECT_EQ(rows.end(), std::find(rows.begin(), rows.end(), "e.txt"));
    // A narrower pattern narrows the result.
    ASSERT_TRUE(Run("", "d.*", CFindDlg::NarrowMarker()));
    EXPECT_EQ((std::vector<std::string>{"c:\\w\\sub\\", "d.txt"}), Rows());
}

TEST_F(RunTest, ArchivePatternsAloneStillFindArchivesByName) {
    writeFile(root / "w/pack.lzh", "stored bytes");
    writeFile(root / "w/a.txt", "a");
    ASSERT_TRUE(Run("", "*.lzh", Dos("w/")));
    EXPECT_EQ((std::vector<std::string>{"c:\\w\\", "pack.lzh"}), Rows());
    EXPECT_FALSE(vpcFind->m_fArc) << "a name-only search never searches inside archives";
}

TEST_F(RunTest, KeywordSearchListsHitLinesWithTheirNumbers) {
    writeFile(root / "w/a.txt", "one\r\ntwo needle\r\nthree\r\nneedle four\r\n");
    writeFile(root / "w/b.txt", "nothing here\n");
    writeFile(root / "w/sub/c.txt", "needle");
    ASSERT_TRUE(Run("needle", "*.txt", Dos("w/")));
    EXPECT_EQ((std::vector<std::string>{"c:\\w\\", "a.txt", "2: two needle", "4: needle four", "c:\\w\\sub\\",
                                        "c.txt", "1: needle"}),
              Rows());
    EXPECT_EQ(3, list->m_nScanned);
    EXPECT_EQ(3, list->m_nLines);
    EXPECT_EQ(" " + Ending(647, 2, 2, 3), LogLines().back());
    EXPECT_EQ("FindSpec-> KeyWord: needle  FileType: *.txt  Paths: c:\\w\\", LogLines().front());
    EXPECT_EQ("needle", GetPaneText(5));
}

// The path pane and the counters are pushed to the hook only every few
// milliseconds during a run: once it ends, every pane the hook holds is the
// text the run left, on one thread and on several.
TEST_F(RunTest, PanesPushedLaterEndAsTheRunLeftThem) {
    for (int i = 0; i < 40; ++i)
        writeFile(root / ("w/s" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".txt"),
                  i % 5 ? "nothing\r\n" : "a needle\r\nneedle again\r\n");
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        vpFindOption->iThreads = threads;
        std::vector<std::string> pushed(6);
        SetPaneTextHook([&](const char* text, int pane) {
            if (!text) {
                for (int i = 1; i < 6; ++i) pushed[(size_t)i].clear();
                return;
            }
            pushed[(size_t)pane] = text;
        });
        const BOOL result = Run("needle", "*.txt", Dos("w/"));
        SetPaneTextHook(nullptr);
        EXPECT_TRUE(result);
        const std::vector<std::string> expected = {Ending(647, 4, 8, 16), "  4", "   8", "   16", "    40", "needle"};
        EXPECT_EQ(expected, pushed);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(expected[(size_t)i], GetPaneText(i)) << i;
    }
}

// Descriptors that run out before the workers have opened anything (the
// limit lowered to the first free one): each file they cannot open comes
// back to the run's thread, which makes room (the workers held idle, its
// directory handles closed) and opens it there; the rows are those of a run
// with descriptors to spare, and nothing is logged as a file's fault.
TEST_F(RunTest, FilesAreOpenedOnceRoomIsMadeWhenDescriptorsRunOut) {
    if (testutil::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's type checks need descriptors of their own";
    for (int i = 0; i < 60; ++i)
        writeFile(root / ("w/f" + std::to_string(i) + ".txt"), "needle " + std::to_string(i) + "\n");
    vpFindOption->fNoErrDsp = 1;
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        vpFindOption->iThreads = (int16_t)threads;
        ASSERT_TRUE(Run("needle", "*.txt", Dos("w/"), 0));
        const std::vector<std::string> want = Rows();
        ASSERT_EQ(121u, want.size());
        struct rlimit saved;
        ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
        bool lowered = false;
        SetPollHook([&] {
            if (lowered) return;
            lowered = true;
            const int next = dup(0);
            close(next);
            struct rlimit rl = saved;
            rl.rlim_cur = (rlim_t)next;
            setrlimit(RLIMIT_NOFILE, &rl);
        });
        const BOOL result = Run("needle", "*.txt", Dos("w/"), 0);
        setrlimit(RLIMIT_NOFILE, &saved);
        SetPollHook({});
        EXPECT_TRUE(lowered);
        EXPECT_TRUE(result);
        EXPECT_EQ(want, Rows());
        EXPECT_EQ(0, vpcFind->m_readBuf.m_nFileErrors);
        for (const UINT id : {661u, 700u}) {
            const char* reason = LoadStringRes(id);
            ASSERT_TRUE(reason) << id;
            for (const std::string& line : LogLines()) EXPECT_EQ(std::string::npos, line.find(reason)) << line;
        }
    }
}

TEST_F(RunTest, AFileThatVanishesFollowsTheAnswer) {
    struct Case {
        const char* what;
        std::vector<int> answers;
        BOOL noErrDsp;
        BOOL result;
        int boxes;
        std::vector<std::string> rows;
    };
    const std::vector<std::string> both = {"c:\\w\\", "a.txt", "1: needle a", "c:\\w\\s\\t\\", "c.txt", "1: needle c"};
    const Case cases[] = {
        {"ignore", {IDIGNORE}, FALSE, TRUE, 1, both},
        {"retry, then ignore", {IDRETRY, IDRETRY, IDIGNORE}, FALSE, TRUE, 3, both},
        {"abort", {IDABORT}, FALSE, FALSE, 1, {"c:\\w\\", "a.txt", "1: needle a"}},
        {"errors only logged", {IDABORT}, TRUE, TRUE, 0, both},
    };
    // The file goes while the walk is in its directory: the one-thread run,
    // whose walk and reads go in step.
    vpFindOption->iThreads = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(root / "w/a.txt", "needle a");
        writeFile(root / "w/s/b.txt", "needle b");
        writeFile(root / "w/s/t/c.txt", "needle c");
        // b.txt is listed when the walk enters its directory and removed
        // before it is opened.
        SetPollHook([&] {
            if (GetPaneText(0) == "c:\\w\\s\\") testutil::removeTree(root / "w/s/b.txt");
        });
        testutil::MessageCapture boxes(c.answers, IDIGNORE);
        vpFindOption->fNoErrDsp = (int16_t)c.noErrDsp;
        EXPECT_EQ(c.result, Run("needle", "*.txt", Dos("w/")));
        EXPECT_EQ((size_t)c.boxes, boxes.count());
        if (c.boxes) {
            EXPECT_EQ(std::string(LoadStringRes(644)) + "c:\\w\\s\\b.txt", boxes.last());
        }
        EXPECT_EQ(c.rows, Rows());
        const std::vector<std::string> log = LogLines();
        ASSERT_EQ(3u, log.size()) << testing::PrintToString(log);
        EXPECT_EQ(" c:\\w\\s\\b.txt " + std::string(LoadStringRes(661)), log[1]);
        EXPECT_EQ(" " + Ending(c.result ? 647 : 638, c.result ? 2 : 1, c.result ? 2 : 1, c.result ? 2 : 1), log[2]);
        SetPollHook({});
    }
}

TEST_F(RunTest, ArchivePatternsWithAKeywordSearchTheArchiveBytes) {
    writeFile(root / "w/pack.lzh", std::string("LH5 stored needle bytes\0more", 28));
    writeFile(root / "w/other.lzh", "no match");
    writeFile(root / "w/note.txt", "needle");
    // LZH archives are not searched inside: they are files like any other.
    vpFindOption->fFTLha = 0;
    ASSERT_TRUE(Run("needle", "*.lzh", Dos("w/")));
    EXPECT_TRUE(vpcFind->m_fArc) << "archive search is switched on by the patterns";
    EXPECT_EQ((std::vector<std::string>{"c:\\w\\", "pack.lzh", "1: LH5 stored needle bytes"}), Rows());
}

TEST_F(RunTest, KeywordSearchAppliesTheFileClassesToTheCatchAllPattern) {
    writeFile(root / "w/tool.exe", "needle");
    writeFile(root / "w/note.txt", "needle");
    vpFindDlg->m_FileSpecDlg.m_fProgFile = 0;
    ASSERT_TRUE(Run("needle", "*.*", Dos("w/")));
    EXPECT_EQ((std::vector<std::string>{"c:\\w\\", "note.txt", "1: needle"}), Rows());
    // A pattern naming the kind lets it through.
    ASSERT_TRUE(Run("needle", "*.exe", Dos("w/")));
    EXPECT_EQ((std::vector<std::string>{"c:\\w\\", "tool.exe", "1: needle"}), Rows());
}

TEST_F(RunTest, TheDialogsHiddenClassTakesInDotNames) {
    writeFile(root / "w/note.txt", "needle");
    writeFile(root / "w/.hidden.txt", "needle");
    writeFile(root / "w/.hdir/in.txt", "needle");
    ASSERT_TRUE(Run("needle", "*.*", Dos("w/")));
    EXPECT_EQ((std::vector<std::string>{"c:\\w\\", "note.txt", "1: needle"}), Rows());
    vpFindDlg->m_FileSpecDlg.m_fHideFile = 1;
    ASSERT_TRUE(Run("needle", "*.*", Dos("w/")));
    // In the order the folder lists them.
    std::vector<std::string> rows = Rows();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ((std::vector<std::string>{".hidden.txt", "1: needle", "1: needle", "1: needle", "c:\\w\\",
                                        "c:\\w\\.hdir\\", "in.txt", "note.txt"}),
              rows);
}

TEST_F(RunTest, StoppingInsideAKeywordSearchStillReportsTheCounters) {
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) writeFile(root / ("w/" + std::string(n)), "x needle\n");
    SetPollHook([&] {
        if (GetPaneText(0) == "c:\\w\\b.txt") AppCore().m_fFinding = FALSE;
    });
    EXPECT_FALSE(Run("needle", "a.txt;b.txt;c.txt", Dos("w/")));
    EXPECT_EQ((std::vector<std::string>{"c:\\w\\", "a.txt", "1: x needle"}), Rows());
    EXPECT_EQ(" " + Ending(638, 1, 1, 1), LogLines().back());
}

TEST_F(RunTest, FinishingMakesTheTagFileDirectoryCurrent) {
    fs::create_directories(root / "w");
    fs::create_directories(root / "def");
    const fs::path old = fs::current_path();
    struct Case {
        const char* doc;
        const char* expect;
    };
    const Case cases[] = {
        {"c:\\w\\doc.tax", "c:\\w\\"},
        {"c:\\gone\\doc.tax", "c:\\def\\"}, // its directory is missing: the program's own
        {"", "c:\\def\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        fs::current_path(root.path());
        AppCore().m_fFinding = TRUE;
        FinishFind(c.doc, "c:\\def");
        EXPECT_FALSE(AppCore().m_fFinding);
        EXPECT_STREQ(c.expect, GetCurrentPath((char)0xFF).Data());
    }
    fs::current_path(old);
}

TEST_F(RunTest, MemoryExhaustionInsideTheWalkEndsTheRunWithItsMessage) {
    for (const char* n : {"a.txt", "b.txt"}) writeFile(root / ("w/" + std::string(n)), "needle");
    // Memory runs out at the first poll after one file was listed.
    SetPollHook([&] {
        if (list->m_nFiles == 1) throw CMemoryException();
    });
    testutil::MessageCapture boxes;
    EXPECT_FALSE(Run("needle", "*.txt", Dos("w/")));
    EXPECT_EQ(std::vector<std::string>{LoadStringRes(629)}, boxes.texts());
    const std::vector<std::string> log = LogLines();
    ASSERT_EQ(3u, log.size()) << testing::PrintToString(log);
    EXPECT_EQ(" " + std::string(LoadStringRes(629)), log[1]);
    EXPECT_EQ(" " + Ending(638, 1, 1, 1), log[2]);
    // The next run works as usual.
    SetPollHook({});
    EXPECT_TRUE(Run("needle", "*.txt", Dos("w/")));
    EXPECT_EQ(2, list->m_nFiles);
}

// A file-name-only run lists no hit positions or lines: the find dialog's
// settings of them stand again after it, also when an exception ends it; a
// narrowing run so ended lets go of the table it read (the sanitizer
// build's leak check sees one kept).
TEST_F(RunTest, ANameOnlyRunLeavesTheHitSettingsAsTheyWere) {
    writeFile(root / "w/a.txt", "x");
    for (const bool fNarrow : {false, true})
        for (const bool fThrow : {false, true}) {
            SCOPED_TRACE(std::string(fNarrow ? "narrowing" : "disk") + (fThrow ? ", thrown" : ""));
            ASSERT_TRUE(Run("", "*.txt", Dos("w/")));
            vpFindDlg->m_iHitPos = 1;
            vpFindDlg->m_fHitLine = 1;
            SetPollHook([&] {
                if (fThrow) throw CFileException(CFileException::generic);
            });
            testutil::MessageCapture boxes;
            EXPECT_EQ(fThrow ? FALSE : TRUE, Run("", "*.txt", fNarrow ? std::string(CFindDlg::NarrowMarker()) : Dos("w/")));
            SetPollHook({});
            EXPECT_EQ(fThrow ? std::vector<std::string>{LoadStringRes(IDS_RUN_STOPPED)} : std::vector<std::string>{},
                      boxes.texts());
            EXPECT_EQ(1, vpFindDlg->m_iHitPos);
            EXPECT_EQ(1, vpFindDlg->m_fHitLine);
        }
}

// The item a worker fails on: its path ends so.
const char* g_failAt = "";
void FailItem(const char* pszPath) {
    const size_t n = std::strlen(pszPath), m = std::strlen(g_failAt);
    if (n >= m && std::strcmp(pszPath + n - m, g_failAt) == 0) throw std::bad_alloc();
}

// Memory runs out as a worker begins an item, before the item's own guards
// (a file, an archive read on the worker): the item is finished with the
// failure, and the run ends there as a run short of memory does, with its
// message; the next run works.
TEST_F(RunTest, AWorkerShortOfMemoryEndsTheRunWithItsMessage) {
    for (int i = 0; i < 24; ++i) writeFile(root / ("w/f" + std::to_string(100 + i) + ".txt"), "needle\n");
    // The conversion objects again, with the work folder of the test.
    fs::create_directories(root / "work");
    delete vpFileTransArray;
    vpFileTransArray = nullptr;
    vpFindOption->strFTWorkPath = Dos("work").c_str();
    CreateConversionObjects();
    writeFile(root / "stage/m.txt", "needle\n");
    for (const char* n : {"a", "b", "c"}) {
        const std::string cmd = "cd '" + (root / "stage") + "' && mkdir -p '" + (root / "wa") + "' && bsdtar -czf '" +
                                (root / ("wa/" + std::string(n) + ".tar.gz")) + "' m.txt";
        ASSERT_EQ(0, std::system(cmd.c_str()));
    }
    struct Case {
        const char* files;
        const char* area;
        const char* failAt;
    };
    const Case cases[] = {{"*.txt", "w/", "f110.txt"}, {"*.tar.gz", "wa/", "b.tar.gz"}};
    struct Unhook {
        ~Unhook() { CSearchPool::SetItemHook(nullptr); }
    } unhook;
    vpFindOption->iThreads = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAt);
        g_failAt = c.failAt;
        CSearchPool::SetItemHook(FailItem);
        testutil::MessageCapture boxes;
        {
            testutil::HangWatch watch(std::string("the run failing at ") + c.failAt);
            EXPECT_FALSE(Run("needle", c.files, Dos(c.area)));
        }
        EXPECT_EQ(std::vector<std::string>{LoadStringRes(629)}, boxes.texts());
        const std::vector<std::string> log = LogLines();
        ASSERT_LE(3u, log.size());
        EXPECT_EQ(" " + std::string(LoadStringRes(629)), log[log.size() - 2]);
        EXPECT_EQ(0u, log.back().find(" " + std::string(LoadStringRes(638)) + ": ")) << log.back();
        for (const std::string& row : Rows()) EXPECT_EQ(std::string::npos, row.find(c.failAt)) << row;
        CSearchPool::SetItemHook(nullptr);
        EXPECT_TRUE(Run("needle", c.files, Dos(c.area)));
        EXPECT_LT(0, list->m_nFiles);
    }
}

TEST_F(RunTest, NamesThatDifferOnlyInCaseAreEachSearchedUnderTheirOwnName) {
    writeFile(root / "w/A.TXT", "upper needle");
    writeFile(root / "w/a.txt", "lower needle");
    writeFile(root / "w/Sub/x.txt", "needle in Sub");
    writeFile(root / "w/sub/x.txt", "needle in sub");
    ASSERT_TRUE(Run("needle", "*.*", Dos("w/")));
    std::vector<std::string> rows = Rows();
    std::sort(rows.begin(), rows.end());
    // Each file once, under its own name, with its own text.
    const std::vector<std::string> want = {"1: lower needle", "1: needle in Sub", "1: needle in sub",
                                           "1: upper needle", "A.TXT",          "a.txt",
                                           "c:\\w\\",          "c:\\w\\Sub\\",     "c:\\w\\sub\\",
                                           "x.txt",           "x.txt"};
    EXPECT_EQ(want, rows);
    // Shown in lower case; opened and dragged as the file itself.
    CListEntryArray* t = list->GetEntryArray();
    CFixedPitchDC dc;
    for (int i = 0; i < t->GetCount(); ++i) {
        if (t->Entry(i).GetEntryType() == ENTRY_LINE) continue;
        std::string shown = t->GetEntryString(i, &dc, nullptr).Data();
        shown = shown.substr(0, shown.find('\t')); // the name, without size, time and attributes
        EXPECT_EQ(shown, LowerCopy(shown));
        if (t->Entry(i).GetEntryType() == ENTRY_PATH || i + 1 >= t->GetCount()) continue;
        std::string host;
        ASSERT_TRUE(DosToHost(t->GetFName(i, 0, LSTENT_TEXT).Data(), host));
        EXPECT_EQ(std::string(t->Entry(i + 1).m_pLine->Data()), testutil::readFile(host)) << host;
    }

    // A tag file keeps the true names; a narrowing search over it finds the
    // same files by their stored names.
    CFindDlgTagPart find(*vpFindDlg);
    const std::string tag = CTagFile::Store(*list, find);
    EXPECT_NE(std::string::npos, tag.find("A.TXT"));
    EXPECT_NE(std::string::npos, tag.find("\\Sub\\"));
    ASSERT_TRUE(Run("needle", "*.*", CFindDlg::NarrowMarker()));
    std::vector<std::string> narrowed = Rows();
    std::sort(narrowed.begin(), narrowed.end());
    EXPECT_EQ(want, narrowed);
    EXPECT_EQ(4, list->m_nScanned);
    // Reopened from the tag file, each row still names its own file.
    CFindList reopened;
    ASSERT_EQ(CTagFile::TAG_OK,
              CTagFile::Load(reinterpret_cast<const BYTE*>(tag.data()), tag.size(), reopened, find));
    CListEntryArray* r = reopened.GetEntryArray();
    int files = 0;
    for (int i = 0; i + 1 < r->GetCount(); ++i) {
        if (r->Entry(i).GetEntryType() == ENTRY_LINE || r->Entry(i).GetEntryType() == ENTRY_PATH) continue;
        std::string host;
        ASSERT_TRUE(DosToHost(r->GetFName(i, 0, LSTENT_DOC).Data(), host));
        EXPECT_EQ(std::string(r->Entry(i + 1).m_pLine->Data()), testutil::readFile(host)) << host;
        ++files;
    }
    EXPECT_EQ(4, files);
    // An area named in its own case is walked as named.
    ASSERT_TRUE(Run("needle", "*.*", Dos("w/Sub/")));
    EXPECT_EQ((std::vector<std::string>{"c:\\w\\Sub\\", "x.txt", "1: needle in Sub"}), Rows());
}

TEST_F(RunTest, DiskAndNarrowingSearchesTakeTheSameNames) {
    for (const char* n : {"ab.txt", "axb.txt", "a.txt", "abc.txt", "acc.txt", "b.doc", "d.", "report.2024.txt",
                          "a.tar.gz", "readme"})
        writeFile(root / ("w/" + std::string(n)), "x");
    writeFile(root / "w/v1.2.3/in.txt", "x");
    writeFile(root / "w/表.txt", "x");
    writeFile(root / "w/表示.txt", "x");
    auto files = [&] {
        std::vector<std::string> v;
        for (const std::string& r : Rows())
            if (r.back() != '\\') v.push_back(r);
        std::sort(v.begin(), v.end());
        return v;
    };
    using V = std::vector<std::string>;
    struct Case { std::string patterns; V want; };
    const std::vector<Case> cases = {
        {"a*b.txt", {"a.txt", "ab.txt", "abc.txt", "acc.txt", "axb.txt"}},
        {"??.txt", {"ab.txt", "in.txt", testutil::sj("表.txt")}},
        {"*.txt", {"a.txt", "ab.txt", "abc.txt", "acc.txt", "axb.txt", "in.txt", "report.2024.txt",
                   testutil::sj("表.txt"), testutil::sj("表示.txt")}},
        {"*.gz;;*", {"a.tar.gz", "readme"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Run("", "*.*", Dos("w/")));
        EXPECT_EQ(13, list->m_nFiles) << "the catch-all takes every name and enters v1.2.3";
        ASSERT_TRUE(Run("", c.patterns.c_str(), CFindDlg::NarrowMarker()));
        EXPECT_EQ(c.want, files()) << "narrowing " << c.patterns;
        ASSERT_TRUE(Run("", c.patterns.c_str(), Dos("w/")));
        EXPECT_EQ(c.want, files()) << "disk " << c.patterns;
    }
}

TEST_F(RunTest, LowerCaseRowsOfEarlierVersionsStillFindTheirFiles) {
    writeFile(root / "w/Docs/Memo.TXT", "needle");
    CListEntryArray* t = list->GetEntryArray();
    ASSERT_TRUE(t->FExpandEntry(2));
    t->Entry(0).m_pFile->m_strPath = "c:\\w\\docs\\";
    t->Entry(1).m_pFile->m_strPath = "memo.txt";
    t->Entry(1).m_pFile->m_lAttr = 0x20;
    for (int i = 0; i < 2; ++i) {
        t->Entry(i).m_lLine = 1;
        t->Entry(i).m_lPos = 0xFFFF;
    }
    t->SetCount(2);
    std::string host;
    ASSERT_TRUE(DosToHost(t->GetFName(1, 0, LSTENT_TEXT).Data(), host));
    EXPECT_EQ(root / "w/Docs/Memo.TXT", host);
    ASSERT_TRUE(Run("needle", "*.txt", CFindDlg::NarrowMarker()));
    EXPECT_EQ(1, list->m_nFiles);
    EXPECT_EQ(1, list->m_nLines);
}

TEST_F(RunTest, APathLongerThanTheSystemTakesIsNamedInTheLog) {
    // Folders of 200 characters, deeper than the system can name: the walk
    // lists what it can reach and names the first folder it cannot.
    writeFile(root / "w/top.txt", "x");
    ASSERT_TRUE(MakeDeepChain(root / "w", true));
    // Removed folder by folder through handles (no path names what lies
    // that deep).
    struct Cleanup {
        std::string host;
        ~Cleanup() { testutil::removeTree(host); }
    } cleanup{root / "w"};
    ASSERT_TRUE(Run("", "*.txt", Dos("w/")));
    const std::string tooLong = LoadStringRes(672);
    std::vector<std::string> named;
    for (const std::string& line : LogLines())
        if (line.size() > tooLong.size() && line.compare(line.size() - tooLong.size(), tooLong.size(), tooLong) == 0)
            named.push_back(line);
    ASSERT_EQ(1u, named.size()) << testing::PrintToString(LogLines());
    // " <folder>\ ：ﾊﾟｽが長すぎます", the folder the walk could not list.
    const std::string folder = named[0].substr(1, named[0].size() - tooLong.size() - 2);
    EXPECT_EQ("c:\\w\\", folder.substr(0, 5));
    EXPECT_EQ('\\', folder.back());
    EXPECT_GE(root.path().size() + folder.size(), (size_t)PATH_MAX - 2);
    EXPECT_GE(list->m_nFiles, 2);
    EXPECT_LT(list->m_nFiles, 25);
}

TEST_F(RunTest, FoldersBesideOneThatCannotBeListedAreWalked) {
    // A chain of folders deeper than the system can name under w\chain,
    // and folders beside it of which at least one comes after it in the
    // listing: the walk goes on with those after it has logged the one it
    // cannot list, and every folder above.
    fs::create_directories(root / "w/chain");
    ASSERT_TRUE(MakeDeepChain(root / "w/chain", false));
    struct Cleanup {
        std::string host;
        ~Cleanup() { testutil::removeTree(host); }
    } cleanup{root / "w"};
    auto after = [&] {
        // The folders listed after the chain.
        std::vector<std::string> names;
        bool seen = false;
        for (const auto& e : fs::directory_iterator(root / "w")) {
            if (seen) names.push_back(e.path().filename());
            if (e.path().filename() == "chain") seen = true;
        }
        return names;
    };
    for (int i = 0; after().empty() && i < 64; ++i) writeFile(root / ("w/s" + std::to_string(i) + "/f.txt"), "x");
    writeFile(root / "x/f.txt", "x");
    const std::vector<std::string> beside = after();
    ASSERT_FALSE(beside.empty());
    ASSERT_TRUE(Run("", "*.txt", Dos()));
    const std::vector<std::string> rows = Rows();
    for (const std::string& name : beside)
        EXPECT_NE(rows.end(), std::find(rows.begin(), rows.end(), Dos("w/" + name + "/"))) << name;
    EXPECT_NE(rows.end(), std::find(rows.begin(), rows.end(), Dos("x/")));
}

TEST_F(RunTest, AnUnreadableFolderIsNamedInTheLog) {
    // The search runs in a child process, as an ordinary user when this is
    // root (for whom no folder is unreadable), in a folder that user can
    // reach whatever folder $TMPDIR names (a private one would shut it out).
    const testutil::TempDir reach(geteuid() == 0 ? "/tmp" : root.path());
    SetDriveMap({{2, reach.path()}});
    writeFile(reach / "w/a.txt", "x");
    writeFile(reach / "w/closed/b.txt", "x");
    writeFile(reach / "w/open/c.txt", "x");
    ASSERT_EQ(0, chmod(reach.path().c_str(), 0755));
    ASSERT_EQ(0, chmod((reach / "w/closed").c_str(), 0300));
    int out[2];
    ASSERT_EQ(0, pipe(out));
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        Run("", "*.txt", Dos("w/"));
        std::string text = std::to_string(list->m_nFiles) + "\n";
        for (const std::string& line : LogLines()) text += line + "\n";
        if (write(out[1], text.data(), text.size()) != (ssize_t)text.size()) _exit(4);
        _exit(0);
    }
    close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, (size_t)n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    chmod((reach / "w/closed").c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(0u, text.find("2\n")) << text; // a.txt and c.txt
    EXPECT_NE(std::string::npos, text.find(" c:\\w\\closed\\ " + std::string(LoadStringRes(671)) + "\n")) << text;
}

// A backslash inside a host name takes a stand-in code, as a character
// without a Shift-JIS form does: the file and the folder are listed, their
// DOS names lead back to the host names, and nothing is noted as unnamed.
TEST_F(RunTest, NamesWithABackslashTakeAStandInCode) {
    writeFile(root / "w/caf\xc3\xa9.txt", "needle"); // no Shift-JIS form: a stand-in code
    writeFile(root / "w/a\\b.txt", "needle");        // a backslash: a stand-in code too
    writeFile(root / "w/plain.txt", "needle");
    writeFile(root / "w/.hidden\\x", "x");
    ASSERT_TRUE(Run("", "*.txt;*.*", Dos("w/")));
    HostNameCodec codec;
    std::string cafe, ab;
    ASSERT_TRUE(codec.ToCp932("caf\xc3\xa9.txt", cafe));
    ASSERT_TRUE(codec.ToCp932("a\\b.txt", ab));
    ASSERT_EQ(std::string::npos, ab.find("a\\")) << "the separator byte itself";
    // A file that two patterns match is listed twice.
    std::vector<std::string> rows = Rows();
    std::sort(rows.begin() + 1, rows.end());
    EXPECT_EQ((std::vector<std::string>{"c:\\w\\", ab, ab, cafe, cafe, "plain.txt", "plain.txt"}), rows);
    std::string host;
    ASSERT_TRUE(DosToHost(Dos("w/") + ab, host));
    EXPECT_EQ(root / "w/a\\b.txt", host);
    for (const std::string& line : LogLines()) EXPECT_EQ(std::string::npos, line.find("a\\\\b")) << line;
    EXPECT_EQ(0, vpcFind->m_nUnnamed);
}

TEST_F(RunTest, FoldersWithABackslashAreWalked) {
    writeFile(root / "w/caf\xc3\xa9/inside.txt", "x"); // a stand-in code
    writeFile(root / "w/a\\b/inside.txt", "x");        // a stand-in code for the backslash
    writeFile(root / "w/plain/b.txt", "x");
    ASSERT_TRUE(Run("", "*.txt", Dos("w/")));
    HostNameCodec codec;
    std::string cafe, ab;
    ASSERT_TRUE(codec.ToCp932("caf\xc3\xa9", cafe));
    ASSERT_TRUE(codec.ToCp932("a\\b", ab));
    std::vector<std::string> rows = Rows();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ((std::vector<std::string>{"b.txt", "c:\\w\\" + ab + "\\", "c:\\w\\" + cafe + "\\", "c:\\w\\plain\\",
                                        "inside.txt", "inside.txt"}),
              rows);
    EXPECT_EQ(0, vpcFind->m_nUnnamed);
}

TEST_F(RunTest, KeywordLogicListsOnlyFilesThatSatisfyTheExpression) {
    writeFile(root / "w/a.txt", "alpha here\r\nand beta there\r\n");
    writeFile(root / "w/b.txt", "alpha only\r\n");
    writeFile(root / "w/c.txt", "beta only\r\n");
    vpFindDlg->m_strKeyword = "alpha&&beta";
    vpFindDlg->m_strFile = "a.txt;b.txt;c.txt";
    vpFindDlg->m_strPath = Dos("w/").c_str();
    vpFindDlg->m_fMetaChars = 1;
    ASSERT_TRUE(vpFindDlg->FGoFind());
    ASSERT_TRUE(FRequestFind(list));
    BOOL result = FALSE;
    ASSERT_TRUE(FIdleFind("", "", &result));
    EXPECT_TRUE(result);
    EXPECT_EQ((std::vector<std::string>{"c:\\w\\", "a.txt", "1: alpha here", "2: and beta there"}), Rows());
    EXPECT_EQ(3, list->m_nScanned);
    EXPECT_EQ(" " + Ending(647, 1, 1, 2), LogLines().back());
}

TEST_F(RunTest, AnExpressionThatDoesNotCompileKeepsTheDialogOpen) {
    testutil::MessageCapture boxes;
    vpFindDlg->m_strKeyword = "alpha&&";
    vpFindDlg->m_strFile = "*.TXT";
    vpFindDlg->m_FindSpec = "*.doc";
    vpFindDlg->m_fMetaChars = 1;
    EXPECT_FALSE(vpFindDlg->FGoFind());
    EXPECT_EQ(1u, boxes.count()) << "the compiler's message";
    EXPECT_STREQ("*.doc", vpFindDlg->m_FindSpec.Data()) << "nothing taken over";
    // Without metacharacters the same text is a plain keyword.
    vpFindDlg->m_fMetaChars = 0;
    EXPECT_TRUE(vpFindDlg->FGoFind());
    EXPECT_STREQ("*.txt", vpFindDlg->m_FindSpec.Data());
}

TEST_F(RunTest, OddFilesAreSearchedToTheirEnd) {
    const int32_t block = vpFindOption->lReadSize - 1; // bytes of one read
    std::string exact(block - 6, 'x');
    exact += "needle"; // the file ends exactly at the end of the first block
    std::string straddle(block - 3, 'y');
    straddle += "needle tail"; // the keyword crosses the block boundary: its line
                               // text is carried over (127 bytes, 128 otherwise)
    writeFile(root / "w/1empty.txt", "");
    writeFile(root / "w/2exact.txt", exact);
    writeFile(root / "w/3straddle.txt", straddle);
    writeFile(root / "w/4nul.txt", std::string("\0\0bin\0needle\0", 13));
    writeFile(root / "w/5nolf.txt", "no line feed at all, needle");
    ASSERT_TRUE(Run("needle", "1*.txt;2*.txt;3*.txt;4*.txt;5*.txt", Dos("w/")));
    const std::vector<std::string> rows = Rows();
    EXPECT_EQ((std::vector<std::string>{"c:\\w\\", "2exact.txt", "1: " + exact.substr(0, 128),
                                        "3straddle.txt", "1: " + straddle.substr(0, 127),
                                        "4nul.txt", "1: ", "5nolf.txt", "1: no line feed at all, needle"}),
              rows);
    EXPECT_EQ(5, list->m_nScanned);
    EXPECT_EQ(4, list->m_nLines);
}

} // namespace

// A keyword search lists its files without asking for their status and takes
// it when it opens them: its file rows must carry the same size, time and
// attributes as the name-only search, which takes them from the listing.
TEST_F(RunTest, FileRowsOfAKeywordSearchCarryTheFilesStatus) {
    writeFile(root / "w/big.txt", std::string(70000, 'x') + " needle\n");
    writeFile(root / "w/ro.txt", "needle\n");
    writeFile(root / "w/sub/old.txt", "needle\n");
    chmod((root / "w/ro.txt").c_str(), 0444);
    struct timeval old[2] = {{631152000, 0}, {631152000, 0}}; // 1990-01-01
    utimes((root / "w/sub/old.txt").c_str(), old);

    struct Row {
        std::string name;
        int attr;
        TIME32 time;
        uint32_t sizeLow, sizeHigh;
        bool operator==(const Row&) const = default;
    };
    auto fileRows = [&] {
        std::vector<Row> v;
        const CListEntryArray* a = list->GetEntryArray();
        for (int i = 0; i < a->GetCount(); ++i) {
            const CDFileExp* f = a->Entry(i).m_pFile;
            const std::string name = f ? f->m_strPath.Data() : "";
            if (!name.empty() && name.back() != '\\')
                v.push_back({name, (int)f->m_lAttr, f->m_time, (uint32_t)f->m_lSizeLow, (uint32_t)f->m_lSizeHigh});
        }
        return v;
    };
    ASSERT_TRUE(Run("", "*.txt", Dos("w/")));
    const std::vector<Row> names = fileRows();
    ASSERT_EQ(3u, names.size());
    ASSERT_TRUE(Run("needle", "*.txt", Dos("w/")));
    EXPECT_EQ(names, fileRows());
    vpFindDlg->m_strKeyword = "needle && ! absent";
    vpFindDlg->m_fMetaChars = 1;
    ASSERT_TRUE(vpFindDlg->FGoFind());
    ASSERT_TRUE(FRequestFind(list));
    BOOL result = FALSE;
    ASSERT_TRUE(FIdleFind("", "", &result));
    EXPECT_EQ(names, fileRows());
    for (const Row& r : names) {
        if (r.name == "ro.txt") {
            EXPECT_TRUE(r.attr & 0x01);
        } else if (r.name == "old.txt") {
            EXPECT_EQ(631152000, r.time);
        } else {
            EXPECT_EQ(70008u, r.sizeLow);
        }
    }
}

namespace {

// A stop (Esc, Stop) while a member is extracted ends the run there: the
// member and those after it are not listed, and nothing of it stays, whether
// it went to memory (smallest work area) or through the work folder.
TEST_F(RunTest, AStopDuringAnExtractionEndsTheRunAndLeavesNothing) {
    fs::create_directories(root / "work");
    fs::create_directories(root / "w");
    // The conversion objects again, with the work folder of the test.
    delete vpFileTransArray;
    vpFileTransArray = nullptr;
    vpFindOption->strFTWorkPath = Dos("work").c_str();
    CreateConversionObjects();
    std::string big(12 << 20, '\0');
    uint32_t x = 1;
    for (char& c : big) c = char((x = x * 1103515245u + 12345u) >> 24);
    writeFile(root / "stage/big.bin", big + "\nneedle\n");
    writeFile(root / "stage/after.txt", "needle\n");
    const std::string cmd = "cd '" + (root / "stage") + "' && bsdtar -czf '" + (root / "w/a.tar.gz") +
                            "' big.bin after.txt";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    const std::string extracting = LoadStringRes(664);
    // The files left (not the process folder's lock, the archives' locks
    // or the marker of Korvel's folder).
    auto isWorkFile = [](const fs::directory_entry& e) {
        const std::string name = e.path().filename().string();
        const bool fArcLock = name.size() == 18 && name.rfind("l-", 0) == 0;
        return e.is_regular_file() && name != "lock" && name != ".korvel-work" && !fArcLock;
    };
    auto workFiles = [&] {
        std::vector<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(root / "work"))
            if (isWorkFile(e)) left.push_back(e.path().filename().string());
        return left;
    };
    auto removeWorkFiles = [&] {
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(root / "work"))
            if (isWorkFile(e)) files.push_back(e.path().string());
        for (const std::string& f : files) testutil::removeTree(f);
    };
    // On workers, the archive is read ahead of the commit: a stop at any
    // moment (the k-th poll) leaves no half file, and no work file of a
    // member whose row was not listed.
    // A member before the long one is written (and would stay) before the
    // stop comes.
    writeFile(root / "stage/first.txt", "needle\n");
    const std::string cmdFirst = "cd '" + (root / "stage") + "' && mkdir -p '" + (root / "wp") + "' && bsdtar -czf '" +
                                 (root / "wp/p.tar.gz") + "' first.txt big.bin after.txt";
    ASSERT_EQ(0, std::system(cmdFirst.c_str()));
    vpFindOption->iThreads = 4;
    for (int remain : {0, 2})
        for (int k = 1; k <= 8; ++k) {
            SCOPED_TRACE(k);
            removeWorkFiles();
            vpFindOption->optFTRemain = (int16_t)remain;
            int polls = 0;
            SetPollHook([&] {
                if (++polls == k) AppCore().m_fFinding = FALSE;
            });
            Run("needle", "*.tar.gz", Dos("wp/"));
            SetPollHook({});
            const std::vector<std::string> rows = Rows();
            for (const std::string& name : workFiles()) {
                EXPECT_EQ(2, remain) << name;
                EXPECT_NE(rows.end(), std::find(rows.begin(), rows.end(), "p.tar.gz;" + name)) << name;
            }
        }
    // On one thread the stop comes while the member is being extracted.
    vpFindOption->iThreads = 1;
    removeWorkFiles();
    for (int remain : {0, 2}) {
        vpFindOption->optFTRemain = (int16_t)remain;
        bool seen = false;
        SetPollHook([&] {
            if (GetPaneText(0).find(extracting) == std::string::npos) return;
            seen = true;
            AppCore().m_fFinding = FALSE;
        });
        EXPECT_FALSE(Run("needle", "*.tar.gz", Dos("w/")));
        SetPollHook({});
        EXPECT_TRUE(seen);
        for (const std::string& row : Rows()) EXPECT_EQ(std::string::npos, row.find("a.tar.gz;")) << row;
        const std::vector<std::string> left = workFiles();
        EXPECT_TRUE(left.empty()) << "optFTRemain " << remain << ": " << left.front();
    }
}

} // namespace
