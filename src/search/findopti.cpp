// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/findopti.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "archive/workdir.h"
#include "platform/codepage.h"
#include "platform/dosfile.h"
#include "platform/dosfind.h"
#include "platform/drivemap.h"
#include "platform/profile.h"
#include "platform/uihooks.h"
#include "text/message.h"

CFindOption* vpFindOption = nullptr;

namespace {

const char kProfile[] = "KORVEL.INI";
const char kOption[] = "FindOption";
const char kGeneral[] = "General";
const int kDefWidth = 487;
const int kDefHeight = 360;
const int32_t kDefReadSize = 20480;

const char* const kDefFileEnt[] = {"*.txt;*.ini", "*.wri;*.doc", "*.h;*.c;*.cpp"};
const char* const kDefExeParam[] = {"HIDEMARU.EXE /J"};

// ASCII letters to upper case, leaving both bytes of double-byte characters
// alone (trail bytes can look like letters).
CString UpperSingleByte(const CString& s) {
    CString r = s;
    for (int i = 0; i < r.GetLength(); ++i) {
        const BYTE b = (BYTE)r[i];
        if (IsDBCSLeadByte(b)) {
            ++i;
        } else if (b >= 'a' && b <= 'z') {
            r.SetAt(i, (char)(b - 'a' + 'A'));
        }
    }
    return r;
}

// Mirror of UpperSingleByte with the same skipping of trail bytes; keep the two in step.
CString LowerSingleByte(const CString& s) {
    CString r = s;
    for (int i = 0; i < r.GetLength(); ++i) {
        const BYTE b = (BYTE)r[i];
        if (IsDBCSLeadByte(b)) {
            ++i;
        } else if (b >= 'A' && b <= 'Z') {
            r.SetAt(i, (char)(b - 'A' + 'a'));
        }
    }
    return r;
}

// Byte index of the first (or last) occurrence of a single-byte character,
// never inside a double-byte character; -1 when there is none.
int FindSingle(const CString& s, char ch, bool last) {
    // With last set the scan runs on to the end and keeps the latest match. It has to start from
    // the front either way, because a byte looked at from the back cannot be told to be a trail
    // byte or a character of its own.
    int found = -1;
    for (int i = 0; i < s.GetLength(); ++i) {
        if (IsDBCSLeadByte((BYTE)s[i])) {
            ++i;
        } else if (s[i] == ch) {
            found = i;
            if (!last) break;
        }
    }
    return found;
}

// A trailing backslash goes, except that of a drive root such as "c:\".
void RemoveTrailingBackslash(CString& s) {
    const int n = s.GetLength();
    // The last real backslash must be the final character, so a double-byte character whose trail
    // byte equals a backslash is left whole. "c:\work\" has length 8 and its last backslash at 7,
    // and becomes "c:\work".
    if (n == 0 || FindSingle(s, '\\', true) != n - 1) return;
    if (n == 3 && s[1] == ':') return;
    s = s.Left(n - 1);
}

// An existing directory named by a DOS path with a drive.
bool IsExistingDir(const CString& path) {
    // Relative paths and paths without a drive letter are refused before the disk is asked.
    if (path.GetLength() < 2 || path[1] != ':') return false;
    CFileStatus st;
    return CFile::GetStatus(path, st) && (st.m_attribute & DOSATTR_DIRECTORY);
}

int16_t ReadShort(CProfileBaseline& profile, const char* section, const char* key, int def) {
    return (int16_t)profile.GetInt(kProfile, section, key, def);
}

// A byte count (the member limit, the work-file budget): a 64-bit number; a
// value that is no positive number gives the default (1 GiB).
int64_t ReadBytes(CProfileBaseline& profile, const char* key) {
    const int64_t def = int64_t(1) << 30;
    const std::string text = profile.GetString(kProfile, kOption, key, "");
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || errno != 0 || *end != 0 || v <= 0) return def;
    return (int64_t)v;
}

// The key is taken as a reference to an array so that sizeof gives 32 and not the size of a
// pointer. Prefix "FindFileEnt" with 2 makes "FindFileEnt2".
void ListKey(char (&key)[32], const char* prefix, int i) { std::snprintf(key, sizeof key, "%s%d", prefix, i); }

template <size_t N>
void ReadList(CProfileBaseline& profile, CStringArray2& list, const char* prefix, const char* const (&defaults)[N]) {
    list.RemoveAll();
    char key[32];
    for (int i = 0;; ++i) {
        ListKey(key, prefix, i);
        std::string v = profile.GetString(kProfile, kOption, key, "");
        if (v.empty()) break;
        list.Add(CString(v));
    }
    if (list.IsEmpty()) {
        for (const char* d : defaults) list.Add(d);
    }
}

// Entries under prefix0 ..., then an empty value under the next number so
// that a later read stops there.
bool WriteList(CProfileBaseline& profile, const CStringArray2& list, const char* prefix) {
    char key[32];
    bool ok = true;
    int i = 0;
    for (; i < list.GetSize(); ++i) {
        ListKey(key, prefix, i);
        ok = profile.WriteString(kProfile, kOption, key, list[i]) && ok;
    }
    ListKey(key, prefix, i);
    return profile.WriteString(kProfile, kOption, key, "") && ok;
}

