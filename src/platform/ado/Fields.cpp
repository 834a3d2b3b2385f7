/*
 * Reads and describes a Recordset's columns. Fields makes one Field per cursor column and finds it
 * by position or by name, folding only ASCII a to z. Each Field reads its value from the cursor by
 * column position and asks the shared FieldsContext for key columns, writes and underlying values.
 * It builds its Properties on first call. Adopt lets existing Field objects take over a requeried
 * cursor.
 */
#include "platform/ado/Fields.h"

#include "platform/ado/AdoErrors.h"
#include "platform/ado/engine/ClientCursor.h"

#include "platform/core/Exceptions.h"

namespace ado {

namespace {

constexpr const char* kFieldsSource = "ADODB.Fields";

[[noreturn]] void NotFound() { RaiseAdoError(AdoError::ItemNotFound, kFieldsSource); }

// Lengths are compared first, then each unit with a to z raised to upper case; every other
// character must match exactly.
bool SameName(const core::WideString& a, const core::WideString& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

}  // namespace

core::Variant RecordsetCursor::FieldValue(int index) const {
    if (!IsOpen()) RaiseAdoError(AdoError::ObjectClosed, "ADODB.Field");
    return Value(index);
}

// The base cursor never answers here, so the caller moves to the row and reads Value instead.
std::optional<core::Variant> RecordsetCursor::FieldValueOn(double, int) const { return std::nullopt; }

std::optional<core::Variant> Field::ValueOn(double bookmark) const {
    // raw_ is used only after this check, because the weak pointer does not keep it alive.
    if (cursor_.expired()) return std::nullopt;
    return raw_->FieldValueOn(bookmark, index_);
}

core::Variant Field::Value() const {
    if (cursor_.expired()) RaiseAdoError(AdoError::ObjectClosed, "ADODB.Field");
    return raw_->FieldValue(index_);
}

bool FieldsContext::IsKey(const core::WideString& table, const core::WideString& column) {
    // These early answers are not remembered, so nothing is added to keys for an empty table or
    // column.
    if (table.empty() || column.empty() || !keyLookup) return false;
    auto it = keys.find(table);
    if (it == keys.end()) {
        std::vector<core::WideString> names;
        try {
            names = keyLookup(table);
        } catch (const core::Exception&) {
            // The catalog cannot be asked (closed or lost connection): not
            // remembered, so a later read asks again.
            return false;
        }
        // Only a lookup that returned is cached, an empty list included, so a table without a key
        // is not asked again.
        it = keys.emplace(table, std::move(names)).first;
    }
    for (const auto& name : it->second)
        if (SameName(name, column)) return true;
    return false;
}

std::shared_ptr<Property> Properties::Item(int index) const {
    if (index < 0 || index >= Count()) NotFound();
    return items_[static_cast<std::size_t>(index)];
}

std::shared_ptr<Property> Properties::Item(const core::WideString& name) const {
    for (const auto& p : items_)
        if (SameName(p->Name(), name)) return p;
    NotFound();
}

std::shared_ptr<Property> Properties::Item(const core::Variant& index) const {
    if (core::VarIsStr(index)) return Item(index.AsWideString());
    // A float index goes through AsInteger; any kind that is neither text nor number is not found.
    if (!core::VarIsOrdinal(index) && !core::VarIsFloat(index)) NotFound();
    return Item(index.AsInteger());
}

core::Variant Property::Value() const {
    if (compute_) {
        // final starts true, so a compute that leaves it alone runs once. One that clears it runs
        // again on each read, and value_ keeps the last answer.
        bool final = true;
        value_ = compute_(final);
        if (final) compute_ = nullptr;
    }
    return value_;
}

std::shared_ptr<Properties> Field::Properties() const {
    // Built once and kept until Fields::Adopt clears it.
    if (properties_) return properties_;
    std::vector<std::shared_ptr<Property>> items;
    items.push_back(std::make_shared<Property>(u"BASECOLUMNNAME", core::Variant(info_.baseColumn), adBSTR));
    items.push_back(std::make_shared<Property>(u"BASETABLENAME", core::Variant(info_.baseTable), adBSTR));
    items.push_back(std::make_shared<Property>(u"ISAUTOINCREMENT", core::Variant(info_.autoIncrement), adBoolean));
    // The catalog is asked only when KEYCOLUMN is read; an answer it could
    // not give (connection closed) is asked again at the next read.
    auto key = [context = context_, table = info_.baseTable, column = info_.baseColumn](bool& final) {
        const bool isKey = context && context->IsKey(table, column);
        // Final once the table's keys are cached or can never be asked. It stays open after a
        // lookup that raised, so the next read retries.
        final = !context || !context->keyLookup || table.empty() || context->keys.count(table) != 0;
        return core::Variant(isKey);
    };
    items.push_back(std::make_shared<Property>(u"KEYCOLUMN", std::function<core::Variant(bool&)>(key), adBoolean));
    properties_ = std::make_shared<ado::Properties>(std::move(items));
    return properties_;
}

void Field::SetValue(const core::Variant& value) {
    // Called for what it raises, not for its result: a closed Recordset or no current row fails
    // before the write check.
    Value();  // a closed Recordset or no current row raise as for Value
    if (!context_ || !context_->write) RaiseAdoError(AdoError::UpdateNotSupported, "ADODB.Field");
    context_->write(index_, value);
}

core::Variant Field::OriginalValue() const {
    Value();
    // Only a ClientCursor keeps original values; any other cursor gives the current value.
    if (const auto* client = dynamic_cast<const ClientCursor*>(raw_)) return client->OriginalValue(index_);
    return Value();
}

core::Variant Field::UnderlyingValue() const {
    // Without an underlying lookup this falls back before any check of its own; OriginalValue
    // still raises on a closed Recordset.
    if (!context_ || !context_->underlying) return OriginalValue();
    Value();  // a closed Recordset or no current row raise as for Value
    return context_->underlying(index_);
}

// With no context, KEYCOLUMN is always False, SetValue raises adErrUpdateNotSupported and
// UnderlyingValue gives OriginalValue.
Fields::Fields(const std::shared_ptr<RecordsetCursor>& cursor) : Fields(cursor, nullptr) {}

Fields::Fields(const std::shared_ptr<RecordsetCursor>& cursor, std::shared_ptr<FieldsContext> context) {
    const auto& columns = cursor->Columns();
    items_.reserve(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i)
        items_.push_back(std::make_shared<Field>(cursor, static_cast<int>(i), columns[i], context));
}

bool Fields::Adopt(const Fields& fresh) {
    // Every column is compared before any Field is touched, so a mismatch at any position leaves
    // them all as they were.
    if (fresh.items_.size() != items_.size()) return false;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const Field& a = *items_[i];
        const Field& b = *fresh.items_[i];
        if (a.info_.name != b.info_.name || a.info_.type != b.info_.type) return false;
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        Field& mine = *items_[i];
        const Field& theirs = *fresh.items_[i];
        mine.cursor_ = theirs.cursor_;
        mine.raw_ = theirs.raw_;
        mine.index_ = theirs.index_;
        mine.info_ = theirs.info_;
        mine.context_ = theirs.context_;
        // Dropped so the next Properties call rebuilds from the new description and context.
        mine.properties_.reset();
    }
    return true;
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
