// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/ffile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>
#include "archive/filetran.h"
#include "archive/workdir.h"
#include "files/dfile.h"
#include "platform/appcore.h"
#include "platform/drivemap.h"
#include "platform/hostpath.h"
#include "platform/shortage.h"
#include "platform/standin.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "results/findlist.h"
#include "results/listent.h"
#include "search/arcevents.h"
#include "search/findopti.h"
#include "search/findrun.h"
#include "search/findstate.h"
#include "search/grep.h"
#include "search/prefilter.h"
#include "search/runbudget.h"
#include "search/runfault.h"
#include "search/searchpool.h"
#include "search/statusahead.h"
#include "text/dbcs.h"
#include "text/message.h"

CFindFile* vpcFind = nullptr;
BOOL vfCloseApp = FALSE;

namespace {

ActivateMainWindowFn g_fnActivate;

// Threads listing directories ahead of a walk, at most: the walk takes a
// listing in less time than a thread makes one, and more threads only add
// wake-ups.
constexpr int kListingThreadsMax = 4;
// Workers of a content search from which the walk is listed ahead.
constexpr int kListingFromWorkers = 4;

// The workers of the run in hand: the walk's log lines wait for the rows of
// the files before them.
CSearchPool* g_pLogPool = nullptr;

void LogNow(const char* text, int fSpace, bool fLine) {
    if (!vpFindList) return;
    if (fLine)
        vpFindList->m_FindLog.AddLogLine(text, fSpace);
    else
        vpFindList->m_FindLog.AddLogString(text, fSpace);
}

void LogInOrder(const char* text, int fSpace, bool fLine) {
    if (!g_pLogPool || g_pLogPool->FCommitting()) {
        LogNow(text, fSpace, fLine);
        return;
    }
    g_pLogPool->FAddAction(
        [t = std::string(text), fSpace, fLine] {
            LogNow(t.c_str(), fSpace, fLine);
            return TRUE;
        },
        false);
}

void Log(const char* text, int fSpace) { LogInOrder(text, fSpace, true); }

void LogString(const char* text, int fSpace) { LogInOrder(text, fSpace, false); }

std::string Str(UINT id) {
    const char* p = LoadStringRes(id);
    return p ? p : "";
}

// The counter of files searched goes up with every file: made into its
// text only when shown.
void ShowCount(int pane, const char* fmt, int32_t n) { SetCountPaneLater(pane, fmt, n); }

void LowerInPlace(CDString& s) {
    if (s.IsEmpty()) return;
    char* p = s.GetBuffer(s.GetLength());
    MbsLower(p);
}

// Status pane 0 shows a path in lower case; the path itself keeps its case.
void ShowPathPane(const char* path) { SetPathPaneLater(path, std::strlen(path)); }
void ShowPathPane(const CDString& path) { SetPathPaneLater(path.Data(), (size_t)path.GetLength()); }

// The path is a work file that may be removed: it has a drive and lies at
// least one directory below the root.
bool FRemovableWorkFile(const CDFile& f) { return f.FExistDrv() && f.CountSubDir() >= 2; }

// A file's turn has come: the scanned counter, and the engine's poll before
// it lists anything of the file (fPoll clear: the run is being stopped).
BOOL CountScanned(bool fPoll) {
    if (vpFindList) {
        vpFindList->BeginFile();
        ShowCount(4, "%6d", vpFindList->m_nScanned);
    }
    return fPoll && ::FCheckEsc() ? FALSE : TRUE;
}

// What a row of the previous result is to a narrowing search: the path row
// of the file rows that follow (its directory now in `dir`), a file row
// below `dir` (its file now in `file`), or neither.
enum class ListRow { None, Path, File };
ListRow ReadListRow(const CListEntry& e, CDFile& dir, CDFile& file) {
    if (!e.m_pFile || e.m_pFile->m_strPath.IsEmpty()) return ListRow::None;
    if (!e.m_pFile->FExistName()) {
        dir = e.m_pFile->m_strPath;
        return ListRow::Path;
    }
    if (dir.m_strPath.IsEmpty()) return ListRow::None; // a file row without its path
    // The stored name as it is: the exact host name first (rows of earlier
    // versions, all in lower case, still find their file in another case).
    file = dir;
    file.SetName(e.m_pFile->m_strPath);
    return ListRow::File;
}

// Starts the nThreads threads that make the find-firsts of a narrowing
// search over `list` ahead of it (none: null).
// Without a keyword the status calls are the run's whole work; with one they
// are most of the run thread's work beside the commit, and a content search
// is faster with them ahead from two workers on (unlike the disk walk, whose
// listings serve many files each).
std::unique_ptr<CStatusAhead> MakeStatusAhead(CListEntryArray& list, const CFileScan& scan, int nThreads) {
    if (nThreads < 1) return nullptr;
    return RunGuarded([&]() -> std::unique_ptr<CStatusAhead> {
        std::vector<std::string> paths;
        CDFile dir, file;
        for (int i = 0, nRows = list.GetCount(); i < nRows; ++i)
            if (ReadListRow(list.Entry(i), dir, file) == ListRow::File) paths.emplace_back(file.m_strPath.Data());
        if (paths.size() < 2) return nullptr;
        auto ahead = std::make_unique<CStatusAhead>();
        if (!ahead->FStart(nThreads, std::move(paths), scan.PassMask(TRUE))) return nullptr;
        return ahead;
    }, [](RunFault f) -> std::unique_ptr<CStatusAhead> {
        // Out of memory: the run asks for every file itself, as on one thread.
        if (!FOutOfMemory(f)) throw;
        return nullptr;
    });
}

// Notes in the search log the host names of a directory that the program
// cannot name (no stand-in code to be had), once per
// directory and name, as "<directory><name> ：<why>" with the name shown
// whole (ShownHostName), and counts them in nUnnamed. Dot-names are passed
// over as the scan passes them over, unless fDotNames lets them take part.
void LogSkipped(const FIND_DATA& fd, const std::string& dirText, std::unordered_set<std::string>& seen,
                int32_t& nUnnamed, bool fDotNames) {
    if (!fd.skipped) return;
    for (const std::string& host : *fd.skipped) {
        const size_t slash = host.rfind('/');
        const std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
        if (name.empty() || (name[0] == '.' && !fDotNames)) continue;
        if (!seen.insert(name).second) continue;
        const Unnameable why = WhyUnnameable(name);
        LogString((dirText + ShownHostName(name)).c_str(), 1);
        Log(Str(why == Unnameable::TableFull ? IDS_LOG_NAME_TABLE_FULL : IDS_LOG_NAME_TABLE_UNWRITABLE).c_str(), 1);
        ++nUnnamed;
    }
}

// Notes in the search log a name the run could not look at for want of
// descriptors or memory (the error), with the reason of that shortage, and
// counts it; false for any other error.
bool LogShortage(int error, const char* pszShown, int32_t& nShortages) {
    if (!FShortageError(error)) return false;
    LogString(pszShown, 1);
    Log(Str(error == ENOMEM ? IDS_LOG_NO_MEMORY : IDS_LOG_NO_DESCRIPTOR).c_str(), 1);
    ++nShortages;
    return true;
}

// Notes in the search log a directory of the walk that could not be listed,
// as "<directory> ：ﾌｫﾙﾀﾞ読込み･ｴﾗｰ", or "：ﾊﾟｽが長すぎます" when its path is
// longer than the system takes, or with the reason of a shortage of
// descriptors or memory (counted in nShortages); true then, and the walk
// passes it over. A directory gone since its parent was listed is passed
// over without a word, as is one the walk is already in.
bool LogUnlisted(BOOL fFound, const FIND_DATA& fd, const std::string& dirText, int32_t& nShortages) {
    if (fFound || fd.error == 0 || fd.error == ENOENT) return false;
    if (LogShortage(fd.error, dirText.c_str(), nShortages)) return true;
    LogString(dirText.c_str(), 1);
    Log(Str(fd.error == ENAMETOOLONG ? IDS_LOG_PATH_TOO_LONG : IDS_LOG_FOLDER_UNREAD).c_str(), 1);
    return true;
}

// The characters of CP932 texts (stand-in codes read through snap), for the
// run's snapshot of the stand-in table; a text that does not read back adds
// none.
std::u32string CharsOf(std::initializer_list<const char*> texts, const CStandinSnapshot& snap) {
    std::u32string chars;
    std::string utf8;
    for (const char* text : texts) {
        if (!text || !Cp932ToUtf8Standin(text, utf8, snap)) continue;
        const BYTE* p = reinterpret_cast<const BYTE*>(utf8.data());
        for (size_t i = 0; i < utf8.size();) {
            char32_t ch;
            const size_t len = JUtf8Decode(p + i, utf8.size() - i, ch);
            if (!len) break;
            if (ch >= 0x80) chars += ch;
            i += len;
        }
    }
    return chars;
}

// The engine's text source and recorder with its first list calls passed
// over: a file whose rows so far were committed from a worker's record is
// searched again here from its start.
class CSkipIO : public CGrepIO {
public:
    CSkipIO(CGrepIO& inner, size_t nSkip) : m_inner(inner), m_nSkip(nSkip) {}
    int32_t ReadBuffer() override { return m_inner.ReadBuffer(); }
    const char* BufStart() const override { return m_inner.BufStart(); }
    int32_t BufKeep() const override { return m_inner.BufKeep(); }
    int64_t BufPos() const override { return m_inner.BufPos(); }
    int32_t NextKeep() const override { return m_inner.NextKeep(); }
    BOOL FStopRequested() override { return m_inner.FStopRequested(); }
    BOOL FAddFile(ReturnLogic rl) override { return FSkip() || m_inner.FAddFile(rl); }
    BOOL FAddHit(int64_t lPos, int64_t lEnd, const char* pHit, ReturnLogic rl) override {
        return FSkip() || m_inner.FAddHit(lPos, lEnd, pHit, rl);
    }
    BOOL FAddListFromTempList(ReturnLogic rl) override { return FSkip() || m_inner.FAddListFromTempList(rl); }
    void DeleteLastOneOfList() override {
        if (!FSkip()) m_inner.DeleteLastOneOfList();
    }

private:
    bool FSkip() {
        if (!m_nSkip) return false;
        --m_nSkip;
        return true;
    }
    CGrepIO& m_inner;
    size_t m_nSkip;
};

// The option optFTRemain: what becomes of the work files.
int16_t RemainOption() { return vpFindOption ? vpFindOption->optFTRemain : CFindOption::kRemainNone; }

JCode ReadCodeOption() {
    const int16_t v = vpFindOption ? vpFindOption->iEncoding : 0;
    return v > 0 && v <= CFindOption::kEncodingLast ? static_cast<JCode>(v) : JCode::Auto;
}

} // namespace

