/*
 * Implements a tagged value that can hold integers, floats, currency, decimals, dates, booleans,
 * text, interfaces, error codes or arrays, along with the conversions and comparisons between
 * them. Variant keeps a kind tag vt_ and a union p_, and owns its strings, interfaces and arrays
 * through pointers in that union; wide strings come from a per-thread reuse pool. Most conversions
 * pass through AsInt64, ConvertToDouble, AsString or AsDecimal, and the other accessors build on
 * these, turning EConvertError from the helpers into overflow errors. SafeArray stores elements
 * either as packed raw bytes for fixed-size kinds or as Variants for the rest, addressed by an
 * offset in which the first index varies fastest. VarAsType converts scalars, and converts arrays
 * element by element, while VarCompareValue ranks values by kind before handing numeric pairs to
 * CompareNumbers.
 */
#include "platform/core/Variant.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/core/CodePage.h"
#include "platform/core/Conversions.h"
#include "platform/core/Exceptions.h"

namespace core {

namespace {

// Wide enough to hold every int64 and uint64 value, plus an int64 multiplied by Currency::kScale,
// so CompareNumbers can order mixed signed, unsigned and currency values without overflow;
// __extension__ keeps pedantic builds from warning about the non-standard type.
__extension__ typedef __int128 I128;

// Keeps only the bits under varTypeMask, so flag bits such as varArray are dropped before a kind
// is looked up or stored as an element type.
TVarType Base(TVarType vt) noexcept { return vt & varTypeMask; }

// Text Variants come and go by the million in a read loop. Their strings
// are kept for reuse, capacity and all, a few per thread, so a steady loop
// allocates nothing for them. Sanitizer builds allocate each one, so a
// string used after its Variant went is still caught.
#if defined(__SANITIZE_ADDRESS__)
WideString* NewWide() { return new WideString(); }
// Each string is freed at once, with no pooling.
void DeleteWide(WideString* s) noexcept { delete s; }
#else
// Per-thread stack of spare strings: items[0..count) are kept strings, and count is the top of the
// stack.
struct WideShelf {
    static constexpr std::size_t kKept = 32;
    // A string whose capacity exceeds this is deleted instead of kept, so a shelf never pins more
    // than kKept strings of at most this many characters.
    static constexpr std::size_t kLargestKept = 256;  // characters
    WideString* items[kKept] = {};
    std::size_t count = 0;
    ~WideShelf();
};
// Plain data, never destroyed: tells a Variant destroyed after its thread's
// shelf (a static one at exit) to free its string itself.
thread_local bool shelfGone = false;
// Being thread_local, NewWide and DeleteWide need no lock; a string released on a thread other
// than the one that made it goes onto the releasing thread's shelf.
thread_local WideShelf shelf;
// Runs at thread exit. It deletes the kept strings and raises shelfGone, so any later DeleteWide
// on this thread deletes directly instead of writing into the destroyed shelf.
WideShelf::~WideShelf() {
    for (std::size_t i = 0; i < count; ++i) delete items[i];
    count = 0;
    shelfGone = true;
}

// Pops the most recently kept string and empties it; clear keeps its capacity, which is what saves
// the allocation. When the shelf is empty or already gone, a fresh string is made.
WideString* NewWide() {
    if (!shelfGone && shelf.count > 0) {
        WideString* s = shelf.items[--shelf.count];
        s->clear();
        return s;
    }
    return new WideString();
}

// A string is kept only while the shelf exists, its capacity is within kLargestKept and there is
// room; otherwise it is deleted. For example, a capacity of 300 is deleted, and so is a 33rd
// string when 32 are already kept.
void DeleteWide(WideString* s) noexcept {
    if (!shelfGone && s->capacity() <= WideShelf::kLargestKept && shelf.count < WideShelf::kKept)
        shelf.items[shelf.count++] = s;
    else
        delete s;
}
#endif

//! A string from NewWide that `fill` writes; given back if filling fails.
template <class Fill>
WideString* MakeWide(Fill&& fill) {
    // With DeleteWide as its deleter, the guard hands the string back to the shelf if fill throws,
    // for instance on a failed allocation; release on success gives ownership to the caller's
    // union slot.
    std::unique_ptr<WideString, void (*)(WideString*) noexcept> s(NewWide(), &DeleteWide);
    fill(*s);
    return s.release();
}

bool IsInterfaceType(TVarType t) noexcept { return t == varUnknown || t == varDispatch; }
bool IsStringType(TVarType t) noexcept { return t == varOleStr || t == varString; }
// varBoolean is not counted here, so callers that treat booleans as ordinals, such as VarIsOrdinal
// and CompareNumbers, add it themselves.
bool IsIntegerType(TVarType t) noexcept {
    switch (t) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
        return true;
    default:
        return false;
    }
}
// Currency and Decimal count as float kinds; varDate does not.
bool IsFloatType(TVarType t) noexcept {
    return t == varSingle || t == varDouble || t == varCurrency || t == varDecimal;
}

// Produces text such as "Could not convert variant of type (Double) into type (Integer)", with
// kind names taken from VarTypeAsText.
std::string CastMessage(const char* what, TVarType from, TVarType to) {
    return std::string(what) + " variant of type (" + VarTypeAsText(from) + ") into type (" + VarTypeAsText(to) + ")";
}

[[noreturn]] void ThrowCast(TVarType from, TVarType to) {
    throw EVariantTypeCastError(CastMessage("Could not convert", from, to));
}

[[noreturn]] void ThrowOverflow(TVarType from, TVarType to) {
    throw EVariantOverflowError(CastMessage("Overflow while converting", from, to));
}

[[noreturn]] void ThrowLocked() { throw EVariantArrayLockedError("Variant or safe array is locked"); }
[[noreturn]] void ThrowNotArray() { throw EVariantInvalidArgError("Invalid argument"); }

// Byte width of each kind that SafeArray stores raw; 0 marks a kind that is not packed. Booleans
// take two bytes, holding -1 or 0 as PutAt writes them.
std::size_t PackedSize(TVarType t) noexcept {
    switch (t) {
    case varShortInt:
    case varByte:
        return 1;
    case varSmallint:
    case varWord:
    case varBoolean:
        return 2;
    case varInteger:
    case varLongWord:
    case varSingle:
    case varError:
        return 4;
    case varDouble:
    case varCurrency:
    case varDate:
    case varInt64:
    case varUInt64:
        return 8;
    default:
        return 0;
    }
}

// Kinds that SafeArray keeps as whole Variants. A kind that is neither here nor packed, such as
// varString or varNull, makes the SafeArray constructor throw.
bool IsVariantStored(TVarType t) noexcept {
    return t == varVariant || t == varOleStr || t == varDecimal || t == varUnknown || t == varDispatch;
}

}  // namespace

