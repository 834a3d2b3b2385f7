// TField (the common part of every field), TFields and the field classes
// by type.
#include "platform/data/Fields.h"

#include <algorithm>
#include <cstring>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Strings.h"
#include "platform/data/DataInternal.h"
#include "platform/data/DataMessages.h"
#include "platform/data/DataSet.h"

namespace data {

namespace {

// Types whose buffer in the field's own format differs from the native one, so a read of a value
// under validation must go through DataConvert.
bool NeedsConversion(TFieldType type) {
    switch (type) {
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftBytes:
    case ftVarBytes:
        return true;
    default:
        return false;
    }
}

// Types whose buffer holds a constructed object rather than plain bytes, so their value must be
// assigned through DataConvert and never byte-copied.
bool IsObjectBuffer(TFieldType type) {
    switch (type) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftTypedBinary:
    case ftVariant:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftOraBlob:
    case ftOraClob:
    case ftInterface:
    case ftIDispatch:
        return true;
    default:
        return false;
    }
}

}  // namespace

TField::TField(core::TComponent* owner) : TComponent(owner) {}

TField::TField(core::TComponent* owner, TFieldType dataType) : TComponent(owner), dataType_(dataType) {}

// Leaves the dataset's list and drops the free notification, so neither keeps a pointer to the
// deleted field.
TField::~TField() {
    if (dataSet_ != nullptr) dataSet_->fields_->Remove(this);
    if (lookupDataSet_ != nullptr) lookupDataSet_->RemoveFreeNotification(this);
}

// A nullptr source clears the value. A field source copies its value through a Variant, and a Null
// source clears rather than writing an empty variant.
void TField::Assign(const core::TPersistent* source) {
    if (source == nullptr) {
        Clear();
        return;
    }
    if (const auto* field = dynamic_cast<const TField*>(source)) {
        if (field->IsNull())
            Clear();
        else
            SetValue(field->Value());
        return;
    }
    TComponent::Assign(source);
}

// Both the old and the new dataset must be inactive, and the name is checked before either list is
// touched. A refusal therefore leaves the field in its old dataset.
void TField::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    if (dataSet_ != nullptr) dataSet_->CheckInactive();
    if (dataSet != nullptr) {
        dataSet->CheckInactive();
        if (!fieldName_.empty() && dataSet->FindField(fieldName_) != nullptr)
            DatabaseError(DataMessage::DuplicateFieldName, {detail::MsgText(fieldName_)}, dataSet);
    }
    // Remove must come first: it clears dataSet_, and Add then sets it to the new dataset.
    if (dataSet_ != nullptr) dataSet_->fields_->Remove(this);
    if (dataSet != nullptr) dataSet->fields_->Add(this);
}

void TField::SetFieldName(const std::string& value) {
    // A rename that only changes case skips the check, and a field without a dataset accepts any
    // name.
    if (dataSet_ != nullptr && !core::SameText(value, fieldName_)) {
        TField* other = dataSet_->FindField(value);
        if (other != nullptr && other != this)
            DatabaseError(DataMessage::DuplicateFieldName, {detail::MsgText(value)}, dataSet_);
    }
    fieldName_ = value;
}

void TField::SetFieldKind(TFieldKind value) {
    if (dataSet_ != nullptr) dataSet_->CheckInactive();
    fieldKind_ = value;
}

int TField::Index() const { return dataSet_ != nullptr ? dataSet_->fields_->IndexOf(this) : -1; }

// Does nothing while the field is detached; TFields clamps the requested position.
void TField::SetIndex(int value) {
    if (dataSet_ != nullptr) dataSet_->fields_->SetFieldIndex(this, value);
}

// The inactive check comes before the type check, and size_ changes only if both pass.
void TField::SetSize(int value) {
    if (dataSet_ != nullptr) dataSet_->CheckInactive();
    CheckTypeSize(value);
    size_ = value;
}

