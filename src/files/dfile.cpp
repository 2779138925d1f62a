// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/dfile.h"

#include <cstring>
#include <filesystem>
#include "platform/archive.h"
#include "platform/codepage.h"
#include "platform/dosmatch.h"
#include "platform/dostime.h"
#include "platform/drivemap.h"

namespace {

const BYTE NO_DRIVE = 0xFF;

// Byte offset of the last character of a text (walking from its start, so a
// trail byte is never taken for a character); -1 for an empty text.
int LastCharStart(const char* p, int len) {
    // For the bytes 83 5C, one character, the result is 0 and not 1, so EndsWithChar sees no
    // backslash at the end. A lead byte with nothing behind it counts as a single byte.
    int last = -1;
    for (int i = 0; i < len;) {
        last = i;
        i += (IsDBCSLeadByte((BYTE)p[i]) && i + 1 < len) ? 2 : 1;
    }
    return last;
}

// The last character of the text is the single byte ch.
bool EndsWithChar(const char* p, int len, char ch) {
    int last = LastCharStart(p, len);
    return last >= 0 && last == len - 1 && p[last] == ch;
}

// The byte behind one element of a pattern list: the separator ending it or
// the terminator.
const char* ElementEnd(const char* p, char chSep) {
    while (*p && *p != chSep) p += (IsDBCSLeadByte((BYTE)*p) && p[1]) ? 2 : 1;
    return p;
}

bool IsCatchAll(const char* p, const char* e) {
    return (e - p == 3 && std::memcmp(p, "*.*", 3) == 0) || (e - p == 1 && *p == '*');
}

} // namespace

// ---------------------------------------------------------------- CDFile

BOOL CDFile::Open(UINT nOpenFlags, CFileException* pError) {
    return CFile::Open(m_strPath, nOpenFlags, pError);
}

void CDFile::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << m_strPath;
    else
        ar >> m_strPath;
}

// A number from 0 to 25 or a letter is accepted; anything else leaves the path alone. With 3,
// "C:\a" becomes "D:\a", and so does "\a".
void CDFile::SetDrv(char chDrv) {
    char d = ToDrvName(chDrv);
    if ((BYTE)d == NO_DRIVE) return;
    if (m_strPath.Find((WORD)':') >= 0) {
        m_strPath.SetAt(0, (BYTE)d);
    } else {
        const char drive[3] = {d, ':', '\0'};
        m_strPath.InsertAt(0, drive);
    }
}

void CDFile::SetPath(const char* pszDir) {
    CDString name = GetName();
    CDString path(pszDir);
    // An empty directory gets no backslash, so the result is then the bare name.
    AddLastBackSlash(path);
    path += name;
    m_strPath = path;
}

void CDFile::SetName(const char* pszName) {
    // The new path is built in a copy, so pszName may point into the present m_strPath.
    CDString path = GetPath();
    path += pszName;
    m_strPath = path;
}

int CDFile::GetDrvLen() const { return m_strPath.Find((WORD)':') + 1; }

int CDFile::GetPathLen() const { return m_strPath.ReverseFind((WORD)'\\') + 1; }

char CDFile::GetDrvName() const {
    WORD ch = m_strPath.GetAt(0);
    if (m_strPath.GetAt(1) != ':' || ch > 0xFF) return (char)NO_DRIVE;
    return (char)ch;
}

char CDFile::GetDrvNum() const {
    char d = GetDrvName();
    return (BYTE)d == NO_DRIVE ? (char)NO_DRIVE : ToDrvNum(d);
}

CDString CDFile::GetPath() const { return m_strPath.Left(GetPathLen()); }

// For "C:\a\b.txt" the drive is 2 long and the path 5, giving "\a\"; a path part no longer than
// the drive gives an empty text.
CDString CDFile::GetDir() const {
    int nDrv = GetDrvLen();
    int nPath = GetPathLen();
    if (nPath <= nDrv) return CDString();
    return m_strPath.Mid(nDrv, nPath - nDrv);
}