// ---- Variant: lifetime ---------------------------------------------------

Variant::Variant(const Variant& other) { CopyFrom(other); }

// Builds the copy first and only then moves it in, so if copying throws, for example on
// allocation, *this keeps its old value.
Variant& Variant::operator=(const Variant& other) {
    if (this == &other) return *this;
    Variant copy(other);
    return *this = std::move(copy);
}

// Refuses while this Variant holds a locked array, because Lock handed out a raw pointer into
// storage that Destroy would free; only after that check are the current contents released and
// other's taken over.
Variant& Variant::MoveAssignOwning(Variant& other) {
    if (IsArray() && p_.array->LockCount() > 0) ThrowLocked();
    Destroy();
    TakeFrom(other);
    return *this;
}

// Clearing follows the same lock rule as move assignment: a locked array raises
// EVariantArrayLockedError and stays in place.
void Variant::ClearOwning() {
    if (IsArray() && p_.array->LockCount() > 0) ThrowLocked();
    Destroy();
}

// Arrays are checked first, because an array's vt_ carries the varArray bit and matches none of
// the cases below. Each owned pointer is released in the way it was made, with wide strings going
// back to the shelf, and the Variant is then reset to empty.
void Variant::Destroy() noexcept {
    if (IsArray()) {
        delete p_.array;
    } else {
        switch (vt_) {
        case varString:
            delete p_.astr;
            break;
        case varOleStr:
            DeleteWide(p_.wstr);
            break;
        case varUnknown:
        case varDispatch:
            delete p_.intf;
            break;
        default:
            break;
        }
    }
    ResetToEmpty();
}

// vt_ reads varEmpty until the very end, so if an allocation throws midway the object is left
// empty and owns nothing. The decimal side fields are plain data and are copied for every kind.
void Variant::CopyFrom(const Variant& other) {
    vt_ = varEmpty;
    p_.i64 = 0;
    decScale_ = other.decScale_;
    decNegative_ = other.decNegative_;
    decHi32_ = other.decHi32_;
    if (other.IsArray()) {
        p_.array = new SafeArray(*other.p_.array);
    } else {
        switch (other.vt_) {
        case varString:
            p_.astr = new AnsiString(*other.p_.astr);
            break;
        case varOleStr:
            p_.wstr = MakeWide([&](WideString& s) { s.assign(*other.p_.wstr); });
            break;
        case varUnknown:
        case varDispatch:
            // The new heap shared_ptr shares ownership of the same interface object; a null slot
            // stays null rather than allocating.
            p_.intf = other.p_.intf ? new std::shared_ptr<IInterface>(*other.p_.intf) : nullptr;
            break;
        default:
            // Scalar kinds live wholly in the union, so copying its bits copies the value.
            p_ = other.p_;
            break;
        }
    }
    vt_ = other.vt_;
}

// A decimal is split into its low 64 bits in the union and its high 32 bits, scale and sign in
// side fields; AsDecimal puts it back together.
Variant::Variant(const Decimal& v) noexcept
    : vt_(varDecimal), decScale_(v.scale), decNegative_(v.negative ? 1 : 0), decHi32_(v.hi32) {
    p_.u64 = v.lo64;
}

// A null pointer is taken as empty text. Every narrow-text constructor ends in the std::string&&
// overload.
Variant::Variant(const char* v) : Variant(std::string(v ? v : "")) {}
Variant::Variant(std::string_view v) : Variant(std::string(v)) {}
Variant::Variant(const std::string& v) : Variant(std::string(v)) {}
Variant::Variant(std::string&& v) : vt_(varString) { p_.astr = new AnsiString(std::move(v)); }
Variant::Variant(const char16_t* v) : Variant(std::u16string_view(v ? v : u"")) {}
Variant::Variant(std::u16string_view v) : vt_(varOleStr) {
    p_.wstr = MakeWide([&](WideString& s) { s.assign(v); });
}
Variant::Variant(const std::u16string& v) : Variant(std::u16string_view(v)) {}
// Move-assigning replaces the shelf string's own buffer with the argument's, so the argument's
// storage is reused rather than copied.
Variant::Variant(std::u16string&& v) : vt_(varOleStr) {
    p_.wstr = MakeWide([&](WideString& s) { s = std::move(v); });
}

// Each byte becomes the code unit of the same value, for example byte 0xE9 becomes U+00E9. The
// kind is set only after the string exists, so a throw during filling leaves no half-built text
// Variant.
Variant Variant::FromLatin1(std::string_view bytes) {
    Variant v;
    v.p_.wstr = MakeWide([&](WideString& s) {
        s.resize(bytes.size());
        char16_t* out = s.data();
        for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<unsigned char>(bytes[i]);
    });
    v.vt_ = varOleStr;
    return v;
}

// A null interface is stored as a null slot pointer rather than a heap-allocated empty shared_ptr;
// AsInterface returns null for either.
Variant::Variant(std::shared_ptr<IInterface> v) : vt_(varUnknown) {
    p_.intf = v ? new std::shared_ptr<IInterface>(std::move(v)) : nullptr;
}

// The kind is varArray combined with the element type, for example varArray | varInteger; a null
// array is rejected before anything is owned.
Variant::Variant(std::unique_ptr<SafeArray> array) {
    if (!array) ThrowNotArray();
    vt_ = static_cast<TVarType>(varArray | array->ElementType());
    p_.array = array.release();
}

Variant Variant::Null() noexcept {
    Variant v;
    v.vt_ = varNull;
    return v;
}

Variant Variant::FromDateTime(TDateTime value) noexcept {
    Variant v;
    v.vt_ = varDate;
    v.p_.d = value;
    return v;
}

Variant Variant::FromError(std::int32_t scode) noexcept {
    Variant v;
    v.vt_ = varError;
    v.p_.scode = scode;
    return v;
}

// Built through the interface constructor as varUnknown and then retagged, so it owns the pointer
// in the same way.
Variant Variant::FromDispatch(std::shared_ptr<IInterface> v) {
    Variant result(std::move(v));
    result.vt_ = varDispatch;
    return result;
}

// ---- Variant: conversions ------------------------------------------------

void Variant::CastError(TVarType target) const { ThrowCast(vt_, target); }

