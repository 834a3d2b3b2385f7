// ADO's Connection object over an ODBC connection, with its events.
//
// Properties, methods and error numbers are ADO's. Open maps the OLE DB
// connection string to ODBC (Providers.h) and connects through the wide ODBC
// API. Every operation that reaches the data source refills Errors (see
// Errors.h); a failure raises core::EOleException whose message is the
// driver's first error text and whose records are all the driver said.
//
// Threads. The object belongs to the thread that uses it (the GUI thread, or
// a worker while the GUI thread waits for it: one thread at a time).
// With adAsyncConnect, Open returns at once in adStateConnecting and the
// driver is called on a worker thread; the worker never touches the object
// or its sinks. Reading State() notices that the connect has ended, moves to
// open or closed, fills Errors and fires ConnectComplete, all on the reading
// thread, so a loop that reads State while processing messages (the
// connection component's WaitForConnect) sees the end and the event.
// Executes with adAsyncExecute follow the rule in AsyncExecute.h: while one
// runs, the connection takes no other execute, and Close cancels it first.
#pragma once

#include "platform/ado/AdoConsts.h"
#include "platform/ado/ConnectionPoints.h"
#include "platform/ado/Errors.h"
#include "platform/ado/Guid.h"
#include "platform/core/IInterface.h"
#include "platform/core/Strings.h"
#include "platform/core/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ado {

class AsyncExecution;
class Connection;
class Command;
class Recordset;

namespace odbc {
class Environment;
class Statement;
class StatementList;
}  // namespace odbc

//! The connection event interface (ConnectionEvents), methods in ADO's order.
//! Arguments ADO passes by reference are references; `adStatus` carries an
//! EventStatusEnum value in and out. The result is an HRESULT, which the
//! connection ignores: a failing sink never stops the operation.
class ConnectionEvents : public virtual core::IInterface {
public:
    virtual int InfoMessage(Error* pError, int& adStatus, Connection* pConnection) = 0;
    virtual int BeginTransComplete(int TransactionLevel, Error* pError, int& adStatus, Connection* pConnection) = 0;
    virtual int CommitTransComplete(Error* pError, int& adStatus, Connection* pConnection) = 0;
    virtual int RollbackTransComplete(Error* pError, int& adStatus, Connection* pConnection) = 0;
    virtual int WillExecute(core::WideString& Source, int& CursorType, int& LockType, int& Options, int& adStatus,
                            Command* pCommand, Recordset* pRecordset, Connection* pConnection) = 0;
    virtual int ExecuteComplete(int RecordsAffected, Error* pError, int& adStatus, Command* pCommand,
                                Recordset* pRecordset, Connection* pConnection) = 0;
    //! Before the driver is called. Changes to the four arguments are used;
    //! adStatusCancel fails the open with adErrOperationCancelled.
    virtual int WillConnect(core::WideString& ConnectionString, core::WideString& UserID, core::WideString& Password,
                            int& Options, int& adStatus, Connection* pConnection) = 0;
    //! After every open attempt; pError is set (and adStatus is
    //! adStatusErrorsOccurred, or adStatusCancel after a cancelling
    //! WillConnect) when it failed.
    virtual int ConnectComplete(Error* pError, int& adStatus, Connection* pConnection) = 0;
    virtual int Disconnect(int& adStatus, Connection* pConnection) = 0;
};

class Connection : public core::IInterface, public IConnectionPointContainer {
public:
    Connection();
    //! Closes an open connection without firing events (rolling back an open
    //! transaction) and waits for a pending asynchronous connect.
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // --- properties ------------------------------------------------------
    //! After a successful open: the string as used, Provider first, without
    //! the password unless Persist Security Info is true. The string it
    //! replaces, and every copy Open made, is wiped.
    core::WideString ConnectionString() const { return connectionString_; }
    //! Refused while open or connecting (adErrObjectOpen).
    void SetConnectionString(const core::WideString& value);
    //! Seconds an open may take (0: no limit); default 15. Refused while open.
    int ConnectionTimeout() const { return connectionTimeout_; }
    void SetConnectionTimeout(int seconds);
    //! Seconds a command on this connection may run (0: no limit); default 30.
    int CommandTimeout() const { return commandTimeout_; }
    void SetCommandTimeout(int seconds);
    //! adUseServer (default) or adUseClient: where recordsets opened here keep their cursor.
    int CursorLocation() const { return cursorLocation_; }
    void SetCursorLocation(int value);
    //! ConnectModeEnum; adModeRead opens read-only. Refused while open.
    int Mode() const { return mode_; }
    void SetMode(int value);
    //! The current catalog (SQL_ATTR_CURRENT_CATALOG), read after open;
    //! setting switches the open connection's catalog.
    core::WideString DefaultDatabase() const { return defaultDatabase_; }
    void SetDefaultDatabase(const core::WideString& value);
    //! The provider: as named (or MSDASQL) before open, canonical after.
    core::WideString Provider() const;
    //! Used when the connection string names no provider. Refused while open.
    void SetProvider(const core::WideString& value);
    //! Open through the data-shaping provider: SHAPE commands are shaped
    //! here, everything else goes to the inner (Data Provider) provider.
    bool DataShaping() const { return state_ == adStateOpen && provider_ == u"MSDataShape.1"; }
    //! Applied at the next BeginTrans when set; default adXactCursorStability
    //! (the driver's own default level is then left alone).
    int IsolationLevel() const { return isolationLevel_; }
    void SetIsolationLevel(int value);
    //! XactAttributeEnum bits: adXactCommitRetaining / adXactAbortRetaining.
    int Attributes() const { return attributes_; }
    void SetAttributes(int value);
    core::WideString Version() const { return u"2.8"; }
    //! ObjectStateEnum; ends a finished asynchronous connect (see above).
    //! Inline: every read of an attached client cursor asks it.
    int State() {
        if (state_ == adStateConnecting && pending_) SettleConnect();
        return state_;
    }
    //! The records of the last operation that reached the data source.
    std::shared_ptr<ado::Errors> Errors() const { return errors_; }