// The program's own directory as a DOS path, lower case, no trailing
// backslash; "" when no drive covers it.
CString ProgramDirDos() {
    std::string dos;
    if (!HostToDos(GetProgramDir(), dos)) return CString();
    CString r = LowerSingleByte(CString(dos));
    RemoveTrailingBackslash(r);
    return r;
}

// Placement along one axis: centred by default, and centred again when the
// stored value lies at or beyond the screen's extent.
int16_t ReadPlacement(CProfileBaseline& profile, const char* key, int screen, int size) {
    const int centred = (screen - size) / 2;
    const int v = profile.GetInt(kProfile, kGeneral, key, centred);
    return (int16_t)(v >= screen ? centred : v);
}

} // namespace

// The fallback set is built once, on the first call made without options. A reference to the
// options' own set is valid only as long as that object lives, so callers should not keep it
// across its deletion.
const STRSPEC_METACHARS& MetaCharsInEffect() {
    if (vpFindOption) return vpFindOption->MetaChars;
    static const STRSPEC_METACHARS standard = [] {
        STRSPEC_METACHARS m;
        MetaCharsDataIni(m);
        return m;
    }();
    return standard;
}

// The query tests vpFindOption each time it is asked, so it answers false while this constructor
// still runs for the first instance, before the global is assigned.
CFindOption::CFindOption() {
    // The message functions ask the program's options whether errors during
    // a search are only logged.
    SetNoErrDspQuery([] { return vpFindOption && vpFindOption->fNoErrDsp; });
    ReadWriteProfile(1);
    // The limits are 1 KB and 30 KB. A missing iReadSize reads as 0 and so ends up here as the
    // default too.
    if (lReadSize < 1024 || lReadSize > 30720) lReadSize = kDefReadSize;
    // No key stores this length, so it is set anew for each instance.
    iLineLen = 128;
    if (OptDispNum < 1 || OptDispNum > 2) OptDispNum = 1;
    if (iEncoding < 0 || iEncoding > kEncodingLast) iEncoding = 0;
    if (iThreads < 0 || iThreads > kThreadsMax) iThreads = 0;
}

CFindOption::~CFindOption() {
    if (!m_fSaveAtEnd) return;
    ReadWriteProfile(0);
    MetaChars.ReadWriteProfile(0);
}

