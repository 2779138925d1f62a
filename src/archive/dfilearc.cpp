#include "archive/dfilearc.h"

#include <dlfcn.h>
#include <unistd.h>
#include <climits>
#include <cstring>
#include <string>
#include "platform/appcore.h"
#include "platform/strtable.h"
#include "results/findlist.h"
#include "search/findopti.h"
#include "text/dbcs.h"

const char* const szDllFileName[4] = {"UNLHA.DUM", "UNZIP.DUM", "UNARJ.DUM", "WORD6F.DUM"};

const char* const szArcFuncLst[2][12] = {
    {"UnlhaGetVersion", "UnlhaSetBackGroundMode", "UnlhaSetCursorMode", "Unlha",
     "UnlhaCheckArchive", "UnlhaOpenArchive", "UnlhaCloseArchive", "UnlhaFindFirst",
     "UnlhaFindNext", "UnlhaSetOwnerWindow", "UnlhaClearOwnerWindow", "UnlhaGetRunning"},
    {"UnzipGetVersion", "UnzipSetBackGroundMode", "UnzipSetCursorMode", "Unzip",
     "UnzipCheckArchive", "UnzipOpenArchive", "UnzipCloseArchive", "UnzipFindFirst",
     "UnzipFindNext", "UnzipSetOwnerWindow", "UnzipClearOwnerWindow", "UnzipGetRunning"},
};

const char* const szArcCmdLst[2] = {
    "e -p -a1 -r0 -m1 -n2 -f1 -s1 -jn1 -gd0 -w1",
    "e -p -a1 -r0 -m1 -n2",
};

const uint16_t iSupportVersion[4] = {45, 1, 0, 0};

UINT WM_ARCEXTRACT = 0;

namespace {

// Signatures of the entry points as the program calls them.
typedef WORD (*PFN_GETVERSION)();
typedef BOOL (*PFN_SETMODE)(BOOL);
typedef int (*PFN_COMMAND)(const char* cmd, char* out, DWORD size);
typedef HARC (*PFN_OPENARCHIVE)(uintptr_t hwnd, const char* path, DWORD mode);
typedef int (*PFN_CLOSEARCHIVE)(HARC harc);
typedef int (*PFN_FINDFIRST)(HARC harc, const char* wild, BYTE* info);
typedef int (*PFN_FINDNEXT)(HARC harc, BYTE* info);
typedef BOOL (*PFN_SETOWNERWINDOW)(uintptr_t hwnd);
typedef BOOL (*PFN_CLEAROWNERWINDOW)();

// Offsets inside the member record the libraries fill.
constexpr size_t kInfoSize = 131;   // the name field ends before the size
constexpr size_t kInfoSizeOff = 131;
constexpr size_t kInfoDateOff = 141;
constexpr size_t kInfoTimeOff = 143;
constexpr size_t kInfoAttrOff = 149;

uintptr_t g_hwndOwner = 0;
std::string g_libDir;
bool g_libDirSet = false;

// The output text buffer shared by every extraction call.
char g_szArcOutput[260];

std::string ExecutableDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    std::string s(buf);
    size_t p = s.rfind('/');
    if (p == std::string::npos) return {};
    return p == 0 ? std::string("/") : s.substr(0, p);
}

WORD ReadWord(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }
DWORD ReadDword(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

template <typename F> F Fn(void* p) { return reinterpret_cast<F>(p); }

} // namespace

UINT RegisterArcExtractMessage() {
    // Registered messages take values from 0xC000 on; this process has one.
    if (WM_ARCEXTRACT == 0) WM_ARCEXTRACT = 0xC001;
    return WM_ARCEXTRACT;
}

void SetArcOwnerWindow(uintptr_t hwnd) { g_hwndOwner = hwnd; }
uintptr_t GetArcOwnerWindow() { return g_hwndOwner; }

// ---------------------------------------------------------------- CDLL

CDLL::~CDLL() { FreeLib(); }

void CDLL::SetLibraryDir(const std::string& hostDir) {
    g_libDir = hostDir;
    g_libDirSet = true;
}

std::string CDLL::GetLibraryDir() { return g_libDirSet ? g_libDir : ExecutableDir(); }

BOOL CDLL::FFirst(const char*, BOOL) { return 1; }
BOOL CDLL::FNext() { return 0; }

