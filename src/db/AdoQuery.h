// TADOQuery: stands in for the platform's ADO query component, with the
// least the query helpers (util/QueryUtils) call on it: an SQL list whose
// text becomes the command text, Open, Close, Active and ExecSQL. It runs on
// this layer's dataset engine, so it opens and executes for real.
#pragma once

#include <memory>

#include "db/MSDataSet.h"
#include "platform/core/StringList.h"

namespace db {

class TADOQuery : public TCustomMSDataSet {
public:
    explicit TADOQuery(core::TComponent* owner);
    ~TADOQuery() override;

    //! The statement text; a change closes the query and becomes the command text.
    core::TStrings* SQL() const { return sql_.get(); }
    void SetSQL(const core::TStrings& value) { sql_->Assign(value); }

    //! Executes the statement with the current parameters; returns the rows affected.
    int ExecSQL();
    int RowsAffected() const { return rowsAffected_; }

private:
    std::unique_ptr<core::TStringList> sql_;
    int rowsAffected_ = 0;
};

}  // namespace db