CDString CDFile::GetPathName() const {
    CDString path = GetPath();
    RemoveLastBackSlash(path);
    return path;
}

CDString CDFile::GetAbsPath() const {
    if (FExistDrv() && FExistAbsDir()) return GetPath();
    return CDString();
}

CDString CDFile::GetName() const { return m_strPath.Mid(GetPathLen()); }

const char* CDFile::GetBufferExtention() const {
    const char* p = m_strPath.Data();
    const char* dot = std::strrchr(p, '.');
    return dot ? dot + 1 : p + m_strPath.GetLength();
}

BOOL CDFile::FExistDrv() const { return m_strPath.Find((WORD)':') >= 0; }

BOOL CDFile::FExistDir() const { return m_strPath.Find((WORD)'\\') >= 0; }

BOOL CDFile::FExistAbsDir() const {
    return m_strPath.GetAt(GetDrvLen()) == '\\';
}

BOOL CDFile::FExistName() const {
    const char* p = m_strPath.Data();
    int len = m_strPath.GetLength();
    return len > 0 && !EndsWithChar(p, len, '\\') && !EndsWithChar(p, len, ':');
}

BOOL CDFile::FExistFile() const {
    if (m_strPath.IsEmpty()) return FALSE;
    CFileStatus status;
    return CFile::GetStatus(m_strPath, status);
}

// Counts backslashes, the root's included: "C:\a\b.txt" gives 2.
int CDFile::CountSubDir() const {
    int n = 0;
    int cursor = 0;
    while (m_strPath.ScanFind(cursor, (WORD)'\\') >= 0) ++n;
    return n;
}

// ---------------------------------------------------------------- drives and paths

char ToDrvName(char ch) {
    BYTE b = (BYTE)ch;
    if (b <= 25) return (char)('A' + b);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) return ch;
    return (char)NO_DRIVE;
}

char ToDrvNum(char ch) {
    BYTE b = (BYTE)ch;
    if (b <= 25) return ch;
    if (b >= 'A' && b <= 'Z') return (char)(b - 'A');
    if (b >= 'a' && b <= 'z') return (char)(b - 'a');
    return (char)NO_DRIVE;
}

int GetCurrentDrive() { return GetCurDrive(); }

BOOL SetCurrentDrive(char chDrv) {
    char n = ToDrvNum(chDrv);
    if ((BYTE)n == NO_DRIVE) return FALSE;
    return SetCurDrive((BYTE)n) ? TRUE : FALSE;
}

CDString GetCurrentPath(char chDrv) {
    // 0xFF asks for the current drive; any other value that names no drive becomes 255 here and
    // ends in an empty text.
    int drive = (BYTE)chDrv == NO_DRIVE ? GetCurDrive() : (BYTE)ToDrvNum(chDrv);
    if (drive < 0 || drive > 25) return CDString();
    std::string dir;
    if (!GetCurDir(drive, dir) || dir.empty()) return CDString();
    CDString result(dir.c_str());
    AddLastBackSlash(result);
    return result;
}

BOOL SetCurrentPath(const char* pszPath) {
    CDFile file(pszPath);
    RemoveLastBackSlash(file.m_strPath);
    char n = file.GetDrvNum();
    if ((BYTE)n == NO_DRIVE) return FALSE;
    if (!SetCurDrive((BYTE)n)) return FALSE;
    return ChangeDir(file.m_strPath.Data()) ? TRUE : FALSE;
}

BOOL CheckPath(const char* pszPath) {
    // The working directory itself is kept, not its DOS name: it may lie on
    // no drive, and a failed change may already have switched drives.
    std::error_code ec;
    const std::filesystem::path saved = std::filesystem::current_path(ec);
    BOOL ok = SetCurrentPath(pszPath);
    if (!ec) std::filesystem::current_path(saved, ec);
    return ok;
}

void AddLastBackSlash(CString& str) {
    if (!str.IsEmpty() && !EndsWithChar(str.c_str(), str.GetLength(), '\\')) str += '\\';
}

