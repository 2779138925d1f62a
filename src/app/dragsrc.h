// SPDX-License-Identifier: GPL-3.0-or-later
// The drag-and-drop server: a file row or hit line of the result list is
// dragged onto another program as a file (text/uri-list), the desktop's
// equivalent of the dropped-files block the list once posted itself.
#pragma once
#include <string>
#include "platform/types.h"

class wxWindow;
class CListEntryArray;

// Runs the drag of one row's file from `source`. Nothing is sent when the
// drag is cancelled or ends over the source window itself. FALSE only when
// the row names no file (the caller shows message 631).
BOOL DragServerForSingleFile(wxWindow* source, CListEntryArray& table, int row, BOOL fCtrl);
// True while a drag started here is under way (drops arriving at this
// program's own windows then are ignored).
bool FDragServerActive();
