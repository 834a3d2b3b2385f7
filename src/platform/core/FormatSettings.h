// The one process-wide set of formatting conventions that every text
// conversion of numbers, currency and dates uses.
//
// Defaults follow the simplified Chinese (zh-CN) locale the product ships
// for, with an ISO-style short date so text round-trips and sorts:
//   DecimalSeparator '.', ThousandSeparator ',', DateSeparator '-',
//   TimeSeparator ':', ShortDateFormat "yyyy-mm-dd",
//   LongDateFormat "yyyy'年'm'月'd'日'", ShortTimeFormat "hh:nn",
//   LongTimeFormat "hh:nn:ss", TimeAMString "上午", TimePMString "下午",
//   CurrencyString "￥" (U+FFE5, which code page 936 holds), CurrencyFormat 0
//   ("￥1"), NegCurrFormat 2 ("￥-1"),
//   CurrencyDecimals 2, month names "一月".."十二月", day names
//   "星期日".."星期六" (short "周日".."周六").
// Text members are in the system code page (SetSystemCodePage re-encodes
// them); separators are single bytes, so they must be ASCII.
#pragma once

#include <array>
#include <string>

namespace core {

struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    char DateSeparator = '-';
    char TimeSeparator = ':';
    char ListSeparator = ',';
    std::string ShortDateFormat;
    std::string LongDateFormat;
    std::string ShortTimeFormat;
    std::string LongTimeFormat;
    std::string TimeAMString;
    std::string TimePMString;
    std::string CurrencyString;
    //! Position of the currency string: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    int CurrencyFormat = 0;
    //! Negative currency pattern, the platform's 0-15 table (0 "($1)", 1 "-$1", 2 "$-1", ...).
    int NegCurrFormat = 2;
    int CurrencyDecimals = 2;
    std::array<std::string, 12> ShortMonthNames;
    std::array<std::string, 12> LongMonthNames;
    std::array<std::string, 7> ShortDayNames;  //!< Sunday first
    std::array<std::string, 7> LongDayNames;  //!< Sunday first
    //! Accepted spellings of True and False when text converts to Boolean;
    //! the first of each is what Boolean converts to.
    std::string TrueBoolStr = "True";
    std::string FalseBoolStr = "False";
};

//! The zh-CN defaults above, encoded in the current system code page.
TFormatSettings DefaultFormatSettings();
//! The process-wide settings object (created with the defaults on first use).
TFormatSettings& FormatSettings();

}  // namespace core
