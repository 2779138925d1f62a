// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the web page reader. The first byte picks the
// charset a container would name (or none); the rest is the page. Every
// line must be clean UTF-8 (no control character but tabs), the text within
// the limit; with no charset named, the page read from a memory file must
// give the lines it gives from memory.
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include "doctext/doctest.h"
#include "doctext/html.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

const char* const kHints[] = {"", "shift_jis", "euc-jp", "iso-2022-jp", "utf-16", "utf-16be", "windows-1252", "utf-8"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* hint = kHints[data[0] % (sizeof kHints / sizeof *kHints)];
    const std::string_view page((const char*)data + 1, size - 1);
    DocLimits limits;
    limits.cbMaxText = 1 << 16;
    doctest::Lines mem;
    const DocOutcome a = ReadHtmlBytes(page, hint, limits, mem);
    Require(mem.clean);
    Require(a.result == DocResult::Ok || a.result == DocResult::TooLarge);
    size_t total = 0;
    for (const std::string& l : mem.lines) total += l.size() + 1;
    Require(total <= limits.cbMaxText);
    if (*hint == '\0') {
        static const int fd = memfd_create("fuzz-html", MFD_CLOEXEC);
        Require(fd >= 0);
        Require(ftruncate(fd, 0) == 0);
        Require(page.empty() || pwrite(fd, page.data(), page.size(), 0) == (ssize_t)page.size());
        doctest::Lines file;
        const DocOutcome b = ReadHtml(fd, limits, file);
        Require(a.result == b.result && mem.lines == file.lines);
    }
    return 0;
}
