/*
 * Encodes, decodes, formats and parses TDateTime values, whose whole part counts days from
 * DateDelta and whose fraction is the time of day. ToStamp turns a value into a day number counted
 * from 0001-01-01 plus milliseconds, and DecodeDay breaks that day number into year, month and
 * day. DateFormatter decodes once and then walks a format string, recursing into the settings' own
 * formats. Scanner is a cursor shared by ScanDate and ScanTime. The TryStrTo functions chain these
 * and require the whole text to be used, and the StrTo forms throw on failure.
 */
#include "platform/core/DateTime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"

namespace core {

namespace {

// Row 1 is for leap years. Entry m is the number of days before month m + 1, so entry 12 is the
// year's length; DaysInMonth subtracts neighbours, and DecodeDay's month search uses it as a stop.
constexpr int kDaysBefore[2][13] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

// Day number (0001-01-01 is 1) and milliseconds into the day. The time is
// rounded to the millisecond; a round-up to midnight moves to the next day.
struct Stamp {
    std::int64_t day = 0;
    int msec = 0;
};

// Whole days are truncated toward zero and the fraction is read as an absolute value. So a
// negative value's time counts forward from its truncated day, matching how ComposeDateTime builds
// it.
Stamp ToStamp(TDateTime value) noexcept {
    Stamp s;
    const double whole = std::trunc(value);
    s.day = static_cast<std::int64_t>(whole) + DateDelta;
    // A fraction that rounds up to a full day moves the stamp to midnight of the next day, so msec
    // always stays below MSecsPerDay.
    double ms = std::round(std::fabs(value - whole) * MSecsPerDay);
    if (ms >= MSecsPerDay) {
        ++s.day;
        ms = 0;
    }
    s.msec = static_cast<int>(ms);
    return s;
}

// Day numbers of zero or less decode to all zeros, which the formatter guards against before
// indexing month names.
void DecodeDay(std::int64_t day, int& year, int& month, int& dayOfMonth) noexcept {
    if (day <= 0) {
        year = month = dayOfMonth = 0;
        return;
    }
    // The day is split into 400-, 100-, 4- and 1-year Gregorian cycles: 146097, 36524, 1461 and
    // 365 days.
    constexpr std::int64_t D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
    std::int64_t t = day - 1;
    std::int64_t y = 1;
    y += (t / D400) * 400;
    t %= D400;
    std::int64_t i = t / D100;
    std::int64_t d = t % D100;
    // The division gives 4 only on the last day of a 400-year cycle. That day belongs to the
    // fourth century, so one century is taken back.
    if (i == 4) {
        --i;
        d += D100;
    }
    y += i * 100;
    y += (d / D4) * 4;
    d %= D4;
    i = d / D1;
    d %= D1;
    // The same correction covers a leap day. For example, day 1461 gives d = 1460 and i = 4, which
    // becomes year 4 with d = 365, and that decodes as 31 December of year 4.
    if (i == 4) {
        --i;
        d += D1;
    }
    y += i;
    year = static_cast<int>(y);
    const int leap = IsLeapYear(year) ? 1 : 0;
    int m = 1;
    while (d >= kDaysBefore[leap][m]) ++m;
    month = m;
    dayOfMonth = static_cast<int>(d - kDaysBefore[leap][m - 1]) + 1;
}

// Uses the rounded milliseconds, so a time that rounds to exactly midnight counts as no time.
bool TimeHasValue(TDateTime value) noexcept { return ToStamp(value).msec != 0; }

// --- FormatDateTime ------------------------------------------------------

class DateFormatter {
public:
    // Settings are held by reference and must outlive the formatter; FormatDateTime uses one only
    // within a single call.
    DateFormatter(TDateTime value, const TFormatSettings& fs) : value_(value), fs_(fs) {
        const Stamp s = ToStamp(value);
        DecodeDay(s.day, year_, month_, day_);
        hour_ = s.msec / 3600000;
        min_ = s.msec / 60000 % 60;
        sec_ = s.msec / 1000 % 60;
        msec_ = s.msec % 1000;
        dayOfWeek_ = DayOfWeek(value);
    }

