/*
 * Holds named, typed parameters, each with a direction and a variant value, together with a list
 * that finds them by name. A parameter's type comes from an explicit typed setter, which also
 * marks it bound. Failing that, a parameter whose type is still unknown takes its type from the
 * variant kind of the value given to SetValue. Typed getters return a zero value when the
 * parameter holds Empty or Null. The list copies values between lists by name and reports a
 * missing name through a database error naming its owner component.
 */
#include "platform/data/Params.h"

#include "platform/core/Classes.h"
#include "platform/core/CodePage.h"
#include "platform/core/Format.h"
#include "platform/data/DataMessages.h"
#include "platform/data/DatabaseError.h"

namespace data {

// Unsigned and narrow kinds fold into a signed field type: varByte and varShortInt give
// ftSmallint, varLongWord gives ftInteger, and varUInt64 gives ftLargeint. Currency maps to ftBCD,
// not ftCurrency. Any other kind gives ftUnknown, which leaves the parameter's type unset.
TFieldType FieldTypeOfVarType(core::TVarType varType) {
    switch (varType) {
    case core::varSmallint:
    case core::varShortInt:
    case core::varByte:
        return ftSmallint;
    case core::varWord:
        return ftWord;
    case core::varInteger:
    case core::varLongWord:
        return ftInteger;
    case core::varInt64:
    case core::varUInt64:
        return ftLargeint;
    case core::varSingle:
    case core::varDouble:
        return ftFloat;
    case core::varCurrency:
        return ftBCD;
    case core::varDate:
        return ftDateTime;
    case core::varBoolean:
        return ftBoolean;
    case core::varString:
    case core::varOleStr:
        return ftString;
    default:
        return ftUnknown;
    }
}

// ---------------------------------------------------------------------------
// TParam

TParam::TParam(core::TCollection* collection) : TCollectionItem(collection) {}

TParam::TParam(TParams* params, const std::string& name, TParamType paramType) : TCollectionItem(params) {
    name_ = name;
    paramType_ = paramType;
}

void TParam::Assign(const core::TPersistent* source) {
    const auto* other = dynamic_cast<const TParam*>(source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    // Self-assignment returns early, so no change is reported.
    if (other == this) return;
    name_ = other->name_;
    dataType_ = other->dataType_;
    paramType_ = other->paramType_;
    size_ = other->size_;
    precision_ = other->precision_;
    numericScale_ = other->numericScale_;
    value_ = other->value_;
    // Bound is copied as it stands rather than recomputed from the value.
    bound_ = other->bound_;
    Changed(false);
}

void TParam::SetName(const std::string& value) {
    // Assigning the same name reports no change to the collection.
    if (value == name_) return;
    name_ = value;
    Changed(false);
}

// Neither this nor SetParamType reports a change, unlike SetName.
void TParam::SetDataType(TFieldType value) { dataType_ = value; }

void TParam::SetParamType(TParamType value) { paramType_ = value; }

void TParam::SetValue(const core::Variant& value) {
    // The type is inferred only while it is ftUnknown: a parameter typed ftString that receives an
    // integer keeps ftString.
    if (dataType_ == ftUnknown) dataType_ = FieldTypeOfVarType(value.VType());
    value_ = value;
    // Only a clear variant unbinds; an explicit Null counts as bound, so Null can be passed as a
    // real value.
    bound_ = !core::VarIsClear(value);
}

void TParam::Clear() {
    value_ = core::Variant();
    bound_ = false;
}

// Every typed setter goes through here and replaces the type outright, even when one was already
// set.
void TParam::SetTyped(TFieldType type, core::Variant value) {
    dataType_ = type;
    value_ = std::move(value);
    bound_ = true;
}

std::string TParam::AsString() const { return IsNull() ? std::string() : core::VarToStr(value_); }
void TParam::SetAsString(std::string_view value) {
    // A fixed-char parameter stays fixed-char; any other type, ftMemo included, becomes ftString.
    SetTyped(dataType_ == ftFixedChar ? ftFixedChar : ftString, core::Variant(value));
}

// Empty or Null reads as 0; other values use the variant's own conversion.
std::int32_t TParam::AsInteger() const { return IsNull() ? 0 : value_.AsInteger(); }
void TParam::SetAsInteger(std::int32_t value) { SetTyped(ftInteger, core::Variant(value)); }
void TParam::SetAsSmallInt(std::int16_t value) { SetTyped(ftSmallint, core::Variant(value)); }
void TParam::SetAsWord(std::uint16_t value) { SetTyped(ftWord, core::Variant(value)); }

std::int64_t TParam::AsLargeInt() const { return IsNull() ? 0 : value_.AsInt64(); }
void TParam::SetAsLargeInt(std::int64_t value) { SetTyped(ftLargeint, core::Variant(value)); }

double TParam::AsFloat() const { return IsNull() ? 0.0 : value_.AsDouble(); }
void TParam::SetAsFloat(double value) { SetTyped(ftFloat, core::Variant(value)); }

core::Currency TParam::AsCurrency() const { return IsNull() ? core::Currency{} : value_.AsCurrency(); }
void TParam::SetAsCurrency(core::Currency value) { SetTyped(ftCurrency, core::Variant(value)); }
void TParam::SetAsBCD(core::Currency value) { SetTyped(ftBCD, core::Variant(value)); }

bool TParam::AsBoolean() const { return IsNull() ? false : value_.AsBoolean(); }
void TParam::SetAsBoolean(bool value) { SetTyped(ftBoolean, core::Variant(value)); }

// A missing value reads as the date-time 0.0.
core::TDateTime TParam::AsDateTime() const { return IsNull() ? 0.0 : value_.AsDateTime(); }
void TParam::SetAsDateTime(core::TDateTime value) { SetTyped(ftDateTime, core::Variant::FromDateTime(value)); }
void TParam::SetAsDate(core::TDateTime value) { SetTyped(ftDate, core::Variant::FromDateTime(value)); }
void TParam::SetAsTime(core::TDateTime value) { SetTyped(ftTime, core::Variant::FromDateTime(value)); }

void TParam::SetAsMemo(std::string_view value) { SetTyped(ftMemo, core::Variant(value)); }
void TParam::SetAsBlob(std::string_view bytes) { SetTyped(ftBlob, core::Variant(bytes)); }

// Unnamed parameters fall back to the base class's display name.
std::string TParam::DisplayName() const { return name_.empty() ? TCollectionItem::DisplayName() : name_; }

// ---------------------------------------------------------------------------
// TParams

TParams::TParams(core::TPersistent* owner) : TCollection(core::ItemClassOf<TParam>()), owner_(owner) {}

TParam* TParams::CreateParam(TFieldType dataType, const std::string& name, TParamType paramType) {
    // Add creates the item inside this collection; the three setters then fill it, and of them
    // only a differing name reports a change.
    TParam* param = Add();
    param->SetName(name);
    param->SetDataType(dataType);
    param->SetParamType(paramType);
    return param;
}

TParam* TParams::FindParam(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        TParam* param = Items(i);
        // When names repeat, the first match wins.
        if (core::AnsiSameText(param->Name(), name)) return param;
    }
    return nullptr;
}

TParam* TParams::ParamByName(std::string_view name) const {
    TParam* param = FindParam(name);
    // The name is converted from the system code page to UTF-8 for the message; the owner is
    // passed only when it is a component, since otherwise the dynamic_cast gives nullptr.
    if (param == nullptr)
        DatabaseError(DataMessage::ParameterNotFound, {core::WideToUtf8(core::AnsiToWide(name))},
                      dynamic_cast<const core::TComponent*>(owner_));
    return param;
}

void TParams::AssignValues(const TParams& source) {
    for (int i = 0; i < source.Count(); ++i) {
        const TParam* from = source.Items(i);
        // Source parameters with no counterpart here are skipped and never added. Assign also
        // copies the name, so the target takes the source's spelling.
        if (TParam* to = FindParam(from->Name())) to->Assign(from);
    }
}

}  // namespace data

#include "platform/core/TypInfo.h"

namespace data {

namespace {

// The constant exists only so the registration call runs during static initialization; the names
// are listed in the order of the TParamType enumerators.
const bool paramTypeNames =
    core::RegisterEnum<TParamType>("TParamType", {"ptUnknown", "ptInput", "ptOutput", "ptInputOutput", "ptResult"});

}  // namespace

}  // namespace data