// Returns the value as a signed 64-bit integer, or raises EVariantOverflowError when it falls
// outside that range and EVariantTypeCastError for kinds that cannot convert. Booleans map to -1
// and 0.
std::int64_t Variant::AsInt64() const {
    switch (vt_) {
    case varEmpty:
        return 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varInt64:
        return p_.i64;
    case varByte:
    case varWord:
    case varLongWord:
        return static_cast<std::int64_t>(p_.u64);
    case varUInt64:
        // For example, a UInt64 holding 2^63 is one past INT64_MAX and overflows.
        if (p_.u64 > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) ThrowOverflow(vt_, varInt64);
        return static_cast<std::int64_t>(p_.u64);
    case varBoolean:
        return p_.b ? -1 : 0;
    case varSingle:
    case varDouble:
    case varDate: {
        const double r = RoundHalfEven(vt_ == varSingle ? static_cast<double>(p_.f) : p_.d);
        // The negated test also rejects NaN. The upper bound is exclusive because 2^63 is not an
        // int64, while -2^63 is.
        if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) ThrowOverflow(vt_, varInt64);
        return static_cast<std::int64_t>(r);
    }
    case varCurrency: {
        // Integer division truncates toward zero and the remainder keeps the value's sign, so
        // rounding half to even needs both branches: 2.5 units gives q 2, r half, q even, result
        // 2; 3.5 gives q 3, odd, result 4; -2.5 gives q -2, r -half, result -2.
        const std::int64_t q = p_.i64 / Currency::kScale;
        const std::int64_t r = p_.i64 % Currency::kScale;
        const std::int64_t half = Currency::kScale / 2;
        if (r > half || (r == half && (q & 1) != 0)) return q + 1;
        if (r < -half || (r == -half && (q & 1) != 0)) return q - 1;
        return q;
    }
    case varDecimal:
        // EConvertError from ToInt64 is reported as an overflow into Int64.
        try {
            return AsDecimal().ToInt64();
        } catch (const EConvertError&) {
            ThrowOverflow(vt_, varInt64);
        }
    // Text is tried first as an exact integer, so large values keep every digit; only when that
    // fails is it read as a float and rounded, as with "12.5". Text that is neither raises a cast
    // error.
    case varString:
    case varOleStr: {
        const AnsiString text = AsString();
        std::int64_t i = 0;
        if (TryStrToInt64(text, i)) return i;
        double d = 0;
        if (TryStrToFloat(text, d)) {
            const double r = RoundHalfEven(d);
            if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) ThrowOverflow(vt_, varInt64);
            return static_cast<std::int64_t>(r);
        }
        CastError(varInt64);
    }
    // Null, Error, interface and array values all reach this branch and raise.
    default:
        CastError(varInt64);
    }
}

// Unsigned kinds are returned directly. Signed kinds and text go through AsInt64 in the default
// branch, where a negative result overflows, for example Smallint -1.
std::uint64_t Variant::AsUInt64() const {
    switch (vt_) {
    case varByte:
    case varWord:
    case varLongWord:
    case varUInt64:
        return p_.u64;
    case varSingle:
    case varDouble:
    case varDate: {
        const double r = RoundHalfEven(vt_ == varSingle ? static_cast<double>(p_.f) : p_.d);
        // The range is [0, 2^64), and the negated test also rejects NaN.
        if (!(r >= 0 && r < 18446744073709551616.0)) ThrowOverflow(vt_, varUInt64);
        return static_cast<std::uint64_t>(r);
    }
    case varDecimal: {
        const Decimal d = AsDecimal();
        // A negative decimal is accepted only when AsInt64 turns it into 0, in which case the
        // result is 0; any other negative value overflows.
        if (d.negative && !d.IsZero()) {
            if (AsInt64() != 0) ThrowOverflow(vt_, varUInt64);
            return 0;
        }
        // The sign is cleared so that ToInt64 works on the magnitude alone; an EConvertError from
        // it is reported as an overflow into UInt64.
        Decimal rounded = d;
        rounded.negative = false;
        try {
            return static_cast<std::uint64_t>(rounded.ToInt64());
        } catch (const EConvertError&) {
            ThrowOverflow(vt_, varUInt64);
        }
    }
    default: {
        const std::int64_t v = AsInt64();
        if (v < 0) ThrowOverflow(vt_, varUInt64);
        return static_cast<std::uint64_t>(v);
    }
    }
}

// Narrows AsInt64 and re-raises both of its errors with Integer as the target, so the message
// names the requested kind; for example, 3000000000 overflows.
std::int32_t Variant::AsInteger() const {
    std::int64_t v = 0;
    try {
        v = AsInt64();
    } catch (const EVariantTypeCastError&) {
        CastError(varInteger);
    } catch (const EVariantOverflowError&) {
        ThrowOverflow(vt_, varInteger);
    }
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        ThrowOverflow(vt_, varInteger);
    return static_cast<std::int32_t>(v);
}

// Booleans give -1 and 0, matching AsInt64. Text is read only through TryStrToFloat and raises
// when that fails.
double Variant::ConvertToDouble() const {
    switch (vt_) {
    case varEmpty:
        return 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varInt64:
        return static_cast<double>(p_.i64);
    case varByte:
    case varWord:
    case varLongWord:
    case varUInt64:
        return static_cast<double>(p_.u64);
    case varBoolean:
        return p_.b ? -1.0 : 0.0;
    case varSingle:
        return p_.f;
    case varDouble:
    case varDate:
        return p_.d;
    case varCurrency:
        return Currency{p_.i64}.ToDouble();
    case varDecimal:
        return AsDecimal().ToDouble();
    case varString:
    case varOleStr: {
        double d = 0;
        if (TryStrToFloat(AsString(), d)) return d;
        CastError(varDouble);
    }
    default:
        CastError(varDouble);
    }
}

// Any nonzero number is true; NaN compares unequal to 0, so a NaN float gives true. Text is
// accepted only if TryStrToBool reads it.
bool Variant::AsBoolean() const {
    switch (vt_) {
    case varEmpty:
        return false;
    case varBoolean:
        return p_.b;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varInt64:
        return p_.i64 != 0;
    case varByte:
    case varWord:
    case varLongWord:
    case varUInt64:
        return p_.u64 != 0;
    case varSingle:
        return p_.f != 0;
    case varDouble:
    case varDate:
        return p_.d != 0;
    case varCurrency:
        return p_.i64 != 0;
    case varDecimal:
        return !AsDecimal().IsZero();
    case varString:
    case varOleStr: {
        bool b = false;
        if (TryStrToBool(AsString(), b)) return b;
        CastError(varBoolean);
    }
    default:
        CastError(varBoolean);
    }
}