// The base accepts only 0, so a class with a size must override this. For example, SetSize(4) on a
// TIntegerField raises.
void TField::CheckTypeSize(int value) const {
    if (value != 0) DatabaseError(DataMessage::InvalidFieldSize, this);
}

// ftVariant, ftInterface and ftIDispatch hold object buffers but do not count as blobs here.
bool TField::IsBlobType(TFieldType type) {
    switch (type) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
        return true;
    default:
        return false;
    }
}

bool TField::CanModify() const {
    if (readOnly_ || dataSet_ == nullptr) return false;
    // Only data and internal-calc fields bound to a column (fieldNo_ > 0) defer to the dataset.
    // Calculated, lookup, aggregate and unbound fields always give false.
    if ((fieldKind_ == fkData || fieldKind_ == fkInternalCalc) && fieldNo_ > 0) return dataSet_->CanModify();
    return false;
}

void TField::CheckCanModify() const {
    if (!CanModify()) DatabaseError(DataMessage::FieldReadOnly, {detail::MsgText(DisplayName())});
}

// Unregisters from the old lookup dataset before registering with the new one, so Notification
// only hears about the current one.
void TField::SetLookupDataSet(TDataSet* value) {
    if (dataSet_ != nullptr) dataSet_->CheckInactive();
    if (lookupDataSet_ != nullptr) lookupDataSet_->RemoveFreeNotification(this);
    lookupDataSet_ = value;
    if (value != nullptr) value->FreeNotification(this);
}

void TField::CheckLookupInfo() const {
    if (lookupDataSet_ == nullptr || keyFields_.empty() || lookupKeyFields_.empty() || lookupResultField_.empty())
        DatabaseError(DataMessage::LookupIncomplete, {detail::MsgText(DisplayName())}, dataSet_);
}

void TField::Notification(core::TComponent* component, core::TOperation operation) {
    TComponent::Notification(component, operation);
    // Clears the pointer when the lookup dataset is being removed, so neither the destructor nor
    // SetLookupDataSet calls into a freed dataset.
    if (operation == core::opRemove && component == lookupDataSet_) lookupDataSet_ = nullptr;
}

// Outside validation, the dataset supplies the value. While OnValidate runs, the pending buffer is
// served instead: a nullptr pending buffer (a Null being written) reads as Null, and a nullptr
// target only asks whether a value exists.
bool TField::GetData(void* buffer, bool nativeFormat) const {
    if (dataSet_ == nullptr) DatabaseError(DataMessage::FieldWithoutDataSet, {detail::MsgText(DisplayName())});
    if (isValidating_) {
        // OnValidate reads the value being written.
        if (validating_ == nullptr) return false;
        if (buffer == nullptr) return true;
        // A converted type read in the field's own format goes through DataConvert. Object types
        // also go through DataConvert, so the object is assigned rather than byte-copied.
        // Everything else is copied DataSize bytes, with a negative size clamped to 0.
        if (!nativeFormat && NeedsConversion(dataType_)) {
            dataSet_->DataConvert(const_cast<TField*>(this), validating_, buffer, false);
        } else if (IsObjectBuffer(dataType_)) {
            dataSet_->DataConvert(const_cast<TField*>(this), validating_, buffer, true);
        } else {
            std::memcpy(buffer, validating_, static_cast<std::size_t>(std::max(DataSize(), 0)));
        }
        return true;
    }
    // The dataset's API takes a non-const field, hence the const_cast.
    return dataSet_->GetFieldData(const_cast<TField*>(this), buffer, nativeFormat);
}

void TField::SetData(const void* buffer, bool nativeFormat) {
    if (dataSet_ == nullptr) DatabaseError(DataMessage::FieldWithoutDataSet, {detail::MsgText(DisplayName())});
    dataSet_->SetFieldData(this, buffer, nativeFormat);
}

