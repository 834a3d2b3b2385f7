#include "app/PasswordFlow.h"

#include "db/DatabaseParams.h"
#include "db/MSDataSets.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Providers.h"
#include "platform/ado/SqlBrowser.h"
#include "platform/core/Exceptions.h"
#include "platform/core/StringList.h"
#include "platform/core/Strings.h"
#include "util/QueryUtils.h"
#include "util/SqlInstances.h"

namespace app {

namespace {

//! The name the registry gives the default instance; a server reaches it
//! without "\INSTANCE". Compared exactly: other letter case names an instance.
const char* const kDefaultInstance = "MSSQLSERVER";

//! The local server names, in the order they are tried.
const char* const kLocalServers[] = {".", "127.0.0.1", "(local)"};

// NOTE: FreeTDS numbers its own messages from 20000 up; 20009 is its
// "Adaptive Server is unavailable or does not exist" (nothing accepted the
// connection) and 20003 its "connection timed out".
constexpr std::int32_t kDriverFirst = 20000;
constexpr std::int32_t kDriverLast = 20999;
constexpr std::int32_t kDriverUnreachable = 20009;
constexpr std::int32_t kDriverTimedOut = 20003;

bool IsDriverMessage(const core::DiagnosticRecord& record) {
    return record.nativeError >= kDriverFirst && record.nativeError <= kDriverLast;
}

//! An address that the local server names do not reach.
bool IsSpecificAddress(const std::string& address) {
    return !address.empty() && address != "0.0.0.0" && address != "::" && address != "::1" &&
           !address.starts_with("127.");
}

//! The driver's text without the "[vendor][component]" prefixes.
std::string WithoutPrefixes(std::string text) {
    while (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos) break;
        text.erase(0, close + 1);
    }
    return core::Trim(text);
}

//! "host:port" the database's next open goes to, as the provider maps its
//! Params (a named instance asks the browser again); the Data Source as
//! written when that cannot be said.
std::string AddressOf(const db::TMSDatabase& database) {
    core::TStringList prepared;
    db::PrepareConnectionParams(database.Params(), prepared);
    try {
        const auto attributes = ado::ConnectionAttributes::Parse(db::BuildConnectionString(prepared));
        const ado::OdbcTarget target = ado::MapToOdbc(attributes, ado::MappingInput{},
                                                      ado::ProviderSettings::FromEnvironment(),
                                                      &ado::ResolveSqlInstancePort);
        std::string server, port;
        for (const ado::OdbcAttribute& a : ado::ParseOdbcConnectionString(target.odbcConnectionString)) {
            if (core::SameText(a.key, "Server")) server = a.value;
            if (core::SameText(a.key, "Port")) port = a.value;
        }
        if (server.starts_with("tcp:")) server.erase(0, 4);
        if (port.empty()) {
            if (const auto comma = server.rfind(','); comma != std::string::npos) {
                port = server.substr(comma + 1);
                server.erase(comma);
            }
        }
        if (!server.empty() && !port.empty()) return server + ":" + port;
    } catch (const core::Exception&) {
        // Said as written below.
    }
    return prepared.Values("SERVER NAME");
}

//! Why the new password cannot be used for a login ("" when it can).
std::string NewPasswordProblem(const std::string& password) {
    try {
        const std::string problem =
            ado::SqlServerPasswordProblem(password, ado::ProviderSettings::FromEnvironment());
        return problem.empty() ? problem : "数据库驱动程序无法用这个新密码登录（" + problem + "）";
    } catch (const core::Exception&) {
        return {};  // a faulty setting: the login says what is wrong with it
    }
}

}  // namespace

TPasswordFlow::TPasswordFlow(db::TMSDatabase& database, db::TMSQuery& query) : database_(database), query_(query) {}

std::vector<std::string> TPasswordFlow::LocalServerNames() {
    std::string instance = util::GetSqlInstanceName(0);
    if (instance == kDefaultInstance) instance.clear();
    std::vector<std::string> names;
    if (!instance.empty()) {
        for (const char* name : kLocalServers) names.push_back(std::string(name) + "\\" + instance);
        return names;
    }
    // A faulty file was reported at start-up; its reading is the defaults.
    const util::MssqlNetwork network = util::ReadMssqlConf().network;
    const std::string port = network.tcpPort ? "," + std::to_string(*network.tcpPort) : std::string();
    for (const char* name : kLocalServers) names.push_back(name + port);
    if (IsSpecificAddress(network.ipAddress)) names.push_back(network.ipAddress + port);
    return names;
}

