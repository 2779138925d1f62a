// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/findlist.h"

#include <cstdio>
#include <string>
#include <vector>
#include "files/dfile.h"
#include "platform/appcore.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "text/dbcs.h"
#include "text/message.h"

CFindList* vpFindList = nullptr;

namespace {

const char* Res(UINT id) {
    const char* p = LoadStringRes(id);
    return p ? p : "";
}

} // namespace

// ---- Construction and reset ---------------------------------------------------------

CFindList::CFindList() {
    m_entry.m_pFile = &m_entryFile;
    m_entry.m_pLine = &m_entryLine;
    ResetList();
    // Messages raised during a search go to the log of the list in use.
    static bool s_fHooked = false;
    if (!s_fHooked) {
        s_fHooked = true;
        SetSearchLogHook([](const char* text, int flag) {
            if (vpFindList) vpFindList->m_FindLog.AddLogLine(text, flag);
        });
    }
}

CFindList::~CFindList() {
    // The staging row's objects are members, not table slots.
    m_entry.m_pFile = nullptr;
    m_entry.m_pLine = nullptr;
}

void CFindList::ResetList() {
    m_nScanned = m_nPaths = m_nFiles = m_nLines = m_nFilesAtTurn = 0;
    m_fileDoc = "readme.txt";
    m_pEntryArray->SetSortType(SORT_NONE);
    m_lLastLine = -1;
    m_nTemp = 0;
    m_fFromTemp = FALSE;
    m_fCut = FALSE;
    m_nReleased = 0;
}

void CFindList::SetOwnLimits(int64_t nLines, int64_t nRows) {
    m_fOwnLimits = TRUE;
    m_lOwnLines = nLines;
    m_lOwnRows = nRows;
}

void CFindList::ResetContent() {
    CDBmpStrList::ResetContent();
    ResetList();
}

// ---- Counters ---------------------------------------------------------------------

void CFindList::ShowCount(int pane, const char* fmt, int32_t n) { SetCountPaneLater(pane, fmt, n); }

void CFindList::ShowCounters() {
    ShowCount(1, "%3d", m_nPaths);
    ShowCount(2, "%4d", m_nFiles);
    ShowCount(3, "%5d", m_nLines);
    ShowCount(4, "%6d", m_nScanned);
}

void CFindList::ShowSummary() {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d paths - %d files - %d lines", (int)m_nPaths, (int)m_nFiles, (int)m_nLines);
    SetPaneText(buf, 0);
}

// ---- Adding rows ---------------------------------------------------------------------

namespace {
// The length of a full path's directory part, with its backslash.
int DirLength(const char* pszFullPath) {
    const char* bs = MbsRChr(pszFullPath, '\\');
    return bs ? int(bs - pszFullPath) + 1 : 0;
}
} // namespace

BOOL CFindList::FAddFileEntry(const char* pszFullPath, const FIND_DATA& fd, BOOL& fNewPath, int logic) {
    // Directory and name of the file, split in place.
    const int nDir = DirLength(pszFullPath);
    return FAddFileEntry(pszFullPath, nDir, pszFullPath + nDir, nullptr, fd, fNewPath, logic);
}

void CFindList::EndFile(const char* pszFullPath, const FIND_DATA& fd) {
    if (!m_fnUnlisted || m_nFiles != m_nFilesAtTurn) return;
    const int nDir = DirLength(pszFullPath);
    m_fnUnlisted(pszFullPath, nDir, pszFullPath + nDir, fd);
}

