// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/listent.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>
#include "files/dfile.h"
#include "files/workchain.h"
#include "results/dfileexp.h"
#include "results/findlist.h"
#include "text/dbcs.h"

// ---- The host, options and the Esc query ---------------------------------------

namespace {

CResultHost*& Host() {
    static CResultHost* p = nullptr;
    return p;
}

} // namespace

void SetResultHost(CResultHost* pHost) { Host() = pHost; }
CResultHost* ResultHost() { return Host(); }

LISTOPTS GetListOptions() { return Host() ? Host()->ListOptions() : LISTOPTS(); }

namespace {

std::function<bool()>& EscQuery() {
    // A static inside the function is built on first use, so a query can be set whatever the order
    // in which other globals are initialised.
    static std::function<bool()> fn;
    return fn;
}

// A text as a CDString, cut on a character boundary at the string's limit
// (row texts built from stored parts can in principle run past it).
CDString ToDString(const std::string& s) {
    constexpr size_t kMax = 0xFFFE;
    size_t n = s.size();
    if (n > kMax) {
        n = 0;
        // Walks from the start because a CP932 trail byte can look like a lead byte, so the
        // boundary cannot be found by looking back from the limit. If a double-byte character
        // starts at 0xFFFD it would end past 0xFFFE, and the text is cut at 0xFFFD.
        while (n < kMax) {
            size_t w = (IsDBCSLeadByte((BYTE)s[n]) && n + 1 < s.size()) ? 2 : 1;
            if (n + w > kMax) break;
            n += w;
        }
    }
    CDString d;
    d.SetByteLengthString(s.data(), int(n));
    return d;
}

// Text behind the last "." of a stored name, "" when it has none.
const char* ExtOf(const CDString& name) {
    const char* p = MbsRChr(name.Data(), '.');
    return p ? p + 1 : "";
}

} // namespace

void SetEscDownQuery(std::function<bool()> fn) { EscQuery() = std::move(fn); }
// An empty std::function tests false, so without a query the sort is never interrupted.
bool FEscKeyDown() { return EscQuery() && EscQuery()(); }

// ---- CListEntry ----------------------------------------------------------------

int CListEntry::GetEntryType() const {
    if (!m_pFile) return ENTRY_LINE;
    return m_pFile->GetBmpFileType();
}

int CListEntry::GetRowKind() const { return m_pFile ? m_pFile->GetRowKind() : ENTRY_LINE; }

int CListEntry::GetEntryTypeOfBmp() const {
    int t = GetEntryType();
    if (t == ENTRY_LINE) return 0;
    // The pictures come in closed and open pairs: a document (t = 3) gives 5 closed and 6 open.
    return GetOpen() ? 2 * t : 2 * t - 1;
}

CListEntry& CListEntry::operator=(const CListEntry& src) {
    if (this == &src) return *this;
    m_pFile->m_lAttr = src.m_pFile->m_lAttr;
    m_pFile->m_time = src.m_pFile->m_time;
    m_pFile->m_lSizeHigh = src.m_pFile->m_lSizeHigh;
    m_pFile->m_lSizeLow = src.m_pFile->m_lSizeLow;
    m_pFile->m_strPath = src.m_pFile->m_strPath;
    *m_pLine = *src.m_pLine;
    // Both fields are copied whole, so for a path or file row the open flag and the sort rank go
    // along.
    m_lLine = src.m_lLine;
    m_lPos = src.m_lPos;
    return *this;
}

// ---- CListEntryArray: storage --------------------------------------------------

CListEntryArray::CListEntryArray() { Initialize(); }

CListEntryArray::~CListEntryArray() { DeleteContent(); }

// Only resets the fields and frees nothing. On a filled table DeleteContent must come first, as it
// holds the pointers needed for freeing.
void CListEntryArray::Initialize() {
    m_pEntries = nullptr;
    m_nAlloc = 0;
    m_nCount = 0;
    m_iSortType = SORT_NONE;
    m_cxDigit = 0;
}

void CListEntryArray::DeleteContent() {
    if (m_pEntries) {
        // Runs to m_nAlloc and not m_nCount, because slots behind the last row in use own objects
        // too. CListEntry has no destructor that would free them.
        for (uint16_t i = 0; i < m_nAlloc; ++i) {
            delete m_pEntries[i].m_pFile;
            delete m_pEntries[i].m_pLine;
        }
        delete[] m_pEntries;
    }
    Initialize();
}