Currency Variant::AsCurrency() const {
    // The outer try turns EConvertError from any of the Currency or Decimal helpers below into an
    // overflow into Currency, while cast errors pass through unchanged.
    try {
        switch (vt_) {
        case varEmpty:
            return Currency{};
        case varCurrency:
            return Currency{p_.i64};
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varInt64:
        case varBoolean:
            return Currency::FromInt64(AsInt64());
        case varByte:
        case varWord:
        case varLongWord:
        case varUInt64:
            // Unsigned values above INT64_MAX are rejected before FromInt64 sees them.
            if (p_.u64 > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                ThrowOverflow(vt_, varCurrency);
            return Currency::FromInt64(static_cast<std::int64_t>(p_.u64));
        case varSingle:
        case varDouble:
        case varDate:
            return Currency::FromDouble(AsDouble());
        case varDecimal:
            return AsDecimal().ToCurrency();
        case varString:
        case varOleStr: {
            Currency c;
            if (TryStrToCurr(AsString(), c)) return c;
            CastError(varCurrency);
        }
        default:
            CastError(varCurrency);
        }
    } catch (const EConvertError&) {
        ThrowOverflow(vt_, varCurrency);
    }
}

// Text is parsed only as a date-time, with no numeric fallback. Null, interfaces and errors are
// refused, and the remaining kinds take their numeric value as the date, with cast errors renamed
// to name Date.
TDateTime Variant::AsDateTime() const {
    switch (vt_) {
    case varDate:
        return p_.d;
    case varString:
    case varOleStr: {
        const AnsiString text = AsString();
        TDateTime d = 0;
        if (TryStrToDateTime(text, d)) return d;
        CastError(varDate);
    }
    case varNull:
    case varUnknown:
    case varDispatch:
    case varError:
        CastError(varDate);
    default:
        // Array kinds carry the varArray bit and so land in default; they are refused here before
        // AsDouble is tried.
        if (IsArray()) CastError(varDate);
        try {
            return AsDouble();
        } catch (const EVariantTypeCastError&) {
            CastError(varDate);
        }
    }
}

// The whole switch sits inside a try, so an EConvertError from the Decimal helpers becomes an
// overflow into Decimal.
Decimal Variant::AsDecimal() const {
    try {
        switch (vt_) {
        case varDecimal: {
            Decimal d;
            d.lo64 = p_.u64;
            d.hi32 = decHi32_;
            d.scale = decScale_;
            d.negative = decNegative_ != 0;
            return d;
        }
        case varEmpty:
            return Decimal{};
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varInt64:
        case varBoolean:
            return Decimal::FromInt64(AsInt64());
        case varByte:
        case varWord:
        case varLongWord:
        case varUInt64:
            return Decimal::FromUInt64(p_.u64);
        case varCurrency:
            return Decimal::FromCurrency(Currency{p_.i64});
        case varSingle:
        case varDouble:
        case varDate:
            return Decimal::FromDouble(AsDouble());
        case varString:
        case varOleStr: {
            const AnsiString text = AsString();
            Decimal d;
            // Text is read first as a decimal using the current decimal separator, and then as a
            // float, which holds only double precision.
            if (Decimal::TryParse(text, FormatSettings().DecimalSeparator, d)) return d;
            double f = 0;
            if (TryStrToFloat(text, f)) return Decimal::FromDouble(f);
            CastError(varDecimal);
        }
        default:
            CastError(varDecimal);
        }
    } catch (const EConvertError&) {
        ThrowOverflow(vt_, varDecimal);
    }
}

// Empty and Null both give empty text. Single is printed with 7 significant digits in general
// format, Boolean with the FormatSettings true and false strings, and Decimal with the current
// separator. Interfaces, errors and arrays raise.
AnsiString Variant::AsString() const {
    switch (vt_) {
    case varEmpty:
    case varNull:
        return AnsiString();
    case varString:
        return *p_.astr;
    case varOleStr:
        return WideToAnsi(*p_.wstr);
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varInt64:
        return IntToStr(p_.i64);
    case varByte:
    case varWord:
    case varLongWord:
    case varUInt64:
        return std::to_string(p_.u64);
    case varBoolean:
        return p_.b ? FormatSettings().TrueBoolStr : FormatSettings().FalseBoolStr;
    case varSingle:
        return FloatToStrF(p_.f, ffGeneral, 7, 0);
    case varDouble:
        return FloatToStr(p_.d);
    case varDate:
        return DateTimeToStr(p_.d);
    case varCurrency:
        return CurrToStr(Currency{p_.i64});
    case varDecimal:
        return AsDecimal().ToString(FormatSettings().DecimalSeparator);
    default:
        CastError(varString);
    }
}

// Wide text is returned as stored, with no narrowing round trip; every other kind goes through
// AsString and then AnsiToWide, with a cast error renamed to name OleStr.
WideString Variant::AsWideString() const {
    if (vt_ == varOleStr) return *p_.wstr;
    try {
        return AnsiToWide(AsString());
    } catch (const EVariantTypeCastError&) {
        CastError(varOleStr);
    }
}

// Empty gives a null interface; only Unknown and Dispatch are otherwise accepted.
std::shared_ptr<IInterface> Variant::AsInterface() const {
    if (vt_ == varEmpty) return nullptr;
    if (!IsInterfaceType(vt_)) CastError(varUnknown);
    return p_.intf ? *p_.intf : nullptr;
}

std::int32_t Variant::AsError() const {
    if (vt_ != varError) CastError(varError);
    return p_.scode;
}

// These give direct access to the stored string or array without copying, and raise for any other
// kind. A reference stays usable only while the Variant keeps that same value.
AnsiString& Variant::AnsiRef() {
    if (vt_ != varString) CastError(varString);
    return *p_.astr;
}
const AnsiString& Variant::AnsiRef() const {
    if (vt_ != varString) CastError(varString);
    return *p_.astr;
}
WideString& Variant::WideRef() {
    if (vt_ != varOleStr) CastError(varOleStr);
    return *p_.wstr;
}
const WideString& Variant::WideRef() const {
    if (vt_ != varOleStr) CastError(varOleStr);
    return *p_.wstr;
}
SafeArray& Variant::ArrayRef() {
    if (!IsArray()) ThrowNotArray();
    return *p_.array;
}
const SafeArray& Variant::ArrayRef() const {
    if (!IsArray()) ThrowNotArray();
    return *p_.array;
}

// Any EVariantError from VarCompareValue, such as text that does not parse as the other side's
// kind, makes the values unequal instead of raising. Unordered results such as vrNotEqual also
// give false.
bool operator==(const Variant& a, const Variant& b) {
    try {
        return VarCompareValue(a, b) == vrEqual;
    } catch (const EVariantError&) {
        return false;  // values that cannot be converted to each other differ
    }
}

// ---- SafeArray ------------------------------------------------------------

SafeArray::SafeArray(std::span<const TVarArrayBound> bounds, TVarType elementType)
    : bounds_(bounds.begin(), bounds.end()), elementType_(elementType) {
    // There must be at least one dimension, and each count must be zero or more; a zero count
    // yields an empty array. The element count is the product of the counts, so counts of 3 and 2
    // give 6 elements.
    if (bounds_.empty()) throw EVariantArrayCreateError("Error creating variant or safe array");
    std::size_t count = 1;
    for (const TVarArrayBound& b : bounds_) {
        if (b.elementCount < 0) throw EVariantArrayCreateError("Error creating variant or safe array");
        count *= static_cast<std::size_t>(b.elementCount);
    }
    // Packed kinds get count times size zero bytes. Variant-stored kinds get default Variants, and
    // any other kind throws.
    if (const std::size_t size = PackedSize(elementType)) {
        packed_ = true;
        elementSize_ = size;
        bytes_.assign(count * size, 0);
    } else if (IsVariantStored(elementType)) {
        packed_ = false;
        elementSize_ = sizeof(Variant);
        variants_.resize(count);
        if (elementType != varVariant) {
            // Typed elements start as that type's zero value.
            Variant zero;
            // Each element is assigned its own copy of the zero value, so a typed OleStr array
            // starts with separate empty wide strings.
            if (elementType == varOleStr)
                zero = Variant(u"");
            else if (elementType == varDecimal)
                zero = Variant(Decimal{});
            else if (elementType == varUnknown)
                zero = Variant(std::shared_ptr<IInterface>());
            else if (elementType == varDispatch)
                zero = Variant::FromDispatch(nullptr);
            for (Variant& v : variants_) v = zero;
        }
    } else {
        throw EVariantArrayCreateError("Error creating variant or safe array");
    }
    count_ = count;
}

SafeArray::SafeArray(const SafeArray& other)
    : bounds_(other.bounds_), elementType_(other.elementType_), packed_(other.packed_),
      elementSize_(other.elementSize_), count_(other.count_), bytes_(other.bytes_), variants_(other.variants_) {}

SafeArray::~SafeArray() = default;

std::int32_t SafeArray::LowBound(int dim) const {
    // Dimensions are numbered from 1.
    if (dim < 1 || dim > DimCount()) throw EVariantInvalidArgError("Invalid argument");
    return bounds_[static_cast<std::size_t>(dim - 1)].lowBound;
}

std::int32_t SafeArray::HighBound(int dim) const {
    if (dim < 1 || dim > DimCount()) throw EVariantInvalidArgError("Invalid argument");
    const TVarArrayBound& b = bounds_[static_cast<std::size_t>(dim - 1)];
    // For example, a low bound of 1 and a count of 3 give 3; a count of 0 gives low minus 1.
    return b.lowBound + b.elementCount - 1;
}

// Counts nested locks and returns the storage pointer. Redim, ClearOwning and MoveAssignOwning
// refuse to run while the count is above zero, so the pointer is not invalidated by them.
void* SafeArray::Lock() noexcept {
    ++locks_;
    return Data();
}

void SafeArray::Unlock() {
    // An unlock without a matching lock raises instead of letting the count wrap.
    if (locks_ == 0) throw EVariantUnexpectedError("Unexpected variant error");
    --locks_;
}

void* SafeArray::Data() noexcept {
    // For packed arrays this is the byte buffer, otherwise an array of Variant, so callers must
    // cast according to StoresVariants; VarArrayOf and VarToOleVariant cast to Variant* for
    // varVariant arrays.
    return packed_ ? static_cast<void*>(bytes_.data()) : static_cast<void*>(variants_.data());
}

const void* SafeArray::Data() const noexcept {
    return packed_ ? static_cast<const void*>(bytes_.data()) : static_cast<const void*>(variants_.data());
}

// Maps indices to a flat position with the first index varying fastest. For example, with
// dimensions (low 0, count 3) and (low 1, count 2), indices (2, 2) give 2*1 + 1*3 = 5. The
// subtraction is done in 64 bits so extreme low bounds cannot overflow it.
std::size_t SafeArray::Offset(std::span<const std::int32_t> indices) const {
    if (indices.size() != bounds_.size()) throw EVariantBadIndexError("Variant or safe array index out of bounds");
    std::size_t offset = 0;
    std::size_t stride = 1;
    for (std::size_t k = 0; k < bounds_.size(); ++k) {
        const std::int64_t rel = static_cast<std::int64_t>(indices[k]) - bounds_[k].lowBound;
        if (rel < 0 || rel >= bounds_[k].elementCount)
            throw EVariantBadIndexError("Variant or safe array index out of bounds");
        offset += static_cast<std::size_t>(rel) * stride;
        stride *= static_cast<std::size_t>(bounds_[k].elementCount);
    }
    return offset;
}

// The offset is not checked here; Get passes the value that Offset has already validated. Reading
// through memcpy avoids alignment and aliasing problems in the byte buffer.
Variant SafeArray::GetAt(std::size_t offset) const {
    if (!packed_) return variants_[offset];
    const unsigned char* p = bytes_.data() + offset * elementSize_;
    auto read = [p](auto sample) {
        decltype(sample) v;
        std::memcpy(&v, p, sizeof(v));
        return v;
    };
    switch (elementType_) {
    case varShortInt:
        return Variant(read(std::int8_t{}));
    case varByte:
        return Variant(read(std::uint8_t{}));
    case varSmallint:
        return Variant(read(std::int16_t{}));
    case varWord:
        return Variant(read(std::uint16_t{}));
    case varBoolean:
        return Variant(read(std::int16_t{}) != 0);
    case varInteger:
        return Variant(read(std::int32_t{}));
    case varLongWord:
        return Variant(read(std::uint32_t{}));
    case varSingle:
        return Variant(read(float{}));
    case varError:
        return Variant::FromError(read(std::int32_t{}));
    case varDouble:
        return Variant(read(double{}));
    case varDate:
        return Variant::FromDateTime(read(double{}));
    case varCurrency:
        return Variant(Currency{read(std::int64_t{})});
    case varInt64:
        return Variant(read(std::int64_t{}));
    case varUInt64:
        return Variant(read(std::uint64_t{}));
    default:
        return Variant();
    }
}

// The value is converted with VarAsType before anything is written, so a range error, such as 300
// into a Byte array, raises and leaves the slot unchanged; after that, every narrowing cast below
// is in range.
void SafeArray::PutAt(std::size_t offset, const Variant& value) {
    if (!packed_) {
        // A varVariant array stores the value as given, whatever its kind, including nested
        // arrays.
        variants_[offset] = elementType_ == varVariant ? value : VarAsType(value, elementType_);
        return;
    }
    const Variant v = VarAsType(value, elementType_);
    unsigned char* p = bytes_.data() + offset * elementSize_;
    auto write = [p](auto x) { std::memcpy(p, &x, sizeof(x)); };
    switch (elementType_) {
    case varShortInt:
        write(static_cast<std::int8_t>(v.AsInt64()));
        break;
    case varByte:
        write(static_cast<std::uint8_t>(v.AsInt64()));
        break;
    case varSmallint:
        write(static_cast<std::int16_t>(v.AsInt64()));
        break;
    case varWord:
        write(static_cast<std::uint16_t>(v.AsInt64()));
        break;
    case varBoolean:
        // Booleans are stored as -1 or 0 in two bytes, and GetAt reads any nonzero value as true.
        write(static_cast<std::int16_t>(v.AsBoolean() ? -1 : 0));
        break;
    case varInteger:
        write(static_cast<std::int32_t>(v.AsInt64()));
        break;
    case varLongWord:
        write(static_cast<std::uint32_t>(v.AsInt64()));
        break;
    case varSingle:
        write(static_cast<float>(v.AsDouble()));
        break;
    case varError:
        write(v.AsError());
        break;
    case varDouble:
        write(v.AsDouble());
        break;
    case varDate:
        write(v.AsDateTime());
        break;
    case varCurrency:
        write(v.AsCurrency().value);
        break;
    case varInt64:
        write(v.AsInt64());
        break;
    case varUInt64:
        write(v.AsUInt64());
        break;
    default:
        break;
    }
}

Variant SafeArray::Get(std::span<const std::int32_t> indices) const { return GetAt(Offset(indices)); }

void SafeArray::Put(std::span<const std::int32_t> indices, const Variant& value) { PutAt(Offset(indices), value); }

// Resizes only the last dimension, and only while unlocked. The new count is highBound minus the
// low bound plus 1, computed in 64 bits, so low 0 and high 9 give 10, high equal to low minus 1
// gives none, and anything lower raises.
void SafeArray::Redim(std::int32_t highBound) {
    if (locks_ > 0) ThrowLocked();
    TVarArrayBound& last = bounds_.back();
    const std::int64_t newCount = static_cast<std::int64_t>(highBound) - last.lowBound + 1;
    if (newCount < 0) throw EVariantInvalidArgError("Invalid argument");
    std::size_t others = 1;
    for (std::size_t k = 0; k + 1 < bounds_.size(); ++k) others *= static_cast<std::size_t>(bounds_[k].elementCount);
    last.elementCount = static_cast<std::int32_t>(newCount);
    // The last index varies slowest, so growing or shrinking it keeps every
    // surviving element at its offset.
    count_ = others * static_cast<std::size_t>(newCount);
    if (packed_) {
        // New packed slots are zero bytes; for typed Variant arrays, new slots get Empty converted
        // to the element type.
        bytes_.resize(count_ * elementSize_, 0);
    } else {
        const std::size_t old = variants_.size();
        variants_.resize(count_);
        if (elementType_ != varVariant)
            for (std::size_t k = old; k < count_; ++k) variants_[k] = VarAsType(Variant(), elementType_);
    }
}

// ---- free functions --------------------------------------------------------

bool VarIsClear(const Variant& v) noexcept {
    // True for Empty, and for an interface kind that holds no object.
    if (v.IsEmpty()) return true;
    if (IsInterfaceType(v.VType())) return v.AsInterface() == nullptr;
    return false;
}

bool VarIsArray(const Variant& v) noexcept { return v.IsArray(); }
bool VarIsStr(const Variant& v) noexcept { return IsStringType(v.VType()); }
bool VarTypeIsInteger(TVarType type) noexcept { return IsIntegerType(type); }
// Booleans count as ordinal alongside the integer kinds.
bool VarIsOrdinal(const Variant& v) noexcept { return IsIntegerType(v.VType()) || v.VType() == varBoolean; }
bool VarIsFloat(const Variant& v) noexcept { return IsFloatType(v.VType()); }
bool VarIsNumeric(const Variant& v) noexcept { return IsIntegerType(v.VType()) || IsFloatType(v.VType()); }

// The table is indexed by the base kind code, varString is named separately, and any other code is
// shown as "$" followed by four hex digits. The flags then add prefixes, so varArray | varInteger
// becomes "Array Integer".
std::string VarTypeAsText(TVarType vt) {
    static constexpr const char* kNames[] = {"Empty",    "Null",     "Smallint", "Integer",  "Single",   "Double",
                                             "Currency", "Date",     "OleStr",   "Dispatch", "Error",    "Boolean",
                                             "Variant",  "Unknown",  "Decimal",  "$000F",    "ShortInt", "Byte",
                                             "Word",     "LongWord", "Int64",    "UInt64"};
    const TVarType base = Base(vt);
    std::string name;
    if (base < std::size(kNames))
        name = kNames[base];
    else if (base == varString)
        name = "String";
    else
        name = "$" + IntToHex(base, 4);
    if (vt & varArray) name = "Array " + name;
    if (vt & varByRef) name = "ByRef " + name;
    return name;
}

AnsiString VarToStr(const Variant& v) { return v.AsString(); }

// Only Null falls back to the given text; Empty still gives empty text.
AnsiString VarToStrDef(const Variant& v, std::string_view fallback) {
    return v.IsNull() ? AnsiString(fallback) : v.AsString();
}

WideString VarToWideStr(const Variant& v) { return v.AsWideString(); }
TDateTime VarToDateTime(const Variant& v) { return v.AsDateTime(); }

namespace {

// UInt64 returns straight from AsUInt64. The other targets take AsInt64 and test it against T's
// range, so 200 into int8 overflows and -1 into uint8 fails the min test. Errors are re-raised
// with the requested target so the message names it.
template <typename T>
T RangeChecked(const Variant& v, TVarType target) {
    std::int64_t x = 0;
    try {
        if constexpr (std::is_same_v<T, std::uint64_t>) return v.AsUInt64();
        x = v.AsInt64();
    } catch (const EVariantTypeCastError&) {
        ThrowCast(v.VType(), target);
    } catch (const EVariantOverflowError&) {
        ThrowOverflow(v.VType(), target);
    }
    if constexpr (!std::is_same_v<T, std::uint64_t>) {
        // The max test is skipped when T's max is above INT64_MAX, since an int64 can never exceed
        // it.
        if (x < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            (std::numeric_limits<T>::max() <= std::numeric_limits<std::int64_t>::max() &&
             x > static_cast<std::int64_t>(std::numeric_limits<T>::max())))
            ThrowOverflow(v.VType(), target);
    }
    return static_cast<T>(x);
}

}  // namespace

// Array targets need an array source. When the element type already matches, the value is copied;
// otherwise a new array with the same bounds is built and each element is converted through Put.
Variant VarAsType(const Variant& v, TVarType vt) {
    if (vt & varArray) {
        if (!v.IsArray()) ThrowCast(v.VType(), vt);
        const SafeArray& src = v.ArrayRef();
        const TVarType elem = Base(vt);
        if (src.ElementType() == elem) return v;
        std::vector<TVarArrayBound> bounds;
        for (int d = 1; d <= src.DimCount(); ++d)
            bounds.push_back({src.LowBound(d), src.HighBound(d) - src.LowBound(d) + 1});
        auto dst = std::make_unique<SafeArray>(bounds, elem);
        std::vector<std::int32_t> index(bounds.size());
        // Decodes n into indices with the first index varying fastest, matching Offset, so
        // elements are visited in storage order.
        for (std::size_t n = 0; n < src.ElementCount(); ++n) {
            std::size_t rest = n;
            for (std::size_t k = 0; k < bounds.size(); ++k) {
                index[k] = bounds[k].lowBound +
                    static_cast<std::int32_t>(rest % static_cast<std::size_t>(bounds[k].elementCount));
                rest /= static_cast<std::size_t>(bounds[k].elementCount);
            }
            dst->Put(index, src.Get(index));
        }
        return Variant(std::move(dst));
    }
    const TVarType from = v.VType();
    // The same kind, or a varVariant target, copies the value unchanged. An Empty target gives
    // Empty from anything, including Null. A Null source or target, or an array to a scalar,
    // raises.
    if (from == vt || vt == varVariant) return v;
    if (vt == varEmpty) return Variant();
    if (v.IsNull() || vt == varNull) ThrowCast(from, vt);
    if (v.IsArray()) ThrowCast(from, vt);
    switch (vt) {
    case varShortInt:
        return Variant(RangeChecked<std::int8_t>(v, vt));
    case varByte:
        return Variant(RangeChecked<std::uint8_t>(v, vt));
    case varSmallint:
        return Variant(RangeChecked<std::int16_t>(v, vt));
    case varWord:
        return Variant(RangeChecked<std::uint16_t>(v, vt));
    case varInteger:
        return Variant(RangeChecked<std::int32_t>(v, vt));
    case varLongWord:
        return Variant(RangeChecked<std::uint32_t>(v, vt));
    case varInt64:
        return Variant(RangeChecked<std::int64_t>(v, vt));
    case varUInt64:
        return Variant(RangeChecked<std::uint64_t>(v, vt));
    case varSingle: {
        double d = 0;
        try {
            d = v.AsDouble();
        } catch (const EVariantTypeCastError&) {
            ThrowCast(from, vt);
        }
        // Finite values beyond float's range overflow; infinities and NaN pass through unchanged.
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) ThrowOverflow(from, vt);
        return Variant(static_cast<float>(d));
    }
    case varDouble:
        try {
            return Variant(v.AsDouble());
        } catch (const EVariantTypeCastError&) {
            ThrowCast(from, vt);
        }
    case varCurrency:
        // AsCurrency, AsDateTime, AsBoolean, AsDecimal and AsWideString raise their own errors,
        // already naming these targets.
        return Variant(v.AsCurrency());
    case varDate:
        return Variant::FromDateTime(v.AsDateTime());
    case varBoolean:
        return Variant(v.AsBoolean());
    case varDecimal:
        return Variant(v.AsDecimal());
    case varString:
        try {
            return Variant(v.AsString());
        } catch (const EVariantTypeCastError&) {
            ThrowCast(from, vt);
        }
    case varOleStr:
        return Variant(v.AsWideString());
    case varUnknown:
    case varDispatch:
        // Interface targets accept only Empty or an interface; Empty becomes a null interface.
        if (from == varEmpty || IsInterfaceType(from)) {
            return vt == varUnknown ? Variant(v.AsInterface()) : Variant::FromDispatch(v.AsInterface());
        }
        ThrowCast(from, vt);
    default:
        ThrowCast(from, vt);
    }
}

