// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/findrun.h"

#include <new>
#include "archive/filetran.h"
#include "archive/workdir.h"
#include "files/dfile.h"
#include "platform/appcore.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "results/findlist.h"
#include "search/ffile.h"
#include "search/findopti.h"
#include "search/findstate.h"
#include "search/greppat.h"
#include "search/grep.h"
#include "search/metastr.h"
#include "search/runfault.h"
#include "text/message.h"

namespace {

template <typename T> T* MakeOrNull() {
    try {
        return new T;
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const CMemoryException&) {
        return nullptr;
    }
}

} // namespace

void CreateSearchObjects(const std::function<void()>& afterOptions) {
    vpFindOption = MakeOrNull<CFindOption>();
    if (afterOptions) afterOptions();
    vpcFind = MakeOrNull<CFindFile>();
    vpcGrep = MakeOrNull<CGrep>();
    vpFindDlg = MakeOrNull<CFindDlg>();
    vpKeyOutLogic = MakeOrNull<CKeyOutLogic>();
    vpMetaStringArray = MakeOrNull<CMetaStringArray>();
}

void CreateConversionObjects() {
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
}

BOOL FRequestFind(CFindList* pList) {
    if (!vpcFind || !vpFindDlg || !pList) return FALSE;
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
    if (!fSet && !strDefaultPath.IsEmpty()) SetCurrentPath(strDefaultPath.c_str());
}
