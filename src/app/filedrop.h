// SPDX-License-Identifier: GPL-3.0-or-later
// A drop target for files from other programs: hands the dropped host paths
// to a handler, and takes drops only while its predicate allows (the Find
// command's enabling rule). Drops of the program's own drags are refused.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include <wx/dnd.h>

class CFileDropTarget : public wxFileDropTarget {
public:
    using Handler = std::function<void(const std::vector<std::string>&)>;
    CFileDropTarget(Handler fn, std::function<bool()> fAccept) : m_fn(std::move(fn)), m_fAccept(std::move(fAccept)) {}

    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override;

private:
    Handler m_fn;
    std::function<bool()> m_fAccept;
};
