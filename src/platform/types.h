// SPDX-License-Identifier: GPL-3.0-or-later
// Fixed-width names used throughout the program. Functions whose names begin
// with F answer yes or no with a 16-bit BOOL; widths matter where a field, a
// limit or a file format is 16 or 32 bits.
#pragma once
#include <cstddef>
#include <cstdint>

typedef int16_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef int32_t LONG;
// A time in seconds since the epoch, held in 32 bits as the program stores it.
typedef int32_t TIME32;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
