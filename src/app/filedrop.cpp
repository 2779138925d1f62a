// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/filedrop.h"
#include "app/dragsrc.h"
#include <wx/app.h>

wxDragResult CFileDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult def) {
    if (FDragServerActive() || (m_fAccept && !m_fAccept())) return wxDragNone;
    return wxFileDropTarget::OnDragOver(x, y, def);
}

bool CFileDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) {
    if (FDragServerActive() || (m_fAccept && !m_fAccept())) return false;
    std::vector<std::string> files;
    for (const wxString& n : names) files.emplace_back(n.utf8_str());
    if (files.empty()) return false;
    // The handler runs a modal dialog: leave the drop protocol first.
    Handler fn = m_fn;
    // Captured by value, so the call needs nothing from this target by then.
    wxTheApp->CallAfter([fn, files] { fn(files); });
    return true;
}
