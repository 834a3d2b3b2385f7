// TDataSet: its fields — lookup by name, default fields and binding,
// calculated and lookup values, the field data protocol with native-format
// conversion, blob streams, state values, Locate and Lookup.
#include <cstring>

#include "platform/core/AppServices.h"
#include "platform/core/Conversions.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Strings.h"
#include "platform/data/DataInternal.h"
#include "platform/data/DataMessages.h"
#include "platform/data/DataSet.h"
#include "platform/data/FieldDefs.h"
#include "platform/data/Fields.h"

namespace data {

int TDataSet::FieldCount() const { return fields_->Count(); }

TField* TDataSet::FindField(std::string_view name) const { return fields_->FindField(name); }

// Unlike FindField, an unknown name raises FieldNotFound instead of returning null.
TField* TDataSet::FieldByName(std::string_view name) const {
    TField* field = FindField(name);
    if (field == nullptr) DatabaseError(DataMessage::FieldNotFound, {detail::MsgText(name)}, this);
    return field;
}

TField* TDataSet::FieldByNumber(int fieldNo) const { return fields_->FieldByNumber(fieldNo); }

// Appends to list without clearing it; an unknown name raises partway through, leaving the fields
// named before it already appended.
void TDataSet::GetFieldList(std::vector<TField*>& list, std::string_view fieldNames) const {
    for (const std::string& name : detail::SplitFieldNames(fieldNames)) list.push_back(FieldByName(name));
}

void TDataSet::GetFieldNames(std::vector<std::string>& names) const { fields_->GetFieldNames(names); }

core::Variant TDataSet::FieldValues(std::string_view fieldNames) const {
    std::vector<TField*> list;
    GetFieldList(list, fieldNames);
    // A single name yields that field's own value. More names yield a variant array in the order
    // given, so two names give a two-element array.
    if (list.size() == 1) return list[0]->Value();
    std::vector<core::Variant> values;
    for (TField* field : list) values.push_back(field->Value());
    return core::VarArrayOf(std::span<const core::Variant>(values.data(), values.size()));
}

void TDataSet::SetFieldValues(std::string_view fieldNames, const core::Variant& value) {
    std::vector<TField*> list;
    GetFieldList(list, fieldNames);
    if (list.size() == 1) {
        list[0]->SetValue(value);
        return;
    }
    // value must be an array with at least one element per field; element low + i, counted from
    // its lower bound, goes to field i.
    std::int32_t low = core::VarArrayLowBound(value, 1);
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i]->SetValue(core::VarArrayGet(value, {low + static_cast<std::int32_t>(i)}));
}

// --- default fields and binding ------------------------------------------------

void TDataSet::CreateFields() {
    // Creates one field for each definition, except those of unknown type and, unless the
    // definitions show hidden fields, those marked as hidden columns.
    for (int i = 0; i < fieldDefs_->Count(); ++i) {
        TFieldDef* def = fieldDefs_->Items(i);
        if (def->DataType() == ftUnknown) continue;
        if (def->Attributes().Contains(faHiddenCol) && !fieldDefs_->HiddenFields()) continue;
        def->CreateField(this);
    }
}

void TDataSet::DestroyFields() { fields_->Clear(); }

void TDataSet::CheckFieldCompatibility(TField* field, TFieldDef* fieldDef) {
    // Types must match exactly. Sizes are compared only for the string, byte and GUID types listed
    // below.
    if (field->DataType() != fieldDef->DataType())
        DatabaseError(DataMessage::FieldTypeMismatch,
                      {detail::MsgText(field->DisplayName()), FieldTypeName(field->DataType()),
                       FieldTypeName(fieldDef->DataType())},
                      this);
    bool sized = false;
    switch (field->DataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftBytes:
    case ftVarBytes:
    case ftGuid:
        sized = true;
        break;
    default:
        break;
    }
    if (sized && field->Size() != fieldDef->Size())
        DatabaseError(DataMessage::FieldSizeMismatch,
                      {detail::MsgText(field->DisplayName()), field->Size(), fieldDef->Size()}, this);
}

