// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dosfind.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codepage.h"
#include "platform/dosmatch.h"
#include "platform/dostime.h"
#include "platform/hostpath.h"

// The listing of one find-first: every entry that passed, with its name in
// one shared buffer, and the position of the enumeration.
struct DosFindState {
    struct Entry {
        BYTE attrib;
        bool pending; // no status taken (a lazily listed regular file)
        WORD wrTime, wrDate;
        DWORD size, sizeHigh;
        size_t nameOff, nameLen;
    };
    std::vector<Entry> entries;
    std::string names;
    size_t next = 0; // the entry after the one last handed out

    bool NameIs(size_t i, const std::string& name) const {
        const Entry& e = entries[i];
        return name.size() == e.nameLen && names.compare(e.nameOff, e.nameLen, name) == 0;
    }
};

namespace {

bool hasWildcard(const std::string& pat) { return pat.find_first_of("*?") != std::string::npos; }

// The identity of a directory on the host, to recognise it reached again.
struct DevIno {
    dev_t dev;
    ino_t ino;
};

// The entries of a directory that may lead to subdirectories (directories,
// links, entries of unknown type), as one find-first read them, for a
// directories pass of the same walk. The status of an entry is taken once,
// when first needed; the directory stays open for that while the listing
// lives. Kept small per entry, since a directory may hold a great many.
struct SubdirListing {
    // What the listing uses of a status.
    struct Status {
        mode_t mode;
        uid_t uid;
        gid_t gid;
        dev_t dev;
        ino_t ino;
        off_t size;
        time_t mtime;
    };
    struct Entry {
        uint32_t nameOff;
        uint16_t nameLen;
        unsigned char type;   // DT_* of the entry
        signed char stat = 0; // 0 not taken yet, 1 taken, -1 failed
        Status st;
    };
    std::string dosDir; // as the find-first named it
    std::string dirHost;
    std::vector<DevIno> walk;
    std::vector<Entry> entries;
    std::string names; // every name, each followed by a NUL
    int fd = -1;

