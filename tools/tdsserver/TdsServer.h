#pragma once

// A small TDS 7.x server for tests: speaks enough of the wire protocol for a
// real client driver to log in, run batches, change the sa password, fetch
// constant result sets and read and write one in-memory table, dbo.items
// (Tables.h), also through sp_executesql and prepared statements with
// integer and text parameters, and records what the client sent. It can also
// answer SQL Browser (SSRP) requests over UDP. Runs in-process on background
// threads.

#include "TdsWire.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tdsserver {

//! One thing the server saw, in arrival order. Strings are UTF-8.
struct Event {
    enum class Kind {
        Login,  //!< a LOGIN7 request (successful or not)
        Batch,  //!< an SQL batch; `text` holds it, `handling` says how it was answered
        PasswordChange,  //!< a stored password was changed (by a batch or by LOGIN7)
        Attention,  //!< the client cancelled
        Rpc,  //!< an RPC request; `text` holds the procedure name. sp_executesql,
        //!< sp_prepexec and sp_execute run a statement (`statement` as sent,
        //!< `detail` with its values in place); sp_prepare, sp_unprepare and the
        //!< catalog procedures sp_pkeys, sp_statistics and sp_columns are answered
        Transaction,  //!< a transaction manager request; `text` holds begin/commit/rollback
        ProtocolError,  //!< malformed input; `detail` says what, the connection was closed
        Disconnect,  //!< the client connection ended
        Browser,  //!< an SSRP request; `text` holds the instance asked for ("" = all)
    };

    Kind kind = Kind::Batch;
    std::uint64_t sequence = 0;  //!< 1-based, in log order
    std::uint64_t connection = 0;  //!< client connection number (0 for browser requests)
    std::chrono::system_clock::time_point time;

    // Login
    std::string user;
    std::string serverName;  //!< the ServerName field of LOGIN7
    std::string database;
    std::string appName;
    std::string hostName;
    std::string language;
    std::uint32_t clientTdsVersion = 0;  //!< as sent in LOGIN7, e.g. 0x74000004
    std::uint32_t tdsVersion = 0;  //!< as answered in LOGINACK (0 on failure)
    std::uint32_t packetSize = 0;
    bool integratedSecurity = false;
    int clientEncryption = -1;  //!< ENCRYPTION byte of the client's PRELOGIN (-1: none sent)
    bool passwordMatched = false;  //!< the password itself is never recorded
    bool success = false;  //!< Login, PasswordChange, Browser (answered or not)

    // Batch / Rpc / Transaction / Browser / PasswordChange (text = login name)
    std::string text;
    std::string handling;  //!< e.g. "select", "sp_password", "set", "unknown", "error 105"

    std::string detail;  //!< free-form explanation (failure reason, protocol error)
    std::string statement;  //!< Rpc: the statement text as the client sent it, parameter markers in place
};

const char* KindName(Event::Kind kind);

//! One JSON object on one line (no trailing newline) describing the event.
std::string ToJson(const Event& event);

//! Renders a TDS version number as "7.4", "7.3B", ...
std::string TdsVersionName(std::uint32_t version);

//! An extra instance advertised by the browser (it need not exist).
struct BrowserInstance {
    std::string name;
    std::uint16_t port = 0;
};

class TdsServer {
public:
    struct Options {
        std::string bindAddress = "127.0.0.1";
        std::uint16_t port = 0;  //!< 0 = any free port
        std::string saPassword;
        //! Further SQL logins and their passwords (user names compare case-insensitively).
        std::map<std::string, std::string> users;

        //! Name this server gives itself in messages and browser answers ("" = host name).
        std::string serverName;

        bool browser = false;  //!< answer SSRP requests on UDP
        std::uint16_t browserPort = 0;  //!< 0 = any free port
        std::string instanceName = "TARVOTEST";
        std::vector<BrowserInstance> extraInstances;  //!< also listed for "all instances" requests

        // Behaviour switches for fault tests.
        bool dropAfterLogin = false;  //!< close the connection right after a successful login
        std::int32_t rejectBatchesWithError = 0;  //!< non-zero: every batch fails with this error number
        //! Wait this long before answering a batch; an attention arriving meanwhile cancels it.
        std::chrono::milliseconds batchDelay{0};