BOOL CFindList::FAddFileEntry(const char* pszDir, int nDir, const char* pszName, const char* pszLine,
                              const FIND_DATA& fd, BOOL& fNewPath, int logic) {
    // Open and unranked: the whole fields, so nothing stale rides in the
    // halves that carry no meaning.
    m_entryLine.Empty();
    m_entry.m_lLine = 1;
    m_entry.m_lPos = 0xFFFF;
    if (fNewPath) {
        m_entryFile.m_strPath.SetByteLengthString(pszDir, nDir);
        if (logic == 1) {
            if (!AddString()) return FALSE;
            fNewPath = FALSE;
            ++m_nPaths;
            ShowCount(1, "%3d", m_nPaths);
        } else if (!AddStringToMemOnly()) {
            return FALSE;
        }
    }
    m_entryFile.m_strPath = pszName;
    if (pszLine && *pszLine)
        m_entryLine = pszLine;
    else
        m_entryLine.Empty();
    m_entryFile.m_lAttr = fd.attrib;
    m_entryFile.m_time = CDFileExp::CTimeFromDosTime(fd.wrDate, fd.wrTime);
    // Files of 4 GiB and more keep their high half, so their size shows
    // with the "*" mark and sorts by the whole size.
    m_entryFile.m_lSizeHigh = fd.sizeHigh;
    m_entryFile.m_lSizeLow = fd.size;
    if (logic == 1) {
        ++m_nFiles;
        ShowCount(2, "%4d", m_nFiles);
        return AddString();
    }
    return AddStringToMemOnly();
}

BOOL CFindList::FAddLineEntry(const char* pszFullPath, int32_t lPos, int32_t lLine, const char* pLineText, int logic) {
    m_entryFile.m_strPath.Empty();
    m_entryLine.Empty();
    m_entry.m_lPos = lPos;
    m_entry.m_lLine = 0;
    if (FMachBefor(pszFullPath, lLine)) return TRUE;
    m_entry.m_lLine = lLine;
    if (pLineText) {
        // At most iLineLen bytes, up to CR, LF or NUL, never splitting a
        // double-byte character (nor taking a line end as its second byte).
        int lim = GetListOptions().iLineLen;
        if (lim < 0) lim = 0;
        char buf[0x8000];
        if (lim > (int)sizeof buf) lim = (int)sizeof buf;
        int n = 0;
        while (n < lim) {
            BYTE b = (BYTE)pLineText[n];
            if (b == 0 || b == '\r' || b == '\n') break;
            if (IsDBCSLeadByte(b)) {
                BYTE t = (BYTE)pLineText[n + 1];
                if (n + 1 >= lim || t == 0 || t == '\r' || t == '\n') break;
                buf[n] = char(b);
                buf[n + 1] = char(t);
                n += 2;
                continue;
            }
            buf[n++] = b < 0x20 ? (b == '\t' ? ' ' : '.') : char(b);
        }
        m_entryLine.SetByteLengthString(buf, n);
    }
    if (logic == 1) {
        ++m_nLines;
        ShowCount(3, "%5d", m_nLines);
        return AddString();
    }
    return AddStringToMemOnly();
}

BOOL CFindList::FMachBefor(const char* pszPath, int32_t lLine) {
    BOOL f = (m_strLastPath == pszPath) && lLine == m_lLastLine;
    m_lLastLine = lLine;
    m_strLastPath = pszPath;
    return f;
}

BOOL CFindList::FPassLineLimit() {
    const int64_t limit = m_fOwnLimits ? m_lOwnLines : GetListOptions().iMaxLines;
    if (limit < 0 || m_nLines <= limit) return TRUE;
    --m_nLines;
    ShowCount(3, "%5d", m_nLines);
    if (!m_fOwnLimits) {
        BeepMessageLog(654, MB_ICONINFORMATION, TRUE);
        m_fCut = TRUE;
    }
    return FALSE;
}

void CFindList::ShowNewLastItem(BOOL fHadUpdate) {
    int last = List().GetCount() - 1;
    if (!fHadUpdate && List().HasUpdateRegion()) {
        if (last >= 0) List().RepaintItemNow(last);
    } else if (List().GetCurSel() < 0 && last >= 0) {
        List().SetTopIndex(last);
    }
}

int CFindList::AppendRow(const CListEntry* pEntry) {
    CListEntryArray& t = *m_pEntryArray;
    if (m_fOwnLimits && m_lOwnRows >= 0 && m_nReleased + t.GetCount() >= m_lOwnRows) {
        AppCore().m_fFinding = FALSE;
        return LB_ERRSPACE;
    }
    if (t.GetCount() >= LISTENT_MAX && m_fnRelease && m_fnRelease()) FReleaseListedRows();
    if (!t.FExpandEntry(uint16_t(t.GetCount() + 1))) {
        BeepMessageLog(629, MB_ICONINFORMATION, TRUE);
        m_fCut = TRUE;
        return LB_ERRSPACE;
    }
    int row = t.GetCount() - 1;
    t.Entry(row) = *pEntry;
    ++m_nAppended;
    return row;
}

