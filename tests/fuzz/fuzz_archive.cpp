// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target over the archive reader: the first byte picks the kind
// (LZH, ZIP, tar, 7z, compressed file), the rest is the archive. Every
// member is listed and, where the reader allows it, extracted below a
// scratch work directory in a fresh temporary folder of each input; then the
// work directory is cleaned. Nothing may appear outside the archive folders,
// no link anywhere below the work directory, no temporary left in the
// process folder, and the folder beside the work directory stays as it was.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "archive/arcread.h"
#include "archive/workdir.h"
#include "platform/drivemap.h"
#include "platform/uihooks.h"
#include "search/findopti.h"
#include "testutil/testutil.h"

namespace {

struct Scratch {
    std::string root, archive[5];
    std::string work; // the work folder's own root below root/work
    std::string archiveDos[5];
};

const EXT_TYPE kKinds[5] = {EXT_LZH, EXT_ZIP, EXT_TAR, EXT_7Z, EXT_COMP};
const char* const kNames[5] = {"a.lzh", "a.zip", "a.tar", "a.7z", "m.txt.gz"};

void Write(const std::string& path, const uint8_t* p, size_t n) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (n && std::fwrite(p, 1, n, f) != n) std::abort();
    std::fclose(f);
}

// The scratch tree of one input in its temporary folder, removed after it
// (libFuzzer ends without running exit handlers).
Scratch Setup(const testutil::TempDir& tmp) {
    static const bool once = [] {
        SetMessageBoxHook([](const std::string&, const std::string&, UINT) { return IDOK; });
        // A small member limit keeps every input fast.
        vpFindOption = new CFindOption;
        vpFindOption->m_fSaveAtEnd = FALSE;
        vpFindOption->lFTMaxMember = 1 << 22;
        return true;
    }();
    (void)once;
    Scratch s;
    s.root = tmp.path();
    for (const char* d : {"/work", "/outside", "/in"})
        if (mkdir((s.root + d).c_str(), 0700) != 0) std::abort();
    Write(s.root + "/outside/keep.txt", reinterpret_cast<const uint8_t*>("keep"), 4);
    std::string dos;
    if (!HostToDos(s.root + "/work", dos) || !CWorkDir::Get().Init(dos.c_str())) std::abort();
    s.work = s.root + "/work/korvel-work";
    for (int i = 0; i < 5; ++i) {
        s.archive[i] = s.root + "/in/" + kNames[i];
        if (!HostToDos(s.archive[i], s.archiveDos[i])) std::abort();
    }
    return s;
}

// Calls f(name, stat) for every entry of a folder (not following links).
template <typename F> void ForEach(const std::string& dir, F f) {
    DIR* d = opendir(dir.c_str());
    if (!d) std::abort();
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        struct stat st;
        if (lstat((dir + "/" + e->d_name).c_str(), &st) != 0) std::abort();
        f(std::string(e->d_name), st);
    }
    closedir(d);
}

// Below an archive folder: regular files and folders only.
void CheckMembers(const std::string& dir, int depth) {
    if (depth > 64) std::abort();
    ForEach(dir, [&](const std::string& n, const struct stat& st) {
        if (S_ISDIR(st.st_mode)) CheckMembers(dir + "/" + n, depth + 1);
        else if (!S_ISREG(st.st_mode)) std::abort();
    });
}

void CheckTree(const Scratch& s) {
    int n = 0;
    ForEach(s.root, [&](const std::string& name, const struct stat& st) {
        ++n;
        if ((name != "work" && name != "outside" && name != "in") || !S_ISDIR(st.st_mode)) std::abort();
    });
    if (n != 3) std::abort();
    ForEach(s.root + "/outside", [&](const std::string& name, const struct stat& st) {
        if (name != "keep.txt" || !S_ISREG(st.st_mode) || st.st_size != 4) std::abort();
    });
    // The chosen folder holds the work folder's root and nothing else.
    ForEach(s.root + "/work", [&](const std::string& name, const struct stat& st) {
        if (name != "korvel-work" || !S_ISDIR(st.st_mode)) std::abort();
    });
    ForEach(s.work, [&](const std::string& name, const struct stat& st) {
        if (name == ".korvel-work" || name.rfind("l-", 0) == 0) {
            if (!S_ISREG(st.st_mode)) std::abort(); // the root's mark, an archive folder's lock
            return;
        }
        if (!S_ISDIR(st.st_mode)) std::abort();
        if (name.rfind("a-", 0) == 0) {
            CheckMembers(s.work + "/" + name, 0);
        } else if (name.rfind("p-", 0) == 0) {
            // The process folder holds its lock file and nothing else.
            ForEach(s.work + "/" + name, [](const std::string& f, const struct stat&) {
                if (f != "lock") std::abort();
            });
        } else {
            std::abort();
        }
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const testutil::TempDir tmp;
    const Scratch s = Setup(tmp);
    const int k = data[0] % 5;
    const bool fAgain = (data[0] / 5) & 1; // also re-extract the first member by name
    Write(s.archive[k], data + 1, size - 1);

    CArcReader rd;
    CDString first, firstTarget;
    if (rd.Open(s.archiveDos[k].c_str(), kKinds[k])) {
        CDString dir = CWorkDir::Get().ArchiveDir(s.archiveDos[k].c_str());
        if (dir.IsEmpty()) std::abort();
        ArcMember m;
        for (int i = 0; i < 256; ++i) {
            const ARC_RESULT r = rd.Next(m);
            if (r == ARC_END || r == ARC_CORRUPT) break;
            if (r != ARC_OK) {
                if (!*rd.Reason()) std::abort(); // a skip always says why
                continue;
            }
            // Only the archive's own top folder ("." or "./") comes without a
            // name, and it is passed over like any folder.
            if (m.name.IsEmpty()) {
                if (!m.fDir) std::abort();
                continue;
            }
            CDString target = dir;
            target += m.name;
            int blocks = 0;
            const ARC_RESULT x = rd.ExtractCurrent(target, [&] { return ++blocks > 512; });
            if (x != ARC_OK && !*rd.Reason() && x != ARC_STOPPED) std::abort();
            if (first.IsEmpty() && !m.fDir) {
                first = m.name;
                firstTarget = target;
            }
        }
    }
    rd.Close();
    CheckTree(s);
    if (fAgain && !first.IsEmpty()) {
        // Again from a fresh folder: the member is read anew.
        std::string dirHost;
        ForEach(s.work, [&](const std::string& name, const struct stat&) {
            if (name.rfind("a-", 0) == 0) dirHost = name;
        });
        if (!dirHost.empty()) testutil::removeTree(s.work + "/" + dirHost);
        ExtractArcMember(s.archiveDos[k].c_str(), kKinds[k], first, 1, firstTarget);
        CheckTree(s);
    }
    // Clean up as a run ends: the kept files go, the process folder stays.
    ForEach(s.work, [&](const std::string& name, const struct stat&) {
        if (name.rfind("a-", 0) != 0) return;
        if (!testutil::isScratch(s.work + "/" + name)) std::abort();
        if (!RemoveTreeAt(CWorkDir::Get().BaseFd(), name.c_str())) std::abort();
    });
    CheckTree(s);
    CWorkDir::Get().EndProcess(true);
    for (const char* d : {"work", "outside", "in"}) testutil::removeTree(s.root + "/" + d);
    ForEach(s.root, [](const std::string&, const struct stat&) { std::abort(); }); // nothing left behind
    return 0;
}