// Without a handler, no state changes. The scope guard restores the previous buffer and flag even
// if OnValidate throws, and it also restores them after a nested validation.
void TField::Validate(const void* buffer) {
    if (!OnValidate) return;
    const void* savedBuffer = validating_;
    bool saved = isValidating_;
    validating_ = buffer;
    isValidating_ = true;
    const core::ScopeExit restore([&] {
        validating_ = savedBuffer;
        isValidating_ = saved;
    });
    OnValidate(this);
}

void TField::Change() {
    if (OnChange) OnChange(this);
}

void TField::DataChanged() {
    // The field pointer travels as the event's integer argument.
    if (dataSet_ != nullptr) dataSet_->DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(this));
}

// Passes nullptr so no buffer of the right size is needed; only the returned flag is used.
bool TField::IsNull() const { return !GetData(nullptr); }

void TField::Clear() { SetData(nullptr); }

core::Variant TField::OldValue() const {
    // Without a dataset this gives Null rather than raising, unlike SetNewValue.
    if (dataSet_ == nullptr) return core::Null();
    return dataSet_->GetStateFieldValue(dsOldValue, const_cast<TField*>(this));
}

core::Variant TField::CurValue() const {
    if (dataSet_ == nullptr) return core::Null();
    return dataSet_->GetStateFieldValue(dsCurValue, const_cast<TField*>(this));
}

core::Variant TField::NewValue() const {
    if (dataSet_ == nullptr) return core::Null();
    return dataSet_->GetStateFieldValue(dsNewValue, const_cast<TField*>(this));
}

void TField::SetNewValue(const core::Variant& value) {
    if (dataSet_ == nullptr) DatabaseError(DataMessage::FieldWithoutDataSet, {detail::MsgText(DisplayName())});
    dataSet_->SetStateFieldValue(dsNewValue, this, value);
}

std::string TField::Text() const {
    std::string text;
    // A handler starts from an empty string and replaces GetText entirely, so a handler that
    // writes nothing yields empty text.
    if (OnGetText)
        OnGetText(const_cast<TField*>(this), text, false);
    else
        text = GetText(false);
    return text;
}

std::string TField::DisplayText() const {
    std::string text;
    if (OnGetText)
        OnGetText(const_cast<TField*>(this), text, true);
    else
        text = GetText(true);
    return text;
}

void TField::SetText(const std::string& value) {
    // A handler takes over the whole conversion; without one, the text goes to the class's string
    // setter.
    if (OnSetText)
        OnSetText(this, value);
    else
        SetAsStringImpl(value);
}

// The base gives AsString for both editing and display; subclasses override it to apply their
// formats.
std::string TField::GetText(bool /*displayText*/) const { return GetAsString(); }

void TField::AccessError(const std::string& typeName) const {
    DatabaseError(DataMessage::FieldAccessAsType, {detail::MsgText(DisplayName()), typeName});
}

// The base accessors either raise AccessError or route through a related type: WideString through
// 8-bit text, LargeInt through Integer, Currency through Float. A class that overrides only the
// narrower accessor gets the wider ones from it.
std::string TField::GetAsString() const { AccessError("String"); }
void TField::SetAsStringImpl(const std::string&) { AccessError("String"); }
std::u16string TField::GetAsWideString() const { return core::AnsiToWide(GetAsString()); }
void TField::SetAsWideStringImpl(const std::u16string& value) { SetAsStringImpl(core::WideToAnsi(value)); }
std::int32_t TField::GetAsInteger() const { AccessError("Integer"); }
void TField::SetAsIntegerImpl(std::int32_t) { AccessError("Integer"); }
std::int64_t TField::GetAsLargeInt() const { return GetAsInteger(); }
void TField::SetAsLargeIntImpl(std::int64_t value) {
    // Values outside the 32-bit range raise instead of being truncated: 3000000000 is refused,
    // while 42 reaches SetAsIntegerImpl.
    if (value < INT32_MIN || value > INT32_MAX) AccessError("LargeInt");
    SetAsIntegerImpl(static_cast<std::int32_t>(value));
}
double TField::GetAsFloat() const { AccessError("Float"); }
void TField::SetAsFloatImpl(double) { AccessError("Float"); }
core::Currency TField::GetAsCurrency() const { return core::Currency::FromDouble(GetAsFloat()); }
void TField::SetAsCurrencyImpl(core::Currency value) { SetAsFloatImpl(value.ToDouble()); }
core::TDateTime TField::GetAsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTimeImpl(core::TDateTime) { AccessError("DateTime"); }
bool TField::GetAsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBooleanImpl(bool) { AccessError("Boolean"); }
// A field class that does not override this raises here, and so do Value() and Assign from such a
// field.
core::Variant TField::GetAsVariant() const { AccessError("Variant"); }
void TField::SetAsVariantImpl(const core::Variant& value) { SetVarValue(value); }

