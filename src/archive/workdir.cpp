// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/workdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "platform/dosfile.h"
#include "platform/drivemap.h"

namespace {

constexpr const char* kLockName = "lock";
// The root below a base, and its marker with the text it holds.
constexpr const char* kRootName = "korvel-work";
constexpr const char* kMarkName = ".korvel-work";
constexpr const char kMarkText[] = "Korvel work folder. Korvel removes only what it made here.\n";

// "<c>-" followed by 16 lower-case hex digits: an archive folder (a-) or
// its lock (l-).
bool HashName(const char* n, char c) {
    if (n[0] != c || n[1] != '-' || std::strlen(n) != 18) return false;
    for (int i = 2; i < 18; ++i)
        if (!std::isxdigit((unsigned char)n[i]) || std::isupper((unsigned char)n[i])) return false;
    return true;
}

// "<c>-<digits>-<digits>": a process folder (p-) or one being made (t-).
bool ProcName(const char* n, char c) {
    if (n[0] != c || n[1] != '-') return false;
    int fields = 1;
    bool fDigit = false;
    for (const char* p = n + 2; *p; ++p) {
        if (*p == '-' && fDigit && fields == 1) {
            ++fields;
            fDigit = false;
        } else if (*p >= '0' && *p <= '9') {
            fDigit = true;
        } else {
            return false;
        }
    }
    return fields == 2 && fDigit;
}

// Whether a folder holds the marker Korvel wrote in it: a regular file of
// this user with the marker's text.
bool HasMark(int dirFd) {
    const int fd = openat(dirFd, kMarkName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    char buf[sizeof kMarkText + 1];
    const bool fOk = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                     read(fd, buf, sizeof buf) == (ssize_t)(sizeof kMarkText - 1) &&
                     std::memcmp(buf, kMarkText, sizeof kMarkText - 1) == 0;
    close(fd);
    return fOk;
}

std::atomic<unsigned> g_nRoot{0};

// The root below a base: taken when it holds Korvel's marker, made (with
// the marker, under a passing name, then renamed without replacing
// anything) when the name is free. -1 when the name is taken by anything
// else, which is then left as it is.
int OpenRoot(int baseFd) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat st;
        if (fstatat(baseFd, kRootName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            const int fd = OpenOwnDirAt(baseFd, kRootName, false);
            if (fd >= 0 && HasMark(fd)) {
                if ((st.st_mode & 07777) != 0700) fchmod(fd, 0700);
                return fd;
            }
            if (fd >= 0) close(fd);
            return -1;
        }
        if (errno != ENOENT) return -1;
        const std::string tmp = std::string(kRootName) + ".new-" + std::to_string(getpid()) + "-" +
                                std::to_string(g_nRoot++);
        if (mkdirat(baseFd, tmp.c_str(), 0700) != 0) return -1;
        const int fd = OpenOwnDirAt(baseFd, tmp.c_str(), false);
        const int mark = fd < 0 ? -1 : openat(fd, kMarkName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        const bool fWritten = mark >= 0 && write(mark, kMarkText, sizeof kMarkText - 1) == (ssize_t)(sizeof kMarkText - 1);
        const bool fClosed = mark >= 0 && close(mark) == 0;
        if (fWritten && fClosed &&
            renameat2(baseFd, tmp.c_str(), baseFd, kRootName, RENAME_NOREPLACE) == 0)
            return fd;
        if (fd >= 0) close(fd);
        RemoveTreeAt(baseFd, tmp.c_str());
        // Made by another process meanwhile: taken up on the next round.
    }
    return -1;
}

// Whether the lock file of a folder (a process folder's "lock") is held by
// a running process.
bool LockBusyAt(int dirFd) {
    const int lock = openat(dirFd, kLockName, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0) return false;
    const bool fBusy = flock(lock, LOCK_EX | LOCK_NB) != 0;
    close(lock);
    return fBusy;
}

// The folders earlier versions kept directly in the default base (archive,
// process and passing process folders of this user): removed once none of
// their processes runs.
void RemoveEarlierFolders(int baseFd) {
    int fd = openat(baseFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd < 0 ? nullptr : fdopendir(fd);
    if (!d) {
        if (fd >= 0) close(fd);
        return;
    }
    std::vector<std::string> old;
    bool fBusy = false;
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        const bool fProc = ProcName(n, 'p') || ProcName(n, 't');
        if (!fProc && !HashName(n, 'a')) continue;
        const int dirFd = OpenOwnDirAt(baseFd, n, false);
        if (dirFd < 0) continue;
        if (fProc && LockBusyAt(dirFd)) fBusy = true;
        close(dirFd);
        old.emplace_back(n);
    }
    closedir(d);
    if (fBusy) return; // an earlier version runs and may read its files
    for (const std::string& n : old) RemoveTreeAt(baseFd, n.c_str());
}

// Null, an empty string and a DOS path with no host form all give an empty result. Trailing
// slashes go so that Init can compare two results as plain text; a lone "/" stays.
std::string HostOfDos(const char* pszDos) {
    std::string host;
    if (!pszDos || !*pszDos || !DosToHost(pszDos, host)) return {};
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    return host;
}

// XDG_CACHE_HOME counts only when absolute; otherwise HOME=/home/u gives
// /home/u/.cache/korvel/work. With neither absolute the result is empty.
std::string DefaultHostPath() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return {};
        base = std::string(home) + "/.cache";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/korvel/work";
}

// Makes the folders of an absolute host path that are missing (mode 0700).
void MakeParents(const std::string& path) {
    // Starting at 1 skips the root slash, and the last component is left to the caller: /a/b/c
    // makes /a and /a/b. Failures are ignored, since an existing folder is one of them and Init's
    // open shows the rest.
    for (size_t p = path.find('/', 1); p != std::string::npos; p = path.find('/', p + 1))
        mkdir(path.substr(0, p).c_str(), 0700);
}

// Owns fd from the call on and closes it on success and failure alike, so a caller must not use or
// close it again. Recurses through RemoveTreeAt.
bool RemoveEntriesAt(int fd) {
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return false;
    }
    bool ok = true;
    // Names are gathered before anything is deleted, because readdir promises no steady listing of
    // a folder that changes under it.
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    // The call stands left of && so that one failure does not stop the remaining removals.
    for (const std::string& n : names) ok = RemoveTreeAt(dirfd(d), n.c_str()) && ok;
    closedir(d);
    return ok;
}

