// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/drivemap.h"
#include "platform/standin.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codepage.h"
#include "platform/hostpath.h"
#include "platform/jtables.h"
#include "platform/jcode.h"
#include "platform/profile.h"

namespace {

// The drive map and what DOS remembers per drive. Assumes one thread.
struct DriveState {
    std::vector<DriveRoot> roots;        // by drive letter
    std::vector<std::string> canonical;  // realpath of each root ("" when none)
    std::string remembered[26];          // host current directory of drives left
    bool loaded = false;
};

// Lexical clean-up of an absolute host path: no empty or "." components,
// ".." applied, no trailing "/" except for "/" itself.
std::string normaliseHost(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string c = path.substr(i, j - i);
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!c.empty() && c != ".") {
            parts.push_back(c);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

void setRoots(DriveState& s, const std::vector<DriveRoot>& roots) {
    s.roots.clear();
    s.canonical.clear();
    for (const DriveRoot& r : roots) {
        if (r.drive < 0 || r.drive > 25 || r.hostRoot.empty() || r.hostRoot[0] != '/') continue;
        bool dup = false;
        for (const DriveRoot& have : s.roots) dup = dup || have.drive == r.drive;
        if (dup) continue; // the first entry of a letter counts
        s.roots.push_back({r.drive, normaliseHost(r.hostRoot)});
    }
    std::sort(s.roots.begin(), s.roots.end(), [](const DriveRoot& a, const DriveRoot& b) { return a.drive < b.drive; });
    for (const DriveRoot& r : s.roots) {
        char buf[PATH_MAX];
        s.canonical.push_back(realpath(r.hostRoot.c_str(), buf) ? std::string(buf) : std::string());
    }
    for (std::string& d : s.remembered) d.clear();
}

DriveState& state() {
    static DriveState s;
    if (!s.loaded) {
        s.loaded = true;
        setRoots(s, {{2, "/"}});
    }
    return s;
}

const DriveRoot* rootOf(int drive) {
    for (const DriveRoot& r : state().roots)
        if (r.drive == drive) return &r;
    return nullptr;
}

// The part of `path` below `root`, when root covers it at a component
// boundary: "" for the root itself, else text beginning with "/".
bool below(const std::string& path, const std::string& root, std::string& rest) {
    if (root.empty()) return false;
    if (root == "/") {
        rest = path == "/" ? "" : path;
        return true;
    }
    if (path.compare(0, root.size(), root) != 0) return false;
    if (path.size() != root.size() && path[root.size()] != '/') return false;
    rest = path.substr(root.size());
    return true;
}

// The drive whose root (as given or as the system resolves it) is the
// longest prefix of an absolute, normalised host path; -1 when none.
int coveringDrive(const std::string& path, std::string& rest, int onlyDrive = -1) {
    const DriveState& s = state();
    int best = -1;
    size_t bestLen = 0;
    for (size_t i = 0; i < s.roots.size(); ++i) {
        if (onlyDrive >= 0 && s.roots[i].drive != onlyDrive) continue;
        for (const std::string* root : {&s.roots[i].hostRoot, &s.canonical[i]}) {
            std::string r;
            if (below(path, *root, r) && (best < 0 || root->size() > bestLen)) {
                best = s.roots[i].drive;
                bestLen = root->size();
                rest = r;
            }
        }
    }
    return best;
}

std::string workingDir() {
    std::string buf(PATH_MAX, '\0');
    if (!getcwd(buf.data(), buf.size())) return {};
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return buf;
}

// "" when the path is relative and the working directory cannot be read
// (it may have been removed).
std::string absoluteHost(const std::string& path) {
    if (!path.empty() && path[0] == '/') return normaliseHost(path);
    std::string cwd = workingDir();
    return cwd.empty() ? std::string() : normaliseHost(cwd + "/" + path);
}

// Host path below a root ("" or "/a/b") to "x:\a\b" in CP932.
bool restToDos(int drive, const std::string& rest, std::string& dos) {
    static thread_local HostNameCodec codec;
    std::string out;
    out += char('a' + drive);
    out += ":\\";
    size_t i = rest.empty() ? std::string::npos : 1;
    bool first = true;
    while (i != std::string::npos && i <= rest.size()) {
        size_t j = rest.find('/', i);
        std::string c = rest.substr(i, j == std::string::npos ? std::string::npos : j - i);
        std::string cp;
        if (!codec.ToCp932(c, cp)) return false;
        if (!first) out += '\\';
        out += cp;
        first = false;
        i = j == std::string::npos ? j : j + 1;
    }
    dos = out;
    return true;
}

bool isDir(const std::string& host) {
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The host current directory of a drive: the working directory when the
// drive covers it, else the directory it had when it was left, else its root.
std::string hostCurDir(int drive) {
    const DriveRoot* r = rootOf(drive);
    if (!r) return {};
    std::string cwd = workingDir(), rest;
    if (!cwd.empty() && coveringDrive(cwd, rest) == drive) return cwd;
    const std::string& mem = state().remembered[drive];
    if (!mem.empty() && isDir(mem)) return mem;
    return r->hostRoot;
}

// A folded copy of a name: ASCII letters in lower case.
std::string folded(const std::string& s) {
    std::string f = s;
    for (char& c : f)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return f;
}

// The names of a few recently searched directories, folded and sorted, so
// that resolving many names of one directory reads it once. An entry is
// reused only while the directory has not changed.
struct DirListing {
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime = {}, ctime = {};
    std::vector<std::pair<std::string, std::string>> names; // folded, real
};

bool findNoCase(const std::string& dir, const std::string& name, std::string& real) {
    // One cache a thread: the search's workers resolve names too.
    static thread_local DirListing cache[8];
    static thread_local unsigned next = 0;
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    DirListing* hit = nullptr;
    for (DirListing& d : cache)
        if (d.path == dir && d.dev == st.st_dev && d.ino == st.st_ino && d.mtime.tv_sec == st.st_mtim.tv_sec &&
            d.mtime.tv_nsec == st.st_mtim.tv_nsec && d.ctime.tv_sec == st.st_ctim.tv_sec &&
            d.ctime.tv_nsec == st.st_ctim.tv_nsec)
            hit = &d;
    if (!hit) {
        DIR* dp = opendir(dir.c_str());
        if (!dp) return false;
        hit = &cache[next++ % 8];
        hit->path = dir;
        hit->dev = st.st_dev;
        hit->ino = st.st_ino;
        hit->mtime = st.st_mtim;
        hit->ctime = st.st_ctim;
        hit->names.clear();
        while (const struct dirent* e = readdir(dp)) {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            hit->names.emplace_back(folded(n), n);
        }
        closedir(dp);
        std::sort(hit->names.begin(), hit->names.end());
    }
    std::string key = folded(name);
    auto it = std::lower_bound(hit->names.begin(), hit->names.end(), std::make_pair(key, std::string()));
    if (it == hit->names.end() || it->first != key) return false;
    real = it->second;
    return true;
}

} // namespace

// ------------------------------------------------------------ internal helpers

namespace {
thread_local bool t_fStandinAdd = true;
thread_local bool t_fStandinRefused = false;
} // namespace

HostNameCodec::HostNameCodec()
    : m_to((void*)iconv_open("CP932", "UTF-8")), m_back((void*)iconv_open("UTF-8", "CP932")) {}

HostNameCodec::~HostNameCodec() {
    if (m_to != (void*)-1) iconv_close((iconv_t)m_to);
    if (m_back != (void*)-1) iconv_close((iconv_t)m_back);
}

bool HostNameCodec::ToCp932(const char* name, size_t len, std::string& out) {
    // A backslash would read back as a separator: it takes a stand-in code.
    bool ascii = true, backslash = false;
    for (size_t i = 0; i < len; ++i) {
        if (name[i] == '\\') backslash = true;
        if ((unsigned char)name[i] >= 0x80) ascii = false;
    }
    if (ascii && !backslash) {
        out.assign(name, len); // ASCII is its own CP932 form
        return true;
    }
    if (m_to == (void*)-1 || m_back == (void*)-1) return false;
    auto run = [](void* cd, const char* in, size_t n, std::string& to, size_t room) {
        to.resize(room);
        iconv((iconv_t)cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in);
        size_t srcLeft = n;
        char* dst = to.data();
        size_t dstLeft = room;
        if (iconv((iconv_t)cd, &src, &srcLeft, &dst, &dstLeft) == (size_t)-1 || srcLeft != 0) return false;
        to.resize(room - dstLeft);
        return true;
    };
    // CP932 is never longer than UTF-8; UTF-8 at most three bytes per CP932 byte.
    if (!backslash && run(m_to, name, len, out, len + 8) && run(m_back, out.data(), out.size(), m_check, out.size() * 3 + 8) &&
        m_check.size() == len && m_check.compare(0, len, name, len) == 0)
        return true;
    // Characters without a CP932 form that reads back as themselves,
    // backslashes and bytes that are no UTF-8 take stand-in codes from the program folder's
    // table.
    const std::shared_ptr<CStandinTable> table = ProgramStandinTable();
    if (!table) return false;
    if (Utf8ToCp932Standin(std::string(name, len), out, *table, t_fStandinAdd, true)) return true;
    if (!t_fStandinAdd) t_fStandinRefused = true;
    return false;
}

Unnameable WhyUnnameable(const std::string& name) {
    // Codes are never taken back, so a table full now was full at the refusal.
    const std::shared_ptr<CStandinTable> table = ProgramStandinTable();
    return table && table->Size() >= CStandinTable::kCapacity ? Unnameable::TableFull : Unnameable::TableUnwritable;
}

std::string ShownHostName(const std::string& name) {
    std::string out;
    const BYTE* p = reinterpret_cast<const BYTE*>(name.data());
    char esc[16];
    for (size_t i = 0; i < name.size();) {
        char32_t ch;
        const size_t len = JUtf8Decode(p + i, name.size() - i, ch);
        if (!len || ch < 0x20 || ch == 0x7F) {
            std::snprintf(esc, sizeof esc, "\\x%02X", (unsigned)p[i]);
            out += esc;
            ++i;
            continue;
        }
        i += len;
        if (ch == '\\') {
            out += "\\\\";
        } else if (CStandinTable::NeedsCode(ch)) {
            std::snprintf(esc, sizeof esc, "\\u{%X}", (unsigned)ch);
            out += esc;
        } else {
            const uint16_t code = ch < 0x80 ? (uint16_t)ch : kJUniToCp932[ch];
            if (code >= 0x100) out += (char)(code >> 8);
            out += (char)code;
        }
    }
    return out;
}

void AllowStandinAdditions(bool fAllow) { t_fStandinAdd = fAllow; }

bool FStandinAdditionsAllowed() { return t_fStandinAdd; }

void NoteStandinRefused() { t_fStandinRefused = true; }

bool FStandinRefused() {
    const bool f = t_fStandinRefused;
    t_fStandinRefused = false;
    return f;
}

std::string HostResolution::Path(int n) const {
    size_t count = n < 0 ? comps.size() : std::min(comps.size(), (size_t)n);
    std::string out = root == "/" ? "" : root;
    for (size_t i = 0; i < count; ++i) out += "/" + comps[i];
    return out.empty() ? "/" : out;
}

bool SameNameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return true;
}

void SplitDosName(const std::string& dosPath, std::string& dir, std::string& name) {
    size_t cut = 0;
    if (dosPath.size() >= 2 && dosPath[1] == ':') cut = 2;
    for (size_t i = 0; i < dosPath.size(); ++i) {
        BYTE b = (BYTE)dosPath[i];
        if (IsDBCSLeadByte(b) && i + 1 < dosPath.size()) {
            ++i;
            continue;
        }
        if (b == '\\' || b == '/') cut = i + 1;
    }
    dir = dosPath.substr(0, cut);
    name = dosPath.substr(cut);
}

namespace {

bool resolveUncached(const std::string& dosPath, HostResolution& out);

// The directory last resolved, so that the files of one directory (a search
// opens them one after another) and its subdirectories cost one lookup of
// their own name rather than a walk down the whole path. A name not found
// below the remembered directory is looked up again in full, so a stale
// memo can only cost time.
struct DirMemo {
    unsigned generation = 0;
    std::string dosDir; // absolute DOS directory with drive and trailing "\"
    HostResolution dir;
    std::string hostDir;
    int fd = -1; // the directory opened for lookups below it, on first use
    unsigned lastUse = 0;