    ~SubdirListing() {
        if (fd >= 0) close(fd);
    }
    static bool MayBeDir(unsigned char type) { return type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN; }
    const char* Name(const Entry& e) const { return names.data() + e.nameOff; }
    Entry* Add(const char* name, size_t len, unsigned char type) {
        if (names.size() + len + 1 > UINT32_MAX) return nullptr;
        Entry e;
        e.nameOff = (uint32_t)names.size();
        e.nameLen = (uint16_t)len;
        e.type = type;
        names.append(name, len + 1);
        entries.push_back(e);
        return &entries.back();
    }
    // The entry's status with links followed, in `out`; false when it has none.
    bool TakeStatus(Entry& e, struct stat& out) {
        if (e.stat == 0) {
            struct stat st;
            e.stat = fstatat(fd, Name(e), &st, 0) == 0 ? 1 : -1;
            if (e.stat > 0) e.st = {st.st_mode, st.st_uid, st.st_gid, st.st_dev, st.st_ino, st.st_size, st.st_mtime};
        }
        if (e.stat < 0) return false;
        out = {};
        out.st_mode = e.st.mode;
        out.st_uid = e.st.uid;
        out.st_gid = e.st.gid;
        out.st_dev = e.st.dev;
        out.st_ino = e.st.ino;
        out.st_size = e.st.size;
        out.st_mtime = e.st.mtime;
        return true;
    }
};

int& listingScopes() {
    static thread_local int n = 0;
    return n;
}

std::shared_ptr<SubdirListing>& lastListing() {
    static thread_local std::shared_ptr<SubdirListing> l;
    return l;
}

// Hands each entry of an open directory (without "." and "..") to `each`
// as (name, length, type); false on a read error.
template <class F>
bool readEntries(int fd, F&& each) {
    alignas(8) char buf[32768];
    for (;;) {
        ssize_t n = getdents64(fd, buf, sizeof buf);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (ssize_t off = 0; off < n;) {
            const auto* de = reinterpret_cast<const struct dirent64*>(buf + off);
            off += de->d_reclen;
            const char* name = de->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            if (!each(name, std::char_traits<char>::length(name), de->d_type)) return false;
        }
    }
}

// Adds one host entry to the listing when the attribute mask lets it
// through and it is no directory already on the walk: with its status
// (links followed), or, st null, as a regular file whose status is pending.
// Names that cannot be held inside the program go to `skipped` instead.
// With `fHeld`, `cp932` holds the name's CP932 form already.
void addEntry(DosFindState& s, std::vector<std::string>& skipped, HostNameCodec& codec, std::string& cp932,
              const struct stat* st, int dirFd, const char* name, const std::string& dirHost, unsigned attrMask,
              const std::vector<DevIno>& walk, bool fHeld = false) {
    BYTE attr = st ? HostAttributes(*st, dirFd, name, name)
                   : BYTE(DOSATTR_ARCHIVE | (name[0] == '.' ? DOSATTR_HIDDEN : 0));
    if (!attr) return; // pipes, sockets, devices are never listed
    if ((attrMask & DOSFIND_DIRS_ONLY) && !(attr & DOSATTR_DIRECTORY)) return;
    if ((attr & DOSATTR_DIRECTORY) && !(attrMask & DOSATTR_DIRECTORY)) return;
    if ((attr & DOSATTR_HIDDEN) && !(attrMask & DOSATTR_HIDDEN)) return;
    if (attr & DOSATTR_DIRECTORY) {
        for (const DevIno& d : walk)
            if (d.dev == st->st_dev && d.ino == st->st_ino) return; // a loop back onto the walk
    }
    if (!fHeld && !codec.ToCp932(name, std::char_traits<char>::length(name), cp932)) {
        skipped.push_back((dirHost == "/" ? "" : dirHost) + "/" + name);
        return;
    }
    DosFindState::Entry e;
    e.attrib = attr;
    e.pending = st == nullptr;
    e.wrDate = e.wrTime = 0;
    uint64_t size = 0;
    if (st) {
        TimeToDosDateTime(st->st_mtime, e.wrDate, e.wrTime);
        if (!(attr & DOSATTR_DIRECTORY)) size = (uint64_t)st->st_size;
    }
    e.size = (DWORD)size;
    e.sizeHigh = (DWORD)(size >> 32);
    e.nameOff = s.names.size();
    e.nameLen = cp932.size();
    s.names += cp932;
    s.entries.push_back(e);
}

void fill(FIND_DATA& fd, const DosFindState& s, size_t i) {
    const DosFindState::Entry& e = s.entries[i];
    fd.attrib = e.attrib;
    fd.wrTime = e.wrTime;
    fd.wrDate = e.wrDate;
    fd.size = e.size;
    fd.sizeHigh = e.sizeHigh;
    fd.statusPending = e.pending;
    fd.name.assign(s.names, e.nameOff, e.nameLen);
}

// The identities of the directories along a resolved DOS path, the listed
// one last, into `walk`. False when one is missing or is its own ancestor
// (reached through a link loop): such a directory lists nothing. With
// `listedFd` the listed directory's identity comes from that open handle.
// The identities of the ancestors are remembered from the last call, by
// component, since a walk lists one directory after another below the same
// ones: a directory deep down costs a comparison per ancestor, not a status
// call. The listed directory itself is always looked at afresh.
bool walkTo(const HostResolution& dir, std::vector<DevIno>& walk, const int* listedFd) {
    struct Known {
        std::string comp; // the component ("" for the root)
        DevIno id;
    };
    static thread_local std::string knownRoot;
    static thread_local std::vector<Known> known; // the root, then one per component
    if (knownRoot != dir.root) {
        known.clear();
        knownRoot = dir.root;
    }
    walk.clear();
    std::string host = dir.root == "/" ? std::string() : dir.root;
    for (size_t n = 0; n <= dir.comps.size(); ++n) {
        if (n > 0) host.append("/").append(dir.comps[n - 1]);
        const std::string& comp = n > 0 ? dir.comps[n - 1] : std::string();
        DevIno id;
        const bool listed = n == dir.comps.size();
        if (!listed && n < known.size() && known[n].comp == comp) {
            id = known[n].id; // checked against its own ancestors when it was first met
        } else {
            struct stat st;
            int r = listed && listedFd ? fstat(*listedFd, &st) : stat(host.empty() ? "/" : host.c_str(), &st);
            if (r != 0 || !S_ISDIR(st.st_mode)) {
                known.clear();
                return false;
            }
            id = {st.st_dev, st.st_ino};
            for (const DevIno& d : walk)
                if (d.dev == id.dev && d.ino == id.ino) return false;
            if (n < known.size()) known.resize(n);
            known.push_back({comp, id});
        }
        walk.push_back(id);
    }
    return true;
}

// Opens the directory a find-first names, with the identities along its
// path; null when it cannot be listed, with `err` the reason when the
// directory is there but cannot be read (ENAMETOOLONG for a path longer than
// the system takes), ENOENT when it is missing, and 0 for a directory the
// walk is already in (a link loop), which is passed over by design.
std::shared_ptr<SubdirListing> openListing(const std::string& dosDir, int& err) {
    HostResolution dir;
    err = ENOENT;
    if (!ResolveDosPath(dosDir, dir)) return nullptr;
    auto l = std::make_shared<SubdirListing>();
    l->dirHost = dir.Path();
    if (!dir.exists) {
        // A name deeper than the system can look up reads as missing.
        if (l->dirHost.size() >= PATH_MAX) err = ENAMETOOLONG;
        return nullptr;
    }
    l->dosDir = dosDir;
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    l->fd = OpenDosFileAt(dosDir, flags);
    if (l->fd == -2) l->fd = open(l->dirHost.c_str(), flags);
    if (l->fd < 0) {
        err = errno;
        return nullptr;
    }
    err = 0;
    if (!walkTo(dir, l->walk, &l->fd)) return nullptr;
    return l;
}

// The record names the listed directory, the last one along the walk.
void setDirId(FIND_DATA& fd, const std::vector<DevIno>& walk) {
    if (walk.empty()) return;
    fd.fDirId = true;
    fd.dirDev = walk.back().dev;
    fd.dirIno = walk.back().ino;
}

} // namespace

