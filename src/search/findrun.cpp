// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/findrun.h"

#include <algorithm>
#include <new>
#include "archive/filetran.h"
#include "archive/workdir.h"
#include "files/dfile.h"
#include "platform/appcore.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "results/findlist.h"
#include "search/arcevents.h"
#include "search/ffile.h"
#include "search/findopti.h"
#include "search/findstate.h"
#include "search/greppat.h"
#include "search/grep.h"
#include "search/metastr.h"
#include "search/runfault.h"
#include "text/message.h"

namespace {

// Only allocation failures become null; any other exception from a constructor reaches the caller.
// Users of the globals therefore test them first.
template <typename T> T* MakeOrNull() {
    try {
        return new T;
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const CMemoryException&) {
        return nullptr;
    }
}

// The result table's questions, answered by the program's options, the find
// dialog and the conversion layer.
class CRunResultHost final : public CResultHost {
public:
    LISTOPTS ListOptions() const override {
        LISTOPTS o;
        if (vpFindOption) {
            o.fDir = vpFindOption->fDir;
            o.fFile = vpFindOption->fFile;
            o.OptDispNum = vpFindOption->OptDispNum;
            o.fDispDoc = vpFindOption->fDispDoc;
            o.iMaxLines = vpFindOption->iMaxLines;
            o.iLineLen = vpFindOption->iLineLen;
        }
        if (vpFindDlg) o.fNoKeyword = vpFindDlg->m_fNoKeyword;
        return o;
    }
    bool FIsArchiveName(const char* name) const override {
        const EXT_TYPE k = ArcKindOfName(name);
        return k != EXT_NONE && k != EXT_DOC;
    }
    bool FExistWorkFile(const char* dosPath) const override {
        return vpFileTransArray ? vpFileTransArray->FExistWorkFile(dosPath) != 0 : CDFile(dosPath).FExistFile() != 0;
    }
    bool FConvertAgain(const CDString& dir, const CDString& names, CDString& works, bool fText) override {
        if (!vpFileTransArray) return false;
        TransData td;
        td.m_file = dir;
        td.m_strNames = names;
        td.m_strWorks = works;
        // The pane says which member is extracted, as during a search.
        ArcRunEvents events;
        if (!vpFileTransArray->FDoTrans(td, fText, events)) return false;
        works = td.m_strWorks;
        return true;
    }
};

CRunResultHost g_resultHost;

} // namespace

void CreateSearchObjects(const std::function<void()>& afterOptions) {
    SetResultHost(&g_resultHost);
    vpFindOption = MakeOrNull<CFindOption>();
    if (afterOptions) afterOptions();
    vpcFind = MakeOrNull<CFindFile>();
    vpcGrep = MakeOrNull<CGrep>();
    vpFindDlg = MakeOrNull<CFindDlg>();
    vpKeyOutLogic = MakeOrNull<CKeyOutLogic>();
    vpMetaStringArray = MakeOrNull<CMetaStringArray>();
}

void ApplyConversionSettings() {
    ConversionSettings s;
    if (vpFindOption) {
        const CFindOption& o = *vpFindOption;
        s.keep = o.optFTRemain == CFindOption::kRemainAll        ? ConversionSettings::KEEP_ALL
                 : o.optFTRemain == CFindOption::kRemainWithHits ? ConversionSettings::KEEP_WITH_HITS
                                                                 : ConversionSettings::KEEP_NONE;
        s.cbMaxMember = o.lFTMaxMember > 0 ? (uint64_t)o.lFTMaxMember : 0;
        s.cbWorkBudget = (uint64_t)std::max<int64_t>(o.lFTWorkBudget, 0);
        for (int k = 0; k < EXT_KINDS; ++k) s.fKind[k] = o.GetCheckExtType(k) != 0;
    }
    SetConversionSettings(s);
}

void CreateConversionObjects() {
    ApplyConversionSettings();
    if (vpFileTransArray) return;
    vpFileTransArray = MakeOrNull<CFileTransArray>();
    if (vpFileTransArray) vpFileTransArray->FInitialize(vpFindOption ? vpFindOption->strFTWorkPath.c_str() : "");
}

void DeleteSearchObjects(const std::function<void()>& afterFindDlg) {
    // The run's own folder goes; extracted members kept for opening stay
    // unless the option keeps nothing.
    if (vpFileTransArray && CWorkDir::Get().Ready())
        CWorkDir::Get().EndProcess(vpFindOption && vpFindOption->optFTRemain == CFindOption::kRemainNone);
    delete vpFileTransArray;
    vpFileTransArray = nullptr;
    delete vpcFind;
    vpcFind = nullptr;
    delete vpcGrep;
    vpcGrep = nullptr;
    delete vpFindDlg;
    vpFindDlg = nullptr;
    if (afterFindDlg) afterFindDlg();
    delete vpFindOption;
    vpFindOption = nullptr;
    delete vpKeyOutLogic;
    vpKeyOutLogic = nullptr;
    delete vpMetaStringArray;
    vpMetaStringArray = nullptr;
    SetResultHost(nullptr);
}

BOOL FRequestFind(CFindList* pList) {
    if (!vpcFind || !vpFindDlg || !pList) return FALSE;
    // Set only after the null checks, so a refused request leaves no search pending for the idle
    // step.
    AppCore().m_fFinding = TRUE;
    vpFindList = pList;
    return vpcFind->FInitFiles(vpFindDlg->m_Path, vpFindDlg->m_FindSpec, vpFindDlg->m_fSubDir, vpFindDlg->m_fArc);
}

BOOL FIdleFind(const CString& strDocPath, const CString& strDefaultPath, BOOL* pfResult) {
    if (!AppCore().m_fFinding) return FALSE;
    const BOOL fResult = RunGuarded([&]() -> BOOL {
        if (!vpcFind || !vpFindDlg) return FALSE;
        if (vpFindDlg->m_fNoKeyword) return vpcFind->StartScan(nullptr, 0, 0);
        if (!vpcGrep || !vpFindOption) return FALSE;
        const int nMinRead = vpcGrep->Init(vpcFind);
        return nMinRead ? vpcFind->StartScan(vpcGrep->m_pEngin, (uint32_t)vpFindOption->lReadSize, (int16_t)nMinRead)
                        : FALSE;
    }, [](RunFault f) -> BOOL {
        // Whatever went wrong, the run is over and the program goes on: an
        // exception of the program's own with IDS_RUN_STOPPED, the
        // library's memory exhaustion with IDS_RUN_LIST_FULL.
        if (!FProgramFault(f) && f != RunFault::BadAlloc) throw;
        if (vpcFind) vpcFind->CloseReadFile();
        BeepMessageLog(f == RunFault::BadAlloc ? IDS_RUN_LIST_FULL : IDS_RUN_STOPPED, MB_OK | MB_ICONINFORMATION, TRUE);
        return FALSE;
    });
    FinishFind(strDocPath, strDefaultPath);
    if (pfResult) *pfResult = fResult;
    return TRUE;
}

void FinishFind(const CString& strDocPath, const CString& strDefaultPath) {
    AppCore().m_fFinding = FALSE;
    BOOL fSet = FALSE;
    if (!strDocPath.IsEmpty()) {
        CDFile doc(strDocPath.c_str());
        CDString dir = doc.GetPath();
        if (!dir.IsEmpty()) fSet = SetCurrentPath(dir);
    }
    // Also taken when the tag file's directory could not be made current.
    if (!fSet && !strDefaultPath.IsEmpty()) SetCurrentPath(strDefaultPath.c_str());
}
