// The conversion step between the directory walk of a search and the reading
// of a file: for every file the walk finds, it names the texts to search —
// the file itself, or the converted texts it holds (an archive's members
// extracted into the work directory). It also tells the search which archive
// kinds can be offered and owns the library bindings. Its admission test
// admits no file, so every file found is searched as itself.
#pragma once
#include <vector>
#include "archive/dfilearc.h"
#include "files/dfile.h"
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

// One conversion step (an archive being read member by member). None is ever
// made while the admission test admits no file.
class CFileTrans {
public:
    virtual ~CFileTrans() = default;
    // Resets the step for a new search; nonzero on success.
    virtual BOOL FInitScanData() = 0;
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
};

// The search's view of the conversion step.
class CFileTransForSearch {
public:
    // Resets the state, hands the filter to the bindings, resets every step
    // and keeps the two flags.
    void Initialize(TransData& td, BOOL fNoKeyword, BOOL fArc, const CFindAttrs* pAttrs = nullptr);
    void InitTransData(TransData& td);
    // The first text of the walk file: nonzero when there is one; the state
    // then says whether it is the file itself (m_fConverted 0).
    BOOL FFirst(TransData& td);
    // The next text of the same walk file; 0 when the file is done.
    BOOL FNext(TransData& td);

    BOOL m_fNoKeyword = FALSE;
    BOOL m_fArc = FALSE;

protected:
    // 0 search the file itself, 1 search a converted text, else nothing.
    int FFirstLoop(TransData& td);
    int FNextLoop(TransData& td);
};

// The conversion steps and the library bindings. One instance,
// vpFileTransArray, made at start-up.
class CFileTransArray {
public:
    CFileTransArray() = default;
    ~CFileTransArray();
    CFileTransArray(const CFileTransArray&) = delete;
    CFileTransArray& operator=(const CFileTransArray&) = delete;

    // Creates and loads the bindings with the work directory.
    BOOL FInitialize(const char* pszWorkPath);
    // "lzh", "zip", "arj", "doc" (any case) to their kind; EXT_NONE otherwise.
    static EXT_TYPE ExtFromSzExt(const char* pszExt);
    // "*.lzh", "*.zip", "*.arj" for each kind whose library is loaded and
    // whose option is on.
    CDFileSpec GetSupportArcFileSpec() const;
    // The admission test of conversion: admits nothing.
    BOOL FSupportExt(const char* pszExt, int fArc) const;
    CFileTrans* GetFileTransObject(const CDFile& file, int fArc);
    BOOL FInitScanData();
    void SetFindAttrs(const CFindAttrs& attrs) { m_DllArray.SetFindAttrs(attrs); }
    void SetFindFileSpec(const CDFileSpec& spec) { m_DllArray.SetFindFileSpec(spec); }
    // Redoes a conversion along the stored chain of td.m_strWorks below the
    // directory td.m_file; nonzero on success.
    BOOL FDoTrans(TransData& td, int fText);

    CDLLArray& DllArray() { return m_DllArray; }

private:
    std::vector<CFileTrans*> m_aTrans;
    CDLLArray m_DllArray;
};

extern CFileTransArray* vpFileTransArray;