void SetActivateMainWindowHook(ActivateMainWindowFn fn) { g_fnActivate = std::move(fn); }

// ================================================================ lifetime

CFindFile::CFindFile() : m_pArcEvents(new ArcRunEvents) {
    m_TransData.m_file = "";
    m_TransData.m_strNames.m_chSep = ';';
    m_TransData.m_strWorks.m_chSep = ';';
    m_TransData.m_fConverted = FALSE;
    m_readBuf.SetRoom(&m_room);
}

bool CFindFile::Room::FMakeRoom() {
    bool f = SuspendDirHandles(true) > 0;
    if (run.m_pPool && run.m_pPool->Hold()) f = true;
    return f;
}

void CFindFile::Room::Resume() {
    SuspendDirHandles(false);
    if (run.m_pPool) run.m_pPool->Release();
}

CFindFile::~CFindFile() {
    CloseReadFile();
    delete m_pSpec;
    delete m_pPath;
    delete m_pScan;
    delete m_pWalk;
}

// ================================================================ preparing

BOOL CFindFile::FInitFiles(const CDFile& path, const CDFileSpec& spec, BOOL fSubDir, BOOL fArc) {
    m_fSubDir = fSubDir;
    m_fArc = fArc;
    if (!m_pPath) m_pPath = new CDFile;
    if (!m_pSpec) m_pSpec = new CDFileSpec("", ';');
    m_readBuf.InitLine();
    if (!m_pScan) m_pScan = new CFileScan;
    if (!m_readBuf.m_pReadFile) m_readBuf.m_pReadFile = new CDFile;
    if (!m_pWalk) m_pWalk = new CDFile;
    *m_pPath = path;
    m_pSpec->m_chSep = ';';
    *m_pSpec = static_cast<const CDString&>(spec);
    // An empty element would end the walk over the patterns early.
    m_pSpec->DropEmptyElements();

    if (vpFindList) vpFindList->List().InvalidateAll();

    // Does every pattern name an archive (of any kind we know, "*.tar.gz"
    // as well as "*.lzh")?
    bool fAllArc = false;
    bool fCatchAll = false;
    for (int i = 0;; ++i) {
        CDString pat = m_pSpec->GetString(i);
        if (pat.IsEmpty()) break;
        if (std::strcmp(pat.Data(), "*.*") == 0 || std::strcmp(pat.Data(), "*") == 0) fCatchAll = true;
        const EXT_TYPE kind = ArcKindOfName(pat);
        if (kind == EXT_NONE || kind == EXT_DOC) {
            fAllArc = false;
            break;
        }
        fAllArc = true;
    }

    // The conversion layer works by the options as they are now.
    ApplyConversionSettings();
    const BOOL fNoKeyword = vpFindDlg ? vpFindDlg->m_fNoKeyword : FALSE;
    const WORD wClass = vpFindDlg ? vpFindDlg->m_FileSpecDlg.GetIAttr() : 0;
    const TIME32 tmFrom = vpFindDlg ? vpFindDlg->m_FileSpecDlg.GetFromTime() : 0;
    const TIME32 tmTo = vpFindDlg ? vpFindDlg->m_FileSpecDlg.GetGoTime() : 0;

    if (fAllArc && !fNoKeyword) {
        m_fArc = TRUE;
        m_pScan->FInitialize(wClass, *m_pSpec, tmFrom, tmTo, FALSE);
        // The archives named are opened and every member is searched.
        m_TransForSearch.Initialize(m_TransData, FALSE, TRUE, *m_pArcEvents, &m_pScan->m_Attrs);
        if (vpFileTransArray) vpFileTransArray->SetFindFileSpec(CDFileSpec("*.*", ';'));
        // The date window belongs to the members once archives are opened;
        // archives of a kind not admitted are searched as they are, and the
        // window stays on them.
        bool fAdmitted = false;
        if (vpFileTransArray) {
            for (int i = 0;; ++i) {
                CDString pat = m_pSpec->GetString(i);
                if (pat.IsEmpty()) break;
                if (vpFileTransArray->FSupportExt(pat, TRUE)) fAdmitted = true;
            }
        }
        if (fAdmitted) m_pScan->FInitialize(wClass, *m_pSpec, 0, 0, FALSE);
        return TRUE;
    }
    if (fAllArc) m_fArc = FALSE;
    // A catch-all pattern finds the archives already; adding theirs would
    // search each one twice.
    if (m_fArc && vpFileTransArray && !fCatchAll) {
        CDFileSpec arcs = vpFileTransArray->GetSupportArcFileSpec();
        if (!arcs.IsEmpty()) m_pSpec->AddSpecString(arcs);
    }
    m_pScan->FInitialize(wClass, *m_pSpec, tmFrom, tmTo, fNoKeyword);
    m_TransForSearch.Initialize(m_TransData, fNoKeyword, m_fArc, *m_pArcEvents, &m_pScan->m_Attrs);
    return TRUE;
}

