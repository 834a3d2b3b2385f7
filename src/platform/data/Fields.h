// TField and its family: the typed view of one column (or calculated or
// lookup value) of a dataset's current record, and TFields, the dataset's
// list of them.
//
// A field reads and writes through its dataset: GetData/SetData hand a field
// buffer to TDataSet::GetFieldData/SetFieldData. A buffer is in the field's
// native format when nativeFormat is true (the dataset's storage format) and
// in the field's own format otherwise; the dataset converts between them
// with DataConvert. Field buffers by type:
//   ftString, ftFixedChar, ftGuid   char[Size + 1], 8-bit text, terminated
//   ftWideString                    char16_t[Size + 1], terminated
//   ftSmallint / ftWord / ftBoolean std::int16_t / std::uint16_t / std::uint16_t (0 false)
//   ftInteger, ftAutoInc            std::int32_t
//   ftLargeint                      std::int64_t
//   ftFloat, ftCurrency             double
//   ftBCD                           native TBcd; otherwise core::Currency
//   ftDate, ftTime, ftDateTime      native TDateTimeRec; otherwise core::TDateTime
//   ftBytes                         native Size raw bytes; otherwise a byte-array core::Variant
//   ftVarBytes                      native uint16 length + Size bytes; otherwise a byte-array core::Variant
//   ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftTypedBinary, ftVariant
//                                   a core::Variant object (bytes or text for blobs)
//   ftInterface, ftIDispatch        a std::shared_ptr<core::IInterface> object
// A buffer of an object type (Variant, shared_ptr) must point at a
// constructed object; the dataset assigns to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Streams.h"
#include "platform/core/Variant.h"
#include "platform/data/DataConvert.h"
#include "platform/data/FieldTypes.h"

namespace data {

class TDataSet;
class TField;
class TFields;

using TFieldNotifyEvent = std::function<void(TField* sender)>;
using TFieldGetTextEvent = std::function<void(TField* sender, std::string& text, bool displayText)>;
using TFieldSetTextEvent = std::function<void(TField* sender, const std::string& text)>;

class TField : public core::TComponent {
public:
    explicit TField(core::TComponent* owner);
    //! Detaches from the dataset first.
    ~TField() override;

    //! Copies another field's value (Null stays Null); a non-field source
    //! goes to the inherited assignment.
    void Assign(const core::TPersistent* source) override;
    using core::TPersistent::Assign;

    // --- identity and layout -------------------------------------------
    TDataSet* DataSet() const { return dataSet_; }
    //! Moves the field into dataset's Fields (nullptr: out of any). Refused
    //! while either dataset is open ("Cannot perform this operation on an
    //! open dataset") and for a name the new dataset already has.
    void SetDataSet(TDataSet* dataSet);
    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(const std::string& value);
    //! DisplayLabel when set, else FieldName.
    std::string DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
    void SetDisplayLabel(const std::string& value) { displayLabel_ = value; }
    //! Same as DisplayLabel, as error messages use it.
    std::string DisplayName() const { return DisplayLabel(); }
    std::string FullName() const { return fieldName_; }
    TFieldKind FieldKind() const { return fieldKind_; }
    void SetFieldKind(TFieldKind value);
    //! The data source column (1-based) while bound; 0 unbound, negative for
    //! calculated and lookup fields.
    int FieldNo() const { return fieldNo_; }
    //! Position in the dataset's Fields; -1 without dataset. Moving a field
    //! of an open dataset tells it deLayoutChange.
    int Index() const;
    void SetIndex(int value);
    TFieldType DataType() const { return dataType_; }
    int Size() const { return size_; }
    //! Refused while the dataset is open; checked by CheckTypeSize.
    void SetSize(int value);
    //! Bytes of the field's native buffer (see the file comment).
    virtual int DataSize() const { return 0; }
    //! Offset of the field inside the calculated-field area of a record
    //! buffer (calculated and lookup fields), set by BindFields.
    int Offset() const { return offset_; }
    bool Calculated() const { return fieldKind_ == fkCalculated; }
    bool Lookup() const { return fieldKind_ == fkLookup; }
    bool IsBlob() const { return IsBlobType(dataType_); }
    static bool IsBlobType(TFieldType type);

