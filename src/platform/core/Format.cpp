/*
 * Expands a printf-like format string against a typed argument list, producing text in the
 * caller's TFormatSettings conventions. Format builds a temporary Formatter whose Run walks the
 * format once, copying literal characters and handing each specifier to Specifier. Specifier
 * parses the index, alignment, width and precision, asks Convert for the argument's text and pads
 * it. Arguments are consumed in order through a shared cursor that an index prefix can reposition.
 * Every malformed specifier, kind mismatch or shortage of arguments ends in an EConvertError.
 */
#include "platform/core/Format.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/Conversions.h"
#include "platform/core/Exceptions.h"

namespace core {

namespace {

// Holds only views of the format and the arguments, so it must not outlive the Format call that
// creates it; one instance serves one Run.
class Formatter {
public:
    Formatter(std::string_view format, std::initializer_list<FormatArg> args, const TFormatSettings& fs)
        : format_(format), args_(args), fs_(fs) {}

    std::string Run() {
        std::size_t i = 0;
        while (i < format_.size()) {
            const char c = format_[i];
            if (c != '%') {
                // Copies a whole character at a time, so the scan only ever tests the first byte
                // of a character for '%'; the max with 1 keeps the loop moving should the length
                // come back as zero.
                const std::size_t len = std::max<std::size_t>(1, CharLength(format_, i));
                out_.append(format_.substr(i, len));
                i += len;
                continue;
            }
            ++i;
            if (i < format_.size() && format_[i] == '%') {
                out_ += '%';
                ++i;
                continue;
            }
            // A lone '%' at the very end reaches Specifier with i at the end of the format and is
            // rejected there.
            i = Specifier(i);
        }
        return std::move(out_);
    }

private:
    [[noreturn]] void Invalid() const {
        throw EConvertError("Format '" + std::string(format_) + "' invalid or incompatible with argument");
    }

    const FormatArg& NextArg() {
        if (next_ >= args_.size()) throw EConvertError("No argument for format '" + std::string(format_) + "'");
        // The cursor advances after each use, and an index prefix in Specifier resets it, so "%1:s
        // %s" reads argument 1 and then argument 2.
        return args_.begin()[next_++];
    }

    // Reads digits or "*" (an integer argument); -1 when absent.
    int Number(std::size_t& i) {
        if (i < format_.size() && format_[i] == '*') {
            ++i;
            const FormatArg& a = NextArg();
            if (a.kind() == FormatArg::Kind::Int) return static_cast<int>(a.AsInt());
            if (a.kind() == FormatArg::Kind::UInt) return static_cast<int>(a.AsUInt());
            Invalid();
        }
        int n = -1;
        while (i < format_.size() && format_[i] >= '0' && format_[i] <= '9') {
            // The cap rejects widths and precisions above 100000 before they can overflow n or ask
            // for huge padding.
            n = (n < 0 ? 0 : n) * 10 + (format_[i] - '0');
            if (n > 100000) Invalid();
            ++i;
        }
        return n;
    }

    std::size_t Specifier(std::size_t i) {
        // [index ":"] ["-"] [width] ["." precision] type
        std::size_t j = i;
        std::size_t index = 0;
        // The digits are read tentatively: without a following ':' they are a width, so i is left
        // unchanged and Number rereads them. "%12d" gives width 12, while "%2:d" selects argument
        // 2.
        while (j < format_.size() && format_[j] >= '0' && format_[j] <= '9' && index < 100000)
            index = index * 10 + static_cast<std::size_t>(format_[j++] - '0');
        if (j > i && j < format_.size() && format_[j] == ':') {
            next_ = index;
            i = j + 1;
        }
        bool left = false;
        if (i < format_.size() && format_[i] == '-') {
            left = true;
            ++i;
        }
        const int width = Number(i);
        int precision = -1;
        if (i < format_.size() && format_[i] == '.') {
            ++i;
            precision = Number(i);
            // A '.' with no digits after it means precision 0, as in "%.f".
            if (precision < 0) precision = 0;
        }
        if (i >= format_.size()) Invalid();
        char type = format_[i++];
        // Adding 32 maps ASCII upper-case letters to lower case, so "%D" and "%d" are the same
        // specifier.
        if (type >= 'A' && type <= 'Z') type = static_cast<char>(type + 32);
        std::string text = Convert(type, precision);
        // Width only pads with spaces; text longer than the width is never cut, and a width of 0
        // or none does nothing.
        if (width > 0 && static_cast<int>(text.size()) < width) {
            const std::size_t pad = static_cast<std::size_t>(width) - text.size();
            if (left)
                text.append(pad, ' ');
            else
                text.insert(0, pad, ' ');
        }
        out_ += text;
        return i;
    }

