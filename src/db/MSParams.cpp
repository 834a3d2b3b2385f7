/*
 * Wraps ADO parameters as collection items and keeps them in step with a TMSCommand. Each TMSParam
 * lazily owns one ADO Parameter, and every property reads from or writes to it. Each setter calls
 * Changed, so the collection's Update marks it modified, and PushToCommand later rebuilds the
 * command's ADO Parameters from the items in order. Items come from parsing SQL markers
 * (ExtractParams), from the provider's description of a text command, or from ADO's own Refresh of
 * the command. The collection's owner must be a TMSCommand, because creating any ADO parameter
 * goes through its command.
 */
#include "db/MSParams.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "db/AdoHelpers.h"
#include "db/AdoValues.h"
#include "db/DbMessages.h"
#include "db/MSCommand.h"
#include "db/ParamParser.h"
#include "platform/ado/Command.h"
#include "platform/ado/Parameters.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/StringList.h"
#include "platform/core/Streams.h"
#include "platform/data/DataMessages.h"
#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Fields.h"

namespace db {

using data::TFieldType;

// DataType reads the ADO type back through AdoTypeToFieldType, so a field type that shares an ADO
// type with others need not read back as it was set; for example, ftFloat and ftCurrency both
// become adDouble.
int FieldTypeToAdoType(TFieldType fieldType) {
    switch (fieldType) {
    case data::ftString:
        return ado::adVarChar;
    case data::ftSmallint:
        return ado::adSmallInt;
    case data::ftInteger:
    case data::ftAutoInc:
        return ado::adInteger;
    case data::ftWord:
        return ado::adUnsignedSmallInt;
    case data::ftBoolean:
        return ado::adBoolean;
    case data::ftFloat:
    case data::ftCurrency:
        return ado::adDouble;
    case data::ftBCD:
        return ado::adCurrency;
    case data::ftDate:
    case data::ftTime:
    case data::ftDateTime:
        return ado::adDate;
    case data::ftBytes:
        return ado::adBinary;
    case data::ftVarBytes:
        return ado::adVarBinary;
    case data::ftBlob:
    case data::ftGraphic:
    case data::ftFmtMemo:
    case data::ftParadoxOle:
    case data::ftDBaseOle:
    case data::ftTypedBinary:
        return ado::adLongVarBinary;
    case data::ftMemo:
        return ado::adLongVarChar;
    case data::ftFixedChar:
    case data::ftWideString:
        return ado::adChar;
    case data::ftLargeint:
        return ado::adBigInt;
    case data::ftVariant:
        return ado::adVariant;
    case data::ftInterface:
        return ado::adIUnknown;
    case data::ftIDispatch:
        return ado::adIDispatch;
    case data::ftGuid:
        return ado::adGUID;
    // The two types newer than the rest of the table get their nearest ADO kin.
    case data::ftTimeStamp:
        return ado::adDBTimeStamp;
    case data::ftFMTBcd:
        return ado::adNumeric;
    default:
        return ado::adEmpty;  // ftUnknown, ftCursor, ftADT, ftArray, ftReference, ftDataSet, ftOra*
    }
}

namespace {

//! The field type an item of unknown type takes from its first value.
TFieldType ParamTypeOfVarType(core::TVarType varType) {
    // varByte widens to ftSmallint and varOleStr joins varString as ftString; any other variant
    // type returns ftUnknown, which leaves the item untyped.
    switch (varType) {
    case core::varSmallint:
    case core::varByte:
        return data::ftSmallint;
    case core::varInteger:
        return data::ftInteger;
    case core::varSingle:
    case core::varDouble:
        return data::ftFloat;
    case core::varCurrency:
        return data::ftBCD;
    case core::varDate:
        return data::ftDateTime;
    case core::varOleStr:
    case core::varString:
        return data::ftString;
    case core::varBoolean:
        return data::ftBoolean;
    default:
        return data::ftUnknown;
    }
}

//! Types whose Size follows the data size of the values they get.
bool IsSizedType(TFieldType type) {
    // ftUnknown counts as sized, so an item that stays untyped after SetValue still has its Size
    // grown to fit the value.
    switch (type) {
    case data::ftUnknown:
    case data::ftString:
    case data::ftBytes:
    case data::ftVarBytes:
    case data::ftBlob:
    case data::ftMemo:
    case data::ftFixedChar:
    case data::ftWideString:
        return true;
    default:
        return false;
    }
}

//! Direction of a parameter created by NewAdoParameter: "unknown" is sent as input.
int NewParameterDirection(data::TParamType paramType) {
    switch (paramType) {
    case data::ptOutput:
        return ado::adParamOutput;
    case data::ptInputOutput:
        return ado::adParamInputOutput;
    case data::ptResult:
        return ado::adParamReturnValue;
    default:
        return ado::adParamInput;
    }
}

// The position in this array is the TParamAttribute ordinal (paSigned, paNullable, paLong, as
// registered below), which is how Attributes and SetAttributes translate between the set and the
// ADO bit mask.
constexpr std::array<int, 3> ParamAttributeValues{ado::adParamSigned, ado::adParamNullable, ado::adParamLong};

//! Names as FindByName compares them: system code page, one leading "@"
//! dropped, ASCII letters upper-cased.
std::string ComparableName(std::u16string_view name) {
    std::string text = core::WideToAnsi(name);
    // Only one leading "@" is dropped: "@id" and "ID" compare equal, but "@@x" compares as "@X".
    if (!text.empty() && text.front() == '@') text.erase(0, 1);
    return core::AnsiUpperCase(text);
}

// The ADO size is 64-bit; a value above INT_MAX reads as INT_MAX and one below INT_MIN reads as
// INT_MIN.
int ClampToInt(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX)); }

}  // namespace

