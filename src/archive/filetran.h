// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion step between the directory walk of a search and the reading
// of a file: for every file the walk finds, it names the texts to search —
// the file itself, or the converted texts it holds (an archive's members
// extracted into the work directory, nested archives descended into). It
// also tells the search which archive kinds can be offered, owns the
// library bindings, and extracts a stored chain again for opening a row.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>
#include "archive/arcread.h"
#include "archive/dfilearc.h"
#include "files/dfile.h"
#include "files/workchain.h"
#include "platform/types.h"
#include "text/dstring.h"

// A chain of names joined by a separator (";" for both chains of TransData);
// assigning text replaces the string.
class CDFileCollect : public CDString {
public:
    CDFileCollect() = default;
    const CDFileCollect& operator=(const CDString& s) { CDString::operator=(s); return *this; }
    const CDFileCollect& operator=(const char* psz) { CDString::operator=(psz); return *this; }
    char m_chSep = ';';
};

// One conversion step (an archive being read member by member).
class CFileTrans {
public:
    virtual ~CFileTrans() = default;
    // Resets the step for a new search; nonzero on success.
    virtual BOOL FInitScanData() = 0;
};

// The deepest nesting of archives that is descended into.
enum { ARC_MAX_DEPTH = 8 };

// An archive read once, in stream order: its reader, the folder its
// members are extracted to (whose lock it holds while it lives, CWorkDir),
// and the two chains up to and including it.
class CFileTransArc : public CFileTrans {
public:
    CFileTransArc() = default;
    ~CFileTransArc() override;
    CFileTransArc(const CFileTransArc&) = delete;
    CFileTransArc& operator=(const CFileTransArc&) = delete;
    // Opens the archive (a DOS path) of the kind and takes its folder's
    // lock, waiting while another process reads it (fStop gives up); false
    // when it cannot be read (Reason() then says why). fSetUpWork: the
    // work directory may be set up now (on the run's thread only).
    BOOL FInitialize(EXT_TYPE kind, const char* pszDosPath, bool fSetUpWork = true,
                     const std::function<bool()>& fStop = {});
    BOOL FInitScanData() override { return TRUE; }
    // Why FInitialize failed (CP932).
    const char* Reason() const { return m_strReason.empty() ? m_reader.Reason() : m_strReason.c_str(); }
    // Whether the failure that Reason() names keeps the archive from being
    // searched (a damaged archive, an unusable work folder): a file error.
    bool FFault() const { return (!m_strReason.empty() && !m_fShortage) || m_reader.FReadFault(); }
    // Names the work folder's failure (errno err) as Reason().
    void WorkFolderFailed(int err);

    CArcReader m_reader;
    EXT_TYPE m_kind = EXT_NONE;
    CDString m_strSrc;     // the archive file read (DOS path)
    CDString m_strArcDir;  // folder of its extracted members, with backslash
    std::string m_strArcDirHost; // the same as a host path, without "/"
    std::unordered_set<std::string> m_madeDirs; // host folders made below it
    CDString m_strNames;   // display chain ending with this archive's name
    CDString m_strWorks;   // work chain ending with this archive's file
    BOOL m_fExtracted = FALSE;   // the archive itself came out of another one
    int32_t m_nLinesBefore = 0;  // hit lines of the run when it was opened
    int m_fdLock = -1;           // the lock of m_strArcDir while it is read
    std::string m_strReason;     // a failure of the work folder, "" when none
    bool m_fShortage = false;    // that failure was for want of descriptors or memory
};

// Conversion state of the file in hand: the file found by the walk, the
// directory shown for it, the display and work-file chains, and whether the
// current text came out of a conversion.
struct TransData {
    CFileTrans* m_pTrans = nullptr;  // current step; none: the file itself
    CDFile* m_pWalkFile = nullptr;   // the file found by the walk (not owned)
    CDFile m_file;                   // its directory
    CDFileCollect m_strNames;        // display names (archive, member, ...)
    CDFileCollect m_strWorks;        // files actually read
    BOOL m_fConverted = FALSE;
    // A converted text: the extracted file to read and the member's record
    // (name, attributes, size and time as the archive states them).
    CDFile m_fileWork;
    FIND_DATA m_fdMember;
    // A converted text that was not written to the work folder (nothing of
    // it is to stay there): the descriptor holding it, else -1. Not owned.
    int m_fdText = -1;
};

// Where the conversion step's effects on the run go while it reads an
// archive: the status pane, the search log, the stop test and the run's hit
// lines so far. Given by the layer's owner: the run's thread shows and logs
// them at once; a worker thread of the search records them instead, for the
// run to replay in walk order.
class CArcEvents {
public:
    virtual ~CArcEvents() = default;
    // Status pane 0 shows the text (CP932) in lower case.
    virtual void Pane(std::string text) = 0;
    // "<shown> ：<reason>" in the search log. fFault: the
    // archive or member could not be read (corrupt, truncated, a check sum
    // that fails, not to be opened), which the run counts as a file error.
    virtual void Log(const char* pszShown, const char* pszReason, bool fFault) = 0;
    // Should the archive's reading stop? Asked as each member begins (fNow)
    // and while its data comes.
    virtual bool FStop(bool fNow) = 0;
    // The hit lines listed so far (work files kept only for texts with hits
    // are judged by them).
    virtual int32_t Lines() = 0;
    // A work file (DOS path) was written below the archive's folder. The
    // run keeps or removes it as it goes; a worker notes it, for its
    // removal when the rows of its text are never listed.
    virtual void Written(const char* pszDosFile, const char* pszDosArcDir) {
        (void)pszDosFile;
        (void)pszDosArcDir;
    }
};

