// Byte fields, blob fields, variant and interface fields, and the nested
// dataset field.
#include <cstring>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/data/DataInternal.h"
#include "platform/data/DataMessages.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"

namespace data {

// --- TBinaryField, TBytesField, TVarBytesField ------------------------------------------

TBinaryField::TBinaryField(core::TComponent* owner, TFieldType dataType, int size) : TField(owner, dataType) {
    SetSizeUnchecked(size);
}

TBytesField::TBytesField(core::TComponent* owner) : TBinaryField(owner, ftBytes, 16) {}
TVarBytesField::TVarBytesField(core::TComponent* owner) : TBinaryField(owner, ftVarBytes, 16) {}

void TBinaryField::CheckTypeSize(int value) const {
    // Accepted sizes are 1 to 65535; zero and negative values are rejected, and so is 70000, so a
    // size outside that range raises InvalidFieldSize naming this field.
    if (value == 0 || value > 65535 || value < 0) DatabaseError(DataMessage::InvalidFieldSize, this);
}

std::vector<std::uint8_t> TBinaryField::AsBytes() const {
    core::Variant value;
    // GetData is called with false here as in SetAsBytes; when it reports no data the result is an
    // empty vector, so a null field and a zero-length value read the same.
    if (!GetData(&value, false)) return {};
    return VariantToBytes(value);
}

void TBinaryField::SetAsBytes(const std::vector<std::uint8_t>& value) {
    // The bytes are wrapped in a variant and stored through SetData with the same false flag used
    // when reading.
    core::Variant data = BytesToVariant(value.data(), value.size());
    SetData(&data, false);
}

std::string TBinaryField::GetAsString() const {
    std::vector<std::uint8_t> bytes = AsBytes();
    // Bytes are copied one for one with no code page conversion, so embedded zero bytes survive in
    // the string.
    return std::string(bytes.begin(), bytes.end());
}

void TBinaryField::SetAsStringImpl(const std::string& value) {
    SetAsBytes(std::vector<std::uint8_t>(value.begin(), value.end()));
}

core::Variant TBinaryField::GetAsVariant() const {
    core::Variant value;
    if (!GetData(&value, false)) return core::Null();
    return value;
}

void TBinaryField::SetAsVariantImpl(const core::Variant& value) {
    // A null or empty variant clears the field instead of storing a zero-length value.
    if (value.IsNull() || value.IsEmpty()) {
        Clear();
        return;
    }
    std::vector<std::uint8_t> bytes = VariantToBytes(value);
    SetAsBytes(bytes);
}

std::string TBinaryField::GetText(bool /*displayText*/) const {
    // Text never shows the content: a null field gives an empty string, otherwise the type name in
    // parentheses.
    return IsNull() ? std::string() : std::string("(") + FieldTypeName(DataType()) + ")";
}

// --- TBlobField, TMemoField, TGraphicField --------------------------------------------------------

TBlobField::TBlobField(core::TComponent* owner) : TBlobField(owner, ftBlob) {}
TBlobField::TBlobField(core::TComponent* owner, TFieldType dataType) : TField(owner, dataType) {}
TMemoField::TMemoField(core::TComponent* owner) : TBlobField(owner, ftMemo) {}
TGraphicField::TGraphicField(core::TComponent* owner) : TBlobField(owner, ftGraphic) {}

void TBlobField::SetBlobType(TFieldType value) {
    // The type change goes through the dataset's CheckInactive first when a dataset is attached; a
    // field without a dataset changes type directly.
    if (DataSet() != nullptr) DataSet()->CheckInactive();
    SetDataType(value);
}

std::vector<std::uint8_t> TBlobField::AsBytes() const {
    // Reading content needs a dataset because the bytes come from its blob stream; the error names
    // the field by DisplayName.
    if (DataSet() == nullptr) DatabaseError(DataMessage::FieldWithoutDataSet, {detail::MsgText(DisplayName())});
    // const_cast is needed because CreateBlobStream takes a non-const field; the stream is opened
    // in read mode and owned here.
    std::unique_ptr<core::TStream> stream = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream->Size()));
    // The buffer is sized from Size, then the stream is rewound so the read starts at the first
    // byte.
    stream->Seek(0, core::soBeginning);
    // Read is skipped for an empty blob so data() of an empty vector is never passed.
    if (!bytes.empty()) stream->Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

void TBlobField::SetAsBytes(const std::vector<std::uint8_t>& value) {
    core::Variant data;
    // Memo, formatted memo and Oracle CLOB types are stored as a string variant, other blob types
    // as a byte variant; the bytes are the same either way.
    if (DataType() == ftMemo || DataType() == ftFmtMemo || DataType() == ftOraClob)
        data = core::Variant(std::string(value.begin(), value.end()));
    else
        data = BytesToVariant(value.data(), value.size());
    SetData(&data);
    // The field is flagged modified after each write, as Clear also does.
    SetModified(true);
}