// Goes up on each attempt, not each folder made, so a retry gets a new name.
std::atomic<unsigned> g_nProc{0};

} // namespace

int OpenOwnDirAt(int dirFd, const char* name, bool fMake) {
    if (fMake && mkdirat(dirFd, name, 0700) != 0 && errno != EEXIST) return -1;
    int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    // Checked on the open descriptor, so the folder tested is the one returned even if the name
    // changes meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

bool RemoveTreeAt(int dirFd, const char* name) {
    struct stat st;
    // A name that is already gone counts as removed, here and at the unlinkat calls below.
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
    int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = RemoveEntriesAt(fd);
    return (unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) && ok;
}

CDString DefaultWorkPath() {
    std::string dos;
    const std::string host = DefaultHostPath();
    if (!host.empty() && HostToDos(host, dos)) return CDString(dos.c_str());
    dos = GetTempDirDos();
    if (dos.empty()) return CDString();
    if (dos.back() != '\\') dos += '\\';
    dos += "korvel-work-" + std::to_string(geteuid());
    return CDString(dos.c_str());
}

CWorkDir& CWorkDir::Get() {
    static CWorkDir w;
    return w;
}

// Closes descriptors only. Without an earlier EndProcess the folder stays on disk, its lock now
// free for a later CleanStale.
CWorkDir::~CWorkDir() { CloseAll(); }

void CWorkDir::CloseAll() {
    for (int* p : {&m_fdProc, &m_fdLock, &m_fdBase}) {
        if (*p >= 0) close(*p);
        *p = -1;
    }
    m_strProcName.clear();
    m_strBaseDos.Empty();
    m_strUserBaseDos.Empty();
}

bool CWorkDir::Init(const char* pszDosBase) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    CDString dos = pszDosBase && *pszDosBase ? CDString(pszDosBase) : DefaultWorkPath();
    while (dos.GetLength() > 3 && dos.Data()[dos.GetLength() - 1] == '\\')
        dos.SetByteLengthString(dos.Data(), dos.GetLength() - 1);
    const std::string host = HostOfDos(dos.Data());
    if (Ready() && std::strcmp(dos.Data(), m_strUserBaseDos.Data()) == 0) {
        // Still the root of that name (not removed and made again since)?
        struct stat now, held;
        if (stat((host + "/" + kRootName).c_str(), &now) == 0 && fstat(m_fdBase, &held) == 0 && now.st_dev == held.st_dev &&
            now.st_ino == held.st_ino)
            return true;
    }
    EndProcess(false);
    CloseAll();
    if (host.empty() || host[0] != '/') return false;
    const std::string defHost = HostOfDos(DefaultWorkPath().Data());
    int fd;
    if (host == defHost) {
        // Ours: made private, and never a link planted in its place.
        MakeParents(host);
        mkdir(host.c_str(), 0700);
        fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_uid != geteuid())) {
            close(fd);
            fd = -1;
        }
        if (fd >= 0 && (st.st_mode & 07777) != 0700) fchmod(fd, 0700);
    } else {
        fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) return false;
    if (host == defHost) RemoveEarlierFolders(fd);
    const int root = OpenRoot(fd);
    close(fd);
    if (root < 0) return false;
    m_fdBase = root;
    m_strBaseDos = WorkRootOf(dos.Data());
    m_strUserBaseDos = dos;
    return true;
}

