// SPDX-License-Identifier: GPL-3.0-or-later
// DOS paths inside (c:\work\a.txt), host paths outside. Drive letters map to
// host folders, read from the "Drives" section of KORVEL.INI (default c=/).
// Host names with characters that have no CP932 form, or with a backslash,
// are named inside the program through stand-in codes (platform/standin.h).
#pragma once
#include <string>
#include <vector>
#include "platform/types.h"

struct DriveRoot {
    int drive;            // 0 = A
    std::string hostRoot; // absolute host folder, no trailing "/" except "/" itself
};

// Replaces the drive map. Entries with bad letters or relative roots are dropped.
void SetDriveMap(const std::vector<DriveRoot>& roots);
const std::vector<DriveRoot>& GetDriveMap();
// Reads the map from the "Drives" section of KORVEL.INI in the program
// directory (keys a..z, values host folders); c=/ when the section is empty.
void LoadDriveMap();

// DOS path (CP932) to host path (UTF-8). Each component is resolved without
// regard to case, an exact name first. A path without a drive takes the
// current drive; a relative directory is taken from the current directory.
// Components that do not exist are converted as written. False when the
// drive is not mapped or the text has no UTF-8 form.
bool DosToHost(const std::string& dosPath, std::string& hostPath);
// Host path (UTF-8, absolute or relative to the working directory) to DOS
// path (CP932) by the longest matching drive root. False when no root covers
// it or a component has no CP932 form (not even through stand-in codes).
bool HostToDos(const std::string& hostPath, std::string& dosPath);

// The current drive (0 = A) and directory, seen through the drive map.
int GetCurDrive();
bool SetCurDrive(int drive);
// The current directory of a drive as a DOS path with drive and trailing
// backslash ("c:\work\"); the process's working directory for the drive that
// covers it, the drive's root for others. False when the drive is not mapped.
bool GetCurDir(int drive, std::string& dosDir);
// Changes the working directory to a DOS directory (with or without drive).
bool ChangeDir(const std::string& dosDir);
