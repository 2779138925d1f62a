// SPDX-License-Identifier: GPL-3.0-or-later
// Named keywords: keyword expressions stored under a name and referred to
// from other expressions by the name between doubled block brackets (by
// default [[name]]). The list lives in section "MetaString" of METASTR.INI
// in the program directory; a list without a file is a working copy for an
// editor and never writes anything.
#pragma once
#include "platform/pstring.h"
#include "platform/ptrarray.h"
#include "platform/types.h"

// One entry: its name and the keyword text stored under it.
class CMetaString {
public:
    CMetaString() = default;
    CMetaString(const CString& title, const CString& key) : m_strTitle(title), m_strKey(key) {}
    CMetaString(const CMetaString&) = default;
    CMetaString& operator=(const CMetaString&) = default;

    // "title = keyword", the form shown in the list editor.
    CString GetStrForLst() const;
    // The reference form with the metacharacters in effect: block-open
    // twice, the title, block-close twice.
    CString GetStrForTitle() const;

    CString m_strTitle; // the entry name; the key in the profile file
    CString m_strKey;   // the keyword expression
};

// The list of named keywords. Elements are owned CMetaString objects.
class CMetaStringArray : public CPtrArray {
public:
    // The program's list: METASTR.INI next to the program, read now (with
    // the four sample entries when the file has none).
    CMetaStringArray();
    // A working copy of p's entries, without a file.
    explicit CMetaStringArray(const CMetaStringArray* p);
    // Saves (when the list has a file), then deletes the entries.
    ~CMetaStringArray() override;
    CMetaStringArray(const CMetaStringArray&) = delete;
    // Replaces every entry by copies of the other list's entries; the file
    // stays this list's own. Stops silently when an entry cannot be made.
    CMetaStringArray& operator=(const CMetaStringArray& other);

    CMetaString* GetAt(int i) const { return static_cast<CMetaString*>(CPtrArray::GetAt(i)); }
    CMetaString* operator[](int i) const { return GetAt(i); }
    // Deletes the entry at i (or every entry) and removes it from the list.
    void DeleteAt(int i);
    void DeleteAll();

    // m_strIniFile = the program directory + "METASTR.INI", then reads it.
    void SetIniFile();
    // Nonzero reads, zero writes; nothing without a file. Answers 0 when a
    // write failed.
    BOOL ReadWriteProfile(int fRead);

    // 1 when no entry other than the one at iExclude (-1: none) has this
    // title; else 0, after message 648 when fMessage is set. Single-byte
    // letters compare without regard to case, as keys of the file do, so
    // every accepted title survives a save.
    int FValidNewTitle(const CString& title, int fMessage, int iExclude) const;
    // The keyword of the first entry with this title and its index through
    // pIndex; "" (pIndex untouched) when there is none.
    CString GetKey(const CString& title, int* pIndex = nullptr) const;
    // 0 with message 649 for an empty text, 0 with message 656 when its named
    // references cannot be expanded with this list; else 1. The syntax is
    // not tested here.
    int FValidKeyLogic(const CString& text);

    CString m_strIniFile; // host path of the file; empty for working copies

private:
    void AddSamples();
};

// The program's named keyword list, created with the application.
extern CMetaStringArray* vpMetaStringArray;