    void Append(std::string_view format, int depth = 0) {
        if (depth > 2) return;  // "c" inside ShortDateFormat: stop recursing
        char lastToken = ' ';
        std::size_t i = 0;
        while (i < format.size()) {
            // A character longer than one byte, as measured by CharLength, is copied whole.
            const std::size_t charLen = CharLength(format, i);
            if (charLen > 1) {  // never read a trail byte as a specifier
                out_.append(format.substr(i, charLen));
                i += charLen;
                continue;
            }
            const char starter = format[i];
            char token = starter;
            // Specifiers are matched without regard to case, but `starter` keeps the original byte
            // for literal output and run counting.
            if (token >= 'a' && token <= 'z') token = static_cast<char>(token - 32);
            if (token >= 'A' && token <= 'Z') {
                // lastToken changes only on letters. So in "hh:mm" the ':' leaves it at 'H', and
                // "mm" prints minutes rather than the month.
                if (token == 'M' && lastToken == 'H') token = 'N';
                lastToken = token;
            }
            // Runs count only repeats of the exact same byte, so "Mm" is two runs of one.
            const std::size_t count = RunLength(format, i, starter);
            switch (token) {
            case 'Y':
                // One or two 'y's give the year modulo 100 in two digits. Three or more give at
                // least four digits, so the year 7 prints as "0007".
                if (count <= 2)
                    AppendNumber(year_ % 100, 2);
                else
                    AppendNumber(year_, 4);
                i += count;
                break;
            // With three letters the short month name is used, and with four or more the long
            // name. Names are skipped when month_ is 0, which happens for values before
            // 0001-01-01.
            case 'M':
                if (count == 1)
                    AppendNumber(month_, 1);
                else if (count == 2)
                    AppendNumber(month_, 2);
                else if (month_ >= 1)
                    out_ += count == 3 ? fs_.ShortMonthNames[month_ - 1] : fs_.LongMonthNames[month_ - 1];
                i += count;
                break;
            case 'D':
                // From one to six or more 'd's, the output is: the day, the day in two digits, the
                // short weekday name, the long weekday name, the short date format and the long
                // date format. DayOfWeek gives 1-7, so the name index is 0-6.
                if (count == 1)
                    AppendNumber(day_, 1);
                else if (count == 2)
                    AppendNumber(day_, 2);
                else if (count == 3)
                    out_ += fs_.ShortDayNames[dayOfWeek_ - 1];
                else if (count == 4)
                    out_ += fs_.LongDayNames[dayOfWeek_ - 1];
                else if (count == 5)
                    Append(fs_.ShortDateFormat, depth + 1);
                else
                    Append(fs_.LongDateFormat, depth + 1);
                i += count;
                break;
            case 'H': {
                int hour = hour_;
                // The hour switches to the 12-hour clock when an AM/PM specifier appears anywhere
                // later in the same format string. Hour 0 and hour 12 both show as 12.
                if (TwelveHour(format, i)) {
                    hour %= 12;
                    if (hour == 0) hour = 12;
                }
                AppendNumber(hour, count >= 2 ? 2 : 1);
                i += count;
                break;
            }
            case 'N':
                AppendNumber(min_, count >= 2 ? 2 : 1);
                i += count;
                break;
            case 'S':
                AppendNumber(sec_, count >= 2 ? 2 : 1);
                i += count;
                break;
            case 'Z':
                // A single 'z' prints milliseconds without padding; two or more give three digits.
                AppendNumber(msec_, count == 1 ? 1 : 3);
                i += count;
                break;
            case 'T':
                // One 't' uses the short time format, and two or more the long one. Recursion is
                // one level deeper, so that Append's depth limit can end any cycles in the
                // settings' formats.
                Append(count == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat, depth + 1);
                i += count;
                break;
            // 'c' is consumed one letter at a time, so "cc" prints the whole date and time twice.
            // The time is added only when it is not exactly midnight.
            case 'C':
                Append(fs_.ShortDateFormat, depth + 1);
                if (TimeHasValue(value_)) {
                    out_ += ' ';
                    Append(fs_.LongTimeFormat, depth + 1);
                }
                i += 1;
                break;
            case 'A':
                // AppendAmPm returns how many format characters it used, from 1 to 5.
                i += AppendAmPm(format, i);
                break;
            case '/':
                out_ += fs_.DateSeparator;
                ++i;
                break;
            case ':':
                out_ += fs_.TimeSeparator;
                ++i;
                break;
            case '\'':
            case '"': {
                // Quoted text is copied literally up to the matching quote. An unterminated quote
                // copies the rest of the format.
                std::size_t j = i + 1;
                while (j < format.size() && format[j] != starter) j += std::max<std::size_t>(1, CharLength(format, j));
                out_.append(format.substr(i + 1, std::min(j, format.size()) - i - 1));
                // The index moves past the closing quote if there is one, and otherwise stops at
                // the end of the format.
                i = j < format.size() ? j + 1 : j;
                break;
            }
            // Every other character is copied as it is, including letters that are not specifiers.
            default:
                out_ += starter;
                ++i;
                break;
            }
        }
    }

