// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/strspd2.h"

CStrSpecDlg2::CStrSpecDlg2(wxWindow* pParent) : CStrSpecDlg1(IDD, pParent) {}

bool CStrSpecDlg2::FShown(int id) const {
    if (id == IDC_WIDTH) return false;
    if (id == IDC_NONBREAKING) return true;
    return CStrSpecDlg1::FShown(id);
}
