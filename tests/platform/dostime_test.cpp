// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/dostime.h"

namespace {

// Runs a test in a fixed time zone (nine hours east of UTC, no daylight
// saving) and puts the previous zone back afterwards.
class DosTime : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        m_hadTz = tz != nullptr;
        if (tz) m_oldTz = tz;
        setenv("TZ", "JST-9", 1);
        tzset();
    }
    void TearDown() override {
        if (m_hadTz) setenv("TZ", m_oldTz.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool m_hadTz = false;
    std::string m_oldTz;
};

WORD dosDate(int y, int m, int d) { return WORD(((y - 1980) << 9) | (m << 5) | d); }
WORD dosTime(int h, int mi, int s) { return WORD((h << 11) | (mi << 5) | (s / 2)); }

} // namespace

TEST_F(DosTime, LocalCalendarToTimeValue) {
    // 2000-01-01 09:00:00 in UTC+9 is midnight UTC.
    EXPECT_EQ(946684800, MakeLocalTime(2000, 1, 1, 9, 0, 0));
    EXPECT_EQ(946684800, DosDateTimeToTime(dosDate(2000, 1, 1), dosTime(9, 0, 0)));
    // Fields mktime would quietly normalise are refused.
    struct Bad { int y, mo, d, h, mi, s; };
    for (Bad b : {Bad{2001, 2, 29, 0, 0, 0}, Bad{2000, 13, 1, 0, 0, 0}, Bad{2000, 0, 1, 0, 0, 0},
                  Bad{2000, 1, 0, 0, 0, 0}, Bad{2000, 1, 1, 24, 0, 0}, Bad{2000, 1, 1, 0, 60, 0},
                  Bad{2000, 1, 1, 0, 0, 60}, Bad{2040, 1, 1, 0, 0, 0}})
        EXPECT_EQ(-1, MakeLocalTime(b.y, b.mo, b.d, b.h, b.mi, b.s)) << b.y << "-" << b.mo << "-" << b.d;
    EXPECT_NE(-1, MakeLocalTime(2000, 2, 29, 23, 59, 59));
    // A DOS time whose seconds field reads 62 is no time at all.
    EXPECT_EQ(-1, DosDateTimeToTime(dosDate(2000, 1, 1), WORD(31)));
}

TEST_F(DosTime, RoundTripKeepsEvenSeconds) {
    struct Case { int y, mo, d, h, mi, s; };
    for (Case c : {Case{1980, 1, 1, 0, 0, 0}, Case{1999, 12, 31, 23, 59, 58}, Case{2000, 2, 29, 12, 34, 56},
                   Case{2024, 7, 15, 6, 5, 4}, Case{2038, 1, 19, 12, 14, 6}}) {
        TIME32 t = MakeLocalTime(c.y, c.mo, c.d, c.h, c.mi, c.s);
        ASSERT_NE(-1, t);
        WORD d = 0, tm = 0;
        TimeToDosDateTime(t, d, tm);
        EXPECT_EQ(dosDate(c.y, c.mo, c.d), d) << c.y;
        EXPECT_EQ(dosTime(c.h, c.mi, c.s), tm) << c.y;
        EXPECT_EQ(t, DosDateTimeToTime(d, tm));
        // An odd second is stored as the even second before it.
        TimeToDosDateTime(t + 1, d, tm);
        EXPECT_EQ(t, DosDateTimeToTime(d, tm));
    }
}

TEST_F(DosTime, TimesOutsideTheDosRangeAreClamped) {
    WORD d = 0, tm = 0;
    TimeToDosDateTime(0, d, tm); // 1970
    EXPECT_EQ(dosDate(1980, 1, 1), d);
    EXPECT_EQ(0, tm);
    TimeToDosDateTime((time_t)5000000000LL * 2, d, tm); // about 2286
    EXPECT_EQ(dosDate(2107, 12, 31), d);
    EXPECT_EQ(dosTime(23, 59, 58), tm);
}

// Pinning the zone names the system's zone file only where no zone is set,
// and leaves conversions as they were.
TEST_F(DosTime, PinningTheZoneKeepsItsMeaning) {
    PinLocalTimeZone();
    EXPECT_STREQ("JST-9", std::getenv("TZ"));
    unsetenv("TZ");
    tzset();
    const TIME32 before = MakeLocalTime(2024, 7, 1, 12, 30, 0);
    PinLocalTimeZone();
    EXPECT_STREQ(":/etc/localtime", std::getenv("TZ"));
    EXPECT_EQ(before, MakeLocalTime(2024, 7, 1, 12, 30, 0));
}
