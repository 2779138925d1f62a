// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/findstate.h"

#include <cstdio>
#include <cstring>
#include <string>
#include "platform/dostime.h"
#include "platform/profile.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "search/greppat.h"
#include "text/dbcs.h"
#include "text/message.h"

CFindDlg* vpFindDlg = nullptr;

namespace {

const char kProfile[] = "KORVEL.INI";
const char kOption[] = "FindOption";
const char kFindDlg[] = "FindDlg";

std::string Lower(const std::string& s) {
    std::string r = s;
    MbsLower(r.data());
    return r;
}

// Reads up to `count` numbers: digits accumulate, any other byte moves on to
// the next number; what follows the last one is ignored. Missing ones are 0.
void ReadNumbers(const char* psz, int* out, int count) {
    // Zeroing comes before the null test, so a null text also yields defined numbers.
    for (int i = 0; i < count; ++i) out[i] = 0;
    if (!psz) return;
    int k = 0;
    for (const char* p = psz; *p && k < count; ++p) {
        if (*p >= '0' && *p <= '9') {
            // Values beyond any calendar field stop growing instead of overflowing.
            if (out[k] < 100000) out[k] = out[k] * 10 + (*p - '0');
        } else {
            // Two separators in a row leave a 0 between them: "95//9" reads as 95, 0, 9.
            ++k;
        }
    }
}

struct tm LocalTm(time_t t) {
    struct tm tmv {};
    localtime_r(&t, &tmv);
    return tmv;
}

} // namespace

// ================================================================ CFileSpecDlg

CFileSpecDlg::CFileSpecDlg() { ReadWriteProfile(1); }

CFileSpecDlg::~CFileSpecDlg() {
    // The backup made by BeginEdit has m_fProfile false; otherwise dropping it would write the
    // flags from before the edit into the profile.
    if (m_fProfile) ReadWriteProfile(0);
}

// m_fProfile and m_pBackup must stay out of this copy. The backup would otherwise start writing
// the profile, and CancelEdit would disturb the very object it is copying from.
CFileSpecDlg& CFileSpecDlg::operator=(const CFileSpecDlg& src) {
    if (this == &src) return *this;
    m_iDateMode = src.m_iDateMode;
    m_timeFrom = src.m_timeFrom;
    m_timeTo = src.m_timeTo;
    m_fHideFile = src.m_fHideFile;
    m_fOtherFile = src.m_fOtherFile;
    m_fProgFile = src.m_fProgFile;
    m_fDocFile = src.m_fDocFile;
    m_fSysFile = src.m_fSysFile;
    m_strFromDate = src.m_strFromDate;
    m_strFromTime = src.m_strFromTime;
    m_strToDate = src.m_strToDate;
    m_strToTime = src.m_strToTime;
    return *this;
}

void CFileSpecDlg::ReadWriteProfile(int fRead) {
    struct Key { const char* name; int16_t* field; int def; };
    const Key keys[] = {
        {"fSysFile", &m_fSysFile, 0},   {"fHideFile", &m_fHideFile, 0}, {"fProgFile", &m_fProgFile, 0},
        {"fDocFile", &m_fDocFile, 1},   {"fOtherFile", &m_fOtherFile, 1},
    };
    for (const Key& k : keys) {
        if (fRead)
            *k.field = (int16_t)m_profile.GetInt(kProfile, kOption, k.name, k.def);
        else
            m_profile.WriteInt(kProfile, kOption, k.name, *k.field);
    }
}

// With the default flags, document and other, the result is 0x08 | 0x10 = 0x18. A result of 0
// means that no kind is chosen, which CheckConfirm refuses.
WORD CFileSpecDlg::GetIAttr() const {
    WORD w = 0;
    if (m_fSysFile) w |= 0x01;
    if (m_fHideFile) w |= 0x02;
    if (m_fProgFile) w |= 0x04;
    if (m_fDocFile) w |= 0x08;
    if (m_fOtherFile) w |= 0x10;
    return w;
}

void CFileSpecDlg::BeginEdit() {
    m_pBackup.reset(new CFileSpecDlg(NoProfile{}));
    *m_pBackup = *this;
}

void CFileSpecDlg::CancelEdit() {
    if (m_pBackup) *this = *m_pBackup;
    m_pBackup.reset();
}

// A year missing from the text arrives here as 0 and becomes 2000.
int CFileSpecDlg::CompleteYear(int year) {
    if (year >= 100) return year;
    return year < 69 ? 2000 + year : 1900 + year;
}

