// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the keyword language; the work is in
// keylang_harness.h, which the corpus replay test shares.
#include <cstdio>
#include <cstdlib>

#include "keylang_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static keylang_harness::Fixture* fx = [] {
        SetMessageBoxHook([](const std::string&, const std::string&, UINT) { return IDOK; });
        return new keylang_harness::Fixture;
    }();
    std::string failure = keylang_harness::RunInput(*fx, data, size);
    if (!failure.empty()) {
        fprintf(stderr, "keylang check failed: %s\n", failure.c_str());
        abort();
    }
    return 0;
}