BOOL CListEntryArray::FExpandEntry(uint16_t n) {
    // n is the new total, not an increment. A smaller n shrinks the table, and the slots behind it
    // keep their objects and old contents for reuse.
    if (n <= m_nAlloc) {
        m_nCount = n;
        return TRUE;
    }
    if (n > LISTENT_MAX) return FALSE;
    if (!m_pEntries) {
        m_pEntries = new (std::nothrow) CListEntry[LISTENT_MAX];
        if (!m_pEntries) return FALSE;
    }
    // Build every remaining slot now; a slot whose objects cannot be made
    // does not count and ends the building.
    while (m_nAlloc < LISTENT_MAX) {
        CListEntry& e = m_pEntries[m_nAlloc];
        CDFileExp* pFile = new (std::nothrow) CDFileExp;
        CDString* pLine = pFile ? new (std::nothrow) CDString : nullptr;
        if (!pFile || !pLine) {
            delete pFile;
            break;
        }
        // The slot is counted only after both pointers are set, so each slot below m_nAlloc is
        // complete.
        e.m_pFile = pFile;
        e.m_pLine = pLine;
        e.m_lLine = 0;
        e.m_lPos = 0;
        ++m_nAlloc;
    }
    if (m_nAlloc < n) return FALSE; // the rows in use stay as they were
    m_nCount = n;
    return TRUE;
}

// ---- Row kinds and walks --------------------------------------------------------

BOOL CListEntryArray::FIsPathRow(int row) const {
    // Judges the stored string itself and not the row kind. FCheckOrder requires that a row of
    // kind ENTRY_PATH passes this test as well.
    const CDFileExp* f = m_pEntries[row].m_pFile;
    if (!f || f->m_strPath.IsEmpty() || *f->NamePart()) return FALSE;
    return MbsChr(f->m_strPath.Data(), ':') != nullptr; // a backslash ends it
}

namespace {
inline bool IsPath(const CListEntry& e) { return e.GetRowKind() == ENTRY_PATH; }
inline bool IsFile(const CListEntry& e) {
    int t = e.GetRowKind();
    return t != ENTRY_LINE && t != ENTRY_PATH;
}
inline bool IsLine(const CListEntry& e) { return e.GetRowKind() == ENTRY_LINE; }
} // namespace

// Row r itself is never the answer. A search for a file row does not stop at a path row, so only
// the table's order guarantees that the file found for a hit line is its own.
int CListEntryArray::ScanBeforeFileOrPath(int r, int fPath) const {
    for (int i = r - 1; i >= 0; --i) {
        const CListEntry& e = m_pEntries[i];
        if (fPath ? IsPath(e) : IsFile(e)) return i;
    }
    return -1;
}

int CListEntryArray::ScanAfterFileAndPath(int r) const {
    // Hit lines have an empty path string, so the first row with a non-empty one is the next path
    // or file row. Without one the result is m_nCount, usable as an exclusive end.
    for (int i = r + 1; i < m_nCount; ++i)
        if (!m_pEntries[i].m_pFile->m_strPath.IsEmpty()) return i;
    return m_nCount;
}

int CListEntryArray::ScanAfterPath(int r) const {
    for (int i = r + 1; i < m_nCount; ++i)
        if (IsPath(m_pEntries[i])) return i;
    return m_nCount;
}

// Counts what would be shown under path row r. With file rows shown, a file counts as one row and
// its lines only while it is open; with file rows hidden, every line counts. An open file with 3
// lines and a closed one with 4 give 1 + 3 + 1 = 5 rows, or 7 when file rows are hidden.
int CListEntryArray::ScanAfterPath(int r, int& nCount) const {
    LISTOPTS o = GetListOptions();
    nCount = 0;
    bool fFileOpen = false;
    int i = r + 1;
    for (; i < m_nCount; ++i) {
        const CListEntry& e = m_pEntries[i];
        if (IsPath(e)) break;
        if (IsFile(e)) {
            fFileOpen = e.GetOpen() != 0;
            if (o.fFile) ++nCount;
        } else if (!o.fFile || fFileOpen) {
            ++nCount;
        }
    }
    return i;
}

