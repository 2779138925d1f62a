// SPDX-License-Identifier: GPL-3.0-or-later
// Conversion tables of the Japanese encodings, generated at build time from
// the C library's iconv by gen/gen_jtables.cpp (see there for which iconv
// code sets each comes from). A value 0 means "no such character".
#pragma once
#include <cstddef>
#include <cstdint>

// CP932 -> Unicode: single bytes at 0x00-0xFF, double-byte codes at their
// value (lead byte high). Every assigned code has a nonzero entry but 0x00.
extern const uint16_t kJCp932ToUni[0x10000];
// Unicode (BMP) -> CP932, only for characters whose CP932 code reads back as
// the same character. Values below 0x100 are single bytes.
extern const uint16_t kJUniToCp932[0x10000];
// The characters that CP932 writes with a code of its own character that
// reads back as another (U+301C WAVE DASH as 0x8160, which reads back as
// U+FF5E; U+2016, U+2212, U+00A2, U+00A3, U+00AC, U+2014): pairs of the
// character and that code, in ascending order of characters.
extern const size_t kJTextVariantCount;
extern const uint32_t kJTextVariant[];
// The EUC-JP two-byte plane, index (first - 0xA1) * 94 + (second - 0xA1):
// its CP932 code, and its Unicode character (also where CP932 has none).
extern const uint16_t kJEucToCp932[94 * 94];
extern const uint32_t kJEucToUni[94 * 94];
// JIS X 0212 (EUC-JP 0x8F and two bytes, ISO-2022-JP "ESC $ ( D"), same index.
extern const uint16_t kJ0212ToCp932[94 * 94];
extern const uint32_t kJ0212ToUni[94 * 94];
