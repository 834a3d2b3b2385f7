// TCustomMSDataSet: moving field values. A value travels from the
// Recordset into the record buffer the first time a field reads it for that
// row (and is cached there as a Variant), from the buffer into the field's
// buffer in the format the field asks for, and back from a field's buffer
// into the record buffer when a field is written.
#include "db/DbMessages.h"
#include "db/MSDataSet.h"

#include <algorithm>
#include <cstring>

#include "db/AdoHelpers.h"
#include "db/MSBlobStream.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/data/DataConvert.h"
#include "platform/data/DataMessages.h"
#include "platform/data/DatabaseError.h"

namespace db {

namespace {

// Copies the value's bytes into an untyped field buffer with memcpy, so the buffer needs no
// alignment for T and is never read through a typed pointer.
template <typename T>
void Store(void* buffer, T value) {
    std::memcpy(buffer, &value, sizeof value);
}

template <typename T>
T Load(const void* buffer) {
    // Load is the reverse of Store: the bytes are copied out of the buffer into a local of type T,
    // whatever the buffer's alignment.
    T value;
    std::memcpy(&value, buffer, sizeof value);
    return value;
}

//! The number of bytes of `text` that fit in `limit` without cutting a
//! character of the system code page in two.
std::size_t FittingBytes(const std::string& text, std::size_t limit) {
    // When the whole text fits, no walk over characters is needed.
    if (text.size() <= limit) return text.size();
    std::size_t end = 0;
    // Steps one whole character at a time, using CharLength, and stops before the step that would
    // pass the limit. For example, with limit 5 and three 2-byte characters, end goes 0, 2, 4, the
    // next step would reach 6, so 4 bytes fit.
    while (end < text.size()) {
        const std::size_t next = end + core::CharLength(text, end);
        if (next > limit) break;
        end = next;
    }
    return end;
}

}  // namespace

// ---- which buffer, and where the Recordset stands -------------------------------------

data::TRecordBuffer TCustomMSDataSet::CurrentRecBuf() {
    // The buffer a field reads or writes depends on the dataset state: the active record for
    // browsing and editing, the calculation buffer while fields are calculated, and filterRecBuf_
    // while a filter or a search fills a temporary buffer. Any other state has no buffer.
    switch (State()) {
    case data::dsBrowse:
    case data::dsBlockRead:
        // An empty dataset, or a cursor without bookmarks that has run past its last row, has no
        // current row, so GetFieldData reports no value.
        if (IsEmpty() || (!HasBookmarks() && recordset_->EndOfFile())) return nullptr;
        return Buffers(ActiveRecord());
    case data::dsEdit:
    case data::dsInsert:
    case data::dsNewValue:
        return Buffers(ActiveRecord());
    case data::dsCalcFields:
    case data::dsInternalCalc:
        return CalcBuffer();
    case data::dsFilter:
        return filterRecBuf_;
    default:
        return nullptr;
    }
}

void TCustomMSDataSet::SyncRecordsetToBuffer(data::TRecordBuffer buffer) {
    // Without bookmarks there is nothing to compare or move by, and during calculation the
    // Recordset is left where it stands.
    if (State() == data::dsCalcFields || !HasBookmarks()) return;
    // At BOF or EOF the Recordset has no bookmark to give; it then stands on
    // no buffer's row. A client cursor's numeric bookmark is compared
    // without a Variant.
    try {
        const core::Variant& wanted = Info(buffer).rowBookmark;
        // A numeric bookmark is checked by StandsOnBookmark; any other kind is compared as a
        // Variant with the Recordset's current bookmark.
        const bool same = wanted.VType() == core::varDouble ? recordset_->StandsOnBookmark(wanted.AsDouble())
                                                            : recordset_->Bookmark() == wanted;
        if (same) return;
    } catch (const core::EOleException&) {}
    // The nesting parent is set to its own active record first, before this dataset moves its
    // Recordset.
    if (nestingParent_ != nullptr && nestingParent_->Active() && nestingParent_->BufferCount() > 0)
        nestingParent_->SyncRecordsetToBuffer(nestingParent_->Buffers(nestingParent_->ActiveRecord()));
    // After the move, CursorPosChanged records that the cursor's position has changed.
    InternalSetToRecord(buffer);
    CursorPosChanged();
}

core::Variant TCustomMSDataSet::ReadColumnValue(data::TRecordBuffer buffer, const data::TField* field) {
    // adoFields_ is indexed by FieldNo - 1, so FieldNo 1 is element 0; at() raises for a number
    // outside the list.
    const auto& adoField = adoFields_.at(static_cast<std::size_t>(field->FieldNo() - 1));
    // Usually the Recordset still stands on the buffer's row (the dataset
    // moved it there to fill the buffer): then one call checks and reads.
    const core::Variant& wanted = Info(buffer).rowBookmark;
    // The fast path runs only under the same conditions in which SyncRecordsetToBuffer would act:
    // a numeric bookmark, not calculating, and bookmarks available.
    if (wanted.VType() == core::varDouble && State() != data::dsCalcFields && HasBookmarks()) {
        try {
            // ValueOn gives no value when it cannot read the row at that bookmark; the code then
            // falls through to the move below.
            if (auto value = adoField->ValueOn(wanted.AsDouble())) return std::move(*value);
        } catch (const core::EOleException&) {
            // The row cannot be read where it stands: the path below moves
            // to it and reports what still fails.
        }
    }
    // The slow path moves the Recordset onto the buffer's row, then reads the column there.
    SyncRecordsetToBuffer(buffer);
    return adoField->Value();
}

// ---- reading ------------------------------------------------------------------------------

bool TCustomMSDataSet::GetFieldData(data::TField* field, void* buffer) { return GetFieldData(field, buffer, true); }

bool TCustomMSDataSet::GetFieldData(int fieldNo, void* buffer) {
    // An unknown field number reads as "no value", not as an error.
    data::TField* field = FieldByNumber(fieldNo);
    return field != nullptr && GetFieldData(field, buffer, true);
}

bool TCustomMSDataSet::GetFieldData(data::TField* field, void* buffer, bool nativeFormat) {
    // A zero signature means the field list has changed; computing it again here keeps the full
    // reread to one time per rebuild.
    if (fieldListSignature_ == 0 && Active()) {
        // The field list was rebuilt: every buffer is read again first.
        fieldListSignature_ = ComputeFieldListSignature(*this);
        // The cursor position is updated before Resync({}) reads every buffer again.
        UpdateCursorPos();
        Resync({});
    }
    const data::TRecordBuffer recordBuffer = CurrentRecBuf();
    if (recordBuffer == nullptr) return false;
    // A data field usually sits at its FieldNo's place; the list search is
    // for the others (calculated fields, persistent fields in another order).
    int index = field->FieldNo() - 1;
    const data::TFields& fields = Fields();
    // For example, a data field with FieldNo 3 that is the list's third field is used at index 2
    // directly; a calculated field has FieldNo 0 or less, gives index -1, and falls back to its
    // list Index().
    if (index < 0 || index >= fields.Count() || fields.Fields(index) != field) index = field->Index();
    // A field whose slot lies past the buffer's value count has no value in this buffer.
    if (index < 0 || index >= Info(recordBuffer).valueCount) return false;
    core::Variant& value = Values(recordBuffer)[index];
    // An Empty slot means the Recordset has not yet been read for this row; calculated fields
    // (FieldNo 0 or less) are never fetched.
    if (value.IsEmpty() && field->FieldNo() > 0) {
        // A deleted row has nothing left to read.
        const bool deleted = (Info(recordBuffer).rowStatusBits & ado::adRecDeleted) != 0;
        core::Variant fetched = deleted ? core::Variant() : ReadColumnValue(recordBuffer, field);
        // Empty is the "not read yet" marker, so a value that comes back empty is cached as Null.
        // That way it is not fetched again for this row.
        if (fetched.IsEmpty()) fetched = core::Null();
        value = std::move(fetched);
    }
    if (value.IsNull() || value.IsEmpty()) return false;
    // A null buffer only asks whether the field has a value; the fetched value stays cached either
    // way.
    if (buffer != nullptr) ValueToFieldBuffer(field, value, buffer, nativeFormat);
    return true;
}

void TCustomMSDataSet::ValueToFieldBuffer(data::TField* field, const core::Variant& value, void* buffer,
                                          bool nativeFormat) {
    using namespace data;
    switch (field->DataType()) {
    case ftString:
    case ftFixedChar:
    case ftGuid: {
        auto* out = static_cast<char*>(buffer);
        // A negative Size counts as 0. The buffer must hold Size bytes plus a terminator, which is
        // written at out[size] before anything else.
        const auto size = static_cast<std::size_t>(std::max(field->Size(), 0));
        out[size] = '\0';
        if (value.VType() == core::varOleStr) {
            // ASCII reads the same in every system code page: copy it
            // straight across and convert only text that needs it.
            const core::WideString& wide = value.WideRef();
            const std::size_t limit = std::min(wide.size(), size);
            std::size_t n = 0;
            // Copies the leading ASCII code units one to one. For example, "abc" with Size 10
            // stops at n = 3 = limit and is done; "aé" stops at n = 1, and the conversion below
            // then rewrites the buffer from its start.
            while (n < limit && wide[n] < 0x80) {
                out[n] = static_cast<char>(wide[n]);
                ++n;
            }
            if (n == limit) {
                out[n] = '\0';
                break;
            }
        }
        // A varString is already ANSI and is used as it is; an OleStr, or any other type as a wide
        // string, is converted to the system code page.
        const std::string text = value.VType() == core::varString ? value.AnsiRef()
            : value.VType() == core::varOleStr                    ? core::WideToAnsi(value.WideRef())
                                                                  : core::WideToAnsi(value.AsWideString());
        // The text is cut at a character boundary: at most Size bytes, with no multibyte character
        // split.
        const std::size_t count = FittingBytes(text, size);
        std::memcpy(out, text.data(), count);
        out[count] = '\0';
        break;
    }
    case ftWideString: {
        auto* out = static_cast<char16_t*>(buffer);
        const auto size = static_cast<std::size_t>(std::max(field->Size(), 0));
        // An OleStr is referenced in place; only other types are converted into the local string.
        const core::WideString converted = value.VType() == core::varOleStr ? core::WideString() : value.AsWideString();
        const core::WideString& text = value.VType() == core::varOleStr ? value.WideRef() : converted;
        std::size_t count = std::min(text.size(), size);
        // Never keep half of a surrogate pair.
        if (count < text.size() && count > 0 && text[count - 1] >= 0xD800 && text[count - 1] <= 0xDBFF) --count;
        std::copy_n(text.data(), count, out);
        out[count] = u'\0';
        break;
    }
    case ftSmallint:
    case ftWord:
        // A varByte goes through AsInteger; anything else keeps the low 16 bits of its Int64, so
        // -1 is stored as 0xFFFF, which an ftSmallint reads back as -1.
        Store(buffer,
              value.VType() == core::varByte ? static_cast<std::uint16_t>(value.AsInteger())
                                             : static_cast<std::uint16_t>(value.AsInt64() & 0xFFFF));
        break;
    case ftInteger:
    case ftAutoInc:
        Store(buffer, value.AsInteger());
        break;
    case ftBoolean:
        // An OLE boolean: True is -1.
        Store(buffer,
              value.VType() == core::varBoolean ? static_cast<std::uint16_t>(value.AsBoolean() ? 0xFFFF : 0)
                                                : static_cast<std::uint16_t>(value.AsInt64() & 0xFFFF));
        break;
    case ftFloat:
    case ftCurrency:
        // Currency fields share the float layout: both are stored as a double.
        Store(buffer, value.AsDouble());
        break;
    case ftBCD: {
        const core::Currency amount = value.AsCurrency();
        // The native format is the field's own BCD layout, made by DataConvert; otherwise the raw
        // Currency value is stored.
        if (nativeFormat)
            DataConvert(field, &amount, buffer, true);
        else
            Store(buffer, amount);
        break;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
        const core::TDateTime moment = value.AsDateTime();
        // The native format is the field's date or time layout, made by DataConvert; otherwise the
        // TDateTime itself is stored.
        if (nativeFormat)
            DataConvert(field, &moment, buffer, true);
        else
            Store(buffer, moment);
        break;
    }
    case ftBytes:
    case ftVarBytes:
        if (nativeFormat)
            DataConvert(field, &value, buffer, true);
        else
            *static_cast<core::Variant*>(buffer) = value;
        break;
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftVariant:
        *static_cast<core::Variant*>(buffer) = value;
        break;
    case ftLargeint:
        Store(buffer, value.AsInt64());
        break;
    case ftInterface:
    case ftIDispatch:
        *static_cast<std::shared_ptr<core::IInterface>*>(buffer) = value.AsInterface();
        break;
    default:
        // Any other field type is refused with an error naming the type and the field.
        UnsupportedFieldType(field);
    }
}

void TCustomMSDataSet::UnsupportedFieldType(const data::TField* field) {
    RaiseDbError(DbMessage::FieldTypeUnsupported, {data::FieldTypeName(field->DataType()), field->DisplayName()});
}

// ---- writing ------------------------------------------------------------------------------

void TCustomMSDataSet::SetFieldData(data::TField* field, const void* buffer) { SetFieldData(field, buffer, true); }

void TCustomMSDataSet::SetFieldData(data::TField* field, const void* buffer, bool nativeFormat) {
    using namespace data;
    const TDataSetState state = State();
    // Writes are accepted only in editing, key, calculation, filter and new-value states; any
    // other state is refused with NotEditing.
    switch (state) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
        break;
    default:
        DatabaseError(data::DataMessage::NotEditing, this);
    }
    const TRecordBuffer recordBuffer = CurrentRecBuf();
    // Key buffers are not kept by this dataset, so a write without a target
    // buffer (dsSetKey) is refused like any write outside editing.
    if (recordBuffer == nullptr) DatabaseError(data::DataMessage::NotEditing, this);

