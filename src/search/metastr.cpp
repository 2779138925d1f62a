// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/metastr.h"

#include <new>
#include "text/dstring.h"
#include <string>
#include "platform/codepage.h"
#include "platform/profile.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "search/greppat.h"
#include "search/metachar.h"
#include "text/message.h"

CMetaStringArray* vpMetaStringArray = nullptr;

namespace {

const char kSection[] = "MetaString";
const char kFileName[] = "METASTR.INI";

// CP932 form of a UTF-8 literal of this file (all of them have one).
CString Sj(const char* utf8) {
    std::string out;
    Utf8ToCp932(utf8, out);
    return CString(out);
}

// Equal texts when single-byte letters are compared without regard to case
// (the profile file's own comparison of keys); double-byte characters must
// match exactly, trail bytes included.
bool EqualNoCase(const CString& a, const CString& b) {
    if (a.GetLength() != b.GetLength()) return false;
    for (int i = 0; i < a.GetLength(); ++i) {
        BYTE x = (BYTE)a[i], y = (BYTE)b[i];
        if (IsDBCSLeadByte(x)) {
            if (x != y || i + 1 >= a.GetLength() || a[i + 1] != b[i + 1]) return false;
            ++i;
            continue;
        }
        if (x >= 'a' && x <= 'z') x = (BYTE)(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = (BYTE)(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

} // namespace

CString CMetaString::GetStrForLst() const { return m_strTitle + " = " + m_strKey; }

CString CMetaString::GetStrForTitle() const {
    const STRSPEC_METACHARS& meta = MetaCharsInEffect();
    const CString& open = meta.strings[MC_BLOCKOPEN];
    const CString& close = meta.strings[MC_BLOCKCLOSE];
    return open + open + m_strTitle + close + close;
}

CMetaStringArray::CMetaStringArray() {
    SetIniFile();
}

CMetaStringArray::CMetaStringArray(const CMetaStringArray* p) {
    if (p) *this = *p;
}

CMetaStringArray::~CMetaStringArray() {
    ReadWriteProfile(0);
    DeleteAll();
}

CMetaStringArray& CMetaStringArray::operator=(const CMetaStringArray& other) {
    if (this == &other) return *this;
    DeleteAll();
    try {
        for (int i = 0; i < other.GetSize(); ++i) Add(new CMetaString(*other.GetAt(i)));
    } catch (const std::bad_alloc&) {
        // The entries copied so far stay.
    }
    return *this;
}

void CMetaStringArray::DeleteAt(int i) {
    delete GetAt(i);
    RemoveAt(i);
}

void CMetaStringArray::DeleteAll() {
    for (int i = 0; i < GetSize(); ++i) delete GetAt(i);
    RemoveAll();
}

void CMetaStringArray::SetIniFile() {
    const std::string dir = GetProgramDir();
    if (dir.empty()) return;
    m_strIniFile = CString(dir + "/" + kFileName);
    ReadWriteProfile(1);
}

BOOL CMetaStringArray::ReadWriteProfile(int fRead) {
    if (m_strIniFile.IsEmpty()) return TRUE;
    if (fRead) {
        try {
            for (const std::string& key : GetProfileKeys(m_strIniFile, kSection)) {
                const CString title(key);
                if (!FValidNewTitle(title, 0, -1)) continue;
                Add(new CMetaString(title, CString(GetProfileString(m_strIniFile, kSection, key.c_str(), ""))));
            }
        } catch (const std::bad_alloc&) {
            // The entries read so far stay.
        }
        if (IsEmpty()) AddSamples();
        return TRUE;
    }
    // The list replaces the section at once: a program writing at the same
    // time sees the old list or this one, never a mixture.
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < GetSize(); ++i) entries.emplace_back(GetAt(i)->m_strTitle.str(), GetAt(i)->m_strKey.str());
    return WriteProfileSection(m_strIniFile, kSection, entries) ? TRUE : FALSE;
}

// The four sample entries, spelt with the metacharacters in effect.
void CMetaStringArray::AddSamples() {
    const STRSPEC_METACHARS& meta = MetaCharsInEffect();
    const CString& orOp = meta.strings[MC_OR];
    const CString& esc = meta.strings[MC_PREFIX];
    const CString& bo = meta.strings[MC_BLOCKOPEN];
    const CString& bor = meta.strings[MC_BLOCKOR];
    const CString& bc = meta.strings[MC_BLOCKCLOSE];
    // Keywords joined by the or-operator with a blank either side.
    auto joinOr = [&](std::initializer_list<const char*> words) {
        CString s;
        bool first = true;
        for (const char* w : words) {
            if (!first) s += " " + orOp + " ";
            s += Sj(w);
            first = false;
        }
        return s;
    };
    try {
        CString company = joinOr({"株式会社", "（株）"}) + " " + orOp + " " + esc + Sj("(株") + esc + ") " +
                          orOp + " " + Sj("㈱") + " " + orOp + " KK.";
        Add(new CMetaString(Sj("株式会社"), company));
        Add(new CMetaString(Sj("パソコンの主な接続機器"), joinOr({"ｷｰﾎﾞｰﾄﾞ", "ﾏｳｽ", "ﾃﾞｨｽﾌﾟﾚｲ", "ｽﾋﾟｰｶｰ", "ﾌﾟﾘﾝﾀ"})));
        Add(new CMetaString(Sj("ｳｨﾝﾄﾞｳｽﾞ95/NTについての記述"),
                            bo + "Windows" + bor + Sj("ウィンドウズ") + bc + bo + "95" + bor + "NT" + bc));
        Add(new CMetaString(Sj("くまのプーさん登場人物"),
                            joinOr({"ﾌﾟｰ", "ﾃｨｶﾞｰ", "ﾗﾋﾞｯﾄ", "ｵｳﾙ", "ﾋﾟｸﾞﾚｯﾄ", "ｲｰﾖｰ"})));
    } catch (const std::bad_alloc&) {
        // The samples made so far stay.
    }
}

int CMetaStringArray::FValidNewTitle(const CString& title, int fMessage, int iExclude) const {
    for (int i = 0; i < GetSize(); ++i) {
        if (i == iExclude) continue;
        // The profile file tells keys apart without regard to case, so two
        // such titles could not both be kept.
        if (EqualNoCase(GetAt(i)->m_strTitle, title)) {
            if (fMessage) Message(IDS_NAMED_KEYWORD_EXISTS, MB_OK | MB_ICONINFORMATION);
            return 0;
        }
    }
    return 1;
}

CString CMetaStringArray::GetKey(const CString& title, int* pIndex) const {
    for (int i = 0; i < GetSize(); ++i) {
        if (GetAt(i)->m_strTitle == title) {
            if (pIndex) *pIndex = i;
            return GetAt(i)->m_strKey;
        }
    }
    return CString();
}

int CMetaStringArray::FValidKeyLogic(const CString& text) {
    if (text.IsEmpty()) {
        Message(IDS_KEYWORD_MISSING, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    // Only the named references are tried here; the syntax is the
    // compiler's business when a search starts.
    try {
        CKeyOutLogic logic;
        logic.TransFromEntryMetaString(text, 1, this);
    } catch (const CMacroException&) {
        Message(KEYMSG_NAMED, MB_OK | MB_ICONINFORMATION);
        return 0;
    } catch (const CDStringException&) {
        // An expansion past the string limit cannot be used either.
        Message(KEYMSG_NAMED, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    return 1;
}
