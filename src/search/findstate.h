// SPDX-License-Identifier: GPL-3.0-or-later
// The search state behind the find dialog and the file condition dialog,
// without any window: what the user last asked for (keyword, patterns, area,
// flags), the three histories of 21 entries, the file conditions (kinds and
// date window), validation, the profile sections and the tag-file fields.
// The desktop's dialog windows edit these objects through their data
// transfer; the search run, the tag file and the command line read them.
// One CFindDlg lives for the whole run of the program (vpFindDlg).
#pragma once
#include <ctime>
#include <memory>
#include "files/dfile.h"
#include "platform/archive.h"
#include "platform/profile.h"
#include "platform/pstring.h"
#include "platform/types.h"
#include "search/strspec.h"
#include "text/dstring.h"

// The file conditions of a search: which kinds of files take part and an
// optional window of modification dates, set by a preset or typed as dates
// and times. The kind flags persist in "FindOption"; the date condition
// lasts for the run of the program.
class CFileSpecDlg {
public:
    // Date condition modes (radio buttons in this order).
    enum { DATE_NONE = 0, DATE_TODAY = 1, DATE_YESTERDAY = 2, DATE_THISWEEK = 3, DATE_ANY = 4 };

    CFileSpecDlg();   // reads the kind flags
    ~CFileSpecDlg();  // writes them
    // Copies date mode, times, kind flags and texts (not the backup).
    CFileSpecDlg& operator=(const CFileSpecDlg& src);
    CFileSpecDlg(const CFileSpecDlg&) = delete;

    // Nonzero reads the five kind keys of "FindOption", zero writes them.
    void ReadWriteProfile(int fRead);

    // Attribute classes: 0x01 system, 0x02 hidden, 0x04 program,
    // 0x08 document, 0x10 other.
    WORD GetIAttr() const;
    // The date window in effect; 0 without a date condition.
    TIME32 GetFromTime() const { return m_iDateMode ? m_timeFrom : 0; }
    TIME32 GetGoTime() const { return m_iDateMode ? m_timeTo : 0; }

    // --- what the dialog window does around its controls
    // Opening: keeps a copy to restore on cancel.
    void BeginEdit();
    // Before the fields go to the controls: with no times at all, both
    // become `now` and the texts today 00:00 to today 23:59.
    void PrepareTexts(time_t now);
    // After the fields came from the controls: the times from the texts
    // (both 0 without a date condition).
    void TimesFromTexts();
    // Presets: the times and texts of today, yesterday or this week (from
    // the last Sunday), and the mode.
    void SetToday(time_t now);
    void SetYesterday(time_t now);
    void SetThisWeek(time_t now);
    // A date or time field was edited: the typed window is in force.
    void OnChangeTimeCtr() { m_iDateMode = DATE_ANY; }
    // The message id that keeps the dialog open on OK (632 no kind,
    // 651 start in the future, 652 start missing), or 0.
    UINT CheckConfirm(time_t now) const;
    // OK: shows the message of CheckConfirm and answers FALSE, or drops
    // the backup and answers TRUE.
    BOOL FConfirm(time_t now);
    // Cancel: the values taken at BeginEdit come back.
    void CancelEdit();

    // Reads a date text ("95/07/09", "1995-7-9") and a time text ("9:05");
    // an empty time is 00:00, or 23:59 for the end. 0 for an empty date.
    static TIME32 TimeFromTexts(const char* pszDate, const char* pszTime, BOOL fEnd);
    // The date text read as TimeFromTexts reads it (digits make a number,
    // any other byte goes on to the next: "95/07/09", "1995.7.9") gives a
    // calendar date: a month from 1 to 12 and a day from 1 to 31.
    static BOOL FDateText(const char* pszDate);
    // Completes a year as POSIX does for two digits: 69-99 are 1969-1999,
    // 0-68 are 2000-2068; 100 and more are taken as written.
    static int CompleteYear(int year);
    // "%y/%m/%d" of a time.
    static CString DateText(time_t t);

