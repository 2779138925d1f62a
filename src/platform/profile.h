// Private profile files with the semantics of the Windows profile calls:
// sections and keys compared without regard to case, a missing key gives the
// default, an empty value is a value, writing replaces a key in place or
// appends it to its section (the section is appended when missing), a
// section's keys list in file order, a whole section can be deleted. Texts
// are CP932 inside and UTF-8 on disk. Lines this code does not change are
// written back byte for byte.
#pragma once
#include <string>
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
bool WriteProfileString(const char* file, const char* section, const char* key, const char* value);
// The keys of a section in file order (duplicates listed once, first place).
std::vector<std::string> GetProfileKeys(const char* file, const char* section);
// Forget cached file contents (tests that edit files behind its back).
void FlushProfileCache();
// With writes off (the command line), writes succeed in memory only: later
// reads in this process see them, the files on disk never change. Turning
// writes on again forgets those values.
void SetProfileWritesEnabled(bool on);
