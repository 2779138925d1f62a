// Conversion tables of the Japanese encodings, generated at build time from
// the C library's iconv by gen/gen_jtables.cpp (see there for which iconv
// code sets each comes from). A value 0 means "no such character".
#pragma once
#include <cstdint>

// CP932 -> Unicode: single bytes at 0x00-0xFF, double-byte codes at their
// value (lead byte high). Every assigned code has a nonzero entry but 0x00.
extern const uint16_t kJCp932ToUni[0x10000];
// Unicode (BMP) -> CP932, only for characters whose CP932 code reads back as
// the same character. Values below 0x100 are single bytes.
extern const uint16_t kJUniToCp932[0x10000];
// The EUC-JP two-byte plane, index (first - 0xA1) * 94 + (second - 0xA1):
// its CP932 code, and its Unicode character (also where CP932 has none).
extern const uint16_t kJEucToCp932[94 * 94];
extern const uint32_t kJEucToUni[94 * 94];
// JIS X 0212 (EUC-JP 0x8F and two bytes, ISO-2022-JP "ESC $ ( D"), same index.
extern const uint16_t kJ0212ToCp932[94 * 94];
extern const uint32_t kJ0212ToUni[94 * 94];