    // The handle for lookups below the directory, opened on first use; -1
    // while no walk holds handles, or when it cannot be opened.
    int Handle();

    void Forget() {
        generation = 0;
        if (fd >= 0) close(fd);
        fd = -1;
    }
    ~DirMemo() { Forget(); }
};

// Directory handles are kept only while a walk holds them: a handle follows
// its directory when it is renamed, so one kept longer could lead a later
// lookup into the wrong place.
int& handleHolders() {
    static thread_local int n = 0;
    return n;
}

// This thread's handles are closed and not opened again for now (a file
// needs the room).
bool& handlesSuspended() {
    static thread_local bool f = false;
    return f;
}

int DirMemo::Handle() {
    if (fd < 0 && handleHolders() > 0 && !handlesSuspended())
        fd = open(hostDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

unsigned& mapGeneration() {
    static unsigned g = 1;
    return g;
}

// A few directories are remembered, the least recently used giving way: a
// walk goes between a directory, its parent and their children.
constexpr int kDirMemos = 8;

DirMemo* dirMemos() {
    static thread_local DirMemo memos[kDirMemos];
    return memos;
}

unsigned& memoClock() {
    static thread_local unsigned c = 0;
    return c;
}

DirMemo* knownDirMemo(const std::string& dosDir) {
    DirMemo* memos = dirMemos();
    for (int i = 0; i < kDirMemos; ++i)
        if (memos[i].generation == mapGeneration() && memos[i].dosDir == dosDir) {
            memos[i].lastUse = ++memoClock();
            return &memos[i];
        }
    return nullptr;
}

// The slot to fill next (an unused or the least recently used one), emptied.
DirMemo& freeDirMemo() {
    DirMemo* memos = dirMemos();
    DirMemo* pick = &memos[0];
    for (int i = 0; i < kDirMemos; ++i) {
        if (memos[i].generation != mapGeneration()) {
            pick = &memos[i];
            break;
        }
        if (memos[i].lastUse < pick->lastUse) pick = &memos[i];
    }
    pick->Forget();
    pick->lastUse = ++memoClock();
    return *pick;
}

// Splits an absolute DOS path with a drive into its directory and last name
// (a trailing "\" names the last directory); false for anything else
// (relative, ".", "..").
bool splitSimple(const std::string& dosPath, std::string& dir, std::string& name) {
    SplitDosName(dosPath, dir, name);
    if (name.empty() && dir.size() > 3) SplitDosName(dir.substr(0, dir.size() - 1), dir, name);
    return dosPath.size() >= 3 && dosPath[1] == ':' && dosPath[2] == '\\' && !name.empty() && name != "." &&
           name != ".." && dir.size() >= 3 && dir.back() == '\\';
}

// The memo of an existing directory, resolving it when it is not known;
// null when it cannot be resolved or does not exist.
DirMemo* memoFor(const std::string& dir) {
    if (DirMemo* known = knownDirMemo(dir)) return known;
    // The directory itself by the same way: its parent is usually known.
    // Resolved before a slot is taken, since resolving fills slots of its own.
    HostResolution d;
    if (!ResolveDosPath(dir, d) || !d.exists) return nullptr;
    DirMemo& m = freeDirMemo();
    m.generation = mapGeneration();
    m.dosDir = dir;
    m.dir = std::move(d);
    m.hostDir = m.dir.Path();
    return &m;
}

} // namespace

bool ResolveDosPath(const std::string& dosPath, HostResolution& out) {
    // Only absolute paths with a drive and a plain last name take the short
    // way; everything else is resolved in full.
    std::string dir, name;
    if (!splitSimple(dosPath, dir, name)) return resolveUncached(dosPath, out);
    DirMemo* pm = memoFor(dir);
    if (!pm) return resolveUncached(dosPath, out);
    DirMemo& m = *pm;
    std::string utf8;
    if (name.find('/') != std::string::npos || !Cp932ToHostName(name, utf8)) return resolveUncached(dosPath, out);
    std::string real;
    struct stat st;
    // Looked up below the remembered directory's handle: no walk down the
    // whole path for every name.
    const int dirFd = m.Handle();
    const int found = dirFd >= 0
        ? fstatat(dirFd, utf8.c_str(), &st, AT_SYMLINK_NOFOLLOW)
        : lstat(((m.hostDir == "/" ? "" : m.hostDir) + "/" + utf8).c_str(), &st);
    if (found == 0) {
        real = utf8;
    } else if (!findNoCase(m.hostDir, utf8, real)) {
        return resolveUncached(dosPath, out);
    }
    out = m.dir;
    out.comps.push_back(real);
    return true;
}

namespace {

// Closes this thread's directory handles; how many there were.
int closeDirHandles() {
    DirMemo* memos = dirMemos();
    int n = 0;
    for (int i = 0; i < kDirMemos; ++i)
        if (memos[i].fd >= 0) {
            close(memos[i].fd);
            memos[i].fd = -1;
            ++n;
        }
    return n;
}

} // namespace

void HoldDirHandles(bool hold) {
    if (hold) {
        ++handleHolders();
        return;
    }
    if (handleHolders() > 0 && --handleHolders() == 0) closeDirHandles();
}

int SuspendDirHandles(bool fSuspend) {
    handlesSuspended() = fSuspend;
    return fSuspend ? closeDirHandles() : 0;
}

int OpenDosFileAt(const std::string& dosPath, int flags) {
    std::string dir, name, utf8;
    if (!splitSimple(dosPath, dir, name) || name.find('/') != std::string::npos) return -2;
    DirMemo* m = memoFor(dir);
    if (!m || handleHolders() == 0 || !Cp932ToHostName(name, utf8)) return -2;
    const int dirFd = m->Handle();
    if (dirFd < 0) return -2;
    int fd = openat(dirFd, utf8.c_str(), flags);
    if (fd >= 0 || errno != ENOENT) return fd;
    return -2; // perhaps another case of the name: the full lookup decides
}

namespace {

bool resolveUncached(const std::string& dosPath, HostResolution& out) {
    out = HostResolution();
    std::string rest = dosPath;
    int drive;
    if (rest.size() >= 2 && rest[1] == ':') {
        char c = rest[0];
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (c < 'a' || c > 'z') return false;
        drive = c - 'a';
        rest.erase(0, 2);
    } else {
        drive = GetCurDrive();
    }
    const DriveRoot* r = rootOf(drive);
    if (!r) return false;
    out.drive = drive;
    out.root = r->hostRoot;

    // A relative path starts from the drive's current directory, taken as
    // components below the root.
    if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) {
        std::string below;
        if (coveringDrive(absoluteHost(hostCurDir(drive)), below, drive) == drive) {
            for (size_t i = 1; !below.empty() && i <= below.size();) {
                size_t j = below.find('/', i);
                if (j == std::string::npos) j = below.size();
                out.comps.push_back(below.substr(i, j - i));
                i = j + 1;
            }
        }
    }

    // The DOS components, split at separators outside double-byte characters.
    std::vector<std::string> parts;
    std::string cur;
    for (size_t i = 0; i < rest.size(); ++i) {
        BYTE b = (BYTE)rest[i];
        if (IsDBCSLeadByte(b) && i + 1 < rest.size()) {
            cur += rest[i];
            cur += rest[++i];
        } else if (b == '\\' || b == '/') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += rest[i];
        }
    }
    parts.push_back(cur);

    size_t missingAt = 0; // with !out.exists: the index of the first missing component
    for (const std::string& part : parts) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!out.comps.empty()) out.comps.pop_back();
            // Back above the missing component: what follows can be looked up again.
            if (!out.exists && out.comps.size() <= missingAt) out.exists = true;
            continue;
        }
        std::string name;
        if (!Cp932ToHostName(part, name)) return false;
        if (out.exists) {
            // The exact name first; then the same name in other case.
            std::string parent = out.Path();
            std::string exact = (parent == "/" ? "" : parent) + "/" + name;
            struct stat st;
            std::string real;
            if (lstat(exact.c_str(), &st) == 0) {
                real = name;
            } else if (!findNoCase(parent, name, real)) {
                out.exists = false;
                missingAt = out.comps.size();
                real = name;
            }
            out.comps.push_back(real);
        } else {
            out.comps.push_back(name);
        }
    }
    return true;
}

} // namespace

