// SPDX-License-Identifier: GPL-3.0-or-later
// The program's vocabulary for files: DOS paths split into drive, directory,
// name and extension; lists of file-name patterns with the program's own
// matcher; the file filter of a search; one directory's filtered enumeration;
// and the work-file services (unique names, temporary names, removal of a
// whole directory tree). Paths are DOS paths in CP932 (drive letter, colon,
// backslashes); they keep the true case of the host names, and the search
// shows them in lower case.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include "platform/dosfile.h"
#include "platform/dosfind.h"
#include "platform/pstring.h"
#include "platform/types.h"
#include "text/dstring.h"

class CArchive;

// A file object that carries its full DOS path and answers questions about
// the parts of that path. The path may name a directory (ending in a
// backslash), a file or a pattern; nothing here requires it to exist. Every
// position is a character position, so a trail byte with the backslash code
// never counts as a separator.
class CDFile : public CFile {
public:
    CDFile() = default;
    CDFile(const char* pszPath) : m_strPath(pszPath) {}
    CDFile(const CDFile& src) : CFile(), m_strPath(src.m_strPath) {}

    // Dynamic creation, as the serialisation of stored objects expects.
    static CObject* CreateObject() { return new CDFile; }

    // Opens the file named by m_strPath for reading.
    using CFile::Open;
    BOOL Open(UINT nOpenFlags, CFileException* pError = nullptr);
    // Writes or reads m_strPath in the string's archive form.
    void Serialize(CArchive& ar);

    CDFile& operator=(const CDFile& src) { m_strPath = src.m_strPath; return *this; }
    CDFile& operator=(const CDString& src) { m_strPath = src; return *this; }
    CDFile& operator=(const char* psz) { m_strPath = psz; return *this; }

    // A drive letter or number 0-25; an invalid one leaves the path alone.
    void SetDrv(char chDrv);
    void SetPath(const char* pszDir);
    void SetName(const char* pszName);
    // Work files: a free DOS name from a text; a temporary file name.
    BOOL SetUniqueName(const char* pszName, const char* pszExt, const char* pszDir);
    BOOL SetWinTmpFName(const char* pszPrefix, unsigned nNumber);

    int GetDrvLen() const;
    int GetPathLen() const;
    char GetDrvName() const;
    char GetDrvNum() const;
    CDString GetPath() const;
    CDString GetDir() const;
    CDString GetPathName() const;
    CDString GetAbsPath() const;
    CDString GetName() const;
    // Behind the last "." anywhere in the path; "" when there is none.
    const char* GetBufferExtention() const;

    BOOL FExistDrv() const;
    BOOL FExistDir() const;
    BOOL FExistAbsDir() const;
    BOOL FExistName() const;
    BOOL FExistFile() const;
    int CountSubDir() const;

    CDString m_strPath;
};

// Drive letters and numbers: 0-25 and A-Z / a-z; anything else gives 0xFF.
char ToDrvName(char ch);
char ToDrvNum(char ch);

// The current drive (0 = A) and directory, through the drive map.
int GetCurrentDrive();
BOOL SetCurrentDrive(char chDrv);
// The current directory of a drive (0xFF: the current drive) with drive and
// trailing backslash; "" when the drive is not mapped.
CDString GetCurrentPath(char chDrv = (char)0xFF);
// Makes the path's drive and directory current. A path without drive fails.
BOOL SetCurrentPath(const char* pszPath);
// TRUE when the directory exists and can be made current; the current
// directory is the same afterwards in either case.
BOOL CheckPath(const char* pszPath);

// Trailing backslash helpers; a backslash that is the trail byte of a
// double-byte character does not count. A drive root keeps its backslash.
void AddLastBackSlash(CString& str);
void RemoveLastBackSlash(CString& str);
void AddLastBackSlash(CDString& str);
void RemoveLastBackSlash(CDString& str);

// FALSE for the twelve single-byte characters a DOS name cannot hold.
BOOL FValidChar(WORD wch);

// Program files: the extension begins with EXE, COM or CMD (any case).
BOOL FIsProgFile(const char* pszName);
// Document files: an application of the desktop is registered for the
// content type of the extension. The answer is kept per extension.
BOOL FIsDocFile(const char* pszName);
// Replaces how an extension (CP932, without dot) is looked up, and forgets
// every kept answer; an empty function restores the desktop's registry.
using DocTypeLookup = std::function<bool(const std::string& ext)>;
void SetDocTypeLookup(DocTypeLookup fn);

// Extension texts of the convertible file kinds, indexed by kind; the first
// three are the archive kinds.
extern const char* const szEXT_TYPE[4];
BOOL FIsArcExtention(const char* pszExt);

// A list of file-name patterns held as one text with a separator between
// them (";" everywhere in the program). Element i is the text between the
// i-th and the i+1-th separator. The matcher and the lists a search uses
// pass over empty elements wherever they stand (a walk with GetString ends
// at the first one, so a search drops them first). Names are matched by the
// DOS rule of platform/dosmatch.h.
class CDFileSpec : public CDString {
public:
    CDFileSpec() = default;
    CDFileSpec(const char* psz, char chSep = ';') : CDString(psz), m_chSep(chSep) {}

