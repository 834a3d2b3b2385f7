#include "app/PasswordFlow.h"

#include "db/DatabaseParams.h"
#include "db/MSDataSets.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Providers.h"
#include "platform/ado/SqlBrowser.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/SecureMemory.h"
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
        const ado::OdbcTarget target = ado::MapToOdbc(
            attributes, ado::MappingInput{}, ado::ProviderSettings::FromEnvironment(), &ado::ResolveSqlInstancePort);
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
        const std::string problem = ado::SqlServerPasswordProblem(password, ado::ProviderSettings::FromEnvironment());
        return problem.empty() ? problem : "数据库驱动程序无法用这个新密码登录（" + problem + "）";
    } catch (const core::Exception&) {
        return {};  // a faulty setting: the login says what is wrong with it
    }
}

//! Removes the "Password" line once a login no longer needs it, writing over
//! its text first so the password does not stay behind in freed memory.
void WipePassword(core::TStrings& params) {
    const int index = params.IndexOfName("Password");
    if (index < 0) return;
    std::string line = params.Strings(index);
    const std::size_t size = line.size();
    core::WipeString(line);
    if (size <= std::string_view("Password=").size()) return;  // no password in it
    // NOTE: a string assigned one of no greater length keeps its buffer, so
    // this writes over the line's own bytes before the line goes.
    params.Put(index, std::string(size, '*'));
    params.Delete(index);
}

//! The database has ADO keep a SQL Server login's password in the connection
//! string it reports once open (Persist Security Info=True, always its last
//! piece). The tool keeps no password it does not need: its logins do not
//! persist it, so the open connection's string holds none.
void PersistNoSecurityInfo(core::WideString& connectionString) {
    static constexpr std::u16string_view kPersist = u";Persist Security Info=True";
    if (!connectionString.ends_with(kPersist)) return;
    core::WideString replaced = connectionString.substr(0, connectionString.size() - kPersist.size());
    replaced += u";Persist Security Info=False";
    core::WipeString(connectionString);
    connectionString = std::move(replaced);
}

}  // namespace

TPasswordFlow::TPasswordFlow(db::TMSDatabase& database, db::TMSQuery& query, TStepRunner runner)
    : database_(database), query_(query), runner_(std::move(runner)) {
    database_.OnWillConnect = [](db::TMSConnection*, core::WideString& connectionString, core::WideString&,
                                 core::WideString&, db::TConnectOption&,
                                 db::TEventStatus&) { PersistNoSecurityInfo(connectionString); };
}

TPasswordFlow::~TPasswordFlow() { core::WipeString(loginPassword_); }

void TPasswordFlow::HoldPassword(const std::string& password) {
    core::WipeString(loginPassword_);
    loginPassword_ = password;
}

void TPasswordFlow::Step(const std::function<void()>& step) const {
    if (runner_)
        runner_(step);
    else
        step();
}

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
            Step([this] { database_.Open(); });
            loginFailure_.clear();
            HoldPassword(integrated ? std::string() : oldPassword);
            WipePassword(params);
            return true;
        } catch (const core::EAbort&) {
            throw;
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
            const std::string statement = PasswordChangeStatement(newPassword);
            const bool integrated = core::SameText(database_.Params().Values("SSPI"), "TRUE");
            Step([&] {
                // The query logs in again for the statement; the password is
                // in Params for that login only.
                const core::ScopeExit wipe([this] { WipePassword(database_.Params()); });
                if (!integrated) database_.Params().SetValue("Password", loginPassword_);
                ok = util::ExecQuerySQL(&query_, statement, true);
            });
        } catch (const core::EAbort&) {
            throw;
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
    // The old password no longer logs in; the new one does, so the fresh
    // login also confirms the change. An integrated login has no password
    // to replace.
    const bool integrated = core::SameText(database_.Params().Values("SSPI"), "TRUE");
    if (!integrated) HoldPassword(newPassword);
    Step([&] {
        const core::ScopeExit wipe([this] { WipePassword(database_.Params()); });
        database_.Close();
        if (!integrated) database_.Params().SetValue("Password", newPassword);
        database_.Open();
    });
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
