// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dostime.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

} // namespace

TIME32 MakeLocalTime(int year, int month, int day, int hour, int minute, int second) {
    // Out-of-range fields would be normalised silently by mktime (the 31st of
    // February becoming a day in March); refuse them instead.
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return -1;
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    if (t == (time_t)-1 || t < INT32_MIN || t > INT32_MAX) return -1;
    return (TIME32)t;
}

TIME32 DosDateTimeToTime(WORD dosDate, WORD dosTime) {
    return MakeLocalTime(1980 + (dosDate >> 9), (dosDate >> 5) & 0x0F, dosDate & 0x1F, dosTime >> 11,
                         (dosTime >> 5) & 0x3F, (dosTime & 0x1F) * 2);
}

void TimeToDosDateTime(time_t t, WORD& dosDate, WORD& dosTime) {
    struct tm tm = {};
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
        // Before 1980 (or not representable): the earliest DOS time.
        dosDate = (1 << 5) | 1;
        dosTime = 0;
        return;
    }
    if (tm.tm_year > 2107 - 1900) {
        // After the last DOS year: the latest DOS time, 2107-12-31 23:59:58.
        dosDate = WORD((127 << 9) | (12 << 5) | 31);
        dosTime = WORD((23 << 11) | (59 << 5) | 29);
        return;
    }
    dosDate = WORD(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    // A leap second (tm_sec 60) is kept within the field's range.
    int sec = tm.tm_sec > 59 ? 59 : tm.tm_sec;
    dosTime = WORD((tm.tm_hour << 11) | (tm.tm_min << 5) | (sec / 2));
}

void PinLocalTimeZone() {
    if (!std::getenv("TZ")) setenv("TZ", ":/etc/localtime", 0);
    tzset();
}