BOOL CFindOption::ReadWriteProfile(int fRead) {
    if (fRead) {
        fSound = ReadShort(m_profile, kOption, "fSound", 1);
        fToTopWin = ReadShort(m_profile, kOption, "fToTopWin", 1);
        fIcon = ReadShort(m_profile, kOption, "fIcon", 0);
        fMetaHelp = ReadShort(m_profile, kOption, "fMetaHelp", 1);
        fNoErrDsp = ReadShort(m_profile, kOption, "fNoErrDsp", 0);
        // Kilobytes in the profile; a size that does not fit is out of range.
        const int64_t bytes = (int64_t)m_profile.GetInt(kProfile, kOption, "iReadSize", 0) * 1024;
        lReadSize = (bytes >= INT32_MIN && bytes <= INT32_MAX) ? (int32_t)bytes : 0;
        fDir = ReadShort(m_profile, kOption, "fDir", 1);
        fFile = ReadShort(m_profile, kOption, "fFile", 1);
        OptDispNum = ReadShort(m_profile, kOption, "OptDispNum", 1);
        fDispDoc = ReadShort(m_profile, kOption, "fDispDoc", 1);
        iMaxLines = ReadShort(m_profile, kOption, "iMaxLines", 1000);
        fDragServer = ReadShort(m_profile, kOption, "fDragServer", 1);
        fDefTagAuto = ReadShort(m_profile, kOption, "fDefTagAuto", 1);
        fFTLha = ReadShort(m_profile, kOption, "fFTLha", 1);
        fFTZip = ReadShort(m_profile, kOption, "fFTZip", 1);
        fFTTar = ReadShort(m_profile, kOption, "fFTTar", 1);
        fFT7z = ReadShort(m_profile, kOption, "fFT7z", 1);
        fFTComp = ReadShort(m_profile, kOption, "fFTComp", 1);
        lFTMaxMember = ReadBytes(m_profile, "lFTMaxMember");
        lFTWorkBudget = ReadBytes(m_profile, "lFTWorkBudget");
        optFTRemain = ReadShort(m_profile, kOption, "optFTRemain", 0);
        iEncoding = ReadShort(m_profile, kOption, "iEncoding", 0);
        iThreads = ReadShort(m_profile, kOption, "iThreads", 0);

        ReadList(m_profile, FindFileEnt, "FindFileEnt", kDefFileEnt);
        ReadList(m_profile, ExeParam, "ExeParam", kDefExeParam);

        Editer = CString(m_profile.GetString(kProfile, kOption, "Editer", ""));
        strFTWorkPath = CString(m_profile.GetString(kProfile, kOption, "strFTWorkPath", ""));
        if (strFTWorkPath.IsEmpty() || !IsExistingDir(strFTWorkPath)) {
            // Our private folder (made when the work directory is set up),
            // else the program's own directory.
            strFTWorkPath = CString(DefaultWorkPath().Data());
            if (strFTWorkPath.IsEmpty()) strFTWorkPath = ProgramDirDos();
            RemoveTrailingBackslash(strFTWorkPath);
        }

        int screenW = 0, screenH = 0;
        GetScreenSize(screenW, screenH);
        fAlwaysTop = ReadShort(m_profile, kGeneral, "fAlwaysTop", 0);
        left = ReadPlacement(m_profile, "left", screenW, kDefWidth);
        top = ReadPlacement(m_profile, "top", screenH, kDefHeight);
        width = ReadShort(m_profile, kGeneral, "width", kDefWidth);
        hight = ReadShort(m_profile, kGeneral, "hight", kDefHeight);
        return TRUE;
    }
    bool ok = true;
    // Only the keys changed since they were read reach the file.
    auto writeInt = [&](const char* section, const char* key, long long v) {
        ok = m_profile.WriteInt(kProfile, section, key, v) && ok;
    };

    writeInt(kOption, "fSound", fSound);
    writeInt(kOption, "fToTopWin", fToTopWin);
    writeInt(kOption, "fIcon", fIcon);
    writeInt(kOption, "fMetaHelp", fMetaHelp);
    writeInt(kOption, "fNoErrDsp", fNoErrDsp);
    writeInt(kOption, "iReadSize", lReadSize / 1024);
    writeInt(kOption, "fDir", fDir);
    writeInt(kOption, "fFile", fFile);
    writeInt(kOption, "OptDispNum", OptDispNum);
    writeInt(kOption, "fDispDoc", fDispDoc);
    writeInt(kOption, "iMaxLines", iMaxLines);
    writeInt(kOption, "fDragServer", fDragServer);
    writeInt(kOption, "fDefTagAuto", fDefTagAuto);
    writeInt(kOption, "fFTLha", fFTLha);
    writeInt(kOption, "fFTZip", fFTZip);
    writeInt(kOption, "fFTTar", fFTTar);
    writeInt(kOption, "fFT7z", fFT7z);
    writeInt(kOption, "fFTComp", fFTComp);
    writeInt(kOption, "lFTMaxMember", lFTMaxMember);
    writeInt(kOption, "lFTWorkBudget", lFTWorkBudget);
    writeInt(kOption, "optFTRemain", optFTRemain);
    writeInt(kOption, "iEncoding", iEncoding);
    writeInt(kOption, "iThreads", iThreads);
    ok = WriteList(m_profile, FindFileEnt, "FindFileEnt") && ok;
    ok = WriteList(m_profile, ExeParam, "ExeParam") && ok;
    ok = m_profile.WriteString(kProfile, kOption, "Editer", Editer) && ok;
    ok = m_profile.WriteString(kProfile, kOption, "strFTWorkPath", strFTWorkPath) && ok;
    writeInt(kGeneral, "fAlwaysTop", fAlwaysTop);
    writeInt(kGeneral, "left", left);
    writeInt(kGeneral, "top", top);
    writeInt(kGeneral, "width", width);
    writeInt(kGeneral, "hight", hight);
    return ok;
}

// For "hidemaru.exe" the name becomes "HIDEMARU". The entry "HIDEMARU.EXE /J" has its first blank
// at 12, its program part "HIDEMARU.EXE" starts with the name, and " /J" is returned with the
// blank. Only the entry has a directory removed, so the caller passes a bare file name.
CString CFindOption::GetExeParam(const char* program) const {
    CString name = UpperSingleByte(CString(program));
    const int dot = FindSingle(name, '.', false);
    if (dot >= 0) name = name.Left(dot);
    // An empty name would match every entry.
    if (name.IsEmpty()) return CString();
    for (int i = 0; i < ExeParam.GetSize(); ++i) {
        const CString& entry = ExeParam[i];
        const int blank = FindSingle(entry, ' ', false);
        // An entry without a blank carries no parameter, so the search goes on to later ones.
        if (blank < 0) continue;
        CString prog = entry.Left(blank);
        const int slash = FindSingle(prog, '\\', true);
        if (slash >= 0) prog = prog.Mid(slash + 1);
        prog = UpperSingleByte(prog);
        // Compares only as many characters as the name has, which lets the entry's extension go
        // unmatched. The first hit wins, so the order of entries matters.
        if (prog.str().compare(0, (size_t)name.GetLength(), name.str()) == 0) return entry.Mid(blank);
    }
    return CString();
}

BOOL CFindOption::GetCheckExtType(int extType) const {
    // The case numbers are EXT_TYPE values and must stay in line with that type.
    switch (extType) {
    case 0: return fFTLha;
    case 1: return fFTZip;
    case 5: return fFTTar;
    case 6: return fFT7z;
    case 7: return fFTComp;
    default: return 0;
    }
}
