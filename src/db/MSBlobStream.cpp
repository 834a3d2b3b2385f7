/*
 * Implements a memory stream whose buffer is the storage of a Variant. The constructor checks the
 * dataset, the mode and the editing state, then sizes the stream from the field's value. Realloc
 * moves that value, or a new string or byte array, into blobData_ and returns a pointer into it.
 * Write and ClearBlob mark the stream modified, and the destructor stores blobData_ into the field
 * only when it is marked. loadedValue_ carries the value read by the constructor to the Realloc
 * that SetSize triggers.
 */
#include "db/MSBlobStream.h"

#include "db/DbMessages.h"
#include "db/MSDataSet.h"
#include "platform/core/AppServices.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/data/DataMessages.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Fields.h"

namespace db {

TMSBlobStream::TMSBlobStream(data::TBlobField* field, data::TBlobStreamMode mode) : blobField_(field) {
    blobDataSet_ = dynamic_cast<TCustomMSDataSet*>(field->DataSet());
    // A field whose dataset is not of this engine raises the invalid-cast error.
    if (blobDataSet_ == nullptr) RaiseInvalidCast();
    // With no current record buffer the stream stays empty and unmodified, and the mode checks are
    // skipped.
    if (blobDataSet_->CurrentRecBuf() == nullptr) return;

    if (mode != data::bmRead) {
        if (field->ReadOnly())
            data::DatabaseError(data::DataMessage::FieldReadOnly, {field->DisplayName()}, blobDataSet_);
        const data::TDataSetState state = blobDataSet_->State();
        if (state != data::dsEdit && state != data::dsInsert)
            data::DatabaseError(data::DataMessage::NotEditing, blobDataSet_);
    }
    if (mode == data::bmWrite) {
        // Clearing marks the stream modified, so a write-mode stream stores an empty value even
        // when nothing is written to it.
        ClearBlob();
        return;
    }
    blobDataSet_->GetFieldData(field, &loadedValue_);
    // Null and empty values both leave the stream at size zero.
    if (loadedValue_.IsNull() || loadedValue_.IsEmpty()) {
        loadedValue_ = core::Null();
        return;
    }
    if (core::VarIsStr(loadedValue_)) {
        // Example: a 5-byte memo string gives SetSize(5), and a byte array with high bound 9 gives
        // SetSize(10).
        loadedValue_ = core::Variant(loadedValue_.AsString());
        SetSize(static_cast<std::int64_t>(loadedValue_.AnsiRef().size()));
    } else {
        SetSize(static_cast<std::int64_t>(core::VarArrayHighBound(loadedValue_, 1)) + 1);
    }
    // Anything SetSize did not move into blobData_ is dropped, so later Realloc calls build
    // storage from blobData_ alone.
    loadedValue_ = core::Null();
}

TMSBlobStream::~TMSBlobStream() {
    if (blobModified_) {
        try {
            // Errors go to the application's handler instead of leaving the destructor.
            blobDataSet_->SetFieldData(blobField_, &blobData_);
            blobField_->SetModified(true);
            blobDataSet_->DataEvent(data::deFieldChange, reinterpret_cast<std::intptr_t>(blobField_));
        } catch (const std::exception& e) {
            core::AppServices().HandleException(e);
        }
    }
    // The base cannot reach Realloc from its destructor: empty the stream here.
    Clear();
}

std::int64_t TMSBlobStream::Write(const void* buffer, std::int64_t count) {
    const std::int64_t written = TMemoryStream::Write(buffer, count);
    blobModified_ = true;
    return written;
}

void TMSBlobStream::ClearBlob() {
    Clear();
    blobModified_ = true;
}

bool TMSBlobStream::IsMemo() const { return blobField_->DataType() == data::ftMemo; }

void* TMSBlobStream::Realloc(std::int64_t& newCapacity) {
    // An unchanged capacity keeps the same storage and pointer.
    if (newCapacity == Capacity()) return Memory();
    // A locked array is unlocked before it is replaced, resized or cleared.
    if (blobData_.IsArray() && blobData_.ArrayRef().LockCount() > 0) core::VarArrayUnlock(blobData_);
    if (newCapacity == 0) {
        blobData_ = core::Null();
        return nullptr;
    }
    if (!loadedValue_.IsNull()) {
        // Loading: the value read becomes the storage as it is.
        blobData_ = std::move(loadedValue_);
        loadedValue_ = core::Null();
    } else if (IsMemo()) {
        std::string text = core::VarIsStr(blobData_) ? blobData_.AsString() : std::string();
        // For a memo, the text already held is kept as a prefix and padded or cut to newCapacity.
        text.resize(static_cast<std::size_t>(newCapacity));
        blobData_ = core::Variant(std::move(text));
    } else if (blobData_.IsArray()) {
        // Redim takes the high bound, so a capacity of 10 gives bound 9.
        core::VarArrayRedim(blobData_, static_cast<std::int32_t>(newCapacity - 1));
    } else {
        blobData_ = core::VarArrayCreate({0, static_cast<std::int32_t>(newCapacity - 1)}, core::varByte);
    }
    // An array hands out its memory through a lock, which the next Realloc undoes. A string
    // exposes its bytes directly.
    if (blobData_.IsArray()) return core::VarArrayLock(blobData_);
    return blobData_.AnsiRef().data();
}

}  // namespace db
