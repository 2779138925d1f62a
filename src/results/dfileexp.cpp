// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/dfileexp.h"

#include <cstdio>
#include <ctime>
#include "platform/dostime.h"
#include "text/dbcs.h"

const char* CDFileExp::NamePart() const {
    const char* p = m_strPath.Data();
    const char* bs = MbsRChr(p, '\\');
    return bs ? bs + 1 : p;
}

int CDFileExp::GetRowKind() const {
    if (m_strPath.IsEmpty()) return 0;
    // A name follows the last backslash for certain when the last byte is
    // none; a last 0x5C may be the second byte of a character.
    if (m_strPath.Data()[m_strPath.GetLength() - 1] != '\\') return 4;
    return *NamePart() ? 4 : 5;
}

int CDFileExp::GetBmpFileType() const {
    if (m_strPath.IsEmpty()) return 0;
    // Asked for every row the list shows: no copies of the name.
    const char* name = NamePart();
    if (!*name) return 5;
    if (m_lAttr & 0x04) return 2;
    if (FIsProgFile(name)) return 1;
    if (FIsDocFile(name)) return 3;
    return 4;
}

CDString CDFileExp::GetStrSize() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%lu", m_lSizeHigh ? "*" : "", (unsigned long)m_lSizeLow);
    return CDString(buf);
}

CDString CDFileExp::GetStrTime() const {
    time_t t = m_time;
    struct tm tmv;
    if (!localtime_r(&t, &tmv)) return CDString();
    char buf[32];
    if (!std::strftime(buf, sizeof buf, "%y/%m/%d  %H:%M:%S", &tmv)) return CDString();
    return CDString(buf);
}

CDString CDFileExp::GetStrAttr() const {
    char buf[5] = {
        (m_lAttr & 0x01) ? 'R' : ' ',
        (m_lAttr & 0x02) ? 'H' : ' ',
        (m_lAttr & 0x04) ? 'S' : ' ',
        (m_lAttr & 0x20) ? 'A' : ' ',
        0,
    };
    return CDString(buf);
}

TIME32 CDFileExp::CTimeFromDosTime(WORD dosDate, WORD dosTime) { return DosDateTimeToTime(dosDate, dosTime); }

void CDFileExp::Serialize(CArchive& ar) {
    CDFile::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_lAttr << int32_t(m_time) << DWORD(m_lSizeHigh) << DWORD(m_lSizeLow);
    } else {
        int32_t t;
        DWORD hi, lo;
        ar >> m_lAttr >> t >> hi >> lo;
        m_time = t;
        m_lSizeHigh = hi;
        m_lSizeLow = lo;
    }
}
