// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dosfile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dosfind.h"
#include "platform/drivemap.h"
#include "platform/hostpath.h"

namespace {

int causeOf(int err) {
    switch (err) {
    case ENOENT: return CFileException::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return CFileException::badPath;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return CFileException::accessDenied;
    case EMFILE:
    case ENFILE: return CFileException::tooManyOpenFiles;
    case EBUSY:
    case ETXTBSY: return CFileException::sharingViolation;
    case ENOSPC:
    case EDQUOT: return CFileException::diskFull;
    case EIO: return CFileException::hardIO;
    default: return CFileException::generic;
    }
}

std::string nameOf(const std::string& hostPath) {
    size_t slash = hostPath.find_last_of('/');
    return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

std::string tempDirHost() {
    const char* t = std::getenv("TMPDIR");
    std::string dir = t && *t == '/' ? t : "";
    struct stat st;
    if (dir.empty() || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) dir = "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

} // namespace

// Whether the permission bits let this process write, by owner, group and
// others as the system decides (access control lists aside). Cheaper than
// asking the system for every entry of a listing.
static bool writableByUs(const struct stat& st) {
    static const uid_t euid = geteuid();
    if (euid == 0) return true;
    if (st.st_uid == euid) return st.st_mode & S_IWUSR;
    static const std::vector<gid_t> groups = [] {
        std::vector<gid_t> g(1, getegid());
        int n = getgroups(0, nullptr);
        if (n > 0) {
            std::vector<gid_t> more((size_t)n);
            n = getgroups(n, more.data());
            if (n > 0) g.insert(g.end(), more.begin(), more.begin() + n);
        }
        return g;
    }();
    for (gid_t g : groups)
        if (g == st.st_gid) return st.st_mode & S_IWGRP;
    return st.st_mode & S_IWOTH;
}

unsigned char HostAttributes(const struct stat& st, int /*dirFd*/, const char* /*path*/, const char* name) {
    unsigned char a;
    if (S_ISDIR(st.st_mode)) a = DOSATTR_DIRECTORY;
    else if (S_ISREG(st.st_mode)) a = DOSATTR_ARCHIVE;
    else return 0;
    // No write bit at all counts as read-only even for a user the system
    // would let write anyway.
    if ((st.st_mode & 0222) == 0 || !writableByUs(st)) a |= DOSATTR_READONLY;
    if (name[0] == '.') a |= DOSATTR_HIDDEN;
    return a;
}

CFile::~CFile() { Abort(); }

BOOL CFile::Open(const char* dosPath, UINT /*flags*/, CFileException* pError) {
    Abort();
    std::string dos = dosPath ? dosPath : "", host;
    auto fail = [&](int cause, int err) {
        if (pError) *pError = CFileException(cause, err, dos);
        return FALSE;
    };
    if (dos.empty()) return fail(CFileException::badPath, ENOENT);
    // Not blocking in the open itself, so that a named pipe cannot hang the
    // program; only regular files are read.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = OpenDosFileAt(dos, flags);
    if (fd == -2) {
        if (!DosToHost(dos, host)) return fail(CFileException::badPath, ENOENT);
        fd = open(host.c_str(), flags);
    }
    if (fd < 0) return fail(causeOf(errno), errno);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        return fail(causeOf(err), err);
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return fail(CFileException::accessDenied, S_ISDIR(st.st_mode) ? EISDIR : EACCES);
    }
    // A regular file reads the same with or without O_NONBLOCK.
    m_fd = fd;
    m_strFileName = dos;
    m_stOpen = st;
    m_pos = 0;
    m_eof = -1;
    m_bufLen = 0;
    return TRUE;
}

BOOL CFile::OpenDescriptor(int fd, const char* dosPath) {
    Abort();
    struct stat st;
    if (fd < 0) return FALSE;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return FALSE;
    }
    m_fd = fd;
    m_strFileName = dosPath ? dosPath : "";
    m_stOpen = st;
    m_pos = 0;
    m_eof = -1;
    m_bufLen = 0;
    return TRUE;
}