DosFindListingScope::DosFindListingScope() {
    ++listingScopes();
    HoldDirHandles(true);
}

DosFindListingScope::~DosFindListingScope() {
    if (--listingScopes() == 0) lastListing().reset();
    HoldDirHandles(false);
}

bool DosFindFirst(const std::string& dosPattern, unsigned attrMask, FIND_DATA& fd) {
    fd = FIND_DATA();
    std::string dirPart, pattern;
    SplitDosName(dosPattern, dirPart, pattern);
    if (pattern.empty() || pattern == "." || pattern == "..") return false;

    auto state = std::make_shared<DosFindState>();
    auto skipped = std::make_shared<std::vector<std::string>>();
    static thread_local HostNameCodec codec;
    std::string cp932;

    if (!hasWildcard(pattern)) {
        std::vector<DevIno> walk;
        HostResolution dir;
        if (!ResolveDosPath(dirPart, dir) || !dir.exists || !walkTo(dir, walk, nullptr)) return false;
        setDirId(fd, walk);
        const std::string dirHost = dir.Path();
        // That one name: the exact host name, else the same name in other case.
        HostResolution one;
        if (!ResolveDosPath(dosPattern, one) || !one.exists || one.comps.size() != dir.comps.size() + 1)
            return false;
        const std::string& name = one.comps.back();
        int dfd = open(dirHost.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd < 0) {
            fd.error = errno;
            return false;
        }
        struct stat st;
        if (fstatat(dfd, name.c_str(), &st, 0) == 0)
            addEntry(*state, *skipped, codec, cp932, &st, dfd, name.c_str(), dirHost, attrMask, walk);
        close(dfd);
    } else {
        // DOS takes a pattern without regard to case: its single-byte
        // letters are lowered as the matcher lowers the names.
        for (size_t i = 0; i < pattern.size(); ++i) {
            const BYTE b = (BYTE)pattern[i];
            if (IsDBCSLeadByte(b))
                ++i;
            else if (b >= 'A' && b <= 'Z')
                pattern[i] = char(b + ('a' - 'A'));
        }
        std::string utf8Pattern;
        if (!Cp932ToHostName(pattern, utf8Pattern)) return false;
        // The pattern meets a name's CP932 form, whose bytes are what "?"
        // counts; a name without one is matched in UTF-8 so that it still
        // reaches the list of names passed over. The form is made once: it
        // stays in `cp932` for the entry (fForm).
        bool fForm = false;
        auto matches = [&](const char* name) {
            fForm = codec.ToCp932(name, std::char_traits<char>::length(name), cp932);
            if (fForm) return DosPatternMatch(pattern.data(), pattern.data() + pattern.size(), cp932.c_str());
            return DosPatternMatch(utf8Pattern.data(), utf8Pattern.data() + utf8Pattern.size(), name,
                                   DosTextCode::Utf8);
        };
        // One entry through the mask and the pattern; `slot` is its place in
        // a listing kept for the directories pass, where its status is kept.
        auto consider = [&](SubdirListing& l, const char* name, unsigned char type,
                            SubdirListing::Entry* slot) {
            if (!matches(name)) return;
            // The entry type saves a status call where it already rules the
            // entry out (a link or an unknown type is looked at in full).
            if (type == DT_DIR && !(attrMask & DOSATTR_DIRECTORY)) return;
            if ((attrMask & DOSFIND_DIRS_ONLY) && !SubdirListing::MayBeDir(type)) return;
            if ((attrMask & DOSFIND_LAZY_FILES) && type == DT_REG) {
                addEntry(*state, *skipped, codec, cp932, nullptr, l.fd, name, l.dirHost, attrMask, l.walk, fForm);
                return;
            }
            // A link counts as what it points to; one that points nowhere is
            // passed over.
            struct stat st;
            if (slot ? !l.TakeStatus(*slot, st) : fstatat(l.fd, name, &st, 0) != 0) return;
            addEntry(*state, *skipped, codec, cp932, &st, l.fd, name, l.dirHost, attrMask, l.walk, fForm);
        };
        std::shared_ptr<SubdirListing> kept = lastListing();
        if (kept && listingScopes() > 0 && kept->dosDir == dirPart && (attrMask & DOSFIND_DIRS_ONLY)) {
            // The directories pass after a pass over the same directory.
            setDirId(fd, kept->walk);
            for (SubdirListing::Entry& e : kept->entries) consider(*kept, kept->Name(e), e.type, &e);
        } else {
            lastListing().reset();
            int err;
            std::shared_ptr<SubdirListing> l = openListing(dirPart, err);
            if (!l) {
                fd.error = err;
                return false;
            }
            setDirId(fd, l->walk);
            const bool keep = listingScopes() > 0;
            const bool ok = readEntries(l->fd, [&](const char* name, size_t len, unsigned char type) {
                SubdirListing::Entry* slot = nullptr;
                if (keep && SubdirListing::MayBeDir(type) && !(slot = l->Add(name, len, type))) {
                    errno = ENOMEM;
                    return false;
                }
                consider(*l, name, type, slot);
                return true;
            });
            if (!ok) {
                fd.error = errno ? errno : EIO;
                return false;
            }
            if (keep) lastListing() = std::move(l);
        }
    }

    if (!skipped->empty()) fd.skipped = skipped;
    if (state->entries.empty()) return false;
    fill(fd, *state, 0);
    state->next = 1;
    fd.state = std::move(state);
    return true;
}

