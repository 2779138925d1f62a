// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/runbudget.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <pthread.h>
#include <sys/resource.h>

namespace {

// The run's own thread: its directory handles (the lookups' remembered
// directories and the listing in hand), the file it reads, an archive with
// the member being written and read and those it is nested in (eight deep
// at most), and a few spare for what the program opens beside the search
// (the stand-in table, the log).
constexpr int kRunDescriptors = 8 + 1 + 1 + 10 + 4;
// A worker reads one file; reading an archive it holds the archive, the
// member it writes and reads and a nested archive's.
constexpr int kWorkerDescriptors = 1;
constexpr int kArchiveWorkerDescriptors = 6;
// A listing thread keeps the lookups' directory handles and its listing.
constexpr int kListingDescriptors = 8 + 2;

// Memory: what the run's thread takes beside the threads (its buffers, the
// result table's growth, an archive's reading), what the workers' records
// take together (the pool's bound, with room), what each thread takes
// beside its stack (its engine, buffer and allocator arena), and what the
// listings ahead take together (their bound).
constexpr int64_t kRunMemory = 24ll << 20;
constexpr int64_t kRecordsMemory = 40ll << 20;
constexpr int64_t kWorkerMemory = 4ll << 20;
constexpr int64_t kArchiveWorkerMemory = 12ll << 20;
constexpr int64_t kListingsMemory = 10ll << 20;
constexpr int64_t kListingMemory = 2ll << 20;
// In address space a thread's allocator arena is reserved whole.
constexpr int64_t kArenaAddress = 64ll << 20;

int64_t LimitLeft(int resource, int64_t cbUsed) {
    struct rlimit rl;
    if (getrlimit(resource, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur > (rlim_t)INT64_MAX)
        return INT64_MAX;
    return std::max<int64_t>(0, (int64_t)rl.rlim_cur - cbUsed);
}

// A field of /proc/self/status in bytes ("VmData:", kB there); -1 without it.
int64_t StatusBytes(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "re");
    if (!f) return -1;
    char line[256];
    int64_t kb = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0) {
            kb = std::strtoll(line + n, nullptr, 10);
            break;
        }
    std::fclose(f);
    return kb < 0 ? -1 : kb * 1024;
}

} // namespace

RunRoom FreeRoom() {
    RunRoom room;
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur > (rlim_t)INT_MAX) {
        room.nDescriptors = INT_MAX;
    } else {
        // The open ones, counted in the process's descriptor folder (whose
        // own handle is not counted); without it every number up to the
        // limit is taken as open, so no thread is given.
        int nOpen = (int)rl.rlim_cur;
        if (DIR* d = opendir("/proc/self/fd")) {
            nOpen = -1;
            while (const dirent* e = readdir(d))
                if (e->d_name[0] != '.') ++nOpen;
            closedir(d);
        }
        room.nDescriptors = std::max(0, (int)rl.rlim_cur - nOpen);
    }
    // Without the process's figures a limit counts as used up.
    const int64_t data = StatusBytes("VmData:"), size = StatusBytes("VmSize:");
    room.cbMemory = LimitLeft(RLIMIT_DATA, data < 0 ? INT64_MAX : data);
    room.cbAddress = LimitLeft(RLIMIT_AS, size < 0 ? INT64_MAX : size);
    size_t cbStack = 8u << 20;
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) == 0) {
        pthread_attr_getstacksize(&attr, &cbStack);
        pthread_attr_destroy(&attr);
    }
    room.cbStack = (int64_t)cbStack;
    return room;
}

RunThreads SizeRunThreads(int nWorkers, int nListing, bool fArchives, const RunRoom& room) {
    RunThreads t;
    int64_t fds = (int64_t)room.nDescriptors - kRunDescriptors;
    auto less = [](int64_t left, int64_t used) { return left >= INT64_MAX / 4 ? left : left - used; };
    int64_t mem = less(room.cbMemory, kRunMemory), address = less(room.cbAddress, kRunMemory);
    const int64_t fdsEach = fArchives ? kArchiveWorkerDescriptors : kWorkerDescriptors;
    const int64_t memEach = room.cbStack + (fArchives ? kArchiveWorkerMemory : kWorkerMemory);
    // How many of n threads fit, each taking `each` of `left` after `common`.
    auto fit = [](int64_t n, int64_t left, int64_t common, int64_t each) {
        return left - common < each ? 0 : std::min<int64_t>(n, (left - common) / each);
    };
    auto fitAll = [&](int64_t n, int64_t fdEach, int64_t common, int64_t each) {
        return std::min({fit(n, fds, 0, fdEach), fit(n, mem, common, each),
                         fit(n, address, common, each + kArenaAddress)});
    };
    const int64_t workers = fitAll(nWorkers, fdsEach, kRecordsMemory, memEach);
    if (nWorkers > 1 && workers >= 2) {
        t.nWorkers = (int)workers;
        fds -= workers * fdsEach;
        mem = less(mem, kRecordsMemory + workers * memEach);
        address = less(address, kRecordsMemory + workers * (memEach + kArenaAddress));
    }
    t.nListing = (int)fitAll(nListing, kListingDescriptors, kListingsMemory, room.cbStack + kListingMemory);
    return t;
}
