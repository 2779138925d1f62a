// The conversion work directory: where archive members are extracted. One
// per process (CWorkDir::Get()), set up once from the option strFTWorkPath.
//
// Below its base:
//   a-<16 hex digits>\   one archive's extracted members; the digits are a
//                         hash of the archive's host path, size and
//                         modification time, so two archives of one name, or
//                         an archive changed since, never share files. These
//                         are the files kept for opening later; several
//                         processes may share them.
//   p-<pid>-<n>\          one running process's folder, held by an flock on
//                         its file "lock" for the process's life; the
//                         temporaries of extraction go here.
// The default base (DefaultWorkPath) is made with mode 0700 and refused when
// it is a link or belongs to another user. Every folder made below any base is
// made 0700 and opened without following links, relative to a handle of the
// base, so names planted in a shared folder cannot lead outside it. Safe to
// use from several threads once Init has returned.
#pragma once
#include <mutex>
#include <string>
#include "text/dstring.h"

class CWorkDir {
public:
    static CWorkDir& Get();
    ~CWorkDir();

    // Sets the base (DOS path; empty: DefaultWorkPath()). The default is
    // made when missing and put to mode 0700; another base must exist. False
    // when the base cannot be used (then Ready() is false). A second call
    // with the same base changes nothing while that folder is still there;
    // another base, or the folder made anew, replaces the first (the old
    // process folder is removed).
    bool Init(const char* pszDosBase);
    bool Ready() const { return m_fdBase >= 0; }
    // The base as a DOS path without trailing backslash ("" when not ready).
    const CDString& BaseDos() const { return m_strBaseDos; }
    // The folder of one archive's members: base\a-<hash>\ (with the trailing
    // backslash). Not made here; extraction makes it. "" when not ready or
    // the archive cannot be looked at.
    CDString ArchiveDir(const char* pszDosArchive);
    // This process's folder, base\p-<pid>-<n>\, made and locked on first use;
    // "" when it cannot be made.
    CDString ProcessDir();
    // At start: removes every process folder whose lock is free (its
    // process is gone). Folders of running processes and archive folders
    // are never touched.
    void CleanStale();
    // At exit: removes this process's folder; with fRemoveKept also the
    // archive folders (files kept for opening).
    void EndProcess(bool fRemoveKept);

    // Descriptors for the reader: the base, and this process's folder (made
    // on first use); -1 when not available. Owned here.
    int BaseFd() const { return m_fdBase; }
    int ProcessFd();

private:
    CWorkDir() = default;
    void CloseAll();

    // Extraction may run on several threads: the set-up, the process folder
    // made on first use and the removals are done under this lock.
    std::recursive_mutex m_lock;
    int m_fdBase = -1;
    int m_fdProc = -1;
    int m_fdLock = -1;
    CDString m_strBaseDos;
    std::string m_strProcName; // "p-<pid>-<n>"
};

// The DOS path of the default base: $XDG_CACHE_HOME/korvel/work, or
// ~/.cache/korvel/work; the temporary directory's "korvel-work-<uid>" when
// no drive covers the cache folder. No trailing backslash.
CDString DefaultWorkPath();

// A folder below dirFd that belongs to this user, opened without following a
// link; made (0700) first when fMake and it is missing. Its descriptor, or -1
// when it is missing, a link, no folder or another user's.
int OpenOwnDirAt(int dirFd, const char* name, bool fMake);

// Removes a folder tree relative to a directory descriptor without following
// links (entries that are links are removed as links). False when something
// could not be removed.
bool RemoveTreeAt(int dirFd, const char* name);
