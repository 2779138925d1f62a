// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion work directory: where archive members are extracted. One
// per process (CWorkDir::Get()), set up once from the option strFTWorkPath.
//
// The folder the option names (the base) may be the user's own: everything
// Korvel makes there lives in one folder of its own below it, the root
// (base\korvel-work), which holds a marker file (".korvel-work") Korvel
// writes as it makes the root and checks each time it takes the root up. A
// root without the marker, a link, or another user's is refused, so nothing
// outside a folder Korvel made is ever written to or removed.
//
// Below the root:
//   a-<16 hex digits>\   one archive's extracted members; the digits are a
//                         hash of the archive's host path, size and
//                         modification time, so two archives of one name, or
//                         an archive changed since, never share files. These
//                         are the files kept for opening later; several
//                         processes may share them.
//   l-<16 hex digits>     the lock of the archive folder of the same digits:
//                         a process holds an flock on it while it reads the
//                         archive (extracts, reads and removes its work
//                         files) or extracts a member again, so that no
//                         process removes what another is about to read;
//                         removed with its folder, under the lock.
//   p-<pid>-<n>\          one running process's folder, held by an flock on
//                         its file "lock" for the process's life; the
//                         temporaries of extraction go here.
// The default base (DefaultWorkPath) is made with mode 0700 and refused when
// it is a link or belongs to another user. Every folder made below any base is
// made 0700 and opened without following links, relative to a handle of the
// base, so names planted in a shared folder cannot lead outside it. Safe to
// use from several threads once Init has returned.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <string>
#include "text/dstring.h"

class CWorkDir {
public:
    static CWorkDir& Get();
    ~CWorkDir();

    // Sets the base (DOS path; empty: DefaultWorkPath()) and takes up its
    // root, made (with its marker) when missing. The default base is made
    // when missing and put to mode 0700; another base must exist. False
    // when the base or its root cannot be used (then Ready() is false). In
    // the default base, the folders earlier versions left directly in it
    // (a-*, p-*, t-*) are removed once no process of theirs runs. A second call
    // with the same base changes nothing while that folder is still there;
    // another base, or the folder made anew, replaces the first (the old
    // process folder is removed).
    bool Init(const char* pszDosBase);
    bool Ready() const { return m_fdBase >= 0; }
    // The root (where every work file goes) as a DOS path without trailing
    // backslash ("" when not ready).
    const CDString& BaseDos() const { return m_strBaseDos; }
    // The folder of one archive's members: root\a-<hash>\ (with the trailing
    // backslash). Not made here; extraction makes it. "" when not ready or
    // the archive cannot be looked at.
    CDString ArchiveDir(const char* pszDosArchive);
    // This process's folder, root\p-<pid>-<n>\, made and locked on first use;
    // "" when it cannot be made.
    CDString ProcessDir();
    // At start: removes every process folder whose lock is free (its
    // process is gone). Folders of running processes and archive folders
    // are never touched.
    void CleanStale();
    // At exit: removes this process's folder; with fRemoveKept also the
    // archive folders (files kept for opening) that no process is reading.
    void EndProcess(bool fRemoveKept);

    // Takes the lock of an archive folder (a DOS path ArchiveDir gave),
    // waiting while another process or thread holds it; fStop, asked while
    // it waits, gives up (0). The lock's descriptor (the caller closes it,
    // or gives it to ReleaseArchive), -1 when it cannot be had.
    int LockArchive(const char* pszDosArcDir, const std::function<bool()>& fStop = {});
    // Removes the folders an archive folder's tree left empty (the folder
    // too when it is empty; then its lock file goes with it) and releases
    // the lock taken by LockArchive.
    void ReleaseArchive(const char* pszDosArcDir, int fdLock);

    // The work-file budget of a run: at its start, the bytes its work files
    // may take together (the option lFTWorkBudget).
    void BeginRun(uint64_t cbBudget);
    // The bytes a new work file may take now: what is left of the run's
    // budget, and no more than the free space of the root's disk above its
    // reserve (64 MiB, or a fiftieth of the disk when that is more, at
    // most 1 GiB). Threads that ask at once may each be given that room.
    uint64_t Room();
    // A work file of the run was written (cb > 0) or removed (cb < 0).
    void Spent(int64_t cb);

    // Descriptors for the reader: the base, and this process's folder (made
    // on first use); -1 when not available. Owned here.
    int BaseFd() const { return m_fdBase; }
    int ProcessFd();

private:
    CWorkDir() = default;
    void CloseAll();
    // The lock file's name of an archive folder (DOS path), "" when it is
    // none of the root's.
    std::string LockName(const char* pszDosArcDir) const;
    // An flock on the root's file of that name (made when missing), taken
    // on the file that has the name when it is had; fWait: waits while it
    // is held (fStop gives up). -1 when not had.
    int TryLock(const std::string& name, bool fWait, const std::function<bool()>& fStop = {});

    // The archive locks this process holds, by lock file name: the thread
    // holding it, its descriptor and how often that thread took it.
    struct Held {
        std::thread::id owner;
        int fd;
        int count;
    };

    // Extraction may run on several threads: the set-up, the process folder
    // made on first use, the removals and m_held are done under this lock.
    std::recursive_mutex m_lock;
    int m_fdBase = -1;
    int m_fdProc = -1;
    int m_fdLock = -1;
    CDString m_strBaseDos;     // the root
    CDString m_strUserBaseDos; // the base as set
    std::string m_strProcName; // "p-<pid>-<n>"
    std::map<std::string, Held> m_held;
    std::atomic<uint64_t> m_cbBudget{uint64_t(1) << 30};
    std::atomic<int64_t> m_cbSpent{0};
};

// The root Korvel uses below a base (DOS path, no trailing backslash): what
// the conversion page shows as where the work files go.
CDString WorkRootOf(const char* pszDosBase);

// The DOS path of the default base: $XDG_CACHE_HOME/korvel/work, or
// ~/.cache/korvel/work; the temporary directory's "korvel-work-<uid>" when
// no drive covers the cache folder. No trailing backslash.
CDString DefaultWorkPath();

// A folder below dirFd that belongs to this user, opened without following a
// link; made (0700) first when fMake and it is missing. Its descriptor, or -1
// when it is missing, a link, no folder or another user's.
int OpenOwnDirAt(int dirFd, const char* name, bool fMake);

// Removes the empty folders of a tree relative to a directory descriptor
// (without following links), the top too when it is left empty; true when
// it is gone.
bool RemoveEmptyTreeAt(int dirFd, const char* name);

// Removes a folder tree relative to a directory descriptor without following
// links (entries that are links are removed as links). False when something
// could not be removed.
bool RemoveTreeAt(int dirFd, const char* name);
