// SPDX-License-Identifier: GPL-3.0-or-later
// Private profile files with the semantics of the Windows profile calls:
// sections and keys compared without regard to case, a missing key gives the
// default, an empty value is a value, writing replaces a key in place or
// appends it to its section (the section is appended when missing), a
// section's keys list in file order, a whole section can be deleted. Texts
// are CP932 inside and UTF-8 on disk. Lines this code does not change are
// written back byte for byte.
#pragma once
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>
#include "platform/types.h"

// The program directory (host path, UTF-8, no trailing "/"): $KORVEL_HOME,
// else $XDG_CONFIG_HOME/korvel, else ~/.config/korvel. Created on first
// write. SetProgramDir overrides it (the command line's --profile, tests).
std::string GetProgramDir();
void SetProgramDir(const std::string& hostDir);

// `file` is a bare name ("KORVEL.INI"), found in the program directory, or a
// host path containing "/". Section, key, default and result are CP932.
std::string GetProfileString(const char* file, const char* section, const char* key, const char* def);
// The leading optional sign and digits of the value; def when the key is
// missing or has no digits.
int GetProfileInt(const char* file, const char* section, const char* key, int def);
// Writes a value (replaces in place or appends). value == nullptr deletes the
// key; key == nullptr deletes the whole section. False when the file cannot
// be written or the text has no UTF-8 form; the file is then unchanged.
// Several processes may write one file at once: each write takes the file's
// lock (a lock file beside it), reads the file again under it, makes its one
// change and puts the new file in place by a rename, so no write is lost and
// a crash leaves the old file or the new one.
bool WriteProfileString(const char* file, const char* section, const char* key, const char* value);
// Replaces a whole section by the keys and values given, in their order, in
// one write (the section moves to the end of the file, as when it is
// deleted and written again key by key): another process sees the old
// section or the new one, never a part. An empty list deletes the section.
// False, the file unchanged, when a name or value cannot be written (as
// WriteProfileString refuses them) or the file cannot be written.
bool WriteProfileSection(const char* file, const char* section,
                         const std::vector<std::pair<std::string, std::string>>& entries);
// The keys of a section in file order (duplicates listed once, first place).
std::vector<std::string> GetProfileKeys(const char* file, const char* section);
// Forget cached file contents (tests that edit files behind its back).
void FlushProfileCache();
// With writes off (the command line), writes succeed in memory only: later
// reads in this process see them, the files on disk never change. Turning
// writes on again forgets those values.
void SetProfileWritesEnabled(bool on);

// What one settings object read from the profile files, key by key, so that
// writing the object back writes only the keys whose values it changed: a
// key another process wrote meanwhile keeps that process's value unless this
// object changed it too, and then the later write wins. A key the object
// read as missing counts as changed when it is written, so the first save
// still writes every key. An object reads through its baseline when it is
// made and writes through it when it is saved; copies of the object may
// share it by copying it.
class CProfileBaseline {
public:
    // As GetProfileString and GetProfileInt, remembering the text read.
    std::string GetString(const char* file, const char* section, const char* key, const char* def);
    int GetInt(const char* file, const char* section, const char* key, int def);
    // As WriteProfileString for one key (value nullptr deletes it), except
    // that a value equal to the one read (or last written) here is not
    // written again: true then, as for a write that succeeded.
    bool WriteString(const char* file, const char* section, const char* key, const char* value);
    bool WriteInt(const char* file, const char* section, const char* key, long long value);

private:
    // By file, section and key as the object spells them (it spells them
    // alike for reading and writing); no value for a missing key.
    std::unordered_map<std::string, std::optional<std::string>> m_read;
};
