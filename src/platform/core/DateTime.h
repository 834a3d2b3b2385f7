// Dates and times as the platform keeps them: TDateTime is an OLE date, the
// number of days since 1899-12-30 with the time of day as the fraction. For
// dates before 1899-12-30 the fraction still counts forward in time from
// midnight: -1.25 is 1899-12-29 06:00 (the integral part is the day, the
// absolute fraction is the time).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/FormatSettings.h"

namespace core {

using TDateTime = double;

inline constexpr double MSecsPerDay = 86400000.0;
//! Days between 0001-01-01 and 1899-12-30.
inline constexpr int DateDelta = 693594;

bool IsLeapYear(int year) noexcept;
int DaysInMonth(int year, int month) noexcept;

//! Raise EConvertError "Invalid argument to date encode" / "... time encode".
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& out) noexcept;
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out) noexcept;
//! Date plus time, honouring the backward-day rule for negative dates.
TDateTime ComposeDateTime(TDateTime date, TDateTime time) noexcept;

void DecodeDate(TDateTime value, int& year, int& month, int& day) noexcept;
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec) noexcept;
//! 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value) noexcept;

TDateTime Now();
TDateTime Date();
TDateTime Time();

//! Formats with the platform's specifiers: c d dd ddd dddd ddddd dddddd m mm
//! mmm mmmm yy yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm / : and quoted
//! literals ('...' or "..."). "m" right after an hour specifier means minutes.
std::string FormatDateTime(std::string_view format, TDateTime value);
std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs);

//! Short date, then long time unless the time is exactly midnight.
std::string DateTimeToStr(TDateTime value);
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs);
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);

//! Parse in the order of ShortDateFormat (y, m, d) with DateSeparator, and
//! time as h[:n[:s[.z]]] with an optional AM/PM marker. A two-digit year is
//! taken in 1950-2049. Raise EConvertError "'%s' is not a valid date",
//! "'%s' is not a valid time", "'%s' is not a valid date and time".
TDateTime StrToDate(std::string_view text);
TDateTime StrToTime(std::string_view text);
TDateTime StrToDateTime(std::string_view text);
TDateTime StrToDateTime(std::string_view text, const TFormatSettings& fs);
bool TryStrToDate(std::string_view text, TDateTime& out);
bool TryStrToTime(std::string_view text, TDateTime& out);
bool TryStrToDateTime(std::string_view text, TDateTime& out);
bool TryStrToDateTime(std::string_view text, TDateTime& out, const TFormatSettings& fs);

}  // namespace core