    // --- behaviour -------------------------------------------------------
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    bool Required() const { return required_; }
    void SetRequired(bool value) { required_ = value; }
    //! How a provider uses the field when it writes changes back: pfInKey
    //! marks a key field (PSGetKeyFields).
    TProviderFlags ProviderFlags() const { return providerFlags_; }
    void SetProviderFlags(TProviderFlags value) { providerFlags_ = value; }
    bool Visible() const { return visible_; }
    void SetVisible(bool value) { visible_ = value; }
    int DisplayWidth() const { return displayWidth_ > 0 ? displayWidth_ : DefaultDisplayWidth(); }
    void SetDisplayWidth(int value) { displayWidth_ = value; }
    //! Not read-only, a data (or lookup) field, and the dataset can modify.
    bool CanModify() const;
    //! Set when the field's value was changed through a blob stream.
    bool Modified() const { return modified_; }
    void SetModified(bool value) { modified_ = value; }

    // --- lookup ----------------------------------------------------------
    TDataSet* LookupDataSet() const { return lookupDataSet_; }
    void SetLookupDataSet(TDataSet* value);
    const std::string& KeyFields() const { return keyFields_; }
    void SetKeyFields(const std::string& value) { keyFields_ = value; }
    const std::string& LookupKeyFields() const { return lookupKeyFields_; }
    void SetLookupKeyFields(const std::string& value) { lookupKeyFields_ = value; }
    const std::string& LookupResultField() const { return lookupResultField_; }
    void SetLookupResultField(const std::string& value) { lookupResultField_ = value; }
    //! For lookup fields: "Lookup information for field '%s' is incomplete"
    //! unless the lookup dataset and the three field lists are set.
    void CheckLookupInfo() const;

    // --- values ----------------------------------------------------------
    //! True when the current record has no value for the field.
    bool IsNull() const;
    //! Sets the value to Null.
    virtual void Clear();
    //! The field's value as the dataset holds it for the record; false for Null.
    bool GetData(void* buffer, bool nativeFormat = true) const;
    //! nullptr stores Null.
    void SetData(const void* buffer, bool nativeFormat = true);
    //! Runs OnValidate with the new value (the field reads it while
    //! validating); datasets call this from SetFieldData.
    void Validate(const void* buffer);
    //! Tells OnChange; datasets call this after storing a value.
    virtual void Change();
    //! The value the field's datasource control shows changed; raises
    //! deFieldChange through the dataset.
    void DataChanged();

    std::string AsString() const { return GetAsString(); }
    void SetAsString(const std::string& value) { SetAsStringImpl(value); }
    std::u16string AsWideString() const { return GetAsWideString(); }
    void SetAsWideString(const std::u16string& value) { SetAsWideStringImpl(value); }
    std::int32_t AsInteger() const { return GetAsInteger(); }
    void SetAsInteger(std::int32_t value) { SetAsIntegerImpl(value); }
    std::int64_t AsLargeInt() const { return GetAsLargeInt(); }
    void SetAsLargeInt(std::int64_t value) { SetAsLargeIntImpl(value); }
    double AsFloat() const { return GetAsFloat(); }
    void SetAsFloat(double value) { SetAsFloatImpl(value); }
    core::Currency AsCurrency() const { return GetAsCurrency(); }
    void SetAsCurrency(core::Currency value) { SetAsCurrencyImpl(value); }
    core::TDateTime AsDateTime() const { return GetAsDateTime(); }
    void SetAsDateTime(core::TDateTime value) { SetAsDateTimeImpl(value); }
    bool AsBoolean() const { return GetAsBoolean(); }
    void SetAsBoolean(bool value) { SetAsBooleanImpl(value); }
    core::Variant AsVariant() const { return GetAsVariant(); }
    void SetAsVariant(const core::Variant& value) { SetAsVariantImpl(value); }
    //! Value is AsVariant: Null when the field has no value.
    core::Variant Value() const { return GetAsVariant(); }
    void SetValue(const core::Variant& value) { SetAsVariantImpl(value); }

    //! The value before the record was edited / in the data source / being
    //! written (through the dataset's GetStateFieldValue).
    core::Variant OldValue() const;
    core::Variant CurValue() const;
    core::Variant NewValue() const;
    void SetNewValue(const core::Variant& value);