BOOL CDLL::FInitialize(int iExtType, const char* pszWorkPath, int fLoad) {
    if (iExtType != -1) m_iExtType = iExtType;
    if (m_strWorkPath.IsEmpty() && pszWorkPath && *pszWorkPath) m_strWorkPath = pszWorkPath;
    RemoveLastBackSlash(m_strWorkPath);
    if (!fLoad) return 0;
    if (m_hLib == nullptr && m_iExtType >= 0 && m_iExtType < 4) {
        // Only the named file in the program's library directory: an absolute
        // path, so the loader searches nowhere else.
        std::string dir = GetLibraryDir();
        if (!dir.empty() && dir[0] == '/') {
            std::string path = dir == "/" ? dir + szDllFileName[m_iExtType]
                                          : dir + "/" + szDllFileName[m_iExtType];
            if (access(path.c_str(), R_OK) == 0) m_hLib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        }
    }
    return m_hLib != nullptr;
}

BOOL CDLL::FActiveUpdate() {
    if (m_hLib) return 1;
    return FInitialize(-1, nullptr, 1);
}

BOOL CDLL::FSetSrcFile(const char* pszPath) {
    if (!m_hLib) return 0;
    m_fileSrc = pszPath;
    return m_fileSrc.FExistFile();
}

void CDLL::FreeLib() {
    if (m_hLib) dlclose(m_hLib);
    m_hLib = nullptr;
}

void* CDLL::PProc(const char* pszName) const {
    if (!m_hLib) return nullptr;
    return dlsym(m_hLib, pszName);
}

// ---------------------------------------------------------------- CDLLArc

CDLLArc::~CDLLArc() { CloseArc(); }

void CDLLArc::CloseArc() {
    if (m_hArc && m_hLib && m_pfn[FN_CLOSEARCHIVE]) Fn<PFN_CLOSEARCHIVE>(m_pfn[FN_CLOSEARCHIVE])(m_hArc);
    m_hArc = 0;
}

BOOL CDLLArc::FInitialize(int iExtType, const char* pszWorkPath, int fLoad) {
    if (!CDLL::FInitialize(iExtType, pszWorkPath, fLoad)) return 0;
    bool ok = RegisterArcExtractMessage() != 0;
    if (ok && m_iExtType >= 0 && m_iExtType < 2) {
        for (int i = 0; i < ARC_FUNCS; ++i) {
            m_pfn[i] = PProc(szArcFuncLst[m_iExtType][i]);
            if (!m_pfn[i]) ok = false;
        }
    } else {
        ok = false; // no entry-point list for this kind
    }
    if (ok) {
        WORD ver = Fn<PFN_GETVERSION>(m_pfn[FN_GETVERSION])();
        ok = ver >= iSupportVersion[m_iExtType];
    }
    if (ok) ok = Fn<PFN_SETOWNERWINDOW>(m_pfn[FN_SETOWNERWINDOW])(g_hwndOwner) != 0;
    if (!ok) {
        FreeLib();
        std::memset(m_pfn, 0, sizeof m_pfn);
        return 0;
    }
    return 1;
}

void CDLLArc::SaveAndChkAttr() {
    m_FindData = FIND_DATA();
    BYTE attr = 0;
    const char* pAttr = reinterpret_cast<const char*>(m_info + kInfoAttrOff);
    for (size_t i = 0; i < ARC_INFO_SIZE - kInfoAttrOff && pAttr[i]; ++i) {
        switch (pAttr[i]) {
        case 'R': attr |= 0x01; break;
        case 'H': attr |= 0x02; break;
        case 'S': attr |= 0x04; break;
        case 'D': attr |= 0x10; break;
        case 'A': attr |= 0x20; break;
        default: break;
        }
    }
    m_FindData.attrib = attr;
    const char* pName = reinterpret_cast<const char*>(m_info);
    std::string name(pName, strnlen(pName, kInfoSize));
    for (char& c : name)
        if (c == '/') c = '\\';
    MbsLower(name.data());
    m_FindData.name = name;
    m_FindData.size = ReadDword(m_info + kInfoSizeOff);
    m_FindData.wrDate = ReadWord(m_info + kInfoDateOff);
    m_FindData.wrTime = ReadWord(m_info + kInfoTimeOff);
}

BOOL CDLLArc::FFirst(const char* pszWild, BOOL) {
    if (!m_hLib) return 0;
    Fn<PFN_SETMODE>(m_pfn[FN_SETBACKGROUNDMODE])(0);
    Fn<PFN_SETMODE>(m_pfn[FN_SETCURSORMODE])(0);
    CloseArc();
    m_hArc = Fn<PFN_OPENARCHIVE>(m_pfn[FN_OPENARCHIVE])(g_hwndOwner, m_fileSrc.m_strPath, 0x100);
    if (!m_hArc) return 0;
    std::memset(m_info, 0, sizeof m_info);
    if (Fn<PFN_FINDFIRST>(m_pfn[FN_FINDFIRST])(m_hArc, pszWild, m_info) == 0) {
        SaveAndChkAttr();
        return 1;
    }
    CloseArc();
    return 0;
}

