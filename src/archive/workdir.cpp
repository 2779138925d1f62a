/*
 * Keeps a base folder open as a descriptor and makes, locks and removes folders below it relative
 * to that descriptor, while the paths it hands out are DOS strings built from the base's text.
 * Init must succeed first; until then the path calls return "" and the removals do nothing. A
 * process folder is made on first request and tied to an flock. The kernel drops that lock when
 * the process ends, however it ends, which is how a later cleaning tells leftovers from folders in
 * use.
 */
#include "archive/workdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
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

// Takes no lock itself; Init calls it with m_lock held. The -1 values make a second call harmless
// and Ready() false.
void CWorkDir::CloseAll() {
    for (int* p : {&m_fdProc, &m_fdLock, &m_fdBase}) {
        if (*p >= 0) close(*p);
        *p = -1;
    }
    m_strProcName.clear();
    m_strBaseDos.Empty();
}

bool CWorkDir::Init(const char* pszDosBase) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    CDString dos = pszDosBase && *pszDosBase ? CDString(pszDosBase) : DefaultWorkPath();
    while (dos.GetLength() > 3 && dos.Data()[dos.GetLength() - 1] == '\\')
        dos.SetByteLengthString(dos.Data(), dos.GetLength() - 1);
    const std::string host = HostOfDos(dos.Data());
    if (Ready() && std::strcmp(dos.Data(), m_strBaseDos.Data()) == 0) {
        // Still the folder of that name (not removed and made again since)?
        struct stat now, held;
        // While m_fdBase is open its inode number cannot pass to a new folder, so equal device and
        // inode mean the same folder.
        if (stat(host.c_str(), &now) == 0 && fstat(m_fdBase, &held) == 0 && now.st_dev == held.st_dev &&
            now.st_ino == held.st_ino)
            return true;
    }
    // Must come before CloseAll, as it removes the process folder through m_fdBase. If a later
    // step fails, the old base is already given up.
    EndProcess(false);
    CloseAll();
    if (host.empty() || host[0] != '/') return false;
    const std::string defHost = HostOfDos(DefaultWorkPath().Data());
    int fd;
    // Compared as host paths, so naming the default folder explicitly gets the same strict
    // treatment as leaving the base empty.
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
        // A base chosen by the user may be a link, and its owner and mode are left as they are.
        fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) return false;
    m_fdBase = fd;
    m_strBaseDos = dos;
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
    // Opened anew because closedir closes it and m_fdBase must stay open; a dup would also share
    // its read position.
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
        const bool fMaking = std::strncmp(n, "t-", 2) == 0;
        if ((std::strncmp(n, "p-", 2) != 0 && !fMaking) || m_strProcName == n) continue;
        int dirFd = OpenOwnDirAt(m_fdBase, n, false);
        if (dirFd < 0) continue;
        // Without O_CREAT a missing lock file shows as ENOENT, which the tests below rely on. A
        // "t-" folder lacking one is left alone, since its maker may be just about to create it.
        int lock = openat(dirFd, kLockName, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        // A free lock: its process is gone. The lock is held while the folder
        // goes, so no other cleaner works on it at the same time.
        if (lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0) {
            RemoveEntriesAt(dirFd);
            // RemoveEntriesAt has closed it; -1 prevents a second close below.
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

// The base stays open afterwards, so a later ProcessFd call makes a new folder.
void CWorkDir::EndProcess(bool fRemoveKept) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!Ready()) return;
    if (m_fdProc >= 0) {
        RemoveEntriesAt(m_fdProc); // closes m_fdProc, the lock file goes with the rest
        m_fdProc = -1;
        unlinkat(m_fdBase, m_strProcName.c_str(), AT_REMOVEDIR);
        // Released last, so the lock is held until the removal has been tried.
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
    std::vector<std::string> kept;
    while (dirent* e = readdir(d))
        if (std::strncmp(e->d_name, "a-", 2) == 0) kept.emplace_back(e->d_name);
    closedir(d);
    for (const std::string& n : kept) RemoveTreeAt(m_fdBase, n.c_str());
}