// ------------------------------------------------------------ the drive map

void SetDriveMap(const std::vector<DriveRoot>& roots) {
    ++mapGeneration();
    DriveState& s = state();
    setRoots(s, roots);
    if (s.roots.empty()) setRoots(s, {{2, "/"}});
}

const std::vector<DriveRoot>& GetDriveMap() { return state().roots; }

void LoadDriveMap() {
    std::vector<DriveRoot> roots;
    for (const std::string& key : GetProfileKeys("KORVEL.INI", "Drives")) {
        if (key.size() != 1) continue;
        char c = key[0];
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (c < 'a' || c > 'z') continue;
        std::string value = GetProfileString("KORVEL.INI", "Drives", key.c_str(), ""), host;
        if (!Cp932ToHostName(value, host)) continue;
        roots.push_back({c - 'a', host});
    }
    SetDriveMap(roots);
}

bool DosToHost(const std::string& dosPath, std::string& hostPath) {
    HostResolution r;
    if (!ResolveDosPath(dosPath, r)) return false;
    hostPath = r.Path();
    return true;
}

bool HostToDos(const std::string& hostPath, std::string& dosPath) {
    if (hostPath.empty()) return false;
    std::string abs = absoluteHost(hostPath), rest;
    if (abs.empty()) return false;
    int drive = coveringDrive(abs, rest);
    return drive >= 0 && restToDos(drive, rest, dosPath);
}