    // Only data fields (FieldNo above 0) are checked for ReadOnly, validated and recorded as
    // changed; calculated fields are stored without these steps.
    if (field->FieldNo() > 0) {
        // Read-only fields can still be written while setting a key or filling a filter buffer.
        if (field->ReadOnly() && state != dsSetKey && state != dsFilter)
            DatabaseError(data::DataMessage::FieldReadOnly, {field->DisplayName()});
        field->Validate(buffer);
        // changedFields_ holds each changed field once, in the order of its first write.
        if (std::find(changedFields_.begin(), changedFields_.end(), field) == changedFields_.end())
            changedFields_.push_back(field);
    }
    // A null buffer stores Null, clearing the field.
    core::Variant value = buffer == nullptr ? core::Null() : FieldBufferToValue(field, buffer, nativeFormat);
    const int index = field->Index();
    // A field with no slot in this buffer is ignored without an error.
    if (index < 0 || index >= Info(recordBuffer).valueCount) return;
    Values(recordBuffer)[index] = std::move(value);
    // Only writes made during editing or key setting notify the dataset's listeners; writes during
    // calculation, filtering or new-value work do not.
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue && state != dsInternalCalc)
        DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

core::Variant TCustomMSDataSet::FieldBufferToValue(data::TField* field, const void* buffer, bool nativeFormat) {
    using namespace data;
    switch (field->DataType()) {
    case ftString:
    case ftFixedChar:
    case ftGuid: {
        const auto* text = static_cast<const char*>(buffer);
        // strnlen stops at Size, so a buffer that fills all Size characters with no terminator is
        // still read correctly. The ANSI text is stored as a wide string.
        const std::size_t length = ::strnlen(text, static_cast<std::size_t>(std::max(field->Size(), 0)));
        return core::Variant(core::AnsiToWide(std::string_view(text, length)));
    }
    case ftWideString: {
        const auto* text = static_cast<const char16_t*>(buffer);
        const auto size = static_cast<std::size_t>(std::max(field->Size(), 0));
        std::size_t length = 0;
        while (length < size && text[length] != u'\0') ++length;
        return core::Variant(core::WideString(text, length));
    }
    case ftSmallint:
        // Smallint is sign-extended (0xFFFF becomes -1); Word is not (0xFFFF becomes 65535).
        return core::Variant(static_cast<std::int32_t>(Load<std::int16_t>(buffer)));
    case ftWord:
        return core::Variant(static_cast<std::int32_t>(Load<std::uint16_t>(buffer)));
    case ftInteger:
    case ftAutoInc:
        return core::Variant(Load<std::int32_t>(buffer));
    case ftBoolean:
        // Any nonzero 16-bit value reads as true, not only 0xFFFF.
        return core::Variant(Load<std::uint16_t>(buffer) != 0);
    case ftFloat:
    case ftCurrency:
        return core::Variant(Load<double>(buffer));
    case ftBCD: {
        core::Currency amount;
        if (nativeFormat)
            DataConvert(field, buffer, &amount, false);
        else
            amount = Load<core::Currency>(buffer);
        return core::Variant(amount);
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
        core::TDateTime moment = 0;
        if (nativeFormat)
            DataConvert(field, buffer, &moment, false);
        else
            moment = Load<core::TDateTime>(buffer);
        return core::VarFromDateTime(moment);
    }
    case ftBytes:
    case ftVarBytes: {
        if (!nativeFormat) return *static_cast<const core::Variant*>(buffer);
        core::Variant bytes;
        DataConvert(field, buffer, &bytes, false);
        return bytes;
    }
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftVariant:
        return *static_cast<const core::Variant*>(buffer);
    case ftLargeint:
        // A Largeint is stored as a Decimal Variant, built from its 64-bit value.
        return core::Variant(core::Decimal::FromInt64(Load<std::int64_t>(buffer)));
    case ftInterface:
        return core::Variant(*static_cast<const std::shared_ptr<core::IInterface>*>(buffer));
    case ftIDispatch:
        // An IDispatch field gets a dispatch Variant; a plain interface field gets an interface
        // Variant.
        return core::Variant::FromDispatch(*static_cast<const std::shared_ptr<core::IInterface>*>(buffer));
    default:
        UnsupportedFieldType(field);
    }
}

