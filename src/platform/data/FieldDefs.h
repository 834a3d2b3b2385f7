// TFieldDef and TFieldDefs: the description of a dataset's columns as the
// data source reports them (name, type, size, precision, attributes and the
// column number), from which default fields are created.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Collection.h"
#include "platform/data/FieldTypes.h"

namespace data {

class TDataSet;
class TField;
class TFieldDefs;

class TFieldDef : public core::TCollectionItem {
public:
    explicit TFieldDef(core::TCollection* collection);
    //! Appended to `owner` with every property given; FieldNo is the number
    //! given, or the position plus one when 0.
    TFieldDef(TFieldDefs* owner, const std::string& name, TFieldType dataType, int size, bool required, int fieldNo);

    void Assign(const core::TPersistent* source) override;
    using core::TPersistent::Assign;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& value);
    std::string DisplayName() const override { return name_; }
    TFieldType DataType() const { return dataType_; }
    //! Also sets the size a type fixes (ftGuid 38) and clears it for types
    //! without one.
    void SetDataType(TFieldType value);
    int Size() const { return size_; }
    void SetSize(int value);
    int Precision() const { return precision_; }
    void SetPrecision(int value);
    TFieldAttributes Attributes() const { return attributes_; }
    void SetAttributes(TFieldAttributes value);
    //! faRequired in Attributes.
    bool Required() const { return attributes_.Contains(faRequired); }
    void SetRequired(bool value);
    //! The column number in the data source, 1-based.
    int FieldNo() const { return fieldNo_; }
    void SetFieldNo(int value) { fieldNo_ = value; }
    bool InternalCalcField() const { return internalCalc_; }
    void SetInternalCalcField(bool value) { internalCalc_ = value; }

    //! Creates the field of the class that fits DataType, owned by `owner`,
    //! attached to the definitions' dataset, named fieldName (the
    //! definition's name when empty), with size, required, read-only and
    //! visibility from the definition. checkName: refuse a name the dataset
    //! already has ("Duplicate field name '%s'").
    TField* CreateField(core::TComponent* owner, const std::string& fieldName = std::string(),
                        bool checkName = true) const;

    TFieldDefs* FieldDefs() const;

private:
    std::string name_;
    TFieldType dataType_ = ftUnknown;
    int size_ = 0;
    int precision_ = 0;
    TFieldAttributes attributes_;
    int fieldNo_ = 0;
    bool internalCalc_ = false;
};

class TFieldDefs : public core::TOwnedCollection {
public:
    explicit TFieldDefs(TDataSet* dataSet);

    TFieldDef* Items(int index) const { return static_cast<TFieldDef*>(TCollection::Items(index)); }
    TFieldDef* AddFieldDef() { return static_cast<TFieldDef*>(TCollection::Add()); }
    //! A new definition; FieldNo is its position plus one.
    TFieldDef* Add(const std::string& name, TFieldType dataType, int size = 0, bool required = false);

    //! Position of the definition with that name (ASCII case ignored), or -1.
    int IndexOf(std::string_view name) const;
    TFieldDef* FindDef(std::string_view name) const;
    //! FindDef, or "Field '%s' not found" naming the dataset.
    TFieldDef* Find(std::string_view name) const;

    //! Asks the dataset to fill the definitions unless they are up to date.
    void Update();
    bool Updated() const { return updated_; }
    void SetUpdated(bool value) { updated_ = value; }
    //! Whether default fields are also made for faHiddenCol columns (false).
    bool HiddenFields() const { return hiddenFields_; }
    void SetHiddenFields(bool value) { hiddenFields_ = value; }

    TDataSet* DataSet() const { return dataSet_; }

protected:
    //! Any change to the list makes it no longer "updated".
    void Update(core::TCollectionItem* item) override;

private:
    TDataSet* dataSet_;
    bool updated_ = false;
    bool hiddenFields_ = false;
};

}  // namespace data