bool DosFindNext(FIND_DATA& fd) {
    if (!fd.state) return false;
    DosFindState& s = *fd.state;
    // The record's own name tells where it stands, so that a record saved
    // earlier and put back continues from its own entry even though copies
    // share one listing. Usually it is the entry last handed out. Names
    // that differ only in case are different entries.
    size_t at = s.next;
    if (!(at > 0 && at <= s.entries.size() && s.NameIs(at - 1, fd.name))) {
        for (size_t i = 0; i < s.entries.size(); ++i)
            if (s.NameIs(i, fd.name)) {
                at = i + 1;
                break;
            }
    }
    if (at >= s.entries.size()) {
        fd.state.reset();
        return false;
    }
    fill(fd, s, at);
    s.next = at + 1;
    return true;
}

void DosFillStatus(FIND_DATA& fd, const struct stat& st) {
    const BYTE attr = HostAttributes(st, AT_FDCWD, fd.name.c_str(), fd.name.c_str());
    if (attr) fd.attrib = attr;
    TimeToDosDateTime(st.st_mtime, fd.wrDate, fd.wrTime);
    const uint64_t size = (fd.attrib & DOSATTR_DIRECTORY) ? 0 : (uint64_t)st.st_size;
    fd.size = (DWORD)size;
    fd.sizeHigh = (DWORD)(size >> 32);
    fd.statusPending = false;
}

size_t DosFindBytes(const FIND_DATA& fd) {
    size_t cb = 0;
    if (fd.state) cb += sizeof(DosFindState) + fd.state->entries.capacity() * sizeof(DosFindState::Entry) +
                        fd.state->names.capacity();
    if (fd.skipped)
        for (const std::string& s : *fd.skipped) cb += sizeof s + s.capacity();
    return cb;
}