BOOL CFindList::FReleaseListedRows() {
    CListEntryArray& t = *m_pEntryArray;
    const int n = t.GetCount();
    const int firstPending = n - m_nTemp;
    if (firstPending <= 0) return FALSE;
    // Rows to come hang under the newest path row and, for hit lines of the
    // file being listed, the newest file row; a pending path row of its own
    // needs neither.
    std::vector<int> keep;
    if (firstPending == n || t.Entry(firstPending).GetRowKind() != ENTRY_PATH) {
        const int p = t.Entry(firstPending - 1).GetRowKind() == ENTRY_PATH ? firstPending - 1
                                                                           : t.ScanBeforeFileOrPath(firstPending, 1);
        if (p < 0) return FALSE;
        keep.push_back(p);
        const int f = t.Entry(firstPending - 1).GetRowKind() == ENTRY_PATH ? -1 : t.ScanBeforeFileOrPath(firstPending, 0);
        if (f > p) keep.push_back(f);
    }
    for (int r = firstPending; r < n; ++r) keep.push_back(r);
    if ((int)keep.size() >= n) return FALSE;
    for (int k = 0; k < (int)keep.size(); ++k)
        if (keep[(size_t)k] != k) t.Entry(k) = t.Entry(keep[(size_t)k]);
    t.SetCount(uint16_t(keep.size()));
    if (m_pMarks) m_pMarks->KeepRows(keep);
    m_nReleased += n - (int64_t)keep.size();
    List().ResetContent();
    return TRUE;
}

BOOL CFindList::AddString() {
    if (!FPassLineLimit()) return FALSE;
    BOOL fHadUpdate = List().HasUpdateRegion();
    if (AddString(&m_entry) < 0) return FALSE;
    ShowNewLastItem(fHadUpdate);
    return TRUE;
}

int CFindList::AddString(const CListEntry* pEntry) {
    int row = AppendRow(pEntry);
    return row < 0 ? row : ViewString(row, 1, -1);
}

BOOL CFindList::AddStringToMemOnly() { return AddStringToMemOnly(&m_entry) >= 0; }

int CFindList::AddStringToMemOnly(const CListEntry* pEntry) {
    int row = AppendRow(pEntry);
    if (row >= 0) ++m_nTemp;
    return row;
}

BOOL CFindList::AddStringToLstBoxOnly(int row) {
    if (!FPassLineLimit()) return FALSE;
    BOOL fHadUpdate = List().HasUpdateRegion();
    if (ViewString(row, 1, -1) < 0) return FALSE;
    ShowNewLastItem(fHadUpdate);
    return TRUE;
}

BOOL CFindList::FAddListFromTempList(BOOL& fNewPath, int logic) {
    if (m_nTemp == 0) return TRUE;
    CListEntryArray& t = *m_pEntryArray;
    BOOL fOk = TRUE;
    if (logic == 1) {
        m_fFromTemp = TRUE;
        int first = t.GetCount() - m_nTemp;
        for (int r = first; r < t.GetCount(); ++r) {
            if (FCheckEsc()) {
                fOk = FALSE;
                break;
            }
            int type = t.Entry(r).GetRowKind();
            if (type == ENTRY_LINE) {
                ++m_nLines;
                ShowCount(3, "%5d", m_nLines);
            } else if (type == ENTRY_PATH) {
                if (fNewPath) {
                    ++m_nPaths;
                    ShowCount(1, "%3d", m_nPaths);
                    fNewPath = FALSE;
                }
            } else {
                ++m_nFiles;
                ShowCount(2, "%4d", m_nFiles);
            }
            if (!AddStringToLstBoxOnly(r)) {
                fOk = FALSE;
                break;
            }
            // Listed rows stay in the table, so the list never points past it.
            --m_nTemp;
        }
        if (fOk) {
            int last = List().GetCount() - 1;
            if (List().GetCurSel() < 0 && last >= 0) List().SetTopIndex(last);
        }
    }
    m_fFromTemp = FALSE;
    t.SetCount(uint16_t(t.GetCount() - m_nTemp));
    m_nTemp = 0;
    return fOk;
}

