// TQuery: the desktop database engine's SQL query. The engine itself does
// not exist on this system, so the component holds its SQL text like the
// original and every attempt to run it (Open, ExecSQL) fails with an
// EDatabaseError that names the component and says why.
#pragma once

#include <memory>

#include "platform/core/StringList.h"
#include "platform/data/DataSet.h"

namespace data {

class TQuery : public TDataSet {
public:
    explicit TQuery(core::TComponent* owner);
    ~TQuery() override;

    //! The statement text; a change closes the query.
    core::TStrings* SQL() const { return sql_.get(); }
    void SetSQL(const core::TStrings& value) { sql_->Assign(value); }

    //! Raises: there is no engine to run the statement.
    void ExecSQL();

protected:
    //! Raises: there is no engine to open a cursor on.
    void InternalOpen() override;
    void InternalClose() override {}

private:
    [[noreturn]] void EngineUnavailable() const;

    std::unique_ptr<core::TStringList> sql_;
};

}  // namespace data
