// SPDX-License-Identifier: GPL-3.0-or-later
// Shortages of the process's resources met by file work: no descriptor left
// (EMFILE, ENFILE) or no memory (ENOMEM). Such a failure says nothing about
// the file, so a worker thread that meets one hands its file back to the
// run's thread, which makes room and tries again; only a shortage met
// there is reported, with a reason of its own. Each thread keeps its own
// note.
#pragma once

// The error is a shortage of descriptors or memory.
bool FShortageError(int err);
// Notes that this thread met a shortage.
void NoteShortage();
// Whether this thread met one since the last call; clears the note.
bool TakeShortage();
