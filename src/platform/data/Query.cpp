/*
 * Keeps the statement in an owned string list and answers every run or open with a database error
 * that names this query.
 */
#include "platform/data/Query.h"

#include "platform/data/DataMessages.h"
#include "platform/data/DatabaseError.h"

namespace data {

TQuery::TQuery(core::TComponent* owner) : TDataSet(owner), sql_(std::make_unique<core::TStringList>()) {
    sql_->OnChange = [this](core::TObject*) {
        // Streaming the text in while loading does not close the dataset.
        if (!ComponentState().Contains(core::csLoading)) Close();
    };
}

TQuery::~TQuery() { sql_->OnChange = nullptr; }

void TQuery::ExecSQL() { EngineUnavailable(); }

void TQuery::InternalOpen() { EngineUnavailable(); }

void TQuery::EngineUnavailable() const { DatabaseError(DataMessage::DesktopEngineMissing, this); }

}  // namespace data