BOOL CDLLArc::FNext() {
    if (!m_hLib || !m_hArc) return 0;
    std::memset(m_info, 0, sizeof m_info);
    if (Fn<PFN_FINDNEXT>(m_pfn[FN_FINDNEXT])(m_hArc, m_info) == 0) {
        SaveAndChkAttr();
        return 1;
    }
    CloseArc();
    return 0;
}

int CDLLArc::DoTrans(const char* pszName, CDString& strTarget, CDString& strArcDir) {
    if (!m_hLib) return -1;
    CDString name(pszName ? pszName : "");
    strArcDir = m_strWorkPath;
    strArcDir += "\\";
    strArcDir += m_fileSrc.GetName();
    CDFile member(name);
    strTarget = strArcDir;
    CDString memberDir = member.GetPath();
    if (memberDir.IsEmpty() || memberDir.Data()[0] != '\\') strTarget += "\\";
    strTarget += memberDir;
    strTarget += member.GetName();
    CDFile target(strTarget);
    if (target.FExistFile()) return 0;

    std::string status = std::string(m_fileSrc.GetName().Data()) + ";" + name.Data();
    MbsLower(status.data());
    status += " ";
    if (const char* p = LoadStringRes(664)) status += p;
    status += "...";
    SetPaneText(status.c_str(), 0);

    CDFile targetDir(strTarget);
    std::string cmd = std::string(szArcCmdLst[m_iExtType]) + m_strWorkPath.Data() + " " +
                      m_fileSrc.m_strPath.Data() + " " + targetDir.GetPath().Data() + " " + name.Data();
    Fn<PFN_CLEAROWNERWINDOW>(m_pfn[FN_CLEAROWNERWINDOW])();
    if (!Fn<PFN_SETOWNERWINDOW>(m_pfn[FN_SETOWNERWINDOW])(g_hwndOwner)) {
        AppCore().m_fFinding = FALSE;
        return -1;
    }
    Fn<PFN_SETMODE>(m_pfn[FN_SETBACKGROUNDMODE])(0);
    g_szArcOutput[0] = 0;
    int r = Fn<PFN_COMMAND>(m_pfn[FN_COMMAND])(cmd.c_str(), g_szArcOutput, sizeof g_szArcOutput);
    g_szArcOutput[sizeof g_szArcOutput - 1] = 0;
    if (r == 0) {
        status += "OK";
        SetPaneText(status.c_str(), 0);
    }
    return r;
}

// ---------------------------------------------------------------- CDLLDoc

BOOL CDLLDoc::FInitialize(int iExtType, const char* pszWorkPath, int) {
    CDLL::FInitialize(iExtType, pszWorkPath, 0);
    return 1;
}

int CDLLDoc::DoTrans(const char*, CDString&, CDString&) { return 0; }

// ---------------------------------------------------------------- CDLLArray

CDLLArray::~CDLLArray() {
    for (CDLL* p : m_a) delete p;
}

BOOL CDLLArray::FInitialize(const char* pszWorkPath) {
    for (int kind = (int)m_a.size(); kind < 4; ++kind) {
        CDLL* p = nullptr;
        try {
            if (kind < 3)
                p = new CDLLArc;
            else
                p = new CDLLDoc;
        } catch (const std::bad_alloc&) {
            return 0;
        }
        m_a.push_back(p);
        p->FInitialize(kind, pszWorkPath, 1);
    }
    return 1;
}

CDLL* CDLLArray::PDll(int iExtType) const {
    if (iExtType < 0 || iExtType >= (int)m_a.size()) return nullptr;
    return m_a[(size_t)iExtType];
}

BOOL CDLLArray::FActiveAndCheck(int iExtType) const {
    CDLL* p = PDll(iExtType);
    if (!p || !p->FLoaded()) return 0;
    return vpFindOption && vpFindOption->GetCheckExtType(iExtType);
}

void CDLLArray::SetFindAttrs(const CFindAttrs& attrs) {
    for (CDLL* p : m_a) p->m_Attrs = attrs;
}

void CDLLArray::SetFindFileSpec(const CDFileSpec& spec) {
    for (CDLL* p : m_a) p->InitFileSpec(spec);
}
