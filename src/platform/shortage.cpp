// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shortage.h"

#include <cerrno>

namespace {
thread_local bool t_fShortage = false;
}

bool FShortageError(int err) { return err == EMFILE || err == ENFILE || err == ENOMEM; }

void NoteShortage() { t_fShortage = true; }

bool TakeShortage() {
    const bool f = t_fShortage;
    t_fShortage = false;
    return f;
}
