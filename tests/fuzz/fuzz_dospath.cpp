// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes as DOS paths and patterns to the path translation and
// the find service over a small scratch drive, and as host paths back. A
// resolved path must stay below its drive's root, and a DOS path made from a
// host path must lead back to it. Inside a walk's scope (a listing kept for
// the directories pass, files listed without their status) the find service
// must list the same names as outside it, and every name listed for a
// pattern with wildcards must match it by the scanner's rule.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codepage.h"
#include "platform/dosfind.h"
#include "platform/dosmatch.h"
#include "platform/drivemap.h"
#include "platform/hostpath.h"

namespace {

const std::string& scratchRoot() {
    static std::string root;
    if (root.empty()) {
        const char* t = std::getenv("TMPDIR");
        std::string tmpl = std::string(t && *t ? t : "/tmp") + "/korvel-fuzz-XXXXXX";
        if (!mkdtemp(tmpl.data())) std::abort();
        root = tmpl;
        mkdir((root + "/Sub").c_str(), 0755);
        std::ofstream(root + "/Sub/A.TXT") << "a";
        std::ofstream(root + "/b.txt") << "b";
        symlink("..", (root + "/Sub/up").c_str());
        SetDriveMap({{2, root}});
        chdir(root.c_str());
    }
    return root;
}

// The names an enumeration lists, at most 100 (more would be a loop).
std::vector<std::string> listed(const std::string& pattern, unsigned mask) {
    std::vector<std::string> names;
    FIND_DATA fd;
    for (bool ok = DosFindFirst(pattern, mask, fd); ok; ok = DosFindNext(fd)) {
        if (names.size() >= 100) std::abort();
        names.push_back(fd.name);
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = scratchRoot();
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();
    std::string host, dos, back;
    if (DosToHost(text, host)) {
        // ".." never climbs above the drive root.
        if (host.compare(0, root.size(), root) != 0) std::abort();
        if (HostToDos(host, dos) && (!DosToHost(dos, back) || back != host)) std::abort();
    }
    const unsigned dirsOnly = 0x10 | DOSFIND_DIRS_ONLY;
    const std::vector<std::string> files = listed(text, 0x37), dirs = listed(text, dirsOnly);
    {
        DosFindListingScope scope;
        if (listed(text, 0x37 | DOSFIND_LAZY_FILES) != files) std::abort();
        if (listed(text, dirsOnly) != dirs) std::abort();
    }
    std::string dirPart, pattern;
    SplitDosName(text, dirPart, pattern);
    if (pattern.find_first_of("*?") != std::string::npos) {
        // The scanner takes the pattern in lower case, as the program keeps it.
        for (size_t i = 0; i < pattern.size(); ++i) {
            if (IsDBCSLeadByte((BYTE)pattern[i])) ++i;
            else if (pattern[i] >= 'A' && pattern[i] <= 'Z') pattern[i] = char(pattern[i] + 32);
        }
        for (const std::vector<std::string>* v : {&files, &dirs})
            for (const std::string& name : *v)
                if (!DosPatternMatch(pattern.data(), pattern.data() + pattern.size(), name.c_str())) std::abort();
    }
    if (HostToDos(text, dos) && !DosToHost(dos, back)) std::abort();
    return 0;
}