    //! Text for editing / display; OnGetText when assigned.
    std::string Text() const;
    void SetText(const std::string& value);
    std::string DisplayText() const;

    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

    //! "Cannot access field '%s' as type %s".
    [[noreturn]] void AccessError(const std::string& typeName) const;
    //! "Field '%s' cannot be modified" unless CanModify.
    void CheckCanModify() const;

protected:
    TField(core::TComponent* owner, TFieldType dataType);

    void Notification(core::TComponent* component, core::TOperation operation) override;

    //! Typed accessors a field class overrides. The base raises AccessError
    //! for every kind it cannot handle.
    virtual std::string GetAsString() const;
    virtual void SetAsStringImpl(const std::string& value);
    virtual std::u16string GetAsWideString() const;
    virtual void SetAsWideStringImpl(const std::u16string& value);
    virtual std::int32_t GetAsInteger() const;
    virtual void SetAsIntegerImpl(std::int32_t value);
    virtual std::int64_t GetAsLargeInt() const;
    virtual void SetAsLargeIntImpl(std::int64_t value);
    virtual double GetAsFloat() const;
    virtual void SetAsFloatImpl(double value);
    virtual core::Currency GetAsCurrency() const;
    virtual void SetAsCurrencyImpl(core::Currency value);
    virtual core::TDateTime GetAsDateTime() const;
    virtual void SetAsDateTimeImpl(core::TDateTime value);
    virtual bool GetAsBoolean() const;
    virtual void SetAsBooleanImpl(bool value);
    virtual core::Variant GetAsVariant() const;
    virtual void SetAsVariantImpl(const core::Variant& value);
    //! Text for display (true) or editing (false) without OnGetText.
    virtual std::string GetText(bool displayText) const;
    virtual int DefaultDisplayWidth() const { return 10; }
    //! Checks a size for this class; "Invalid field size" when it is wrong.
    virtual void CheckTypeSize(int value) const;
    //! Stores a Variant by the value's kind (the common part of SetAsVariant).
    void SetVarValue(const core::Variant& value);

    void SetDataType(TFieldType value) { dataType_ = value; }
    void SetSizeUnchecked(int value) { size_ = value; }

private:
    friend class TDataSet;
    friend class TFields;

    TDataSet* dataSet_ = nullptr;
    std::string fieldName_;
    std::string displayLabel_;
    TFieldKind fieldKind_ = fkData;
    TFieldType dataType_ = ftUnknown;
    int fieldNo_ = 0;
    int size_ = 0;
    int offset_ = 0;
    int displayWidth_ = 0;
    bool readOnly_ = false;
    bool required_ = false;
    TProviderFlags providerFlags_{pfInUpdate, pfInWhere};
    bool visible_ = true;
    bool modified_ = false;
    TDataSet* lookupDataSet_ = nullptr;
    std::string keyFields_;
    std::string lookupKeyFields_;
    std::string lookupResultField_;
    const void* validating_ = nullptr;  // the buffer OnValidate reads, while validating
    bool isValidating_ = false;
};

// --- text --------------------------------------------------------------------

class TStringField : public TField {
public:
    explicit TStringField(core::TComponent* owner);
    int DataSize() const override { return Size() + 1; }
    //! Pads values to Size with blanks when set (fixed-length columns).
    bool FixedChar() const { return fixedChar_; }
    void SetFixedChar(bool value) { fixedChar_ = value; }