// ---------------------------------------------------------------------------
// TMSParam

TMSParam::TMSParam(core::TCollection* collection) : TCollectionItem(collection) {}

TMSParams* TMSParam::Params() const { return dynamic_cast<TMSParams*>(Collection()); }

ado::Parameter& TMSParam::Ado() const {
    // The ADO parameter is created on first access by any property. An item outside a TMSParams
    // raises an invalid cast, and the owner must be a TMSCommand for NewAdoParameter to succeed.
    if (!adoParameter_) {
        const TMSParams* params = Params();
        if (params == nullptr) RaiseInvalidCast();
        adoParameter_ = params->NewAdoParameter(u"", data::ftUnknown, data::ptInput, 0);
    }
    return *adoParameter_;
}

const std::shared_ptr<ado::Parameter>& TMSParam::AdoParameter() const {
    // Calling Ado() first means the returned pointer is never empty.
    Ado();
    return adoParameter_;
}

void TMSParam::SetAdoParameter(std::shared_ptr<ado::Parameter> parameter) {
    adoParameter_ = std::move(parameter);
    // Replaces the item's ADO parameter outright, and with it every property value; the old object
    // is only released here.
    Changed(false);
}

core::WideString TMSParam::Name() const { return Ado().Name(); }

void TMSParam::SetName(const core::WideString& value) {
    Ado().SetName(value);
    Changed(false);
}

TFieldType TMSParam::DataType() const { return AdoTypeToFieldType(Ado().Type(), true); }

void TMSParam::SetDataType(TFieldType value) {
    Ado().SetType(FieldTypeToAdoType(value));
    Changed(false);
}

data::TParamType TMSParam::ParamType() const {
    const int direction = Ado().Direction();
    // The ADO direction number is taken as the TParamType ordinal when it falls between ptUnknown
    // and ptResult; any other number reads as ptUnknown.
    return direction >= data::ptUnknown && direction <= data::ptResult ? static_cast<data::TParamType>(direction)
                                                                       : data::ptUnknown;
}

void TMSParam::SetParamType(data::TParamType value) {
    Ado().SetDirection(static_cast<int>(value));
    Changed(false);
}