    int16_t m_iDateMode = 0;
    TIME32 m_timeFrom = 0;
    TIME32 m_timeTo = 0;
    int16_t m_fHideFile = 0;
    int16_t m_fOtherFile = 1;
    int16_t m_fProgFile = 0;
    int16_t m_fDocFile = 1;
    int16_t m_fSysFile = 0;
    CString m_strFromDate, m_strFromTime, m_strToDate, m_strToTime;
    std::unique_ptr<CFileSpecDlg> m_pBackup;

private:
    // A copy for the backup: no profile reading or writing.
    struct NoProfile {};
    explicit CFileSpecDlg(NoProfile) : m_fProfile(false) {}
    void SetPreset(time_t from, time_t to, int16_t mode);
    bool m_fProfile = true;
    CProfileBaseline m_profile; // what was read: only changed keys are written
};

// The search definition and the find dialog's histories.
class CFindDlg {
public:
    enum { HISTORY_SIZE = 21 };
    // The keyword field takes this many characters (a double-byte character
    // counts once); every text field stays below MAX_TEXT_BYTES bytes, the
    // string's limit.
    enum { MAX_KEYWORD_CHARS = 255, MAX_TEXT_BYTES = 0xFFFE };
    enum History { HIST_STR = 0, HIST_FILE = 1, HIST_PATH = 2 };

    // Builds the file conditions and search methods (which read their own
    // profile data), then reads "FindDlg".
    CFindDlg();
    // Writes "FindDlg"; the owners of the other sections write theirs.
    ~CFindDlg();
    CFindDlg(const CFindDlg&) = delete;
    CFindDlg& operator=(const CFindDlg&) = delete;

    void ReadWriteProfile(int fRead);

    // Enters keyword, pattern text and area into the histories.
    void AddFindSpecs();
    void AddFindStrSpec(const char* psz);
    // Also makes the text the current pattern text.
    void AddFindFileSpec(const char* psz);
    void AddFindPathSpec(const char* psz);

    // The message id that refuses the typed keyword, pattern and area texts
    // (CP932) before they are taken (684 a keyword of more than
    // MAX_KEYWORD_CHARS characters, 683 a text of MAX_TEXT_BYTES bytes or
    // more), or 0.
    static UINT CheckTexts(const char* pszKeyword, const char* pszFile, const char* pszPath);
    // After FValidFindSpec: 663 when the area is a folder that is not there
    // (an area that is gone is refused rather than searched in vain), or 0.
    UINT CheckArea() const;

    // The search method chosen (m_iStrSpec, unless -1) becomes current, then
    // FValidFindSpec.
    BOOL FGoFind();
    // Turns the texts into the search definition; 0 keeps the dialog
    // open (the keyword does not compile).
    BOOL FValidFindSpec();

    // Tag files: keyword, patterns, area, then the subdirectory, no-keyword
    // and archive flags. Reading drops the archive flag and enters the
    // loaded texts into the histories.
    void Serialize(CArchive& ar);

    // The area dialog's narrowing state: -1 without results to narrow (its
    // switch disabled), 1 when the current area is the narrowing marker,
    // else 0.
    int GetNarrowState(BOOL fResultsEmpty) const;
    // The area chosen in the area dialog (a directory with backslash, or the
    // marker) becomes the current area text, in its own case (folders may
    // differ only in case).
    void SetAreaText(const char* psz);

    // The narrowing marker (string 637) and the test for it.
    static const char* NarrowMarker();
    static BOOL FIsNarrowMarker(const char* psz);

    // History slot access (most recent first; empty slots allowed).
    const CString& GetHistory(History h, int i) const { return m_aHistory[h][i]; }
    CString& HistorySlot(History h, int i) { return m_aHistory[h][i]; }

    CFileSpecDlg m_FileSpecDlg;
    CStrSpec m_StrSpec;
    CDFileSpec m_FindSpec{"", ';'};
    CDFile m_Path;
    int16_t m_iHitPos = 1;
    int16_t m_fHitLine = 1;
    int16_t m_fNoDropFill = 0;
    int16_t m_fMetaChars = 0;
    CDString m_strKeyword;
    CDString m_strFile;
    CDString m_strPath;
    int16_t m_fSubDir = 1;
    int16_t m_iStrSpec = -1;
    int16_t m_fArc = 0;
    int16_t m_fNoKeyword = 0;

private:
    void AddHistory(History h, const char* psz);
    void ReadHistory(History h, const char* prefix, bool fLower);
    bool WriteHistory(History h, const char* prefix); // false when a key could not be written
    CString m_aHistory[3][HISTORY_SIZE];
    CProfileBaseline m_profile; // what was read: only changed keys are written
};

extern CFindDlg* vpFindDlg;
