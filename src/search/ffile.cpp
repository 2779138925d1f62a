#include "search/ffile.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "archive/filetran.h"
#include "files/dfile.h"
#include "platform/appcore.h"
#include "platform/drivemap.h"
#include "platform/standin.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "results/findlist.h"
#include "results/listent.h"
#include "search/findopti.h"
#include "search/findstate.h"
#include "search/grep.h"
#include "text/dbcs.h"
#include "text/message.h"

CFindFile* vpcFind = nullptr;
BOOL vfCloseApp = FALSE;

namespace {

ActivateMainWindowFn g_fnActivate;

int16_t LineLenOption() {
    int16_t n = vpFindOption ? vpFindOption->iLineLen : 128;
    return n > 1 ? n : 128;
}

BOOL NoErrDsp() { return vpFindOption && vpFindOption->fNoErrDsp; }

void Log(const char* text, int fSpace) {
    if (vpFindList) vpFindList->m_FindLog.AddLogLine(text, fSpace);
}

void LogString(const char* text, int fSpace) {
    if (vpFindList) vpFindList->m_FindLog.AddLogString(text, fSpace);
}

std::string Str(UINT id) {
    const char* p = LoadStringRes(id);
    return p ? p : "";
}

void ShowCount(int pane, const char* fmt, int32_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, (int)n);
    SetPaneText(buf, pane);
}

void LowerInPlace(CDString& s) {
    if (s.IsEmpty()) return;
    char* p = s.GetBuffer(s.GetLength());
    MbsLower(p);
}

// Status pane 0 shows a path in lower case; the path itself keeps its case.
void ShowPathPane(const CDString& path) {
    static thread_local std::string shown;
    shown.assign(path.Data(), (size_t)path.GetLength());
    MbsLower(shown.data());
    SetPaneText(shown.c_str(), 0);
}

// The path is a work file that may be removed: it has a drive and lies at
// least one directory below the root.
bool FRemovableWorkFile(const CDFile& f) { return f.FExistDrv() && f.CountSubDir() >= 2; }

// Notes in the search log the host names of a directory that the program
// cannot name (no Shift-JIS form, or a backslash), once per directory and
// name, as "<directory><name> ：ﾌｧｲﾙｵｰﾌﾟﾝ･ｴﾗｰ" with the bytes that have no
// place in the text shown as "?". Dot-names are passed over as the scan
// passes them over.
void LogSkipped(const FIND_DATA& fd, const std::string& dirText, std::unordered_set<std::string>& seen) {
    if (!fd.skipped) return;
    for (const std::string& host : *fd.skipped) {
        const size_t slash = host.rfind('/');
        const std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
        if (name.empty() || name[0] == '.') continue;
        if (!seen.insert(name).second) continue;
        std::string shown = dirText;
        for (unsigned char ch : name) shown += (ch >= 0x80 || ch == '\\' || ch < 0x20) ? '?' : (char)ch;
        LogString(shown.c_str(), 1);
        Log(Str(661).c_str(), 1);
    }
}

// Notes in the search log a directory of the walk that could not be listed,
// as "<directory> ：ﾌｫﾙﾀﾞ読込み･ｴﾗｰ", or "：ﾊﾟｽが長すぎます" when its path is
// longer than the system takes; true then, and the walk passes it over. A
// directory gone since its parent was listed is passed over without a word,
// as is one the walk is already in.
bool LogUnlisted(BOOL fFound, const FIND_DATA& fd, const std::string& dirText) {
    if (fFound || fd.error == 0 || fd.error == ENOENT) return false;
    LogString(dirText.c_str(), 1);
    Log(Str(fd.error == ENAMETOOLONG ? 672 : 671).c_str(), 1);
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

JCode ReadCodeOption() {
    const int16_t v = vpFindOption ? vpFindOption->iEncoding : 0;
    return v > 0 && v <= CFindOption::kEncodingLast ? static_cast<JCode>(v) : JCode::Auto;
}

} // namespace

