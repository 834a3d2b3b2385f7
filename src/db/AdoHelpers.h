// Free-standing helpers the connection, command, parameter and dataset
// components share: creating ADO objects, variant and list helpers. None
// of them keeps state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/IInterface.h"
#include "platform/core/Strings.h"
#include "platform/core/Variant.h"

namespace ado {
struct Guid;
}
namespace data {
class TDataSet;
}

namespace db {

//! A new ADO object of the class `classId`. An unregistered class raises
//! core::Exception with the missing-data-access text (ado::SADOCreateError);
//! any other failure raises core::EOleSysError for its result code. The
//! floating-point environment is restored afterwards: a provider may change it.
std::shared_ptr<core::IInterface> CreateADOObject(const ado::Guid& classId);

//! A variant array of bytes, bounds 0..length-1, holding the string's bytes.
core::Variant StringToByteArray(std::string_view text);

//! The size a value takes as a parameter: -1 for Null, the element count of
//! dimension 1 of an array (high bound + 1), the byte length of a wide
//! string (1 when it is empty), 16 for anything else.
int VariantDataSize(const core::Variant& value);

//! The item of a ';'-separated list that starts at the 1-based `pos`, up to
//! the next ';' or the end; `pos` moves past the ';' (or one past the end).
//! Items are not trimmed; "a;;b" gives "a", "" and "b".
core::WideString NextListItem(std::u16string_view list, int& pos);

//! Whether an ADO collection (Count, Item(i)->Name()) has an item whose
//! name is exactly `name` (case-sensitive). Items are visited last first.
template <typename Collection>
bool CollectionHasName(const Collection& collection, std::u16string_view name) {
    for (int i = collection.Count() - 1; i >= 0; --i) {
        if (core::Utf8ToWide(collection.Item(i)->Name()) == name) return true;
    }
    return false;
}

//! A number that stays the same while the same field objects stand in the
//! same order in the dataset's Fields: the sum (wrapping at 32 bits) of each
//! field's address shifted right by its index modulo 16.
std::int32_t ComputeFieldListSignature(const data::TDataSet& dataSet);

}  // namespace db
