/*
 * Builds the zh-CN default conventions and keeps one process-wide copy of them.
 * DefaultFormatSettings re-encodes each non-ASCII literal from UTF-8 into the system code page, so
 * its result depends on the code page in effect when it runs. FormatSettings creates its copy from
 * those defaults on the first call and hands out a mutable reference that every caller shares.
 */
#include "platform/core/FormatSettings.h"

#include "platform/core/CodePage.h"

namespace core {

namespace {

// Source text is UTF-8; the settings hold system code page bytes.
std::string Local(std::string_view utf8) { return WideToAnsi(Utf8ToWide(utf8)); }

}  // namespace

TFormatSettings DefaultFormatSettings() {
    TFormatSettings fs;
    fs.ShortDateFormat = "yyyy-mm-dd";
    fs.LongDateFormat = Local("yyyy'年'm'月'd'日'");
    fs.ShortTimeFormat = "hh:nn";
    fs.LongTimeFormat = "hh:nn:ss";
    fs.TimeAMString = Local("上午");
    fs.TimePMString = Local("下午");
    fs.CurrencyString = Local("￥");  // U+FFE5: the form code page 936 can hold
    static constexpr const char* kMonths[12] = {"一月", "二月", "三月", "四月", "五月",   "六月",
                                                "七月", "八月", "九月", "十月", "十一月", "十二月"};
    static constexpr const char* kDays[7] = {"日", "一", "二", "三", "四", "五", "六"};
    for (int i = 0; i < 12; ++i) {
        fs.ShortMonthNames[i] = Local(kMonths[i]);
        fs.LongMonthNames[i] = Local(kMonths[i]);
    }
    for (int i = 0; i < 7; ++i) {
        // Day names are built by putting a fixed prefix before each shared stem, index 0 first,
        // matching the Sunday-first arrays.
        fs.ShortDayNames[i] = Local(std::string("周") + kDays[i]);
        fs.LongDayNames[i] = Local(std::string("星期") + kDays[i]);
    }
    return fs;
}

TFormatSettings& FormatSettings() {
    // A function-local static is initialised once, on the first call, and later calls return the
    // same object.
    static TFormatSettings settings = DefaultFormatSettings();
    return settings;
}

}  // namespace core