void SetActivateMainWindowHook(ActivateMainWindowFn fn) { g_fnActivate = std::move(fn); }

BOOL FCheckEsc() {
    CAppCore& app = AppCore();
    if (!app.m_fFinding) return TRUE;
    PollMessages();
    return app.m_fFinding ? FALSE : TRUE;
}

// ================================================================ lifetime

CFindFile::CFindFile() : m_TransForSearch(*new CFileTransForSearch), m_TransData(*new TransData) {
    m_TransData.m_file = "";
    m_TransData.m_strNames.m_chSep = ';';
    m_TransData.m_strWorks.m_chSep = ';';
    m_TransData.m_fConverted = FALSE;
}

CFindFile::~CFindFile() {
    CloseReadFile();
    delete m_pSpec;
    delete m_pPath;
    delete[] m_pszLine;
    delete m_pScan;
    CleanUpForRead();
    delete m_pReadFile;
    delete m_pWalk;
    delete &m_TransData;
    delete &m_TransForSearch;
}

// ================================================================ preparing

BOOL CFindFile::FInitFiles(const CDFile& path, const CDFileSpec& spec, BOOL fSubDir, BOOL fArc) {
    m_fSubDir = fSubDir;
    m_fArc = fArc;
    if (!m_pPath) m_pPath = new CDFile;
    if (!m_pSpec) m_pSpec = new CDFileSpec("", ';');
    m_iLineLen = LineLenOption();
    if (!m_pszLine) {
        m_pszLine = new char[(size_t)m_iLineLen + 2];
        m_pszLine[0] = 0;
    }
    if (!m_pScan) m_pScan = new CFileScan;
    if (!m_pReadFile) m_pReadFile = new CDFile;
    if (!m_pWalk) m_pWalk = new CDFile;
    *m_pPath = path;
    m_pSpec->m_chSep = ';';
    *m_pSpec = static_cast<const CDString&>(spec);
    // An empty element would end the walk over the patterns early.
    m_pSpec->DropEmptyElements();

    if (vpFindList) vpFindList->List().InvalidateAll();

    // Does every pattern name an archive?
    bool fAllArc = false;
    for (int i = 0;; ++i) {
        CDString pat = m_pSpec->GetString(i);
        if (pat.IsEmpty()) break;
        CDFile f(pat);
        if (!FIsArcExtention(f.GetBufferExtention())) {
            fAllArc = false;
            break;
        }
        fAllArc = true;
    }

    const BOOL fNoKeyword = vpFindDlg ? vpFindDlg->m_fNoKeyword : FALSE;
    const WORD wClass = vpFindDlg ? vpFindDlg->m_FileSpecDlg.GetIAttr() : 0;
    const TIME32 tmFrom = vpFindDlg ? vpFindDlg->m_FileSpecDlg.GetFromTime() : 0;
    const TIME32 tmTo = vpFindDlg ? vpFindDlg->m_FileSpecDlg.GetGoTime() : 0;

    if (fAllArc && !fNoKeyword) {
        m_fArc = TRUE;
        m_pScan->FInitialize(wClass, *m_pSpec, tmFrom, tmTo, FALSE);
        m_TransForSearch.Initialize(m_TransData, TRUE, FALSE, &m_pScan->m_Attrs);
        if (vpFileTransArray) vpFileTransArray->SetFindFileSpec(CDFileSpec("*.*", ';'));
        // The date window belongs to the members once archives are opened;
        // while no archive kind is admitted to conversion the archives are
        // searched as they are, and the window stays on them.
        bool fAdmitted = false;
        if (vpFileTransArray) {
            for (int i = 0;; ++i) {
                CDString pat = m_pSpec->GetString(i);
                if (pat.IsEmpty()) break;
                CDFile f(pat);
                if (vpFileTransArray->FSupportExt(f.GetBufferExtention(), TRUE)) fAdmitted = true;
            }
        }
        if (fAdmitted) m_pScan->FInitialize(wClass, *m_pSpec, 0, 0, FALSE);
        return TRUE;
    }
    if (fAllArc) m_fArc = FALSE;
    if (m_fArc && vpFileTransArray) {
        CDFileSpec arcs = vpFileTransArray->GetSupportArcFileSpec();
        if (!arcs.IsEmpty()) m_pSpec->AddSpecString(arcs);
    }
    m_pScan->FInitialize(wClass, *m_pSpec, tmFrom, tmTo, fNoKeyword);
    m_TransForSearch.Initialize(m_TransData, m_fArc, fNoKeyword, &m_pScan->m_Attrs);
    return TRUE;
}