// Narrow strings become wide. A Variant array is copied and every element converted recursively,
// so nested arrays are converted too; other kinds, including typed arrays, are returned unchanged.
Variant VarToOleVariant(const Variant& v) {
    if (v.VType() == varString) return Variant(v.AsWideString());
    if (v.IsArray() && v.ArrayRef().ElementType() == varVariant) {
        Variant copy(v);
        SafeArray& a = copy.ArrayRef();
        auto* items = static_cast<Variant*>(a.Data());
        for (std::size_t k = 0; k < a.ElementCount(); ++k) items[k] = VarToOleVariant(items[k]);
        return copy;
    }
    return v;
}

namespace {

template <typename T>
TVariantRelationship Order(const T& a, const T& b) {
    // Uses only <, so NaN would come out as vrEqual; CompareNumbers therefore checks for NaN
    // before calling this.
    if (a < b) return vrLessThan;
    if (b < a) return vrGreaterThan;
    return vrEqual;
}

// Gives only vrEqual or vrNotEqual, never an order. The dimension count, element count and every
// bound must match exactly.
TVariantRelationship CompareArrays(const SafeArray& a, const SafeArray& b) {
    if (a.DimCount() != b.DimCount() || a.ElementCount() != b.ElementCount()) return vrNotEqual;
    for (int d = 1; d <= a.DimCount(); ++d)
        if (a.LowBound(d) != b.LowBound(d) || a.HighBound(d) != b.HighBound(d)) return vrNotEqual;
    if (a.ElementType() == b.ElementType() && !a.StoresVariants())
        return std::memcmp(a.Data(), b.Data(), a.ElementCount() * a.ElementSize()) == 0 ? vrEqual : vrNotEqual;
    std::vector<std::int32_t> index(static_cast<std::size_t>(a.DimCount()));
    for (std::size_t n = 0; n < a.ElementCount(); ++n) {
        std::size_t rest = n;
        for (int k = 0; k < a.DimCount(); ++k) {
            const auto count = static_cast<std::size_t>(a.HighBound(k + 1) - a.LowBound(k + 1) + 1);
            index[static_cast<std::size_t>(k)] = a.LowBound(k + 1) + static_cast<std::int32_t>(rest % count);
            rest /= count;
        }
        // In every other case the elements are compared one by one with Variant equality, so an
        // Integer 1 matches a Double 1.0.
        if (!(a.Get(index) == b.Get(index))) return vrNotEqual;
    }
    return vrEqual;
}

// Exact where the kinds allow: integers as 128-bit, currency against
// integers and currency on the scaled value, decimals as decimals;
// everything else as doubles.
TVariantRelationship CompareNumbers(const Variant& a, const Variant& b) {
    const TVarType ta = a.VType();
    const TVarType tb = b.VType();
    auto isInt = [](TVarType t) { return IsIntegerType(t) || t == varBoolean || t == varEmpty; };
    auto wide = [](const Variant& v) -> I128 {
        const TVarType t = v.VType();
        // Unsigned kinds are read through AsUInt64, so a UInt64 of 2^64-1 ranks above every int64.
        if (t == varByte || t == varWord || t == varLongWord || t == varUInt64) return static_cast<I128>(v.AsUInt64());
        return static_cast<I128>(v.AsInt64());
    };
    if (isInt(ta) && isInt(tb)) return Order(wide(a), wide(b));
    if ((ta == varCurrency || isInt(ta)) && (tb == varCurrency || isInt(tb))) {
        // Integers are scaled up to Currency units in 128 bits, so the product cannot overflow and
        // no fraction is lost.
        const I128 x = ta == varCurrency ? static_cast<I128>(a.AsCurrency().value) : wide(a) * Currency::kScale;
        const I128 y = tb == varCurrency ? static_cast<I128>(b.AsCurrency().value) : wide(b) * Currency::kScale;
        return Order(x, y);
    }
    if (ta == varDecimal || tb == varDecimal) {
        const int c = Compare(a.AsDecimal(), b.AsDecimal());
        return c < 0 ? vrLessThan : c > 0 ? vrGreaterThan : vrEqual;
    }
    const double x = a.AsDouble();
    const double y = b.AsDouble();
    // NaN on either side leaves the values unordered.
    if (std::isnan(x) || std::isnan(y)) return vrNotEqual;
    return Order(x, y);
}

}  // namespace

