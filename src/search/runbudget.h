// SPDX-License-Identifier: GPL-3.0-or-later
// The descriptors and memory a search run may spend on its threads. The
// run's own thread keeps what a one-thread run needs (the walk's directory
// handles, the file in hand, an archive with its work files, the read
// buffer); each worker holds the file it reads (more for an archive) and
// its stack, and the workers together the records of the files in flight;
// each listing thread holds the directory handles of its lookups and its
// stack. Threads are given only as far as the descriptors the process may
// still open and the memory it may still take (ulimit -n, -d, -v) allow, so
// that a low limit makes the run narrower, not wrong: a file a worker still
// cannot open goes back to the run's thread, which makes room before it
// gives up.
#pragma once
#include <cstdint>

struct RunThreads {
    int nWorkers = 1; // 1: the run searches on its own thread
    int nListing = 0; // listing (or status) threads ahead of the walk
};

// What the process may still take.
struct RunRoom {
    int nDescriptors = 0; // descriptors: the soft limit less those open now
    int64_t cbMemory = 0;  // bytes below the data limit
    int64_t cbAddress = 0; // bytes below the address-space limit
    int64_t cbStack = 0;  // the stack of a new thread
};
RunRoom FreeRoom();

// The threads a run gets of those asked for (nWorkers workers, nListing
// listing threads; fArchives: the workers read archives) within `room`.
// Workers come first; fewer than two workers are none.
RunThreads SizeRunThreads(int nWorkers, int nListing, bool fArchives, const RunRoom& room);