    //! The value as stored, without trimming; false for Null.
    bool GetValue(std::string& value) const;

protected:
    TStringField(core::TComponent* owner, TFieldType dataType, int size);
    std::string GetAsString() const override;
    void SetAsStringImpl(const std::string& value) override;
    std::u16string GetAsWideString() const override;
    std::int32_t GetAsInteger() const override;
    void SetAsIntegerImpl(std::int32_t value) override;
    std::int64_t GetAsLargeInt() const override;
    double GetAsFloat() const override;
    void SetAsFloatImpl(double value) override;
    core::Currency GetAsCurrency() const override;
    core::TDateTime GetAsDateTime() const override;
    void SetAsDateTimeImpl(core::TDateTime value) override;
    bool GetAsBoolean() const override;
    void SetAsBooleanImpl(bool value) override;
    core::Variant GetAsVariant() const override;
    int DefaultDisplayWidth() const override { return Size(); }
    void CheckTypeSize(int value) const override;

private:
    bool fixedChar_ = false;
};

class TGuidField : public TStringField {
public:
    explicit TGuidField(core::TComponent* owner);

protected:
    void CheckTypeSize(int value) const override;
};

class TWideStringField : public TField {
public:
    explicit TWideStringField(core::TComponent* owner);
    int DataSize() const override { return (Size() + 1) * 2; }
    bool GetValue(std::u16string& value) const;

protected:
    std::string GetAsString() const override;
    void SetAsStringImpl(const std::string& value) override;
    std::u16string GetAsWideString() const override;
    void SetAsWideStringImpl(const std::u16string& value) override;
    core::Variant GetAsVariant() const override;
    void SetAsVariantImpl(const core::Variant& value) override;
    int DefaultDisplayWidth() const override { return Size(); }
    void CheckTypeSize(int value) const override;
};

// --- numbers -----------------------------------------------------------------

//! Base of the numeric fields.
class TNumericField : public TField {
protected:
    TNumericField(core::TComponent* owner, TFieldType dataType) : TField(owner, dataType) {}
};

//! TSmallintField, TWordField, TIntegerField and TAutoIncField share this:
//! a 32-bit range check against MinValue/MaxValue (0 and 0: the type's range).
class TIntegerField : public TNumericField {
public:
    explicit TIntegerField(core::TComponent* owner);
    int DataSize() const override { return 4; }
    std::int32_t MinValue() const { return minValue_; }
    void SetMinValue(std::int32_t value) { minValue_ = value; }
    std::int32_t MaxValue() const { return maxValue_; }
    void SetMaxValue(std::int32_t value) { maxValue_ = value; }
    bool GetValue(std::int32_t& value) const;

protected:
    TIntegerField(core::TComponent* owner, TFieldType dataType, std::int32_t minRange, std::int32_t maxRange);
    std::string GetAsString() const override;
    void SetAsStringImpl(const std::string& value) override;
    std::int32_t GetAsInteger() const override;
    void SetAsIntegerImpl(std::int32_t value) override;
    std::int64_t GetAsLargeInt() const override;
    void SetAsLargeIntImpl(std::int64_t value) override;
    double GetAsFloat() const override;
    void SetAsFloatImpl(double value) override;
    core::Currency GetAsCurrency() const override;
    core::Variant GetAsVariant() const override;
    void SetAsVariantImpl(const core::Variant& value) override;
    std::string GetText(bool displayText) const override;