// Rules apply in this order: arrays match only arrays; Null ranks below everything and equals only
// Null; interfaces compare by identity; errors by code; then text, then numbers. Empty next to
// text acts as empty text, so Empty equals "" and ranks below "a".
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) {
    const TVarType ta = a.VType();
    const TVarType tb = b.VType();
    if (a.IsArray() || b.IsArray()) {
        if (a.IsArray() && b.IsArray()) return CompareArrays(a.ArrayRef(), b.ArrayRef());
        return vrNotEqual;
    }
    if (ta == varNull || tb == varNull) {
        if (ta == tb) return vrEqual;
        return ta == varNull ? vrLessThan : vrGreaterThan;
    }
    if (IsInterfaceType(ta) || IsInterfaceType(tb)) {
        if ((IsInterfaceType(ta) || ta == varEmpty) && (IsInterfaceType(tb) || tb == varEmpty))
            return a.AsInterface() == b.AsInterface() ? vrEqual : vrNotEqual;
        return vrNotEqual;
    }
    if (ta == varError || tb == varError) {
        if (ta == tb) return a.AsError() == b.AsError() ? vrEqual : vrNotEqual;
        return vrNotEqual;
    }
    if (ta == varEmpty && tb == varEmpty) return vrEqual;
    const bool sa = IsStringType(ta) || (ta == varEmpty && IsStringType(tb));
    const bool sb = IsStringType(tb) || (tb == varEmpty && IsStringType(ta));
    if (sa && sb) {
        // Two narrow strings compare by their bytes; any other text pair is compared as wide code
        // units.
        if (ta == varString && tb == varString) return Order(a.AnsiRef(), b.AnsiRef());
        return Order(a.AsWideString(), b.AsWideString());
    }
    if (sa || sb) {
        // Text against a number, boolean or date: the text converts to the
        // other side's kind; text that does not convert raises.
        const Variant& text = sa ? a : b;
        const Variant& other = sa ? b : a;
        // For example, "10" against Integer 9 becomes Double 10 and ranks greater, while "True"
        // against a Boolean is read as a boolean.
        const TVarType target = other.VType() == varBoolean ? varBoolean
            : other.VType() == varDate                      ? varDate
                                                            : varDouble;
        const Variant converted = VarAsType(text, target);
        // The converted text keeps its original side, so less and greater still refer to a and b.
        return sa ? VarCompareValue(converted, other) : VarCompareValue(other, converted);
    }
    // What remains are numeric, boolean, currency, decimal and date kinds, and Empty facing one of
    // them.
    return CompareNumbers(a, b);
}