// The size is found by reading the whole blob through AsBytes, so it costs a full read each call.
int TBlobField::BlobSize() const { return static_cast<int>(AsBytes().size()); }

void TBlobField::LoadFromStream(core::TStream& stream) {
    // Only the bytes from the current position to the end are loaded: a stream of size 100 at
    // position 40 yields 60 bytes.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream.Size() - stream.Position()));
    if (!bytes.empty()) stream.Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    SetAsBytes(bytes);
}

void TBlobField::SaveToStream(core::TStream& stream) const {
    std::vector<std::uint8_t> bytes = AsBytes();
    // Content is written at the stream's current position; an empty blob writes nothing.
    if (!bytes.empty()) stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TBlobField::LoadFromFile(const std::string& fileName) {
    core::TFileStream stream(fileName, core::fmOpenRead);
    LoadFromStream(stream);
}

void TBlobField::SaveToFile(const std::string& fileName) const {
    // The file is opened with fmCreate and closed when the stream leaves scope.
    core::TFileStream stream(fileName, core::fmCreate);
    SaveToStream(stream);
}

void TBlobField::Clear() {
    // Clearing counts as a change, so Modified is set like after SetAsBytes.
    TField::Clear();
    SetModified(true);
}

std::string TBlobField::GetAsString() const {
    std::vector<std::uint8_t> bytes = AsBytes();
    return std::string(bytes.begin(), bytes.end());
}

void TBlobField::SetAsStringImpl(const std::string& value) {
    SetAsBytes(std::vector<std::uint8_t>(value.begin(), value.end()));
}

// The bytes are read as an ANSI string and widened through AnsiToWide; the setter narrows the same
// way through WideToAnsi.
std::u16string TBlobField::GetAsWideString() const { return core::AnsiToWide(GetAsString()); }

void TBlobField::SetAsWideStringImpl(const std::u16string& value) { SetAsStringImpl(core::WideToAnsi(value)); }

core::Variant TBlobField::GetAsVariant() const {
    // The null check comes first so no blob stream is created for a null field.
    if (IsNull()) return core::Null();
    std::vector<std::uint8_t> bytes = AsBytes();
    if (DataType() == ftMemo || DataType() == ftFmtMemo || DataType() == ftOraClob)
        return core::Variant(std::string(bytes.begin(), bytes.end()));
    return BytesToVariant(bytes.data(), bytes.size());
}

void TBlobField::SetAsVariantImpl(const core::Variant& value) {
    if (value.IsNull() || value.IsEmpty()) {
        Clear();
        return;
    }
    // Array variants are taken as raw bytes; any other variant is converted to text with VarToStr
    // and stored as its bytes.
    if (value.IsArray())
        SetAsBytes(VariantToBytes(value));
    else
        SetAsStringImpl(core::VarToStr(value));
}

std::string TBlobField::GetText(bool /*displayText*/) const {
    bool null = IsNull();
    std::string name = FieldTypeName(DataType());
    // A null blob shows its type name as is and a filled one shows it upper-cased, so the two
    // cases can be told apart in a grid.
    return null ? "(" + name + ")" : "(" + core::UpperCase(name) + ")";
}

std::string TMemoField::GetText(bool displayText) const {
    // Display text is the blob placeholder, while edit text is the full memo content.
    return displayText ? TBlobField::GetText(true) : GetAsString();
}

// --- TVariantField -----------------------------------------------------------------------------------------

TVariantField::TVariantField(core::TComponent* owner) : TField(owner, ftVariant) {}

core::Variant TVariantField::GetAsVariant() const {
    core::Variant value;
    if (!GetData(&value)) return core::Null();
    return value;
}

void TVariantField::SetAsVariantImpl(const core::Variant& value) {
    // Null or empty clears the field; any other variant is stored as it stands.
    if (value.IsNull() || value.IsEmpty())
        Clear();
    else
        SetData(&value);
}

// Every typed accessor below goes through the stored variant, so conversions and their failures
// follow the Variant rules.
std::string TVariantField::GetAsString() const { return core::VarToStr(GetAsVariant()); }
void TVariantField::SetAsStringImpl(const std::string& value) { SetAsVariantImpl(core::Variant(value)); }
std::u16string TVariantField::GetAsWideString() const { return core::VarToWideStr(GetAsVariant()); }
std::int32_t TVariantField::GetAsInteger() const { return GetAsVariant().AsInteger(); }
void TVariantField::SetAsIntegerImpl(std::int32_t value) { SetAsVariantImpl(core::Variant(value)); }
std::int64_t TVariantField::GetAsLargeInt() const { return GetAsVariant().AsInt64(); }
void TVariantField::SetAsLargeIntImpl(std::int64_t value) { SetAsVariantImpl(core::Variant(value)); }
double TVariantField::GetAsFloat() const { return GetAsVariant().AsDouble(); }
void TVariantField::SetAsFloatImpl(double value) { SetAsVariantImpl(core::Variant(value)); }
core::Currency TVariantField::GetAsCurrency() const { return GetAsVariant().AsCurrency(); }
void TVariantField::SetAsCurrencyImpl(core::Currency value) { SetAsVariantImpl(core::Variant(value)); }
core::TDateTime TVariantField::GetAsDateTime() const { return core::VarToDateTime(GetAsVariant()); }
// Date-times are packed with VarFromDateTime and read back with VarToDateTime rather than through
// a plain constructor.
void TVariantField::SetAsDateTimeImpl(core::TDateTime value) { SetAsVariantImpl(core::VarFromDateTime(value)); }
bool TVariantField::GetAsBoolean() const { return GetAsVariant().AsBoolean(); }
void TVariantField::SetAsBooleanImpl(bool value) { SetAsVariantImpl(core::Variant(value)); }

// --- TInterfaceField, TIDispatchField -------------------------------------------------------------------------

TInterfaceField::TInterfaceField(core::TComponent* owner) : TInterfaceField(owner, ftInterface) {}
TInterfaceField::TInterfaceField(core::TComponent* owner, TFieldType dataType) : TField(owner, dataType) {}
TIDispatchField::TIDispatchField(core::TComponent* owner) : TInterfaceField(owner, ftIDispatch) {}

std::shared_ptr<core::IInterface> TInterfaceField::AsInterface() const {
    std::shared_ptr<core::IInterface> value;
    // A field with no stored data yields nullptr.
    if (!GetData(&value)) return nullptr;
    return value;
}

void TInterfaceField::SetAsInterface(std::shared_ptr<core::IInterface> value) {
    // A nullptr interface clears the field rather than storing an empty pointer.
    if (value == nullptr)
        Clear();
    else
        SetData(&value);
}

core::Variant TInterfaceField::GetAsVariant() const {
    std::shared_ptr<core::IInterface> value = AsInterface();
    if (value == nullptr) return core::Null();
    // ftIDispatch fields produce a dispatch variant, other interface fields a plain interface
    // variant.
    return DataType() == ftIDispatch ? core::Variant::FromDispatch(value) : core::Variant(value);
}

void TInterfaceField::SetAsVariantImpl(const core::Variant& value) {
    // A non-null variant whose AsInterface returns nullptr ends in Clear through SetAsInterface.
    if (value.IsNull() || value.IsEmpty())
        Clear();
    else
        SetAsInterface(value.AsInterface());
}

// --- TDataSetField -------------------------------------------------------------------------------------------------

TDataSetField::TDataSetField(core::TComponent* owner) : TField(owner, ftDataSet) {}

TDataSetField::~TDataSetField() {
    if (nestedDataSet_ != nullptr) {
        TDataSet* nested = nestedDataSet_;
        // The pointer is cleared before UnregisterNested runs, so during that call the field no
        // longer refers to the nested dataset; the nested dataset's back-link is then cut.
        nestedDataSet_ = nullptr;
        if (DataSet() != nullptr) DataSet()->UnregisterNested(nested);
        nested->dataSetField_ = nullptr;
    }
}

TDataSet* TDataSetField::NestedDataSet() const {
    // The nested dataset is created lazily, only when none exists, a parent dataset is attached
    // and it supplies a factory; otherwise nullptr may be returned.
    if (nestedDataSet_ == nullptr && DataSet() != nullptr && DataSet()->NestedDataSetClass()) {
        TDataSet* nested = DataSet()->NestedDataSetClass()(DataSet());
        // SetDataSetField links the new dataset back to this field, and the value returned is what
        // nestedDataSet_ holds after that call.
        nested->SetDataSetField(const_cast<TDataSetField*>(this));
    }
    return nestedDataSet_;
}

void TDataSetField::AssignNestedDataSet(TDataSet* value) {
    if (value == nestedDataSet_) return;
    // Assigning the current dataset does nothing; linking is done by the dataset's
    // SetDataSetField, and a nullptr value changes nothing here.
    if (value != nullptr) value->SetDataSetField(this);
}

core::Variant TDataSetField::GetAsVariant() const {
    // A nested dataset column has no scalar value; its dataset is the value.
    return core::Null();
}

}  // namespace data