CString CFileSpecDlg::DateText(time_t t) {
    struct tm tmv = LocalTm(t);
    char buf[32];
    std::strftime(buf, sizeof buf, "%y/%m/%d", &tmv);
    return CString(buf);
}

// A time text without a date has no effect, since the date is tested first. "95/7/9" with an empty
// time gives 1995-07-09 00:00 as a start and 23:59 as an end; a time of "9" means 9:00, because
// the missing minutes read as 0.
TIME32 CFileSpecDlg::TimeFromTexts(const char* pszDate, const char* pszTime, BOOL fEnd) {
    if (!pszDate || !*pszDate) return 0;
    int ymd[3];
    ReadNumbers(pszDate, ymd, 3);
    int hm[2];
    if (pszTime && *pszTime) {
        ReadNumbers(pszTime, hm, 2);
    } else {
        hm[0] = fEnd ? 23 : 0;
        hm[1] = fEnd ? 59 : 0;
    }
    TIME32 t = MakeLocalTime(CompleteYear(ymd[0]), ymd[1], ymd[2], hm[0], hm[1], 0);
    // A text that gives no representable time sets no limit at that end.
    return t == -1 ? 0 : t;
}

BOOL CFileSpecDlg::FDateText(const char* pszDate) {
    if (!pszDate || !*pszDate) return FALSE;
    int ymd[3];
    ReadNumbers(pszDate, ymd, 3);
    return ymd[1] >= 1 && ymd[1] <= 12 && ymd[2] >= 1 && ymd[2] <= 31;
}

void CFileSpecDlg::PrepareTexts(time_t now) {
    // One time that is set is enough to keep both ends, so a window open at one side survives the
    // next showing. After a confirm with DATE_NONE both are 0, and today is filled in again.
    if (m_timeFrom != 0 || m_timeTo != 0) return;
    m_timeFrom = m_timeTo = (TIME32)now;
    m_strFromDate = DateText(now);
    m_strFromTime = "00:00";
    m_strToDate = DateText(now);
    m_strToTime = "23:59";
}

void CFileSpecDlg::TimesFromTexts() {
    if (m_iDateMode == DATE_NONE) {
        m_timeFrom = m_timeTo = 0;
        return;
    }
    m_timeFrom = TimeFromTexts(m_strFromDate, m_strFromTime, FALSE);
    m_timeTo = TimeFromTexts(m_strToDate, m_strToTime, TRUE);
}

// The times stored here are only the given moments. The whole-day limits stand in the texts and
// take effect when TimesFromTexts reads them, as FConfirm does.
void CFileSpecDlg::SetPreset(time_t from, time_t to, int16_t mode) {
    TimesFromTexts();
    m_timeFrom = (TIME32)from;
    m_timeTo = (TIME32)to;
    m_strFromDate = DateText(from);
    m_strFromTime = "00:00";
    m_strToDate = DateText(to);
    m_strToTime = "23:59";
    m_iDateMode = mode;
}

void CFileSpecDlg::SetToday(time_t now) { SetPreset(now, now, DATE_TODAY); }

void CFileSpecDlg::SetYesterday(time_t now) { SetPreset(now - 86400, now - 86400, DATE_YESTERDAY); }

void CFileSpecDlg::SetThisWeek(time_t now) {
    struct tm tmv = LocalTm(now);
    // tm_wday counts from Sunday as 0, so a Wednesday goes back 3 * 86400 = 259200 seconds, and on
    // a Sunday both ends are the same day.
    SetPreset(now - (time_t)tmv.tm_wday * 86400, now, DATE_THISWEEK);
}

UINT CFileSpecDlg::CheckConfirm(time_t now) const {
    if (GetIAttr() == 0) return IDS_NO_FILE_KIND;
    if (m_iDateMode == DATE_ANY) {
        if (now < (time_t)m_timeFrom) return IDS_DATE_AFTER_NOW;
        if (m_timeFrom == 0 && m_timeTo != 0) return IDS_DATE_MISSING;
    }
    return 0;
}

BOOL CFileSpecDlg::FConfirm(time_t now) {
    TimesFromTexts();
    UINT id = CheckConfirm(now);
    if (id) {
        Message(id, MB_OK | MB_ICONINFORMATION);
        // The backup is kept on refusal, so a later cancel can still restore the old values.
        return FALSE;
    }
    m_pBackup.reset();
    return TRUE;
}

// ================================================================ CFindDlg