size_t CFile::ReadAt(char* p, size_t n) {
    if (n > (size_t)SSIZE_MAX) n = SSIZE_MAX;
    for (;;) {
        ssize_t got = pread(m_fd, p, n, (off_t)m_pos);
        if (got >= 0) {
            // A short read that reaches the size the file had when it was
            // opened is its end: no further call to learn it. A file that
            // claims no size (as some system files do) reads until nothing
            // comes.
            if (got == 0 || ((size_t)got < n && m_stOpen.st_size > 0 && m_pos + got >= m_stOpen.st_size))
                m_eof = m_pos + got;
            return (size_t)got;
        }
        if (errno == EINTR) continue;
        throw CFileException(causeOf(errno) == CFileException::generic ? CFileException::hardIO : causeOf(errno),
                             errno, m_strFileName);
    }
}

UINT CFile::Read(void* buf, UINT n) {
    if (m_fd < 0) throw CFileException(CFileException::invalidFile, EBADF, m_strFileName);
    char* p = static_cast<char*>(buf);
    UINT done = 0;
    while (done < n) {
        if (m_bufLen > 0 && m_pos >= m_bufStart && m_pos < m_bufStart + (int64_t)m_bufLen) {
            size_t avail = (size_t)(m_bufStart + (int64_t)m_bufLen - m_pos);
            size_t k = avail < n - done ? avail : n - done;
            std::memcpy(p + done, m_buf.get() + (m_pos - m_bufStart), k);
            m_pos += (int64_t)k;
            done += (UINT)k;
            continue;
        }
        if (m_eof >= 0 && m_pos >= m_eof) break;
        const size_t want = n - done;
        if (want >= kReadAhead) {
            // A large read goes straight to the caller's memory.
            size_t got = ReadAt(p + done, want);
            if (got == 0) break;
            m_pos += (int64_t)got;
            done += (UINT)got;
            continue;
        }
        if (!m_buf) m_buf.reset(new char[kReadAhead]);
        m_bufLen = 0;
        size_t got = ReadAt(m_buf.get(), kReadAhead);
        if (got == 0) break;
        m_bufStart = m_pos;
        m_bufLen = got;
    }
    return done;
}

int64_t CFile::Seek(int64_t off, UINT from) {
    if (m_fd < 0) throw CFileException(CFileException::invalidFile, EBADF, m_strFileName);
    int64_t base;
    if (from == begin) base = 0;
    else if (from == current) base = m_pos;
    else if (from == end) base = GetLength();
    else throw CFileException(CFileException::badSeek, EINVAL, m_strFileName);
    // The position is kept here and read from with pread, so a seek costs
    // no system call; the rules are those of lseek.
    if ((off > 0 && base > INT64_MAX - off) || base + off < 0)
        throw CFileException(CFileException::badSeek, off > 0 ? EOVERFLOW : EINVAL, m_strFileName);
    m_pos = base + off;
    return m_pos;
}

int64_t CFile::GetLength() const {
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0)
        throw CFileException(CFileException::invalidFile, m_fd < 0 ? EBADF : errno, m_strFileName);
    return (int64_t)st.st_size;
}

void CFile::Close() { Abort(); }

void CFile::Abort() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

void CFile::Remove(const char* dosPath) {
    std::string dos = dosPath ? dosPath : "", host;
    if (dos.empty() || !DosToHost(dos, host)) throw CFileException(CFileException::badPath, ENOENT, dos);
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) throw CFileException(causeOf(errno), errno, dos);
    // Directories go with DosRemoveDir only.
    if (S_ISDIR(st.st_mode)) throw CFileException(CFileException::accessDenied, EISDIR, dos);
    if (unlink(host.c_str()) != 0) throw CFileException(causeOf(errno), errno, dos);
}

