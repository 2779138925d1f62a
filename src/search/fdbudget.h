// The descriptors a search run may spend on its threads. The run's own
// thread keeps what a one-thread run needs (the walk's directory handles,
// the file in hand, an archive with its work files); each worker holds the
// file it reads (more for an archive), each listing thread the directory
// handles of its lookups. Threads are given only as far as the descriptors
// the process may still open allow, so that a low limit (ulimit -n) makes
// the run narrower, not wrong: a file a thread still cannot open goes back
// to the run's thread, which makes room before it gives up.
#pragma once

struct RunThreads {
    int nWorkers = 1; // 1: the run searches on its own thread
    int nListing = 0; // listing (or status) threads ahead of the walk
};

// Descriptors the process may still open: its soft limit less those open
// now; a large number when the process has no limit.
int FreeDescriptors();

// The threads a run gets of those asked for (nWorkers workers, nListing
// listing threads; fArchives: the workers read archives) with nFree
// descriptors left. Workers come first; fewer than two workers are none.
RunThreads SizeRunThreads(int nWorkers, int nListing, bool fArchives, int nFree);