void CFindList::DeleteLastOneOfList() {
    CListEntryArray& t = *m_pEntryArray;
    if (m_nTemp == 0 || t.GetCount() == 0) return;
    t.SetCount(uint16_t(t.GetCount() - 1));
    --m_nTemp;
    if (m_pMarks) m_pMarks->Truncate(t.GetCount());
}

// ---- Visibility --------------------------------------------------------------------

namespace {

// Whether a row passes the filter in the visibility state (updated as the
// filter goes). Path rows need path rows shown; rows inside a closed path
// are hidden; file rows show when file rows are shown or the search was
// file-name-only, and a closed one hides its hit lines; hit lines show
// outside any fold when there is something to show of them.
bool Passes(const CListEntryArray& t, int row, const LISTOPTS& o, int16_t& state) {
    const CListEntry& e = t.Entry(row);
    if (row == 0) state = 0;
    int type = e.GetRowKind();
    if (t.FIsPathRow(row)) {
        if (!o.fDir) return false;
        state = e.GetOpen() ? 0 : 1;
        return true;
    }
    if (state == 1) return false;
    if (type == ENTRY_LINE) {
        if (state != 0) return false;
        return o.OptDispNum != 0 || o.fDispDoc;
    }
    if (type == ENTRY_PATH) return false; // a path without drive and directory
    if (o.fNoKeyword || o.fFile) {
        if (e.GetOpen() || !o.fFile) state &= ~0x02;
        else state |= 0x02;
        return true;
    }
    return false;
}

} // namespace

int CFindList::ViewString(int row, int fAdd, int pos) {
    CListEntryArray& t = *m_pEntryArray;
    if (row < 0 || row >= t.GetCount()) return LB_ERR;
    int r;
    if (fAdd) {
        LISTOPTS o = GetListOptions();
        if (!Passes(t, row, o, m_iViewState)) return VIEW_HIDDEN;
        r = List().AddItem(row);
    } else {
        r = List().InsertItem(pos, row);
    }
    if (r < 0) {
        BeepMessageLog(629, MB_ICONINFORMATION, TRUE);
        AppCore().m_fFinding = FALSE;
        return r < -1 ? r : LB_ERR;
    }
    return r;
}

void CFindList::ResetViewString() {
    CListEntryArray& t = *m_pEntryArray;
    List().ResetContent();
    m_iViewState = 0;
    if (t.GetSortType() == SORT_NONE) {
        for (int r = 0; r < t.GetCount(); ++r)
            if (ViewString(r, 1) < 0) return;
        return;
    }
    for (int n = 0;; ++n) {
        int p = t.GetPathIndex(n);
        if (p < 0) return;
        if (ViewString(p, 1) < 0) return;
        for (int k = 0;; ++k) {
            int f = t.GetFileIndexInPath(p, k);
            if (f < 0) break;
            if (ViewString(f, 1) < 0) return;
            int end = t.ScanAfterFileAndPath(f);
            for (int h = f + 1; h < end; ++h)
                if (ViewString(h, 1) < 0) return;
        }
    }
}

// ---- Sorting and folding ---------------------------------------------------------------

void CFindList::SortList(SORTTYPE type) {
    SetWaitCursor(true);
    CListEntryArray& t = *m_pEntryArray;
    t.SetSortType(type);
    BOOL fDone = t.FMakeSortIndexOfPath(1);
    if (!fDone) {
        SetPaneText(Res(638), 0);
        t.SetSortType(SORT_NONE);
    }
    SetWaitCursor(false);
    // An interrupted sort keeps its message in the pane.
    if (fDone) ShowSummary();
    ResetViewString();
}

void CFindList::ListInPathOrFile(int fToPath) {
    m_pEntryArray->MarkeFOpenOfFiles(!fToPath, GetListOptions().fNoKeyword);
    ShowSummary();
    ResetViewString();
}

