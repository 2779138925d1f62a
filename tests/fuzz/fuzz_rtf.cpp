// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the RTF reader as a document on a memory file.
// Every line must be clean UTF-8 (no control character but tabs), the text
// within the limit, and a document read twice must give the same lines.
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include "doctext/doctest.h"
#include "doctext/rtf.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("fuzz-rtf", MFD_CLOEXEC);
    Require(fd >= 0);
    Require(ftruncate(fd, 0) == 0);
    Require(size == 0 || pwrite(fd, data, size, 0) == (ssize_t)size);
    DocLimits limits;
    limits.cbMaxText = 1 << 16;
    doctest::Lines first, second;
    const DocOutcome a = ReadRtf(fd, limits, first);
    const DocOutcome b = ReadRtf(fd, limits, second);
    Require(first.clean);
    Require(a.result == b.result && first.lines == second.lines);
    size_t total = 0;
    for (const std::string& l : first.lines) total += l.size() + 1;
    Require(total <= limits.cbMaxText);
    Require(a.result == DocResult::Ok || !a.detail.empty());
    return 0;
}