void TField::SetVarValue(const core::Variant& value) {
    // Null and Empty both clear the value. Every other kind picks a typed setter, so a varDouble
    // 2.5 reaches SetAsFloatImpl and the field class decides what to do with it.
    if (value.IsNull() || value.IsEmpty()) {
        Clear();
        return;
    }
    switch (value.VType()) {
    case core::varString:
    case core::varOleStr:
        SetAsStringImpl(core::VarToStr(value));
        break;
    case core::varSmallint:
    case core::varInteger:
    case core::varShortInt:
    case core::varByte:
    case core::varWord:
    case core::varLongWord:
        SetAsIntegerImpl(value.AsInteger());
        break;
    case core::varInt64:
    case core::varUInt64:
        SetAsLargeIntImpl(value.AsInt64());
        break;
    case core::varSingle:
    case core::varDouble:
    case core::varDecimal:
        SetAsFloatImpl(value.AsDouble());
        break;
    case core::varCurrency:
        SetAsCurrencyImpl(value.AsCurrency());
        break;
    case core::varDate:
        SetAsDateTimeImpl(value.AsDateTime());
        break;
    case core::varBoolean:
        SetAsBooleanImpl(value.AsBoolean());
        break;
    // Arrays, objects and any other kind raise as a Variant access error.
    default:
        AccessError("Variant");
    }
}

// --- TFields ----------------------------------------------------------------------

TField* TFields::Fields(int index) const {
    // The range check comes before indexing, so a bad index raises instead of reading past the
    // vector.
    if (index < 0 || index >= Count()) DatabaseError(DataMessage::FieldIndexOutOfRange, dataSet_);
    return list_[static_cast<std::size_t>(index)];
}

TField* TFields::FindField(std::string_view name) const {
    for (TField* field : list_)
        if (core::SameText(field->FieldName(), name)) return field;
    return nullptr;
}

TField* TFields::FieldByName(std::string_view name) const {
    TField* field = FindField(name);
    if (field == nullptr) DatabaseError(DataMessage::FieldNotFound, {detail::MsgText(name)}, dataSet_);
    return field;
}

// Returns the first match without raising. Every unbound field has FieldNo 0, so FieldByNumber(0)
// gives the first of them.
TField* TFields::FieldByNumber(int fieldNo) const {
    for (TField* field : list_)
        if (field->FieldNo() == fieldNo) return field;
    return nullptr;
}

int TFields::IndexOf(const TField* field) const {
    auto it = std::find(list_.begin(), list_.end(), field);
    return it == list_.end() ? -1 : static_cast<int>(it - list_.begin());
}

void TFields::GetFieldNames(std::vector<std::string>& names) const {
    // Appends to names without clearing it first.
    for (TField* field : list_) names.push_back(field->FieldName());
}