CDString CWorkDir::ArchiveDir(const char* pszDosArchive) {
    if (!Ready()) return CDString();
    std::string host = HostOfDos(pszDosArchive);
    struct stat st;
    if (host.empty() || stat(host.c_str(), &st) != 0) return CDString();
    // FNV-1a over the host path, size and modification time.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
    };
    // The extra byte is the terminating NUL, which marks off the path from the numbers mixed in
    // next.
    mix(host.data(), host.size() + 1);
    const int64_t vals[3] = {(int64_t)st.st_size, (int64_t)st.st_mtim.tv_sec, (int64_t)st.st_mtim.tv_nsec};
    mix(vals, sizeof vals);
    char name[24];
    std::snprintf(name, sizeof name, "a-%016llx", (unsigned long long)h);
    CDString dir = m_strBaseDos;
    dir += "\\";
    dir += name;
    dir += "\\";
    return dir;
}

int CWorkDir::ProcessFd() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Later calls return the same descriptor. After a failure it is still -1, so the next call
    // tries again.
    if (m_fdProc >= 0 || !Ready()) return m_fdProc;
    // Made under a passing name and locked before it takes its p- name, so
    // a cleaner never sees a process folder without a held lock.
    for (int attempt = 0; attempt < 100 && m_fdProc < 0; ++attempt) {
        const std::string tail = std::to_string(getpid()) + "-" + std::to_string(g_nProc++);
        const std::string tmp = "t-" + tail, name = "p-" + tail;
        if (mkdirat(m_fdBase, tmp.c_str(), 0700) != 0) continue;
        int fd = OpenOwnDirAt(m_fdBase, tmp.c_str(), false);
        int lock = fd < 0 ? -1 : openat(fd, kLockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // The flock belongs to the open file, not its path, so it holds across the rename. With
        // pid 812 and counter 0, t-812-0 becomes p-812-0; if a non-empty p-812-0 exists, the
        // rename fails and the next try uses 812-1.
        if (lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0 &&
            renameat(m_fdBase, tmp.c_str(), m_fdBase, name.c_str()) == 0) {
            m_fdProc = fd;
            m_fdLock = lock;
            m_strProcName = name;
            break;
        }
        if (lock >= 0) close(lock);
        if (fd >= 0) close(fd);
        RemoveTreeAt(m_fdBase, tmp.c_str());
        // Another name next time (a leftover p- folder of a reused pid).
    }
    return m_fdProc;
}