void TDataSet::BindFields(bool binding) {
    // Binding gives each calculated and lookup field fieldNo -1 and the next offset in the
    // calculation area, reserving one byte beyond its data size. Example: two such fields of data
    // size 4 and 8 get offsets 0 and 5 and a total of 14. Data fields take the number of the
    // definition with the same name. Unbinding zeroes the number of every field except calculated
    // and lookup ones.
    calcFieldsSize_ = 0;
    for (TField* field : fields_->List()) {
        if (!binding) {
            if (field->FieldKind() != fkCalculated && field->FieldKind() != fkLookup) field->fieldNo_ = 0;
            continue;
        }
        switch (field->FieldKind()) {
        case fkCalculated:
        case fkLookup:
            field->fieldNo_ = -1;
            field->offset_ = calcFieldsSize_;
            calcFieldsSize_ += field->DataSize() + 1;
            if (field->FieldKind() == fkLookup) {
                field->CheckLookupInfo();
                // A lookup field that looks up in its own dataset is rejected.
                if (field->LookupDataSet() == this) DatabaseError(DataMessage::CircularDataLink, this);
            }
            break;
        case fkData: {
            TFieldDef* def = fieldDefs_->FindDef(field->FieldName());
            if (def == nullptr) DatabaseError(DataMessage::FieldNotFound, {detail::MsgText(field->FieldName())}, this);
            CheckFieldCompatibility(field, def);
            field->fieldNo_ = def->FieldNo();
            break;
        }
        case fkInternalCalc: {
            TFieldDef* def = fieldDefs_->FindDef(field->FieldName());
            field->fieldNo_ = def != nullptr ? def->FieldNo() : -1;
            break;
        }
        case fkAggregate:
            field->fieldNo_ = -1;
            break;
        }
    }
}

// --- calculated and lookup values ------------------------------------------------

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
    // Nothing runs without a calculation area. calcBuffer_ and the state are set for the
    // calculation and restored afterwards, even when a handler throws.
    if (calcFieldsSize_ <= 0) return;
    TDataSetState saved = SetTempState(dsCalcFields);
    TRecordBuffer savedBuffer = calcBuffer_;
    const core::ScopeExit restore([&] {
        calcBuffer_ = savedBuffer;
        RestoreState(saved);
    });
    calcBuffer_ = buffer;
    ClearCalcFields(buffer);
    CalculateFields(buffer);
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
    // This may run inside GetCalcFields, which has already set dsCalcFields. The state is switched
    // and restored here only when it was something else, while calcBuffer_ is always saved and
    // restored.
    bool ownState = state_ != dsCalcFields;
    TDataSetState saved = ownState ? SetTempState(dsCalcFields) : state_;
    TRecordBuffer savedBuffer = calcBuffer_;
    calcBuffer_ = buffer;
    const core::ScopeExit restore([&] {
        calcBuffer_ = savedBuffer;
        if (ownState) RestoreState(saved);
    });
    // Lookup values are filled before OnCalcFields runs, so the handler can read them.
    for (TField* field : fields_->List())
        if (field->FieldKind() == fkLookup) CalcLookupValue(field);
    DoOnCalcFields();
}

void TDataSet::CalcLookupValue(TField* field) {
    TDataSet* lookup = field->LookupDataSet();
    // A missing or closed lookup dataset gives Null. Otherwise this record's KeyFields values are
    // searched for in the lookup dataset's LookupKeyFields, and the LookupResultField value found
    // is stored.
    if (lookup == nullptr || !lookup->Active()) {
        field->SetValue(core::Null());
        return;
    }
    core::Variant keys = FieldValues(field->KeyFields());
    field->SetValue(lookup->Lookup(field->LookupKeyFields(), keys, field->LookupResultField()));
}

// --- the field data protocol ----------------------------------------------------------

namespace {

// These are the types whose stored form differs from the form callers exchange, so their reads and
// writes go through DataConvert.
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

}  // namespace

// This base version holds no data and returns false for every field.
bool TDataSet::GetFieldData(TField* /*field*/, void* /*buffer*/) { return false; }

bool TDataSet::GetFieldData(int fieldNo, void* buffer) {
    TField* field = FieldByNumber(fieldNo);
    // A number with no field gives false.
    return field != nullptr && GetFieldData(field, buffer);
}

bool TDataSet::GetFieldData(TField* field, void* buffer, bool nativeFormat) {
    // Native format, a null buffer or a type without conversion goes straight through. Otherwise
    // the stored value is read into a scratch buffer of the field's data size, at least one byte.
    // It is converted into the caller's buffer only when there was data.
    if (nativeFormat || buffer == nullptr || !NeedsConversion(field->DataType())) return GetFieldData(field, buffer);
    std::vector<std::uint8_t> temp(static_cast<std::size_t>(std::max(field->DataSize(), 1)));
    bool result = GetFieldData(field, temp.data());
    if (result) DataConvert(field, temp.data(), buffer, false);
    return result;
}

