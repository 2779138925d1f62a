#include "search/fdbudget.h"

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <sys/resource.h>

namespace {

// The run's own thread: its directory handles (the lookups' remembered
// directories and the listing in hand), the file it reads, an archive with
// the member being written and read and a nested one, and a few spare for
// what the program opens beside the search (the stand-in table, the log).
constexpr int kRunOwn = 8 + 1 + 1 + 6 + 4;
// A worker reads one file; reading an archive it holds the archive, the
// member it writes and reads and a nested archive's.
constexpr int kWorkerPlain = 1;
constexpr int kWorkerArchive = 6;
// A listing thread keeps the lookups' directory handles and its listing.
constexpr int kListingOwn = 8 + 2;

} // namespace

int FreeDescriptors() {
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur > (rlim_t)INT_MAX)
        return INT_MAX;
    // The open ones, counted in the process's descriptor folder (whose own
    // handle is not counted); without it every number up to the limit is
    // taken as open, so no thread is given.
    int nOpen = (int)rl.rlim_cur;
    if (DIR* d = opendir("/proc/self/fd")) {
        nOpen = -1;
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++nOpen;
        closedir(d);
    }
    return std::max(0, (int)rl.rlim_cur - nOpen);
}

RunThreads SizeRunThreads(int nWorkers, int nListing, bool fArchives, int nFree) {
    RunThreads t;
    const int perWorker = fArchives ? kWorkerArchive : kWorkerPlain;
    long left = (long)nFree - kRunOwn;
    const int workers = left > 0 ? (int)std::min<long>(nWorkers, left / perWorker) : 0;
    if (workers >= 2) {
        t.nWorkers = workers;
        left -= (long)workers * perWorker;
    }
    t.nListing = left > 0 ? (int)std::min<long>(nListing, left / kListingOwn) : 0;
    return t;
}
