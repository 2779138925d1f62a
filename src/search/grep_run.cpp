// SPDX-License-Identifier: GPL-3.0-or-later
// The grep engine inside a search run: the engine is built from the find
// dialog, its selected search method, the options' metacharacter set and
// the compiled expression, reads the run's read buffer and reports to the
// result list.
#include <new>
#include "archive/filetran.h"
#include "platform/dosfind.h"
#include "platform/uihooks.h"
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
    BOOL FStopRequested() override { return FCheckEsc(); }
    BOOL FAddFile(ReturnLogic rl) override { return vpFindList ? FListRunFile(*vpFindList, *m_pFind, (int)rl) : FALSE; }
    BOOL FAddHit(int64_t lPos, int64_t lEnd, const char*, ReturnLogic rl) override {
        return vpFindList ? FListRunHit(*vpFindList, *m_pFind, lPos, (int)rl, lEnd) : FALSE;
    }
    BOOL FAddListFromTempList(ReturnLogic rl) override {
        return vpFindList ? FListRunVerdict(*vpFindList, *m_pFind, (int)rl) : FALSE;
    }
    void DeleteLastOneOfList() override {
        if (vpFindList) vpFindList->DeleteLastOneOfList();
    }

private:
    CFindFile* m_pFind;
};

} // namespace

BOOL FListRunHit(CFindList& list, CFindFile& run, int64_t lPos, int logic, int64_t lEnd) {
    int32_t lLine = 0;
    const char* pLine = run.GetLineInfo(lPos, lLine);
    CDFile* pFile = run.GetReadFile();
    // The row keeps the position in the file as stored, so that it opens the
    // right place in an editor whatever encoding the text was read from.
    const int64_t lFilePos = run.FileOffset(lPos);
    const uint64_t nAppended = list.RowsAppended();
    if (!list.FAddLineEntry(pFile ? pFile->m_strPath.Data() : "", int32_t(uint32_t(uint64_t(lFilePos))), lLine,
                            pLine, logic))
        return FALSE;
    if (CHitMarks* pMarks = list.HitMarks()) {
        // A new row, or one more match on the line of the newest.
        if (list.RowsAppended() != nAppended)
            pMarks->NewRow(list.GetEntryArray()->GetCount() - 1, run.m_readBuf.m_lLineStart,
                           run.FileOffset(run.m_readBuf.m_lLineStart));
        pMarks->AddMatch(lPos, lEnd);
    }
    return TRUE;
}

BOOL FListRunVerdict(CFindList& list, CFindFile& run, int logic) {
    CHitMarks* pMarks = list.HitMarks();
    if (pMarks) pMarks->CloseRow();
    const BOOL f = list.FAddListFromTempList(run.m_fNewPath, logic);
    if (pMarks) pMarks->Truncate(list.GetEntryArray()->GetCount());
    return f;
}

BOOL FListRunFile(CFindList& list, CFindFile& run, int logic) {
    CDFile* pFile = run.GetReadFile();
    FIND_DATA empty;
    const FIND_DATA& fd = run.m_pScan ? run.m_pScan->m_FindData : empty;
    if (CHitMarks* pMarks = list.HitMarks()) pMarks->NewFile();
    const TransData& td = run.m_TransData;
    if (td.m_fConverted) {
        // A text out of an archive: the archive's directory, the display
        // chain as the name and the work-file chain as the line string.
        const CDString& dir = td.m_file.m_strPath;
        return list.FAddFileEntry(dir.Data(), dir.GetLength(), td.m_strNames.Data(), td.m_strWorks.Data(), fd,
                                  run.m_fNewPath, logic);
    }
    return list.FAddFileEntry(pFile ? pFile->m_strPath.Data() : "", fd, run.m_fNewPath, logic);
}

void EndRunFile(CFindList& list, CFindFile& run) {
    FIND_DATA empty;
    const FIND_DATA& fd = run.m_pScan ? run.m_pScan->m_FindData : empty;
    const TransData& td = run.m_TransData;
    if (td.m_fConverted) {
        const CDString& dir = td.m_file.m_strPath;
        list.EndFile(dir.Data(), dir.GetLength(), td.m_strNames.Data(), fd);
        return;
    }
    const CDFile* pFile = run.GetReadFile();
    list.EndFile(pFile ? pFile->m_strPath.Data() : "", fd);
}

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