// The search's view of the conversion step.
class CFileTransForSearch {
public:
    CFileTransForSearch() = default;
    ~CFileTransForSearch();
    CFileTransForSearch(const CFileTransForSearch&) = delete;
    CFileTransForSearch& operator=(const CFileTransForSearch&) = delete;

    // Resets the state, hands the filter to the bindings, resets every step
    // and keeps the two flags; the effects go to `events` (owned by the
    // caller, which keeps it while the layer is used).
    void Initialize(TransData& td, BOOL fNoKeyword, BOOL fArc, CArcEvents& events,
                    const CFindAttrs* pAttrs = nullptr);
    // A copy for a worker thread of the search: the run's two flags, its
    // effects going to `events` (owned by the caller), the work directory
    // taken as the run set it up (it is never set up from here).
    void InitForWorker(const CFileTransForSearch& run, CArcEvents& events);
    void InitTransData(TransData& td);
    // The first text of the walk file: nonzero when there is one; the state
    // then says whether it is the file itself (m_fConverted 0).
    BOOL FFirst(TransData& td);
    // The next text of the same walk file; 0 when the file is done.
    BOOL FNext(TransData& td);

    // Ends the walk of the current file's archives (a stopped search).
    void Abandon(TransData& td);

    BOOL m_fNoKeyword = FALSE;
    BOOL m_fArc = FALSE;

protected:
    // 0 search the file itself, 1 search a converted text, else nothing.
    int FFirstLoop(TransData& td);
    int FNextLoop(TransData& td);
    // Leaves the innermost archive: its extracted file and empty folders go.
    void PopStep();
    // Extracts the current member of the innermost archive for its search:
    // into memory (fdText set) when its work file would go at once or the
    // run's work-file budget has no room for it and it is small enough,
    // else to its target (host: the same as a host path). ARC_TOOBIG with
    // reason set when it fits neither; otherwise the reader's result.
    ARC_RESULT ExtractForSearch(CFileTransArc& step, const ArcMember& m, bool fNested, const std::string& target,
                                const std::string& host, int& fdText, std::string& reason);
    // The file in memory for members (made on first use); -1 when none.
    int MemFile();

    // The archives open, outermost first.
    std::vector<std::unique_ptr<CFileTransArc>> m_aSteps;
    // A file in memory the members that need not stay are extracted into,
    // one after the other; -1 until first used (or when there is none).
    int m_fdMem = -1;
    bool m_fMemTried = false; // memory files cannot be made here: the work folder serves
    CArcEvents* m_pEvents = nullptr;
    bool m_fOnWorker = false;
};

// The pane text shown as an archive (DOS path) begins to be read.
std::string ArcScanPane(const char* pszDosPath);

// The conversion steps and the library bindings. One instance,
// vpFileTransArray, made at start-up.
class CFileTransArray {
public:
    CFileTransArray() = default;
    ~CFileTransArray();
    CFileTransArray(const CFileTransArray&) = delete;
    CFileTransArray& operator=(const CFileTransArray&) = delete;

    // Creates and loads the bindings with the work directory; the first
    // call fixes the work directory of the process.
    BOOL FInitialize(const char* pszWorkPath);
    // The work directory set up on first use (the one fixed at start, or
    // our private folder when none was set; folders of runs that are gone
    // are removed then), so that a run that opens no archive makes none.
    bool FWorkDirReady();
    // The work directory's base as a DOS path (the one fixed at start, or
    // the default), whether made yet or not.
    CDString WorkPath() const;
    // "lzh", "zip", "arj", "doc" (any case) to their kind; EXT_NONE otherwise.
    static EXT_TYPE ExtFromSzExt(const char* pszExt);
    // The patterns of every kind whose reader is usable and whose option is
    // on ("*.lzh", "*.zip", "*.tar.gz", ...).
    CDFileSpec GetSupportArcFileSpec() const;
    // The admission test of conversion: a name (file or pattern) of an
    // enabled, usable archive kind, when archives are asked for.
    BOOL FSupportExt(const char* pszName, int fArc) const;
    // The kind of an admitted file; EXT_NONE when it is not admitted.
    EXT_TYPE AdmittedKind(const char* pszName, int fArc) const;
    // Any kind usable and enabled (the find dialog offers archive search).
    BOOL FAnyKindUsable(BOOL fEnabledOnly) const;
    // A new step reading the file (owned by the caller), or none when the
    // file is not admitted or cannot be read (Reason names why).
    CFileTrans* GetFileTransObject(const CDFile& file, int fArc);
    BOOL FInitScanData();
    void SetFindAttrs(const CFindAttrs& attrs);
    void SetFindFileSpec(const CDFileSpec& spec);
    // Does a member pass the search's filter (patterns, kinds, dates)?
    BOOL FMemberPasses(const FIND_DATA& fd) const;
    // Redoes a conversion along the stored chain of td.m_strWorks below the
    // directory td.m_file: every work file of the chain that is gone is
    // extracted again, level by level; nonzero when the last one exists.
    BOOL FDoTrans(TransData& td, int fText, CArcEvents& events);
    // Whether a work file (DOS path) exists under its exact name, so that
    // members whose names differ only in case are never taken one for the
    // other; a path outside the work directory is looked up as any file.
    BOOL FExistWorkFile(const char* pszDos) const;

    CDLLArray& DllArray() { return m_DllArray; }

private:
    std::vector<CFileTrans*> m_aTrans;
    CDLLArray m_DllArray;
    CFileScan m_filter; // the members' filter of the search
    CDString m_strWorkPath; // as fixed by the first FInitialize
    bool m_fWorkPathSet = false;
    bool m_fWorkTried = false;
};

extern CFileTransArray* vpFileTransArray;
