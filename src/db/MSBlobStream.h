// TMSBlobStream: the stream CreateBlobStream gives for a blob, memo or
// graphic field of the dataset engine. Its bytes live inside a Variant (an
// 8-bit string in the system code page for a memo, a byte array for every
// other blob type) that becomes the field's value when a modified stream is
// destroyed, so the value is never copied into a buffer of the stream's own.
#pragma once

#include <cstdint>

#include "platform/core/Streams.h"
#include "platform/core/Variant.h"
#include "platform/data/FieldTypes.h"

namespace data {
class TBlobField;
}

namespace db {

class TCustomMSDataSet;

class TMSBlobStream : public core::TMemoryStream {
public:
    //! Read and read-write load the field's value of the current row (none:
    //! the stream is empty); write starts empty. Writing modes are refused
    //! on a read-only field ("Field '%s' cannot be modified") and outside
    //! editing ("Dataset not in edit or insert mode"); both name the dataset.
    TMSBlobStream(data::TBlobField* field, data::TBlobStreamMode mode);
    //! A written or truncated stream stores its bytes (none: Null) into the
    //! field; a failure there goes to the application's exception handler.
    ~TMSBlobStream() override;

    std::int64_t Write(const void* buffer, std::int64_t count) override;
    //! Empties the stream; the field will be stored empty.
    void ClearBlob();

    data::TBlobField* BlobField() const { return blobField_; }
    TCustomMSDataSet* BlobDataSet() const { return blobDataSet_; }
    bool BlobModified() const { return blobModified_; }
    //! The bytes: Null when empty.
    const core::Variant& BlobData() const { return blobData_; }

protected:
    //! The stream's memory is BlobData's storage, resized to `newCapacity`.
    void* Realloc(std::int64_t& newCapacity) override;

private:
    bool IsMemo() const;

    data::TBlobField* blobField_ = nullptr;
    TCustomMSDataSet* blobDataSet_ = nullptr;
    bool blobModified_ = false;
    core::Variant blobData_ = core::Null();
    //! The value read at creation, until setting the size moves it into blobData_.
    core::Variant loadedValue_ = core::Null();
};

}  // namespace db
