// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/appcore.h"

CAppCore& AppCore() {
    static CAppCore core;
    return core;
}