CDString CWorkDir::ProcessDir() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (ProcessFd() < 0) return CDString();
    CDString dir = m_strBaseDos;
    dir += "\\";
    dir += m_strProcName.c_str();
    dir += "\\";
    return dir;
}

void CWorkDir::CleanStale() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!Ready()) return;
    int fd = openat(m_fdBase, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd < 0 ? nullptr : fdopendir(fd);
    if (!d) {
        if (fd >= 0) close(fd);
        return;
    }
    std::vector<std::string> stale;
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        // Process folders, and those that were being made ("t-") when
        // their process ended.
        const bool fMaking = ProcName(n, 't');
        if ((!ProcName(n, 'p') && !fMaking) || m_strProcName == n) continue;
        int dirFd = OpenOwnDirAt(m_fdBase, n, false);
        if (dirFd < 0) continue;
        int lock = openat(dirFd, kLockName, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        // A free lock: its process is gone. The lock is held while the folder
        // goes, so no other cleaner works on it at the same time.
        if (lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0) {
            RemoveEntriesAt(dirFd);
            dirFd = -1;
            unlinkat(m_fdBase, n, AT_REMOVEDIR);
        } else if (lock < 0 && errno == ENOENT && !fMaking) {
            stale.emplace_back(n); // its lock was already removed: a half-removed folder
        }
        if (lock >= 0) close(lock);
        if (dirFd >= 0) close(dirFd);
    }
    closedir(d);
    for (const std::string& n : stale) RemoveTreeAt(m_fdBase, n.c_str());
}

void CWorkDir::EndProcess(bool fRemoveKept) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!Ready()) return;
    if (m_fdProc >= 0) {
        RemoveEntriesAt(m_fdProc); // closes m_fdProc, the lock file goes with the rest
        m_fdProc = -1;
        unlinkat(m_fdBase, m_strProcName.c_str(), AT_REMOVEDIR);
        close(m_fdLock);
        m_fdLock = -1;
        m_strProcName.clear();
    }
    if (!fRemoveKept) return;
    int fd = openat(m_fdBase, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd < 0 ? nullptr : fdopendir(fd);
    if (!d) {
        if (fd >= 0) close(fd);
        return;
    }
    // Archive folders and their locks; a folder another process is reading
    // (its lock held) stays for that process to clean.
    std::vector<std::string> kept;
    while (dirent* e = readdir(d))
        if (HashName(e->d_name, 'a') || HashName(e->d_name, 'l')) kept.emplace_back(e->d_name + 2);
    closedir(d);
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    for (const std::string& hex : kept) {
        const int lock = TryLock("l-" + hex, false);
        if (lock < 0) continue;
        RemoveTreeAt(m_fdBase, ("a-" + hex).c_str());
        unlinkat(m_fdBase, ("l-" + hex).c_str(), 0);
        close(lock);
    }
}

void CWorkDir::BeginRun(uint64_t cbBudget) {
    m_cbBudget = cbBudget;
    m_cbSpent = 0;
}

uint64_t CWorkDir::Room() {
    const int64_t spent = std::max<int64_t>(m_cbSpent.load(), 0);
    const uint64_t budget = m_cbBudget.load();
    uint64_t room = budget > (uint64_t)spent ? budget - (uint64_t)spent : 0;
    struct statvfs vs;
    if (Ready() && fstatvfs(m_fdBase, &vs) == 0) {
        const uint64_t disk = (uint64_t)vs.f_blocks * vs.f_frsize, avail = (uint64_t)vs.f_bavail * vs.f_frsize;
        const uint64_t reserve = std::min<uint64_t>(std::max<uint64_t>(uint64_t(64) << 20, disk / 50), uint64_t(1) << 30);
        room = std::min(room, avail > reserve ? avail - reserve : 0);
    }
    return room;
}

void CWorkDir::Spent(int64_t cb) { m_cbSpent += cb; }