// ================================================================ running

BOOL CFindFile::StartScan(CGrepEngin* pEngin, uint32_t lReadSize, int16_t nMinRead) {
    if (lReadSize && !FInitRead(lReadSize, nMinRead)) return FALSE;
    m_lReadSize = m_readBuf.m_lReadSize;
    m_nMinRead = m_readBuf.m_nMinRead;
    if (!m_pPath || !m_pSpec || !m_pScan || !m_readBuf.m_pReadFile) return FALSE; // not prepared
    m_pGrepEngin = pEngin;
    m_readBuf.m_nFileErrors = 0;
    m_nUnnamed = 0;
    m_walkedDirs.clear();
    m_readBuf.m_nShortages = 0;
    if (vpFindList) vpFindList->m_FindLog.ResetLog();

    const char* keyword = vpFindDlg ? vpFindDlg->m_strKeyword.Data() : "";
    std::string head = "FindSpec-> KeyWord: ";
    head += keyword;
    head += "  FileType: ";
    head += m_pSpec->Data();
    head += m_fSubDir ? "  Paths: " : "  Path: ";
    CDString area = m_pPath->GetPath();
    head += area.Data();
    Log(head.c_str(), 0);

    // Content is converted with the stand-in codes as they stand now (and
    // those of the run's own texts), whatever other processes add meanwhile.
    std::shared_ptr<const CStandinSnapshot> pStandin;
    if (pEngin) {
        if (std::shared_ptr<CStandinTable> table = ProgramStandinTable()) {
            bool fFull = false;
            pStandin = table->SnapshotForRun(CharsOf({keyword, m_pSpec->Data(), area.Data()}, *table->Snapshot()), fFull);
            if (fFull) Log(Str(IDS_STANDIN_TABLE_FULL).c_str(), 1);
        }
    }
    m_pStandin = pStandin;
    // A file to be converted is first looked through raw for what every
    // match of each keyword holds.
    const JCode code = ReadCodeOption();
    m_pNeedles = pEngin && code != JCode::Sjis ? MakeRunNeedles(*pEngin, pStandin) : nullptr;
    m_readBuf.SetEncoding(code, std::move(pStandin), m_pNeedles);

    for (int pane = 1; pane <= 5; ++pane) SetPaneText("", pane);

    SizeThreads(pEngin != nullptr, area.IsEmpty());

    BOOL fResult;
    // Each directory is read once for all its patterns and its subdirectories.
    DosFindListingScope listingScope;
    // A content search opens every file it lists, and takes the status then.
    struct LazyStatus {
        CFileScan* scan;
        ~LazyStatus() { scan->m_fLazyFileStatus = FALSE; }
    } lazy{m_pScan};
    m_pScan->m_fLazyFileStatus = pEngin != nullptr;
    // Without an engine the run lists file names only.
    if (!pEngin) {
        SetPaneText(vpFindDlg ? vpFindDlg->m_strFile.Data() : m_pSpec->Data(), 5);
        // The rows have no hit position or line; the dialog's settings
        // stand again however the run ends.
        struct Restore {
            CFindDlg* dlg;
            int16_t iHitPos, fHitLine;
            ~Restore() {
                if (!dlg) return;
                dlg->m_iHitPos = iHitPos;
                dlg->m_fHitLine = fHitLine;
            }
        } restore{vpFindDlg, vpFindDlg ? vpFindDlg->m_iHitPos : int16_t(1), vpFindDlg ? vpFindDlg->m_fHitLine : int16_t(1)};
        if (vpFindDlg) vpFindDlg->m_iHitPos = vpFindDlg->m_fHitLine = 0;
        fResult = SearchFilesDiskOrList(area);
    } else {
        SetPaneText(keyword, 5);
        std::unique_ptr<CSearchPool> pool(MakePool(m_lReadSize, m_nMinRead));
        m_pPool = g_pLogPool = pool.get();
        struct Unset {
            CFindFile* p;
            ~Unset() { p->m_pPool = g_pLogPool = nullptr; }
        } unset{this};
        fResult = SearchFilesDiskOrList(area);
    }
    m_pGrepEngin = nullptr;
    // The panes set later stand as the last file left them.
    ShowPendingPanes();

    if (vfCloseApp) return fResult;

    int32_t nPaths = vpFindList ? vpFindList->m_nPaths : 0;
    int32_t nFiles = vpFindList ? vpFindList->m_nFiles : 0;
    int32_t nLines = vpFindList ? vpFindList->m_nLines : 0;
    std::string end;
    if (!fResult)
        end = Str(IDS_RUN_STOPPED);
    else if (nPaths || nFiles || nLines)
        end = Str(IDS_RUN_DONE);
    else
        end = Str(IDS_RUN_NOTHING_FOUND);
    char counts[96];
    std::snprintf(counts, sizeof counts, "%d paths - %d files - %d lines Found", (int)nPaths, (int)nFiles,
                  (int)nLines);
    end += ": ";
    end += counts;
    Log(end.c_str(), 1);
    SetPaneText(end.c_str(), 0);

    if (vpFindList) {
        CListControl& list = vpFindList->List();
        if (nLines && list.GetCurSel() == LB_ERR && list.GetCount() > 0) list.SetTopIndex(list.GetCount() - 1);
        list.InvalidateAll();
    }
    if (vpFindOption && vpFindOption->fSound) MessageBeep(MB_OK);
    if (vpFindOption && vpFindOption->fToTopWin && g_fnActivate) g_fnActivate();
    return fResult;
}