    // The && qualifier only allows a call on an rvalue, so the buffer is moved out at most once,
    // through std::move(f).
    std::string Result() && { return std::move(out_); }

private:
    static std::size_t RunLength(std::string_view format, std::size_t i, char c) noexcept {
        std::size_t n = 0;
        while (i + n < format.size() && format[i + n] == c) ++n;
        return n;
    }

    // Only characters of s are lower-cased, so `what` must be given in lower case.
    static bool StartsWithNoCase(std::string_view s, std::size_t i, std::string_view what) noexcept {
        if (i + what.size() > s.size()) return false;
        for (std::size_t k = 0; k < what.size(); ++k) {
            char a = s[i + k];
            if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
            if (a != what[k]) return false;
        }
        return true;
    }

    // An hour is on the 12-hour clock when an AM/PM specifier follows it.
    static bool TwelveHour(std::string_view format, std::size_t from) noexcept {
        // The scan starts at the hour specifier itself and skips quoted text, so "hh 'am/pm'"
        // stays on the 24-hour clock.
        for (std::size_t j = from; j < format.size(); j += std::max<std::size_t>(1, CharLength(format, j))) {
            // After the closing quote, the loop's step moves past it.
            if (format[j] == '\'' || format[j] == '"') {
                const char q = format[j];
                ++j;
                while (j < format.size() && format[j] != q) ++j;
                continue;
            }
            if (StartsWithNoCase(format, j, "am/pm") || StartsWithNoCase(format, j, "a/p") ||
                StartsWithNoCase(format, j, "ampm"))
                return true;
        }
        return false;
    }

    std::size_t AppendAmPm(std::string_view format, std::size_t i) {
        const bool pm = hour_ >= 12;
        if (StartsWithNoCase(format, i, "am/pm")) {
            // "am/pm" copies two characters from the format itself, keeping their case. For
            // example, "AM/PM" gives "PM" in the afternoon, and "am/pm" gives "pm".
            const std::string_view designator = format.substr(pm ? i + 3 : i, 2);
            out_.append(designator);
            return 5;
        }
        if (StartsWithNoCase(format, i, "a/p")) {
            // "a/p" copies a single character from the format: the 'a' before noon, the 'p' from
            // noon on.
            out_ += format[pm ? i + 2 : i];
            return 3;
        }
        if (StartsWithNoCase(format, i, "ampm")) {
            out_ += pm ? fs_.TimePMString : fs_.TimeAMString;
            return 4;
        }
        // A letter 'a' that starts none of the three forms is copied as a literal and uses one
        // character.
        out_ += format[i];
        return 1;
    }

    // The number is padded to width but never truncated, so a five-digit year prints in full.
    void AppendNumber(int value, int width) {
        std::string s = std::to_string(value);
        if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
        out_ += s;
    }