TParamAttributes TMSParam::Attributes() const {
    // For example, a mask holding only adParamNullable yields the set {paNullable}; bits outside
    // the three listed values are ignored.
    const int bits = Ado().Attributes();
    TParamAttributes result;
    for (std::size_t i = 0; i < ParamAttributeValues.size(); ++i)
        if (bits & ParamAttributeValues[i]) result += static_cast<TParamAttribute>(i);
    return result;
}

void TMSParam::SetAttributes(TParamAttributes value) {
    int bits = 0;
    for (std::size_t i = 0; i < ParamAttributeValues.size(); ++i)
        if (value.Contains(static_cast<TParamAttribute>(i))) bits += ParamAttributeValues[i];
    Ado().SetAttributes(bits);
    Changed(false);
}

int TMSParam::Size() const { return ClampToInt(Ado().Size()); }

void TMSParam::SetSize(int value) {
    Ado().SetSize(value);
    Changed(false);
}

std::uint8_t TMSParam::Precision() const { return static_cast<std::uint8_t>(Ado().Precision()); }

void TMSParam::SetPrecision(std::uint8_t value) {
    Ado().SetPrecision(value);
    Changed(false);
}

std::uint8_t TMSParam::NumericScale() const { return static_cast<std::uint8_t>(Ado().NumericScale()); }

void TMSParam::SetNumericScale(std::uint8_t value) {
    Ado().SetNumericScale(value);
    Changed(false);
}

core::Variant TMSParam::Value() const { return Ado().Value(); }

void TMSParam::SetValue(const core::Variant& value) {
    core::Variant stored;
    // Both Empty and Null are stored as Null and leave DataType unchanged.
    if (core::VarIsEmptyOrNull(value)) {
        stored = core::Null();
    } else {
        // An untyped item takes its type from the first non-null value, for example a double gives
        // ftFloat; a type that is already set is never changed here.
        if (DataType() == data::ftUnknown) SetDataType(ParamTypeOfVarType(value.VType()));
        // For blob items, an ANSI string is stored as its raw bytes rather than as a string
        // variant.
        if (DataType() == data::ftBlob && value.VType() == core::varString)
            stored = StringToByteArray(value.AnsiRef());
        else
            stored = core::VarToOleVariant(value);
    }
    if (IsSizedType(DataType())) {
        const int needed = VariantDataSize(stored);
        const int size = Size();
        // Size only grows: with Size 10 and a value needing 4 it stays 10, while with Size 0 or 3
        // it becomes 4.
        if (size == 0 || size < needed) SetSize(needed);
    }
    // The value is written after the type and size adjustments so that ADO receives it with the
    // final settings.
    Ado().SetValue(stored);
}

void TMSParam::Assign(const core::TPersistent* source) {
    if (const auto* param = dynamic_cast<const TMSParam*>(source)) {
        if (param == this) return;
        SetAttributes(param->Attributes());
        // An untyped source keeps this item's current type instead of resetting it to unknown.
        if (param->DataType() != data::ftUnknown) SetDataType(param->DataType());
        SetParamType(param->ParamType());
        SetName(param->Name());
        SetNumericScale(param->NumericScale());
        SetPrecision(param->Precision());
        SetSize(param->Size());
        // Size is copied before the value, so SetValue grows it only when the value needs more
        // room.
        SetValue(param->Value());
        return;
    }
    if (const auto* field = dynamic_cast<const data::TField*>(source)) {
        SetDataType(field->DataType());
        SetSize(field->Size());
        SetValue(field->Value());
        return;
    }
    if (const auto* param = dynamic_cast<const data::TParam*>(source)) {
        // An unknown direction from a TParam is stored as input.
        SetParamType(param->ParamType() == data::ptUnknown ? data::ptInput : param->ParamType());
        SetName(core::AnsiToWide(param->Name()));
        SetAttributes({});
        SetNumericScale(0);
        SetPrecision(0);
        SetSize(0);
        SetValue(param->Value());
        // The TParam's type applies only if SetValue could not infer one from the value, for
        // example when the value is Null.
        if (DataType() == data::ftUnknown) SetDataType(param->DataType());
        return;
    }
    if (const auto* strings = dynamic_cast<const core::TStrings*>(source)) {
        SetValue(core::Variant(strings->Text()));
        // The text value has already typed an untyped item; setting ftString afterwards also
        // retypes an item that had another type.
        SetDataType(data::ftString);
        return;
    }
    if (const auto* graphic = dynamic_cast<const core::IStreamPersist*>(source)) {
        // Saving does not change the graphic; the interface just is not const.
        core::TMemoryStream stream;
        // The graphic is saved to memory and then loaded as an ftGraphic value, which is stored as
        // a byte array.
        const_cast<core::IStreamPersist*>(graphic)->SaveToStream(stream);
        LoadValueFromStream(stream, data::ftGraphic);
        return;
    }
    TPersistent::Assign(source);
}

