// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target over the Excel reader: the input is a Workbook stream.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/ole_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    COleMemStream book(std::string_view(reinterpret_cast<const char*>(data), size));
    olefuzz::CheckSink sink;
    olefuzz::CheckOutcome(ReadSheetStream(book, olefuzz::Limits(), sink), sink);
    return 0;
}
