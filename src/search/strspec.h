// SPDX-License-Identifier: GPL-3.0-or-later
// Search methods: named sets of comparison attributes (case, width, whole
// words, characters to ignore). CStrSpec holds the list of methods with
// their attribute strings, the index of the method in effect and its decoded
// attributes, which the grep engine reads at the start of every run. The list
// lives in section "StrSpec" of KORVEL.INI.
#pragma once
#include <cstdint>
#include "platform/profile.h"
#include "platform/pstring.h"
#include "platform/types.h"
#include "text/dstring.h"

// One method's attributes. Attribute string (external form): chKind, one
// character "1"/"0" per flag in field order, then strOther; at least 9
// characters.
struct STRSPEC_ATTR {
    char chKind = '1';            // '1' Japanese (double-byte) text, '0' English
    int16_t fIgnoreCase = 0;      // ignore upper / lower case
    int16_t fIgnoreWidth = 0;     // ignore full-width / half-width (Japanese only)
    int16_t fKanaVariant = 0;     // katakana variants (stored only)
    int16_t fWord = 0;            // whole-word search
    int16_t fIgnoreSpace = 0;     // ignore spaces, tabs and the full-width space
    int16_t fIgnoreTab = 0;       // stored only (tabs go with spaces)
    int16_t fIgnoreLineBreak = 0; // ignore CR and LF
    int16_t fNonBreaking = 0;     // stored only
    CString strOther;             // further characters to ignore
};

// chKind '1', every flag 0, strOther empty.
void AttrDataIni(STRSPEC_ATTR& attr);
// Writes the record's attribute string into target (nonzero flags as "1").
void AttrDataRetrive(CString& target, const STRSPEC_ATTR& attr);
// Decodes an attribute string into the record; a string shorter than 9
// characters leaves the record unchanged.
void AttrDataUpdate(const CString& source, STRSPEC_ATTR& attr);

// The list of search methods. Construction reads the profile (the two
// default methods when nothing is stored); destruction writes it back.
class CStrSpec {
public:
    CStrSpec();
    ~CStrSpec();
    // Copies selection, names, attribute strings and the decoded record;
    // whether the list is saved at its end stays this list's own.
    CStrSpec& operator=(const CStrSpec& other);
    CStrSpec(const CStrSpec&) = delete;

    // fRead nonzero reads section "StrSpec", zero writes it. Answers 0 when
    // a write failed (the file is then left as it was by that write).
    BOOL ReadWriteProfile(int fRead);
    // Decodes the attribute string of the method at m_iSel into m_attr and
    // answers m_attr. With no valid selection m_attr stays as it was.
    STRSPEC_ATTR* GetSelAttrData();

    int16_t m_iSel = 0;        // index of the method in effect
    CStringArray2 m_aNames;    // method names in list order
    CStringArray2 m_aAttrs;    // attribute strings, parallel to m_aNames
    STRSPEC_ATTR m_attr;       // decoded attributes of the method in effect
    // Cleared for an editor's working copy, which must never reach the
    // profile by being destroyed.
    BOOL m_fSaveAtEnd = TRUE;
    // What ReadWriteProfile read, so that writing writes only what changed
    // (not copied by operator=: each object keeps what it read itself).
    CProfileBaseline m_profile;
};