BOOL CFindFile::SearchFilesDiskOrList(const char* pszPath) {
    if (m_pOperands) {
        if (vpFindList) vpFindList->ResetContent();
        return SearchOperands();
    }
    if (pszPath && *pszPath) {
        if (vpFindList) vpFindList->ResetContent();
        return SearchFilesDisk(pszPath);
    }
    if (!vpFindList) return FALSE;
    // Narrowing: the list fills a new table while the run reads the old one,
    // which goes however the run ends.
    const std::unique_ptr<CListEntryArray> pOld(vpFindList->ReplaceEntryArray(new CListEntryArray));
    vpFindList->ResetContent();
    return SearchFilesList(pOld.get());
}

// Runs a walk inside the out-of-memory guard: memory exhaustion ends it with
// message IDS_RUN_LIST_FULL and the open file closed; other exceptions pass on.
template <typename Walk> BOOL CFindFile::GuardMemory(Walk walk) {
    return RunGuarded(walk, [&](RunFault f) -> BOOL {
        if (!FOutOfMemory(f)) throw;
        BeepMessageLog(IDS_RUN_LIST_FULL, MB_OK | MB_ICONINFORMATION, TRUE);
        // The run ended short of memory, not for a file's fault.
        ++m_readBuf.m_nShortages;
        CloseReadFile();
        return FALSE;
    });
}

