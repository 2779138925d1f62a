// SPDX-License-Identifier: GPL-3.0-or-later
// CFindList: the result list. It receives files and hit lines from the
// search run and the grep engine, stores them in the result table, lists
// those the display options let through (tree, list, by path, by file),
// keeps the four counters shown in the status bar, folds and unfolds path
// and file rows, re-sorts, and clears itself for a new search. Under keyword
// logic the rows of a file stay pending at the end of the table until its
// verdict is known. It embeds the search log. One instance lives with the
// document; the global vpFindList points at it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include "platform/archive.h"
#include "platform/dosfind.h"
#include "platform/types.h"
#include "results/dbmpstr.h"
#include "results/dfileexp.h"
#include "results/findlog.h"
#include "results/hitmarks.h"
#include "results/listent.h"
#include "results/statuspanes.h"
#include "text/dstring.h"

class CFindList : public CDBmpStrList {
public:
    CFindList();
    ~CFindList() override;

    // --- called by the search run; each returns nonzero to go on and 0 to
    // stop the search. `logic` is a ReturnLogic value: 1 (RL_TRUE) lists the
    // rows at once, anything else keeps them pending. A file row comes after
    // its path row while the run's path is pending (fNewPath, the run's
    // flag); its hit lines follow it in ascending order of offsets, then its
    // verdict: with 1 the pending rows are listed, otherwise dropped.
    // pszFullPath is the file's full DOS path; pLineText the line's text
    // (NUL-terminated, may be null).
    BOOL FAddFileEntry(const char* pszFullPath, const FIND_DATA& fd, BOOL& fNewPath, int logic);
    // A file row given as its directory (with backslash), its name (for a
    // text out of an archive the display chain archive;member) and its line
    // string (the work-file chain; empty for a plain file).
    BOOL FAddFileEntry(const char* pszDir, int nDir, const char* pszName, const char* pszLine, const FIND_DATA& fd,
                       BOOL& fNewPath, int logic);
    BOOL FAddLineEntry(const char* pszFullPath, int32_t lPos, int32_t lLine, const char* pLineText, int logic);
    BOOL FAddListFromTempList(BOOL& fNewPath, int logic);

    // A file's turn in the run, in walk order: BeginFile as it comes (the
    // file counts as searched), EndFile once it is searched to its end
    // (opened, read whole, its verdict given). EndFile tells the hook of the
    // files not listed when no file row was listed since BeginFile. Its
    // forms name the file as the two FAddFileEntry do.
    void BeginFile() {
        ++m_nScanned;
        m_nFilesAtTurn = m_nFiles;
    }
    void EndFile(const char* pszFullPath, const FIND_DATA& fd);
    void EndFile(const char* pszDir, int nDir, const char* pszName, const FIND_DATA& fd) {
        if (m_fnUnlisted && m_nFiles == m_nFilesAtTurn) m_fnUnlisted(pszDir, nDir, pszName, fd);
    }
    // A file searched to its end whose rows were not listed (it holds no
    // hit, or its verdict was false): its directory (with backslash, nDir
    // bytes), its name as its file row would hold it (for a text out of an
    // archive the display chain archive;member) and its record. The command
    // line sets it for grep's -c and -L; unset, a file's turn costs a test.
    using UnlistedFileFn = std::function<void(const char* pszDir, int nDir, const char* pszName, const FIND_DATA& fd)>;
    void SetUnlistedFileHook(UnlistedFileFn fn) { m_fnUnlisted = std::move(fn); }

    // Removes the newest pending row.
    void DeleteLastOneOfList();
    // Empty list and table, then ResetList.
    void ResetContent() override;

    // --- called by the view and the document.
    void SortList(SORTTYPE type);
    // Folds everything into paths (fToPath) or into files.
    void ListInPathOrFile(int fToPath);
    // Rebuilds the visible list from the table under the current options.
    void ResetViewString();
    // Enter, line feed, space (fSpace) or a double click on the selection;
    // fNotCtrl is 1 when Ctrl is up, fShift 1 when Shift is down.
    void EnterListItem(int fNotCtrl, int fSpace, int fShift = 0);
    // Opening a row (command 107 / 108); carried out by the hook the
    // desktop sets. FAbleOpenDoc: a row is selected and it is not a path.
    virtual void OpenDocument(int fEditor);
    BOOL FAbleOpenDoc() const;
    void SetOpenDocumentHook(std::function<void(CFindList&, int fEditor)> fn) { m_fnOpen = std::move(fn); }

    // Counters, table, then the log text. Reading starts with ResetContent
    // and shows the counters.
    void Serialize(CArchive& ar) override;