void CListEntryArray::MarkeFOpenOfFiles(int fPathOpen, int fFileOpen) {
    for (int i = 0; i < m_nCount; ++i) {
        CListEntry& e = m_pEntries[i];
        if (IsPath(e)) {
            e.SetOpen(int16_t(fPathOpen));
        } else if (IsFile(e)) {
            // A file without hit lines has nothing to unfold, so it is marked open whatever
            // fFileOpen says.
            bool fLines = i + 1 < m_nCount && IsLine(m_pEntries[i + 1]);
            e.SetOpen(fLines ? int16_t(fFileOpen) : int16_t(1));
        }
    }
}

int CListEntryArray::GetTabOfEntry(int row) const {
    LISTOPTS o = GetListOptions();
    const CListEntry& e = m_pEntries[row];
    if (IsPath(e)) return 0;
    if (IsFile(e)) return o.fDir ? 1 : 0;
    // The depth is the number of shown levels above the row: a hit line is at 2 with path and file
    // rows shown, at 1 with one of them hidden, and at 0 with neither.
    return (o.fDir ? 1 : 0) + (o.fFile ? 1 : 0);
}

// ---- Ranks ---------------------------------------------------------------------

int CListEntryArray::GetPathIndex(int n) const {
    // Refused first because -1 also marks an unranked row, which a search for rank -1 would match.
    if (n < 0) return -1;
    int k = 0;
    for (int i = 0; i < m_nCount; ++i) {
        if (!FIsPathRow(i)) continue;
        if (m_iSortType == SORT_NONE) {
            if (k++ == n) return i;
        } else if (m_pEntries[i].GetSort() == n) {
            return i;
        }
    }
    return -1;
}

int CListEntryArray::GetFileIndexInPath(int p, int n) const {
    if (n < 0 || p < 0) return -1;
    int k = 0;
    for (int i = p + 1; i < m_nCount; ++i) {
        const CListEntry& e = m_pEntries[i];
        if (e.m_pFile->m_strPath.IsEmpty()) continue;
        // File ranks start at 0 under each path, so the search must end at the next path row or it
        // could return another directory's file.
        if (IsPath(e)) break;
        if (m_iSortType == SORT_NONE) {
            if (k++ == n) return i;
        } else if (e.GetSort() == n) {
            return i;
        }
    }
    return -1;
}

namespace {
// Names sort as they are shown, in lower case; names that differ only in
// case keep a fixed order among themselves.
int CompareNames(const char* a, const char* b) {
    const int r = MbsICmp(a, b);
    return r != 0 ? r : MbsCmp(a, b);
}
} // namespace

int CListEntryArray::CompareFileEntry(int i, int j) const {
    const CDFileExp& a = *m_pEntries[i].m_pFile;
    const CDFileExp& b = *m_pEntries[j].m_pFile;
    int r = 0;
    switch (m_iSortType) {
    case SORT_EXT:
        r = MbsICmp(ExtOf(a.m_strPath), ExtOf(b.m_strPath));
        break;
    case SORT_SIZE: {
        // The high half is widened before the shift, so sizes compare as full 64-bit values: high
        // 1, low 0 ranks behind high 0, low 0xFFFFFFFF.
        uint64_t sa = (uint64_t(a.m_lSizeHigh) << 32) | a.m_lSizeLow;
        uint64_t sb = (uint64_t(b.m_lSizeHigh) << 32) | b.m_lSizeLow;
        r = sa < sb ? -1 : sa > sb ? 1 : 0;
        break;
    }
    case SORT_DATE:
        // Newest first. Equal times also give 1, which makes FMakeSortIndexOfFile move on to the
        // later row, so files of the same time are ranked in reverse storage order.
        return a.m_time > b.m_time ? -1 : 1;
    default:
        break;
    }
    if (r != 0) return r;
    // Decides SORT_NAME, and also ties in extension or size.
    return CompareNames(a.m_strPath.Data(), b.m_strPath.Data());
}

