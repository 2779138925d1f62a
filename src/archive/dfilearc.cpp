// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/dfilearc.h"

#include <cstring>
#include <string>
#include "archive/arcread.h"
#include "archive/workdir.h"
#include "platform/appcore.h"
#include "platform/codepage.h"
#include "platform/dosmatch.h"
#include "platform/strtable.h"
#include "text/dbcs.h"

UINT WM_ARCEXTRACT = 0;

namespace {

uintptr_t g_hwndOwner = 0;

const char* const kPatLzh[] = {"*.lzh", nullptr};
const char* const kPatZip[] = {"*.zip", nullptr};
const char* const kPatTar[] = {"*.tar",     "*.tar.gz", "*.tgz",     "*.tar.bz2", "*.tbz2",
                               "*.tar.xz",  "*.txz",    "*.tar.zst", "*.tzst",    nullptr};
const char* const kPat7z[] = {"*.7z", nullptr};
// These overlap with the tar patterns: "a.tar.gz" matches "*.gz" here and "*.tar.gz" above.
// ArcKindOfName settles such a name as EXT_TAR.
const char* const kPatComp[] = {"*.gz", "*.bz2", "*.xz", "*.zst", nullptr};
const char* const kPatNone[] = {nullptr};

// Name endings by kind; the tar family before the single compressed files,
// so that the whole ending decides.
struct KindEnding {
    const char* ending;
    EXT_TYPE kind;
};
const KindEnding kEndings[] = {
    {".tar.gz", EXT_TAR}, {".tar.bz2", EXT_TAR}, {".tar.xz", EXT_TAR}, {".tar.zst", EXT_TAR},
    {".tar", EXT_TAR},    {".tgz", EXT_TAR},     {".tbz2", EXT_TAR},   {".txz", EXT_TAR},
    {".tzst", EXT_TAR},   {".7z", EXT_7Z},       {".lzh", EXT_LZH},    {".zip", EXT_ZIP},
    {".gz", EXT_COMP},    {".bz2", EXT_COMP},    {".xz", EXT_COMP},    {".zst", EXT_COMP},
};

// The name part of a CP932 path (after the last "\\", "/" or drive colon).
const char* NamePart(const char* psz) {
    const char* name = psz;
    // Steps over double-byte characters whole, because a CP932 trail byte can be 0x5C, the same
    // value as a backslash. The test of p[1] keeps a lead byte at the very end from carrying p
    // past the terminator.
    for (const char* p = psz; *p;) {
        const int w = (p[1] && IsDBCSLeadByte((BYTE)*p)) ? 2 : 1;
        if (w == 1 && (*p == '\\' || *p == '/' || *p == ':')) name = p + 1;
        p += w;
    }
    return name;
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// ASCII ending compared without regard to case. The ending starts with a
// dot, which is never the trail byte of a double-byte character.
bool EndsWithNoCase(const char* name, size_t n, const char* ending) {
    const size_t m = std::strlen(ending);
    // An ending needs at least one character before it, so a file named just ".zip" is no archive.
    if (m >= n) return false;
    const char* p = name + n - m;
    for (size_t i = 0; i < m; ++i)
        if (FoldAscii(p[i]) != ending[i]) return false;
    return true;
}

} // namespace

EXT_TYPE ArcKindOfName(const char* pszName) {
    if (!pszName) return EXT_NONE;
    // Asked of every name a walk meets: the last two bytes first, against
    // those of the endings, before the name is looked for in the path.
    const size_t len = std::strlen(pszName);
    // The shortest endings, such as ".gz", have three characters; this also makes the two reads
    // from the end below valid.
    if (len < 3) return EXT_NONE;
    // Built once, on the first call, as a flat run of byte pairs: ".tar.gz" adds "gz" and ".lzh"
    // adds "zh". A name like "notes.txt" has the tail "xt", matches no pair and is dropped without
    // a path scan.
    static const std::string s_tails = [] {
        std::string t;
        for (const KindEnding& k : kEndings) t.append(k.ending + std::strlen(k.ending) - 2, 2);
        return t;
    }();
    const char tail[2] = {FoldAscii(pszName[len - 2]), FoldAscii(pszName[len - 1])};
    bool fTail = false;
    for (size_t i = 0; i + 1 < s_tails.size() && !fTail; i += 2) fTail = s_tails[i] == tail[0] && s_tails[i + 1] == tail[1];
    if (!fTail) return EXT_NONE;
    // The endings are tested on the name part alone; on the whole path "dir\.zip" would pass the
    // length test in EndsWithNoCase.
    const char* name = NamePart(pszName);
    const size_t n = std::strlen(name);
    for (const KindEnding& k : kEndings)
        if (EndsWithNoCase(name, n, k.ending)) return k.kind;
    return EXT_NONE;
}

// Each list ends with a null pointer. A kind without patterns gets an empty list, not null, so
// callers can loop without a test.
const char* const* ArcKindPatterns(EXT_TYPE kind) {
    switch (kind) {
    case EXT_LZH: return kPatLzh;
    case EXT_ZIP: return kPatZip;
    case EXT_TAR: return kPatTar;
    case EXT_7Z: return kPat7z;
    case EXT_COMP: return kPatComp;
    default: return kPatNone;
    }
}

UINT RegisterArcExtractMessage() {
    // Registered messages take values from 0xC000 on; this process has one.
    if (WM_ARCEXTRACT == 0) WM_ARCEXTRACT = 0xC001;
    return WM_ARCEXTRACT;
}

void SetArcOwnerWindow(uintptr_t hwnd) { g_hwndOwner = hwnd; }
uintptr_t GetArcOwnerWindow() { return g_hwndOwner; }

// ---------------------------------------------------------------- CDLL

CDLL::~CDLL() { FreeLib(); }

BOOL CDLL::FFirst(const char*, BOOL) { return 1; }
BOOL CDLL::FNext() { return 0; }

BOOL CDLL::FInitialize(int iExtType, const char* pszWorkPath, int fLoad) {
    // -1 keeps the kind already set. The work path is taken only while none is stored, so a later
    // call cannot move it.
    if (iExtType != -1) m_iExtType = iExtType;
    if (m_strWorkPath.IsEmpty() && pszWorkPath && *pszWorkPath) m_strWorkPath = pszWorkPath;
    RemoveLastBackSlash(m_strWorkPath);
    if (!fLoad) return 0;
    return m_fUsable;
}

BOOL CDLL::FActiveUpdate() {
    if (m_fUsable) return 1;
    // Loads again after FreeLib with the stored kind and work path, which -1 and the null path
    // leave alone.
    return FInitialize(-1, nullptr, 1);
}

BOOL CDLL::FSetSrcFile(const char* pszPath) {
    if (!m_fUsable) return 0;
    m_fileSrc = pszPath;
    return m_fileSrc.FExistFile();
}

void CDLL::FreeLib() { m_fUsable = false; }

// ---------------------------------------------------------------- CDLLArc

CDLLArc::CDLLArc() = default;

CDLLArc::~CDLLArc() { CloseArc(); }

void CDLLArc::CloseArc() {
    delete m_pReader;
    m_pReader = nullptr;
}

bool CDLLArc::FOpen() const { return m_pReader != nullptr; }

BOOL CDLLArc::FInitialize(int iExtType, const char* pszWorkPath, int fLoad) {
    // Passes 0 for fLoad so that the base only stores the settings; whether the kind is usable is
    // decided below.
    CDLL::FInitialize(iExtType, pszWorkPath, 0);
    if (!fLoad) return 0;
    if (!m_fUsable)
        m_fUsable = RegisterArcExtractMessage() != 0 && m_iExtType >= 0 && ArcKindReadable((EXT_TYPE)m_iExtType);
    return m_fUsable;
}

BOOL CDLLArc::FindMember() {
    ArcMember m;
    while (m_pReader) {
        const ARC_RESULT r = m_pReader->Next(m);
        // ARC_CORRUPT ends the walk like ARC_END, as the reader can go no further. A refused
        // member is merely passed over.
        if (r == ARC_END || r == ARC_CORRUPT) break;
        if (r != ARC_OK) continue;
        // The wildcard is tested on the last part of the member's name, but the full name is
        // reported: "*.txt" finds "docs\a.txt" and returns it with its folder.
        const char* leaf = NamePart(m.name.Data());
        if (!DosPatternMatch(m_strWild.Data(), m_strWild.Data() + m_strWild.GetLength(), leaf)) continue;
        m_FindData = FIND_DATA();
        m_FindData.attrib = m.attr;
        m_FindData.name = m.name.Data();
        // The 64-bit size is split in two halves: 5 GiB gives size 0x40000000 and sizeHigh 1.
        m_FindData.size = DWORD(m.size);
        m_FindData.sizeHigh = DWORD(m.size >> 32);
        m_FindData.wrDate = m.wDate;
        m_FindData.wrTime = m.wTime;
        return 1;
    }
    // Closing at the end makes FOpen answer false and a further FNext return 0.
    CloseArc();
    return 0;
}

BOOL CDLLArc::FFirst(const char* pszWild, BOOL) {
    if (!m_fUsable) return 0;
    CloseArc();
    m_strWild = pszWild && *pszWild ? pszWild : "*.*";
    m_pReader = new CArcReader;
    if (!m_pReader->Open(m_fileSrc.m_strPath, (EXT_TYPE)m_iExtType)) {
        CloseArc();
        return 0;
    }
    return FindMember();
}

BOOL CDLLArc::FNext() {
    if (!m_fUsable || !m_pReader) return 0;
    return FindMember();
}

// ---------------------------------------------------------------- CDLLDoc

BOOL CDLLDoc::FInitialize(int iExtType, const char* pszWorkPath, int) {
    CDLL::FInitialize(iExtType, pszWorkPath, 0);
    return 1;
}

// ---------------------------------------------------------------- CDLLArray

CDLLArray::~CDLLArray() {
    for (CDLL* p : m_a) delete p;
}

BOOL CDLLArray::FInitialize(const char* pszWorkPath) {
    // The index in m_a is the kind itself, so EXT_NONE gets a null slot to keep the rest in step.
    // Starting at the current size lets a repeated call add only missing kinds.
    for (int kind = (int)m_a.size(); kind < EXT_KINDS; ++kind) {
        CDLL* p = nullptr;
        try {
            if (kind == EXT_DOC)
                p = new CDLLDoc;
            else if (kind != EXT_NONE)
                p = new CDLLArc;
        } catch (const std::bad_alloc&) {
            return 0;
        }
        m_a.push_back(p);
        // The result is not needed: a kind that cannot be read keeps its slot, and FActiveAndCheck
        // turns it down through FLoaded.
        if (p) p->FInitialize(kind, pszWorkPath, 1);
    }
    return 1;
}

CDLL* CDLLArray::PDll(int iExtType) const {
    // Null comes back for a kind out of range and for the empty EXT_NONE slot, so callers must
    // test the result.
    if (iExtType < 0 || iExtType >= (int)m_a.size()) return nullptr;
    return m_a[(size_t)iExtType];
}

BOOL CDLLArray::FActiveAndCheck(int iExtType) const {
    CDLL* p = PDll(iExtType);
    if (!p || !p->FLoaded()) return 0;
    return iExtType >= 0 && iExtType < EXT_KINDS && GetConversionSettings().fKind[iExtType];
}

namespace {
ConversionSettings& Settings() {
    static ConversionSettings s;
    return s;
}
} // namespace

void SetConversionSettings(const ConversionSettings& s) { Settings() = s; }
const ConversionSettings& GetConversionSettings() { return Settings(); }

void CDLLArray::SetFindAttrs(const CFindAttrs& attrs) {
    for (CDLL* p : m_a)
        if (p) p->m_Attrs = attrs;
}

void CDLLArray::SetFindFileSpec(const CDFileSpec& spec) {
    for (CDLL* p : m_a)
        if (p) p->InitFileSpec(spec);
}
