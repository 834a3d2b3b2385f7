// TMSConnection: the component that owns one ADO Connection and gives it to
// the rest of the database layer. It opens and closes the ADO connection as
// the connection protocol asks, keeps the command components that use it,
// closes itself when idle unless told to keep the connection, and is ADO's
// event sink: ADO's connection events become component events, and before a
// connect it can show the login dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/AdoValues.h"
#include "platform/ado/Connection.h"
#include "platform/core/Strings.h"
#include "platform/data/CustomConnection.h"

namespace db {

class TCustomMSDataSet;
class TMSCommand;
class TMSConnection;

using TDisconnectEvent = std::function<void(TMSConnection* connection, TEventStatus& status)>;
using TInfoMessageEvent = std::function<void(TMSConnection* connection, const ado::Error* error, TEventStatus& status)>;
using TBeginTransCompleteEvent =
    std::function<void(TMSConnection* connection, int transactionLevel, const ado::Error* error, TEventStatus& status)>;
using TConnectErrorEvent =
    std::function<void(TMSConnection* connection, const ado::Error* error, TEventStatus& status)>;
using TWillConnectEvent =
    std::function<void(TMSConnection* connection, core::WideString& connectionString, core::WideString& userID,
                       core::WideString& password, TConnectOption& connectOptions, TEventStatus& status)>;
using TExecuteCompleteEvent =
    std::function<void(TMSConnection* connection, int recordsAffected, const ado::Error* error, TEventStatus& status,
                       ado::Command* command, ado::Recordset* recordset)>;
using TWillExecuteEvent =
    std::function<void(TMSConnection* connection, core::WideString& commandText, TCursorType& cursorType,
                       TADOLockType& lockType, TCommandType& commandType, TExecuteOptions& executeOptions,
                       TEventStatus& status, ado::Command* command, ado::Recordset* recordset)>;

//! What a dataset of this layer offers the connection it is registered
//! with: being moved to another connection (nullptr: none), which also
//! moves its registration. DetachClients uses it; a registered dataset
//! without it is simply unregistered.
class IConnectionClient {
public:
    virtual void ChangeConnection(TMSConnection* connection) = 0;

protected:
    ~IConnectionClient() = default;
};

class TMSConnection : public data::TCustomConnection, public ado::ConnectionEvents {
public:
    //! Creates the ADO Connection (raising the missing-data-access error
    //! when it cannot) and registers as its event sink. Defaults: login
    //! prompt on, client-side cursors, connection kept, commands without
    //! time-out.
    explicit TMSConnection(core::TComponent* owner);
    //! Closes, detaches its clients, stops listening to ADO.
    ~TMSConnection() override;

    //! Opens the connection when it was stored as connected; a failure goes
    //! to the application's exception handler instead of stopping the load.
    void Loaded() override;

    // --- settings kept on the ADO Connection ------------------------------
    core::WideString ConnectionString() const { return adoConnection_->ConnectionString(); }
    //! Written only when it differs; closes first in the designer.
    void SetConnectionString(const core::WideString& value);
    int CommandTimeout() const { return adoConnection_->CommandTimeout(); }
    void SetCommandTimeout(int seconds) { adoConnection_->SetCommandTimeout(seconds); }
    int ConnectionTimeout() const { return adoConnection_->ConnectionTimeout(); }
    void SetConnectionTimeout(int seconds);
    TCursorLocation CursorLocation() const {
        return AdoValueTo<TCursorLocation>(CursorLocationValues, adoConnection_->CursorLocation());
    }
    void SetCursorLocation(TCursorLocation value);
    TConnectMode Mode() const { return AdoValueTo<TConnectMode>(ConnectModeValues, adoConnection_->Mode()); }
    void SetMode(TConnectMode value);
    //! What the last operation that reached the data source reported.
    std::shared_ptr<ado::Errors> Errors() const { return adoConnection_->Errors(); }
    //! The ADO Connection itself, for commands and datasets.
    const std::shared_ptr<ado::Connection>& AdoConnection() const { return adoConnection_; }

    bool KeepConnection() const { return keepConnection_; }
    //! A change runs the idle rule at once.
    void SetKeepConnection(bool value);

    // --- transactions -------------------------------------------------------
    int TransactionLevel() const { return transactionLevel_; }
    bool InTransaction() const { return transactionLevel_ > 0; }
    //! Starts a transaction on the ADO connection; returns its level.
    int BeginTrans();
    //! Commits, then lets the idle rule close the connection.
    void CommitTrans();
    //! Rolls back, then lets the idle rule close the connection.
    void RollbackTrans();

