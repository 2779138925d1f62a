// SPDX-License-Identifier: GPL-3.0-or-later
// The chains a row of a converted text keeps: its display chain
// (archive;member...) and its work-file chain (the DOS paths of the files
// each step made, ";"-separated), and the folder a member of a repeated name
// is extracted to.
#pragma once
#include <string>
#include <vector>

// The parts of a chain joined by ";" (outside double-byte characters).
std::vector<std::string> SplitChain(const char* pszChain);

// A member's work file: its path in its archive's folder (pszArcDir, with
// its trailing backslash, may be empty for the part below it). The first
// member of a name has the member's own path there; the n-th (n >= 2) lies
// below a folder "<n>", a name no member can have (names holding "<" or ">"
// are refused), so that members of one name never share a work file.
std::string MemberWorkPath(const char* pszArcDir, const char* pszMember, int iOrdinal);
// The ordinal a stored work file names for its member: n when the path ends
// in "\<n>\" and the member, else 1 (rows of earlier versions too).
int WorkFileOrdinal(const char* pszWork, const char* pszMember);
// What follows a member's name as shown: " (n)" for the n-th of a name
// (n >= 2), nothing for the first.
std::string OrdinalShown(int iOrdinal);
// The display chain of a row with its members' ordinals, from the display
// chain and the work chain: "a.tar;notes.txt (2)" for the second notes.txt;
// the first of a name is shown as it is.
std::string ShownWithOrdinals(const char* pszNames, const char* pszWorks);