bool CFindFile::FWorkInside(const char* pszDir) const {
    if (!vpFileTransArray || !pszDir) return false;
    const std::string work = vpFileTransArray->WorkPath().Data(), area = pszDir;
    return work.size() >= area.size() && SameNameNoCase(work.substr(0, area.size()), area);
}

BOOL CFindFile::SearchFilesDisk(const char* pszDir) {
    return GuardMemory([&] { return DrainPool(WalkArea(pszDir)); });
}

BOOL CFindFile::WalkArea(const char* pszDir) {
    // Work files extracted inside the area must be seen as the walk meets
    // them: such a walk lists each directory when it comes to it, and reads
    // each archive on this thread in its turn.
    m_fWorkInArea = FWorkInside(pszDir);
    // A folder reached twice through links is walked once within an area;
    // an area given twice is walked twice, as each is its own.
    m_walkedDirs.clear();
    std::unique_ptr<CWalkAhead> ahead(MakeWalkAhead(pszDir));
    m_pAhead = ahead.get();
    struct Unset {
        CFindFile* p;
        ~Unset() { p->m_pAhead = nullptr; }
    } unset{this};
    return SearchFilesDiskInner(pszDir, ahead ? ahead->Root() : nullptr);
}

BOOL CFindFile::SearchOperands() {
    return GuardMemory([&] { return DrainPool(SearchOperandsInner()); });
}

BOOL CFindFile::SearchOperandsInner() {
    std::string dos;
    CDString lastDir;
    for (size_t n = 0;; ++n) {
        const CRunOperands::Kind kind = m_pOperands->Next(dos);
        if (kind == CRunOperands::END) return TRUE;
        if (FCheckEsc()) return FALSE;
        // The operand's rows follow those of the operands before it; a file
        // given again lists its hit lines again.
        auto begin = [pOperands = m_pOperands, n] {
            if (vpFindList) vpFindList->m_lLastLine = -1;
            pOperands->Begin(n);
            return TRUE;
        };
        // It takes its place in the workers' window, so that a long run of
        // operands without files cannot pile up ahead of the rows.
        if (m_pPool && !m_pPool->FCommitting()) {
            if (!m_pPool->FAddAction(begin)) return FALSE;
        } else {
            begin();
        }
        if (kind == CRunOperands::DIR) {
            lastDir.Empty();
            if (!WalkArea(dos.c_str())) return FALSE;
        } else if (kind == CRunOperands::FILE) {
            if (!SearchOperandFile(dos, lastDir)) return FALSE;
        }
    }
}

BOOL CFindFile::SearchOperandFile(const std::string& dos, CDString& lastDir) {
    CDFile& walk = *m_pWalk;
    walk.m_strPath = dos.c_str();
    const CDString dir = walk.GetPath();
    if (lastDir.IsEmpty() || std::strcmp(dir.Data(), lastDir.Data()) != 0) {
        EnterPath(dir.Data());
        lastDir = dir;
    }
    // The file's own record, whatever the scanner's filter would say of it
    // (dot-names too). A content search takes its status when it opens it,
    // as the walk's lazy listing does.
    // Its name is taken as it is, never as a pattern.
    FIND_DATA& fd = m_pScan->m_FindData;
    fd = FIND_DATA();
    fd.name = walk.GetName().Data();
    fd.attrib = DOSATTR_ARCHIVE | (!fd.name.empty() && fd.name[0] == '.' ? DOSATTR_HIDDEN : 0);
    fd.statusPending = true;
    if (!m_pGrepEngin) {
        std::string host;
        struct stat st;
        if (!DosToHost(dos, host) || stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            // Gone since it was named: a file that could not be opened.
            LogString(dos.c_str(), 1);
            Log(Str(IDS_LOG_OPEN_ERROR).c_str(), 1);
            ++m_readBuf.m_nFileErrors;
            return !FCheckEsc();
        }
        DosFillStatus(fd, st);
    }
    if (!SearchWalkFile(walk)) AppCore().m_fFinding = FALSE;
    return !FCheckEsc();
}

void CFindFile::SizeThreads(bool fContent, bool fNarrow) {
    const int n = CSearchPool::ThreadsFor(vpFindOption ? vpFindOption->iThreads : 0);
    const bool fArcWorkers = fContent && m_TransForSearch.m_fArc && vpFileTransArray &&
                             RemainOption() != CFindOption::kRemainWithHits;
    // Workers first: the listing threads serve them.
    m_threads = SizeRunThreads(fContent ? n : 1, n > 1 ? std::min(n, kListingThreadsMax) : 0, fArcWorkers,
                               FreeRoom());
    // A content search on a few workers waits for them, not for the walk:
    // listing threads would only take their cores. Without a keyword the
    // listing (with its status calls) is the run's whole work, and a
    // narrowing search's status calls are most of the run thread's.
    if (fContent && !fNarrow && m_threads.nWorkers < kListingFromWorkers) m_threads.nListing = 0;
}

CWalkAhead* CFindFile::MakeWalkAhead(const char* pszDir) {
    if (m_threads.nListing < 1 || !m_fSubDir || !pszDir || m_fWorkInArea) return nullptr;
    auto ahead = std::make_unique<CWalkAhead>();
    if (!ahead->FStart(m_threads.nListing, pszDir, *m_pSpec, m_pScan->PassMask(TRUE),
                       m_pScan->PassMask(FALSE), m_fSubDir != FALSE))
        return nullptr;
    return ahead.release();
}