bool VarSameValue(const Variant& a, const Variant& b) { return a == b; }

Variant VarArrayCreate(std::initializer_list<std::int32_t> bounds, TVarType elementType) {
    return VarArrayCreate(std::span<const std::int32_t>(bounds.begin(), bounds.size()), elementType);
}

// Bounds come in low/high pairs, so {1, 10, 0, 2} gives two dimensions with counts 10 and 3. A
// high bound of low minus 1 gives an empty dimension, and anything lower, or a count beyond int32,
// raises. Flag bits are dropped from the element type.
Variant VarArrayCreate(std::span<const std::int32_t> bounds, TVarType elementType) {
    if (bounds.empty() || bounds.size() % 2 != 0)
        throw EVariantArrayCreateError("Error creating variant or safe array");
    std::vector<TVarArrayBound> dims;
    for (std::size_t k = 0; k < bounds.size(); k += 2) {
        const std::int64_t count = static_cast<std::int64_t>(bounds[k + 1]) - bounds[k] + 1;
        if (count < 0 || count > std::numeric_limits<std::int32_t>::max())
            throw EVariantArrayCreateError("Error creating variant or safe array");
        dims.push_back({bounds[k], static_cast<std::int32_t>(count)});
    }
    return Variant(std::make_unique<SafeArray>(dims, Base(elementType)));
}

