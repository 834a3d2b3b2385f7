/*
 * Keeps a dataset's index definitions as an owned collection and answers lookups on them: by name,
 * ignoring case, and by the list of fields an index covers. Adding a definition checks its name
 * for duplicates. Field lookups prefer an index whose field list is exactly the one asked for over
 * one that merely starts with it. Update asks the owning dataset to refill the list, then does
 * nothing more until a change to an item marks the list stale again.
 */
#include "platform/data/IndexDefs.h"

#include "platform/core/Strings.h"
#include "platform/data/DataInternal.h"
#include "platform/data/DataMessages.h"
#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"

namespace data {

TIndexDef::TIndexDef(core::TCollection* collection) : TCollectionItem(collection) {}

TIndexDef::TIndexDef(TIndexDefs* owner, const std::string& name, const std::string& fields, TIndexOptions options)
    : TCollectionItem(owner), name_(name), fields_(fields), options_(options) {
    Changed(false);
}

void TIndexDef::Assign(const core::TPersistent* source) {
    // Copies every member, including the source and grouping level, whose own setters report no
    // change; a source that is not a TIndexDef goes to the base Assign.
    if (const auto* def = dynamic_cast<const TIndexDef*>(source)) {
        name_ = def->name_;
        fields_ = def->fields_;
        options_ = def->options_;
        expression_ = def->expression_;
        descFields_ = def->descFields_;
        caseInsFields_ = def->caseInsFields_;
        source_ = def->source_;
        groupingLevel_ = def->groupingLevel_;
        Changed(false);
        return;
    }
    TCollectionItem::Assign(source);
}

TIndexDefs::TIndexDefs(TDataSet* dataSet)
    : TOwnedCollection(dataSet, core::ItemClassOf<TIndexDef>()), dataSet_(dataSet) {}

TIndexDef* TIndexDefs::Add(const std::string& name, const std::string& fields, TIndexOptions options) {
    // Empty names skip the duplicate check, so any number of unnamed definitions can coexist; the
    // new definition is appended to this collection by its constructor.
    if (!name.empty() && IndexOf(name) >= 0)
        DatabaseError(DataMessage::DuplicateIndexName, {detail::MsgText(name)}, dataSet_);
    return new TIndexDef(this, name, fields, options);
}

int TIndexDefs::IndexOf(std::string_view name) const {
    for (int i = 0; i < Count(); ++i)
        if (core::SameText(Items(i)->Name(), name)) return i;
    return -1;
}

TIndexDef* TIndexDefs::Find(std::string_view name) const {
    int i = IndexOf(name);
    if (i < 0) DatabaseError(DataMessage::IndexNotFound, {detail::MsgText(name)}, dataSet_);
    return Items(i);
}

// Example: asked for "A;B", an index on "a;b" wins in the first pass; failing that, one on "A;B;C"
// is taken in the second, while "B;A" or "A" never match.
TIndexDef* TIndexDefs::GetIndexForFields(std::string_view fields, bool caseInsensitive) const {
    std::vector<std::string> wanted = detail::SplitFieldNames(fields);
    if (wanted.empty()) return nullptr;
    // An exact match first, then an index whose leading fields are the ones asked for.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < Count(); ++i) {
            TIndexDef* def = Items(i);
            // Expression indexes never match a field list.
            if (def->Options().Contains(ixExpression)) continue;
            // The case option must agree exactly: a case-insensitive request won't take a
            // case-sensitive index, nor the other way round.
            if (caseInsensitive != def->Options().Contains(ixCaseInsensitive)) continue;
            std::vector<std::string> have = detail::SplitFieldNames(def->Fields());
            if (pass == 0 ? have.size() != wanted.size() : have.size() < wanted.size()) continue;
            bool match = true;
            for (std::size_t k = 0; k < wanted.size() && match; ++k) match = core::SameText(have[k], wanted[k]);
            if (match) return def;
        }
    }
    return nullptr;
}

TIndexDef* TIndexDefs::FindIndexForFields(std::string_view fields) const {
    TIndexDef* def = GetIndexForFields(fields, false);
    // Case-sensitive indexes are preferred; only when none fits is a case-insensitive one
    // accepted.
    if (def == nullptr) def = GetIndexForFields(fields, true);
    if (def == nullptr) DatabaseError(DataMessage::NoIndexForFields, {detail::MsgText(fields)}, dataSet_);
    return def;
}

void TIndexDefs::Update() {
    if (!updated_ && dataSet_ != nullptr) {
        dataSet_->UpdateIndexDefs();
        // The flag is set only after the refill returns, so an exception from UpdateIndexDefs
        // leaves it false and the next call tries again.
        updated_ = true;
    }
}

// Any item change marks the definitions stale, so the next Update() asks the dataset again.
void TIndexDefs::Update(core::TCollectionItem* /*item*/) { updated_ = false; }

}  // namespace data
