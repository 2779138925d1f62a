// SPDX-License-Identifier: GPL-3.0-or-later
// CStrSpecDlg2: the search method dialog's page for English (single-byte)
// text: the Japanese page without the width switch and with the
// non-breaking switch; writing back sets the kind "0".
#pragma once
#include "dialogs/strspd1.h"

class CStrSpecDlg2 : public CStrSpecDlg1 {
public:
    enum { IDD = 216 };
    explicit CStrSpecDlg2(wxWindow* pParent);

protected:
    bool FShown(int id) const override;
    char Kind() const override { return '0'; }
};
