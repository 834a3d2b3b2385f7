// Variant: the platform's self-describing value, standing in for both
// Variant and OleVariant. Type codes are the OLE ones.
//
// Layout follows the OLE VARIANT: 16 bytes, the type code first; a decimal
// uses the bytes after the type code as OLE's DECIMAL does. Scalars (numbers,
// Currency, dates, decimals, booleans, errors) live inline and never
// allocate; strings, arrays and interface references live on the heap.
//
// Value semantics: copying a Variant copies its string or array (arrays deep,
// the copy is unlocked); interface references are shared.
//
// Conversions follow the platform's rules:
//  - to integers: doubles, currency and decimals round half to even; out of
//    range raises EVariantOverflowError; booleans are -1 / 0; Empty is 0;
//    strings parse as integer, else as float (FormatSettings) and round.
//  - Null converts to nothing but text ("" for VarToStr) and raises
//    EVariantTypeCastError otherwise, as do interfaces and arrays.
//  - the failure message is "Could not convert variant of type (%s) into
//    type (%s)" with the platform's type names (VarTypeAsText).
//  - to text: numbers by FloatToStr/IntToStr/CurrToStr, dates by
//    DateTimeToStr, booleans "True"/"False", all with FormatSettings().
// varByRef is not a storable kind here; its constant exists for masks only.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Decimal.h"
#include "platform/core/IInterface.h"
#include "platform/core/Strings.h"

namespace core {

using TVarType = std::uint16_t;

inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varDispatch = 0x0009;
inline constexpr TVarType varError = 0x000A;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varUnknown = 0x000D;
inline constexpr TVarType varDecimal = 0x000E;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varUInt64 = 0x0015;
inline constexpr TVarType varString = 0x0100;
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;
inline constexpr TVarType varByRef = 0x4000;

//! The error code of EmptyParam (DISP_E_PARAMNOTFOUND).
inline constexpr std::int32_t kParamNotFound = static_cast<std::int32_t>(0x80020004u);

enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

//! One dimension of a safe array.
struct TVarArrayBound {
    std::int32_t lowBound = 0;
    std::int32_t elementCount = 0;
};

class SafeArray;

class Variant {
public:
    Variant() noexcept = default;
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept { TakeFrom(other); }
    Variant& operator=(const Variant& other);
    //! Inline while this Variant owns nothing to release (the usual case
    //! of a value read into an empty or numeric one).
    Variant& operator=(Variant&& other) {
        if (this == &other) return *this;
        if (OwnsPayload()) return MoveAssignOwning(other);
        TakeFrom(other);
        return *this;
    }
    //! Numbers, dates, Empty and Null own nothing: nothing to call.
    ~Variant() {
        if (OwnsPayload()) Destroy();
    }

    //! Integers map by size and signedness: int8 varShortInt, uint8 varByte,
    //! int16 varSmallint, uint16 varWord, int32 varInteger, uint32
    //! varLongWord, int64 varInt64, uint64 varUInt64.
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t> &&
             !std::same_as<T, char32_t> && !std::same_as<T, wchar_t> && !std::same_as<T, char8_t>) Variant(T v)
    noexcept {
        if constexpr (std::is_signed_v<T>) {
            vt_ = sizeof(T) == 1 ? varShortInt : sizeof(T) == 2 ? varSmallint : sizeof(T) == 4 ? varInteger : varInt64;
            p_.i64 = static_cast<std::int64_t>(v);
        } else {
            vt_ = sizeof(T) == 1 ? varByte : sizeof(T) == 2 ? varWord : sizeof(T) == 4 ? varLongWord : varUInt64;
            p_.u64 = static_cast<std::uint64_t>(v);
        }
    }
    template <std::same_as<bool> T>
    Variant(T v) noexcept : vt_(varBoolean) {
        p_.b = v;
    }
    Variant(float v) noexcept : vt_(varSingle) { p_.f = v; }
    Variant(double v) noexcept : vt_(varDouble) { p_.d = v; }
    Variant(Currency v) noexcept : vt_(varCurrency) { p_.i64 = v.value; }
    Variant(const Decimal& v) noexcept;
    //! 8-bit text in the system code page (varString).
    Variant(const char* v);
    Variant(std::string_view v);
    Variant(const std::string& v);
    Variant(std::string&& v);
    //! UTF-16 text (varOleStr).
    Variant(const char16_t* v);
    Variant(std::u16string_view v);
    Variant(const std::u16string& v);
    Variant(std::u16string&& v);
    //! An interface reference (varUnknown); a null pointer gives varUnknown nil.
    Variant(std::shared_ptr<IInterface> v);
    //! Takes ownership of an array (varArray | element type).
    explicit Variant(std::unique_ptr<SafeArray> array);