    //! Raises "%d is not a valid value for field '%s'. The allowed range is %d to %d".
    void CheckRange(std::int64_t value) const;

private:
    std::int32_t minRange_;
    std::int32_t maxRange_;
    std::int32_t minValue_ = 0;
    std::int32_t maxValue_ = 0;
};

class TSmallintField : public TIntegerField {
public:
    explicit TSmallintField(core::TComponent* owner);
    int DataSize() const override { return 2; }
};

class TWordField : public TIntegerField {
public:
    explicit TWordField(core::TComponent* owner);
    int DataSize() const override { return 2; }
};

class TAutoIncField : public TIntegerField {
public:
    explicit TAutoIncField(core::TComponent* owner);
};

class TLargeintField : public TNumericField {
public:
    explicit TLargeintField(core::TComponent* owner);
    int DataSize() const override { return 8; }
    std::int64_t MinValue() const { return minValue_; }
    void SetMinValue(std::int64_t value) { minValue_ = value; }
    std::int64_t MaxValue() const { return maxValue_; }
    void SetMaxValue(std::int64_t value) { maxValue_ = value; }
    bool GetValue(std::int64_t& value) const;

protected:
    std::string GetAsString() const override;
    void SetAsStringImpl(const std::string& value) override;
    std::int32_t GetAsInteger() const override;
    void SetAsIntegerImpl(std::int32_t value) override;
    std::int64_t GetAsLargeInt() const override;
    void SetAsLargeIntImpl(std::int64_t value) override;
    double GetAsFloat() const override;
    void SetAsFloatImpl(double value) override;
    core::Variant GetAsVariant() const override;
    void SetAsVariantImpl(const core::Variant& value) override;
    std::string GetText(bool displayText) const override;
    void CheckRange(std::int64_t value) const;

private:
    std::int64_t minValue_ = 0;
    std::int64_t maxValue_ = 0;
};

class TFloatField : public TNumericField {
public:
    explicit TFloatField(core::TComponent* owner);
    int DataSize() const override { return 8; }
    //! Significant digits for display (15 by default).
    int Precision() const { return precision_; }
    void SetPrecision(int value) { precision_ = value; }
    bool Currency() const { return currency_; }
    void SetCurrency(bool value) { currency_ = value; }
    double MinValue() const { return minValue_; }
    void SetMinValue(double value) { minValue_ = value; }
    double MaxValue() const { return maxValue_; }
    void SetMaxValue(double value) { maxValue_ = value; }

protected:
    TFloatField(core::TComponent* owner, TFieldType dataType);
    std::string GetAsString() const override;
    void SetAsStringImpl(const std::string& value) override;
    std::int32_t GetAsInteger() const override;
    void SetAsIntegerImpl(std::int32_t value) override;
    std::int64_t GetAsLargeInt() const override;
    double GetAsFloat() const override;
    void SetAsFloatImpl(double value) override;
    core::Currency GetAsCurrency() const override;
    void SetAsCurrencyImpl(core::Currency value) override;
    core::Variant GetAsVariant() const override;
    void SetAsVariantImpl(const core::Variant& value) override;
    std::string GetText(bool displayText) const override;
    //! "%s is not a valid value for field '%s'. The allowed range is %s to %s".
    void CheckRange(double value) const;

private:
    int precision_ = 15;
    bool currency_ = false;
    double minValue_ = 0;
    double maxValue_ = 0;
};

class TCurrencyField : public TFloatField {
public:
    explicit TCurrencyField(core::TComponent* owner);
};

//! Exact decimal values: the field's own format is Currency, the native one
//! TBcd. Size is the scale (digits after the point), Precision the digits.
class TBCDField : public TNumericField {
public:
    explicit TBCDField(core::TComponent* owner);
    int DataSize() const override { return static_cast<int>(sizeof(TBcd)); }
    int Precision() const { return precision_; }
    void SetPrecision(int value) { precision_ = value; }
    bool Currency() const { return currency_; }
    void SetCurrency(bool value) { currency_ = value; }
    core::Currency MinValue() const { return minValue_; }
    void SetMinValue(core::Currency value) { minValue_ = value; }
    core::Currency MaxValue() const { return maxValue_; }
    void SetMaxValue(core::Currency value) { maxValue_ = value; }
    bool GetValue(core::Currency& value) const;

protected:
    std::string GetAsString() const override;
    void SetAsStringImpl(const std::string& value) override;
    std::int32_t GetAsInteger() const override;
    void SetAsIntegerImpl(std::int32_t value) override;
    std::int64_t GetAsLargeInt() const override;
    double GetAsFloat() const override;
    void SetAsFloatImpl(double value) override;
    core::Currency GetAsCurrency() const override;
    void SetAsCurrencyImpl(core::Currency value) override;
    core::Variant GetAsVariant() const override;
    void SetAsVariantImpl(const core::Variant& value) override;
    std::string GetText(bool displayText) const override;
    void CheckTypeSize(int value) const override;
    void CheckRange(core::Currency value) const;

private:
    int precision_ = 0;
    bool currency_ = false;
    core::Currency minValue_{};
    core::Currency maxValue_{};
};

class TBooleanField : public TField {
public:
    explicit TBooleanField(core::TComponent* owner);
    int DataSize() const override { return 2; }
    //! "True text;False text" (default "True;False"); AsString gives these
    //! and SetAsString accepts them (ignoring case) or a prefix of them.
    const std::string& DisplayValues() const { return displayValues_; }
    void SetDisplayValues(const std::string& value);

protected:
    std::string GetAsString() const override;
    void SetAsStringImpl(const std::string& value) override;
    bool GetAsBoolean() const override;
    void SetAsBooleanImpl(bool value) override;
    std::int32_t GetAsInteger() const override;
    void SetAsIntegerImpl(std::int32_t value) override;
    core::Variant GetAsVariant() const override;
    void SetAsVariantImpl(const core::Variant& value) override;

private:
    std::string displayValues_;
    std::string trueText_ = "True";
    std::string falseText_ = "False";
};

// --- dates and times ----------------------------------------------------------

class TDateTimeField : public TField {
public:
    explicit TDateTimeField(core::TComponent* owner);
    int DataSize() const override { return 8; }
    //! Format for display; empty: the short date / long time of FormatSettings.
    const std::string& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const std::string& value) { displayFormat_ = value; }
    bool GetValue(core::TDateTime& value) const;

protected:
    TDateTimeField(core::TComponent* owner, TFieldType dataType);
    std::string GetAsString() const override;
    void SetAsStringImpl(const std::string& value) override;
    double GetAsFloat() const override;
    void SetAsFloatImpl(double value) override;
    core::TDateTime GetAsDateTime() const override;
    void SetAsDateTimeImpl(core::TDateTime value) override;
    core::Variant GetAsVariant() const override;
    void SetAsVariantImpl(const core::Variant& value) override;
    std::string GetText(bool displayText) const override;

private:
    std::string displayFormat_;
};

