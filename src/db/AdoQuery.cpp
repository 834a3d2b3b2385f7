/*
 * A query whose statement lives in a string list: each edit to the list becomes the command text,
 * and ExecSQL runs that command and keeps the affected count.
 */
#include "db/AdoQuery.h"

#include "platform/core/CodePage.h"
#include "platform/core/Variant.h"

namespace db {

TADOQuery::TADOQuery(core::TComponent* owner) : TCustomMSDataSet(owner), sql_(std::make_unique<core::TStringList>()) {
    sql_->OnChange = [this](core::TObject*) {
        // Edits made while the form is loading leave the dataset open or closed as it is.
        if (!ComponentState().Contains(core::csLoading)) Close();
        ChangeCommandText(core::AnsiToWide(sql_->Text()));
    };
    Command()->SetCommandTextName("SQL");
}

// Clearing the handler keeps later changes to the list from calling back into this query.
TADOQuery::~TADOQuery() { sql_->OnChange = nullptr; }

int TADOQuery::ExecSQL() {
    int affected = 0;
    Command()->Execute(affected, core::EmptyParam());
    rowsAffected_ = affected;
    return rowsAffected_;
}

}  // namespace db