BOOL CFindFile::SearchFilesList(CListEntryArray* pList) {
    return GuardMemory([&] { return DrainPool(SearchFilesListInner(pList)); });
}

BOOL CFindFile::DrainPool(BOOL fWalked) {
    if (!m_pPool) return fWalked;
    if (fWalked && m_pPool->FDrain()) return TRUE;
    // Stopped: the files the workers finished are listed (unless the list
    // refused a row), the rest is dropped.
    m_pPool->Abandon(true);
    if (fWalked) AppCore().m_fFinding = FALSE;
    return FALSE;
}

CSearchPool* CFindFile::MakePool(uint32_t lReadSize, int16_t nMinRead) {
    const int n = m_threads.nWorkers;
    if (n <= 1 || !m_pGrepEngin || !vpFindList) return nullptr;
    CSearchPool::Setup setup;
    setup.nThreads = n;
    setup.req = m_pGrepEngin->Request();
    setup.lReadSize = lReadSize;
    setup.nMinRead = nMinRead;
    setup.code = ReadEncoding();
    setup.pStandin = m_pStandin;
    setup.pNeedles = m_pNeedles;
    CSearchPool::Hooks hooks;
    hooks.fnBeforeFile = [](const char* pszPath, bool fPoll) {
        ShowPathPane(pszPath);
        return CountScanned(fPoll);
    };
    hooks.fnBeforeMember = CountScanned;
    hooks.fnSearchHere = [this](const char* pszPath, const FIND_DATA& fd, size_t nDone) {
        // The one-thread way, with the file's own record in the scanner's.
        FIND_DATA& cur = m_pScan->m_FindData;
        const FIND_DATA saved = cur;
        CopyFileStatus(cur, fd);
        const BOOL fConverted = m_TransData.m_fConverted;
        m_TransData.m_fConverted = FALSE;
        m_readBuf.m_pReadFile->m_strPath = pszPath;
        CGrepIO* pIO = m_pGrepEngin->IO();
        std::unique_ptr<CSkipIO> skip;
        if (nDone && pIO) {
            skip = std::make_unique<CSkipIO>(*pIO, nDone);
            m_pGrepEngin->SetIO(skip.get());
        }
        const BOOL f = SearchOneFile();
        if (skip) m_pGrepEngin->SetIO(pIO);
        m_TransData.m_fConverted = fConverted;
        cur = saved;
        return f;
    };
    hooks.fnAfterFile = [](const char* pszPath, BOOL fGoOn, bool fInvalid) {
        if (fInvalid) {
            // Bytes that decode as no character were read as 〓.
            LogString(pszPath, 1);
            Log(Str(IDS_LOG_INVALID_BYTES).c_str(), 1);
        }
        return fGoOn;
    };
    // Archives are read on the workers too, unless work files are kept by
    // the rows their texts gave: that is judged as the rows are listed.
    if (m_TransForSearch.m_fArc && vpFileTransArray && RemainOption() != CFindOption::kRemainWithHits) {
        setup.pTrans = &m_TransForSearch;
        hooks.fnSearchArchive = [this](const char* pszPath) {
            // The one-thread way, at its turn in the walk: the walk's own
            // record and file in hand are kept.
            FIND_DATA& cur = m_pScan->m_FindData;
            const FIND_DATA saved = cur;
            const CDFile readSaved = *m_readBuf.m_pReadFile;
            CDFile file;
            file.m_strPath = pszPath;
            const BOOL f = SearchTexts(file);
            cur = saved;
            *m_readBuf.m_pReadFile = readSaved;
            return f;
        };
    }
    auto pool = std::make_unique<CSearchPool>();
    if (!pool->FStart(setup, vpFindList, &m_fNewPath, std::move(hooks))) return nullptr;
    return pool.release();
}

void CFindFile::EnterPath(const char* pszPath) {
    if (!m_pPool) {
        m_fNewPath = TRUE;
        ShowPathPane(pszPath);
        return;
    }
    m_pPool->FAddAction(
        [this, p = std::string(pszPath)] {
            m_fNewPath = TRUE;
            ShowPathPane(p.c_str());
            return TRUE;
        },
        false);
}

BOOL CFindFile::SearchWalkFile(CDFile& walk) {
    if (m_pPool) {
        const bool fArchive =
            vpFileTransArray && vpFileTransArray->AdmittedKind(walk.m_strPath, m_TransForSearch.m_fArc) != EXT_NONE;
        if (!fArchive) {
            // Panes and counters follow when its rows are committed.
            *m_readBuf.m_pReadFile = walk;
            return m_pPool->FAddFile(walk.m_strPath.Data(), m_pScan->m_FindData);
        }
        // The workers take the archive once the work folder is there (it is
        // set up, or found unusable, here).
        if (m_pPool->FTakesArchives() && !m_fWorkInArea && vpFileTransArray->FWorkDirReady())
            return m_pPool->FAddArchive(walk.m_strPath.Data(), m_pScan->m_FindData);
        // Else it is read here, once every file before it is committed.
        if (!m_pPool->FDrain()) return FALSE;
    }
    return SearchTexts(walk);
}