    TDateTime value_;
    const TFormatSettings& fs_;
    std::string out_;
    // dayOfWeek_ starts at 1 and is always set by the constructor, so day names are indexed from 0
    // to 6.
    int year_ = 0, month_ = 0, day_ = 0, hour_ = 0, min_ = 0, sec_ = 0, msec_ = 0, dayOfWeek_ = 1;
};

// --- parsing -------------------------------------------------------------

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    void SkipBlanks() noexcept {
        while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= 0x20) ++pos_;
    }
    bool AtEnd() const noexcept { return pos_ >= text_.size(); }
    std::size_t Pos() const noexcept { return pos_; }
    void SetPos(std::size_t p) noexcept { pos_ = p; }

    // Blanks are skipped first. At most 9 digits are read, so the value stays under 1,000,000,000
    // and fits in int. Any further digits are left in the input, where the next expected separator
    // fails to match.
    bool Number(int& value, int& digits) noexcept {
        SkipBlanks();
        value = 0;
        digits = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && digits < 9) {
            value = value * 10 + (text_[pos_] - '0');
            ++pos_;
            ++digits;
        }
        return digits > 0;
    }

    bool Char(char c) noexcept {
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // An empty word never matches, so an empty AM or PM string in the settings cannot match at
    // every position. The comparison uses AnsiSameText.
    bool Word(std::string_view word) noexcept {
        SkipBlanks();
        if (word.empty() || pos_ + word.size() > text_.size()) return false;
        if (!AnsiSameText(text_.substr(pos_, word.size()), word)) return false;
        pos_ += word.size();
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

enum class DateOrder { MDY, DMY, YMD };

// The first y, m or d letter decides the order: for example, "dd/mm/yyyy" gives DMY. A format with
// none of them gives YMD.
DateOrder OrderOf(std::string_view shortDateFormat) noexcept {
    for (std::size_t i = 0; i < shortDateFormat.size(); i += std::max<std::size_t>(1, CharLength(shortDateFormat, i))) {
        const char c = shortDateFormat[i];
        if (c == 'y' || c == 'Y') return DateOrder::YMD;
        if (c == 'm' || c == 'M') return DateOrder::MDY;
        if (c == 'd' || c == 'D') return DateOrder::DMY;
    }
    return DateOrder::YMD;
}

int CurrentYear() {
    int y = 0, m = 0, d = 0;
    DecodeDate(Now(), y, m, d);
    return y;
}

// Needs at least two numbers joined by DateSeparator, with an optional third. With only two, the
// year is the current one, and the pair is read as month and day, or day and month for DMY. Range
// checks are left to TryEncodeDate.
bool ScanDate(Scanner& s, const TFormatSettings& fs, TDateTime& out) {
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    // A failed step can leave the scanner partway through the text. TryStrToDateTime starts a new
    // Scanner for this reason.
    if (!s.Number(n1, l1) || !s.Char(fs.DateSeparator) || !s.Number(n2, l2)) return false;
    const bool three = s.Char(fs.DateSeparator);
    if (three && !s.Number(n3, l3)) return false;
    int y = 0, m = 0, d = 0;
    // This starts at 4 so that an assumed current year is never treated as a two-digit year.
    int yearDigits = 4;
    switch (OrderOf(fs.ShortDateFormat)) {
    case DateOrder::YMD:
        if (three) {
            y = n1;
            yearDigits = l1;
            m = n2;
            d = n3;
        } else {
            y = CurrentYear();
            m = n1;
            d = n2;
        }
        break;
    case DateOrder::MDY:
        m = n1;
        d = n2;
        if (three) {
            y = n3;
            yearDigits = l3;
        } else
            y = CurrentYear();
        break;
    case DateOrder::DMY:
        d = n1;
        m = n2;
        if (three) {
            y = n3;
            yearDigits = l3;
        } else
            y = CurrentYear();
        break;
    }
    // Years written with two digits or fewer are placed in a window: for example, "07" gives 2007,
    // "49" gives 2049 and "99" gives 1999. "0007" keeps 4 digits and stays year 7.
    if (yearDigits <= 2) y += y < 50 ? 2000 : 1900;
    return TryEncodeDate(y, m, d, out);
}

// A time is an hour with optional minutes, seconds and milliseconds, with AM or PM either before
// or after. The settings' strings are tried before the literal "AM" and "PM".
bool ScanTime(Scanner& s, const TFormatSettings& fs, TDateTime& out) {
    int hour = 0, min = 0, sec = 0, msec = 0, len = 0;
    int baseHour = -1;
    if (s.Word(fs.TimeAMString) || s.Word("AM"))
        baseHour = 0;
    else if (s.Word(fs.TimePMString) || s.Word("PM"))
        baseHour = 12;
    // len is reused at each step; only its value after the milliseconds is used.
    if (!s.Number(hour, len)) return false;
    bool minutes = false;
    if (s.Char(fs.TimeSeparator)) {
        if (!s.Number(min, len)) return false;
        minutes = true;
        if (s.Char(fs.TimeSeparator)) {
            if (!s.Number(sec, len)) return false;
            // The fraction separator is always '.', not the settings' DecimalSeparator.
            if (s.Char('.')) {
                if (!s.Number(msec, len)) return false;
                // Milliseconds are scaled to three digits by truncation. For example, ".5" gives
                // 500 and ".1234" gives 123.
                while (len > 3) {
                    msec /= 10;
                    --len;
                }
                while (len < 3) {
                    msec *= 10;
                    ++len;
                }
            }
        }
    }
    // A trailing designator is looked for only if none came before the number.
    if (baseHour < 0) {
        if (s.Word(fs.TimeAMString) || s.Word("AM"))
            baseHour = 0;
        else if (s.Word(fs.TimePMString) || s.Word("PM"))
            baseHour = 12;
    }
    if (!minutes && baseHour < 0) return false;  // a bare number is not a time
    if (baseHour >= 0) {
        // With AM or PM the hour must be 1-12. 12 is mapped to 0 before the base is added, so 12
        // AM is 0:00 and 12 PM is 12:00.
        if (hour > 12 || hour == 0) return false;
        if (hour == 12) hour = 0;
        hour += baseHour;
    }
    // Trailing blanks are used up here, so callers that only check AtEnd accept them.
    s.SkipBlanks();
    return TryEncodeTime(hour, min, sec, msec, out);
}

[[noreturn]] void BadText(const char* what, std::string_view text) {
    throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
}

}  // namespace

// Uses the Gregorian rule: years divisible by 4 are leap years, except centuries not divisible by
// 400.
bool IsLeapYear(int year) noexcept { return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0); }