void TFields::Add(TField* field) {
    // Unnamed fields skip the duplicate check, so several can coexist. This does not check that
    // the dataset is inactive; SetDataSet does that before calling here.
    if (!field->FieldName().empty() && FindField(field->FieldName()) != nullptr)
        DatabaseError(DataMessage::DuplicateFieldName, {detail::MsgText(field->FieldName())}, dataSet_);
    list_.push_back(field);
    field->dataSet_ = dataSet_;
}

void TFields::Remove(TField* field) {
    auto it = std::find(list_.begin(), list_.end(), field);
    // A field that is not in the list is ignored, so a second Remove does nothing.
    if (it == list_.end()) return;
    list_.erase(it);
    field->dataSet_ = nullptr;
}

void TFields::Clear() {
    while (!list_.empty()) {
        TField* field = list_.back();
        list_.pop_back();
        // Each field is detached before it is freed, so its destructor finds no dataset and does
        // not call Remove on this list while it is being emptied.
        field->dataSet_ = nullptr;
        core::TComponent::Free(field);
    }
}

void TFields::SetFieldIndex(TField* field, int index) {
    int current = IndexOf(field);
    if (current < 0) return;
    // The position is clamped into range: with 5 fields, 9 becomes 4 and -1 becomes 0. The field
    // is erased before the insert, so the target index refers to the list without it.
    if (index < 0) index = 0;
    if (index >= Count()) index = Count() - 1;
    if (index == current) return;
    list_.erase(list_.begin() + current);
    list_.insert(list_.begin() + index, field);
    // Datasets and controls that keep values by field position must re-read.
    if (dataSet_ != nullptr && dataSet_->Active() && !dataSet_->ComponentState().Contains(core::csDestroying))
        dataSet_->DataEvent(deLayoutChange, 0);
}

// --- the class by type -----------------------------------------------------------------

namespace {

// A captureless lambda per class, stored as the common factory type.
template <typename Field>
TFieldFactory Make() {
    return [](core::TComponent* owner) -> TField* { return new Field(owner); };
}

}  // namespace

// Unmapped types give an empty factory, which CreateField checks before calling.
TFieldFactory FieldClassOf(TFieldType type) {
    switch (type) {
    case ftString:
    case ftFixedChar:
        return Make<TStringField>();
    case ftWideString:
        return Make<TWideStringField>();
    case ftSmallint:
        return Make<TSmallintField>();
    case ftInteger:
        return Make<TIntegerField>();
    case ftWord:
        return Make<TWordField>();
    case ftAutoInc:
        return Make<TAutoIncField>();
    case ftLargeint:
        return Make<TLargeintField>();
    case ftBoolean:
        return Make<TBooleanField>();
    case ftFloat:
        return Make<TFloatField>();
    case ftCurrency:
        return Make<TCurrencyField>();
    case ftBCD:
        return Make<TBCDField>();
    case ftDate:
        return Make<TDateField>();
    case ftTime:
        return Make<TTimeField>();
    case ftDateTime:
        return Make<TDateTimeField>();
    case ftBytes:
        return Make<TBytesField>();
    case ftVarBytes:
        return Make<TVarBytesField>();
    case ftBlob:
    case ftTypedBinary:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftOraBlob:
        // Several blob kinds share one class. The type is captured by value, so each factory
        // records its exact kind through SetBlobType.
        return [type](core::TComponent* owner) -> TField* {
            auto* field = new TBlobField(owner);
            field->SetBlobType(type);
            return field;
        };
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
        return [type](core::TComponent* owner) -> TField* {
            auto* field = new TMemoField(owner);
            field->SetBlobType(type);
            return field;
        };
    case ftGraphic:
        return Make<TGraphicField>();
    case ftGuid:
        return Make<TGuidField>();
    case ftVariant:
        return Make<TVariantField>();
    case ftInterface:
        return Make<TInterfaceField>();
    case ftIDispatch:
        return Make<TIDispatchField>();
    case ftDataSet:
        return Make<TDataSetField>();
    default:
        return {};
    }
}

}  // namespace data