void TMSParam::AssignTo(core::TPersistent* dest) const {
    if (auto* field = dynamic_cast<data::TField*>(dest)) {
        // Only the value goes to a field; its type and size are left as they are.
        field->SetValue(Value());
        return;
    }
    if (auto* param = dynamic_cast<data::TParam*>(dest)) {
        param->SetName(core::WideToAnsi(Name()));
        param->SetParamType(ParamType());
        param->SetDataType(DataType());
        param->SetValue(Value());
        return;
    }
    TPersistent::AssignTo(dest);
}

void TMSParam::LoadValueFromStream(core::TStream& stream, TFieldType dataType) {
    SetDataType(dataType);
    // The whole stream is read from position 0, whatever its current position.
    stream.SetPosition(0);
    std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    switch (dataType) {
    case data::ftString:
    case data::ftMemo:
    case data::ftFixedChar:
        SetValue(core::Variant(std::move(bytes)));
        break;
    case data::ftWideString: {
        // The bytes are read as UTF-16 code units: 6 bytes give 3 characters, and an odd trailing
        // byte, as in 5 bytes giving 2 characters, is dropped.
        core::WideString text(bytes.size() / 2, u'\0');
        if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * 2);
        SetValue(core::Variant(std::move(text)));
        break;
    }
    default:
        // Every type not listed above, including blobs and graphics, is stored as a byte array.
        SetValue(StringToByteArray(bytes));
        break;
    }
}

std::string TMSParam::DisplayName() const {
    const core::WideString name = Name();
    // An unnamed item falls back to the collection item's default display name.
    return name.empty() ? TCollectionItem::DisplayName() : core::WideToAnsi(name);
}

// ---------------------------------------------------------------------------
// TMSParams

TMSParams::TMSParams(core::TPersistent* owner) : TOwnedCollection(owner, core::ItemClassOf<TMSParam>()) {}

TMSCommand* TMSParams::Command() const {
    // Every call that reaches the ADO command goes through here, so a collection owned by anything
    // other than a TMSCommand raises an invalid cast.
    auto* command = dynamic_cast<TMSCommand*>(GetOwner());
    if (command == nullptr) RaiseInvalidCast();
    return command;
}

std::shared_ptr<ado::Parameters> TMSParams::AdoParameters() const { return Command()->AdoCommand()->Parameters(); }

std::shared_ptr<ado::Parameter> TMSParams::NewAdoParameter(const core::WideString& name, TFieldType dataType,
                                                           data::TParamType paramType, int size) const {
    // The new parameter starts with a Null value.
    return Command()->AdoCommand()->CreateParameter(name, FieldTypeToAdoType(dataType),
                                                    NewParameterDirection(paramType), size, core::Null());
}

// The collection was constructed with TMSParam as its item class, which is what makes this cast
// valid.
TMSParam* TMSParams::NewParam() { return static_cast<TMSParam*>(Add()); }

TMSParam* TMSParams::FindByName(std::u16string_view name) const {
    // The first matching item in collection order wins; the search is linear and recomputes each
    // item's comparable name.
    const std::string wanted = ComparableName(name);
    for (int i = 0; i < Count(); ++i) {
        TMSParam* param = Items(i);
        if (ComparableName(param->Name()) == wanted) return param;
    }
    return nullptr;
}