    static Variant Null() noexcept;
    static Variant FromDateTime(TDateTime value) noexcept;
    static Variant FromError(std::int32_t scode) noexcept;
    static Variant FromDispatch(std::shared_ptr<IInterface> v);
    //! UTF-16 text (varOleStr) from Latin-1 bytes: each byte is the
    //! character of the same number.
    static Variant FromLatin1(std::string_view bytes);

    TVarType VType() const noexcept { return vt_; }
    bool IsEmpty() const noexcept { return vt_ == varEmpty; }
    bool IsNull() const noexcept { return vt_ == varNull; }
    bool IsArray() const noexcept { return (vt_ & varArray) != 0; }

    //! Resets to Empty. Raises EVariantArrayLockedError for a locked array.
    void Clear() {
        if (OwnsPayload()) {
            ClearOwning();
            return;
        }
        ResetToEmpty();
    }

    // Conversions (platform rules, see the top of this file).
    std::int32_t AsInteger() const;
    std::int64_t AsInt64() const;
    std::uint64_t AsUInt64() const;
    double AsDouble() const { return vt_ == varDouble ? p_.d : ConvertToDouble(); }
    bool AsBoolean() const;
    Currency AsCurrency() const;
    TDateTime AsDateTime() const;
    Decimal AsDecimal() const;
    AnsiString AsString() const;  //!< Null gives ""
    WideString AsWideString() const;  //!< Null gives u""
    //! The interface held (nullptr for a nil reference or for Empty);
    //! other kinds raise EVariantTypeCastError.
    std::shared_ptr<IInterface> AsInterface() const;
    std::int32_t AsError() const;  //!< varError only

    // Direct access to the stored payload; only for the matching kind.
    AnsiString& AnsiRef();  //!< varString: the bytes, mutable in place
    const AnsiString& AnsiRef() const;
    WideString& WideRef();  //!< varOleStr
    const WideString& WideRef() const;
    SafeArray& ArrayRef();  //!< any varArray kind
    const SafeArray& ArrayRef() const;

    //! Same type and same value with the comparison rules of VarCompareValue
    //! (Null equals Null; Empty equals 0 and ""; "10" equals 10). Arrays are
    //! equal when element type, bounds and every element are equal;
    //! interfaces when they are the same object.
    friend bool operator==(const Variant& a, const Variant& b);

private:
    friend class SafeArray;
    bool OwnsPayload() const noexcept {
        return IsArray() || vt_ == varString || vt_ == varOleStr || vt_ == varUnknown || vt_ == varDispatch;
    }
    void Destroy() noexcept;
    //! Empty, without releasing anything held.
    void ResetToEmpty() noexcept {
        vt_ = varEmpty;
        decScale_ = 0;
        decNegative_ = 0;
        decHi32_ = 0;
        p_.i64 = 0;
    }
    void CopyFrom(const Variant& other);
    //! Takes `other`'s payload as it is and leaves it Empty; this one must own nothing.
    void TakeFrom(Variant& other) noexcept {
        vt_ = other.vt_;
        decScale_ = other.decScale_;
        decNegative_ = other.decNegative_;
        decHi32_ = other.decHi32_;
        p_ = other.p_;
        other.ResetToEmpty();
    }
    Variant& MoveAssignOwning(Variant& other);
    void ClearOwning();
    double ConvertToDouble() const;
    [[noreturn]] void CastError(TVarType target) const;