// A selection sort that moves no rows: all files of the path are set to -1, then pass k gives rank
// k to the smallest one still at -1. Sizes 30, 10, 20 get the ranks 2, 0, 1. After Esc the files
// not reached keep -1.
BOOL CListEntryArray::FMakeSortIndexOfFile(uint16_t nPath) {
    int end = ScanAfterPath(nPath);
    int nFiles = 0;
    for (int i = nPath + 1; i < end; ++i) {
        CListEntry& e = m_pEntries[i];
        if (IsFile(e)) {
            e.SetSort(-1);
            ++nFiles;
        }
    }
    for (int k = 0; k < nFiles; ++k) {
        if (FEscKeyDown()) return FALSE;
        int c = -1;
        for (int m = nPath + 1; m < end; ++m) {
            const CListEntry& e = m_pEntries[m];
            if (!IsFile(e) || e.GetSort() != -1) continue;
            if (c < 0 || CompareFileEntry(c, m) > 0) c = m;
        }
        if (c < 0) break;
        m_pEntries[c].SetSort(int16_t(k));
    }
    return TRUE;
}

BOOL CListEntryArray::FMakeSortIndexOfPath(int fFiles) {
    if (m_nCount == 0) return TRUE;
    // Paths are ordered by name whatever the sort key, so a change of key does not alter their
    // ranks. A rank on row 0 is taken as the sign that they are in place, and only the files are
    // ranked again.
    if (m_pEntries[0].GetSort() != -1) {
        if (fFiles) {
            for (int i = 0; i < m_nCount; ++i) {
                if (!IsPath(m_pEntries[i])) continue;
                if (FEscKeyDown()) return FALSE;
                if (!FMakeSortIndexOfFile(uint16_t(i))) return FALSE;
            }
        }
        return TRUE;
    }
    int nPaths = 0;
    for (int i = 0; i < m_nCount; ++i) {
        if (FEscKeyDown()) return FALSE;
        if (FIsPathRow(i)) {
            m_pEntries[i].SetSort(-1);
            ++nPaths;
        }
    }
    for (int k = 0; k < nPaths; ++k) {
        if (FEscKeyDown()) return FALSE;
        int c = -1;
        for (int m = 0; m < m_nCount; ++m) {
            if (!FIsPathRow(m) || m_pEntries[m].GetSort() != -1) continue;
            if (c < 0 ||
                CompareNames(m_pEntries[c].m_pFile->m_strPath.Data(), m_pEntries[m].m_pFile->m_strPath.Data()) > 0)
                c = m;
        }
        if (c < 0) break;
        m_pEntries[c].SetSort(int16_t(k));
        // Files are ranked as soon as their path is, so after an interruption the paths ranked
        // earlier are complete down to their files.
        if (fFiles && !FMakeSortIndexOfFile(uint16_t(c))) return FALSE;
    }
    return TRUE;
}

// ---- Row texts -----------------------------------------------------------------

void CListEntryArray::MakeCharWidthTbl(CListDC* pDC) {
    // Without a device the unit is one byte, the same as in MyGetTextExtentX, so positions and
    // text widths can still be added.
    m_cxDigit = pDC ? int16_t(pDC->GetTextExtentX("1", 1)) : 1;
}

int CListEntryArray::GetTabPostion(CListDC* pDC, int c) {
    // Zero means not measured yet. The width is then kept until Initialize clears it or
    // MakeCharWidthTbl is called again, so a new font does not take effect by itself.
    if (m_cxDigit == 0) MakeCharWidthTbl(pDC);
    return (c + 14) * m_cxDigit;
}

int CListEntryArray::MyGetTextExtentX(CListDC* pDC, const CDString& str) {
    return pDC ? pDC->GetTextExtentX(str.Data(), str.GetLength()) : str.GetLength();
}

std::string WorkChainFile(const char* chain, LSTENT_TYPE kind) {
    const std::vector<std::string> parts = SplitChain(chain);
    if (kind == LSTENT_DOC && parts.size() >= 2) {
        // The document is the text read unless it came out of an archive.
        if (!Host() || !Host()->FIsArchiveName(parts[parts.size() - 2].c_str())) return parts[parts.size() - 2];
    }
    return parts.back();
}