BOOL CFile::GetStatus(const char* dosPath, CFileStatus& status) {
    std::string dos = dosPath ? dosPath : "", host;
    if (dos.empty() || !DosToHost(dos, host)) return FALSE;
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return FALSE;
    BYTE attr = HostAttributes(st, AT_FDCWD, host.c_str(), nameOf(host).c_str());
    // Pipes, sockets and devices are no files here.
    if (!attr) return FALSE;
    status.m_mtime = st.st_mtime > INT32_MAX ? INT32_MAX : st.st_mtime < INT32_MIN ? INT32_MIN : (TIME32)st.st_mtime;
    status.m_size = (uint64_t)st.st_size;
    status.m_attribute = attr;
    std::string full;
    status.m_szFullName = HostToDos(host, full) ? full : dos;
    return TRUE;
}

bool DosRemoveDir(const std::string& dosDir) {
    std::string host;
    return !dosDir.empty() && DosToHost(dosDir, host) && rmdir(host.c_str()) == 0;
}

bool DosMakeDir(const std::string& dosDir) {
    std::string host;
    return !dosDir.empty() && DosToHost(dosDir, host) && mkdir(host.c_str(), 0777) == 0;
}

bool DosIsLink(const std::string& dosPath) {
    std::string host;
    struct stat st;
    return !dosPath.empty() && DosToHost(dosPath, host) && lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool DosRemoveLink(const std::string& dosPath) {
    std::string host;
    struct stat st;
    if (dosPath.empty() || !DosToHost(dosPath, host) || lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    return unlink(host.c_str()) == 0;
}

std::string GetTempDirDos() {
    std::string dos;
    if (!HostToDos(tempDirHost(), dos)) return {};
    if (dos.back() != '\\') dos += '\\';
    return dos;
}

std::string MakeTempFileName(const char* prefix, unsigned number) {
    // At most three characters of the prefix, and none that could lead the
    // name out of the temporary directory.
    std::string pre;
    for (const char* p = prefix; p && *p && pre.size() < 3; ++p) {
        unsigned char c = (unsigned char)*p;
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-' ||
            c == '~')
            pre += (char)c;
    }
    std::string dir = tempDirHost();
    std::string base = (dir == "/" ? "" : dir) + "/" + pre;
    std::string dos;
    if (number != 0) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", number & 0xFFFFu);
        return HostToDos(base + hex + ".tmp", dos) ? dos : std::string();
    }
    std::string name = base + "XXXXXX.tmp";
    int fd = mkstemps(name.data(), 4);
    if (fd < 0) return {};
    close(fd);
    if (!HostToDos(name, dos)) {
        unlink(name.c_str()); // no drive covers it: nothing left behind
        return {};
    }
    return dos;
}

static bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

// Where a path's chain of symbolic links ends, whether or not a file is there
// (a link to a file still to be made names the file to make); the path itself
// when it is no link, or when the chain does not end.
static std::string LinkTarget(const std::string& path) {
    std::string target = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat lst;
        if (lstat(target.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) return target;
        char link[PATH_MAX];
        const ssize_t n = readlink(target.c_str(), link, sizeof link - 1);
        if (n <= 0) return path;
        const std::string to(link, (size_t)n);
        const size_t slash = target.find_last_of('/');
        target = to[0] == '/' || slash == std::string::npos ? to : target.substr(0, slash + 1) + to;
    }
    return path;
}

ReplaceResult ReplaceHostFile(const std::string& path, const std::string& bytes) {
    const std::string target = LinkTarget(path);

    struct stat st;
    bool exists = stat(target.c_str(), &st) == 0;
    // A file without any write permission bit stays unchanged even for a
    // user whom the system would let write it anyway.
    if (exists && !S_ISREG(st.st_mode)) return REPLACE_FAILED;
    if (exists && (access(target.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0)) return REPLACE_DENIED;

    size_t slash = target.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string tmp = (dir == "/" ? "" : dir) + "/." + base + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return errno == EACCES || errno == EPERM || errno == EROFS ? REPLACE_DENIED : REPLACE_FAILED;
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
        // The owner too, where the user may give it (root saving another's
        // file); where not, the file becomes the user's, as a new one would.
        const int owned = fchown(fd, st.st_uid, st.st_gid);
        (void)owned;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = fchmod(fd, mode) == 0 && writeAll(fd, bytes) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) unlink(tmp.c_str());
    return ok ? REPLACE_OK : REPLACE_FAILED;
}