// ================================================================ running

BOOL CFindFile::StartScan(CGrepEngin* pEngin, uint32_t lReadSize, int16_t nMinRead) {
    if (lReadSize && !FInitRead(lReadSize, nMinRead)) return FALSE;
    if (!m_pPath || !m_pSpec || !m_pScan || !m_pReadFile) return FALSE; // not prepared
    m_pGrepEngin = pEngin;
    m_nFileErrors = 0;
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
    m_readCode = ReadCodeOption();
    m_pStandin = nullptr;
    if (pEngin) {
        if (std::shared_ptr<CStandinTable> table = ProgramStandinTable()) {
            bool fFull = false;
            m_pStandin = table->SnapshotForRun(CharsOf({keyword, m_pSpec->Data(), area.Data()}, *table->Snapshot()), fFull);
            if (fFull) Log(Str(674).c_str(), 1);
        }
    }

    for (int pane = 1; pane <= 5; ++pane) SetPaneText("", pane);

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
        int16_t iHitPos = vpFindDlg ? vpFindDlg->m_iHitPos : 1;
        int16_t fHitLine = vpFindDlg ? vpFindDlg->m_fHitLine : 1;
        if (vpFindDlg) vpFindDlg->m_iHitPos = vpFindDlg->m_fHitLine = 0;
        fResult = SearchFilesDiskOrList(area);
        if (vpFindDlg) {
            vpFindDlg->m_iHitPos = iHitPos;
            vpFindDlg->m_fHitLine = fHitLine;
        }
    } else {
        SetPaneText(keyword, 5);
        fResult = SearchFilesDiskOrList(area);
    }
    m_pGrepEngin = nullptr;

    if (vfCloseApp) return fResult;

    int32_t nPaths = vpFindList ? vpFindList->m_nPaths : 0;
    int32_t nFiles = vpFindList ? vpFindList->m_nFiles : 0;
    int32_t nLines = vpFindList ? vpFindList->m_nLines : 0;
    std::string end;
    if (!fResult)
        end = Str(638);
    else if (nPaths || nFiles || nLines)
        end = Str(647);
    else
        end = Str(662);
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
    if (pszPath && *pszPath) {
        if (vpFindList) vpFindList->ResetContent();
        return SearchFilesDisk(pszPath);
    }
    if (!vpFindList) return FALSE;
    // Narrowing: the list fills a new table while the run reads the old one.
    CListEntryArray* pOld = vpFindList->ReplaceEntryArray(new CListEntryArray);
    vpFindList->ResetContent();
    BOOL f = SearchFilesList(pOld);
    delete pOld;
    return f;
}

// Runs a walk inside the out-of-memory guard: memory exhaustion ends it with
// message 629 and the open file closed; other exceptions pass on.
template <typename Walk> BOOL CFindFile::GuardMemory(Walk walk) {
    try {
        return walk();
    } catch (const CMemoryException&) {
    } catch (const std::bad_alloc&) {
    } catch (const CDStringException& e) {
        if (e.m_cause != 0) throw;
    }
    BeepMessageLog(629, MB_OK | MB_ICONINFORMATION, TRUE);
    CloseReadFile();
    return FALSE;
}