// Returns 0 for a month outside 1-12, so day validation in TryEncodeDate also fails on a bad
// month.
int DaysInMonth(int year, int month) noexcept {
    if (month < 1 || month > 12) return 0;
    const int leap = IsLeapYear(year) ? 1 : 0;
    return kDaysBefore[leap][month] - kDaysBefore[leap][month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) noexcept {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    const int leap = IsLeapYear(year) ? 1 : 0;
    const std::int64_t y = year - 1;
    // This counts days from 0001-01-01 as day 1, the inverse of DecodeDay. For example, 1 January
    // of year 1 gives y = 0 and days = 1.
    const std::int64_t days = y * 365 + y / 4 - y / 100 + y / 400 + kDaysBefore[leap][month - 1] + day;
    out = static_cast<double>(days - DateDelta);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime v = 0;
    if (!TryEncodeDate(year, month, day, v)) throw EConvertError("Invalid argument to date encode");
    return v;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out) noexcept {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) return false;
    // The time is a fraction of a day in [0, 1); there is no 24:00.
    out = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime v = 0;
    if (!TryEncodeTime(hour, min, sec, msec, v)) throw EConvertError("Invalid argument to time encode");
    return v;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) noexcept {
    const double day = std::trunc(date);
    const double t = std::fabs(time - std::trunc(time));
    // For dates before the zero day, the time is subtracted so that ToStamp's absolute fraction
    // reads it back. For example, -1 with 0.25 gives -1.25, which decodes as 6:00.
    return day < 0 ? day - t : day + t;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) noexcept {
    DecodeDay(ToStamp(value).day, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec) noexcept {
    const int ms = ToStamp(value).msec;
    hour = ms / 3600000;
    min = ms / 60000 % 60;
    sec = ms / 1000 % 60;
    msec = ms % 1000;
}

int DayOfWeek(TDateTime value) noexcept {
    const std::int64_t day = ToStamp(value).day;
    // The day number is normalised modulo 7 into 1-7. Day 1, 0001-01-01, is a Monday in the
    // proleptic Gregorian calendar and gives 2, so 1 stands for Sunday.
    return static_cast<int>(((day % 7) + 7) % 7) + 1;
}

TDateTime Now() {
    using namespace std::chrono;
    // Whole seconds come from localtime_r in local time, and milliseconds from the same time
    // point, so both parts describe one instant.
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
        EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms));
}

