/*
 * Resolves libarchive's functions into one static table, once per process; a failed load is
 * remembered too.
 */
#include "archive/arclib.h"

#include "platform/dynlib.h"

const CArcLib* ArcLib() {
    static const CArcLib* s_pLib = []() -> const CArcLib* {
        void* lib = OpenLibrary("libarchive.so.13");
        if (!lib) return nullptr;
        static CArcLib table;
        bool ok = true;
// After the first missing symbol, && skips the remaining lookups.
#define KORVEL_ARC_RESOLVE(fn) ok = ok && ResolveSymbol(lib, #fn, table.fn);
        KORVEL_ARC_FUNCTIONS(KORVEL_ARC_RESOLVE)
#undef KORVEL_ARC_RESOLVE
        return ok ? &table : nullptr;
    }();
    return s_pLib;
}
