/*
 * Validates and stores a Parameter's settings and keeps a Command's ordered Parameters collection.
 * Each setter checks its value first, and a rejected value raises adErrInvalidArgument with the
 * property left unchanged. Parameters finds, adds and deletes items by position, name or Variant.
 * Refresh hands over to the owning command.
 */
#include "platform/ado/Parameters.h"

#include "platform/ado/AdoErrors.h"
#include "platform/ado/Command.h"
#include "platform/core/Exceptions.h"

namespace ado {

namespace {

constexpr const char* kParameterSource = "ADODB.Parameter";
constexpr const char* kParametersSource = "ADODB.Parameters";

[[noreturn]] void InvalidArgument(const char* source) { RaiseAdoError(AdoError::InvalidArgument, source); }

[[noreturn]] void NotFound() { RaiseAdoError(AdoError::ItemNotFound, kParametersSource); }

// Only the DataTypeEnum values listed here are accepted; any other number fails SetType.
bool KnownType(int t) {
    switch (t) {
    case adEmpty:
    case adSmallInt:
    case adInteger:
    case adSingle:
    case adDouble:
    case adCurrency:
    case adDate:
    case adBSTR:
    case adIDispatch:
    case adError:
    case adBoolean:
    case adVariant:
    case adIUnknown:
    case adDecimal:
    case adTinyInt:
    case adUnsignedTinyInt:
    case adUnsignedSmallInt:
    case adUnsignedInt:
    case adBigInt:
    case adUnsignedBigInt:
    case adFileTime:
    case adGUID:
    case adBinary:
    case adChar:
    case adWChar:
    case adNumeric:
    case adUserDefined:
    case adDBDate:
    case adDBTime:
    case adDBTimeStamp:
    case adChapter:
    case adDBFileTime:
    case adPropVariant:
    case adVarNumeric:
    case adVarChar:
    case adLongVarChar:
    case adVarWChar:
    case adLongVarWChar:
    case adVarBinary:
    case adLongVarBinary:
        return true;
    default:
        return false;
    }
}

// ASCII letters without case; everything else as it is.
bool SameName(const core::WideString& a, const core::WideString& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

}  // namespace

void Parameter::SetType(int value) {
    if (!KnownType(value)) InvalidArgument(kParameterSource);
    type_ = value;
}

void Parameter::SetDirection(int value) {
    if (value < adParamUnknown || value > adParamReturnValue) InvalidArgument(kParameterSource);
    direction_ = value;
}

void Parameter::SetSize(std::int64_t value) {
    // -1 is allowed as the no-limit mark; -2 and below raise.
    if (value < -1) InvalidArgument(kParameterSource);
    size_ = value;
}

void Parameter::SetPrecision(int value) {
    // Precision and scale share the range 0 to 255.
    if (value < 0 || value > 255) InvalidArgument(kParameterSource);
    precision_ = value;
}

void Parameter::SetNumericScale(int value) {
    if (value < 0 || value > 255) InvalidArgument(kParameterSource);
    numericScale_ = value;
}

void Parameter::SetAttributes(int value) {
    // Any bit outside the three allowed raises. 0, or a combination such as adParamSigned |
    // adParamNullable, passes.
    if ((value & ~(adParamSigned | adParamNullable | adParamLong)) != 0) InvalidArgument(kParameterSource);
    attributes_ = value;
}

// No check here: any Variant is stored.
void Parameter::SetValue(const core::Variant& value) { value_ = core::VarToOleVariant(value); }

std::shared_ptr<Parameter> Parameters::Item(int index) const {
    if (index < 0 || index >= Count()) NotFound();
    return items_[static_cast<std::size_t>(index)];
}

// Gives the position of the first item whose name matches, or -1. Item and Delete by name both
// rely on it, so with duplicate names they reach the first.
int Parameters::IndexOf(const core::WideString& name) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (SameName(items_[i]->Name(), name)) return static_cast<int>(i);
    return -1;
}

std::shared_ptr<Parameter> Parameters::Item(const core::WideString& name) const {
    const int i = IndexOf(name);
    if (i < 0) NotFound();
    return items_[static_cast<std::size_t>(i)];
}

std::shared_ptr<Parameter> Parameters::Item(const core::Variant& index) const {
    if (core::VarIsStr(index)) return Item(index.AsWideString());
    // A float index goes through AsInteger; any kind that is neither text nor number raises
    // adErrItemNotFound.
    if (!core::VarIsOrdinal(index) && !core::VarIsFloat(index)) NotFound();
    return Item(index.AsInteger());
}

void Parameters::Append(std::shared_ptr<Parameter> parameter) {
    if (!parameter) InvalidArgument(kParametersSource);
    for (const auto& p : items_) {
        // This compares the object's identity, not its name, so two distinct Parameters with the
        // same name may both be appended.
        if (p == parameter) RaiseAdoError(AdoError::AlreadyInCollection, kParametersSource);
    }
    items_.push_back(std::move(parameter));
}

void Parameters::Delete(int index) {
    if (index < 0 || index >= Count()) NotFound();
    // Later items move down one position.
    items_.erase(items_.begin() + index);
}

void Parameters::Delete(const core::WideString& name) {
    const int i = IndexOf(name);
    if (i < 0) NotFound();
    items_.erase(items_.begin() + i);
}

void Parameters::Delete(const core::Variant& index) {
    if (core::VarIsStr(index)) return Delete(index.AsWideString());
    if (!core::VarIsOrdinal(index) && !core::VarIsFloat(index)) NotFound();
    Delete(index.AsInteger());
}

void Parameters::Refresh() {
    // command_ is null when no command owns the collection, and then Refresh raises
    // adErrObjectClosed.
    if (command_ == nullptr) RaiseAdoError(AdoError::ObjectClosed, kParametersSource);
    command_->RefreshParameters();
}

}  // namespace ado
