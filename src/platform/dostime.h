// SPDX-License-Identifier: GPL-3.0-or-later
// DOS date and time to and from the 32-bit time value, in local time.
#pragma once
#include <ctime>
#include "platform/types.h"

// DOS date: bits 15-9 year since 1980, 8-5 month, 4-0 day; DOS time: bits
// 15-11 hours, 10-5 minutes, 4-0 seconds / 2.
TIME32 DosDateTimeToTime(WORD dosDate, WORD dosTime);
void TimeToDosDateTime(time_t t, WORD& dosDate, WORD& dosTime);
// A local calendar time to a time value; -1 when it cannot be represented.
TIME32 MakeLocalTime(int year, int month, int day, int hour, int minute, int second);
// Names the system's zone file in TZ when TZ is unset. The zone is the same,
// but the C library then stops looking at the file again for every local
// time it converts (one status call per file row otherwise). Call at the
// start of main, before any thread exists.
void PinLocalTimeZone();