// The base dataset stores nothing, so any write raises DataSetReadOnly.
void TDataSet::SetFieldData(TField* /*field*/, const void* /*buffer*/) {
    DatabaseError(DataMessage::DataSetReadOnly, this);
}

void TDataSet::SetFieldData(TField* field, const void* buffer, bool nativeFormat) {
    if (nativeFormat || buffer == nullptr || !NeedsConversion(field->DataType())) {
        SetFieldData(field, buffer);
        return;
    }
    // The caller's value is first converted into a scratch buffer of the field's data size, and
    // only that native form is stored.
    std::vector<std::uint8_t> temp(static_cast<std::size_t>(std::max(field->DataSize(), 1)));
    DataConvert(field, buffer, temp.data(), true);
    SetFieldData(field, temp.data());
}

void TDataSet::DataConvert(TField* field, const void* source, void* dest, bool toNative) {
    switch (field->DataType()) {
    case ftBCD: {
        if (toNative) {
            // Currency is stored as BCD with precision 32 and the field's Size as scale, with a
            // negative Size counting as 0.
            TBcd bcd = CurrToBCD(*static_cast<const core::Currency*>(source), 32, std::max(field->Size(), 0));
            std::memcpy(dest, &bcd, sizeof bcd);
        } else {
            TBcd bcd;
            std::memcpy(&bcd, source, sizeof bcd);
            core::Currency value = BCDToCurr(bcd);
            std::memcpy(dest, &value, sizeof value);
        }
        return;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
        if (toNative) {
            core::TDateTime value;
            std::memcpy(&value, source, sizeof value);
            TTimeStamp ts = DateTimeToTimeStamp(value);
            TDateTimeRec rec{};
            if (field->DataType() == ftDate) {
                // A value whose timestamp falls before day 1 is refused as a date. Dates keep only
                // the day number, times only the time part, and date-times the whole timestamp as
                // milliseconds.
                if (ts.Date < 1)
                    throw core::EConvertError(core::Format("'%s' is not a valid date", {core::FloatToStr(value)}));
                rec.Date = ts.Date;
            } else if (field->DataType() == ftTime) {
                rec.Time = ts.Time;
            } else {
                rec.DateTime = TimeStampToMSecs(ts);
            }
            if (field->DataType() == ftDateTime)
                std::memcpy(dest, &rec.DateTime, sizeof rec.DateTime);
            else
                std::memcpy(dest, &rec.Date, sizeof rec.Date);
        } else {
            core::TDateTime value = 0;
            if (field->DataType() == ftDate) {
                std::int32_t date;
                std::memcpy(&date, source, sizeof date);
                value = TimeStampToDateTime(TTimeStamp{0, date});
            } else if (field->DataType() == ftTime) {
                std::int32_t time;
                std::memcpy(&time, source, sizeof time);
                value = TimeStampToDateTime(TTimeStamp{time, core::DateDelta});
            } else {
                double msecs;
                std::memcpy(&msecs, source, sizeof msecs);
                value = TimeStampToDateTime(MSecsToTimeStamp(msecs));
            }
            std::memcpy(dest, &value, sizeof value);
        }
        return;
    }
    case ftBytes:
    case ftVarBytes: {
        bool var = field->DataType() == ftVarBytes;
        // Size caps the byte count. Example with Size 8 and three input bytes: ftBytes stores the
        // three bytes and five zeros, while ftVarBytes stores a two-byte length of 3 followed by
        // the three bytes. Longer input is cut to 8 bytes.
        std::size_t size = static_cast<std::size_t>(std::max(field->Size(), 0));
        auto* bytes = static_cast<std::uint8_t*>(dest);
        if (toNative) {
            std::vector<std::uint8_t> data = VariantToBytes(*static_cast<const core::Variant*>(source));
            std::size_t n = std::min(data.size(), size);
            if (var) {
                auto length = static_cast<std::uint16_t>(n);
                std::memcpy(bytes, &length, 2);
                bytes += 2;
            }
            if (n > 0) std::memcpy(bytes, data.data(), n);
            if (!var && n < size) std::memset(bytes + n, 0, size - n);
        } else {
            const auto* src = static_cast<const std::uint8_t*>(source);
            std::size_t n = size;
            if (var) {
                std::uint16_t length;
                std::memcpy(&length, src, 2);
                // A stored length above Size is clamped to Size.
                n = std::min<std::size_t>(length, size);
                src += 2;
            }
            *static_cast<core::Variant*>(dest) = BytesToVariant(src, n);
        }
        return;
    }
    // Blob-like types hold a Variant in both forms, and interface types hold a shared pointer, so
    // their conversion is a plain assignment.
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
        *static_cast<core::Variant*>(dest) = *static_cast<const core::Variant*>(source);
        return;
    case ftInterface:
    case ftIDispatch:
        *static_cast<std::shared_ptr<core::IInterface>*>(dest) =
            *static_cast<const std::shared_ptr<core::IInterface>*>(source);
        return;
    default:
        // Other types are copied byte for byte, DataSize bytes long.
        std::memcpy(dest, source, static_cast<std::size_t>(std::max(field->DataSize(), 0)));
        return;
    }
}