CDString CListEntryArray::GetFName(int row, int fNameOnly, LSTENT_TYPE kind) {
    if (row < 0 || row >= m_nCount) return CDString();
    if (IsLine(m_pEntries[row])) {
        row = ScanBeforeFileOrPath(row, 0);
        if (row < 0) return CDString();
    }
    CListEntry& e = m_pEntries[row];
    if (IsPath(e)) return fNameOnly ? e.m_pFile->GetName() : e.m_pFile->m_strPath;

    const CDString& name = e.m_pFile->m_strPath;
    // Only the line string carries a chain here: host file names may hold
    // ";", so a name with one is still a plain file.
    bool fChain = !e.m_pLine->IsEmpty();
    if (!fChain || kind == LSTENT_DISP) {
        if (fNameOnly) return name;
        int p = ScanBeforeFileOrPath(row, 1);
        std::string s = p >= 0 ? std::string(m_pEntries[p].m_pFile->m_strPath.Data()) : std::string();
        s += name.Data();
        return ToDString(s);
    }
    // A converted text: the work-file chain in the line string names the
    // text read (its last part) and the document (the part before it, unless
    // that is an archive). A chain whose file is gone is converted again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string chosen = WorkChainFile(e.m_pLine->Data(), kind);
        // A work file under its exact name: another member's file that
        // differs only in case is not this one.
        if (!chosen.empty() && (Host() ? Host()->FExistWorkFile(chosen.c_str()) : CDFile(chosen.c_str()).FExistFile()))
            return ToDString(chosen);
        if (attempt == 2 || !Host()) break;
        std::string shown = name.Data();
        MbsLower(shown.data());
        shown += " Scan....";
        SetWaitCursor(true);
        SetPaneText(shown.c_str(), 0);
        const int p = ScanBeforeFileOrPath(row, 1);
        CDString works = *e.m_pLine;
        const bool fOk = Host()->FConvertAgain(p >= 0 ? m_pEntries[p].m_pFile->m_strPath : CDString(), name, works,
                                               kind == LSTENT_TEXT);
        SetWaitCursor(false);
        if (!fOk) break;
        *e.m_pLine = works;
    }
    return CDString();
}

CDString CListEntryArray::GetShownName(int row, int fNameOnly) {
    CDString name = GetFName(row, fNameOnly, LSTENT_DISP);
    int f = row;
    if (f >= 0 && f < m_nCount && IsLine(m_pEntries[f])) f = ScanBeforeFileOrPath(f, 0);
    if (f < 0 || f >= m_nCount || IsPath(m_pEntries[f]) || m_pEntries[f].m_pLine->IsEmpty()) return name;
    const CListEntry& e = m_pEntries[f];
    const size_t nChain = (size_t)e.m_pFile->m_strPath.GetLength();
    const std::string shown = ShownWithOrdinals(e.m_pFile->m_strPath.Data(), e.m_pLine->Data());
    if (shown.size() == nChain || (size_t)name.GetLength() < nChain) return name;
    // The directory in front of the chain stays as it is.
    std::string s(name.Data(), (size_t)name.GetLength() - nChain);
    return ToDString(s + shown);
}

namespace {
// Works on a copy, because the stored name must keep its case to open the file on hosts that tell
// case apart.
CDString LowerName(const CDString& name) {
    CDString low = name;
    if (!low.IsEmpty()) MbsLower(low.GetBuffer(low.GetLength()));
    return low;
}
} // namespace

CDString CListEntryArray::GetEntryString(int row, CListDC* pDC, int* pTab, LineParts* pParts) {
    LISTOPTS o = GetListOptions();
    const CListEntry& e = m_pEntries[row];
    int t = e.GetRowKind();
    // Rows keep the true case of the names; they are shown in lower case.
    if (t == ENTRY_PATH) return LowerName(e.m_pFile->m_strPath);
    std::string s;
    if (t != ENTRY_LINE) {
        CDString name = GetShownName(row, o.fDir);
        CDString size = e.m_pFile->GetStrSize();
        s = LowerName(name).Data();
        s += '\t';
        if (pTab) {
            int x = GetTabPostion(pDC, 0) + (12 - size.GetLength()) * m_cxDigit;
            if (!o.fDir) {
                int p = ScanBeforeFileOrPath(row, 1);
                if (p >= 0) x += MyGetTextExtentX(pDC, LowerName(m_pEntries[p].m_pFile->m_strPath)); // as shown
            }
            *pTab = x;
        }
        s += size.Data();
        s += "  ";
        s += e.m_pFile->GetStrTime().Data();
        s += "  ";
        s += e.m_pFile->GetStrAttr().Data();
        return ToDString(s);
    }
    LineParts parts;
    if (!o.fFile) {
        s = LowerName(GetShownName(row, o.fDir)).Data();
        parts.iNameEnd = (int)s.size();
        s += ' ';
    }
    char num[16];
    if (o.OptDispNum == 1 || o.OptDispNum == 2) {
        if (o.OptDispNum == 1) std::snprintf(num, sizeof num, "[%ld] ", (long)e.m_lLine);
        else std::snprintf(num, sizeof num, "[%lX] ", (unsigned long)uint32_t(e.m_lPos));
        parts.iNumFrom = (int)s.size() + 1;
        s += num;
        parts.iNumTo = (int)s.size() - 2;
    }
    if (o.fDispDoc) {
        parts.iText = (int)s.size();
        s += e.m_pLine->Data();
    }
    if (pParts) *pParts = parts;
    return ToDString(s);
}

