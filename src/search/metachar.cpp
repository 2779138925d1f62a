// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/metachar.h"

#include <cstdio>
#include "platform/codepage.h"
#include "platform/profile.h"

const char METACHARSINI[MC_MAX + 1] = "?*&|%!()\\[]|^";

namespace {

const char kProfile[] = "KORVEL.INI";
const char kSection[] = "FindOption";

struct SlotInfo {
    int16_t maxLen;
    MetaCharCheckFlag level;
};

// Rows follow the slot order of MetaCharSlot and METACHARSINI, so the three must change together.
// The limit of 3 on slots 2 to 5 leaves room for "AND" or "XOR".
const SlotInfo kSlots[MC_MAX] = {
    {1, MCF_NONE},    {1, MCF_NONE},    {3, MCF_BETWEEN}, {3, MCF_BETWEEN}, {3, MCF_BETWEEN},
    {3, MCF_BETWEEN}, {1, MCF_BETWEEN}, {1, MCF_BETWEEN}, {1, MCF_NONE},    {1, MCF_INSIDE},
    {1, MCF_INSIDE},  {1, MCF_INSIDE},  {1, MCF_INSIDE},
};

// Characters of a CP932 text: a lead byte and its trail byte count once (a
// lead byte cut off by the end of the text counts as one character).
int CharCount(const CString& s) {
    int n = 0;
    const int len = s.GetLength();
    for (int i = 0; i < len; ++i, ++n) {
        if (IsDBCSLeadByte((BYTE)s[i]) && i + 1 < len) ++i;
    }
    return n;
}

bool HasDoubleByteOrNonSymbol(const CString& s) {
    for (int i = 0; i < s.GetLength(); ++i) {
        const BYTE b = (BYTE)s[i];
        if (IsDBCSLeadByte(b) || !FSymboleCh(b)) return true;
    }
    return false;
}

// Taking the array by reference keeps sizeof at 16; the longest key, "MetaChar12", needs 11 bytes
// with its NUL.
void MetaKey(char (&key)[16], int slot) { std::snprintf(key, sizeof key, "MetaChar%d", slot); }

} // namespace

int MetaCharMaxLen(int slot) { return (slot >= 0 && slot < MC_MAX) ? kSlots[slot].maxLen : 0; }

MetaCharCheckFlag MetaCharLevel(int slot) {
    return (slot >= 0 && slot < MC_MAX) ? kSlots[slot].level : MCF_NONE;
}

void MetaCharsDataIni(STRSPEC_METACHARS& meta) {
    for (int i = 0; i < MC_MAX; ++i) {
        meta.strings[i] = CString(METACHARSINI[i]);
        meta.levels[i] = (int16_t)kSlots[i].level;
    }
    // METACHARSINI holds '|' at slots 3 and 11; doubling it here keeps "||" between keywords
    // distinct from "|" inside a block.
    meta.strings[MC_AND] = "&&";
    meta.strings[MC_OR] = "||";
}

void MetaCharsDataIni2(STRSPEC_METACHARS& meta) {
    MetaCharsDataIni(meta);
    meta.strings[MC_AND] = "AND";
    meta.strings[MC_OR] = "OR";
    meta.strings[MC_XOR] = "XOR";
    meta.strings[MC_NOT] = "NOT";
}

void MetaCharsDataCopy(const STRSPEC_METACHARS& src, STRSPEC_METACHARS& dst) {
    for (int i = 0; i < MC_MAX; ++i) dst.strings[i] = src.strings[i];
}

int MetaCharsDataCheck(STRSPEC_METACHARS& meta) {
    for (int i = 0; i < MC_MAX; ++i) {
        const CString& s = meta.strings[i];
        const int n = CharCount(s);
        // The limit counts characters, not bytes: three double-byte characters take six bytes and
        // still pass in slot 2.
        if (n == 0 || n > kSlots[i].maxLen) return i + 1;
        if (kSlots[i].maxLen == 1 && !FSymboleCh((BYTE)s[0])) return i + 1;
        MetaCharCheckFlag level = kSlots[i].level;
        if (kSlots[i].maxLen == 1 && HasDoubleByteOrNonSymbol(s)) level = MCF_NONE;
        meta.levels[i] = (int16_t)level;
    }
    return 0;
}

int MetaCharsDataCheck(STRSPEC_METACHARS& meta, int fReset) {
    const int result = MetaCharsDataCheck(meta);
    if (result != 0 && fReset) MetaCharsDataIni(meta);
    return result;
}

int FSymboleCh(unsigned char b) {
    return (b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) || (b >= 0x5B && b <= 0x60) ||
           (b >= 0x7B && b <= 0x7E) || b == 0xA2 || b == 0xA3;
}

CMetaChars::CMetaChars() { ReadWriteProfile(1); }

BOOL CMetaChars::ReadWriteProfile(int fRead) {
    char key[16];
    if (fRead) {
        for (int i = 0; i < MC_MAX; ++i) {
            MetaKey(key, i);
            strings[i] = CString(m_profile.GetString(kProfile, kSection, key, ""));
        }
        MetaCharsDataCheck(*this, 1);
        return TRUE;
    }
    bool ok = true;
    for (int i = 0; i < MC_MAX; ++i) {
        MetaKey(key, i);
        ok = m_profile.WriteString(kProfile, kSection, key, strings[i]) && ok;
    }
    return ok;
}

void TrowMacroException(int code) { throw CMacroException((int16_t)code); }