CFindDlg::CFindDlg() {
    m_FindSpec.m_chSep = ';';
    m_iStrSpec = -1;
    m_fMetaChars = 0;
    ReadWriteProfile(1);
    m_iHitPos = 1;
    m_fHitLine = 1;
}

CFindDlg::~CFindDlg() { ReadWriteProfile(0); }

const char* CFindDlg::NarrowMarker() {
    const char* p = LoadStringRes(IDS_NARROW_MARKER);
    return p ? p : "";
}

BOOL CFindDlg::FIsNarrowMarker(const char* psz) {
    // The test for an empty text matters when string 637 cannot be loaded: NarrowMarker then gives
    // "", and an empty area would otherwise pass for the marker.
    return psz && *psz && std::strcmp(psz, NarrowMarker()) == 0;
}

void CFindDlg::ReadHistory(History h, const char* prefix, bool fLower) {
    int slot = 0;
    for (int k = 0; k < HISTORY_SIZE; ++k) m_aHistory[h][k].Empty();
    for (int k = 0; k < HISTORY_SIZE; ++k) {
        char key[32];
        std::snprintf(key, sizeof key, "%s%d", prefix, k);
        std::string v = m_profile.GetString(kProfile, kFindDlg, key, "");
        if (v.empty()) continue;
        m_aHistory[h][slot++] = fLower ? Lower(v) : v;
    }
}

bool CFindDlg::WriteHistory(History h, const char* prefix) {
    int n = 0;
    bool ok = true;
    for (int k = 0; k < HISTORY_SIZE; ++k) {
        if (m_aHistory[h][k].IsEmpty()) continue;
        char key[32];
        std::snprintf(key, sizeof key, "%s%d", prefix, n++);
        ok = m_profile.WriteString(kProfile, kFindDlg, key, m_aHistory[h][k]) && ok;
    }
    return ok;
}

void CFindDlg::ReadWriteProfile(int fRead) {
    if (fRead) {
        m_fSubDir = (int16_t)m_profile.GetInt(kProfile, kFindDlg, "fSubDir", 1);
        m_fArc = 0;
        m_fMetaChars = (int16_t)m_profile.GetInt(kProfile, kFindDlg, "fMetaChars", 0);

        ReadHistory(HIST_STR, "Str", false);
        m_strKeyword = m_aHistory[HIST_STR][0].c_str();

        ReadHistory(HIST_FILE, "File", true);
        m_strFile = m_aHistory[HIST_FILE][0].IsEmpty() ? "*.txt" : m_aHistory[HIST_FILE][0].c_str();

        // Areas keep their case: folders may differ only in case.
        ReadHistory(HIST_PATH, "Path", false);
        if (m_aHistory[HIST_PATH][0].IsEmpty()) {
            CDString cur = GetCurrentPath((char)0xFF);
            std::string s = cur.Data();
            if (!s.empty() && s.back() != '\\') s += '\\';
            m_aHistory[HIST_PATH][0] = s;
        }
        m_strPath = m_aHistory[HIST_PATH][0].c_str();
        return;
    }

    // Only the keys changed since they were read are written, so any of
    // them may be the one that shows the profile cannot be saved.
    for (;;) {
        bool ok = m_profile.WriteInt(kProfile, kFindDlg, "fSubDir", m_fSubDir);
        ok = m_profile.WriteInt(kProfile, kFindDlg, "fArc", m_fArc) && ok;
        ok = m_profile.WriteInt(kProfile, kFindDlg, "fMetaChars", m_fMetaChars) && ok;
        ok = WriteHistory(HIST_STR, "Str") && ok;
        ok = WriteHistory(HIST_FILE, "File") && ok;
        ok = WriteHistory(HIST_PATH, "Path") && ok;
        if (ok) return;
        int r = BeepMessage(IDS_SETTINGS_UNSAVED, MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION, TRUE, TRUE, FALSE);
        if (r != IDRETRY) return;
    }
}

void CFindDlg::AddHistory(History h, const char* psz) {
    if (!psz || !*psz) return;
    if (h == HIST_PATH && FIsNarrowMarker(psz)) return;
    CString* slots = m_aHistory[h];
    int found = -1;
    for (int i = 0; i < HISTORY_SIZE; ++i) {
        if (slots[i] == psz) {
            found = i;
            break;
        }
    }
    if (found == 0) return;
    // Moves a known text to the front, or drops the oldest entry for a new one. With A, B, C in
    // the first slots, adding C shifts A and B down and gives C, A, B; adding an unknown D shifts
    // all slots and loses the one at index 20.
    int removed = found < 0 ? HISTORY_SIZE - 1 : found;
    for (int i = removed; i > 0; --i) slots[i] = slots[i - 1];
    slots[0] = psz;
}

