// SPDX-License-Identifier: GPL-3.0-or-later
// Shared libraries the program loads when it first needs them instead of at
// start-up: a search that meets no archive and asks for no document type
// never pays for libarchive or GIO and the libraries they pull in.
#pragma once
#include <dlfcn.h>

// The library by its run-time name, kept loaded for the process; null when
// it cannot be loaded.
inline void* OpenLibrary(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

// Resolves one function of the library into its slot; false when missing.
template <typename Fn> bool ResolveSymbol(void* lib, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(dlsym(lib, name));
    return slot != nullptr;
}