class TDateField : public TDateTimeField {
public:
    explicit TDateField(core::TComponent* owner);
    int DataSize() const override { return 4; }
};

class TTimeField : public TDateTimeField {
public:
    explicit TTimeField(core::TComponent* owner);
    int DataSize() const override { return 4; }
};

// --- bytes and blobs -------------------------------------------------------------

//! TBytesField (fixed length) and TVarBytesField (up to Size bytes).
class TBinaryField : public TField {
public:
    //! The bytes; empty for Null.
    std::vector<std::uint8_t> AsBytes() const;
    void SetAsBytes(const std::vector<std::uint8_t>& value);

protected:
    TBinaryField(core::TComponent* owner, TFieldType dataType, int size);
    std::string GetAsString() const override;
    void SetAsStringImpl(const std::string& value) override;
    core::Variant GetAsVariant() const override;
    void SetAsVariantImpl(const core::Variant& value) override;
    std::string GetText(bool displayText) const override;
    void CheckTypeSize(int value) const override;
};

class TBytesField : public TBinaryField {
public:
    explicit TBytesField(core::TComponent* owner);
    int DataSize() const override { return Size(); }
};

class TVarBytesField : public TBinaryField {
public:
    explicit TVarBytesField(core::TComponent* owner);
    int DataSize() const override { return Size() + 2; }
};

//! Blob fields read and write through the dataset's CreateBlobStream.
class TBlobField : public TField {
public:
    explicit TBlobField(core::TComponent* owner);
    //! The blob's size in bytes (0 for Null).
    int BlobSize() const;
    bool Modified() const { return TField::Modified(); }
    //! The bytes through a read stream.
    std::vector<std::uint8_t> AsBytes() const;
    void SetAsBytes(const std::vector<std::uint8_t>& value);
    void LoadFromStream(core::TStream& stream);
    void SaveToStream(core::TStream& stream) const;
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;
    void Clear() override;
    TFieldType BlobType() const { return DataType(); }
    void SetBlobType(TFieldType value);

protected:
    TBlobField(core::TComponent* owner, TFieldType dataType);
    std::string GetAsString() const override;
    void SetAsStringImpl(const std::string& value) override;
    std::u16string GetAsWideString() const override;
    void SetAsWideStringImpl(const std::u16string& value) override;
    core::Variant GetAsVariant() const override;
    void SetAsVariantImpl(const core::Variant& value) override;
    std::string GetText(bool displayText) const override;
    void CheckTypeSize(int value) const override {}
};

class TMemoField : public TBlobField {
public:
    explicit TMemoField(core::TComponent* owner);

protected:
    std::string GetText(bool displayText) const override;
};

class TGraphicField : public TBlobField {
public:
    explicit TGraphicField(core::TComponent* owner);
};

// --- variants, interfaces, nested datasets ----------------------------------------

