// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target over the Word reader: the first four bytes (little-endian)
// give the length of the WordDocument stream that follows; the rest is the
// table stream, handed over as both 0Table and 1Table.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "doctext/olelines.h"
#include "fuzz/ole_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const size_t cbWord = std::min<size_t>(OleU32(data), size - 4);
    const std::string_view all(reinterpret_cast<const char*>(data) + 4, size - 4);
    COleMemStream word(all.substr(0, cbWord)), table(all.substr(cbWord));
    olefuzz::CheckSink sink;
    olefuzz::CheckOutcome(ReadWordStreams(word, &table, &table, olefuzz::Limits(), sink), sink);
    return 0;
}
