// SPDX-License-Identifier: GPL-3.0-or-later
// The program options and the find dialog's state for the length of a test
// (a result table's tests need neither; a run and a tag file do).
#pragma once
#include "search/findopti.h"
#include "search/findstate.h"

namespace restest {

struct FindState {
    FindState() {
        vpFindOption = new CFindOption;
        vpFindDlg = new CFindDlg;
        vpFindDlg->m_fNoKeyword = 0;
    }
    ~FindState() {
        delete vpFindDlg;
        vpFindDlg = nullptr;
        delete vpFindOption;
        vpFindOption = nullptr;
    }
    FindState(const FindState&) = delete;
    FindState& operator=(const FindState&) = delete;
};

} // namespace restest
