// Format: the platform's message formatting, made type-safe. The arguments
// are held by value in FormatArg (no varargs), so a wrong specifier is an
// EConvertError, never undefined behaviour.
//
// Specifiers: "%" [index ":"] ["-"] [width] ["." precision] type, where type
// is d (integer), u (unsigned), x (hex), e, f, g, n (thousands), m (money),
// s (string; precision cuts), p (pointer as hex); "%%" is a percent sign.
// width and precision may be "*" (taken from the next integer argument).
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/core/Currency.h"
#include "platform/core/FormatSettings.h"

namespace core {

class FormatArg {
public:
    enum class Kind { Int, UInt, Float, Currency, String, Pointer };

    template <std::signed_integral T>
    FormatArg(T v) : kind_(Kind::Int), i_(v) {}
    template <std::unsigned_integral T>
    FormatArg(T v) : kind_(Kind::UInt), u_(v) {}
    FormatArg(bool) = delete;  // ambiguous intent; pass BoolToStr(...)
    FormatArg(double v) : kind_(Kind::Float), d_(v) {}
    FormatArg(Currency v) : kind_(Kind::Currency), c_(v) {}
    FormatArg(const char* v) : kind_(Kind::String), s_(v ? v : "") {}
    FormatArg(std::string_view v) : kind_(Kind::String), s_(v) {}
    FormatArg(const std::string& v) : kind_(Kind::String), s_(v) {}
    FormatArg(const void* v) : kind_(Kind::Pointer), p_(v) {}

    Kind kind() const noexcept { return kind_; }
    std::int64_t AsInt() const noexcept { return i_; }
    std::uint64_t AsUInt() const noexcept { return u_; }
    double AsFloat() const noexcept { return d_; }
    Currency AsCurrency() const noexcept { return c_; }
    std::string_view AsString() const noexcept { return s_; }
    const void* AsPointer() const noexcept { return p_; }

private:
    Kind kind_;
    std::int64_t i_ = 0;
    std::uint64_t u_ = 0;
    double d_ = 0;
    Currency c_{};
    std::string_view s_;
    const void* p_ = nullptr;
};

//! Raises EConvertError "Format '%s' invalid or incompatible with argument"
//! for a bad specifier, a type mismatch or too few arguments.
std::string Format(std::string_view format, std::initializer_list<FormatArg> args);
std::string Format(std::string_view format, std::initializer_list<FormatArg> args, const TFormatSettings& fs);

}  // namespace core
