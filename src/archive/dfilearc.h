// SPDX-License-Identifier: GPL-3.0-or-later
// The archive bindings: one binding per convertible file kind, made once at
// start-up (CDLLArray) and kept until the program ends. The archive kinds
// read their archives with libarchive, linked in (arcread.h); a kind is
// usable when libarchive reads its format (never ARJ). The document kind's
// binding converts nothing. The kinds, their names and the patterns a walk
// needs to find them are here too.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "files/dfile.h"
#include "platform/types.h"
#include "text/dstring.h"

// Convertible file kinds; EXT_NONE for a name that is none of them. The tar
// family (.tar .tar.gz .tgz .tar.bz2 .tbz2 .tar.xz .txz .tar.zst .tzst), 7z
// and single compressed files (.gz .bz2 .xz .zst, whose one member is the
// file's name without that extension) come after EXT_NONE.
enum EXT_TYPE : int {
    EXT_LZH = 0, EXT_ZIP = 1, EXT_ARJ = 2, EXT_DOC = 3, EXT_NONE = 4,
    EXT_TAR = 5, EXT_7Z = 6, EXT_COMP = 7
};
constexpr int EXT_KINDS = 8;

// What the conversion layer is told of the program's settings. Its owner
// gives them before the layer is used and again before each search (and
// when the options change); the layer never reads the options itself.
struct ConversionSettings {
    // What stays of the members extracted for a search once it is done.
    enum Keep : int16_t {
        KEEP_NONE = 0,      // nothing: members searched from memory where they fit
        KEEP_WITH_HITS = 1, // the members with hit lines, for opening them
        KEEP_ALL = 2,       // every member extracted
    };
    Keep keep = KEEP_NONE;
    uint64_t cbMaxMember = 0;            // the largest member extracted; 0 the reader's default
    uint64_t cbWorkBudget = 1ull << 30;  // the work files a run may write
    bool fKind[EXT_KINDS] = {};          // the kinds enabled, by EXT_TYPE
};
void SetConversionSettings(const ConversionSettings& s);
const ConversionSettings& GetConversionSettings();

// The kind of a file from its whole name (a CP932 name or path, any case):
// "a.tar.gz" EXT_TAR, "a.gz" EXT_COMP, "A.ZIP" EXT_ZIP; EXT_NONE for any
// other name (also for .arj and .doc, which nothing reads).
EXT_TYPE ArcKindOfName(const char* pszName);
// The DOS patterns that find a kind's files ("*.gz", "*.tgz", ...), ending
// in a null; an empty list for kinds nothing reads.
const char* const* ArcKindPatterns(EXT_TYPE kind);

// The registered message by which extraction reports progress; 0 until
// registered. RegisterArcExtractMessage registers "wm_arcextract" once per
// process and answers its value (0 when it cannot be registered).
extern UINT WM_ARCEXTRACT;
UINT RegisterArcExtractMessage();

// The main window handle, the owner of extraction progress (0 when there is
// no main window). The desktop sets it once its frame exists.
void SetArcOwnerWindow(uintptr_t hwnd);
uintptr_t GetArcOwnerWindow();

class CArcReader;

// Binding base. Derived from the directory scanner so that a binding can
// enumerate an archive's members with the same find record and filter.
class CDLL : public CFileScan {
public:
    CDLL() = default;
    ~CDLL() override;
    CDLL(const CDLL&) = delete;
    CDLL& operator=(const CDLL&) = delete;

    // The base enumerates nothing: FFirst answers 1, FNext 0.
    BOOL FFirst(const char* pszWild, BOOL fAttr) override;
    BOOL FNext() override;
    // Stores the kind (unless -1) and, once, the work path without trailing
    // backslash; with fLoad and not usable yet, makes the binding usable
    // when its kind can be read. Nonzero when usable (always 0 with fLoad 0).
    virtual BOOL FInitialize(int iExtType, const char* pszWorkPath, int fLoad);
    // Usable: 1; otherwise initialises again with the stored kind and path.
    virtual BOOL FActiveUpdate();
    // The archive to read; 0 when not usable, else whether it exists.
    BOOL FSetSrcFile(const char* pszPath);
    // Makes the binding unusable (until FActiveUpdate).
    void FreeLib();
    BOOL FLoaded() const { return m_fUsable; }

    int m_iExtType = -1;
    bool m_fUsable = false;
    CDString m_strWorkPath;
    CDFile m_fileSrc;
};

// Binding of an archive kind (LZH, ZIP, ARJ, tar, 7z, compressed files) on
// the archive reader. FFirst/FNext list the members of m_fileSrc that may be
// extracted (members the reader refuses are passed over; a caller that logs
// them reads the archive with CArcReader itself) whose name matches the
// wildcard.
class CDLLArc : public CDLL {
public:
    CDLLArc();
    ~CDLLArc() override;
    // The find record: the member's name (CP932, "\\" between folders, true
    // case), attributes, size, DOS date and time.
    BOOL FFirst(const char* pszWild, BOOL fAttr) override;
    BOOL FNext() override;
    // The base, then the message registration; usable when libarchive
    // reads the kind (never ARJ).
    BOOL FInitialize(int iExtType, const char* pszWorkPath, int fLoad) override;
    // Whether an archive is open for listing.
    bool FOpen() const;

protected:
    void CloseArc();
    // Moves to the next listable member matching m_strWild.
    BOOL FindMember();

    CArcReader* m_pReader = nullptr;
    CDString m_strWild;
};

// Binding of the document converter: never loads anything.
class CDLLDoc : public CDLL {
public:
    BOOL FInitialize(int iExtType, const char* pszWorkPath, int fLoad) override;
};

// The bindings indexed by EXT_TYPE; owns them.
class CDLLArray {
public:
    CDLLArray() = default;
    ~CDLLArray();
    CDLLArray(const CDLLArray&) = delete;
    CDLLArray& operator=(const CDLLArray&) = delete;

    // Creates and initialises the bindings that do not exist yet, one per
    // kind below EXT_KINDS (none for EXT_NONE); a later call changes
    // nothing. 0 when a binding cannot be created, else 1.
    BOOL FInitialize(const char* pszWorkPath);
    CDLL* PDll(int iExtType) const;
    // The kind's binding is usable and its option is on.
    BOOL FActiveAndCheck(int iExtType) const;
    void SetFindAttrs(const CFindAttrs& attrs);
    void SetFindFileSpec(const CDFileSpec& spec);
    int GetSize() const { return (int)m_a.size(); }

private:
    std::vector<CDLL*> m_a; // by kind; none at EXT_NONE
};
