// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target over the PowerPoint reader: the first four bytes
// (little-endian) give the length of the "Current User" stream that follows;
// the rest is the "PowerPoint Document" stream.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "doctext/olelines.h"
#include "fuzz/ole_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const size_t cbUser = std::min<size_t>(OleU32(data), size - 4);
    const std::string_view all(reinterpret_cast<const char*>(data) + 4, size - 4);
    COleMemStream user(all.substr(0, cbUser)), doc(all.substr(cbUser));
    olefuzz::CheckSink sink;
    olefuzz::CheckOutcome(ReadSlidesStream(doc, cbUser ? &user : nullptr, olefuzz::Limits(), sink), sink);
    return 0;
}
