// TCustomMSDataSet: the answers a provider gets when it uses the dataset as
// its source: table, keys, order and parameters, statements run on the
// dataset's connection, and transactions around an update batch.
#include "db/DbMessages.h"
#include "db/MSDataSet.h"

#include "db/MSODataSet.h"
#include "db/MSParams.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ScopeGuard.h"
#include "platform/data/IndexDefs.h"
#include "platform/data/SqlText.h"

namespace db {

namespace {

//! Whether every field of the list "A;B" is a field of the dataset; an
//! empty list is not.
bool FieldsExist(const data::TDataSet& dataSet, const std::string& fields) {
    if (fields.empty()) return false;
    std::size_t start = 0;
    while (start <= fields.size()) {
        const std::size_t end = std::min(fields.find(';', start), fields.size());
        if (dataSet.FindField(fields.substr(start, end - start)) == nullptr) return false;
        start = end + 1;
    }
    return true;
}

//! The first definition with `option` whose fields all exist.
const data::TIndexDef* FirstWith(const data::TDataSet& dataSet, data::TIndexOption option) {
    for (int i = 0; i < dataSet.IndexDefs().Count(); ++i) {
        const data::TIndexDef* def = dataSet.IndexDefs().Items(i);
        if (def->Options().Contains(option) && FieldsExist(dataSet, def->Fields())) return def;
    }
    return nullptr;
}

//! Copies platform parameters into the command's, one item each.
void AssignParams(TMSParams& target, const data::TParams& source) {
    target.Clear();
    for (int i = 0; i < source.Count(); ++i) target.NewParam()->Assign(source.Items(i));
}

}  // namespace

// ---- statements -------------------------------------------------------------------------

void TCustomMSDataSet::PSExecute() { (void)command_->Execute(); }

int TCustomMSDataSet::PSExecuteStatement(const std::string& sql, data::TParams* params,
                                         std::unique_ptr<data::TDataSet>* resultSet) {
    // A use held already (a provider transaction) stays held afterwards.
    const bool was = ((command_->ConnectionUses() >> UseProvider) & 1u) != 0;
    MarkConnectionUse(UseProvider, true);
    int result = 0;
    const core::ScopeExit release([&] {
        if (!was) MarkConnectionUse(UseProvider, false);
    });
    const std::unique_ptr<TMSCommand> statement(new TMSCommand(this));
    statement->AdoCommand()->SetActiveConnection(command_->AdoCommand()->ActiveConnection());
    // The text goes to ADO as it is, "?" markers and all.
    statement->SetParamCheck(false);
    statement->SetCommandText(core::AnsiToWide(sql));
    TMSParams& target = *statement->Parameters();
    const data::TParams empty;
    const data::TParams& source = params != nullptr ? *params : empty;
    try {
        // The provider's description of the markers, with the caller's
        // types where they differ; else the caller's parameters as they are.
        if (target.RefreshParams() && target.Count() == source.Count()) {
            for (int i = 0; i < source.Count(); ++i) {
                TMSParam* param = target.Items(i);
                if (param->DataType() != source.Items(i)->DataType()) param->SetDataType(source.Items(i)->DataType());
                param->SetValue(source.Items(i)->Value());
            }
        } else {
            AssignParams(target, source);
        }
    } catch (const core::Exception&) {
        AssignParams(target, source);
    }
    if (resultSet != nullptr) {
        std::shared_ptr<ado::Recordset> rows = statement->Execute();
        auto dataSet = std::make_unique<TMSODataSet>(nullptr);
        dataSet->SetRecordset(std::move(rows));
        *resultSet = std::move(dataSet);
    } else {
        statement->SetExecuteOptions({eoExecuteNoRecords});
        (void)statement->Execute(result, core::EmptyParam());
    }
    return result;
}

// ---- transactions ---------------------------------------------------------------------------

void TCustomMSDataSet::PSStartTransaction() {
    MarkConnectionUse(UseProvider, true);
    // A started transaction keeps the connection in use until it ends.
    try {
        const std::shared_ptr<ado::Connection> connection = command_->ActiveAdoConnection();
        if (!connection) RaiseDbError(DbMessage::ConnectionLost, this);
        (void)connection->BeginTrans();
    } catch (...) {
        MarkConnectionUse(UseProvider, false);
        throw;
    }
}

void TCustomMSDataSet::PSEndTransaction(bool commit) {
    const std::shared_ptr<ado::Connection> connection = command_->ActiveAdoConnection();
    if (!connection) return;
    const core::ScopeExit release([&] { MarkConnectionUse(UseProvider, false); });
    if (commit)
        connection->CommitTrans();
    else
        connection->RollbackTrans();
}

bool TCustomMSDataSet::PSInTransaction() {
    // Transactions begun by PSStartTransaction go to ADO directly and are
    // not counted by the connection component. This platform has no COM+
    // object context to ask beyond that.
    return Connection() != nullptr && Connection()->InTransaction();
}

// ---- table, keys, order -----------------------------------------------------------------------

std::string TCustomMSDataSet::PSGetTableName() {
    switch (CommandType()) {
    case cmdUnknown:
    case cmdText:
        return data::GetTableNameFromSQL(core::WideToAnsi(CommandText()));
    case cmdTable:
    case cmdTableDirect:
        return core::WideToAnsi(CommandText());
    default:
        return {};
    }
}

std::string TCustomMSDataSet::PSGetKeyFields() {
    std::string keys = TDataSet::PSGetKeyFields();
    if (!keys.empty()) return keys;
    IndexDefs().Update();
    for (int i = 0; i < IndexDefs().Count(); ++i) {
        const data::TIndexDef* def = IndexDefs().Items(i);
        if (!def->Options().Contains(data::ixUnique)) continue;
        // Without fields (a closed dataset) the first unique index answers.
        if (FieldCount() == 0 || FieldsExist(*this, def->Fields())) return def->Fields();
    }
    return {};
}

std::unique_ptr<data::TIndexDef> TCustomMSDataSet::PSGetDefaultOrder() {
    IndexDefs().Update();
    const data::TIndexDef* def = nullptr;
    try {
        const std::string indexName = IndexName();
        const std::string indexFields = IndexFieldNames();
        if (!indexName.empty())
            def = IndexDefs().Find(indexName);
        else if (!indexFields.empty())
            def = IndexDefs().GetIndexForFields(indexFields, false);
        if (def != nullptr && !FieldsExist(*this, def->Fields())) def = nullptr;
    } catch (const core::Exception&) {
        def = nullptr;
    }
    if (def == nullptr) def = FirstWith(*this, data::ixPrimary);
    if (def == nullptr) def = FirstWith(*this, data::ixUnique);
    if (def == nullptr) return nullptr;
    auto order = std::make_unique<data::TIndexDef>(nullptr);
    order->Assign(def);
    return order;
}

// ---- parameters and text ------------------------------------------------------------------------

data::TParams* TCustomMSDataSet::PSGetParams() {
    if (!providerParams_) providerParams_ = std::make_unique<data::TParams>(nullptr);
    providerParams_->Clear();
    TMSParams* params = Params();
    for (int i = 0; i < params->Count(); ++i) providerParams_->Add()->Assign(params->Items(i));
    return providerParams_.get();
}

void TCustomMSDataSet::PSSetParams(data::TParams* params) {
    if (params == nullptr || params->Count() == 0) return;
    const TCommandType type = CommandType();
    if (type == cmdTable || type == cmdTableDirect) {
        // The parameters filter the table's rows by the fields of their names.
        if (!Active()) Open();
        std::string criteria;
        for (int i = 0; i < params->Count(); ++i) {
            const data::TParam* param = params->Items(i);
            if (!criteria.empty()) criteria += " AND ";
            criteria += KeyCriterion(*FieldByName(param->Name()), param->Value(), false);
        }
        ApplyRecordsetFilter(criteria);
        First();
    } else {
        AssignParams(*Params(), *params);
        Close();
    }
    PSReset();
}

void TCustomMSDataSet::PSSetCommandText(const std::string& text) {
    if (!text.empty()) ChangeCommandText(core::AnsiToWide(text));
}

// ---- errors ---------------------------------------------------------------------------------------

std::unique_ptr<data::EUpdateError> TCustomMSDataSet::PSGetUpdateException(const std::exception& error,
                                                                           const data::EUpdateError* previous) {
    const auto* ole = dynamic_cast<const core::EOleException*>(&error);
    if (ole == nullptr) return TDataSet::PSGetUpdateException(error, previous);
    return std::make_unique<data::EUpdateError>(ole->what(), std::string(), ole->ErrorCode(),
                                                previous != nullptr ? previous->ErrorCode() : 0,
                                                std::make_exception_ptr(*ole));
}

}  // namespace db