    // --- use by commands and datasets -------------------------------------
    //! Opens when not connected, then waits for a pending asynchronous connect.
    void EnsureConnected();
    //! Closes the connection in the designer, so a design-time change takes effect.
    void CloseIfDesigning();
    //! The idle rule: closes the connection unless it is closed already, kept
    //! (KeepConnection), in a transaction, loading, or used by an active dataset.
    virtual void CloseIfIdle();
    //! Pumps messages while ADO is still connecting.
    virtual void WaitForConnect();

    //! A TMSCommand that no dataset owns also joins Commands.
    void RegisterClient(core::TObject* client, data::TConnectChangeEvent event = {}) override;
    void UnRegisterClient(core::TObject* client) override;
    //! Sets the connection of every command in Commands, then of every
    //! registered dataset, to nullptr; each leaves the client lists.
    void DetachClients();

    //! The registered dataset at `index` as a dataset of this layer;
    //! EInvalidCast for a dataset of another kind.
    TCustomMSDataSet* DataSets(int index) const;

    //! Command components registered as clients that no dataset owns.
    int CommandCount() const { return static_cast<int>(commands_.size()); }
    TMSCommand* Commands(int index) const { return commands_.at(static_cast<std::size_t>(index)); }

    //! The user name a connection string names ("USER ID=" up to the next
    //! ';', quotes kept); for "FILE NAME=" the data-link file's string is
    //! read first. "" when there is none.
    static std::string UserNameFromConnectionString(const core::WideString& connectionString);

    TDisconnectEvent OnDisconnect;
    TInfoMessageEvent OnInfoMessage;
    TBeginTransCompleteEvent OnBeginTransComplete;
    TConnectErrorEvent OnCommitTransComplete;
    TConnectErrorEvent OnRollbackTransComplete;
    TConnectErrorEvent OnConnectComplete;
    TWillConnectEvent OnWillConnect;
    TExecuteCompleteEvent OnExecuteComplete;
    TWillExecuteEvent OnWillExecute;

protected:
    void DoConnect() override;
    void DoDisconnect() override;
    bool GetConnected() override;

    // --- ADO's connection events (ado::ConnectionEvents) --------------------
    // Each converts ADO's values through the value tables, calls the
    // component event when assigned and writes the results back; an
    // exception from a handler becomes a failure result for ADO.
    int InfoMessage(ado::Error* pError, int& adStatus, ado::Connection* pConnection) override;
    int BeginTransComplete(int TransactionLevel, ado::Error* pError, int& adStatus,
                           ado::Connection* pConnection) override;
    int CommitTransComplete(ado::Error* pError, int& adStatus, ado::Connection* pConnection) override;
    int RollbackTransComplete(ado::Error* pError, int& adStatus, ado::Connection* pConnection) override;
    int WillExecute(core::WideString& Source, int& CursorType, int& LockType, int& Options, int& adStatus,
                    ado::Command* pCommand, ado::Recordset* pRecordset, ado::Connection* pConnection) override;
    int ExecuteComplete(int RecordsAffected, ado::Error* pError, int& adStatus, ado::Command* pCommand,
                        ado::Recordset* pRecordset, ado::Connection* pConnection) override;
    int WillConnect(core::WideString& ConnectionString, core::WideString& UserID, core::WideString& Password,
                    int& Options, int& adStatus, ado::Connection* pConnection) override;
    int ConnectComplete(ado::Error* pError, int& adStatus, ado::Connection* pConnection) override;
    int Disconnect(int& adStatus, ado::Connection* pConnection) override;

private:
    //! The common shape of the status-only events.
    int CallWithStatus(int& adStatus, const std::function<void(TEventStatus&)>& call);
    void RollbackOne();

    std::vector<TMSCommand*> commands_;
    std::shared_ptr<ado::Connection> adoConnection_;
    std::shared_ptr<ado::IConnectionPoint> eventsPoint_;
    std::uint32_t eventsCookie_ = 0;
    core::WideString defaultDatabase_;
    core::WideString userID_;
    core::WideString password_;
    TConnectOption connectOptions_ = coConnectUnspecified;
    int transactionLevel_ = 0;
    bool keepConnection_ = true;
};

}  // namespace db