// ---- Serialisation ---------------------------------------------------------------

BOOL CListEntryArray::FCheckOrder() const {
    bool fPath = false, fFile = false;
    for (int i = 0; i < m_nCount; ++i) {
        const CListEntry& e = m_pEntries[i];
        switch (e.GetRowKind()) {
        case ENTRY_PATH:
            if (!FIsPathRow(i)) return FALSE;
            fPath = true;
            // A new path ends the previous file, so a hit line directly behind a path row is
            // refused. An empty table passes.
            fFile = false;
            break;
        case ENTRY_LINE:
            if (!fFile) return FALSE;
            break;
        default:
            if (!fPath) return FALSE;
            fFile = true;
            break;
        }
    }
    return TRUE;
}

void CListEntryArray::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << DWORD(m_nCount);
        for (int i = 0; i < m_nCount; ++i) {
            CListEntry& e = m_pEntries[i];
            // Reading below takes the fields in this same order, so the two loops must be changed
            // together.
            e.m_pFile->Serialize(ar);
            ar << *e.m_pLine;
            ar << e.m_lLine << e.m_lPos;
        }
        return;
    }
    DWORD n;
    ar >> n;
    // This also sets the sort type to SORT_NONE and clears the digit width. Neither is in the
    // archive, so the caller has to set the sort type again after reading.
    DeleteContent();
    // The writer never sets the high half; a count the table cannot hold is
    // refused before anything is allocated for it.
    if (n > LISTENT_MAX) throw CMemoryException();
    // The cast is exact only thanks to the check before it: 65,537 would turn into 1.
    if (!FExpandEntry(uint16_t(n))) throw CMemoryException();
    for (DWORD i = 0; i < n; ++i) {
        CListEntry& e = m_pEntries[i];
        e.m_pFile->Serialize(ar);
        ar >> *e.m_pLine;
        ar >> e.m_lLine >> e.m_lPos;
    }
    if (!FCheckOrder()) throw CArchiveException(CArchiveException::badIndex);
    // Stored path ranks are reused by the next sort only when they rank every
    // path once; anything else is forgotten so the next sort ranks afresh.
    int nPaths = 0;
    for (int i = 0; i < m_nCount; ++i)
        if (IsPath(m_pEntries[i])) ++nPaths;
    // As many ranks as paths, all in range and none repeated, must be exactly 0 to nPaths - 1.
    // With three paths, 2, 0, 1 is kept, while 0, 2, 2 and 0, 1, 3 are dropped.
    std::vector<bool> seen((size_t)nPaths, false);
    bool fValid = true;
    for (int i = 0; i < m_nCount && fValid; ++i) {
        if (!IsPath(m_pEntries[i])) continue;
        int r = m_pEntries[i].GetSort();
        if (r < 0 || r >= nPaths || seen[(size_t)r]) fValid = false;
        else seen[(size_t)r] = true;
    }
    if (!fValid) {
        // FCheckOrder has ensured that row 0 of a non-empty table is a path, so it gets -1 here
        // too, which is what makes FMakeSortIndexOfPath rank the paths anew.
        for (int i = 0; i < m_nCount; ++i)
            if (IsPath(m_pEntries[i])) m_pEntries[i].SetSort(-1);
    }
}