    const CDFileSpec& operator=(const CDString& src) { CDString::operator=(src); return *this; }
    const CDFileSpec& operator=(const char* psz) { CDString::operator=(psz); return *this; }

    int GetSize() const;
    CDString GetString(int nIndex) const;
    void SetString(int nIndex, const char* psz);
    void AddSpecString(const char* psz);
    void AddString(const char* pszPattern);
    // Removes every empty element (leading, trailing, doubled separators).
    void DropEmptyElements();

    // 0 no pattern matches the file's name, 1 an ordinary pattern matched
    // first, 2 the catch-all pattern "*.*" or "*" matched first.
    int FMatchFileCollect(const CDFile& file) const;
    // The same for a bare name (no path parts); allocates nothing.
    int FMatchName(const char* pszName) const;

    char m_chSep = ';';
};

// The file filter of a search: name patterns, attribute classes, attribute
// masks and a date window.
struct CFindAttrs {
    // Attribute classes (m_wClass).
    enum : WORD {
        CLASS_SYSTEM = 0x01,
        CLASS_HIDDEN = 0x02,
        CLASS_PROGRAM = 0x04,
        CLASS_DOCUMENT = 0x08,
        CLASS_OTHER = 0x10,
    };

    CDFileSpec m_Spec{"*.*"};
    WORD m_wClass = 0;
    DWORD m_dwAttrNeed = 0x27;
    DWORD m_dwAttrExclude = 0;
    TIME32 m_tmFrom = 0;
    TIME32 m_tmTo = 0;
    // Host names beginning with "." (hidden on the host) take part, files
    // and folders: set when the hidden class is asked for, in a search
    // without keyword as well (which applies no other class).
    bool m_fDotNames = false;
};

// One directory's enumeration through the find service, letting through only
// the entries that pass m_Attrs. The scanner enumerates into its own find
// record; a caller that starts another enumeration on the same scanner (a
// recursion) saves m_FindData first and puts it back before the next FNext.
class CFileScan {
public:
    CFileScan() = default;
    virtual ~CFileScan() = default;

    // Sets classes, patterns (nullptr keeps them), date window and masks. With
    // the catch-all pattern first among several, it is moved to the end so
    // that the specific patterns decide first. Returns TRUE.
    BOOL FInitialize(WORD wClass, const char* pszSpec, TIME32 tmFrom, TIME32 tmTo, BOOL fNameOnly);
    void InitFileSpec(const char* pszSpec);

    // Starts enumerating a path pattern (c:\work\*.*): files when fFiles is
    // nonzero, directories otherwise. TRUE with a passing entry in m_FindData.
    virtual BOOL FFirst(const char* pszPath, BOOL fFiles);
    virtual BOOL FNext();
    // The find service's mask of a find-first for files or directories.
    unsigned PassMask(BOOL fFiles) const;
    // Sets the filter to files or directories, as a find-first does: an
    // enumeration goes on under the filter of its own pass.
    void BeginPass(BOOL fFiles);
    // As FFirst, from a find-first the find service answered already (with
    // PassMask's mask; fFound its answer, fd its record).
    BOOL FFirstListed(BOOL fFiles, bool fFound, FIND_DATA&& fd);
    // The filter, for an entry or (nullptr) the current one.
    BOOL FCheckAttrsMatch(const FIND_DATA* pfd = nullptr) const;

    FIND_DATA m_FindData;
    CFindAttrs m_Attrs;
    // Set by a walk that opens every file it lists: files are then listed
    // without their status (DOSFIND_LAZY_FILES) unless the date window
    // needs it, and the walk fills it in from the open file.
    BOOL m_fLazyFileStatus = FALSE;
};

// The confirmation asked before each file when a directory tree is removed
// with prompting. SetFileName names the file (a DOS path); DoModal answers
// DELPROMPT_OK (delete it), DELPROMPT_CANCEL (keep it) or DELPROMPT_DELALL
// (delete it and the rest of this directory without asking).
class CDelPrompt {
public:
    enum { DELPROMPT_DELALL = 5, DELPROMPT_OK = 6, DELPROMPT_CANCEL = 7 };
    virtual ~CDelPrompt();
    virtual void SetFileName(const char* pszFileName);
    virtual int DoModal() = 0;

protected:
    CString m_strFileName;
};

// Makes the prompts of RemoveAllDir. The desktop installs its dialog; the
// default asks through the message-box hook (OK deletes, Cancel keeps).
using DelPromptFactory = std::function<std::unique_ptr<CDelPrompt>()>;
void SetDelPromptFactory(DelPromptFactory fn); // empty restores the default

// Removes every file and subdirectory below a directory, then the directory.
// Never touches a root directory or a path without drive; a symbolic link
// inside the tree is removed as a link and never followed, and a root that
// is itself a link is left alone. Works through directory handles, so a
// directory swapped for a link while the removal runs cannot lead it out of
// the tree. Failures to delete are passed over.
void RemoveAllDir(const char* pszDir, BOOL fPrompt);