void RemoveLastBackSlash(CString& str) {
    int len = str.GetLength();
    if (len == 0 || !EndsWithChar(str.c_str(), len, '\\')) return;
    // In "C:\" the backslash names the root and stays; "C:" alone would mean the drive's current
    // directory.
    if (len == 3 && str[1] == ':') return;
    str.str().pop_back();
}

void AddLastBackSlash(CDString& str) {
    if (!str.IsEmpty() && !EndsWithChar(str.Data(), str.GetLength(), '\\')) str += '\\';
}

void RemoveLastBackSlash(CDString& str) {
    int len = str.GetLength();
    if (len == 0 || !EndsWithChar(str.Data(), len, '\\')) return;
    if (len == 3 && str.Data()[1] == ':') return;
    str.FRemoveTail();
}

BOOL FValidChar(WORD wch) {
    if (wch > 0xFF) return TRUE;
    // strchr finds the terminator when asked for 0, so 0 is kept out of the search and counts as
    // valid.
    return (wch != 0 && std::strchr("\",./\\[];:=| ", (char)wch)) ? FALSE : TRUE;
}

BOOL FIsProgFile(const char* pszName) {
    if (!pszName) return FALSE;
    const char* dot = std::strrchr(pszName, '.');
    if (!dot) return FALSE;
    char ext[4] = {0, 0, 0, 0};
    // At most three characters are taken, so a longer extension is judged by its start:
    // "a.command" counts as COM.
    for (int i = 0; i < 3 && dot[1 + i]; ++i) {
        char c = dot[1 + i];
        ext[i] = (c >= 'a' && c <= 'z') ? (char)(c - ('a' - 'A')) : c;
    }
    return std::strcmp(ext, "EXE") == 0 || std::strcmp(ext, "COM") == 0 || std::strcmp(ext, "CMD") == 0;
}

const char* const szEXT_TYPE[4] = {"lzh", "zip", "arj", "doc"};

BOOL FIsArcExtention(const char* pszExt) {
    if (!pszExt) return FALSE;
    char low[4];
    size_t len = std::strlen(pszExt);
    if (len != 3) return FALSE;
    for (size_t i = 0; i < 3; ++i) {
        char c = pszExt[i];
        low[i] = (c >= 'A' && c <= 'Z') ? (char)(c + ('a' - 'A')) : c;
    }
    low[3] = '\0';
    // Stops before the fourth entry, "doc", which does not count as an archive here.
    for (int k = 0; k < 3; ++k)
        if (std::strcmp(low, szEXT_TYPE[k]) == 0) return TRUE;
    return FALSE;
}

// ---------------------------------------------------------------- CDFileSpec

int CDFileSpec::GetSize() const {
    if (IsEmpty()) return 0;
    int n = 1;
    // Each separator adds one, so a separator at the end counts an empty element: "a;" gives 2.
    for (const char* p = Data(); *(p = ElementEnd(p, m_chSep)); ++p) ++n;
    return n;
}

CDString CDFileSpec::GetString(int nIndex) const {
    CDString result;
    if (nIndex < 0) return result;
    const char* p = Data();
    for (int i = 0; i < nIndex; ++i) {
        p = ElementEnd(p, m_chSep);
        if (!*p) return result;
        ++p;
    }
    result.SetByteLengthString(p, (int)(ElementEnd(p, m_chSep) - p));
    return result;
}

// An index past the end appends instead. Otherwise the list is rebuilt through AddString, so an
// empty text removes the element, and a pattern that an earlier one already matches is dropped.
void CDFileSpec::SetString(int nIndex, const char* psz) {
    if (nIndex < 0) return;
    int nSize = GetSize();
    if (nIndex >= nSize) {
        AddString(psz);
        return;
    }
    CDFileSpec rebuilt("", m_chSep);
    for (int i = 0; i < nSize; ++i) {
        if (i == nIndex)
            rebuilt.AddString(psz);
        else
            rebuilt.AddString(GetString(i));
    }
    CDString::operator=(rebuilt);
}

