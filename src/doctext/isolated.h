// SPDX-License-Identifier: GPL-3.0-or-later
// Readers run in a helper process. A poppler call cannot be interrupted, a
// content stream can loop, and a parser of untrusted files can crash: the
// helper program korvel-doctext reads the document and sends its lines back,
// under limits of CPU time and address space it sets on itself and a
// wall-clock limit the caller keeps (the helper is killed when it passes
// it). Each thread keeps one helper of its own for the next document, so
// several workers read at once and a helper starts once per thread, not per
// document; a helper that died, was killed or was left mid-document is
// replaced at the next call.
//
// The helper is a program of its own, exec'd, rather than a fork of the
// caller: the search's threads, locks and memory are not copied into it,
// and it loads only the reader's libraries. It is found beside the running
// program (the build tree), else in the folder it is installed to.
#pragma once
#include <cstdint>
#include "doctext/doctext.h"

struct IsolationLimits {
    int cSecondsCpu = 60;             // CPU time of one document
    int cMsWall = 120000;             // time waited on one document (not counting the sink's)
    uint64_t cbMaxMemory = 256ull << 20; // the helper's address space (it peaks near 30 MB); 0: none
};

// The kinds read in the helper (PDF; the legacy binaries when they come).
bool FIsolatedKind(DocKind kind);

// Reads the document open on fd (left open, its offset unchanged) in this
// thread's helper and hands its lines to the sink (valid UTF-8, no control
// characters but tabs). The outcome is the reader's, or: Stopped when the
// sink said stop or FStop (the helper is killed); TooLarge when the helper
// passed its CPU or wall-clock limit, or sent more than cbMaxText; Failed
// when it died (a crash, its memory limit), sent what is not a frame, or
// could not be started; NoLibrary when the helper program is missing.
// Safe to call from several threads at once.
DocOutcome ReadIsolated(int fd, DocKind kind, const DocLimits& limits, CDocSink& sink,
                        const IsolationLimits& iso = IsolationLimits());
