// SPDX-License-Identifier: GPL-3.0-or-later
// The find-first / find-next service over a host directory. The pattern of a
// find-first (the name part of its DOS path) is matched by the DOS rule of
// platform/dosmatch.h, the scanner's own, so a walk over the disk and a walk
// over a result agree; a pattern without wildcards finds that one name (its
// exact host name, else the same name in other case). Two host names that
// differ only in case are two entries. Only regular files and directories
// are listed; a symbolic link counts as what it points to. The listing is
// read whole at find-first, so the record can be copied, saved and restored
// freely while other enumerations run.
#pragma once
#include <memory>
#include <sys/stat.h>
#include <string>
#include <vector>
#include "platform/types.h"

struct DosFindState;

// Attribute bits of the find record.
enum : BYTE {
    DOSATTR_READONLY = 0x01,
    DOSATTR_HIDDEN = 0x02,
    DOSATTR_SYSTEM = 0x04,
    DOSATTR_DIRECTORY = 0x10,
    DOSATTR_ARCHIVE = 0x20,
};

// Not a DOS bit: with it, find-first lists directories only (ordinary files
// are then left out), for walks that only descend.
enum : unsigned { DOSFIND_DIRS_ONLY = 0x100 };
// Not a DOS bit either: with it, entries that the directory itself marks as
// regular files are listed without a status call. Their records carry the
// archive bit (and the hidden bit for a dot name) but no size, no time and
// no read-only bit, and have statusPending set until DosFillStatus fills
// them in. For walks that open every file they list anyway.
enum : unsigned { DOSFIND_LAZY_FILES = 0x200 };

struct FIND_DATA {
    std::shared_ptr<DosFindState> state; // continuation; null when none
    BYTE attrib = 0;      // 0x10 directory, 0x20 regular file, 0x01 not writable, 0x02 dot-name
    WORD wrTime = 0;      // DOS time of the modification time, local time
    WORD wrDate = 0;      // DOS date
    DWORD size = 0;       // low 32 bits of the size
    DWORD sizeHigh = 0;   // high 32 bits, for files of 4 GiB and more
    std::string name;     // the whole host name, in CP932
    bool statusPending = false; // listed with DOSFIND_LAZY_FILES: fields above unknown
    // Host names in this directory passed over (no CP932 form, no stand-in code to be had);
    // host paths in UTF-8, filled at find-first for the caller to log.
    std::shared_ptr<const std::vector<std::string>> skipped;
    // After a find-first with wildcards that found nothing: why the directory
    // could not be listed (an errno value: EACCES, ENAMETOOLONG for a path
    // longer than the system takes, ENOENT when it is missing, ...); 0 when
    // it was listed, or is one the walk is already in.
    int error = 0;
    // The host identity of the directory the find-first looked in (links
    // followed), whether or not anything matched; fDirId clear when it
    // could not be opened.
    bool fDirId = false;
    dev_t dirDev = 0;
    ino_t dirIno = 0;
};

// The status of a record (attributes, time, sizes, whether they are still
// pending) set in another, its name and enumeration left as they are.
inline void CopyFileStatus(FIND_DATA& to, const FIND_DATA& from) {
    to.attrib = from.attrib;
    to.wrTime = from.wrTime;
    to.wrDate = from.wrDate;
    to.size = from.size;
    to.sizeHigh = from.sizeHigh;
    to.statusPending = from.statusPending;
}

// Starts an enumeration of dosPattern (for example c:\work\*.*). As with
// DOS, ordinary files are always listed, while entries with the hidden (0x02)
// or directory (0x10) bit are listed only when attrMask has that bit. True with
// the first entry in `fd`; false when the directory cannot be read or nothing
// matches.
bool DosFindFirst(const std::string& dosPattern, unsigned attrMask, FIND_DATA& fd);
// The next entry; false at the end (the state is released then).
bool DosFindNext(FIND_DATA& fd);
// Fills a record's attributes, size and time from the host status of its
// file (taken by whoever opened it) and clears statusPending.
void DosFillStatus(FIND_DATA& fd, const struct stat& st);
// The bytes the listing behind a record holds (its entries and names, and
// the names passed over); 0 for none.
size_t DosFindBytes(const FIND_DATA& fd);

// While one of these exists, the listing of the directory a find-first last
// read serves the next find-firsts in that same directory (another pattern,
// the directories pass of a walk), instead of reading it again: the walk
// sees each directory as it was at one moment (an entry gone since may still
// be listed, as after any listing). Any find-first elsewhere replaces it;
// the last one goes with the scope. The scope also holds the
// directory handles of the path lookups (HoldDirHandles). Scopes may nest.
class DosFindListingScope {
public:
    DosFindListingScope();
    ~DosFindListingScope();
    DosFindListingScope(const DosFindListingScope&) = delete;
    DosFindListingScope& operator=(const DosFindListingScope&) = delete;
};
