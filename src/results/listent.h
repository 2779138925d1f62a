// SPDX-License-Identifier: GPL-3.0-or-later
// The result table of a search: a flat, ordered table of rows (a path row,
// the file rows found in that directory, each file row followed by its
// hit-line rows, then the next path row...). The table never reorders its
// rows: a sort gives path and file rows a rank and the list shows rows in
// rank order. All 3,328 slots and their objects are built at the first
// growth so that adding a row later only copies into an existing slot.
// Row 0 is always a path row, every file row has a path row before it and
// every hit line a file row; a table read from a file is checked for that.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include "platform/archive.h"
#include "platform/object.h"
#include "platform/types.h"
#include "text/dstring.h"

class CDFileExp;

// Capacity of the table in rows.
constexpr uint16_t LISTENT_MAX = 3328;

// Sort keys of the result table.
enum SORTTYPE : int16_t {
    SORT_NONE = 0, // storage order
    SORT_NAME = 1,
    SORT_EXT = 2,
    SORT_SIZE = 3,
    SORT_DATE = 4,
};

// Which file a row stands for (they differ only for converted texts): the
// name as stored, the text the search read, or the document itself.
enum LSTENT_TYPE : int16_t {
    LSTENT_DISP = 0,
    LSTENT_TEXT = 1,
    LSTENT_DOC = 2,
};

// The file a converted text's stored work-file chain (";"-separated DOS
// paths) names for a kind: the text read (the last part), or for LSTENT_DOC
// the document (the part before it, unless that one is an archive). Whether
// the file exists is not asked.
std::string WorkChainFile(const char* chain, LSTENT_TYPE kind);

// Entry kinds (GetEntryType), also the picture kind of a row.
enum : int {
    ENTRY_LINE = 0,
    ENTRY_PROG = 1,
    ENTRY_SYSTEM = 2,
    ENTRY_DOC = 3,
    ENTRY_OTHER = 4,
    ENTRY_PATH = 5,
};

// Text measuring for row texts and tab positions. The desktop measures in
// its list font; the command line and the tests use a fixed pitch.
class CListDC {
public:
    virtual ~CListDC() = default;
    // Width in pixels of n bytes of CP932 text.
    virtual int GetTextExtentX(const char* text, int n) = 0;
};

// A fixed-pitch measure: every byte is `cxByte` pixels wide.
class CFixedPitchDC : public CListDC {
public:
    explicit CFixedPitchDC(int cxByte = 1) : m_cxByte(cxByte) {}
    int GetTextExtentX(const char*, int n) override { return n * m_cxByte; }

private:
    int m_cxByte;
};

// The display options the table and the result list read (the program
// options fDir, fFile, OptDispNum, fDispDoc, iMaxLines, iLineLen) and the
// find dialog's file-name-only flag, gathered at the moment of use.
struct LISTOPTS {
    BOOL fDir = TRUE;        // path rows shown
    BOOL fFile = TRUE;       // file rows shown
    int16_t OptDispNum = 1;  // 0 none, 1 line number, 2 byte offset
    BOOL fDispDoc = TRUE;    // hit text shown
    int16_t iMaxLines = 1000;// hit-line limit; negative = none
    int16_t iLineLen = 128;  // hit text limit in bytes
    BOOL fNoKeyword = FALSE; // the search was file-name-only
};
// Reads the options in force now (the host's; LISTOPTS' own without one).
LISTOPTS GetListOptions();

// What the result table asks of the program around it, which installs its
// answers at start-up: the display options in force, whether a name is an
// archive's, and the conversion of a stored chain made again. Without a host
// the table takes LISTOPTS' defaults, no name is an archive's, a work file
// is any file of that name and nothing is converted again.
class CResultHost {
public:
    virtual ~CResultHost() = default;
    virtual LISTOPTS ListOptions() const = 0;
    // Whether the file name (a DOS path or a bare name) is an archive's,
    // so that a converted text out of it has no document of its own.
    virtual bool FIsArchiveName(const char* name) const = 0;
    // Whether a work file of a stored chain exists under its exact name.
    virtual bool FExistWorkFile(const char* dosPath) const = 0;
    // Converts a row's text again: dir is the directory of its path row,
    // names its stored name chain; works holds the stored work-file chain
    // and receives the new one. fText: the text is wanted (else the
    // document). True on success.
    virtual bool FConvertAgain(const CDString& dir, const CDString& names, CDString& works, bool fText) = 0;
};
// The host in use (not owned; null for none). The program sets it before
// the first table is used and clears it before the host goes.
void SetResultHost(CResultHost* pHost);
CResultHost* ResultHost();

// Asked by the sort once per step: true when the Esc key is down (the
// desktop looks at the keyboard; the default answers false).
void SetEscDownQuery(std::function<bool()> fn);
bool FEscKeyDown();

// One row of the table. The slot owns its file object and its string.
// For path and file rows the low 16 bits of m_lLine are the open flag
// (m_fOpen) and the low 16 bits of m_lPos the sort rank (m_iSort, -1 = not
// ranked); the high halves carry no meaning.
class CListEntry {
public:
    // Path row: directory with "\"; file row: bare name; hit line: empty.
    // Names keep their true case (host names may differ only in case); the
    // row texts show them in lower case and sorting ignores their case.
    CDFileExp* m_pFile = nullptr;
    CDString* m_pLine = nullptr;  // hit line: its text; otherwise empty (or a conversion chain)
    int32_t m_lLine = 0;          // hit line: 1-based line number (0 = not recorded)
    int32_t m_lPos = 0;           // hit line: byte offset of the hit