BOOL CFindFile::SearchFilesDisk(const char* pszDir) {
    return GuardMemory([&] { return SearchFilesDiskInner(pszDir); });
}

BOOL CFindFile::SearchFilesList(CListEntryArray* pList) {
    return GuardMemory([&] { return SearchFilesListInner(pList); });
}

void CFindFile::RemoveWorkFile(int32_t nLinesBefore) {
    const int16_t opt = vpFindOption ? vpFindOption->optFTRemain : 0;
    if (opt == 2) return;
    if (opt == 1 && vpFindList && vpFindList->m_nLines != nLinesBefore) return;
    if (!FRemovableWorkFile(*m_pReadFile)) return;
    try {
        CFile::Remove(m_pReadFile->m_strPath);
    } catch (const CFileException&) {
        // A work file that cannot be deleted stays; the search goes on.
    }
}

void CFindFile::FillPendingStatus() {
    FIND_DATA& fd = m_pScan->m_FindData;
    if (!fd.statusPending) return;
    if (!m_TransData.m_fConverted) {
        DosFillStatus(fd, m_pReadFile->OpenStatus());
        return;
    }
    // The text read is a conversion's: the record describes the walk's file.
    std::string host;
    struct stat st;
    if (m_pWalk && DosToHost(m_pWalk->m_strPath.Data(), host) && stat(host.c_str(), &st) == 0) DosFillStatus(fd, st);
}

BOOL CFindFile::SearchOneFile() {
    if (!m_pGrepEngin) {
        // File-name-only search: the file is a hit as it is.
        return vpFindList ? vpFindList->FAddList(this, 1) : FALSE;
    }
    const int32_t nLinesBefore = vpFindList ? vpFindList->m_nLines : 0;
    BOOL fGoOn = TRUE;
    switch (SetReadFile(m_pReadFile->m_strPath)) {
    case 1:
        FillPendingStatus();
        // A file whose read failed was skipped (or the run aborted) by the
        // read buffer's question; the engine only abandoned it.
        if (!m_pGrepEngin->FDoGrep() && (m_fFileOpen || m_fReadAbort)) fGoOn = FALSE;
        if (m_jblock.Invalid()) {
            // Bytes that decode as no character were read as 〓.
            LogString(m_pReadFile->m_strPath.Data(), 1);
            Log(Str(673).c_str(), 1);
        }
        CloseReadFile();
        break;
    case 3:
        fGoOn = FALSE;
        break;
    default:
        break;
    }
    if (m_TransData.m_fConverted) RemoveWorkFile(nLinesBefore);
    return fGoOn;
}