CDString WorkRootOf(const char* pszDosBase) {
    CDString root = pszDosBase ? pszDosBase : "";
    while (root.GetLength() > 3 && root.Data()[root.GetLength() - 1] == '\\')
        root.SetByteLengthString(root.Data(), root.GetLength() - 1);
    if (root.IsEmpty()) return root;
    if (root.Data()[root.GetLength() - 1] != '\\') root += "\\";
    root += kRootName;
    return root;
}

std::string CWorkDir::LockName(const char* pszDosArcDir) const {
    // root\a-<hex>\ : the lock is root\l-<hex>.
    const size_t nBase = (size_t)m_strBaseDos.GetLength();
    if (!pszDosArcDir || std::strlen(pszDosArcDir) < nBase + 20 ||
        std::strncmp(pszDosArcDir, m_strBaseDos.Data(), nBase) != 0 || pszDosArcDir[nBase] != '\\')
        return {};
    std::string name(pszDosArcDir + nBase + 1, 18);
    const char* rest = pszDosArcDir + nBase + 19;
    if (!HashName(name.c_str(), 'a') || (*rest && !(*rest == '\\' && rest[1] == 0))) return {};
    name[0] = 'l';
    return name;
}

int CWorkDir::TryLock(const std::string& name, bool fWait, const std::function<bool()>& fStop) {
    for (;;) {
        const int fd = openat(m_fdBase, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return -1;
        bool fHeld = false;
        for (;;) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                fHeld = true;
                break;
            }
            if (errno != EWOULDBLOCK || !fWait || (fStop && fStop())) break;
            usleep(2000);
        }
        // The holder before us may have removed the file with its folder:
        // then the lock is taken again on the file of that name now.
        struct stat held, now;
        if (fHeld && fstat(fd, &held) == 0 && fstatat(m_fdBase, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == now.st_dev && held.st_ino == now.st_ino)
            return fd;
        close(fd);
        if (!fHeld) return -1;
    }
}

int CWorkDir::LockArchive(const char* pszDosArcDir, const std::function<bool()>& fStop) {
    std::string name;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (!Ready()) return -1;
        name = LockName(pszDosArcDir);
        if (name.empty()) return -1;
        // Taken again by the thread that holds it (a row opened while that
        // thread reads the archive): the same lock, counted.
        auto it = m_held.find(name);
        if (it != m_held.end() && it->second.owner == std::this_thread::get_id()) {
            ++it->second.count;
            return dup(it->second.fd);
        }
    }
    // Waited for without the object's lock: others go on meanwhile.
    const int fd = TryLock(name, true, fStop);
    if (fd < 0) return -1;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_held[name] = Held{std::this_thread::get_id(), fd, 1};
    return fd;
}

void CWorkDir::ReleaseArchive(const char* pszDosArcDir, int fdLock) {
    if (fdLock < 0) return;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const std::string name = Ready() ? LockName(pszDosArcDir) : std::string();
    auto it = name.empty() ? m_held.end() : m_held.find(name);
    if (it != m_held.end() && it->second.count > 1) {
        --it->second.count;
        close(fdLock); // a copy: the lock stays with the first holder
        return;
    }
    if (it != m_held.end()) {
        std::string dir = name;
        dir[0] = 'a';
        RemoveEmptyTreeAt(m_fdBase, dir.c_str());
        struct stat st;
        if (fstatat(m_fdBase, dir.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            unlinkat(m_fdBase, name.c_str(), 0);
        m_held.erase(it);
    }
    close(fdLock);
}

bool RemoveEmptyTreeAt(int dirFd, const char* name) {
    const int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* d = fd < 0 ? nullptr : fdopendir(fd);
    if (!d) {
        if (fd >= 0) close(fd);
        return false;
    }
    std::vector<std::string> dirs;
    bool fEmpty = true;
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            dirs.emplace_back(e->d_name);
        else
            fEmpty = false;
    }
    for (const std::string& n : dirs) fEmpty = RemoveEmptyTreeAt(dirfd(d), n.c_str()) && fEmpty;
    closedir(d);
    return fEmpty && unlinkat(dirFd, name, AT_REMOVEDIR) == 0;
}