// --- blob streams --------------------------------------------------------------------

namespace {

// A memory stream over a blob field's value: filled from the field when it
// opens (unless for writing), stored back into the field when it was
// written to and is released.
class TFieldBlobStream : public core::TMemoryStream {
public:
    TFieldBlobStream(TDataSet* dataSet, TField* field, TBlobStreamMode mode) : field_(field), mode_(mode) {
        // A stream that may write needs a modifiable field, unless calculated fields are being
        // computed, and the dataset must be editing, inserting or calculating. Other modes load
        // the current value and rewind. Write mode starts empty and already marked modified, so
        // releasing it stores an empty value even if nothing was written.
        if (mode != bmRead) {
            if (!field->CanModify() && dataSet->State() != dsCalcFields)
                DatabaseError(DataMessage::FieldReadOnly, {detail::MsgText(field->DisplayName())});
            if (dataSet->State() != dsEdit && dataSet->State() != dsInsert && dataSet->State() != dsCalcFields)
                DatabaseError(DataMessage::NotEditing, dataSet);
        }
        if (mode != bmWrite) {
            core::Variant value;
            if (field->GetData(&value)) {
                std::vector<std::uint8_t> bytes = VariantToBytes(value);
                // Calls the base Write directly so that loading the current value does not count
                // as a change.
                if (!bytes.empty()) TMemoryStream::Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
                Seek(0, core::soBeginning);
            }
        } else {
            modified_ = true;  // opening for writing truncates the value
        }
    }

    ~TFieldBlobStream() override {
        // Memo types are stored back as a string and all others as bytes; a read-only stream never
        // writes back.
        if (modified_ && mode_ != bmRead) {
            try {
                const auto* p = static_cast<const std::uint8_t*>(Memory());
                auto size = static_cast<std::size_t>(Size());
                core::Variant value;
                if (field_->DataType() == ftMemo || field_->DataType() == ftFmtMemo)
                    value = core::Variant(std::string(reinterpret_cast<const char*>(p), size));
                else
                    value = BytesToVariant(p, size);
                field_->SetData(&value);
                field_->SetModified(true);
            } catch (const std::exception& error) {
                // A destructor cannot raise: the application reports it.
                core::AppServices().HandleException(error);
            }
        }
    }

    // Any write or resize marks the stream for storing back into the field on release.
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        modified_ = true;
        return TMemoryStream::Write(buffer, count);
    }

    void SetSize(std::int64_t newSize) override {
        modified_ = true;
        TMemoryStream::SetSize(newSize);
    }

private:
    TField* field_;
    TBlobStreamMode mode_;
    bool modified_ = false;
};

}  // namespace

std::unique_ptr<core::TStream> TDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    // The caller owns the stream; the field receives its contents only when the stream is
    // destroyed.
    return std::make_unique<TFieldBlobStream>(this, field, mode);
}

// --- state values ----------------------------------------------------------------------

core::Variant TDataSet::GetStateFieldValue(TDataSetState state, TField* field) {
    // The field is read under the given state, and the previous state comes back even when the
    // read throws.
    TDataSetState saved = SetTempState(state);
    const core::ScopeExit restore([&] { RestoreState(saved); });
    return field->Value();
}

void TDataSet::SetStateFieldValue(TDataSetState state, TField* field, const core::Variant& value) {
    // Writes the field under the given state in the same way.
    TDataSetState saved = SetTempState(state);
    const core::ScopeExit restore([&] { RestoreState(saved); });
    field->SetValue(value);
}

// --- Locate and Lookup ----------------------------------------------------------------------