BOOL CFindFile::SearchFilesDiskInner(const char* pszDir) {
    m_fNewPath = TRUE;
    // Paths keep the true case of the host names, so that each host file
    // and folder is searched under its own name (the names of a folder may
    // differ only in case); the panes show them in lower case.
    CDFile dir(pszDir);
    ShowPathPane(dir.m_strPath);
    // The directory part of every path built below, and one buffer for the
    // full paths, so that a file of the walk costs no allocation.
    const std::string dirText = dir.GetPath().Data();
    std::string full;
    std::unordered_set<std::string> skippedSeen;

    for (int i = 0;; ++i) {
        CDString pat = m_pSpec->GetString(i);
        if (pat.IsEmpty()) break;
        dir.SetName(pat);
        BOOL fFound = m_pScan->FFirst(dir.m_strPath, TRUE);
        if (LogUnlisted(fFound, m_pScan->m_FindData, dirText)) return TRUE;
        LogSkipped(m_pScan->m_FindData, dirText, skippedSeen);
        FIND_DATA save = m_pScan->m_FindData;
        while (fFound) {
            if (FCheckEsc()) return FALSE;
            const std::string& name = m_pScan->m_FindData.name;
            full.assign(dirText).append(name);
            CDFile& walk = *m_pWalk;
            walk.m_strPath = full.c_str();
            m_TransData.m_pWalkFile = &walk;
            bool fStop = false;
            for (BOOL f = m_TransForSearch.FFirst(m_TransData); f && !fStop; f = m_TransForSearch.FNext(m_TransData)) {
                // The text to read: the walk file itself, or the converted
                // text the conversion step names in m_file.
                if (m_TransData.m_fConverted) {
                    CDString shown = m_TransData.m_strNames;
                    LowerInPlace(shown);
                    SetPaneText(shown, 0);
                    *m_pReadFile = m_TransData.m_file;
                } else {
                    ShowPathPane(walk.m_strPath);
                    *m_pReadFile = walk;
                }
                if (vpFindList) {
                    ++vpFindList->m_nScanned;
                    ShowCount(4, "%6d", vpFindList->m_nScanned);
                }
                if (!SearchOneFile()) fStop = true;
            }
            m_TransData.m_pWalkFile = nullptr;
            if (fStop) AppCore().m_fFinding = FALSE;
            if (FCheckEsc()) return FALSE;
            m_pScan->m_FindData = save;
            fFound = m_pScan->FNext();
            save = m_pScan->m_FindData;
        }
    }

    if (!m_fSubDir) return TRUE;

    dir.SetName("*.*");
    BOOL fFound = m_pScan->FFirst(dir.m_strPath, FALSE);
    if (LogUnlisted(fFound, m_pScan->m_FindData, dirText)) return TRUE;
    LogSkipped(m_pScan->m_FindData, dirText, skippedSeen);
    FIND_DATA save = m_pScan->m_FindData;
    while (fFound) {
        if (FCheckEsc()) return FALSE;
        const std::string& name = m_pScan->m_FindData.name;
        if (!name.empty() && name[0] != '.' && (m_pScan->m_FindData.attrib & DOSATTR_DIRECTORY)) {
            CDString sub = dir.GetPath();
            sub += name.c_str();
            sub += "\\";
            if (!SearchFilesDiskInner(sub)) return FALSE;
        }
        m_pScan->m_FindData = save;
        fFound = m_pScan->FNext();
        save = m_pScan->m_FindData;
    }
    return TRUE;
}

BOOL CFindFile::SearchFilesListInner(CListEntryArray* pList) {
    if (!pList) return TRUE;
    CDFile dir;
    const int n = pList->GetCount();
    for (int i = 0; i < n; ++i) {
        if (FCheckEsc()) return FALSE;
        const CListEntry& e = pList->Entry(i);
        if (!e.m_pFile || e.m_pFile->m_strPath.IsEmpty()) continue;
        if (!e.m_pFile->FExistName()) {
            // A path row: the directory of the file rows that follow.
            m_fNewPath = TRUE;
            dir = e.m_pFile->m_strPath;
            ShowPathPane(dir.m_strPath);
            continue;
        }
        if (dir.m_strPath.IsEmpty()) continue; // a file row without its path
        // The stored name as it is: the exact host name first (rows of
        // earlier versions, all in lower case, still find their file in
        // another case).
        CDFile file(dir);
        file.SetName(e.m_pFile->m_strPath);
        // Still there and still passing the filter?
        if (!m_pScan->FFirst(file.m_strPath, TRUE)) continue;
        m_TransForSearch.InitTransData(m_TransData);
        m_TransData.m_pTrans = nullptr;
        m_TransData.m_file = dir.GetPath();
        ShowPathPane(file.m_strPath);
        *m_pReadFile = file;
        if (vpFindList) {
            ++vpFindList->m_nScanned;
            ShowCount(4, "%6d", vpFindList->m_nScanned);
        }
        if (!SearchOneFile()) return FALSE;
    }
    return TRUE;
}

// ================================================================ read buffer

namespace {
int16_t HitPosMode() { return vpFindDlg ? vpFindDlg->m_iHitPos : 1; }
bool HitLineText() { return vpFindDlg ? vpFindDlg->m_fHitLine != 0 : true; }
} // namespace

