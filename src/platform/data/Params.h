// TParam and TParams: the dataset framework's own parameter list, the form
// in which parameters travel between datasets, providers and applications.
// A parameter is a name, a field type, a direction and a value; the list is
// an ordered collection looked up by name without regard to ASCII case.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Collection.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/data/FieldTypes.h"

namespace data {

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

//! The field type a value of this variant type gets when a parameter of
//! unknown type receives it (ftUnknown for kinds without one).
TFieldType FieldTypeOfVarType(core::TVarType varType);

class TParams;

class TParam : public core::TCollectionItem {
public:
    explicit TParam(core::TCollection* collection);
    //! A parameter of its own appended to `params` with name and direction.
    TParam(TParams* params, const std::string& name, TParamType paramType);

    //! Copies name, types, sizes, value and Bound from another TParam.
    void Assign(const core::TPersistent* source) override;
    using core::TPersistent::Assign;

    //! The parameter's name in the system code page.
    const std::string& Name() const { return name_; }
    void SetName(const std::string& value);
    TFieldType DataType() const { return dataType_; }
    //! Stores the type; the value is left as it is.
    void SetDataType(TFieldType value);
    TParamType ParamType() const { return paramType_; }
    void SetParamType(TParamType value);
    int Size() const { return size_; }
    void SetSize(int value) { size_ = value; }
    int Precision() const { return precision_; }
    void SetPrecision(int value) { precision_ = value; }
    int NumericScale() const { return numericScale_; }
    void SetNumericScale(int value) { numericScale_ = value; }
    //! True once a value was given (also Null); Clear resets it.
    bool Bound() const { return bound_; }
    void SetBound(bool value) { bound_ = value; }

    const core::Variant& Value() const { return value_; }
    //! Stores the value; a parameter of unknown type takes the type of the
    //! value (FieldTypeOfVarType).
    void SetValue(const core::Variant& value);
    bool IsNull() const { return core::VarIsEmptyOrNull(value_); }
    //! No value: Empty and unbound.
    void Clear();

    // Typed access. Reading a parameter without value gives "", 0, false;
    // writing sets the matching data type first.
    std::string AsString() const;
    void SetAsString(std::string_view value);
    std::int32_t AsInteger() const;
    void SetAsInteger(std::int32_t value);
    void SetAsSmallInt(std::int16_t value);
    void SetAsWord(std::uint16_t value);
    std::int64_t AsLargeInt() const;
    void SetAsLargeInt(std::int64_t value);
    double AsFloat() const;
    void SetAsFloat(double value);
    core::Currency AsCurrency() const;
    void SetAsCurrency(core::Currency value);
    void SetAsBCD(core::Currency value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    core::TDateTime AsDateTime() const;
    void SetAsDateTime(core::TDateTime value);
    void SetAsDate(core::TDateTime value);
    void SetAsTime(core::TDateTime value);
    //! 8-bit text held as ftMemo / bytes held as ftBlob.
    void SetAsMemo(std::string_view value);
    void SetAsBlob(std::string_view bytes);

    //! The name, or the class name for a parameter without one.
    std::string DisplayName() const override;

private:
    void SetTyped(TFieldType type, core::Variant value);

    std::string name_;
    TFieldType dataType_ = ftUnknown;
    TParamType paramType_ = ptUnknown;
    int size_ = 0;
    int precision_ = 0;
    int numericScale_ = 0;
    bool bound_ = false;
    core::Variant value_;
};

class TParams : public core::TCollection {
public:
    //! `owner` (a component, when given) is named in lookup errors.
    explicit TParams(core::TPersistent* owner = nullptr);

    TParam* Items(int index) const { return static_cast<TParam*>(TCollection::Items(index)); }
    TParam* Add() { return static_cast<TParam*>(TCollection::Add()); }
    //! Appends a parameter with type, name and direction.
    TParam* CreateParam(TFieldType dataType, const std::string& name, TParamType paramType);

    //! The first parameter whose name matches ignoring ASCII case, or nullptr.
    TParam* FindParam(std::string_view name) const;
    //! FindParam, or EDatabaseError "Parameter '%s' not found".
    TParam* ParamByName(std::string_view name) const;
    //! For every parameter of source, the parameter of the same name here
    //! (if any) is assigned from it.
    void AssignValues(const TParams& source);

    core::TPersistent* GetOwner() const override { return owner_; }

private:
    core::TPersistent* owner_;
};

}  // namespace data