void CDFileSpec::AddSpecString(const char* psz) {
    if (!psz) return;
    // Empty elements are passed over wherever they stand.
    for (const char* p = psz;;) {
        // The input is split at ';' whatever separator this list uses; AddString joins with
        // m_chSep.
        const char* e = ElementEnd(p, ';');
        if (e != p) {
            CDString element;
            element.SetByteLengthString(p, (int)(e - p));
            AddString(element);
        }
        if (!*e) break;
        p = e + 1;
    }
}

// With ';' as separator, "a;;b;" becomes "a;b". Patterns are not compared with each other here, so
// unlike AddString this keeps duplicates.
void CDFileSpec::DropEmptyElements() {
    std::string kept;
    for (const char* p = Data();;) {
        const char* e = ElementEnd(p, m_chSep);
        if (e != p) {
            if (!kept.empty()) kept += m_chSep;
            kept.append(p, (size_t)(e - p));
        }
        if (!*e) break;
        p = e + 1;
    }
    if (kept.size() != (size_t)GetLength()) CDString::operator=(kept.c_str());
}

void CDFileSpec::AddString(const char* pszPattern) {
    // An empty element would end every walk over the list and hide the
    // patterns behind it.
    if (!pszPattern || !*pszPattern) return;
    CDFile file(pszPattern);
    // The new pattern is itself matched as a name against the list: with "*.c" present, "a.c" is
    // not added.
    if (FMatchFileCollect(file) != 0) return;
    if (!IsEmpty()) *this += m_chSep;
    *this += pszPattern;
}

int CDFileSpec::FMatchFileCollect(const CDFile& file) const {
    return FMatchName(file.GetName());
}

// Returns 0 for no match, 1 for a specific pattern and 2 for a catch-all. The first matching
// element decides, so the order of the list matters.
int CDFileSpec::FMatchName(const char* pszName) const {
    if (!pszName) return 0;
    const char* p = Data();
    for (;;) {
        const char* e = ElementEnd(p, m_chSep);
        if (e != p && DosPatternMatch(p, e, pszName)) return IsCatchAll(p, e) ? 2 : 1;
        if (!*e) return 0;
        p = e + 1;
    }
}

// ---------------------------------------------------------------- CFileScan

BOOL CFileScan::FInitialize(WORD wClass, const char* pszSpec, TIME32 tmFrom, TIME32 tmTo, BOOL fNameOnly) {
    m_Attrs.m_wClass = fNameOnly ? 0 : wClass;
    m_Attrs.m_fDotNames = (wClass & CFindAttrs::CLASS_HIDDEN) != 0;
    if (pszSpec) InitFileSpec(pszSpec);
    m_Attrs.m_tmFrom = tmFrom;
    m_Attrs.m_tmTo = tmTo;
    m_Attrs.m_dwAttrNeed = 0x27;
    m_Attrs.m_dwAttrExclude = 0;

    CDFileSpec& spec = m_Attrs.m_Spec;
    spec.DropEmptyElements();
    if (!fNameOnly && spec.GetSize() >= 2) {
        const char* p = spec.Data();
        const char* e = ElementEnd(p, spec.m_chSep);
        if (IsCatchAll(p, e)) {
            // The rest of the list, then the catch-all pattern last.
            CDString rest(e + 1);
            spec = rest;
            spec.AddString("*.*");
        }
    }
    return TRUE;
}

void CFileScan::InitFileSpec(const char* pszSpec) {
    if (pszSpec == m_Attrs.m_Spec.Data()) return;
    m_Attrs.m_Spec = pszSpec;
}

unsigned CFileScan::PassMask(BOOL fFiles) const {
    if (!fFiles) {
        // Files would fail the filter anyway; the find service need not
        // look at them at all.
        return 0x10 | DOSFIND_DIRS_ONLY | (m_Attrs.m_fDotNames ? DOSATTR_HIDDEN : 0);
    }
    unsigned mask = 0x27;
    if (m_fLazyFileStatus && !(m_Attrs.m_tmFrom != 0 && m_Attrs.m_tmTo != 0)) mask |= DOSFIND_LAZY_FILES;
    return mask;
}

