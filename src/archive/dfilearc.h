// The bindings of the outside archiver libraries: one binding per
// convertible file kind, which loads its library by file name, looks up the
// entry points by name, checks the library's version and registers the
// program's main window as the library's owner. A library is only ever
// loaded from the program's own library directory (the directory of the
// executable unless set otherwise); when it is absent the binding stays
// unloaded and its kind is not offered to searches. The set of bindings
// (CDLLArray) is made once at start-up and lives until the program ends.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "files/dfile.h"
#include "platform/types.h"
#include "text/dstring.h"

// Convertible file kinds; EXT_NONE for an extension that is none of them.
enum EXT_TYPE : int { EXT_LZH = 0, EXT_ZIP = 1, EXT_ARJ = 2, EXT_DOC = 3, EXT_NONE = 4 };

// Library file names by kind (the document kind is never loaded).
extern const char* const szDllFileName[4];
// Entry-point names by kind and slot (none for ARJ and document).
extern const char* const szArcFuncLst[2][12];
// Command texts of the extraction call, by kind (LZH, ZIP).
extern const char* const szArcCmdLst[2];
// The lowest library version each kind accepts.
extern const uint16_t iSupportVersion[4];

// The registered message by which a library reports progress; 0 until
// registered. RegisterArcExtractMessage registers "wm_arcextract" once per
// process and answers its value (0 when it cannot be registered).
extern UINT WM_ARCEXTRACT;
UINT RegisterArcExtractMessage();

// The main window handle handed to the libraries as their owner (0 when
// there is no main window). The desktop sets it once its frame exists.
void SetArcOwnerWindow(uintptr_t hwnd);
uintptr_t GetArcOwnerWindow();

// The archive handle of the libraries; 0 when none.
typedef uintptr_t HARC;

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
    // backslash; with fLoad and no library yet, loads the kind's library.
    // Nonzero when the library is loaded (always 0 with fLoad 0).
    virtual BOOL FInitialize(int iExtType, const char* pszWorkPath, int fLoad);
    // Loaded: 1; otherwise loads again with the stored kind and path.
    virtual BOOL FActiveUpdate();
    // Extracts one member into the work directory: -1 not loaded, 0 done or
    // already there, else the library's error.
    virtual int DoTrans(const char* pszName, CDString& strTarget, CDString& strArcDir) = 0;
    // The archive to read; 0 when not loaded, else whether it exists.
    BOOL FSetSrcFile(const char* pszPath);
    void FreeLib();
    BOOL FLoaded() const { return m_hLib != nullptr; }

    // Where the library files are looked for (host path, UTF-8). By default
    // the directory of the running executable.
    static void SetLibraryDir(const std::string& hostDir);
    static std::string GetLibraryDir();

    int m_iExtType = -1;
    void* m_hLib = nullptr;
    CDString m_strWorkPath;
    CDFile m_fileSrc;

protected:
    // Looks up one entry point of the loaded library; null when missing.
    void* PProc(const char* pszName) const;
};

// Binding of an archiver library (LZH, ZIP; ARJ has no entry points and so
// never loads).
class CDLLArc : public CDLL {
public:
    enum { ARC_INFO_SIZE = 164, ARC_FUNCS = 12 };
    // Entry-point slots.
    enum {
        FN_GETVERSION, FN_SETBACKGROUNDMODE, FN_SETCURSORMODE, FN_COMMAND, FN_CHECKARCHIVE,
        FN_OPENARCHIVE, FN_CLOSEARCHIVE, FN_FINDFIRST, FN_FINDNEXT, FN_SETOWNERWINDOW,
        FN_CLEAROWNERWINDOW, FN_GETRUNNING
    };

    ~CDLLArc() override;
    BOOL FFirst(const char* pszWild, BOOL fAttr) override;
    BOOL FNext() override;
    // The base, then the message registration, every entry point, the
    // version and the owner window; any failure releases the library.
    BOOL FInitialize(int iExtType, const char* pszWorkPath, int fLoad) override;
    int DoTrans(const char* pszName, CDString& strTarget, CDString& strArcDir) override;

    HARC m_hArc = 0;
    BYTE m_info[ARC_INFO_SIZE] = {};
    void* m_pfn[ARC_FUNCS] = {};

protected:
    // Fills the scanner's find record from the member record m_info.
    void SaveAndChkAttr();
    void CloseArc();
};

// Binding of the document converter: never loads anything.
class CDLLDoc : public CDLL {
public:
    BOOL FInitialize(int iExtType, const char* pszWorkPath, int fLoad) override;
    int DoTrans(const char* pszName, CDString& strTarget, CDString& strArcDir) override;
};

// The bindings indexed by EXT_TYPE; owns them.
class CDLLArray {
public:
    CDLLArray() = default;
    ~CDLLArray();
    CDLLArray(const CDLLArray&) = delete;
    CDLLArray& operator=(const CDLLArray&) = delete;

    // Creates and initialises the bindings that do not exist yet (a later
    // call changes nothing). 0 when a binding cannot be created, else 1.
    BOOL FInitialize(const char* pszWorkPath);
    CDLL* PDll(int iExtType) const;
    // The kind's library is loaded and its option is on.
    BOOL FActiveAndCheck(int iExtType) const;
    void SetFindAttrs(const CFindAttrs& attrs);
    void SetFindFileSpec(const CDFileSpec& spec);
    int GetSize() const { return (int)m_a.size(); }

private:
    std::vector<CDLL*> m_a;
};
