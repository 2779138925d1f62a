// SPDX-License-Identifier: GPL-3.0-or-later
// CDString::LoadString lives apart from the rest of the string so that code
// using strings without string resources does not pull in the string table.
#include "platform/strtable.h"
#include "text/dstring.h"

BOOL CDString::LoadString(UINT nID) {
    const char* psz = LoadStringRes(nID);
    *this = psz ? psz : "";
    return TRUE;
}
