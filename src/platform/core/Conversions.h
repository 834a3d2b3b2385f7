// Text <-> number conversions with the platform's names, rules and messages.
// Numbers use FormatSettings() unless a settings object is passed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Currency.h"
#include "platform/core/FormatSettings.h"

namespace core {

std::string IntToStr(std::int64_t value);
//! Upper-case hexadecimal, zero-padded to at least `digits` characters.
std::string IntToHex(std::uint64_t value, int digits);

//! Integer text: leading blanks, an optional sign, then decimal digits or
//! hexadecimal digits after "$" or "0x". Nothing may follow. Raises
//! EConvertError "'%s' is not a valid integer value" (also on overflow).
std::int32_t StrToInt(std::string_view text);
std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback) noexcept;
bool TryStrToInt(std::string_view text, std::int32_t& out) noexcept;
std::int64_t StrToInt64(std::string_view text);
std::int64_t StrToInt64Def(std::string_view text, std::int64_t fallback) noexcept;
bool TryStrToInt64(std::string_view text, std::int64_t& out) noexcept;

//! General format, 15 significant digits: fixed notation while the integral
//! part has at most 15 digits and the value is at least 0.00001, else
//! scientific ("1E20", "1.5E-6"); trailing zeros dropped; "NAN", "INF", "-INF".
std::string FloatToStr(double value);
std::string FloatToStr(double value, const TFormatSettings& fs);
enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
//! The platform's float formatting: `precision` significant digits (1-18).
//!  ffGeneral  shortest of fixed/scientific, `digits` = minimum exponent digits;
//!  ffExponent "d.dddE+ddd", `digits` = minimum exponent digits;
//!  ffFixed    `digits` decimals (scientific when the integral part has more
//!             than `precision` digits); ffNumber adds thousand separators;
//!  ffCurrency the settings' currency format with `digits` decimals.
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits);
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs);
//! Text: blanks, sign, digits with at most one DecimalSeparator, optional
//! exponent, blanks. Raises EConvertError "'%s' is not a valid floating point value".
double StrToFloat(std::string_view text);
double StrToFloat(std::string_view text, const TFormatSettings& fs);
double StrToFloatDef(std::string_view text, double fallback) noexcept;
bool TryStrToFloat(std::string_view text, double& out) noexcept;
bool TryStrToFloat(std::string_view text, double& out, const TFormatSettings& fs) noexcept;

//! Up to four decimals, trailing zeros dropped ("12", "1.5", "-0.0001").
std::string CurrToStr(Currency value);
std::string CurrToStr(Currency value, const TFormatSettings& fs);
//! Currency amount in the settings' currency format ("¥1,234.50", "¥-1.00").
std::string CurrToStrF(Currency value, int decimals, const TFormatSettings& fs);
Currency StrToCurr(std::string_view text);
Currency StrToCurr(std::string_view text, const TFormatSettings& fs);
bool TryStrToCurr(std::string_view text, Currency& out) noexcept;
bool TryStrToCurr(std::string_view text, Currency& out, const TFormatSettings& fs) noexcept;

//! "True"/"False" (useBoolStrs) or "-1"/"0".
std::string BoolToStr(bool value, bool useBoolStrs = false);
//! Accepts the settings' True/False strings (any case) or a number (non-zero
//! is True); raises EConvertError "'%s' is not a valid boolean value".
bool StrToBool(std::string_view text);
bool TryStrToBool(std::string_view text, bool& out) noexcept;

//! Round to the nearest integer, halves to even (the platform's rounding).
double RoundHalfEven(double value) noexcept;

}  // namespace core