    // --- methods ---------------------------------------------------------
    //! Opens the connection. A non-empty connectionString replaces
    //! ConnectionString; userId / password override the string's. Options:
    //! adConnectUnspecified or adAsyncConnect.
    void Open(const core::WideString& connectionString = {}, const core::WideString& userId = {},
              const core::WideString& password = {}, int options = adConnectUnspecified);
    //! Closes (waiting for a pending connect first) and fires Disconnect.
    //! Raises adErrObjectClosed when closed, adErrInTransaction in a transaction.
    void Close();
    //! Starts a transaction (autocommit off); returns its level, 1. ODBC has
    //! no nested transactions: a second BeginTrans raises.
    int BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    int TransactionLevel() const { return transactionLevel_; }

    //! A read-only client Recordset of schema rows, with the OLE DB rowset's
    //! column names and types. adSchemaIndexes: one row per column of each
    //! index (the driver's statistics, PRIMARY_KEY from its primary key),
    //! grouped by index in ORDINAL_POSITION order; restrictions: an array
    //! of TABLE_CATALOG, TABLE_SCHEMA, INDEX_NAME, TYPE, TABLE_NAME (Empty
    //! or missing: any). Another schema raises adErrFeatureNotAvailable, as
    //! a provider without it does; schemaId is only taken as missing.
    std::shared_ptr<Recordset> OpenSchema(int schema, const core::Variant& restrictions = core::EmptyParam(),
                                          const core::Variant& schemaId = core::EmptyParam());

    //! The event source for IID_ConnectionEvents.
    std::shared_ptr<IConnectionPoint> FindConnectionPoint(const Guid& iid) override;

    // --- for the engine's own objects (Command, Recordset and their
    // asynchronous executes); the odbc types are the engine's.
    //! A new statement on the open connection whose records go to Errors;
    //! with clearErrors Errors is emptied first, as before an operation of
    //! its own.
    std::unique_ptr<odbc::Statement> NewStatement(bool clearErrors);
    //! The open connection's ODBC handle (SQLHDBC) and its live statements,
    //! for the objects that make statements of their own (a row writer).
    void* OdbcHandle() const { return dbc_; }
    const std::shared_ptr<odbc::StatementList>& Statements();
    //! WillExecute to every sink; what they change stands.
    void FireWillExecute(core::WideString& source, int& cursorType, int& lockType, int& options, int& status,
                         Command* command, Recordset* recordset);
    //! ExecuteComplete to every sink.
    void FireExecuteComplete(int recordsAffected, Error* error, int& status, Command* command, Recordset* recordset);
    //! InfoMessage, when the last operation left records in Errors.
    void FireInfoMessage();
    //! Raises adErrStillExecuting while an asynchronous execute started
    //! here has not completed.
    void RequireNoExecution(const char* source) const;
    //! Counts an asynchronous execute as started here.
    void AddExecution(const std::shared_ptr<AsyncExecution>& execution);

private:
    struct Pending;
    struct Outcome;
    struct Plan;

    //! Maps the string and calls the driver. Touches nothing but the handle
    //! and the plan, so it may run on the worker thread.
    static void RunConnect(void* dbc, const Plan& plan, Outcome& out);

    void RequireOpen() const;
    void RequireClosed() const;
    //! A connect running on its worker: ends it when it has finished.
    void SettleConnect();
    void FinishConnect(Outcome outcome, bool raise);
    void FreeHandle() noexcept;
    //! Fills Errors from a call's records and raises for a failed call.
    void Check(short rc, const char* operation);
    void EndTransaction(bool commit);

    void FireConnectComplete(Error* error, int status);

    std::shared_ptr<odbc::Environment> environment_;
    void* dbc_ = nullptr;  //!< SQLHDBC while connecting or open
    std::shared_ptr<ado::Errors> errors_ = std::make_shared<ado::Errors>();
    std::shared_ptr<SinkList<ConnectionEvents>> sinks_;

    core::WideString connectionString_;
    core::WideString provider_;  //!< canonical, while open
    core::WideString providerProperty_;
    core::WideString defaultDatabase_;
    int connectionTimeout_ = 15;
    int commandTimeout_ = 30;
    int cursorLocation_ = adUseServer;
    int mode_ = adModeUnknown;
    int isolationLevel_ = adXactCursorStability;
    bool isolationSet_ = false;
    int attributes_ = 0;
    int state_ = adStateClosed;
    int transactionLevel_ = 0;

    std::shared_ptr<Pending> pending_;
    std::thread worker_;

    //! The statements of commands and recordsets on this connection
    //! (Statement.h, which defines these two); released before the handle
    //! is disconnected, which closes their recordsets as ADO does.
    std::shared_ptr<odbc::StatementList> statements_;
    void ReleaseStatements() noexcept;

    //! Asynchronous executes started here (AsyncExecute.h).
    std::vector<std::weak_ptr<AsyncExecution>> executions_;
    //! Cancels and waits for every one still running, without events.
    void AbandonExecutions() noexcept;
};

}  // namespace ado
