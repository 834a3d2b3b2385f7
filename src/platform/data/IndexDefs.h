// TIndexDef and TIndexDefs: the indexes a dataset's data source offers, by
// name, the fields they cover ("A;B") and their options.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Collection.h"
#include "platform/data/FieldTypes.h"

namespace data {

class TDataSet;
class TIndexDefs;

class TIndexDef : public core::TCollectionItem {
public:
    explicit TIndexDef(core::TCollection* collection);
    //! Appended to `owner` with name, fields and options.
    TIndexDef(TIndexDefs* owner, const std::string& name, const std::string& fields, TIndexOptions options);

    void Assign(const core::TPersistent* source) override;
    using core::TPersistent::Assign;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& value) {
        name_ = value;
        Changed(false);
    }
    std::string DisplayName() const override { return name_; }
    //! The field names separated by ';'.
    const std::string& Fields() const { return fields_; }
    void SetFields(const std::string& value) {
        fields_ = value;
        Changed(false);
    }
    TIndexOptions Options() const { return options_; }
    void SetOptions(TIndexOptions value) {
        options_ = value;
        Changed(false);
    }
    const std::string& Expression() const { return expression_; }
    void SetExpression(const std::string& value) {
        expression_ = value;
        Changed(false);
    }
    const std::string& DescFields() const { return descFields_; }
    void SetDescFields(const std::string& value) {
        descFields_ = value;
        Changed(false);
    }
    const std::string& CaseInsFields() const { return caseInsFields_; }
    void SetCaseInsFields(const std::string& value) {
        caseInsFields_ = value;
        Changed(false);
    }
    const std::string& Source() const { return source_; }
    void SetSource(const std::string& value) { source_ = value; }
    int GroupingLevel() const { return groupingLevel_; }
    void SetGroupingLevel(int value) { groupingLevel_ = value; }

private:
    std::string name_;
    std::string fields_;
    TIndexOptions options_;
    std::string expression_;
    std::string descFields_;
    std::string caseInsFields_;
    std::string source_;
    int groupingLevel_ = 0;
};

class TIndexDefs : public core::TOwnedCollection {
public:
    explicit TIndexDefs(TDataSet* dataSet);

    TIndexDef* Items(int index) const { return static_cast<TIndexDef*>(TCollection::Items(index)); }
    TIndexDef* AddIndexDef() { return static_cast<TIndexDef*>(TCollection::Add()); }
    //! A new definition; "Duplicate index name '%s'" when the name exists.
    TIndexDef* Add(const std::string& name, const std::string& fields, TIndexOptions options);

    int IndexOf(std::string_view name) const;
    //! The definition of that name, or "Index '%s' not found" naming the dataset.
    TIndexDef* Find(std::string_view name) const;
    //! The first definition whose fields are `fields` (ASCII case ignored),
    //! or, when caseInsensitive / partial allow, one that starts with them;
    //! nullptr when none.
    TIndexDef* GetIndexForFields(std::string_view fields, bool caseInsensitive) const;
    //! GetIndexForFields, or "No index for fields '%s'" naming the dataset.
    TIndexDef* FindIndexForFields(std::string_view fields) const;

    //! Asks the dataset to fill the definitions unless they are up to date.
    void Update();
    bool Updated() const { return updated_; }
    void SetUpdated(bool value) { updated_ = value; }

    TDataSet* DataSet() const { return dataSet_; }

protected:
    void Update(core::TCollectionItem* item) override;

private:
    TDataSet* dataSet_;
    bool updated_ = false;
};

}  // namespace data
