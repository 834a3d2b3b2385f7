// TDataSetProvider: reads a dataset's rows into a change log and applies
// the log's inserts, updates and deletes back through the dataset's
// provider support (PS operations), in one transaction.
//
// Each change becomes one parameterised statement against the dataset's
// table (PSGetTableName): values travel as parameters, never in the text,
// and rows are found by their key fields (PSGetKeyFields) plus, depending
// on UpdateMode, the other values as read. An update or delete that finds
// no row (or more than one) is a conflict: the row was changed or removed
// by someone else since it was read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/Variant.h"
#include "platform/data/DataSet.h"
#include "platform/data/FieldTypes.h"

namespace data {

//! Which read values an update or delete must still find.
enum TUpdateMode {
    upWhereAll,  //!< every field (blobs excluded) as read
    upWhereChanged,  //!< the key fields and the fields this change writes
    upWhereKeyOnly  //!< the key fields alone
};

//! The rows a provider read, and the changes made to them since.
class TChangeLog {
public:
    struct Field {
        std::string name;
        TFieldType dataType = ftUnknown;
        TProviderFlags flags;
    };
    struct Change {
        TUpdateKind kind = ukModify;
        int row = -1;  //!< the row read (modify, delete); -1 for an insert
        std::vector<core::Variant> newValues;  //!< per field; Empty: not written
        bool applied = false;  //!< in the data source since the last ApplyUpdates
        std::string error;  //!< why the last ApplyUpdates could not apply it
        std::int32_t errorCode = 0;
    };

    const std::vector<Field>& Fields() const { return fields_; }
    //! The field's position, or -1.
    int FieldIndex(std::string_view name) const;
    int RecordCount() const { return static_cast<int>(rows_.size()); }
    //! A value as read; EDatabaseError for a field the log does not have.
    const core::Variant& Value(int row, std::string_view field) const;

    //! Sets a field of a row read (one change per row, merged).
    void Modify(int row, std::string_view field, const core::Variant& value);
    //! Deletes a row read (dropping changes made to it).
    void Delete(int row);
    //! A new row: values by field name; fields not named are not written.
    void Insert(const std::vector<std::pair<std::string, core::Variant>>& values);

    const std::vector<Change>& Changes() const { return changes_; }
    std::vector<Change>& Changes() { return changes_; }
    //! Changes not yet applied.
    int ChangeCount() const;

private:
    friend class TDataSetProvider;
    Change& ChangeOf(int row);
    std::vector<Field> fields_;
    std::vector<std::vector<core::Variant>> rows_;
    std::vector<Change> changes_;
};

class TDataSetProvider : public core::TComponent {
public:
    explicit TDataSetProvider(core::TComponent* owner);
    ~TDataSetProvider() override;
    void Notification(core::TComponent* component, core::TOperation operation) override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* value);
    TUpdateMode UpdateMode() const { return updateMode_; }
    void SetUpdateMode(TUpdateMode value) { updateMode_ = value; }

    //! Every row of the dataset (opened when closed), from the first; the
    //! dataset is left on the row it was on.
    TChangeLog GetRecords();
    //! Applies the log's changes not yet applied, in order, in one
    //! transaction. maxErrors: how many failing changes are tolerated
    //! (-1: any number); beyond it everything is rolled back and nothing
    //! counts as applied. Each failing change gets its error (the dataset's
    //! PSGetUpdateException). Returns the count of failing changes.
    int ApplyUpdates(TChangeLog& log, int maxErrors);

private:
    //! The statement and parameters of one change.
    std::string Statement(const TChangeLog& log, const TChangeLog::Change& change, const std::string& table,
                          const std::vector<std::string>& keys, TParams& params) const;

    TDataSet* dataSet_ = nullptr;
    TUpdateMode updateMode_ = upWhereAll;
};

}  // namespace data