        //! Answer a successful sp_password with the informational message
        //! 15478 "Password changed.". Off by default: the tool counts every
        //! record a statement leaves as its failure, so this optional server
        //! behaviour is switched on only by the tests that are about it.
        bool passwordChangedInfo = false;

        // --- Refusals a password tool reports as its reasons ---------------------
        //! How the server refuses a request: error number, state and the text it sends.
        struct Refusal {
            std::int32_t number = 0;
            std::uint8_t state = 1;
            std::string text;
        };
        //! Refuse every SQL Server login (whatever its password) with this
        //! error at severity 14, as a server does for a disabled, locked,
        //! expired account or one in integrated-only mode.
        std::optional<Refusal> refuseLogin;
        //! Refuse every password change (sp_password, ALTER LOGIN) with this
        //! error at severity 16, as a server does when the password policy
        //! rejects the new password; the password stays as it was.
        std::optional<Refusal> refusePasswordChange;

        // --- Transport faults: a connection that breaks, a reply that is wrong ---
        enum class Fault {
            None,
            NeverAnswer,  //!< accept the connection, read what comes, never answer
            DropAfterPreLogin,  //!< close once the PRELOGIN answer is sent
            DropAfterLoginAck,  //!< close once the login acknowledgement is sent
            DropMidReply,  //!< send the first half of a request's reply without its end, then close
            MalformedReply,  //!< answer a request with a token the protocol does not have
            TruncatedReply,  //!< answer a request with its token stream cut inside a token, then close
            FatalError,  //!< answer a request with a severity 21 error that ends the session
        };
        Fault fault = Fault::None;
        //! The fault touches only connections accepted after this many
        //! password changes (0: every connection), so a test can break the
        //! fresh login that follows a change and nothing before it.
        std::size_t faultAfterPasswordChanges = 0;

        //! Upper bound for one reassembled client message.
        std::size_t maxMessageBytes = 8u << 20;

        //! Called for every event, in order, under the log lock; must not call back into the server.
        std::function<void(const Event&)> onEvent;
    };

    //! The text a real server sends with a login refusal (18456 wrong
    //! password, 18452 integrated only, 18470 disabled, 18486 locked out,
    //! 18487 expired, 18488 must change) or a password policy error
    //! (15114 to 15119), for `login`; throws std::invalid_argument for
    //! another number.
    static Options::Refusal StandardRefusal(std::int32_t number, const std::string& login);

    explicit TdsServer(Options options);
    ~TdsServer();  //!< stops the server
    TdsServer(const TdsServer&) = delete;
    TdsServer& operator=(const TdsServer&) = delete;

    //! Binds the sockets and starts the background threads; throws std::runtime_error on failure.
    void Start();
    //! Closes every connection and joins all threads. Safe to call twice.
    void Stop();

    std::uint16_t Port() const { return m_port; }
    std::uint16_t BrowserPort() const { return m_browserPort; }

    //! The current password of a login; nullopt if there is no such login.
    std::optional<std::string> Password(const std::string& user) const;
    void SetPassword(const std::string& user, const std::string& password);

    //! The rows the server's table `table` holds now (for tests); empty for an unknown table.
    std::vector<std::vector<Value>> TableRows(const std::string& table) const;

    // Event log (thread-safe).
    std::vector<Event> Events() const;
    std::size_t EventCount() const;
    void ClearEvents();
    //! Waits until at least `count` events are logged; false on timeout.
    bool WaitForEvents(std::size_t count, std::chrono::milliseconds timeout) const;
    //! Waits until `predicate(events)` holds; false on timeout.
    bool WaitFor(const std::function<bool(const std::vector<Event>&)>& predicate,
                 std::chrono::milliseconds timeout) const;

    // Internal: used by the connection and browser code.
    struct Impl;

private:
    Options m_options;
    std::uint16_t m_port = 0;
    std::uint16_t m_browserPort = 0;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tdsserver