bool TPasswordFlow::ConnectServer(bool integrated, const std::string& oldPassword) {
    database_.SetConnected(false);
    core::TStrings& params = database_.Params();
    if (integrated) {
        params.SetValue("SSPI", "TRUE");
    } else {
        params.SetValue("SSPI", "FALSE");
        params.SetValue("Password", oldPassword);
    }
    std::string refusedByServer, lastFailure;
    for (const std::string& server : LocalServerNames()) {
        params.SetValue("Server Name", server);
        try {
            database_.Open();
            loginFailure_.clear();
            return true;
        } catch (const std::exception& error) {
            // Silent: the next name may still reach the server.
            lastFailure = FailureReason(error, database_);
            if (const auto* ole = dynamic_cast<const core::EOleException*>(&error)) {
                for (const core::DiagnosticRecord& record : ole->Records())
                    if (record.nativeError > 0 && !IsDriverMessage(record)) refusedByServer = lastFailure;
            }
        }
    }
    loginFailure_ = refusedByServer.empty() ? lastFailure : refusedByServer;
    return false;
}

TChangeOutcome TPasswordFlow::ChangePassword(IPasswordFlowUser& user, const std::string& oldPassword,
                                             const std::string& newPassword) {
    const std::optional<std::string> again = user.ConfirmNewPassword();
    if (!again) return TChangeOutcome::Cancelled;
    if (*again != newPassword) {
        user.ConfirmationMismatch();
        return TChangeOutcome::Mismatch;
    }
    // A password the driver could not log in with is never set: the tool
    // would lock itself out with it. Refused before anything is sent.
    if (const std::string problem = NewPasswordProblem(newPassword); !problem.empty()) {
        user.ShowResult(false, kChangeFailed + ("\n" + problem));
        return TChangeOutcome::Failed;
    }

    bool ok = true;
    std::string reason;
    if (!database_.Connected()) {
        ok = ConnectServer(false, oldPassword);
        reason = loginFailure_;
    }
    if (ok) {
        try {
            ok = util::ExecQuerySQL(&query_, PasswordChangeStatement(newPassword), true);
        } catch (const core::Exception& error) {
            // The server refused the statement (or the connection broke):
            // the database is closed, so the next attempt logs in again.
            ok = false;
            reason = FailureReason(error, database_);
        }
    }
    if (!ok) {
        user.ShowResult(false, reason.empty() ? std::string(kChangeFailed) : kChangeFailed + ("\n" + reason));
        return TChangeOutcome::Failed;
    }
    user.ShowResult(true, kChangeSucceeded);
    database_.Close();
    // The old password no longer logs in; the new one does, so the fresh
    // login also confirms the change. An integrated login has no password
    // to replace.
    if (!core::SameText(database_.Params().Values("SSPI"), "TRUE"))
        database_.Params().SetValue("Password", newPassword);
    database_.Open();
    return TChangeOutcome::Changed;
}

void LoadStoredDatabase(db::TMSDatabase& database, db::TMSQuery& query) {
    database.SetName("dbTarvo");
    database.SetDatabaseName("dbTarvo");
    core::TStringList params;
    params.Add("Server Name=.");
    params.Add("Database Name=master");
    params.Add("User Name=sa");
    params.Add("Password=");
    database.SetParams(params);

    query.SetName("qryTarvo");
    query.SetDatabaseName("dbTarvo");
}

std::string PasswordChangeStatement(const std::string& newPassword) {
    std::string sql = "exec sp_password null, N'";
    for (const char c : newPassword) {
        sql += c;
        if (c == '\'') sql += '\'';
    }
    sql += "', 'sa'";
    return sql;
}

std::string FailureReason(const std::exception& error, const db::TMSDatabase& database) {
    const auto* ole = dynamic_cast<const core::EOleException*>(&error);
    if (ole == nullptr) return WithoutPrefixes(error.what());
    for (const core::DiagnosticRecord& record : ole->Records()) {
        if (record.nativeError > 0 && !IsDriverMessage(record)) return WithoutPrefixes(record.message);
    }
    for (const core::DiagnosticRecord& record : ole->Records()) {
        if (record.nativeError == kDriverTimedOut || record.sqlState == "HYT00")
            return "服务器在 " + std::to_string(database.ConnectionTimeout()) + " 秒内没有应答";
    }
    for (const core::DiagnosticRecord& record : ole->Records()) {
        if (record.nativeError == kDriverUnreachable) return AddressOf(database) + " 上没有服务在监听";
    }
    // The driver's own numbered message says more than the general
    // "Unable to connect to data source" that comes with it.
    for (const core::DiagnosticRecord& record : ole->Records()) {
        if (IsDriverMessage(record)) return WithoutPrefixes(record.message);
    }
    if (!ole->Records().empty()) return WithoutPrefixes(ole->Records().front().message);
    return WithoutPrefixes(error.what());
}

}  // namespace app