BOOL CFindFile::FInitRead(uint32_t lReadSize, int16_t nMinRead) {
    if ((int64_t)lReadSize <= (int64_t)nMinRead) return FALSE;
    // Every block after the first starts kReadKeep bytes before the end of
    // the one before; a buffer no larger than that would never move on.
    if (lReadSize <= (uint32_t)kReadKeep + 1 || lReadSize > 0x7FFFFFFFu) return FALSE;
    m_lReadSize = (int32_t)lReadSize;
    m_nMinRead = nMinRead;
    CleanUpForRead();
    m_pBuf = new (std::nothrow) char[lReadSize];
    if (!m_pBuf) {
        BeepMessage(634, MB_OK | MB_ICONINFORMATION, TRUE, TRUE, FALSE);
        return FALSE;
    }
    m_pBuf[0] = 0;
    m_iLineLen = LineLenOption();
    if (!m_pszLine) {
        m_pszLine = new (std::nothrow) char[(size_t)m_iLineLen + 2];
        if (!m_pszLine) {
            CleanUpForRead();
            BeepMessage(634, MB_OK | MB_ICONINFORMATION, TRUE, TRUE, FALSE);
            return FALSE;
        }
    }
    m_pszLine[0] = 0;
    return TRUE;
}

void CFindFile::CleanUpForRead() {
    delete[] m_pBuf;
    m_pBuf = nullptr;
}

int CFindFile::SetReadFile(const char* pszPath) {
    CloseReadFile();
    m_lLineStart = 0;
    m_lLine = 1;
    m_lKeep = 0;
    m_lKeepLine = 1;
    m_lKeepLineStart = 0;
    m_fCarryDone = false;
    m_fCarryClosed = false;
    m_lBufPos = 0;
    m_lBufLen = 0;
    m_fReadAbort = false;
    if (m_pszLine) m_pszLine[0] = 0;
    if (!m_pReadFile) m_pReadFile = new CDFile;
    if (m_pReadFile->m_strPath.Data() != pszPath) m_pReadFile->m_strPath = pszPath ? pszPath : "";
    for (;;) {
        try {
            if (m_pReadFile->Open(CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary) ||
                m_pReadFile->Open(CFile::modeRead | CFile::shareCompat | CFile::typeBinary)) {
                m_fFileOpen = true;
                StartBlocks();
                return 1;
            }
        } catch (const CFileException&) {
            return 3;
        }
        const int answer = AskFileError(644, 661);
        if (answer == IDRETRY) continue;
        return answer == IDABORT ? 3 : 5;
    }
}

int CFindFile::AskFileError(UINT nMessage, UINT nLogLine) {
    const std::string path = m_pReadFile->m_strPath.Data();
    int answer = IDIGNORE;
    if (!NoErrDsp()) {
        std::string text = Str(nMessage) + path;
        answer = BeepMessageText(text.c_str(), MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION, FALSE, TRUE, FALSE);
        if (answer == IDRETRY) return answer;
    }
    LogString(path.c_str(), 1);
    Log(Str(nLogLine).c_str(), 1);
    ++m_nFileErrors;
    return answer;
}

void CFindFile::StartBlocks() {
    m_lRawPos = 0;
    m_jblock.Start(m_readCode, m_pStandin.get(), [this](void* p, size_t n) -> size_t {
        m_pReadFile->Seek(m_lRawPos, CFile::begin);
        const UINT got = m_pReadFile->Read(p, (UINT)std::min<size_t>(n, 0x7FFFFFFF));
        m_lRawPos += got;
        return got;
    });
}

void CFindFile::CloseReadFile() {
    if (m_pReadFile && m_fFileOpen) m_pReadFile->Abort();
    m_fFileOpen = false;
}

