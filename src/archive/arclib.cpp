#include "archive/arclib.h"

#include "platform/dynlib.h"

const CArcLib* ArcLib() {
    static const CArcLib* s_pLib = []() -> const CArcLib* {
        void* lib = OpenLibrary("libarchive.so.13");
        if (!lib) return nullptr;
        static CArcLib table;
        bool ok = true;
#define KORVEL_ARC_RESOLVE(fn) ok = ok && ResolveSymbol(lib, #fn, table.fn);
        KORVEL_ARC_FUNCTIONS(KORVEL_ARC_RESOLVE)
#undef KORVEL_ARC_RESOLVE
        return ok ? &table : nullptr;
    }();
    return s_pLib;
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
