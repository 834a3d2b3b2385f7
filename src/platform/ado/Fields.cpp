#include "platform/ado/Fields.h"

#include "platform/core/Exceptions.h"

namespace ado {

namespace {

constexpr const char* kFieldsSource = "ADODB.Fields";

[[noreturn]] void NotFound() {
    throw core::EOleException(
        "Item cannot be found in the collection corresponding to the requested name or ordinal.", adErrItemNotFound,
        kFieldsSource);
}

bool SameName(const core::WideString& a, const core::WideString& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

}  // namespace

core::Variant Field::Value() const {
    const auto cursor = cursor_.lock();
    if (!cursor || !cursor->IsOpen())
        throw core::EOleException("Operation is not allowed when the object is closed.", adErrObjectClosed,
                                  "ADODB.Field");
    return cursor->Value(index_);
}

Fields::Fields(const std::shared_ptr<RecordsetCursor>& cursor) {
    const auto& columns = cursor->Columns();
    items_.reserve(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i)
        items_.push_back(std::make_shared<Field>(cursor, static_cast<int>(i), columns[i]));
}

std::shared_ptr<Field> Fields::Item(int index) const {
    if (index < 0 || index >= Count()) NotFound();
    return items_[static_cast<std::size_t>(index)];
}

std::shared_ptr<Field> Fields::Item(const core::WideString& name) const {
    for (const auto& f : items_)
        if (SameName(f->Name(), name)) return f;
    NotFound();
}

std::shared_ptr<Field> Fields::Item(const core::Variant& index) const {
    if (core::VarIsStr(index)) return Item(index.AsWideString());
    if (!core::VarIsOrdinal(index) && !core::VarIsFloat(index)) NotFound();
    return Item(index.AsInteger());
}

}  // namespace ado
