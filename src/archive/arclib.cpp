// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/arclib.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include "platform/dynlib.h"
#include "platform/shortage.h"

const CArcLib* ArcLib() {
    static std::atomic<const CArcLib*> s_pLib{nullptr};
    if (const CArcLib* p = s_pLib.load(std::memory_order_acquire)) return p;
    static std::mutex s_lock;
    static bool s_fMissing = false;
    std::lock_guard<std::mutex> g(s_lock);
    if (const CArcLib* p = s_pLib.load(std::memory_order_relaxed)) return p;
    if (s_fMissing) return nullptr;
    void* lib = OpenLibrary("libarchive.so.13");
    if (!lib) {
        // Not loaded for want of descriptors when the two the loader opens
        // cannot be had now: tried again at the next call (errno says why
        // to the caller); otherwise it is missing.
        int err = 0;
        const int a = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (a < 0) err = errno;
        const int b = a >= 0 ? open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
        if (a >= 0 && b < 0) err = errno;
        if (b >= 0) close(b);
        if (a >= 0) close(a);
        s_fMissing = !FShortageError(err);
        errno = s_fMissing ? ENOENT : err;
        return nullptr;
    }
    static CArcLib table;
    bool ok = true;
#define KORVEL_ARC_RESOLVE(fn) ok = ok && ResolveSymbol(lib, #fn, table.fn);
    KORVEL_ARC_FUNCTIONS(KORVEL_ARC_RESOLVE)
#undef KORVEL_ARC_RESOLVE
    if (!ok) {
        s_fMissing = true;
        return nullptr;
    }
    s_pLib.store(&table, std::memory_order_release);
    return &table;
}

const CZLib* ZLib() {
    static const CZLib* s_pLib = []() -> const CZLib* {
        void* lib = OpenLibrary("libz.so.1");
        if (!lib) return nullptr;
        static CZLib table;
        const bool ok = ResolveSymbol(lib, "inflateInit2_", table.inflateInit2_) &&
                        ResolveSymbol(lib, "inflate", table.inflate) &&
                        ResolveSymbol(lib, "inflateReset", table.inflateReset) &&
                        ResolveSymbol(lib, "inflateEnd", table.inflateEnd);
        return ok ? &table : nullptr;
    }();
    return s_pLib;
}