Variant VarArrayOf(std::initializer_list<Variant> values) {
    return VarArrayOf(std::span<const Variant>(values.begin(), values.size()));
}

// Builds a zero-based one-dimensional Variant array; an empty list gives bounds {0, -1}, which
// means no elements. Values are copied straight into the storage.
Variant VarArrayOf(std::span<const Variant> values) {
    Variant result = VarArrayCreate({0, static_cast<std::int32_t>(values.size()) - 1}, varVariant);
    auto* items = static_cast<Variant*>(result.ArrayRef().Data());
    for (std::size_t k = 0; k < values.size(); ++k) items[k] = values[k];
    return result;
}

// Non-arrays give 0 dimensions here, whereas the other helpers raise EVariantInvalidArgError
// through ArrayRef.
int VarArrayDimCount(const Variant& v) { return v.IsArray() ? v.ArrayRef().DimCount() : 0; }
std::int32_t VarArrayLowBound(const Variant& v, int dim) { return v.ArrayRef().LowBound(dim); }
std::int32_t VarArrayHighBound(const Variant& v, int dim) { return v.ArrayRef().HighBound(dim); }
void* VarArrayLock(Variant& v) { return v.ArrayRef().Lock(); }
void VarArrayUnlock(Variant& v) { v.ArrayRef().Unlock(); }
void VarArrayRedim(Variant& v, std::int32_t highBound) { v.ArrayRef().Redim(highBound); }

// Returns a converted copy of the element, so changing the result does not touch the array.
Variant VarArrayGet(const Variant& v, std::initializer_list<std::int32_t> indices) {
    return v.ArrayRef().Get(std::span<const std::int32_t>(indices.begin(), indices.size()));
}

void VarArrayPut(Variant& v, const Variant& value, std::initializer_list<std::int32_t> indices) {
    v.ArrayRef().Put(std::span<const std::int32_t>(indices.begin(), indices.size()), value);
}

}  // namespace core