BOOL CFindFile::SearchTexts(CDFile& walk) {
    m_TransData.m_pWalkFile = &walk;
    bool fStop = false;
    // A shortage of memory or descriptors the archive's reading logged.
    TakeShortage();
    struct Count {
        int32_t& n;
        ~Count() {
            if (TakeShortage()) ++n;
        }
    } count{m_readBuf.m_nShortages};
    for (BOOL f = m_TransForSearch.FFirst(m_TransData); f && !fStop; f = m_TransForSearch.FNext(m_TransData)) {
        // The text to read: the walk file itself, or the converted text the
        // conversion step names in m_fileWork.
        if (m_TransData.m_fConverted) {
            CDString shown = m_TransData.m_strNames;
            LowerInPlace(shown);
            SetPaneText(shown, 0);
            *m_readBuf.m_pReadFile = m_TransData.m_fileWork;
            // The rows describe the member as the archive states it.
            FIND_DATA& fd = m_pScan->m_FindData;
            const FIND_DATA& md = m_TransData.m_fdMember;
            fd.name = md.name;
            CopyFileStatus(fd, md);
            fd.statusPending = false;
            // The walk's log lines queued before it go first (not while an
            // item is being committed: this is that item).
            if (m_pPool && !m_pPool->FCommitting() && !m_pPool->FDrain()) {
                fStop = true;
                continue;
            }
        } else {
            *m_readBuf.m_pReadFile = walk;
            ShowPathPane(walk.m_strPath);
        }
        CountScanned(false);
        if (!SearchOneFile()) fStop = true;
    }
    m_TransData.m_pWalkFile = nullptr;
    if (fStop) m_TransForSearch.Abandon(m_TransData);
    return !fStop;
}

void CFindFile::RemoveWorkFile(int32_t nLinesBefore) {
    const int16_t opt = RemainOption();
    if (opt == CFindOption::kRemainAll) return;
    if (opt == CFindOption::kRemainWithHits && vpFindList && vpFindList->m_nLines != nLinesBefore) return;
    RemoveWorkText(*m_readBuf.m_pReadFile);
}

void RemoveWorkText(const CDFile& file) {
    if (!FRemovableWorkFile(file)) return;
    std::string host;
    struct stat st;
    const bool fSized = DosToHost(file.m_strPath.Data(), host) && lstat(host.c_str(), &st) == 0;
    try {
        CFile::Remove(file.m_strPath);
        // Its bytes are the run's work-file budget's again.
        if (fSized) CWorkDir::Get().Spent(-(int64_t)st.st_size);
    } catch (const CFileException&) {
        // A work file that cannot be deleted stays; the search goes on.
    }
}

void CFindFile::FillPendingStatus() {
    FIND_DATA& fd = m_pScan->m_FindData;
    if (!fd.statusPending) return;
    // A converted text's record is its member's, filled by the walk.
    if (!m_TransData.m_fConverted) DosFillStatus(fd, m_readBuf.m_pReadFile->OpenStatus());
}

BOOL CFindFile::SearchOneFile() {
    if (!m_pGrepEngin) {
        // File-name-only search: the file is a hit as it is.
        return vpFindList ? FListRunFile(*vpFindList, *this, 1) : FALSE;
    }
    const int32_t nLinesBefore = vpFindList ? vpFindList->m_nLines : 0;
    BOOL fGoOn = TRUE;
    // A member held in memory is read from there; its path names it.
    const int fdText = m_TransData.m_fConverted ? m_TransData.m_fdText : -1;
    switch (m_readBuf.SetReadFile(m_readBuf.m_pReadFile->m_strPath, fdText)) {
    case 1: {
        FillPendingStatus();
        const int32_t nErrorsBefore = m_readBuf.m_nFileErrors;
        // A file whose read failed was skipped (or the run aborted) by the
        // read buffer's question; the engine only abandoned it.
        const int fDone = m_pGrepEngin->FDoGrep();
        if (!fDone && (m_readBuf.FFileOpen() || m_readBuf.FReadAbort())) fGoOn = FALSE;
        // Read whole, without an error the user was asked about: its turn ends.
        if (fDone && m_readBuf.m_nFileErrors == nErrorsBefore && vpFindList) EndRunFile(*vpFindList, *this);
        if (m_readBuf.FInvalid()) {
            // Bytes that decode as no character were read as 〓.
            LogString(m_readBuf.m_pReadFile->m_strPath.Data(), 1);
            Log(Str(IDS_LOG_INVALID_BYTES).c_str(), 1);
        }
        CloseReadFile();
        break;
    }
    case 3:
        fGoOn = FALSE;
        break;
    default:
        break;
    }
    if (m_TransData.m_fConverted && fdText < 0) RemoveWorkFile(nLinesBefore);
    return fGoOn;
}

BOOL CFindFile::FFirstAgain(BOOL fFound, const char* pszPattern, BOOL fFiles) {
    if (fFound || !FShortageError(m_pScan->m_FindData.error)) return fFound;
    struct Held {
        Room& room;
        ~Held() { room.Resume(); }
    } held{m_room};
    m_room.FMakeRoom();
    return m_pScan->FFirst(pszPattern, fFiles);
}

bool CFindFile::FWalkedBefore(const FIND_DATA& fd) {
    if (!fd.fDirId) return false;
    return !m_walkedDirs.emplace((uint64_t)fd.dirDev, (uint64_t)fd.dirIno).second;
}

