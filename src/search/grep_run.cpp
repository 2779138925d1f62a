// SPDX-License-Identifier: GPL-3.0-or-later
// The grep engine inside a search run: the engine is built from the find
// dialog, its selected search method, the options' metacharacter set and
// the compiled expression, reads the run's read buffer and reports to the
// result list.
#include <new>
#include "results/findlist.h"
#include "search/ffile.h"
#include "search/findopti.h"
#include "search/findstate.h"
#include "search/grep.h"

namespace {

// The run's read buffer as the engine's text source, the result list as its
// recorder. Assumes vpFindList points at the list being filled.
class CGrepRunIO : public CGrepIO {
public:
    explicit CGrepRunIO(CFindFile* pFind) : m_pFind(pFind) {}
    int32_t ReadBuffer() override { return m_pFind->ReadBuffer(); }
    const char* BufStart() const override { return m_pFind->m_readBuf.m_pBuf; }
    int32_t BufKeep() const override { return m_pFind->m_readBuf.m_lKeep; }
    int64_t BufPos() const override { return m_pFind->m_readBuf.m_lBufPos; }
    int32_t NextKeep() const override { return CFindFile::kReadKeep; }
    BOOL FCheckEsc() override { return ::FCheckEsc(); }
    BOOL FAddFile(ReturnLogic rl) override {
        return vpFindList ? vpFindList->FAddList(m_pFind, (int)rl) : FALSE;
    }
    BOOL FAddHit(int64_t lPos, int64_t lEnd, const char* pHit, ReturnLogic rl) override {
        return vpFindList ? vpFindList->FAddList(m_pFind, lPos, pHit, (int)rl, lEnd) : FALSE;
    }
    BOOL FAddListFromTempList(ReturnLogic rl) override {
        return vpFindList ? vpFindList->FAddListFromTempList(m_pFind, (int)rl) : FALSE;
    }
    void DeleteLastOneOfList() override {
        if (vpFindList) vpFindList->DeleteLastOneOfList();
    }

private:
    CFindFile* m_pFind;
};

} // namespace

int CGrep::Init(CFindFile* pFindFile) {
    if (!vpFindDlg || !pFindFile) {
        DeleteEngin();
        return 0;
    }
    GREP_REQUEST req;
    try {
        req.strKeyword = vpFindDlg->m_strKeyword;
    } catch (const CDStringException&) {
        DeleteEngin();
        return 0;
    }
    req.fMetaChars = vpFindDlg->m_fMetaChars;
    req.iHitPos = vpFindDlg->m_iHitPos;
    req.fHitLine = vpFindDlg->m_fHitLine;
    req.pAttr = vpFindDlg->m_StrSpec.GetSelAttrData();
    req.pMetaChars = vpFindOption ? &vpFindOption->MetaChars : &MetaCharsInEffect();
    req.pKeyLogic = vpKeyOutLogic;

    CGrepIO* pIO = new (std::nothrow) CGrepRunIO(pFindFile);
    if (!pIO) {
        DeleteEngin();
        return 0;
    }
    const int rc = Init(pFindFile, req, pIO);
    delete m_pRunIO; // the previous engine, its only user, is gone
    m_pRunIO = pIO;
    return rc;
}