class TVariantField : public TField {
public:
    explicit TVariantField(core::TComponent* owner);
    int DataSize() const override { return static_cast<int>(sizeof(core::Variant)); }

protected:
    std::string GetAsString() const override;
    void SetAsStringImpl(const std::string& value) override;
    std::u16string GetAsWideString() const override;
    std::int32_t GetAsInteger() const override;
    void SetAsIntegerImpl(std::int32_t value) override;
    std::int64_t GetAsLargeInt() const override;
    void SetAsLargeIntImpl(std::int64_t value) override;
    double GetAsFloat() const override;
    void SetAsFloatImpl(double value) override;
    core::Currency GetAsCurrency() const override;
    void SetAsCurrencyImpl(core::Currency value) override;
    core::TDateTime GetAsDateTime() const override;
    void SetAsDateTimeImpl(core::TDateTime value) override;
    bool GetAsBoolean() const override;
    void SetAsBooleanImpl(bool value) override;
    core::Variant GetAsVariant() const override;
    void SetAsVariantImpl(const core::Variant& value) override;
};

class TInterfaceField : public TField {
public:
    explicit TInterfaceField(core::TComponent* owner);
    int DataSize() const override { return static_cast<int>(sizeof(std::shared_ptr<core::IInterface>)); }
    std::shared_ptr<core::IInterface> AsInterface() const;
    void SetAsInterface(std::shared_ptr<core::IInterface> value);

protected:
    TInterfaceField(core::TComponent* owner, TFieldType dataType);
    core::Variant GetAsVariant() const override;
    void SetAsVariantImpl(const core::Variant& value) override;
};

class TIDispatchField : public TInterfaceField {
public:
    explicit TIDispatchField(core::TComponent* owner);
};

//! A column that holds a nested dataset (a chapter). The nested dataset is
//! created on first use with the parent's NestedDataSetClass and follows
//! the parent's current record.
class TDataSetField : public TField {
public:
    explicit TDataSetField(core::TComponent* owner);
    ~TDataSetField() override;
    //! The nested dataset (created on first use); nullptr when the parent
    //! has no nested dataset class.
    TDataSet* NestedDataSet() const;
    //! Binds a dataset as this field's nested dataset (called by the
    //! nested dataset's SetDataSetField).
    void AssignNestedDataSet(TDataSet* value);
    bool IncludeObjectField() const { return includeObjectField_; }
    void SetIncludeObjectField(bool value) { includeObjectField_ = value; }

protected:
    core::Variant GetAsVariant() const override;

private:
    friend class TDataSet;
    mutable TDataSet* nestedDataSet_ = nullptr;
    bool includeObjectField_ = false;
};

//! The class of field that holds values of a field type (nullptr for
//! types without one), and a factory creating one.
using TFieldFactory = std::function<TField*(core::TComponent* owner)>;
TFieldFactory FieldClassOf(TFieldType type);

// --- the list -------------------------------------------------------------------------

class TFields {
public:
    explicit TFields(TDataSet* dataSet) : dataSet_(dataSet) {}
    TFields(const TFields&) = delete;
    TFields& operator=(const TFields&) = delete;

    int Count() const { return static_cast<int>(list_.size()); }
    //! "Field index out of range" naming the dataset.
    TField* operator[](int index) const { return Fields(index); }
    TField* Fields(int index) const;
    TField* FindField(std::string_view name) const;
    //! FindField, or "Field '%s' not found" naming the dataset.
    TField* FieldByName(std::string_view name) const;
    //! The field with that FieldNo, or nullptr.
    TField* FieldByNumber(int fieldNo) const;
    int IndexOf(const TField* field) const;
    void GetFieldNames(std::vector<std::string>& names) const;
    TDataSet* DataSet() const { return dataSet_; }

    //! Adds field at the end ("Duplicate field name '%s'" for a name in use).
    void Add(TField* field);
    void Remove(TField* field);
    //! Deletes every field (they are components: their owners let go).
    void Clear();
    void SetFieldIndex(TField* field, int index);
    bool Empty() const { return list_.empty(); }
    const std::vector<TField*>& List() const { return list_; }

private:
    TDataSet* dataSet_;
    std::vector<TField*> list_;
};

}  // namespace data