namespace {
// The occurrences of c in [p, p + n), sixteen bytes at a time where the
// processor has the vector compares for it: lines are short, so a search
// call per line would cost more than the bytes.
int64_t CountByte(const char* p, size_t n, char c) {
    int64_t count = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi8(c);
    while (n - i >= 16) {
        // Byte counters, summed before any of them can overflow.
        __m128i acc = _mm_setzero_si128();
        const size_t rounds = std::min<size_t>((n - i) / 16, 255);
        for (size_t r = 0; r < rounds; ++r, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(v, needle));
        }
        const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
        count += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    }
#endif
    for (; i < n; ++i) count += p[i] == c;
    return count;
}

// Line feeds in [p, p + n), and the offset just behind the last one (or -1).
int64_t CountLineFeeds(const char* p, int32_t n, int32_t& lastEnd) {
    lastEnd = -1;
    if (n <= 0) return 0;
    // The count in one pass, then the last one from the end.
    const int64_t count = CountByte(p, (size_t)n, '\n');
    if (count > 0) lastEnd = (int32_t)(static_cast<const char*>(memrchr(p, '\n', (size_t)n)) - p) + 1;
    return count;
}
} // namespace

void CFindFile::CarryLine(int64_t lLineStartFile) {
    // m_pszLine keeps the first iLineLen - 1 bytes of the line that is
    // unfinished at the end of the buffer. A NUL byte ends the text for good,
    // as it ends it for every reader of the line.
    const int32_t limit = m_iLineLen - 1;
    if (lLineStartFile >= m_lBufPos) {
        const int32_t from = (int32_t)(lLineStartFile - m_lBufPos);
        int32_t n = m_lBufLen - from;
        if (n >= m_iLineLen) n = limit;
        if (n < 0) n = 0;
        int32_t k = 0;
        while (k < n && m_pBuf[from + k]) {
            m_pszLine[k] = m_pBuf[from + k];
            ++k;
        }
        m_pszLine[k] = 0;
        m_fCarryClosed = k < n;
    } else {
        // The line began in an earlier block and goes on through this one.
        AppendCarried();
    }
}

void CFindFile::AppendCarried() {
    if (m_fCarryDone) return;
    m_fCarryDone = true;
    if (m_fCarryClosed) return;
    const int32_t limit = m_iLineLen - 1;
    int32_t len = (int32_t)std::strlen(m_pszLine);
    int32_t i = m_lKeep;
    for (; i < m_lBufLen && len < limit && m_pBuf[i]; ++i) m_pszLine[len++] = m_pBuf[i];
    if (i < m_lBufLen && len < limit) m_fCarryClosed = true; // stopped at a NUL
    m_pszLine[len] = 0;
    m_pszLine[m_iLineLen] = 0;
}

// Where line counting resumes in this block: at the last line start seen in
// it (fCurrent), else at the end of the repeated bytes, with the line number
// and file offset that belong there.
void CFindFile::LineCountOrigin(bool fCurrent, int32_t& s, int64_t& line, int64_t& lineStart) const {
    if (fCurrent) {
        s = (int32_t)(m_lLineStart - m_lBufPos);
        line = m_lLine;
        lineStart = m_lLineStart;
    } else {
        s = m_lKeep;
        line = m_lKeepLine;
        lineStart = m_lKeepLineStart;
    }
}

