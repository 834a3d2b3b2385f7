/*
 * Implements the column descriptions a dataset keeps and the step that turns one description into
 * a live field. Each TFieldDef setter stores its property and then calls Changed(false).
 * TFieldDefs overrides Update(item) to clear its updated flag, and Update() asks the dataset to
 * run InitFieldDefs while that flag is false. Name lookups all go through IndexOf, a linear scan
 * that ignores ASCII case, so FindDef and Find match names the same way. CreateField picks a field
 * class through FieldClassOf and copies the definition's settings onto the new field before
 * attaching it to the dataset.
 */
#include "platform/data/FieldDefs.h"

#include <memory>

#include "platform/core/Strings.h"
#include "platform/data/DataInternal.h"
#include "platform/data/DataMessages.h"
#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Fields.h"

namespace data {

// FieldNo is Index() + 1, read after the base constructor has run, so it follows the slot this
// item was given: the first item gets 1.
TFieldDef::TFieldDef(core::TCollection* collection) : TCollectionItem(collection) { fieldNo_ = Index() + 1; }

TFieldDef::TFieldDef(TFieldDefs* owner, const std::string& name, TFieldType dataType, int size, bool required,
                     int fieldNo)
    : TCollectionItem(owner) {
    name_ = name;
    // SetDataType runs before the size is applied because it zeroes size_ for types without a
    // size. For example, ftInteger with size 4 is first set to 0 by SetDataType and then to 4 on
    // the next line, so any nonzero size given here wins.
    SetDataType(dataType);
    if (size != 0) size_ = size;
    if (required) attributes_ += faRequired;
    // A caller-given number wins; 0 means the position plus one, so the third definition gets 3.
    fieldNo_ = fieldNo != 0 ? fieldNo : Index() + 1;
    Changed(false);
}

// Copies every property except FieldNo, so the target keeps its own column number. Any source that
// is not a TFieldDef falls through to the base assignment.
void TFieldDef::Assign(const core::TPersistent* source) {
    if (const auto* def = dynamic_cast<const TFieldDef*>(source)) {
        name_ = def->name_;
        dataType_ = def->dataType_;
        size_ = def->size_;
        precision_ = def->precision_;
        attributes_ = def->attributes_;
        internalCalc_ = def->internalCalc_;
        Changed(false);
        return;
    }
    TCollectionItem::Assign(source);
}

void TFieldDef::SetName(const std::string& value) {
    name_ = value;
    Changed(false);
}

// Types in the middle group keep whatever size_ already holds, so switching from ftString to
// ftMemo preserves a length of 50. ftGuid is forced to 38, and every other type is reset to 0.
void TFieldDef::SetDataType(TFieldType value) {
    dataType_ = value;
    switch (value) {
    case ftGuid:
        size_ = 38;
        break;
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftBytes:
    case ftVarBytes:
    case ftBCD:
    case ftFMTBcd:
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
    case ftArray:
        break;
    default:
        size_ = 0;
        break;
    }
    Changed(false);
}

void TFieldDef::SetSize(int value) {
    size_ = value;
    Changed(false);
}

void TFieldDef::SetPrecision(int value) {
    precision_ = value;
    Changed(false);
}

void TFieldDef::SetAttributes(TFieldAttributes value) {
    attributes_ = value;
    Changed(false);
}

void TFieldDef::SetRequired(bool value) {
    if (value)
        attributes_ += faRequired;
    else
        attributes_ -= faRequired;
    Changed(false);
}

TFieldDefs* TFieldDef::FieldDefs() const { return static_cast<TFieldDefs*>(Collection()); }

TField* TFieldDef::CreateField(core::TComponent* owner, const std::string& fieldName, bool checkName) const {
    TFieldFactory factory = FieldClassOf(dataType_);
    // Definitions not attached to a dataset give nullptr here, so the name check below is skipped
    // and the field is created without a dataset.
    TDataSet* dataSet = FieldDefs() != nullptr ? FieldDefs()->DataSet() : nullptr;
    // The factory is empty for types FieldClassOf does not map, such as ftUnknown, ftCursor or
    // ftTimeStamp.
    if (!factory) DatabaseError(DataMessage::FieldTypeUnknown, {detail::MsgText(name_)}, dataSet);
    std::string name = fieldName.empty() ? name_ : fieldName;
    // The duplicate check runs before the factory, so a clashing name raises without any field
    // being built.
    if (checkName && dataSet != nullptr && dataSet->FindField(name) != nullptr)
        DatabaseError(DataMessage::DuplicateFieldName, {detail::MsgText(name)}, dataSet);
    // Handed to the caller only once fully set up.
    std::unique_ptr<TField> field(factory(owner));
    field->SetFieldName(name);
    // ftGuid is skipped because its size is fixed by its type, and a size of 0 leaves the field
    // class's default size in place. All of these setters run while the field has no dataset, so
    // SetSize and SetFieldKind do not ask for an inactive dataset yet.
    if (dataType_ != ftGuid && field->Size() != size_ && size_ != 0) field->SetSize(size_);
    // Precision is copied only onto BCD fields; other classes ignore it.
    if (auto* bcd = dynamic_cast<TBCDField*>(field.get())) bcd->SetPrecision(precision_);
    field->SetRequired(Required());
    if (attributes_.Contains(faReadonly)) field->SetReadOnly(true);
    if (attributes_.Contains(faHiddenCol)) field->SetVisible(false);
    if (internalCalc_) field->SetFieldKind(fkInternalCalc);
    // Attaching happens last because SetDataSet raises for an open dataset or a duplicate name. If
    // it does, the unique_ptr deletes the half-built field.
    field->SetDataSet(dataSet);
    return field.release();
}

TFieldDefs::TFieldDefs(TDataSet* dataSet)
    : TOwnedCollection(dataSet, core::ItemClassOf<TFieldDef>()), dataSet_(dataSet) {}

// Empty names, and names already present in any letter case, are refused before the item exists.
// The 0 passed as the field number makes the new item number itself by position.
TFieldDef* TFieldDefs::Add(const std::string& name, TFieldType dataType, int size, bool required) {
    if (name.empty()) DatabaseError(DataMessage::FieldNameMissing, dataSet_);
    if (IndexOf(name) >= 0) DatabaseError(DataMessage::DuplicateFieldName, {detail::MsgText(name)}, dataSet_);
    return new TFieldDef(this, name, dataType, size, required, 0);
}

// Returns the first match, so if two items differ only in case, the earlier one is found.
int TFieldDefs::IndexOf(std::string_view name) const {
    for (int i = 0; i < Count(); ++i)
        if (core::SameText(Items(i)->Name(), name)) return i;
    return -1;
}

TFieldDef* TFieldDefs::FindDef(std::string_view name) const {
    int i = IndexOf(name);
    return i < 0 ? nullptr : Items(i);
}

// Never returns nullptr: a missing name raises and names the dataset.
TFieldDef* TFieldDefs::Find(std::string_view name) const {
    TFieldDef* def = FindDef(name);
    if (def == nullptr) DatabaseError(DataMessage::FieldNotFound, {detail::MsgText(name)}, dataSet_);
    return def;
}

// Does nothing when there is no dataset or the list is already updated. It does not set the flag
// itself.
void TFieldDefs::Update() {
    if (!updated_ && dataSet_ != nullptr) {
        dataSet_->InitFieldDefs();
    }
}

// Any change to an item marks the list stale, so the next Update() fills it again from the
// dataset.
void TFieldDefs::Update(core::TCollectionItem* /*item*/) { updated_ = false; }

}  // namespace data
