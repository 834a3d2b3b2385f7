// The password change without a window: the integrated login, the login
// with the old password over the local server names, the confirmation of the
// new password, the statement, the report with its reason and the fresh
// login with the new password. The password window's handlers and the
// terminal front-end both run it, so a fix lands in both; what only a front
// end can do (ask again, show) goes through IPasswordFlowUser.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace db {
class TMSDatabase;
class TMSQuery;
}  // namespace db

namespace app {

//! The texts the flow shows; a failure adds its reason on a second line.
inline constexpr const char* kChangeSucceeded = "更改sa密码成功。";
inline constexpr const char* kChangeFailed = "更改sa密码失败。";
inline constexpr const char* kConfirmationMismatch = "两次输入的新sa密码不一致，密码没有更改。";

//! What the flow asks of its front end.
class IPasswordFlowUser {
public:
    virtual ~IPasswordFlowUser() = default;
    //! The new password typed a second time; nullopt when the user cancels.
    virtual std::optional<std::string> ConfirmNewPassword() = 0;
    //! The second typing differs from the first; nothing has been sent.
    virtual void ConfirmationMismatch() = 0;
    //! The outcome: kChangeSucceeded, or kChangeFailed with the reason on a
    //! second line when one is known.
    virtual void ShowResult(bool succeeded, const std::string& text) = 0;
};

enum class TChangeOutcome { Changed, Failed, Mismatch, Cancelled };

//! Runs one step that may block on the server (an open, the statement, the
//! fresh login) and returns when it has ended, passing on what it threw.
//! Without one the step runs in place; the window runs it on a worker thread
//! while its events go on. A runner that gives up on a step raises
//! core::EAbort; the flow then ends at once without touching the database,
//! which the step may still be using.
using TStepRunner = std::function<void(const std::function<void()>& step)>;

class TPasswordFlow {
public:
    //! The flow works on the front end's database and query (the window's
    //! dbTarvo and qryTarvo); it owns neither. Every step that reaches the
    //! server goes through `runner` when one is given.
    //! It takes the database's OnWillConnect: the database's connections
    //! keep no password in the string they report once open.
    TPasswordFlow(db::TMSDatabase& database, db::TMSQuery& query, TStepRunner runner = {});
    //! Wipes the password it held.
    ~TPasswordFlow();
    TPasswordFlow(const TPasswordFlow&) = delete;
    TPasswordFlow& operator=(const TPasswordFlow&) = delete;

    //! Writes the credentials into the database's Params, then tries the
    //! local server names (LocalServerNames) until one opens; every failure
    //! is kept only as the reason LoginFailureReason gives. True when the
    //! database is open afterwards; the password then leaves Params, wiped,
    //! and only the flow holds it, for the statement's login (each login
    //! puts it back for its own time). A failed attempt leaves Params as
    //! written. core::EAbort from the runner passes.
    bool ConnectServer(bool integrated, const std::string& oldPassword);

    //! The OK step. Asks `user` to confirm the new password (a cancel or a
    //! mismatch ends it with nothing sent), logs in with `oldPassword`
    //! unless connected, sends the statement and shows the outcome; after
    //! a change the database is opened again with the new password, which
    //! confirms it. That fresh login is not guarded: its failure raises,
    //! after the success has been shown. A refused login or statement is
    //! shown with its reason and leaves the database closed. core::EAbort
    //! from the runner passes, with nothing shown.
    TChangeOutcome ChangePassword(IPasswordFlowUser& user, const std::string& oldPassword,
                                  const std::string& newPassword);

    //! Why the last ConnectServer failed: the server's message for the last
    //! refused login, else why the last name could not be reached. "" after
    //! a success.
    const std::string& LoginFailureReason() const { return loginFailure_; }

    //! The server names tried, in order: ".", "127.0.0.1" and "(local)",
    //! each with "\INSTANCE" when the registry's first instance is not the
    //! default one. Otherwise mssql.conf counts: each name gets ",PORT" for
    //! its tcpport, and its ipaddress follows the three when it is an
    //! address they do not reach (neither loopback nor every address).
    static std::vector<std::string> LocalServerNames();

private:
    void Step(const std::function<void()>& step) const;
    //! Replaces the password of the login that is open, wiping the one before.
    void HoldPassword(const std::string& password);

    db::TMSDatabase& database_;
    db::TMSQuery& query_;
    TStepRunner runner_;
    //! The password of the SQL Server login the database is open with.
    std::string loginPassword_;
    std::string loginFailure_;
};

//! Gives the database and query what the stored form gives dbTarvo and
//! qryTarvo: their names, DatabaseName "dbTarvo", the four Params lines
//! "Server Name=.", "Database Name=master", "User Name=sa", "Password=", and
//! the query bound to the database by that name.
void LoadStoredDatabase(db::TMSDatabase& database, db::TMSQuery& query);

//! The statement that sets sa's password: the password as a Unicode literal
//! with its quotes doubled, so the server gets exactly the text typed.
std::string PasswordChangeStatement(const std::string& newPassword);

//! Why an open or a statement of `database` failed, for the user: the
//! server's own message; "HOST:PORT 上没有服务在监听" when nothing accepted
//! the connection; "服务器在 N 秒内没有应答" when the login timed out;
//! otherwise the error's own text.
std::string FailureReason(const std::exception& error, const db::TMSDatabase& database);

}  // namespace app
