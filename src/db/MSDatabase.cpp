/*
 * Keeps a process-wide registry of live TMSDatabase objects and implements the database component
 * over it. The constructor adds the object and the destructor removes it. FindDatabase searches
 * the registry ignoring letter case, and SetDatabaseName uses that search to keep names unique
 * before passing the new name to the datasets bound to it. Each DoConnect prepares a fresh local
 * list from Params and derives from it both the connection string and the timeout, cursor and mode
 * settings.
 */
#include "db/MSDatabase.h"

#include <algorithm>

#include "db/DatabaseParams.h"
#include "db/DbMessages.h"
#include "db/MSQuery.h"
#include "platform/core/CodePage.h"
#include "platform/core/Conversions.h"
#include "platform/core/Strings.h"
#include "platform/data/DatabaseError.h"

namespace db {

namespace {

// The registry is a function-local static, built on first use, so a database constructed during
// another unit's static initialisation still finds it.
std::vector<TMSDatabase*>& Databases() {
    static std::vector<TMSDatabase*> databases;
    return databases;
}

}  // namespace

const std::vector<TMSDatabase*>& DatabaseList() { return Databases(); }

// Linear scan in creation order that upper-cases both sides on every call; an empty name matches a
// database whose name is also empty.
TMSDatabase* FindDatabase(const std::string& name) {
    const std::string wanted = core::UpperCase(name);
    for (TMSDatabase* database : Databases()) {
        if (core::UpperCase(database->DatabaseName()) == wanted) return database;
    }
    return nullptr;
}

TMSDatabase::TMSDatabase(core::TComponent* owner)
    : TMSConnection(owner), params_(std::make_unique<core::TStringList>()) {
    // Registration happens before Params is filled, so the object is listed under an empty
    // DatabaseName until one is set.
    Databases().push_back(this);
    params_->Add("SERVER NAME=127.0.0.1");
    params_->Add("DATABASE NAME=master");
    params_->Add("USER NAME=sa");
    params_->Add("PASSWORD=");
    SetKeepConnection(false);
    SetLoginPrompt(false);
}

TMSDatabase::~TMSDatabase() {
    auto& databases = Databases();
    auto it = std::find(databases.begin(), databases.end(), this);
    // Removes only this object's entry, and does nothing if it is not listed.
    if (it != databases.end()) databases.erase(it);
}

void TMSDatabase::SetDatabaseName(const std::string& value) {
    // A connected database refuses any rename, even to the same name, before anything changes.
    if (Connected()) RaiseDbError(DbMessage::DisconnectFirst);
    // Setting the identical name returns here, so the duplicate check below never sees this
    // database under its own unchanged name.
    if (value == databaseName_) return;
    // A database finds itself too, so a change of letter case alone is refused.
    if (!value.empty() && FindDatabase(value) != nullptr) RaiseDbError(DbMessage::DuplicateDatabaseName);
    // The name is stored before the datasets are told, so when they look it up again they find
    // this database under the new name.
    databaseName_ = value;
    // Datasets bound by name follow the new name; each one looks it up again.
    for (int i = data::TCustomConnection::DataSetCount() - 1; i >= 0; --i)
        if (auto* dataSet = dynamic_cast<TMSDataSet*>(data::TCustomConnection::DataSets(i)))
            dataSet->SetDatabaseName(value);
}

std::string TMSDatabase::ConnectionStr() const { return core::WideToAnsi(ConnectionString()); }

void TMSDatabase::DoConnect() {
    if (databaseName_.empty()) RaiseDbError(DbMessage::NoDatabaseName);

    core::TStringList params;
    // Every setting below is read from this prepared local list, which is rebuilt on each connect.
    PrepareConnectionParams(*params_, params);
    const std::string connectionString = BuildConnectionString(params);

    const std::string commandTimeout = params.Values("CommandTimeout");
    // An absent value keeps the current timeout; a non-numeric one throws from StrToInt before the
    // connection string is set.
    if (!commandTimeout.empty()) SetCommandTimeout(core::StrToInt(commandTimeout));
    const std::string connectionTimeout = params.Values("ConnectionTimeout");
    if (!connectionTimeout.empty()) SetConnectionTimeout(core::StrToInt(connectionTimeout));
    // Only "SERVER", in any letter case, selects a server-side cursor; any other value, or none,
    // gives a client-side cursor.
    SetCursorLocation(core::UpperCase(params.Values("CursorLocation")) == "SERVER" ? clUseServer : clUseClient);
    // Mode changes only when the text maps to a known connect mode.
    if (const auto mode = ConnectModeFromParam(params.Values("Mode"))) SetMode(*mode);

    // The connection string is set last, just before the base class opens, so it always reflects
    // the Params of this open.
    SetConnectionString(core::AnsiToWide(connectionString));
    TMSConnection::DoConnect();
}

}  // namespace db

#include "platform/core/TypInfo.h"

namespace db {

namespace {

// The connection string is built from Params, so only Params is stored.
const bool registered = core::RegisterClass<TMSDatabase>("TMSDatabase", "TMSConnection", [](auto& c) {
    c.Property("ConnectionString", &TMSDatabase::ConnectionString, &TMSDatabase::SetConnectionString).Stored(false);
    c.Property("KeepConnection", &TMSDatabase::KeepConnection, &TMSDatabase::SetKeepConnection).Default(false);
    c.Property("LoginPrompt", &TMSDatabase::LoginPrompt, &TMSDatabase::SetLoginPrompt).Default(false);
    c.Property("Comment", &TMSDatabase::Comment, &TMSDatabase::SetComment);
    c.Property("DatabaseName", &TMSDatabase::DatabaseName, &TMSDatabase::SetDatabaseName);
    c.Property("Params", [](TMSDatabase& database) -> core::TStrings& { return database.Params(); });
});

}  // namespace

}  // namespace db
