#include "archive/filetran.h"

#include <cstring>
#include "text/dbcs.h"

CFileTransArray* vpFileTransArray = nullptr;

// ------------------------------------------------------ CFileTransForSearch

void CFileTransForSearch::Initialize(TransData& td, BOOL fNoKeyword, BOOL fArc, const CFindAttrs* pAttrs) {
    InitTransData(td);
    if (vpFileTransArray) {
        if (pAttrs) vpFileTransArray->SetFindAttrs(*pAttrs);
        vpFileTransArray->FInitScanData();
    }
    m_fNoKeyword = fNoKeyword;
    m_fArc = fArc;
}

void CFileTransForSearch::InitTransData(TransData& td) {
    td.m_fConverted = FALSE;
    td.m_strNames.Empty();
    td.m_strWorks.Empty();
}

BOOL CFileTransForSearch::FFirst(TransData& td) {
    td.m_pTrans = nullptr;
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
    td.m_pTrans = vpFileTransArray->GetFileTransObject(*td.m_pWalkFile, m_fArc);
    // No step: the text is the file itself. (No step is ever admitted, so
    // the member walk below a step does not exist.)
    return td.m_pTrans ? -1 : 0;
}

int CFileTransForSearch::FNextLoop(TransData& td) {
    // Without members to move to, a step has nothing more to offer.
    td.m_pTrans = nullptr;
    return -1;
}

// ------------------------------------------------------ CFileTransArray

CFileTransArray::~CFileTransArray() {
    for (CFileTrans* p : m_aTrans) delete p;
}

BOOL CFileTransArray::FInitialize(const char* pszWorkPath) { return m_DllArray.FInitialize(pszWorkPath); }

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

CDFileSpec CFileTransArray::GetSupportArcFileSpec() const {
    CDFileSpec spec("", ';');
    for (int kind = 0; kind < 3; ++kind) {
        if (!m_DllArray.FActiveAndCheck(kind)) continue;
        CDString pat("*.");
        pat += szEXT_TYPE[kind];
        spec.AddString(pat);
    }
    return spec;
}

BOOL CFileTransArray::FSupportExt(const char*, int) const { return 0; }

CFileTrans* CFileTransArray::GetFileTransObject(const CDFile& file, int fArc) {
    if (!FSupportExt(file.GetBufferExtention(), fArc)) return nullptr;
    return nullptr;
}

BOOL CFileTransArray::FInitScanData() {
    for (CFileTrans* p : m_aTrans) p->FInitScanData();
    return 1;
}

BOOL CFileTransArray::FDoTrans(TransData& td, int fText) {
    (void)fText;
    CDFileSpec chain("", ';');
    chain = td.m_strWorks;
    CDString first = chain.GetString(0);
    CDString dir = td.m_file.GetPath();
    td.m_file = dir;
    td.m_file.SetName(first);
    // Every later element names a text converted out of the one before it;
    // that needs a conversion step for it, and none is admitted.
    for (int i = 1; i < chain.GetSize(); ++i) {
        if (chain.GetString(i).IsEmpty()) break;
        CFileTrans* p = GetFileTransObject(td.m_file, 1);
        if (!p) return FALSE;
    }
    return TRUE;
}