TMSParam* TMSParams::GetByName(std::u16string_view name) const {
    TMSParam* param = FindByName(name);
    if (param != nullptr) return param;
    // A dataset's own command reports under the dataset's name.
    const core::TComponent* component = dynamic_cast<const core::TComponent*>(GetOwner());
    if (const auto* command = dynamic_cast<const TMSCommand*>(component)) {
        // A command owned by a dataset is replaced by that dataset as the component named in the
        // error.
        if (auto* dataSet = dynamic_cast<const data::TDataSet*>(command->Owner())) component = dataSet;
    }
    data::DatabaseError(data::DataMessage::ParameterNotFound, {core::WideToUtf8(name)}, component);
}

void TMSParams::CopyValuesFrom(const TMSParams& source) {
    for (int i = 0; i < source.Count(); ++i) {
        const TMSParam* from = source.Items(i);
        // Only names present in both collections are copied, and Assign copies the whole item, not
        // just its value; source items without a match are skipped.
        if (TMSParam* to = FindByName(from->Name())) to->Assign(from);
    }
}

std::string TMSParams::ExtractParams(std::string_view sql, bool doCreate) {
    // Without doCreate the SQL is only rewritten and the existing items are untouched.
    if (!doCreate) return ReplaceParamMarkers(sql, nullptr);
    Clear();
    std::vector<std::string> names;
    std::string result = ReplaceParamMarkers(sql, &names);
    // With doCreate the items are cleared and recreated, one for each marker name in the order the
    // parser reports them, each with a Null value and no type.
    for (const std::string& name : names) {
        TMSParam* param = NewParam();
        param->SetName(core::AnsiToWide(name));
        param->SetValue(core::Null());
    }
    return result;
}

bool TMSParams::ReadParamInfo() {
    // The clear and the re-read run as one update batch; the guard ends the batch even if reading
    // throws.
    BeginUpdate();
    {
        const core::ScopeExit endBatch([&] { EndUpdate(); });
        Clear();
        // Text commands ask the provider to describe their markers; every other command type uses
        // ADO's Refresh of the command's Parameters.
        if (Command()->CommandType() == cmdText)
            ReadProviderParamInfo();
        else
            ReadAdoParamInfo();
    }
    return Count() > 0;
}

void TMSParams::ReadProviderParamInfo() {
    const auto& command = Command()->AdoCommand();
    std::vector<ado::ParameterInfo> infos;
    // A driver that cannot describe its markers answers without S_OK: no items.
    if (command->GetParameterInfo(infos) != ado::S_OK) return;
    for (std::size_t i = 0; i < infos.size(); ++i) {
        const ado::ParameterInfo& info = infos[i];
        core::WideString name = info.name;
        // Unnamed markers are named by their 1-based position: the third entry, if unnamed,
        // becomes "Param3".
        if (name.empty()) name = core::Utf8ToWide("Param" + std::to_string(i + 1));
        int type = info.type;
        // Fixed-length binary and char parameters are read as their variable-length forms.
        if (type == ado::adBinary) type = ado::adVarBinary;
        if (type == ado::adChar) type = ado::adVarChar;
        int direction = info.flags & 15;
        if (direction == 0) direction = ado::adParamInput;
        auto parameter = command->CreateParameter(name, type, direction, info.size, core::EmptyParam());
        parameter->SetPrecision(info.precision);
        parameter->SetNumericScale(info.scale);
        parameter->SetAttributes(info.flags & ~15);
        NewParam()->SetAdoParameter(std::move(parameter));
    }
}

void TMSParams::ReadAdoParamInfo() {
    // Whatever ADO cannot tell leaves the items read so far.
    try {
        const auto& command = Command()->AdoCommand();
        // Each ADO parameter is copied into a new one created by the command, so each item owns
        // its own ADO Parameter object, separate from those in the command's collection.
        const auto parameters = command->Parameters();
        parameters->Refresh();
        for (int i = 0; i < parameters->Count(); ++i) {
            const auto source = parameters->Item(i);
            auto parameter = command->CreateParameter(source->Name(), source->Type(), source->Direction(),
                                                      source->Size(), core::EmptyParam());
            parameter->SetPrecision(source->Precision());
            parameter->SetNumericScale(source->NumericScale());
            parameter->SetAttributes(source->Attributes());
            NewParam()->SetAdoParameter(std::move(parameter));
        }
    } catch (const core::Exception&) {}
}