    // Only Float and Currency arguments are accepted for the floating specifiers; integers are
    // rejected rather than converted.
    double FloatOf(const FormatArg& a) const {
        switch (a.kind()) {
        case FormatArg::Kind::Float:
            return a.AsFloat();
        case FormatArg::Kind::Currency:
            return a.AsCurrency().ToDouble();
        default:
            Invalid();
        }
    }

    std::string Convert(char type, int precision) {
        const FormatArg& a = NextArg();
        using K = FormatArg::Kind;
        switch (type) {
        case 'd': {
            if (a.kind() != K::Int && a.kind() != K::UInt) Invalid();
            const bool negative = a.kind() == K::Int && a.AsInt() < 0;
            // Negating in unsigned arithmetic gives the magnitude of the most negative int64
            // without overflow; -42 becomes 42.
            const std::uint64_t magnitude = a.kind() == K::UInt ? a.AsUInt()
                : negative                                      ? 0 - static_cast<std::uint64_t>(a.AsInt())
                                                                : static_cast<std::uint64_t>(a.AsInt());
            std::string digits = std::to_string(magnitude);
            // Precision zero-pads the digits before the sign is added, so -42 with "%.5d" gives
            // "-00042".
            if (precision > static_cast<int>(digits.size()))
                digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
            return negative ? "-" + digits : digits;
        }
        case 'u': {
            if (a.kind() == K::UInt) return Pad(std::to_string(a.AsUInt()), precision);
            // A negative Int is shown as its two's complement bit pattern, so -1 prints
            // 18446744073709551615.
            if (a.kind() == K::Int) return Pad(std::to_string(static_cast<std::uint64_t>(a.AsInt())), precision);
            Invalid();
        }
        case 'x': {
            if (a.kind() == K::UInt) return IntToHex(a.AsUInt(), precision);
            if (a.kind() == K::Int) return IntToHex(static_cast<std::uint64_t>(a.AsInt()), precision);
            Invalid();
        }
        case 'p': {
            if (a.kind() != K::Pointer) Invalid();
            // The digit count is twice the pointer size, 16 on a 64-bit build, so every pointer
            // prints at the same width.
            return IntToHex(reinterpret_cast<std::uintptr_t>(a.AsPointer()), static_cast<int>(sizeof(void*) * 2));
        }
        case 's': {
            if (a.kind() != K::String) Invalid();
            std::string_view s = a.AsString();
            if (precision >= 0 && static_cast<std::size_t>(precision) < s.size()) {
                // Cut at a character boundary, never inside a double-byte character.
                std::size_t cut = 0;
                // Adds whole characters while they still fit. With precision 3 and a two-byte
                // character starting at offset 2, the cut stops at 2 rather than splitting that
                // character.
                while (cut < s.size() && cut + CharLength(s, cut) <= static_cast<std::size_t>(precision))
                    cut += CharLength(s, cut);
                s = s.substr(0, cut);
            }
            return std::string(s);
        }
        case 'f':
            // f and n default to two decimals; g and e take the precision as significant digits
            // and default to 15.
            return FloatToStrF(FloatOf(a), ffFixed, 18, precision < 0 ? 2 : precision, fs_);
        case 'n':
            return FloatToStrF(FloatOf(a), ffNumber, 18, precision < 0 ? 2 : precision, fs_);
        case 'g':
            return FloatToStrF(FloatOf(a), ffGeneral, precision < 0 ? 15 : precision, 0, fs_);
        case 'e':
            return FloatToStrF(FloatOf(a), ffExponent, precision < 0 ? 15 : precision, 3, fs_);
        case 'm': {
            // A Float argument is converted to Currency first, so "%m" accepts both kinds; without
            // a precision, the settings' CurrencyDecimals apply.
            const Currency c = a.kind() == K::Currency ? a.AsCurrency() : Currency::FromDouble(FloatOf(a));
            return CurrToStrF(c, precision < 0 ? fs_.CurrencyDecimals : precision, fs_);
        }
        default:
            Invalid();
        }
    }

    static std::string Pad(std::string digits, int precision) {
        if (precision > static_cast<int>(digits.size()))
            digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
        return digits;
    }

    std::string_view format_;
    std::initializer_list<FormatArg> args_;
    const TFormatSettings& fs_;
    std::string out_;
    std::size_t next_ = 0;
};

}  // namespace

std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
    // Uses the process-wide settings object, so changes made to it affect every later call.
    return Format(format, args, FormatSettings());
}

std::string Format(std::string_view format, std::initializer_list<FormatArg> args, const TFormatSettings& fs) {
    return Formatter(format, args, fs).Run();
}

}  // namespace core