int GetCurDrive() {
    std::string cwd = workingDir(), rest;
    int d = cwd.empty() ? -1 : coveringDrive(cwd, rest);
    if (d >= 0) return d;
    // No drive covers the working directory: the first drive of the map.
    return state().roots.front().drive;
}

bool SetCurDrive(int drive) {
    if (!rootOf(drive)) return false;
    int from = GetCurDrive();
    if (from == drive) return true;
    std::string target = hostCurDir(drive), old = workingDir(), rest;
    if (chdir(target.c_str()) != 0 && chdir(rootOf(drive)->hostRoot.c_str()) != 0) return false;
    if (!old.empty() && coveringDrive(old, rest) == from) state().remembered[from] = old;
    return true;
}

bool GetCurDir(int drive, std::string& dosDir) {
    if (!rootOf(drive)) return false;
    std::string rest;
    if (coveringDrive(absoluteHost(hostCurDir(drive)), rest, drive) != drive) return false;
    std::string dos;
    if (!restToDos(drive, rest, dos)) return false;
    if (dos.back() != '\\') dos += '\\';
    dosDir = dos;
    return true;
}

bool ChangeDir(const std::string& dosDir) {
    HostResolution r;
    if (!ResolveDosPath(dosDir, r)) return false;
    int from = GetCurDrive();
    std::string old = workingDir(), rest;
    if (chdir(r.Path().c_str()) != 0) return false;
    if (from != r.drive && !old.empty() && coveringDrive(old, rest) == from) state().remembered[from] = old;
    return true;
}