    std::uint16_t vt_ = varEmpty;
    std::uint8_t decScale_ = 0;  // varDecimal only
    std::uint8_t decNegative_ = 0;
    std::uint32_t decHi32_ = 0;
    union Payload {
        std::int64_t i64;
        std::uint64_t u64;
        double d;
        float f;
        bool b;
        std::int32_t scode;
        AnsiString* astr;
        WideString* wstr;
        SafeArray* array;
        std::shared_ptr<IInterface>* intf;
    } p_{.i64 = 0};
};

static_assert(sizeof(Variant) == 16, "Variant keeps the OLE VARIANT's size");

//! A multi-dimensional array with per-dimension bounds and a fixed element
//! type, as an OLE safe array. Elements of numeric kinds (varSmallint,
//! varInteger, varSingle, varDouble, varCurrency, varDate, varError,
//! varBoolean as 16-bit 0/-1, varShortInt, varByte, varWord, varLongWord,
//! varInt64, varUInt64) are stored packed in their native size; elements of
//! varVariant, varOleStr, varDecimal, varUnknown and varDispatch are stored
//! as Variant. Elements are laid out with the first index varying fastest.
class SafeArray {
public:
    //! Raises EVariantArrayCreateError for an unsupported element type (also
    //! varString, which safe arrays cannot hold), no dimensions or a negative
    //! element count.
    SafeArray(std::span<const TVarArrayBound> bounds, TVarType elementType);
    SafeArray(const SafeArray& other);  //!< deep copy, unlocked
    SafeArray& operator=(const SafeArray&) = delete;
    ~SafeArray();

    TVarType ElementType() const noexcept { return elementType_; }
    int DimCount() const noexcept { return static_cast<int>(bounds_.size()); }
    //! Dimensions count from 1; a bad dimension raises EVariantInvalidArgError.
    std::int32_t LowBound(int dim) const;
    std::int32_t HighBound(int dim) const;
    std::size_t ElementCount() const noexcept { return count_; }
    //! Bytes per element (sizeof(Variant) for Variant-stored kinds).
    std::size_t ElementSize() const noexcept { return elementSize_; }
    bool StoresVariants() const noexcept { return !packed_; }

    //! Raw element storage; valid until the array is resized or destroyed,
    //! which the lock prevents. Lock/Unlock nest.
    void* Lock() noexcept;
    //! Raises EVariantUnexpectedError when the array is not locked.
    void Unlock();
    int LockCount() const noexcept { return locks_; }
    //! Raw element storage without taking a lock.
    void* Data() noexcept;
    const void* Data() const noexcept;

    //! One index per dimension; out of bounds raises EVariantBadIndexError.
    Variant Get(std::span<const std::int32_t> indices) const;
    //! Converts the value to the element type first (platform rules).
    void Put(std::span<const std::int32_t> indices, const Variant& value);

    //! New high bound of the last dimension, keeping existing elements.
    //! Raises EVariantArrayLockedError while locked.
    void Redim(std::int32_t highBound);

private:
    std::size_t Offset(std::span<const std::int32_t> indices) const;
    Variant GetAt(std::size_t offset) const;
    void PutAt(std::size_t offset, const Variant& value);

    std::vector<TVarArrayBound> bounds_;
    TVarType elementType_;
    bool packed_ = true;
    std::size_t elementSize_ = 0;
    std::size_t count_ = 0;
    std::vector<unsigned char> bytes_;  // packed kinds
    std::vector<Variant> variants_;  // Variant-stored kinds
    int locks_ = 0;
};

// ---- the platform's free functions --------------------------------------

