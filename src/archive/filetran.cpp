// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/filetran.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "archive/workdir.h"
#include "platform/appcore.h"
#include "platform/codepage.h"
#include "platform/drivemap.h"
#include "platform/hostpath.h"
#include "platform/dostime.h"
#include "platform/shortage.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "text/dbcs.h"

CFileTransArray* vpFileTransArray = nullptr;

namespace {

std::string Str(UINT id) {
    const char* p = LoadStringRes(id);
    return p ? p : "";
}

// The last component of a member name ("dir\\file.txt" gives "file.txt").
const char* BaseName(const char* psz) {
    const char* p = MbsRChr(psz, '\\');
    return p ? p + 1 : psz;
}

// The folders of a DOS target path below the work directory, made as
// needed (0700, never through a link: a name taken by anything but a folder
// fails the extraction).
bool MakeParentDirs(const char* pszDosTarget) {
    std::string host;
    if (!DosToHost(pszDosTarget, host)) return false;
    const size_t slash = host.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    const std::string dir = host.substr(0, slash);
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') continue;
        const std::string part = dir.substr(0, pos);
        struct stat st;
        if (lstat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
            continue;
        }
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// The folders of a host path below an archive's folder, made as needed
// (0700); a name taken by anything but a folder (a link) fails. Folders
// known to exist are not looked at again.
bool MakeHostParents(const std::string& host, std::unordered_set<std::string>& made) {
    const size_t slash = host.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    const std::string dir = host.substr(0, slash);
    if (made.count(dir)) return true;
    if (mkdir(dir.c_str(), 0700) != 0) {
        if (errno == ENOENT) {
            if (!MakeHostParents(dir, made) || mkdir(dir.c_str(), 0700) != 0) return false;
        } else {
            struct stat st;
            if (errno != EEXIST || lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        }
    }
    made.insert(dir);
    return true;
}

// The host path of a member (CP932, "\\" between folders) below a host
// folder; false when the name has no host form.
bool MemberHostPath(const std::string& dirHost, const char* pszMember, std::string& out) {
    std::string rel;
    if (!Cp932ToHostName(pszMember, rel)) return false;
    // UTF-8 has no byte 0x5C inside a character: every one is a separator.
    for (char& c : rel)
        if (c == '\\') c = '/';
    out = dirHost + "/" + rel;
    return true;
}

bool FExistsHost(const std::string& host) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Removes a work file of the run; its bytes are the budget's again.
void RemoveDosFile(const char* pszDos) {
    std::string host;
    struct stat st;
    if (DosToHost(pszDos, host) && lstat(host.c_str(), &st) == 0 && unlink(host.c_str()) == 0)
        CWorkDir::Get().Spent(-(int64_t)st.st_size);
}

// The find record of a member, as the walk's filter and the result rows
// take it.
FIND_DATA MemberRecord(const ArcMember& m) {
    FIND_DATA fd;
    std::string name = BaseName(m.name.Data());
    fd.name = name;
    fd.attrib = m.attr ? m.attr : 0x20;
    if (!(fd.attrib & 0x37)) fd.attrib |= 0x20;
    fd.wrDate = m.wDate;
    fd.wrTime = m.wTime;
    fd.size = (DWORD)(m.size & 0xFFFFFFFFu);
    fd.sizeHigh = (DWORD)(m.size >> 32);
    return fd;
}

std::string Joined(const CDString& chain, const char* psz) {
    std::string s(chain.Data(), (size_t)chain.GetLength());
    s += ';';
    s += psz;
    return s;
}

// A member as the log names it: the display chain and, for a later member
// of a name, its ordinal as its row shows it.
std::string MemberShown(const CDString& chain, const ArcMember& m) {
    return Joined(chain, m.name.Data()) + OrdinalShown(m.ordinal);
}

// The row form of a chain's member for the log: the walk file's directory
// and the display chain.
std::string Shown(const TransData& td, const std::string& names) {
    std::string s(td.m_file.m_strPath.Data(), (size_t)td.m_file.m_strPath.GetLength());
    return s + names;
}

bool RemoveWorkAllowed(const char* pszDos) {
    CDFile f(pszDos);
    return f.FExistDrv() && f.CountSubDir() >= 2;
}

} // namespace

// ------------------------------------------------------ helpers

std::string ArcScanPane(const char* pszDosPath) { return std::string(BaseName(pszDosPath)) + " Scan...."; }

// ------------------------------------------------------ CFileTransArc

CFileTransArc::~CFileTransArc() {
    m_reader.Close();
    CWorkDir::Get().ReleaseArchive(m_strArcDir.Data(), m_fdLock);
}

BOOL CFileTransArc::FInitialize(EXT_TYPE kind, const char* pszDosPath, bool fSetUpWork,
                                const std::function<bool()>& fStop) {
    m_kind = kind;
    errno = 0;
    if (!vpFileTransArray || !(fSetUpWork ? vpFileTransArray->FWorkDirReady() : CWorkDir::Get().Ready())) {
        WorkFolderFailed(errno);
        return FALSE;
    }
    m_strSrc = pszDosPath;
    m_strArcDir = CWorkDir::Get().ArchiveDir(pszDosPath);
    if (m_strArcDir.IsEmpty() || !DosToHost(m_strArcDir.Data(), m_strArcDirHost)) return FALSE;
    while (m_strArcDirHost.size() > 1 && m_strArcDirHost.back() == '/') m_strArcDirHost.pop_back();
    if (!m_reader.Open(pszDosPath, kind)) return FALSE;
    errno = 0;
    m_fdLock = CWorkDir::Get().LockArchive(m_strArcDir.Data(), fStop);
    if (m_fdLock < 0) {
        WorkFolderFailed(errno);
        return FALSE;
    }
    return TRUE;
}

void CFileTransArc::WorkFolderFailed(int err) {
    // No descriptor or memory left says nothing about the work folder: it
    // is named as that shortage, and noted so that a worker hands the
    // archive back to the run's thread.
    m_fShortage = FShortageError(err);
    if (m_fShortage) NoteShortage();
    m_strReason = Str(!m_fShortage ? IDS_LOG_ARC_NO_WORK_FOLDER : err == ENOMEM ? IDS_LOG_NO_MEMORY : IDS_LOG_NO_DESCRIPTOR);
}

// ------------------------------------------------------ CFileTransForSearch

namespace {
// Members up to this size whose work file would go at once are searched
// from memory instead of through the work folder.
constexpr uint64_t kInMemoryMax = 64u << 20;
} // namespace

CFileTransForSearch::~CFileTransForSearch() {
    if (m_fdMem >= 0) close(m_fdMem);
}

void CFileTransForSearch::Initialize(TransData& td, BOOL fNoKeyword, BOOL fArc, CArcEvents& events,
                                     const CFindAttrs* pAttrs) {
    m_pEvents = &events;
    InitTransData(td);
    m_aSteps.clear();
    td.m_pTrans = nullptr;
    if (vpFileTransArray) {
        if (pAttrs) vpFileTransArray->SetFindAttrs(*pAttrs);
        vpFileTransArray->FInitScanData();
    }
    m_fNoKeyword = fNoKeyword;
    m_fArc = fArc;
    CWorkDir::Get().BeginRun(GetConversionSettings().cbWorkBudget);
}

void CFileTransForSearch::InitForWorker(const CFileTransForSearch& run, CArcEvents& events) {
    m_aSteps.clear();
    m_fNoKeyword = run.m_fNoKeyword;
    m_fArc = run.m_fArc;
    m_pEvents = &events;
    m_fOnWorker = true;
}

void CFileTransForSearch::InitTransData(TransData& td) {
    td.m_fConverted = FALSE;
    td.m_strNames.Empty();
    td.m_strWorks.Empty();
    td.m_fdText = -1;
}

BOOL CFileTransForSearch::FFirst(TransData& td) {
    td.m_pTrans = nullptr;
    m_aSteps.clear();
    InitTransData(td);
    // The directory of the walk file, built in place (no allocation per file).
    const char* psz = td.m_pWalkFile ? td.m_pWalkFile->m_strPath.Data() : "";
    const char* pSlash = MbsRChr(psz, '\\');
    td.m_file.m_strPath.SetByteLengthString(psz, pSlash ? (int)(pSlash - psz + 1) : 0);
    int r = FFirstLoop(td);
    if (r == 0 || r == 1) {
        td.m_fConverted = r == 1;
        return TRUE;
    }
    return FALSE;
}

BOOL CFileTransForSearch::FNext(TransData& td) {
    if (!td.m_pTrans) return FALSE;
    InitTransData(td);
    int r = FNextLoop(td);
    if (r == 0 || r == 1) {
        td.m_fConverted = r == 1;
        return TRUE;
    }
    return FALSE;
}

int CFileTransForSearch::FFirstLoop(TransData& td) {
    if (!td.m_pWalkFile || !vpFileTransArray) return 0;
    const char* pszPath = td.m_pWalkFile->m_strPath.Data();
    const EXT_TYPE kind = vpFileTransArray->AdmittedKind(pszPath, m_fArc);
    if (kind == EXT_NONE) return 0;
    m_pEvents->Pane(ArcScanPane(pszPath));
    auto arc = std::make_unique<CFileTransArc>();
    if (!arc->FInitialize(kind, pszPath, !m_fOnWorker, [this] { return m_pEvents->FStop(false); })) {
        // An archive that cannot be read at all: named in the log, the
        // walk goes on with the next file.
        if (!m_pEvents->FStop(false)) m_pEvents->Log(pszPath, arc->Reason(), arc->FFault());
        return -1;
    }
    arc->m_strNames = BaseName(pszPath);
    arc->m_strWorks = BaseName(pszPath);
    arc->m_nLinesBefore = m_pEvents->Lines();
    td.m_pTrans = arc.get();
    m_aSteps.push_back(std::move(arc));
    return FNextLoop(td);
}

int CFileTransForSearch::MemFile() {
    if (m_fdMem < 0 && !m_fMemTried) {
        m_fdMem = memfd_create("korvel-member", MFD_CLOEXEC);
        // Tried again later when only a descriptor or memory was missing
        // (errno still says why to the caller).
        m_fMemTried = m_fdMem < 0 && !FShortageError(errno);
    }
    return m_fdMem;
}

void CFileTransForSearch::PopStep() {
    if (m_aSteps.empty()) return;
    std::unique_ptr<CFileTransArc> step = std::move(m_aSteps.back());
    m_aSteps.pop_back();
    step->m_reader.Close();
    const ConversionSettings::Keep keep = GetConversionSettings().keep;
    // An archive that came out of another goes as a member would (under
    // the lock of the folder it lies in, still held by the step below);
    // the folder of its members goes, under its own lock, once nothing is
    // left in it.
    if (step->m_fExtracted &&
        (keep == ConversionSettings::KEEP_NONE ||
         (keep == ConversionSettings::KEEP_WITH_HITS && m_pEvents->Lines() == step->m_nLinesBefore)) &&
        RemoveWorkAllowed(step->m_strSrc))
        RemoveDosFile(step->m_strSrc);
}

void CFileTransForSearch::Abandon(TransData& td) {
    while (!m_aSteps.empty()) PopStep();
    td.m_pTrans = nullptr;
}

ARC_RESULT CFileTransForSearch::ExtractForSearch(CFileTransArc& step, const ArcMember& m, bool fNested,
                                                 const std::string& target, const std::string& host, int& fdText,
                                                 std::string& reason) {
    // Polled as each member begins (as the walk polls per file), then a few
    // times a second while its data comes.
    auto stop = [this, first = true]() mutable {
        const bool fNow = first;
        first = false;
        return m_pEvents->FStop(fNow);
    };
    CWorkDir& wd = CWorkDir::Get();
    // A member that would be deleted right after its search (the smallest
    // work area) is read from memory; its row and chain are the same, and
    // opening it extracts it then.
    bool fInMemory = !fNested && GetConversionSettings().keep == ConversionSettings::KEEP_NONE && m.size &&
                     m.size <= kInMemoryMax && (MemFile() >= 0 || FShortageError(errno));
    const uint64_t cbMax = step.m_reader.MaxMember();
    uint64_t cbCap = cbMax;
    if (!fInMemory) {
        // The run's work files stay within its budget: a member past the
        // room left is read from memory when it is small enough (a header
        // without a size: up to that much), else passed over.
        const uint64_t room = wd.Room();
        if (m.size ? m.size <= room : room > 0) {
            cbCap = std::min(cbMax, room);
        } else if (!fNested && m.size <= kInMemoryMax) {
            fInMemory = true;
            cbCap = std::min<uint64_t>(cbMax, kInMemoryMax);
        } else {
            reason = Str(IDS_LOG_ARC_OVER_BUDGET);
            return ARC_TOOBIG;
        }
    }
    step.m_reader.SetMaxMember(cbCap);
    ARC_RESULT x = ARC_IOERR;
    if (fInMemory) {
        if (MemFile() >= 0 && ftruncate(m_fdMem, 0) == 0) {
            x = step.m_reader.ExtractCurrentToFd(m_fdMem, stop);
        } else if (FShortageError(errno)) {
            // No descriptor or memory for the text: named as that shortage.
            NoteShortage();
            reason = Str(errno == ENOMEM ? 702 : 700);
        }
        if (x == ARC_OK) fdText = m_fdMem;
    } else if (!host.empty() && MakeHostParents(host, step.m_madeDirs)) {
        x = step.m_reader.ExtractCurrent(target.c_str(), stop);
        struct stat st;
        if (x == ARC_OK && lstat(host.c_str(), &st) == 0) wd.Spent(st.st_size);
    }
    step.m_reader.SetMaxMember(cbMax);
    return x;
}

int CFileTransForSearch::FNextLoop(TransData& td) {
    for (;;) {
        if (m_aSteps.empty() || m_pEvents->FStop(false)) {
            Abandon(td);
            return -1;
        }
        CFileTransArc& step = *m_aSteps.back();
        td.m_pTrans = &step;
        ArcMember m;
        const ARC_RESULT r = step.m_reader.Next(m);
        if (r == ARC_SKIPPED) {
            m_pEvents->Log(Shown(td, MemberShown(step.m_strNames, m)).c_str(), step.m_reader.Reason(),
                           step.m_reader.FReadFault());
            continue;
        }
        if (r != ARC_OK) {
            // The end of this archive, or one that cannot be read further.
            if (r != ARC_END && r != ARC_STOPPED) {
                std::string where = m.name.IsEmpty() ? std::string(step.m_strNames.Data())
                                                     : MemberShown(step.m_strNames, m);
                m_pEvents->Log(Shown(td, where).c_str(), step.m_reader.Reason(), step.m_reader.FReadFault());
            }
            PopStep();
            continue;
        }
        if (m.fDir || m.name.IsEmpty()) continue;
        const std::string names = Joined(step.m_strNames, m.name.Data());
        // The member's place in the archive's folder, by its name and ordinal.
        const std::string rel = MemberWorkPath("", m.name.Data(), m.ordinal);
        const std::string target = step.m_strArcDir.Data() + rel;

        const EXT_TYPE inner = vpFileTransArray->AdmittedKind(m.name.Data(), TRUE);
        const bool fNested = inner != EXT_NONE && !m_fNoKeyword;
        FIND_DATA fd = MemberRecord(m);
        if (!fNested && !vpFileTransArray->FMemberPasses(fd)) continue;
        if (fNested && m_aSteps.size() >= ARC_MAX_DEPTH) {
            m_pEvents->Log(Shown(td, MemberShown(step.m_strNames, m)).c_str(), Str(IDS_LOG_ARC_TOO_DEEP).c_str(), false);
            continue;
        }
        // A file-name-only search lists the members as they stand; their
        // work files are extracted when a row is opened.
        std::string host;
        int fdText = -1;
        if (!m_fNoKeyword && !(MemberHostPath(step.m_strArcDirHost, rel.c_str(), host) && FExistsHost(host))) {
            m_pEvents->Pane(names + " " + Str(IDS_EXTRACTING) + "...");
            std::string reason;
            const ARC_RESULT x = ExtractForSearch(step, m, fNested, target, host, fdText, reason);
            if (x == ARC_STOPPED) {
                Abandon(td);
                return -1;
            }
            if (x != ARC_OK) {
                // A member past the work budget is passed over, not a fault.
                m_pEvents->Log(Shown(td, MemberShown(step.m_strNames, m)).c_str(),
                               reason.empty() ? step.m_reader.Reason() : reason.c_str(),
                               reason.empty() && step.m_reader.FReadFault());
                continue;
            }
            if (fdText < 0) m_pEvents->Written(target.c_str(), step.m_strArcDir.Data());
            // A header without a size (a single compressed file): the row
            // shows the size of the text extracted.
            struct stat st;
            if (m.size == 0 && (fdText >= 0 ? fstat(fdText, &st) : stat(host.c_str(), &st)) == 0) {
                fd.size = (DWORD)((uint64_t)st.st_size & 0xFFFFFFFFu);
                fd.sizeHigh = (DWORD)((uint64_t)st.st_size >> 32);
            }
        }
        const std::string works = Joined(step.m_strWorks, target.c_str());
        if (fNested) {
            auto arc = std::make_unique<CFileTransArc>();
            if (!arc->FInitialize(inner, target.c_str(), !m_fOnWorker, [this] { return m_pEvents->FStop(false); })) {
                m_pEvents->Log(Shown(td, MemberShown(step.m_strNames, m)).c_str(), arc->Reason(), arc->FFault());
                if (RemoveWorkAllowed(target.c_str()) && GetConversionSettings().keep != ConversionSettings::KEEP_ALL)
                    RemoveDosFile(target.c_str());
                continue;
            }
            m_pEvents->Pane(names + " Scan....");
            arc->m_strNames = names.c_str();
            arc->m_strWorks = works.c_str();
            arc->m_fExtracted = TRUE;
            arc->m_nLinesBefore = m_pEvents->Lines();
            m_aSteps.push_back(std::move(arc));
            continue;
        }
        td.m_strNames = names.c_str();
        td.m_strWorks = works.c_str();
        td.m_fileWork.m_strPath = target.c_str();
        td.m_fdMember = fd;
        td.m_fdText = fdText;
        return 1;
    }
}

// ------------------------------------------------------ CFileTransArray

CFileTransArray::~CFileTransArray() {
    for (CFileTrans* p : m_aTrans) delete p;
}

BOOL CFileTransArray::FInitialize(const char* pszWorkPath) {
    if (!m_fWorkPathSet) {
        m_fWorkPathSet = true;
        m_strWorkPath = pszWorkPath ? pszWorkPath : "";
    }
    return m_DllArray.FInitialize(pszWorkPath);
}

CDString CFileTransArray::WorkPath() const { return m_strWorkPath.IsEmpty() ? DefaultWorkPath() : m_strWorkPath; }

bool CFileTransArray::FWorkDirReady() {
    CWorkDir& work = CWorkDir::Get();
    if (!m_fWorkTried) {
        m_fWorkTried = true;
        if (work.Init(m_strWorkPath.IsEmpty() ? DefaultWorkPath() : m_strWorkPath)) work.CleanStale();
    }
    // One that could not be used is tried again.
    return work.Ready() || work.Init(m_strWorkPath.IsEmpty() ? DefaultWorkPath() : m_strWorkPath);
}

EXT_TYPE CFileTransArray::ExtFromSzExt(const char* pszExt) {
    static const char* const names[4] = {"lzh", "zip", "arj", "doc"};
    char buf[8];
    size_t n = pszExt ? std::strlen(pszExt) : 0;
    if (n >= sizeof buf) return EXT_NONE;
    std::memcpy(buf, pszExt, n);
    buf[n] = 0;
    MbsLower(buf);
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(buf, names[i]) == 0) return (EXT_TYPE)i;
    return EXT_NONE;
}

namespace {
// The archive kinds, in the order their patterns are offered.
const EXT_TYPE kArcKinds[] = {EXT_LZH, EXT_ZIP, EXT_ARJ, EXT_TAR, EXT_7Z, EXT_COMP};
} // namespace

CDFileSpec CFileTransArray::GetSupportArcFileSpec() const {
    CDFileSpec spec("", ';');
    for (EXT_TYPE kind : kArcKinds) {
        if (!m_DllArray.FActiveAndCheck(kind)) continue;
        for (const char* const* p = ArcKindPatterns(kind); p && *p; ++p) spec.AddString(*p);
    }
    return spec;
}

EXT_TYPE CFileTransArray::AdmittedKind(const char* pszName, int fArc) const {
    if (!fArc || !pszName) return EXT_NONE;
    const EXT_TYPE kind = ArcKindOfName(pszName);
    if (kind == EXT_NONE || kind == EXT_DOC) return EXT_NONE;
    return m_DllArray.FActiveAndCheck(kind) ? kind : EXT_NONE;
}

BOOL CFileTransArray::FSupportExt(const char* pszName, int fArc) const {
    return AdmittedKind(pszName, fArc) != EXT_NONE;
}

BOOL CFileTransArray::FAnyKindUsable(BOOL fEnabledOnly) const {
    for (EXT_TYPE kind : kArcKinds) {
        if (fEnabledOnly ? m_DllArray.FActiveAndCheck(kind) : (m_DllArray.PDll(kind) && m_DllArray.PDll(kind)->FLoaded()))
            return TRUE;
    }
    return FALSE;
}

CFileTrans* CFileTransArray::GetFileTransObject(const CDFile& file, int fArc) {
    const EXT_TYPE kind = AdmittedKind(file.m_strPath.Data(), fArc);
    if (kind == EXT_NONE) return nullptr;
    auto* p = new CFileTransArc;
    if (!p->FInitialize(kind, file.m_strPath.Data())) {
        delete p;
        return nullptr;
    }
    return p;
}

BOOL CFileTransArray::FInitScanData() {
    for (CFileTrans* p : m_aTrans) p->FInitScanData();
    return 1;
}

void CFileTransArray::SetFindAttrs(const CFindAttrs& attrs) {
    m_DllArray.SetFindAttrs(attrs);
    m_filter.m_Attrs = attrs;
}

void CFileTransArray::SetFindFileSpec(const CDFileSpec& spec) {
    m_DllArray.SetFindFileSpec(spec);
    m_filter.InitFileSpec(spec.Data());
}

BOOL CFileTransArray::FMemberPasses(const FIND_DATA& fd) const { return m_filter.FCheckAttrsMatch(&fd); }

BOOL CFileTransArray::FDoTrans(TransData& td, int fText, CArcEvents& events) {
    (void)fText;
    CDFileSpec chain("", ';');
    chain = td.m_strWorks;
    CDFileSpec names("", ';');
    names = td.m_strNames;
    CDString first = chain.GetString(0);
    if (first.IsEmpty() || !FWorkDirReady()) return FALSE;
    CDString dir = td.m_file.GetPath();
    CDString src = dir;
    src += first;
    td.m_file = dir;
    // Each later element is a work file that came out of the one before it;
    // the display chain names the member in that archive, the work file its
    // ordinal among the members of that name. Targets are where the
    // archive's members go now, so that a stored chain never writes
    // anywhere else, and a moved work folder is followed.
    std::string works = first.Data();
    int n = 0;
    // Each level's folder is locked until the whole chain is there, so that
    // no other process removes an archive that is still to be read.
    struct Locks {
        std::vector<std::pair<CDString, int>> held;
        ~Locks() {
            for (auto it = held.rbegin(); it != held.rend(); ++it) CWorkDir::Get().ReleaseArchive(it->first, it->second);
        }
    } locks;
    for (int i = 1; !chain.GetString(i).IsEmpty(); ++i) {
        CDString member = names.GetString(i);
        const EXT_TYPE kind = ArcKindOfName(src);
        if (member.IsEmpty() || kind == EXT_NONE || kind == EXT_DOC) return FALSE;
        const CDString arcDir = CWorkDir::Get().ArchiveDir(src);
        if (arcDir.IsEmpty()) return FALSE;
        const int fdLock = CWorkDir::Get().LockArchive(arcDir);
        if (fdLock < 0) return FALSE;
        locks.held.emplace_back(arcDir, fdLock);
        const int ordinal = WorkFileOrdinal(chain.GetString(i).Data(), member.Data());
        const std::string target = MemberWorkPath(arcDir.Data(), member.Data(), ordinal);
        if (!FExistWorkFile(target.c_str())) {
            std::string pane = std::string(BaseName(src)) + ";" + member.Data() + " " + Str(IDS_EXTRACTING) + "...";
            events.Pane(pane);
            if (!MakeParentDirs(target.c_str())) return FALSE;
            if (ExtractArcMember(src, kind, member, ordinal, target.c_str()) != ARC_OK) return FALSE;
        }
        works += ';';
        works += target;
        src = target.c_str();
        ++n;
    }
    if (n == 0) return FALSE;
    td.m_strWorks = works.c_str();
    return FExistWorkFile(src);
}

BOOL CFileTransArray::FExistWorkFile(const char* pszDos) const {
    if (!pszDos) return FALSE;
    // Below the work directory (as the options name it, or as it was set
    // up): the rest of the path as it is written.
    CWorkDir& work = CWorkDir::Get();
    const std::string named = WorkPath().Data(), made = work.Ready() ? work.BaseDos().Data() : "";
    for (std::string base : {named, made}) {
        while (!base.empty() && base.back() == '\\') base.pop_back();
        const size_t n = base.size();
        std::string baseHost, host;
        if (n && std::strlen(pszDos) > n + 1 && pszDos[n] == '\\' && SameNameNoCase(std::string(pszDos, n), base) &&
            DosToHost(base, baseHost))
            return MemberHostPath(baseHost, pszDos + n + 1, host) && FExistsHost(host);
    }
    return CDFile(pszDos).FExistFile();
}

