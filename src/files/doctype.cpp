// SPDX-License-Identifier: GPL-3.0-or-later
// Document files: an extension is a document type when the desktop's type
// registry (GIO) knows an application for the content type of a name with
// that extension. Answers are kept per extension, so a directory walk asks
// the registry once per extension and allocates nothing for later files.
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <gio/gio.h>
#include "files/dfile.h"
#include "platform/codepage.h"
#include "platform/dynlib.h"

namespace {

struct ExtHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

using ExtCache = std::unordered_map<std::string, bool, ExtHash, std::equal_to<>>;

// A walk over a tree with ever new extensions must not grow the cache
// without bound; past this many entries it starts afresh.
const size_t MAX_CACHED_EXTENSIONS = 4096;

ExtCache& Cache() {
    static ExtCache cache;
    return cache;
}

DocTypeLookup& Lookup() {
    static DocTypeLookup lookup;
    return lookup;
}

// The registry's functions, GIO loaded at the first lookup (the program
// does not link it: most searches never ask).
struct GioLib {
    decltype(&g_content_type_guess) content_type_guess = nullptr;
    decltype(&g_content_type_is_unknown) content_type_is_unknown = nullptr;
    decltype(&g_app_info_get_default_for_type) app_info_get_default_for_type = nullptr;
    decltype(&g_app_info_get_all_for_type) app_info_get_all_for_type = nullptr;
    decltype(&g_object_unref) object_unref = nullptr;
    decltype(&g_list_free_full) list_free_full = nullptr;
    decltype(&g_free) free = nullptr;
};

const GioLib* Gio() {
    static const GioLib* s_pLib = []() -> const GioLib* {
        void* lib = OpenLibrary("libgio-2.0.so.0");
        if (!lib) return nullptr;
        static GioLib g;
        const bool ok = ResolveSymbol(lib, "g_content_type_guess", g.content_type_guess) &&
                        ResolveSymbol(lib, "g_content_type_is_unknown", g.content_type_is_unknown) &&
                        ResolveSymbol(lib, "g_app_info_get_default_for_type", g.app_info_get_default_for_type) &&
                        ResolveSymbol(lib, "g_app_info_get_all_for_type", g.app_info_get_all_for_type) &&
                        ResolveSymbol(lib, "g_object_unref", g.object_unref) &&
                        ResolveSymbol(lib, "g_list_free_full", g.list_free_full) &&
                        ResolveSymbol(lib, "g_free", g.free);
        return ok ? &g : nullptr;
    }();
    return s_pLib;
}

bool RegistryLookup(const std::string& ext) {
    const GioLib* gio = Gio();
    if (!gio) return false;
    std::string name;
    if (!Cp932ToUtf8("x." + ext, name)) return false;
    gboolean uncertain = FALSE;
    gchar* type = gio->content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    if (!type) return false;
    bool doc = false;
    // An extension the registry does not know is no document type, even if
    // some application takes any file at all.
    if (!gio->content_type_is_unknown(type)) {
        if (GAppInfo* app = gio->app_info_get_default_for_type(type, FALSE)) {
            doc = true;
            gio->object_unref(app);
        } else {
            GList* all = gio->app_info_get_all_for_type(type);
            doc = all != nullptr;
            gio->list_free_full(all, gio->object_unref);
        }
    }
    gio->free(type);
    return doc;
}

} // namespace

BOOL FIsDocFile(const char* pszName) {
    if (!pszName) return FALSE;
    const char* dot = std::strrchr(pszName, '.');
    if (!dot || !dot[1]) return FALSE;
    std::string_view ext(dot + 1);
    ExtCache& cache = Cache();
    auto it = cache.find(ext);
    if (it != cache.end()) return it->second ? TRUE : FALSE;

    std::string key(ext);
    bool doc = Lookup() ? Lookup()(key) : RegistryLookup(key);
    if (cache.size() >= MAX_CACHED_EXTENSIONS) cache.clear();
    cache.emplace(std::move(key), doc);
    return doc ? TRUE : FALSE;
}

void SetDocTypeLookup(DocTypeLookup fn) {
    Lookup() = std::move(fn);
    Cache().clear();
}
