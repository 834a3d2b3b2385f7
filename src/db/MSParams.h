// TMSParams and TMSParam: the ordered, named parameter collection of a
// TMSCommand.
//
// Every item wraps one ADO Parameter and keeps all of its state there (name,
// type, direction, size, precision, scale, attributes, value); the item only
// translates between the platform's field and parameter vocabulary and
// ADO's. The collection extracts colon-marked parameters from SQL text,
// reads parameter descriptions from the provider or from ADO, and pushes its
// parameters into the ADO Command before an execution, but only when it has
// changed since the last push.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Collection.h"
#include "platform/core/Sets.h"
#include "platform/core/Strings.h"
#include "platform/core/Variant.h"
#include "platform/data/FieldTypes.h"
#include "platform/data/Params.h"

namespace core {
class TStream;
}

namespace ado {
class Parameter;
class Parameters;
}  // namespace ado

namespace db {

class TMSCommand;
class TMSParams;

enum TParamAttribute { paSigned, paNullable, paLong };
using TParamAttributes = core::Set<TParamAttribute>;

//! ADO data type for a field type, as parameters are typed.
int FieldTypeToAdoType(data::TFieldType fieldType);

class TMSParam : public core::TCollectionItem {
public:
    explicit TMSParam(core::TCollection* collection);

    //! The ADO Parameter, created on first use (empty name, adEmpty, input, size 0).
    const std::shared_ptr<ado::Parameter>& AdoParameter() const;
    //! Makes `parameter` this item's ADO Parameter (readers of the provider's
    //! description do this).
    void SetAdoParameter(std::shared_ptr<ado::Parameter> parameter);
    //! The owning collection; nullptr outside one.
    TMSParams* Params() const;

    core::WideString Name() const;
    void SetName(const core::WideString& value);
    //! Read back through the ADO type table with BCD on.
    data::TFieldType DataType() const;
    void SetDataType(data::TFieldType value);
    data::TParamType ParamType() const;
    void SetParamType(data::TParamType value);
    TParamAttributes Attributes() const;
    void SetAttributes(TParamAttributes value);
    int Size() const;
    void SetSize(int value);
    std::uint8_t Precision() const;
    void SetPrecision(std::uint8_t value);
    std::uint8_t NumericScale() const;
    void SetNumericScale(std::uint8_t value);

    core::Variant Value() const;
    //! Empty or Null store Null. Otherwise an item of unknown type takes the
    //! value's type; 8-bit text for ftBlob becomes a byte array, anything
    //! else its OLE form. Text and binary types grow Size to the value's
    //! data size (a Size of 0 takes it even when it is -1). The value goes
    //! straight into the ADO Parameter and does not mark the collection
    //! modified.
    void SetValue(const core::Variant& value);

    //! From another TMSParam, a field (its type, size and value), a
    //! data::TParam, a string list (its text, as ftString) or a graphic that
    //! saves itself to a stream (core::IStreamPersist, stored as ftGraphic
    //! bytes); anything else is refused by the platform.
    void Assign(const core::TPersistent* source) override;
    using core::TPersistent::Assign;

    //! Reads `stream` from position 0 as the value of type `dataType`:
    //! 8-bit text for ftString, ftMemo and ftFixedChar, UTF-16 for
    //! ftWideString, a byte array for everything else.
    void LoadValueFromStream(core::TStream& stream, data::TFieldType dataType);

    //! The name, or the item's index when it has none.
    std::string DisplayName() const override;

protected:
    //! Into a field: the value. Into a data::TParam: name, direction, type, value.
    void AssignTo(core::TPersistent* dest) const override;

private:
    ado::Parameter& Ado() const;

    mutable std::shared_ptr<ado::Parameter> adoParameter_;
};

class TMSParams : public core::TOwnedCollection {
public:
    //! `owner` must be a TMSCommand for every ADO-facing operation.
    explicit TMSParams(core::TPersistent* owner);

    TMSParam* Items(int index) const { return static_cast<TMSParam*>(TCollection::Items(index)); }
    //! The owning command; EInvalidCast when the owner is something else.
    TMSCommand* Command() const;
    //! The ADO Command's own Parameters collection.
    std::shared_ptr<ado::Parameters> AdoParameters() const;

    //! A new ADO Parameter (Null value) of the owning command, not appended anywhere.
    std::shared_ptr<ado::Parameter> NewAdoParameter(const core::WideString& name, data::TFieldType dataType,
                                                    data::TParamType paramType, int size) const;
    //! Appends a new item.
    TMSParam* NewParam();

    //! The first item whose name matches: a leading "@" is ignored on both
    //! sides and only ASCII letters are compared without case.
    TMSParam* FindByName(std::u16string_view name) const;
    //! FindByName, or EDatabaseError "Parameter '%s' not found" naming the
    //! owning dataset (or the command).
    TMSParam* GetByName(std::u16string_view name) const;
    //! Every item of source whose name an item here has is assigned onto that item.
    void CopyValuesFrom(const TMSParams& source);

    //! `sql` with colon markers replaced by "?" (ParamParser.h); with
    //! `doCreate` the items are first cleared, then one Null item per marker
    //! is appended.
    std::string ExtractParams(std::string_view sql, bool doCreate);
    //! Replaces the items by the provider's description of the command's
    //! parameters (text commands) or ADO's (other command types); true when
    //! at least one item results.
    bool ReadParamInfo();
    //! ReadParamInfo while the command holds its connection for it.
    bool RefreshParams();
    //! Rebuilds the ADO Command's Parameters from the items, only when the
    //! collection changed since the last push.
    void PushToCommand();

    bool Modified() const { return modified_; }

    //! Collection editor columns: "Name" and "Value".
    int GetAttrCount() const override { return 2; }
    std::string GetAttr(int index) const override;
    std::string GetItemAttr(int index, int itemIndex) const override;

    void Update(core::TCollectionItem* item) override;

private:
    void ReadProviderParamInfo();
    void ReadAdoParamInfo();

    bool modified_ = false;
};

}  // namespace db
