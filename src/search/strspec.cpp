// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/strspec.h"

#include <cstdio>
#include "platform/profile.h"
#include "platform/strtable.h"

namespace {

const char kProfile[] = "KORVEL.INI";
const char kSection[] = "StrSpec";
const int kAttrFlags = 8;      // flags after chKind
const int kAttrMinLen = 1 + kAttrFlags;

// The flags in the order of the attribute string.
int16_t STRSPEC_ATTR::* const kFlags[kAttrFlags] = {
    &STRSPEC_ATTR::fIgnoreCase,  &STRSPEC_ATTR::fIgnoreWidth, &STRSPEC_ATTR::fKanaVariant,
    &STRSPEC_ATTR::fWord,        &STRSPEC_ATTR::fIgnoreSpace, &STRSPEC_ATTR::fIgnoreTab,
    &STRSPEC_ATTR::fIgnoreLineBreak, &STRSPEC_ATTR::fNonBreaking,
};

void ListKey(char (&key)[32], const char* prefix, int i) { std::snprintf(key, sizeof key, "%s%d", prefix, i); }

// Values under prefix0, prefix1, ... up to the first empty one.
void ReadList(CProfileBaseline& profile, CStringArray2& list, const char* prefix) {
    list.RemoveAll();
    char key[32];
    for (int i = 0;; ++i) {
        ListKey(key, prefix, i);
        std::string v = profile.GetString(kProfile, kSection, key, "");
        if (v.empty()) break;
        list.Add(CString(v));
    }
}

// The entries, then an empty value under the next number so that a read
// stops there even when an earlier, longer list left keys behind.
bool WriteList(CProfileBaseline& profile, const CStringArray2& list, const char* prefix) {
    char key[32];
    bool ok = true;
    int i = 0;
    for (; i < list.GetSize(); ++i) {
        ListKey(key, prefix, i);
        ok = profile.WriteString(kProfile, kSection, key, list[i]) && ok;
    }
    ListKey(key, prefix, i);
    return profile.WriteString(kProfile, kSection, key, "") && ok;
}

const char* StringOr(UINT id, const char* fallback) {
    const char* s = LoadStringRes(id);
    return s ? s : fallback;
}

} // namespace

void AttrDataIni(STRSPEC_ATTR& attr) {
    attr.chKind = '1';
    for (auto f : kFlags) attr.*f = 0;
    attr.strOther.Empty();
}

void AttrDataRetrive(CString& target, const STRSPEC_ATTR& attr) {
    CString s(attr.chKind);
    for (auto f : kFlags) s += attr.*f ? '1' : '0';
    s += attr.strOther;
    target = s;
}

void AttrDataUpdate(const CString& source, STRSPEC_ATTR& attr) {
    if (source.GetLength() < kAttrMinLen) return;
    attr.chKind = source[0];
    for (int i = 0; i < kAttrFlags; ++i) attr.*kFlags[i] = source[1 + i] == '1';
    attr.strOther = source.Mid(kAttrMinLen);
}

CStrSpec::CStrSpec() {
    AttrDataIni(m_attr);
    ReadWriteProfile(1);
}

CStrSpec& CStrSpec::operator=(const CStrSpec& other) {
    m_iSel = other.m_iSel;
    m_aNames = other.m_aNames;
    m_aAttrs = other.m_aAttrs;
    m_attr = other.m_attr;
    return *this;
}

CStrSpec::~CStrSpec() {
    if (m_fSaveAtEnd) ReadWriteProfile(0);
}

BOOL CStrSpec::ReadWriteProfile(int fRead) {
    if (!fRead) {
        // Only what changed since it was read reaches the file.
        bool ok = m_profile.WriteInt(kProfile, kSection, "FindStrSel", m_iSel);
        ok = WriteList(m_profile, m_aNames, "FindStrEnt") && ok;
        ok = WriteList(m_profile, m_aAttrs, "FindStrAttr") && ok;
        return ok;
    }
    const int sel = m_profile.GetInt(kProfile, kSection, "FindStrSel", -1);
    m_aNames.RemoveAll();
    m_aAttrs.RemoveAll();
    if (sel != -1) {
        ReadList(m_profile, m_aNames, "FindStrEnt");
        ReadList(m_profile, m_aAttrs, "FindStrAttr");
    }
    // Nothing stored yet, or a selection whose list is gone: the two
    // default methods. The method list is never empty otherwise (its editor
    // keeps the last method), and the engine needs a method in effect.
    if (sel == -1 || m_aNames.IsEmpty()) {
        m_iSel = 0;
        m_aNames.RemoveAll();
        m_aAttrs.RemoveAll();
        m_aNames.Add(StringOr(IDS_METHOD_DEFAULT, "Default"));
        m_aAttrs.Add("110000000");
        m_aNames.Add(StringOr(IDS_METHOD_FUZZY, "Fuzzy"));
        m_aAttrs.Add("111001010");
        return TRUE;
    }
    // A selection beyond the stored list selects the first method.
    m_iSel = (sel >= 0 && sel < m_aNames.GetSize()) ? (int16_t)sel : 0;
    return TRUE;
}

STRSPEC_ATTR* CStrSpec::GetSelAttrData() {
    if (m_iSel >= 0 && m_iSel < m_aAttrs.GetSize()) AttrDataUpdate(m_aAttrs[m_iSel], m_attr);
    return &m_attr;
}
