// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the platform stand-ins: DOS paths resolved to host paths one
// component at a time, so that callers (the find service) can see every
// directory along the way. Assumes the drive map of drivemap.h.
#pragma once
#include <string>
#include <vector>

// A DOS path resolved against the drive map: the drive's host root and the
// host names of the components below it, in order ("." and ".." already
// applied; never above the root).
struct HostResolution {
    int drive = -1;
    std::string root;               // the drive's host root
    std::vector<std::string> comps; // host names (UTF-8)
    bool exists = true;             // false once a component was not found
    // The host path of the root and the first n components (all when n < 0).
    std::string Path(int n = -1) const;
};

// Resolves a DOS path (CP932) as DosToHost does. False when the drive is not
// mapped or a component has no UTF-8 form.
bool ResolveDosPath(const std::string& dosPath, HostResolution& out);

// Opens the file or directory (a trailing "\" allowed) of an absolute DOS
// path by its exact host name relative to the remembered handle of its
// directory, which saves the walk down the whole path. The descriptor, or -1
// with errno set when the open failed for a reason other than a missing name;
// -2 when the caller must resolve the path in full (another case of the name,
// a path this cannot take).
// Always -2 unless directory handles are held (see HoldDirHandles).
int OpenDosFileAt(const std::string& dosPath, int flags);
// While held (calls nest), the remembered directories keep a handle for the
// lookups below them; the last release closes them. A walk holds them for
// its length.
void HoldDirHandles(bool hold);
// With fSuspend, closes this thread's remembered directory handles and
// looks paths up without them until called again without it: room for a
// file when descriptors run out. How many were closed.
int SuspendDirHandles(bool fSuspend);

// Splits a DOS path (CP932) at its last separator ("\" or "/", never a trail
// byte; a drive's ":" also ends the directory part): the directory part with
// its separator and the name after it.
void SplitDosName(const std::string& dosPath, std::string& dir, std::string& name);

// ASCII letters compared without regard to case, all other bytes as they are.
bool SameNameNoCase(const std::string& a, const std::string& b);

struct stat;
// The find record's attribute byte of a host entry whose status (links
// followed) is `st`: 0x10 directory, 0x20 regular file, 0x01 when it may not
// be written (or has no write permission at all), 0x02 when the name begins
// with "."; 0 for anything else (pipes, sockets, devices). `path` is taken
// relative to the directory descriptor dirFd (AT_FDCWD for a full path).
unsigned char HostAttributes(const struct stat& st, int dirFd, const char* path, const char* name);

// The CP932 form of one host file name. Characters without a CP932 form, or
// whose CP932 form reads back as another name (iconv maps a few characters,
// such as the yen sign to 0x5C, many to one), a backslash (a separator in a
// DOS path) and bytes that are no UTF-8 take stand-in codes; none when the table
// has no code left for them. One object keeps its conversion descriptors and
// buffers, so converting many names allocates next to nothing.
//
// A thread may be kept from giving names new codes (AllowStandinAdditions):
// the codes are then given in the order the walk's own thread meets the
// names, whatever threads list ahead of it. A name that would need one has
// no CP932 form there, and FStandinRefused answers (and clears) whether that
// happened on this thread since it was last asked.
void AllowStandinAdditions(bool fAllow);
bool FStandinRefused();
// Whether this thread may give new codes; a conversion of its own that was
// refused one notes it for FStandinRefused.
bool FStandinAdditionsAllowed();
void NoteStandinRefused();
// Keeps this thread from giving new codes while it lives; the thread then
// goes on (back to the thread reserve, say) as it came.
struct NoStandinAdditions {
    NoStandinAdditions() { AllowStandinAdditions(false); }
    ~NoStandinAdditions() { AllowStandinAdditions(true); }
    NoStandinAdditions(const NoStandinAdditions&) = delete;
    NoStandinAdditions& operator=(const NoStandinAdditions&) = delete;
};
// Why HostNameCodec found no CP932 form for a host name: no stand-in code left for a character it needs, or a table that could not
// be written (or no program folder to keep one in). Asked after the refusal
// (when the walk logs it): codes are never taken back, so a table full then
// is full still, and one with room left could not take the name's codes.
enum class Unnameable { TableFull, TableUnwritable };
Unnameable WhyUnnameable(const std::string& name);
// A host name shown in CP932 whatever it holds, so that two names are never
// shown alike: what CP932 holds as itself stays; a character it has no form
// for is \u{hex} (\u{E9} for é), a byte that is no UTF-8 or a control byte
// is \xHH, and a backslash is \\.
std::string ShownHostName(const std::string& name);

class HostNameCodec {
public:
    HostNameCodec();
    ~HostNameCodec();
    HostNameCodec(const HostNameCodec&) = delete;
    HostNameCodec& operator=(const HostNameCodec&) = delete;
    bool ToCp932(const char* name, size_t len, std::string& out);
    bool ToCp932(const std::string& name, std::string& out) { return ToCp932(name.data(), name.size(), out); }

private:
    void* m_to;   // iconv descriptor UTF-8 -> CP932
    void* m_back; // and back
    std::string m_check;
};