    // --- lower-level operations.
    BOOL AddString();
    BOOL AddStringToMemOnly();
    BOOL AddStringToLstBoxOnly(int row);
    int AddString(const CListEntry* pEntry) override;
    int AddStringToMemOnly(const CListEntry* pEntry);
    // Appends (fAdd, filtered) or inserts at pos (unfiltered) one table row;
    // the list position, VIEW_HIDDEN when the filter hides the row, or a
    // negative list error.
    static constexpr int VIEW_HIDDEN = 0x7FFFFFFF;
    int ViewString(int row, int fAdd, int pos = -1);
    void ResetList();
    // True when path and line equal those of the last hit offered; then
    // remembers the new ones.
    BOOL FMachBefor(const char* pszPath, int32_t lLine);

    // Shows the four counters in panes 1 to 4.
    void ShowCounters();
    // "%d paths - %d files - %d lines" in pane 0.
    void ShowSummary();

    CFindLog& GetLog() { return m_FindLog; }

    // Where the matches of the hit lines to come are noted (not owned);
    // null, the default, notes nothing.
    void SetHitMarks(CHitMarks* pMarks) { m_pMarks = pMarks; }
    CHitMarks* HitMarks() const { return m_pMarks; }

    // --- a result that is printed as it comes (the command line).
    // Rows let go of once printed: when the table is full, fn is asked to
    // take every listed row; when it answers true the table keeps only the
    // pending rows and the path and file rows they belong under, the list
    // control is emptied, and the search goes on. Without it a full table
    // ends the search with message 629, as in the window.
    void SetReleaseHook(std::function<bool()> fn) { m_fnRelease = std::move(fn); }
    // Limits the owner sets in place of the display option iMaxLines: hit
    // lines listed and rows held (path, file and hit rows, as the table
    // counts them), -1 for none. Reaching one ends the search without a
    // message.
    void SetOwnLimits(int64_t nLines, int64_t nRows);
    // Whether a limit the owner did not set cut the result: the table was
    // full (629) or the display option's hit-line limit was reached (654).
    BOOL FCut() const { return m_fCut; }
    // Rows ever appended to the table (it goes on counting when rows are
    // let go of), so that a caller can tell whether a call added one.
    uint64_t RowsAppended() const { return m_nAppended; }

    int32_t m_lLastLine = -1;
    CDString m_strLastPath;
    CListEntry m_entry;      // staging row
    int16_t m_iViewState = 0;
    BOOL m_fFromTemp = FALSE;
    uint16_t m_nTemp = 0;    // pending rows at the end of the table
    CDFile m_fileDoc;        // "readme.txt" after reset
    CFindLog m_FindLog;
    int32_t m_nScanned = 0;  // files searched (pane 4)
    int32_t m_nPaths = 0;    // path rows listed (pane 1)
    int32_t m_nFiles = 0;    // file rows listed (pane 2)
    int32_t m_nLines = 0;    // hit lines listed (pane 3)
    int32_t m_nFilesAtTurn = 0; // m_nFiles as the current file's turn came

private:
    void ShowCount(int pane, const char* fmt, int32_t n);
    // The hit-line limit: FALSE (with message 654) once it is passed.
    BOOL FPassLineLimit();
    // After an item was listed: repaint it at once, or scroll to it.
    void ShowNewLastItem(BOOL fHadUpdate);
    // A new table row holding a copy of the entry; its number, or
    // LB_ERRSPACE (with message 629) when the table is full.
    int AppendRow(const CListEntry* pEntry);
    // Lets go of the listed rows that no row to come needs, once the owner
    // has taken them; false when none could go.
    BOOL FReleaseListedRows();
    // Lists one table row (limit check, ViewString, repaint hint).
    BOOL ListRow(int row, BOOL fCheckLimit);
    // Inserts the visible rows among [first, end) of one path's rows in rank
    // order below list position pos; returns the number of rows of the kind
    // counted (files with fCountFiles, else hit lines) and advances pos.
    int InsertRowsOfPath(int pathRow, int& pos, BOOL fCountFiles, BOOL* pfError);
    BOOL FRowVisibleInOpenParent(int row, int16_t& state) const;

    CDFileExp m_entryFile;
    CDString m_entryLine;
    std::function<void(CFindList&, int)> m_fnOpen;
    UnlistedFileFn m_fnUnlisted;
    CHitMarks* m_pMarks = nullptr;
    std::function<bool()> m_fnRelease;
    BOOL m_fOwnLimits = FALSE;
    int64_t m_lOwnLines = -1, m_lOwnRows = -1;
    BOOL m_fCut = FALSE;
    uint64_t m_nAppended = 0;
    int64_t m_nReleased = 0; // rows let go of in this search
};

extern CFindList* vpFindList;
