// SPDX-License-Identifier: GPL-3.0-or-later
// CAboutDlg: the program information box of the help menu, in Japanese like
// every other window: the program's icon, name and version, what it is, and
// the rights notice, with one OK button.
#pragma once
#include <wx/bitmap.h>
#include "app/uiutil.h"

class CAboutDlg : public CModalDialog {
public:
    CAboutDlg(wxWindow* parent, const wxString& version);
};

// The program's icon (48 x 48).
wxBitmap ProgramIconBitmap();
