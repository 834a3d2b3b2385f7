// The road a password takes from the OK button to the server and back, for
// tests that drive it end to end: the password flow the window runs, on a
// database and query loaded as the window's are, against a TDS test server
// that the local server names reach through the real FreeTDS driver.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ScopedEnv.h"
#include "app/PasswordFlow.h"
#include "db/MSDataSets.h"
#include "platform/core/AppServices.h"
#include "platform/core/Classes.h"
#include "tools/tdsserver/TdsServer.h"

namespace road {

//! Confirms the new password as typed and keeps what the flow shows.
class ConfirmingUser : public app::IPasswordFlowUser {
public:
    std::optional<std::string> confirmation;
    std::vector<std::pair<bool, std::string>> shown;

    std::optional<std::string> ConfirmNewPassword() override { return confirmation; }
    void ConfirmationMismatch() override { shown.emplace_back(false, app::kConfirmationMismatch); }
    void ShowResult(bool succeeded, const std::string& text) override { shown.emplace_back(succeeded, text); }
};

class PasswordRoad {
public:
    static constexpr const char* kOld = "Old-1";

    PasswordRoad() { app::LoadStoredDatabase(*database, *query); }

    //! Starts the server with sa's password kOld and points the local names at it.
    void StartServer(tdsserver::TdsServer::Options options = {}) {
        options.saPassword = kOld;
        server = std::make_unique<tdsserver::TdsServer>(std::move(options));
        server->Start();
        port_.emplace("TARVO_SQLSERVER_PORT", std::to_string(server->Port()));
    }

    //! OK with both passwords, the new one confirmed as typed.
    app::TChangeOutcome Change(const std::string& oldPassword, const std::string& newPassword) {
        user = ConfirmingUser{};
        user.confirmation = newPassword;
        return flow.ChangePassword(user, oldPassword, newPassword);
    }

    //! The server's events of one kind, in order.
    std::vector<tdsserver::Event> OfKind(tdsserver::Event::Kind kind) const {
        std::vector<tdsserver::Event> out;
        for (const tdsserver::Event& e : server->Events())
            if (e.kind == kind) out.push_back(e);
        return out;
    }

    core::ScriptedAppServices services;
    core::ScopedAppServices scopedServices{services};
    ScopedEnv registry{"TARVO_REGISTRY", std::string("/nonexistent/road.reg")};
    ScopedEnv mssqlConf{"TARVO_MSSQL_CONF", std::string("/nonexistent/mssql.conf")};
    std::optional<ScopedEnv> port_;
    std::unique_ptr<tdsserver::TdsServer> server;
    core::ComponentPtr<db::TMSDatabase> database{new db::TMSDatabase(nullptr)};
    core::ComponentPtr<db::TMSQuery> query{new db::TMSQuery(nullptr)};
    app::TPasswordFlow flow{*database, *query};
    ConfirmingUser user;
};

}  // namespace road
