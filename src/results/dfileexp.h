// SPDX-License-Identifier: GPL-3.0-or-later
// CDFileExp: the file object of one result row. A CDFile (the path or name
// string) with the file's attribute, modification time and size, the texts
// the result list shows for them, and the row's kind (which picks its
// picture). One belongs to each slot of the result table and one to the
// result list's staging row.
#pragma once
#include <cstdint>
#include "files/dfile.h"
#include "platform/archive.h"
#include "platform/types.h"
#include "text/dstring.h"

class CDFileExp : public CDFile {
public:
    CDFileExp() = default;
    ~CDFileExp() override = default;

    // 0 empty path, 5 a directory path (no name), 2 system bit, 1 program
    // file, 3 document file, else 4; tested in that order.
    int GetBmpFileType() const;
    // The same for an empty path and a path; 4 for any file, without asking
    // what kind of file its name is (no type registry for rows only walked).
    int GetRowKind() const;
    // The low size half in decimal, prefixed with "*" when the high half is set.
    CDString GetStrSize() const;
    // "%y/%m/%d  %H:%M:%S" in local time.
    CDString GetStrTime() const;
    // Four characters: "R", "H", "S", "A" or a space each.
    CDString GetStrAttr() const;
    // A DOS date word and time word to the time value (local time).
    static TIME32 CTimeFromDosTime(WORD dosDate, WORD dosTime);

    // The name part of the path (behind the last backslash), in place.
    const char* NamePart() const;

    // The path string, then attribute, time, size high, size low (32-bit each).
    void Serialize(CArchive& ar);

    int32_t m_lAttr = 0;
    TIME32 m_time = 0;
    uint32_t m_lSizeHigh = 0;
    uint32_t m_lSizeLow = 0;
};
