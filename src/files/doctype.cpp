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

bool RegistryLookup(const std::string& ext) {
    std::string name;
    if (!Cp932ToUtf8("x." + ext, name)) return false;
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    if (!type) return false;
    bool doc = false;
    // An extension the registry does not know is no document type, even if
    // some application takes any file at all.
    if (!g_content_type_is_unknown(type)) {
        if (GAppInfo* app = g_app_info_get_default_for_type(type, FALSE)) {
            doc = true;
            g_object_unref(app);
        } else {
            GList* all = g_app_info_get_all_for_type(type);
            doc = all != nullptr;
            g_list_free_full(all, g_object_unref);
        }
    }
    g_free(type);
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