inline Variant Null() noexcept { return Variant::Null(); }
inline Variant Unassigned() noexcept { return Variant(); }
//! The missing-optional-argument value (varError, DISP_E_PARAMNOTFOUND).
inline Variant EmptyParam() noexcept { return Variant::FromError(kParamNotFound); }
inline Variant VarFromDateTime(TDateTime value) noexcept { return Variant::FromDateTime(value); }

inline TVarType VarType(const Variant& v) noexcept { return v.VType(); }
inline bool VarIsNull(const Variant& v) noexcept { return v.IsNull(); }
inline bool VarIsEmpty(const Variant& v) noexcept { return v.IsEmpty(); }
//! Empty, or an interface variant holding no object.
bool VarIsClear(const Variant& v) noexcept;
bool VarIsArray(const Variant& v) noexcept;
//! varOleStr or varString.
bool VarIsStr(const Variant& v) noexcept;
//! Integer kinds and float kinds (varCurrency, varDecimal included).
bool VarIsNumeric(const Variant& v) noexcept;
bool VarIsOrdinal(const Variant& v) noexcept;
//! The integer kinds, varShortInt to varUInt64 (varBoolean is not one).
bool VarTypeIsInteger(TVarType type) noexcept;
bool VarIsFloat(const Variant& v) noexcept;
//! Null or Empty.
inline bool VarIsEmptyOrNull(const Variant& v) noexcept { return v.IsEmpty() || v.IsNull(); }

//! The platform's type name: "Empty", "Null", "Integer", "OleStr", "String",
//! ...; arrays read "Array Byte"; unknown codes as "$XXXX".
std::string VarTypeAsText(TVarType vt);

AnsiString VarToStr(const Variant& v);
AnsiString VarToStrDef(const Variant& v, std::string_view fallback);
WideString VarToWideStr(const Variant& v);
TDateTime VarToDateTime(const Variant& v);

//! Converts to the given type (scalar kinds, varOleStr, varString, Empty,
//! Null, varVariant = unchanged); arrays convert element by element when
//! `vt` is an array type. Raises EVariantTypeCastError / EVariantOverflowError.
Variant VarAsType(const Variant& v, TVarType vt);
//! varString becomes varOleStr (also inside varVariant arrays); the form ADO takes.
Variant VarToOleVariant(const Variant& v);

//! Relationship of two values: numbers numerically across kinds, strings
//! byte-wise (wide strings by code unit), a string against a number as
//! numbers, booleans as -1/0, dates as numbers. Null equals Null and is less
//! than anything else; Empty compares as 0 or "". Values that cannot be
//! compared (arrays, interfaces against anything but themselves) give
//! vrNotEqual.
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);
bool VarSameValue(const Variant& a, const Variant& b);

//! Creates an array: bounds are low/high pairs, one pair per dimension
//! ({0, 9} is ten elements; {1, 3, 0, 1} is 3 x 2). Elements start zero, or
//! Empty for Variant-stored kinds.
Variant VarArrayCreate(std::initializer_list<std::int32_t> bounds, TVarType elementType);
Variant VarArrayCreate(std::span<const std::int32_t> bounds, TVarType elementType);
//! A one-dimensional varVariant array, bounds 0..n-1.
Variant VarArrayOf(std::initializer_list<Variant> values);
Variant VarArrayOf(std::span<const Variant> values);
//! 0 for a value that is not an array.
int VarArrayDimCount(const Variant& v);
//! The rest raise EVariantInvalidArgError when v is not an array.
std::int32_t VarArrayLowBound(const Variant& v, int dim);
std::int32_t VarArrayHighBound(const Variant& v, int dim);
void* VarArrayLock(Variant& v);
void VarArrayUnlock(Variant& v);
void VarArrayRedim(Variant& v, std::int32_t highBound);
Variant VarArrayGet(const Variant& v, std::initializer_list<std::int32_t> indices);
void VarArrayPut(Variant& v, const Variant& value, std::initializer_list<std::int32_t> indices);

}  // namespace core