BOOL CFindFile::SearchFilesDiskInner(const char* pszDir, CWalkAhead::Node* node) {
    // Paths keep the true case of the host names, so that each host file
    // and folder is searched under its own name (the names of a folder may
    // differ only in case); the panes show them in lower case.
    CDFile dir(pszDir);
    EnterPath(dir.m_strPath.Data());
    // The directory part of every path built below, and one buffer for the
    // full paths, so that a file of the walk costs no allocation.
    const std::string dirText = dir.GetPath().Data();
    std::string full;
    std::unordered_set<std::string> skippedSeen;
    // The directory's find-firsts, listed ahead (or here, when no thread
    // has begun them); the walk goes on from their records.
    CWalkAhead::Listing listed;
    if (node) m_pAhead->Take(node, listed);
    struct Leave {
        CWalkAhead* ahead;
        CWalkAhead::Node* node;
        ~Leave() {
            if (node) ahead->Leave(node);
        }
    } leave{m_pAhead, node};
    // A directory reached again through a link (its first find-first tells
    // which it is) is passed over whole: its files are listed once.
    bool fIdentified = false;
    auto walkedBefore = [&] {
        if (fIdentified || !m_pScan->m_FindData.fDirId) return false;
        fIdentified = true;
        return FWalkedBefore(m_pScan->m_FindData);
    };

    for (int i = 0;; ++i) {
        CDString pat = m_pSpec->GetString(i);
        if (pat.IsEmpty()) break;
        dir.SetName(pat);
        BOOL fFound = node ? m_pScan->FFirstListed(TRUE, listed.files[(size_t)i].fFound, std::move(listed.files[(size_t)i].fd))
                           : m_pScan->FFirst(dir.m_strPath, TRUE);
        fFound = FFirstAgain(fFound, dir.m_strPath, TRUE);
        if (walkedBefore()) return TRUE;
        if (LogUnlisted(fFound, m_pScan->m_FindData, dirText, m_readBuf.m_nShortages)) return TRUE;
        LogSkipped(m_pScan->m_FindData, dirText, skippedSeen, m_nUnnamed, m_pScan->m_Attrs.m_fDotNames);
        FIND_DATA save = m_pScan->m_FindData;
        while (fFound) {
            if (FCheckEsc()) return FALSE;
            const std::string& name = m_pScan->m_FindData.name;
            full.assign(dirText).append(name);
            CDFile& walk = *m_pWalk;
            walk.m_strPath = full.c_str();
            if (!SearchWalkFile(walk)) AppCore().m_fFinding = FALSE;
            if (FCheckEsc()) return FALSE;
            m_pScan->m_FindData = save;
            fFound = m_pScan->FNext();
            save = m_pScan->m_FindData;
        }
    }

    if (!m_fSubDir) return TRUE;

    dir.SetName("*.*");
    BOOL fFound = node ? m_pScan->FFirstListed(FALSE, listed.dirs.fFound, std::move(listed.dirs.fd))
                       : m_pScan->FFirst(dir.m_strPath, FALSE);
    fFound = FFirstAgain(fFound, dir.m_strPath, FALSE);
    if (walkedBefore()) return TRUE;
    if (LogUnlisted(fFound, m_pScan->m_FindData, dirText, m_readBuf.m_nShortages)) return TRUE;
    LogSkipped(m_pScan->m_FindData, dirText, skippedSeen, m_nUnnamed, m_pScan->m_Attrs.m_fDotNames);
    FIND_DATA save = m_pScan->m_FindData;
    while (fFound) {
        if (FCheckEsc()) return FALSE;
        if (CWalkAhead::FEnters(m_pScan->m_FindData)) {
            CDString sub = dir.GetPath();
            sub += m_pScan->m_FindData.name.c_str();
            sub += "\\";
            if (!SearchFilesDiskInner(sub, m_pAhead ? m_pAhead->Next(node, sub) : nullptr)) return FALSE;
        }
        m_pScan->m_FindData = save;
        // The subdirectory's walk left the filter at its own pass.
        m_pScan->BeginPass(FALSE);
        fFound = m_pScan->FNext();
        save = m_pScan->m_FindData;
    }
    return TRUE;
}

BOOL CFindFile::SearchFilesListInner(CListEntryArray* pList) {
    if (!pList) return TRUE;
    const std::unique_ptr<CStatusAhead> ahead = MakeStatusAhead(*pList, *m_pScan, m_threads.nListing);
    CStatusAhead::Pass asked;
    CDFile dir, file;
    const int n = pList->GetCount();
    for (int i = 0; i < n; ++i) {
        if (FCheckEsc()) return FALSE;
        const ListRow row = ReadListRow(pList->Entry(i), dir, file);
        if (row == ListRow::Path) {
            EnterPath(dir.m_strPath.Data());
            continue;
        }
        if (row != ListRow::File) continue;
        // Still there and still passing the filter?
        const BOOL fFound = ahead && ahead->FTake(file.m_strPath.Data(), asked)
                                ? m_pScan->FFirstListed(TRUE, asked.fFound, std::move(asked.fd))
                                : m_pScan->FFirst(file.m_strPath, TRUE);
        if (!FFirstAgain(fFound, file.m_strPath, TRUE)) {
            LogShortage(m_pScan->m_FindData.error, file.m_strPath.Data(), m_readBuf.m_nShortages);
            continue;
        }
        m_TransForSearch.InitTransData(m_TransData);
        m_TransData.m_pTrans = nullptr;
        m_TransData.m_file = dir.GetPath();
        *m_readBuf.m_pReadFile = file;
        if (m_pPool) {
            if (!m_pPool->FAddFile(file.m_strPath.Data(), m_pScan->m_FindData)) {
                AppCore().m_fFinding = FALSE;
                return FALSE;
            }
            continue;
        }
        ShowPathPane(file.m_strPath);
        CountScanned(false);
        if (!SearchOneFile()) return FALSE;
    }
    return TRUE;
}