void CFindDlg::AddFindStrSpec(const char* psz) { AddHistory(HIST_STR, psz); }

void CFindDlg::AddFindFileSpec(const char* psz) {
    // AddFindSpecs passes m_strFile itself, so the text is copied before that member is assigned.
    // A null or empty text leaves the history alone but still clears the current pattern text.
    CDString text(psz ? psz : "");
    AddHistory(HIST_FILE, text);
    m_strFile = text;
}

void CFindDlg::AddFindPathSpec(const char* psz) { AddHistory(HIST_PATH, psz); }

void CFindDlg::AddFindSpecs() {
    AddFindStrSpec(m_strKeyword);
    AddFindFileSpec(m_strFile);
    AddFindPathSpec(m_strPath);
}

UINT CFindDlg::CheckTexts(const char* pszKeyword, const char* pszFile, const char* pszPath) {
    for (const char* psz : {pszKeyword, pszFile, pszPath})
        if (psz && std::strlen(psz) >= MAX_TEXT_BYTES) return IDS_TEXT_TOO_LONG;
    if (pszKeyword && MbsLen(pszKeyword) > MAX_KEYWORD_CHARS) return IDS_KEYWORD_TOO_LONG;
    return 0;
}

UINT CFindDlg::CheckArea() const {
    if (FIsNarrowMarker(m_strPath) || m_Path.m_strPath.IsEmpty()) return 0;
    return CheckPath(m_Path.m_strPath.Data()) ? 0u : UINT(IDS_AREA_MISSING);
}

BOOL CFindDlg::FGoFind() {
    // -1: no method was chosen in this showing; the one in effect stays.
    if (m_iStrSpec >= 0) m_StrSpec.m_iSel = m_iStrSpec;
    return FValidFindSpec();
}

BOOL CFindDlg::FValidFindSpec() {
    m_fNoKeyword = m_strKeyword.IsEmpty() ? 1 : 0;
    if (!m_fNoKeyword && m_fMetaChars) {
        // Leaving here keeps the previous m_FindSpec and m_Path, though m_fNoKeyword already
        // follows the new keyword. An empty keyword is never compiled.
        if (!vpKeyOutLogic || !vpKeyOutLogic->Initialize(m_strKeyword)) return 0;
    }
    if (m_strFile.IsEmpty()) m_strFile = "*.*";
    // Only the search definition is lowered; m_strFile keeps the case the user typed.
    m_FindSpec = Lower(m_strFile.Data()).c_str();
    if (FIsNarrowMarker(m_strPath))
        m_Path = "";
    else
        m_Path = m_strPath.Data(); // its true case: folders may differ only in case
    return 1;
}

int CFindDlg::GetNarrowState(BOOL fResultsEmpty) const {
    if (fResultsEmpty) return -1;
    return FIsNarrowMarker(m_strPath) ? 1 : 0;
}

void CFindDlg::SetAreaText(const char* psz) {
    if (FIsNarrowMarker(psz))
        m_strPath = psz;
    else
        m_strPath = psz ? psz : "";
}

void CFindDlg::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_strKeyword;
        ar << static_cast<const CDString&>(m_FindSpec);
        m_Path.Serialize(ar);
        ar << m_fSubDir << m_fNoKeyword << m_fArc;
        return;
    }
    // Everything is read into locals first, in the order the storing branch writes it, so the
    // members change only after the last field has been read. The archive flag has to be read too,
    // to keep the position in the stream right.
    CDString keyword, spec;
    ar >> keyword;
    ar >> spec;
    CDFile path;
    path.Serialize(ar);
    int16_t fSubDir, fNoKeyword, fArc;
    ar >> fSubDir >> fNoKeyword >> fArc;
    (void)fArc; // archive search is never restored
    m_strKeyword = keyword;
    m_FindSpec = spec;
    m_Path = path;
    m_fSubDir = fSubDir;
    m_fNoKeyword = fNoKeyword;
    m_fArc = 0;
    m_strFile = spec;
    // A narrowed search is stored with an empty path, because FValidFindSpec clears m_Path for the
    // marker; here the empty path becomes the marker again.
    m_strPath = path.m_strPath.IsEmpty() ? CDString(NarrowMarker()) : path.m_strPath;
    // Must follow the assignments above, since it enters the current texts. AddHistory keeps the
    // marker out of the area history.
    AddFindSpecs();
}
