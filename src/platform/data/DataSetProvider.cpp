// TDataSet: the base answers of the provider-support operations, for a
// dataset that has no SQL engine behind it.
#include "platform/data/DataMessages.h"
#include "platform/data/DataSet.h"

#include "platform/data/Fields.h"
#include "platform/data/IndexDefs.h"

namespace data {

// A dataset without an SQL engine cannot execute, so this always raises.
void TDataSet::PSExecute() { DatabaseError(DataMessage::ProviderCannotExecute, this); }

int TDataSet::PSExecuteStatement(const std::string& /*sql*/, TParams* /*params*/,
                                 std::unique_ptr<TDataSet>* /*resultSet*/) {
    DatabaseError(DataMessage::ProviderNoSql, this);
}

// Joins the names of fields flagged pfInKey with ';' in field order; no flagged field gives an
// empty string.
std::string TDataSet::PSGetKeyFields() {
    std::string keys;
    for (TField* field : fields_->List()) {
        if (!field->ProviderFlags().Contains(pfInKey)) continue;
        if (!keys.empty()) keys += ';';
        keys += field->FieldName();
    }
    return keys;
}

std::unique_ptr<TIndexDef> TDataSet::PSGetDefaultOrder() { return nullptr; }

std::vector<const TIndexDef*> TDataSet::PSGetIndexDefs(TIndexOptions types) {
    // The definitions are refreshed first. A definition is picked when its options include every
    // option in types, so an empty set picks them all.
    indexDefs_->Update();
    std::vector<const TIndexDef*> selected;
    for (int i = 0; i < indexDefs_->Count(); ++i) {
        const TIndexDef* def = indexDefs_->Items(i);
        if ((def->Options() * types) == types) selected.push_back(def);
    }
    return selected;
}

std::unique_ptr<EUpdateError> TDataSet::PSGetUpdateException(const std::exception& error,
                                                             const EUpdateError* previous) {
    // Keeps the message, takes the error code from previous or 0 when there is none, and nests a
    // copy of the message as the inner exception.
    return std::make_unique<EUpdateError>(error.what(), std::string(), 0,
                                          previous != nullptr ? previous->ErrorCode() : 0,
                                          std::make_exception_ptr(core::Exception(error.what())));
}

}  // namespace data