int32_t CFindFile::ReadBuffer() {
    if (!m_pReadFile || !m_fFileOpen || !m_pBuf) return 0;
    if (m_lBufLen > 0) {
        if (m_lReadSize - 1 > m_lBufLen) return 0; // the last read was short
        if (HitPosMode() == 1) {
            int32_t s;
            int64_t line;
            int64_t lineStart;
            LineCountOrigin(m_lLineStart > m_lBufPos + m_lKeep, s, line, lineStart);
            if (s < m_lBufLen) {
                int32_t lastEnd;
                line += CountLineFeeds(m_pBuf + s, m_lBufLen - s, lastEnd);
                if (lastEnd >= 0) lineStart = m_lBufPos + s + lastEnd;
            }
            if (HitLineText() && m_pszLine) CarryLine(lineStart);
            m_lLine = m_lKeepLine = (int32_t)line;
            m_lLineStart = m_lKeepLineStart = lineStart;
        }
        // The overlap must be below the block size: the block before was
        // full, and the read size is above the overlap.
        assert(m_lBufLen > kReadKeep);
        m_lKeep = kReadKeep;
        // The last read was full, so the file position is its end.
        m_lBufPos += m_lBufLen - kReadKeep;
    }
    m_fCarryDone = false;
    // The block reader converts as it reads and cannot resume after a failed
    // read: a retry reads the file again from its start up to this block.
    const int64_t target = m_lBufPos;
    bool fAgain = false;
    for (;;) {
        try {
            int64_t pos = 0;
            int32_t n;
            if (fAgain) {
                StartBlocks();
                do n = m_jblock.NextBlock(m_pBuf, m_lReadSize, kReadKeep, pos);
                while (n > 0 && pos < target);
            } else {
                n = m_jblock.NextBlock(m_pBuf, m_lReadSize, kReadKeep, pos);
            }
            // A block must end with a NUL that the engine's scan stops at.
            assert(n <= 0 || (n < m_lReadSize && m_pBuf[n] == '\0'));
            m_lBufPos = pos;
            m_lBufLen = n;
            if (m_nMinRead <= 0 || n >= m_nMinRead) return n;
            return 0;
        } catch (const CFileException&) {
        }
        // As an open error: Retry reads the same block again, so nothing the
        // engine has listed is listed twice; Abort and Ignore leave the file,
        // Abort ending the run.
        const int answer = AskFileError(680, 681);
        if (answer == IDRETRY) {
            fAgain = true;
            continue;
        }
        m_fReadAbort = answer == IDABORT;
        m_lBufLen = 0;
        CloseReadFile();
        return -1;
    }
}

const char* CFindFile::GetLineInfo(int64_t lPos, int32_t& lLine) {
    int64_t rel64 = lPos - m_lBufPos;
    if (rel64 < 0) rel64 = 0;
    if (rel64 > m_lBufLen) rel64 = m_lBufLen;
    const int32_t rel = (int32_t)rel64;

    int32_t s;
    int64_t line;
    int64_t lineStart;
    // Hits come in ascending order: none in front of the line of the last
    // one, except the first ones in a block's repeated bytes.
    assert(lPos >= m_lLineStart || (m_lLineStart == m_lKeepLineStart && lPos >= m_lBufPos));
    LineCountOrigin(m_lLineStart <= lPos && m_lLineStart > m_lBufPos + m_lKeep, s, line, lineStart);
    if (s < rel && m_pBuf) {
        int32_t lastEnd;
        line += CountLineFeeds(m_pBuf + s, rel - s, lastEnd);
        if (lastEnd >= 0) lineStart = m_lBufPos + s + lastEnd;
    } else if (rel < s && m_pBuf) {
        // A match that ends in new bytes can begin in the repeated ones, in
        // front of line feeds: its line is as many lines back. Its start is
        // the block start when the line began in an earlier block.
        int32_t lastEnd;
        const int64_t back = CountLineFeeds(m_pBuf + rel, s - rel, lastEnd);
        if (back > 0) {
            line -= back;
            const void* lf = rel > 0 ? memrchr(m_pBuf, '\n', (size_t)rel) : nullptr;
            lineStart = m_lBufPos + (lf ? static_cast<const char*>(lf) - m_pBuf + 1 : 0);
        }
    }
    m_lLine = (int32_t)line;
    m_lLineStart = lineStart;
    lLine = m_lLine;
    if (!HitLineText() || !m_pBuf) return nullptr;
    if (lineStart >= m_lBufPos) return m_pBuf + (lineStart - m_lBufPos);
    // The line began in an earlier block: its beginning was carried over.
    if (!m_pszLine) return nullptr;
    AppendCarried();
    return m_pszLine;
}
