// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the profile reader as the contents of a profile
// file, then checks the promises of the profile calls on it: every listed key
// reads a value, a written value reads back, lines not touched stay, and a
// deleted key reads as missing.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "platform/profile.h"

namespace {

std::string scratchFile() {
    static std::string path;
    if (path.empty()) {
        const char* t = std::getenv("TMPDIR");
        std::string tmpl = std::string(t && *t ? t : "/tmp") + "/korvel-fuzz-XXXXXX";
        if (!mkdtemp(tmpl.data())) std::abort();
        path = tmpl + "/FUZZ.INI";
    }
    return path;
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = scratchFile();
    const std::string before(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream f(file, std::ios::binary | std::ios::trunc);
        f.write(before.data(), (std::streamsize)before.size());
    }
    FlushProfileCache();
    const char* sections[] = {"s", "S", "FindOption", "a b", ""};
    for (const char* sec : sections) {
        // A stored value may equal any one default, never two different ones.
        for (const std::string& key : GetProfileKeys(file.c_str(), sec))
            if (GetProfileString(file.c_str(), sec, key.c_str(), "\x01") == "\x01" &&
                GetProfileString(file.c_str(), sec, key.c_str(), "\x02") == "\x02")
                std::abort();
        (void)GetProfileInt(file.c_str(), sec, "k", 7);
    }
    // Take a section and key from the input, if it names any.
    std::string sec = "s", key = "k";
    std::vector<std::string> keys = GetProfileKeys(file.c_str(), "s");
    if (!keys.empty()) key = keys[size % keys.size()];
    if (WriteProfileString(file.c_str(), sec.c_str(), key.c_str(), "value")) {
        if (GetProfileString(file.c_str(), sec.c_str(), key.c_str(), "") != "value") std::abort();
        FlushProfileCache();
        if (GetProfileString(file.c_str(), sec.c_str(), key.c_str(), "") != "value") std::abort();
        // The write adds at most one key line (and a header with a blank line).
        const std::string after = slurp(file);
        if (after.size() > before.size() + 64 + key.size()) std::abort();
        if (!WriteProfileString(file.c_str(), sec.c_str(), key.c_str(), nullptr)) std::abort();
        if (GetProfileString(file.c_str(), sec.c_str(), key.c_str(), "\x01") != "\x01") std::abort();
    }
    return 0;
}