// Truncation drops the time part; Now always returns a non-negative value, so this is its day.
TDateTime Date() { return std::trunc(Now()); }
TDateTime Time() {
    const TDateTime n = Now();
    return n - std::trunc(n);
}

std::string FormatDateTime(std::string_view format, TDateTime value) {
    return FormatDateTime(format, value, FormatSettings());
}

std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs) {
    DateFormatter f(value, fs);
    // An empty format means "c", the short date plus the long time when the time is not midnight.
    f.Append(format.empty() ? std::string_view("c") : format);
    return std::move(f).Result();
}

std::string DateTimeToStr(TDateTime value) { return FormatDateTime("c", value); }
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("c", value, fs); }
std::string DateToStr(TDateTime value) { return FormatDateTime("ddddd", value); }
// "ddddd" uses ShortDateFormat, and "tt" uses LongTimeFormat.
std::string TimeToStr(TDateTime value) { return FormatDateTime("tt", value); }

bool TryStrToDate(std::string_view text, TDateTime& out) {
    Scanner s(text);
    TDateTime v = 0;
    if (!ScanDate(s, FormatSettings(), v)) return false;
    // ScanDate leaves trailing blanks, so they are skipped before the end is checked.
    s.SkipBlanks();
    if (!s.AtEnd()) return false;
    out = v;
    return true;
}

bool TryStrToTime(std::string_view text, TDateTime& out) {
    Scanner s(text);
    TDateTime v = 0;
    // No extra skip is needed, because ScanTime ends by skipping blanks.
    if (!ScanTime(s, FormatSettings(), v) || !s.AtEnd()) return false;
    out = v;
    return true;
}

bool TryStrToDateTime(std::string_view text, TDateTime& out) { return TryStrToDateTime(text, out, FormatSettings()); }

bool TryStrToDateTime(std::string_view text, TDateTime& out, const TFormatSettings& fs) {
    Scanner s(text);
    TDateTime date = 0;
    // Once a date has parsed, only a date alone or a date followed by a time is accepted; the text
    // is not retried as a time only.
    if (ScanDate(s, fs, date)) {
        s.SkipBlanks();
        if (s.AtEnd()) {
            out = date;
            return true;
        }
        TDateTime time = 0;
        if (ScanTime(s, fs, time) && s.AtEnd()) {
            out = ComposeDateTime(date, time);
            return true;
        }
        return false;
    }
    // A fresh scanner is used because the failed ScanDate may have moved the first one, for
    // example past the hour in "12:30".
    Scanner t(text);
    TDateTime time = 0;
    if (ScanTime(t, fs, time) && t.AtEnd()) {
        out = time;
        return true;
    }
    return false;
}

TDateTime StrToDate(std::string_view text) {
    TDateTime v = 0;
    if (!TryStrToDate(text, v)) BadText("date", text);
    return v;
}

TDateTime StrToTime(std::string_view text) {
    TDateTime v = 0;
    if (!TryStrToTime(text, v)) BadText("time", text);
    return v;
}

TDateTime StrToDateTime(std::string_view text) { return StrToDateTime(text, FormatSettings()); }

TDateTime StrToDateTime(std::string_view text, const TFormatSettings& fs) {
    TDateTime v = 0;
    if (!TryStrToDateTime(text, v, fs)) BadText("date and time", text);
    return v;
}

}  // namespace core
