#include "util/QueryUtils.h"

#include "db/AdoQuery.h"
#include "db/MSDataSets.h"
#include "platform/ado/Errors.h"
#include "platform/core/Exceptions.h"
#include "platform/data/Query.h"

namespace util {

namespace {

//! The SQL list of a query of a supported class, or nullptr.
core::TStrings* SqlListOf(data::TDataSet* dataSet) {
    if (auto* query = dynamic_cast<data::TQuery*>(dataSet)) return query->SQL();
    if (auto* query = dynamic_cast<db::TADOQuery*>(dataSet)) return query->SQL();
    if (auto* query = dynamic_cast<db::TMSQuery*>(dataSet)) return query->SQL();
    return nullptr;
}

//! Executes a TMSQuery and reads what its statement left in the connection's
//! Errors. The collection is read from the ADO connection the statement ran
//! on: the query's database, or the connection it was given directly.
bool ExecMSQuery(db::TMSQuery& query, bool raiseErrors) {
    query.ExecSQL();
    db::TMSConnection* connection = query.Database();
    if (connection == nullptr) connection = query.Connection();
    if (connection == nullptr) return true;
    const auto errors = connection->Errors();
    if (errors->Count() == 0) return true;
    if (raiseErrors) throw core::Exception(errors->Item(0)->Description());
    return false;
}

}  // namespace

void SetQuerySQL(data::TDataSet* dataSet, const std::string& sql, bool open, bool raiseErrors) {
    core::TStrings* list = SqlListOf(dataSet);
    if (list == nullptr) return;
    if (dataSet->Active()) dataSet->Close();
    list->SetText(sql);
    if (!open) return;
    try {
        dataSet->Open();
    } catch (const std::exception&) {
        if (raiseErrors) throw;
    }
}

bool ExecQuerySQL(data::TDataSet* query, const std::string& sql, bool raiseErrors) {
    bool result = false;
    SetQuerySQL(query, sql, false, raiseErrors);
    try {
        if (auto* bde = dynamic_cast<data::TQuery*>(query)) {
            bde->ExecSQL();
            result = true;
        } else if (auto* ado = dynamic_cast<db::TADOQuery*>(query)) {
            ado->ExecSQL();
            result = true;
        } else if (auto* ms = dynamic_cast<db::TMSQuery*>(query)) {
            result = ExecMSQuery(*ms, raiseErrors);
        }
    } catch (const std::exception&) {
        if (raiseErrors) throw;
    }
    return result;
}

}  // namespace util