// ---- old and current values ---------------------------------------------------------------

core::Variant TCustomMSDataSet::GetStateFieldValue(data::TDataSetState state, data::TField* field) {
    // Old and current values exist only for a non-empty dataset that is browsing or editing;
    // otherwise the result is Null.
    if (IsEmpty() || (State() != data::dsBrowse && State() != data::dsEdit)) return core::Null();
    // Calculated fields, and states other than old and current value, are left to TDataSet.
    if (field->FieldNo() <= 0 || (state != data::dsOldValue && state != data::dsCurValue))
        return TDataSet::GetStateFieldValue(state, field);
    // The cursor position is updated before ADO's field is read, so the values come from the
    // dataset's current row.
    UpdateCursorPos();
    const auto& adoField = adoFields_.at(static_cast<std::size_t>(field->FieldNo() - 1));
    // dsOldValue gives ADO's OriginalValue; dsCurValue gives its UnderlyingValue.
    return state == data::dsOldValue ? adoField->OriginalValue() : adoField->UnderlyingValue();
}

std::unique_ptr<core::TStream> TCustomMSDataSet::CreateBlobStream(data::TField* field, data::TBlobStreamMode mode) {
    // Only blob fields get a stream; any other field is refused with an invalid-cast error.
    if (dynamic_cast<data::TBlobField*>(field) == nullptr) RaiseInvalidCast();
    return std::make_unique<TMSBlobStream>(static_cast<data::TBlobField*>(field), mode);
}

}  // namespace db