void CFileScan::BeginPass(BOOL fFiles) {
    m_Attrs.m_dwAttrNeed = fFiles ? 0x27 : 0x10;
    m_Attrs.m_dwAttrExclude = fFiles ? 0x10 : 0;
}

BOOL CFileScan::FFirst(const char* pszPath, BOOL fFiles) {
    BeginPass(fFiles);
    if (!pszPath || !DosFindFirst(pszPath, PassMask(fFiles), m_FindData)) return FALSE;
    if (FCheckAttrsMatch()) return TRUE;
    // The first entry may fail the filter, so the scan goes on to the next one that passes. The
    // qualified name keeps the call in this class.
    return CFileScan::FNext();
}

BOOL CFileScan::FFirstListed(BOOL fFiles, bool fFound, FIND_DATA&& fd) {
    // The masks come first, since FCheckAttrsMatch judges the handed-in entry by them.
    BeginPass(fFiles);
    m_FindData = std::move(fd);
    if (!fFound) return FALSE;
    if (FCheckAttrsMatch()) return TRUE;
    return CFileScan::FNext();
}

BOOL CFileScan::FNext() {
    while (DosFindNext(m_FindData))
        if (FCheckAttrsMatch()) return TRUE;
    return FALSE;
}

BOOL CFileScan::FCheckAttrsMatch(const FIND_DATA* pfd) const {
    const FIND_DATA& fd = pfd ? *pfd : m_FindData;
    const char* name = fd.name.c_str();
    if (name[0] == '\0') return FALSE;
    if (name[0] == '.') {
        if (!name[1] || (name[1] == '.' && !name[2])) return FALSE;
        if (!m_Attrs.m_fDotNames) return FALSE;
    }

    const CFindAttrs& a = m_Attrs;
    if (!(fd.attrib & a.m_dwAttrNeed) || (fd.attrib & a.m_dwAttrExclude)) return FALSE;
    if (a.m_dwAttrNeed == 0x10) return TRUE;

    if (a.m_tmFrom != 0 && a.m_tmTo != 0) {
        TIME32 t = DosDateTimeToTime(fd.wrDate, fd.wrTime);
        if (t < a.m_tmFrom || t > a.m_tmTo) return FALSE;
    }

    int nMatch = a.m_Spec.FMatchName(name);
    if (nMatch == 0) return FALSE;
    if (nMatch == 1 || a.m_wClass == 0) return TRUE;

    // The catch-all pattern matched: the attribute classes decide.
    const WORD c = a.m_wClass;
    if ((fd.attrib & DOSATTR_HIDDEN) && !(c & CFindAttrs::CLASS_HIDDEN)) return FALSE;
    if (fd.attrib & DOSATTR_SYSTEM) return (c & CFindAttrs::CLASS_SYSTEM) ? TRUE : FALSE;
    const WORD kinds = CFindAttrs::CLASS_PROGRAM | CFindAttrs::CLASS_DOCUMENT | CFindAttrs::CLASS_OTHER;
    // The hidden class asked for without any kind: hidden entries of every kind.
    if ((fd.attrib & DOSATTR_HIDDEN) && !(c & kinds)) return TRUE;
    if ((c & kinds) == kinds) return TRUE;
    if (FIsProgFile(name)) return (c & CFindAttrs::CLASS_PROGRAM) ? TRUE : FALSE;
    const WORD docOrOther = CFindAttrs::CLASS_DOCUMENT | CFindAttrs::CLASS_OTHER;
    if ((c & docOrOther) == docOrOther) return TRUE;
    if (FIsDocFile(name)) return (c & CFindAttrs::CLASS_DOCUMENT) ? TRUE : FALSE;
    return (c & CFindAttrs::CLASS_OTHER) ? TRUE : FALSE;
}