bool TMSParams::RefreshParams() {
    TMSCommand* command = Command();
    // Parameter information is flagged as using the connection only while it is being read; the
    // guard clears the flag even if preparing or reading throws.
    command->SetConnectionUse(UseParamInfo, true);
    bool result = false;
    const core::ScopeExit release([&] { command->SetConnectionUse(UseParamInfo, false); });
    // The command is prepared before its parameters are described.
    command->PrepareCommand(false);
    result = ReadParamInfo();
    return result;
}

void TMSParams::PushToCommand() {
    // An unmodified collection leaves the ADO Parameters as they are.
    if (!modified_) return;
    const auto parameters = AdoParameters();
    // Appending one first makes sure the collection is there to be emptied;
    // a failure here leaves whatever could not be removed.
    try {
        parameters->Append(NewAdoParameter(u"_", data::ftInteger, data::ptInput, 0));
        for (int i = parameters->Count() - 1; i >= 0; --i) parameters->Delete(i);
    } catch (const core::Exception&) {}
    // After the rebuild, the ADO collection holds each item's parameter in item order;
    // AdoParameter creates any parameter that is still missing.
    for (int i = 0; i < Count(); ++i) parameters->Append(Items(i)->AdoParameter());
    // The flag clears only after all items are appended; if an append throws, the next call
    // rebuilds again.
    modified_ = false;
}

std::string TMSParams::GetAttr(int index) const {
    // The collection exposes two attribute columns, Name and Value; any other index gives an empty
    // string.
    switch (index) {
    case 0:
        return "Name";
    case 1:
        return "Value";
    default:
        return {};
    }
}

std::string TMSParams::GetItemAttr(int index, int itemIndex) const {
    const TMSParam* param = Items(itemIndex);
    switch (index) {
    case 0: {
        const core::WideString name = param->Name();
        // An unnamed item shows its index instead, for example "2".
        return name.empty() ? std::to_string(itemIndex) : core::WideToAnsi(name);
    }
    case 1:
        return core::VarToStr(param->Value());
    default:
        return {};
    }
}

// Any change to any item marks the collection modified, which the next PushToCommand acts on.
void TMSParams::Update(core::TCollectionItem*) { modified_ = true; }

}  // namespace db

#include "platform/core/TypInfo.h"

namespace db {

namespace {

// The names are given in ordinal order, matching the positions in ParamAttributeValues.
const bool attributeNames =
    core::RegisterEnum<TParamAttribute>("TParamAttribute", {"paSigned", "paNullable", "paLong"});

// A Null value is not stored: a parameter read back without one is Null.
const bool registered = core::RegisterClass<TMSParam>("TMSParam", "", [](auto& c) {
    c.Property("Name", &TMSParam::Name, &TMSParam::SetName);
    c.Property("Attributes", &TMSParam::Attributes, &TMSParam::SetAttributes).Default(TParamAttributes{});
    // An item whose type is ftUnknown does not store its DataType, and when read back it takes a
    // type from its stored Value.
    c.Property("DataType", &TMSParam::DataType, &TMSParam::SetDataType).Default(data::ftUnknown);
    c.Property("NumericScale", &TMSParam::NumericScale, &TMSParam::SetNumericScale).Default(0);
    c.Property("ParamType", &TMSParam::ParamType, &TMSParam::SetParamType).NoDefault();
    c.Property("Precision", &TMSParam::Precision, &TMSParam::SetPrecision).Default(0);
    c.Property("Size", &TMSParam::Size, &TMSParam::SetSize).Default(0);
    c.Property("Value", &TMSParam::Value, &TMSParam::SetValue).Stored([](TMSParam& param) {
        return !param.Value().IsNull();
    });
});

}  // namespace

}  // namespace db