    int16_t GetOpen() const { return int16_t(uint16_t(uint32_t(m_lLine))); }
    void SetOpen(int16_t f) { m_lLine = int32_t((uint32_t(m_lLine) & 0xFFFF0000u) | uint16_t(f)); }
    int16_t GetSort() const { return int16_t(uint16_t(uint32_t(m_lPos))); }
    void SetSort(int16_t n) { m_lPos = int32_t((uint32_t(m_lPos) & 0xFFFF0000u) | uint16_t(n)); }

    // 0 hit line, 1 program, 2 system, 3 document, 4 other file, 5 path.
    int GetEntryType() const;
    // ENTRY_LINE, ENTRY_PATH, or ENTRY_OTHER for a file of any kind: for the
    // callers that tell only these apart.
    int GetRowKind() const;
    // Picture index: 0 for a hit line, else 2t - 1 closed and 2t open.
    int GetEntryTypeOfBmp() const;
    // Copies the source's contents into this slot's own objects (attribute,
    // time, size, path string, line string, m_lLine, m_lPos); never takes
    // the source's pointers. Both entries must have their objects.
    CListEntry& operator=(const CListEntry& src);
    CListEntry() = default;
    CListEntry(const CListEntry&) = delete;
};

class CListEntryArray : public CObject {
public:
    CListEntryArray();
    ~CListEntryArray() override;
    CListEntryArray(const CListEntryArray&) = delete;
    CListEntryArray& operator=(const CListEntryArray&) = delete;

    void Initialize();
    void DeleteContent();
    // Makes n rows available (all slots are built at the first growth);
    // false beyond 3,328 rows or when memory runs out.
    BOOL FExpandEntry(uint16_t n);

    // Ranks path rows (and with fFiles the file rows of each path) by the
    // sort key; false when interrupted by Esc (ranks so far are kept).
    BOOL FMakeSortIndexOfPath(int fFiles);
    BOOL FMakeSortIndexOfFile(uint16_t nPath);
    int CompareFileEntry(int i, int j) const;

    // Row of the path of rank n (storage order when unsorted), or -1.
    int GetPathIndex(int n) const;
    // Row of the file of rank n under path row p, or -1.
    int GetFileIndexInPath(int p, int n) const;
    // Nearest path row (fPath) or file row before r; -1 when there is none.
    int ScanBeforeFileOrPath(int r, int fPath) const;
    int ScanAfterFileAndPath(int r) const;
    int ScanAfterPath(int r) const;
    // As above, counting the rows visible under the path when it is open.
    int ScanAfterPath(int r, int& nCount) const;
    void MarkeFOpenOfFiles(int fPathOpen, int fFileOpen);
    int GetTabOfEntry(int row) const;

    // The row text; *pTab gets the tab position in pixels (left alone when
    // the row has no tab, so the caller sets it to 0 first).
    // Where the parts of a hit line's text lie (byte offsets, -1 when the
    // part is not shown): the file name, the number in brackets (its
    // digits), and the line text.
    struct LineParts {
        int iNameEnd = -1;
        int iNumFrom = -1, iNumTo = -1;
        int iText = -1;
    };
    CDString GetEntryString(int row, CListDC* pDC, int* pTab, LineParts* pParts = nullptr);
    int GetTabPostion(CListDC* pDC, int c);
    void MakeCharWidthTbl(CListDC* pDC);
    static int MyGetTextExtentX(CListDC* pDC, const CDString& str);
    // The file name of a row (a hit line names its file). For a converted
    // text whose work file is gone the conversion is redone, and the new
    // chain replaces the row's line string.
    CDString GetFName(int row, int fNameOnly, LSTENT_TYPE kind);
    // The name a row shows: the display name, with the ordinal of each
    // archive member that is not the first of its name ("a.tar;notes.txt
    // (2)", taken from the work chain).
    CDString GetShownName(int row, int fNameOnly);

    // Reading refuses (CArchiveException badIndex) a table whose rows break
    // the order invariants; a row count it cannot hold throws CMemoryException.
    void Serialize(CArchive& ar);

    // Row access (no bounds beyond the slots built).
    CListEntry& Entry(int row) { return m_pEntries[row]; }
    const CListEntry& Entry(int row) const { return m_pEntries[row]; }
    uint16_t GetCount() const { return m_nCount; }
    void SetCount(uint16_t n) { m_nCount = n; }
    uint16_t GetAlloc() const { return m_nAlloc; }
    SORTTYPE GetSortType() const { return m_iSortType; }
    void SetSortType(SORTTYPE t) { m_iSortType = t; }
    int16_t GetDigitWidth() const { return m_cxDigit; }

    // True when the row is a path row in the strict sense the list uses:
    // its file object has a drive, a directory and no name.
    BOOL FIsPathRow(int row) const;

    CListEntry* m_pEntries;
    uint16_t m_nAlloc;
    uint16_t m_nCount;
    SORTTYPE m_iSortType;
    int16_t m_cxDigit;

private:
    // The order invariants of a table read from a file.
    BOOL FCheckOrder() const;
};