int CFindList::InsertRowsOfPath(int pathRow, int& pos, BOOL fCountFiles, BOOL* pfError) {
    CListEntryArray& t = *m_pEntryArray;
    LISTOPTS o = GetListOptions();
    int16_t state = 0;
    int n = 0;
    for (int k = 0;; ++k) {
        int f = t.GetFileIndexInPath(pathRow, k);
        if (f < 0) break;
        if (o.fFile) t.Entry(f).SetOpen(int16_t(o.fNoKeyword ? 1 : 0));
        int end = t.ScanAfterFileAndPath(f);
        for (int r = f; r < end; ++r) {
            if (!Passes(t, r, o, state)) continue;
            if (ViewString(r, 0, pos) < 0) {
                *pfError = TRUE;
                return n;
            }
            ++pos;
            bool fLine = t.Entry(r).GetRowKind() == ENTRY_LINE;
            if (fCountFiles ? !fLine : fLine) ++n;
        }
    }
    return n;
}

void CFindList::EnterListItem(int fNotCtrl, int fSpace, int fShift) {
    CListEntryArray& t = *m_pEntryArray;
    int sel = GetCurSel();
    int row = GetDataIndexFromSel(sel);
    if (row < 0 || row >= t.GetCount()) return;
    CListEntry& e = t.Entry(row);
    int type = e.GetEntryType();
    LISTOPTS o = GetListOptions();
    if (type == ENTRY_LINE) {
        if (!fSpace) OpenDocument(fNotCtrl);
        return;
    }
    bool fPath = type == ENTRY_PATH;
    if (!fPath && !fSpace) {
        bool fNoLines = row + 1 >= t.GetCount() || t.Entry(row + 1).GetRowKind() != ENTRY_LINE;
        if (fShift || !fNotCtrl || o.fNoKeyword || fNoLines) {
            OpenDocument(fNotCtrl);
            return;
        }
    }
    if (AppCore().m_fFinding) return;

    e.SetOpen(e.GetOpen() ? 0 : 1);
    char buf[64];
    if (!e.GetOpen()) {
        // Closing: the items below that belong to this row go (they follow
        // it directly, whatever the sort and the options let through).
        int end = fPath ? t.ScanAfterPath(row) : t.ScanAfterFileAndPath(row);
        int pos = sel + 1;
        while (pos < List().GetCount()) {
            int32_t d = List().GetItemData(pos);
            if (d <= row || d >= end) break;
            if (List().DeleteItem(pos) < 0) break;
        }
        SetPaneText("", 0);
        return;
    }
    int pos = sel + 1;
    BOOL fError = FALSE;
    if (fPath) {
        int n = InsertRowsOfPath(row, pos, o.fFile || o.fNoKeyword, &fError);
        std::snprintf(buf, sizeof buf, "%d files in this path", n);
        SetPaneText(buf, 0);
        return;
    }
    int n = 0;
    if (o.OptDispNum != 0 || o.fDispDoc) {
        int end = t.ScanAfterFileAndPath(row);
        for (int r = row + 1; r < end; ++r) {
            if (ViewString(r, 0, pos) < 0) break;
            ++pos;
            ++n;
        }
    }
    std::snprintf(buf, sizeof buf, "%d lines in this file", n);
    SetPaneText(buf, 0);
}

void CFindList::OpenDocument(int fEditor) {
    if (m_fnOpen) m_fnOpen(*this, fEditor);
}

BOOL CFindList::FAbleOpenDoc() const {
    int row = GetCurSelDataOffset();
    const CListEntryArray& t = *m_pEntryArray;
    return row >= 0 && row < t.GetCount() && t.Entry(row).GetRowKind() != ENTRY_PATH;
}

// ---- Serialisation ------------------------------------------------------------------

void CFindList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_nScanned << m_nPaths << m_nFiles << m_nLines;
        CDBmpStrList::Serialize(ar);
        m_FindLog.Serialize(ar);
        return;
    }
    ResetContent();
    ar >> m_nScanned >> m_nPaths >> m_nFiles >> m_nLines;
    ShowCounters();
    List().ResetContent();
    CDBmpStrList::Serialize(ar);
    m_FindLog.Serialize(ar);
}
