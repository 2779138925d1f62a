// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dragsrc.h"
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/window.h>
#include "app/uiutil.h"
#include "results/listent.h"

namespace {
bool s_fActive = false;
} // namespace

bool FDragServerActive() { return s_fActive; }

BOOL DragServerForSingleFile(wxWindow* source, CListEntryArray& table, int row, BOOL fCtrl) {
    if (row < 0 || row >= table.GetCount()) return TRUE;
    // No drag, yet TRUE: FALSE would make the caller show its message.
    if (table.Entry(row).GetEntryType() == ENTRY_PATH) return TRUE;
    CDString name = table.GetFName(row, 0, fCtrl ? LSTENT_DOC : LSTENT_TEXT);
    if (name.IsEmpty()) return FALSE;
    std::string host = HostPathOf(name.Data());
    if (host.empty()) return FALSE;
    wxFileDataObject data;
    data.AddFile(wxString::FromUTF8(host.c_str()));
    wxDropSource src(data, source);
    // DoDragDrop returns once the drag has ended, so the flag covers all of it.
    s_fActive = true;
    src.DoDragDrop(wxDrag_CopyOnly);
    s_fActive = false;
    return TRUE;
}