namespace {

bool ValueMatches(TField* field, const core::Variant& key, TLocateOptions options) {
    core::Variant value = field->Value();
    // A null or empty key matches only a null or empty value.
    if (key.IsNull() || key.IsEmpty()) return value.IsNull() || value.IsEmpty();
    if (value.IsNull() || value.IsEmpty()) return false;
    bool text = field->DataType() == ftString || field->DataType() == ftWideString ||
        field->DataType() == ftFixedChar || field->DataType() == ftMemo || field->DataType() == ftGuid;
    if (text) {
        std::string have = field->AsString();
        std::string want = core::VarToStr(key);
        // Text types compare as strings. With loPartialKey only the value's prefix is compared, so
        // the value Smithson matches the key Smith, while a value shorter than the key is left
        // whole and fails.
        if (options.Contains(loPartialKey) && have.size() >= want.size()) have.resize(want.size());
        return options.Contains(loCaseInsensitive) ? core::SameText(have, want) : have == want;
    }
    try {
        // Other types compare as variants, and values that cannot be compared count as no match.
        return core::VarCompareValue(value, key) == core::vrEqual;
    } catch (const core::Exception&) {
        return false;
    }
}

std::vector<core::Variant> KeyList(const core::Variant& keyValues, std::size_t count) {
    std::vector<core::Variant> keys;
    // A single key field may take a plain value. Otherwise keyValues must be an array with at
    // least count elements, read from its lower bound.
    if (count == 1 && !keyValues.IsArray()) {
        keys.push_back(keyValues);
        return keys;
    }
    std::int32_t low = core::VarArrayLowBound(keyValues, 1);
    for (std::size_t i = 0; i < count; ++i)
        keys.push_back(core::VarArrayGet(keyValues, {low + static_cast<std::int32_t>(i)}));
    return keys;
}

}  // namespace

bool TDataSet::Locate(const std::string& keyFields, const core::Variant& keyValues, TLocateOptions options) {
    // Pending edits are posted or cancelled first. The scan runs forward from the first record
    // with controls disabled. A match leaves the cursor on that record; no match returns it to the
    // starting bookmark when one was available.
    CheckBrowseMode();
    std::vector<TField*> fields;
    GetFieldList(fields, keyFields);
    std::vector<core::Variant> keys = KeyList(keyValues, fields.size());
    auto matches = [&]() {
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (!ValueMatches(fields[i], keys[i], options)) return false;
        return true;
    };
    TBookmark start = GetBookmark();
    bool found = false;
    DisableControls();
    const core::ScopeExit enable([&] { EnableControls(); });
    First();
    while (!Eof()) {
        if (matches()) {
            found = true;
            break;
        }
        Next();
    }
    if (!found && !start.empty()) GotoBookmark(start);
    return found;
}

core::Variant TDataSet::Lookup(const std::string& keyFields, const core::Variant& keyValues,
                               const std::string& resultFields) {
    // Result field names are checked before the cursor moves. The search is exact and
    // case-sensitive, the cursor always returns to the starting bookmark when one exists, and no
    // match gives Null.
    CheckBrowseMode();
    std::vector<TField*> fields;
    GetFieldList(fields, keyFields);
    std::vector<TField*> results;
    GetFieldList(results, resultFields);
    std::vector<core::Variant> keys = KeyList(keyValues, fields.size());
    TBookmark start = GetBookmark();
    core::Variant result = core::Null();
    DisableControls();
    const core::ScopeExit enable([&] { EnableControls(); });
    First();
    while (!Eof()) {
        bool match = true;
        for (std::size_t i = 0; i < fields.size() && match; ++i) match = ValueMatches(fields[i], keys[i], {});
        if (match) {
            result = FieldValues(resultFields);
            break;
        }
        Next();
    }
    if (!start.empty()) GotoBookmark(start);
    return result;
}

bool TDataSet::FindRecord(bool restart, bool goForward) {
    CheckBrowseMode();
    // Records are accepted by OnFilterRecord, and with no handler the first record reached is
    // accepted. Without restart the cursor steps once before testing, so the current record itself
    // is never tested. The result is also kept in found_.
    found_ = false;
    auto accepted = [this] {
        bool accept = true;
        if (OnFilterRecord) OnFilterRecord(this, accept);
        return accept;
    };
    const TBookmark start = GetBookmark();
    DisableControls();
    {
        const core::ScopeExit enable([&] { EnableControls(); });
        if (restart) {
            if (goForward)
                First();
            else
                Last();
        } else if (goForward) {
            Next();
        } else {
            Prior();
        }
        // Moving past either end finds nothing.
        const bool moved = restart ? !IsEmpty() : !(goForward ? Eof() : Bof());
        while (moved && !found_ && !(goForward ? Eof() : Bof())) {
            if (accepted())
                found_ = true;
            else if (goForward)
                Next();
            else
                Prior();
        }
        // When nothing is found, the cursor goes back to where it started, if it had a bookmark.
        if (!found_ && !start.empty()) GotoBookmark(start);
    }
    return found_;
}

}  // namespace data
