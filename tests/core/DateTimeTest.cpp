/*
 * Tests date serials that count days from 1899-12-30, with the time of day as the fraction. It
 * checks encoding and decoding, including negative days, and validation messages. It also checks
 * DayOfWeek numbering, FormatDateTime specifiers under the default format settings, and parsing in
 * ShortDateFormat order. Round trips must come back within a millisecond, and Now, Date and Time
 * must return plausible values.
 */
#include "platform/core/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"

namespace core {
namespace {

struct DateCase {
    int y, m, d;
    double serial;
};

// OLE dates: 1899-12-30 is day 0; earlier days are negative.
const DateCase kDates[] = {
    {1899, 12, 30, 0},  {1899, 12, 31, 1},       {1900, 1, 1, 2},      {1899, 12, 29, -1},
    {1900, 3, 1, 61},   {2000, 1, 1, 36526},     {2000, 2, 29, 36585}, {2024, 12, 31, 45657},
    {1, 1, 1, -693593}, {9999, 12, 31, 2958465}, {1800, 1, 1, -36522},
};

// Each known date is checked in both directions: parts to serial and serial back to parts.
TEST(DateTime, EncodeAndDecodeDates) {
    for (const auto& c : kDates) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
        int y = 0, m = 0, d = 0;
        DecodeDate(c.serial, y, m, d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
    }
}

// 1900-02-29 fails because 1900 is a century not divisible by 400, while 2000 is a leap year.
// Years must lie in 1..9999, months in 1..12, and days within the month.
TEST(DateTime, InvalidPartsRaise) {
    const int bad[][3] = {{2023, 2, 29}, {1900, 2, 29}, {2000, 13, 1}, {2000, 0, 1},
                          {0, 1, 1},     {10000, 1, 1}, {2000, 4, 31}};
    for (const auto& b : bad) {
        try {
            (void)EncodeDate(b[0], b[1], b[2]);
            ADD_FAILURE() << b[0] << "-" << b[1] << "-" << b[2];
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "Invalid argument to date encode");
        }
    }
    EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
    // The valid ranges are hour 0..23, minute 0..59 and millisecond 0..999.
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
}

// For negative serials the fraction is still read as the time of day. -1.25 is day -1 (1899-12-29)
// at 0.25, which is 06:00, and not 18:00 of some day counted backwards.
TEST(DateTime, TimeIsTheFractionAndCountsForwardOnNegativeDates) {
    EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    EXPECT_DOUBLE_EQ(EncodeTime(18, 0, 0, 0), 0.75);
    struct Case {
        double value;
        int y, m, d, h, n, s, ms;
    };
    const Case cases[] = {
        {0.5, 1899, 12, 30, 12, 0, 0, 0},
        {-1.25, 1899, 12, 29, 6, 0, 0, 0},  // the fraction is still the time of day
        {-0.25, 1899, 12, 30, 6, 0, 0, 0},  // -0 day: 1899-12-30
        {36526.0 + (13 * 3600 + 14 * 60 + 15.678) / 86400, 2000, 1, 1, 13, 14, 15, 678},
        {1.9999999999, 1900, 1, 1, 0, 0, 0, 0},  // rounds up into the next midnight
    };
    for (const auto& c : cases) {
        int y, m, d, h, n, s, ms;
        DecodeDate(c.value, y, m, d);
        DecodeTime(c.value, h, n, s, ms);
        EXPECT_EQ(y, c.y) << c.value;
        EXPECT_EQ(m, c.m) << c.value;
        EXPECT_EQ(d, c.d) << c.value;
        EXPECT_EQ(h, c.h) << c.value;
        EXPECT_EQ(n, c.n) << c.value;
        EXPECT_EQ(s, c.s) << c.value;
        EXPECT_EQ(ms, c.ms) << c.value;
    }
    // ComposeDateTime keeps that rule: for day -1 it subtracts the time, giving -1.25, so the
    // fraction still means 06:00.
    EXPECT_DOUBLE_EQ(ComposeDateTime(-1, 0.25), -1.25);
    EXPECT_DOUBLE_EQ(ComposeDateTime(2, 0.25), 2.25);
    // Days run 1..7 with Saturday as 7, which puts Sunday at 1 and Tuesday at 3.
    EXPECT_EQ(DayOfWeek(0), 7);  // 1899-12-30 was a Saturday
    EXPECT_EQ(DayOfWeek(-1), 6);
    EXPECT_EQ(DayOfWeek(36526), 7);  // 2000-01-01 too
    EXPECT_EQ(DayOfWeek(45657), 3);  // 2024-12-31, a Tuesday
}

TEST(DateTime, FormatSpecifiers) {
    // The fixed moment 2024-03-05 14:07:09.045 is used by every format case below.
    const double t = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
    const std::pair<const char*, const char*> cases[] = {
        {"yyyy-mm-dd", "2024-03-05"},
        {"yy/m/d", "24-3-5"},
        {"hh:nn:ss.zzz", "14:07:09.045"},
        {"h:n:s z", "14:7:9 45"},
        {"hh:mm", "14:07"},  // m after an hour is minutes
        {"h am/pm", "2 pm"},
        {"h:nn AM/PM", "2:07 PM"},
        {"hh a/p", "02 p"},
        {"hh ampm", "02 下午"},
        {"mmm mmmm", "三月 三月"},
        {"ddd dddd", "周二 星期二"},
        {"ddddd", "2024-03-05"},
        {"dddddd", "2024年3月5日"},
        {"c", "2024-03-05 14:07:09"},
        {"t|tt", "14:07|14:07:09"},
        {"'y' \"m\" yyyy", "y m 2024"},
        {"yyyy年m月d日", "2024年3月5日"},
    };
    for (const auto& [format, text] : cases) EXPECT_EQ(FormatDateTime(format, t), text) << format;
    // A value with no time part prints the date alone. Day 0 at noon still prints its date.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), "2024-03-05");  // midnight: no time
    EXPECT_EQ(DateTimeToStr(0.5), "1899-12-30 12:00:00");
    EXPECT_EQ(DateToStr(t), "2024-03-05");
    EXPECT_EQ(TimeToStr(t), "14:07:09");
}

// Under code page 936 the formatter walks whole characters, so the 'd' that is a trail byte is
// copied, not read as a day specifier.
TEST(DateTime, FormatNeverReadsTrailBytesAsSpecifiers) {
    SetSystemCodePage(CP_GBK);
    // 0x81 0x64 is one character whose trail byte is 'd'.
    EXPECT_EQ(FormatDateTime("\x81"
                             "d yyyy",
                             0),
              "\x81"
              "d 1899");
    // Restores UTF-8, since this test has no fixture to reset the code page.
    SetSystemCodePage(CP_UTF8);
}

TEST(DateTime, ParseInShortDateOrder) {
    // 45356 is the serial of 2024-03-05. A time alone gives a fraction on day 0, and a two-digit
    // year is accepted as 2024.
    const std::pair<const char*, double> cases[] = {
        {"2024-03-05", 45356},
        {" 2024-3-5 ", 45356},
        {"2024-03-05 14:07:09", 45356 + (14 * 3600 + 7 * 60 + 9) / 86400.0},
        {"2024-03-05 2:07 PM", 45356 + (14 * 3600 + 7 * 60) / 86400.0},
        {"1899-12-29 06:00", -1.25},
        {"12:30", 0.5 + 30 / 1440.0},
        {"12:30:15.5", (12 * 3600 + 30 * 60 + 15.5) / 86400.0},
        {"24-03-05", 45356},  // two-digit year
    };
    for (const auto& [text, value] : cases) EXPECT_NEAR(StrToDateTime(text), value, 1e-9) << text;
    // '/' is refused because the default date separator is '-'. A lone number, an impossible day,
    // an hour of 25 and trailing garbage are also refused.
    for (const char* bad : {"", "2024-02-30", "2024/03/05", "2024-03-05 25:00", "abc", "12", "2024-03-05 x"}) {
        try {
            (void)StrToDateTime(bad);
            ADD_FAILURE() << bad;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), std::string("'") + bad + "' is not a valid date and time");
        }
    }
    EXPECT_DOUBLE_EQ(StrToDate("2000-01-01"), 36526);
    // StrToDate rejects any time part, and StrToTime accepts a time with no date.
    EXPECT_THROW(StrToDate("2000-01-01 12:00"), EConvertError);
    EXPECT_DOUBLE_EQ(StrToTime("06:00"), 0.25);
    // A day-first format with '/' changes both the parse order and the "ddddd" output.
    TFormatSettings dmy = FormatSettings();
    dmy.ShortDateFormat = "dd/mm/yyyy";
    dmy.DateSeparator = '/';
    EXPECT_DOUBLE_EQ(StrToDateTime("05/03/2024", dmy), 45356);
    EXPECT_EQ(FormatDateTime("ddddd", 45356, dmy), "05/03/2024");
}

TEST(DateTime, RoundTripThroughText) {
    // The round trip covers a negative serial and the last millisecond of 9999-12-31. Text with
    // millisecond precision must come back within one millisecond.
    for (double v : {0.0, 1.5, -1.25, 45356.6, 2958465.99998843}) {
        const double back = StrToDateTime(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", v));
        EXPECT_NEAR(back, v, 1.0 / MSecsPerDay) << v;
    }
}

TEST(DateTime, NowIsAPlausibleLocalTime) {
    const double now = Now();
    // Only coarse bounds are checked, since Now depends on the clock. Date must be a whole day,
    // and Time must be in [0, 1).
    EXPECT_GT(now, EncodeDate(2020, 1, 1));
    EXPECT_LT(now, EncodeDate(2200, 1, 1));
    EXPECT_EQ(Date(), std::trunc(Date()));
    EXPECT_GE(Time(), 0.0);
    EXPECT_LT(Time(), 1.0);
}

}  // namespace
}  // namespace core
