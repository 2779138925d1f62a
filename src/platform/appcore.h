// SPDX-License-Identifier: GPL-3.0-or-later
// The part of the application object that the core reads and writes: the
// flag that a search is requested or running. The desktop's application
// object and the command-line front end share this one instance.
#pragma once
#include "platform/types.h"

struct CAppCore {
    BOOL m_fFinding = FALSE;
};

CAppCore& AppCore();
