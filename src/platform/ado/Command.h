// ADO's Command object over ODBC.
//
// Execute turns the command into one ODBC statement on the active
// connection: adCmdText (and adCmdUnknown) runs the text, adCmdTable and
// adCmdTableDirect select every row of the named table, adCmdStoredProc
// calls the procedure through ODBC's call escape with one marker per
// parameter ("{? = call name(?, ?)}" when the first one is the return
// value). Parameters are bound from the Parameters collection, or from the
// values array handed to Execute. CommandTimeout is the statement's query
// time-out; Prepared runs the text through SQLPrepare and SQLExecute.
//
// The connection's WillExecute event may rewrite the text and options or
// cancel; ExecuteComplete follows every execute. Errors is refilled with
// every record the statement produced, InfoMessage fires when a successful
// statement brought messages, and a failure raises core::EOleException with
// the driver's text and all its records.
//
// The result is a server-side, forward-only, read-only Recordset (Cursor.h),
// closed when the statement returns no rows; NextRecordset walks the rest of
// a batch. Output parameters are read back when the batch has ended: at once
// for a statement without rows, otherwise after the last result.
//
// With adAsyncExecute the statement runs on a worker thread and Execute
// returns at once: the Recordset reports adStateExecuting until the
// completion, which arrives through the application's message processing
// and fires ExecuteComplete; recordsAffected is -1 then, and output
// parameters arrive with the completion. AsyncExecute.h has the threading
// rule. With adAsyncFetch or adAsyncFetchNonBlocking a client cursor reads
// its rows after the first ones in the background (Recordset.h).
#pragma once

#include "platform/ado/AdoConsts.h"
#include "platform/ado/Parameters.h"
#include "platform/core/IInterface.h"
#include "platform/core/Strings.h"
#include "platform/core/Variant.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ado {

class AsyncExecution;
class Error;
class Connection;
class Recordset;

namespace odbc {
class Statement;
}

//! OLE DB's parameter flags (DBPARAMFLAGS) in ParameterInfo::flags.
enum : int {
    DBPARAMFLAGS_ISINPUT = 0x1,
    DBPARAMFLAGS_ISOUTPUT = 0x2,
    DBPARAMFLAGS_ISSIGNED = 0x10,
    DBPARAMFLAGS_ISNULLABLE = 0x40,
    DBPARAMFLAGS_ISLONG = 0x80,
};

//! One parameter as the provider describes it (OLE DB's DBPARAMINFO).
struct ParameterInfo {
    core::WideString name;  //!< "" when the driver names none (ODBC drivers name none)
    //! The OLE DB type indicator: 129 (DBTYPE_STR) for any 8-bit text, 130
    //! (DBTYPE_WSTR) for UTF-16 text, 128 (DBTYPE_BYTES) for binary; other
    //! types have their ADO DataTypeEnum number.
    int type = 0;
    int flags = 0;  //!< DBPARAMFLAGS_* bits
    std::int64_t size = 0;  //!< characters, bytes, or the fixed size of the type
    int precision = 255;  //!< 255 where it does not apply
    int scale = 255;
};

class Command : public core::IInterface, public std::enable_shared_from_this<Command> {
public:
    Command();
    ~Command() override;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // --- properties ------------------------------------------------------
    //! The connection the command runs on, or nullptr.
    std::shared_ptr<Connection> ActiveConnection() const { return connection_; }
    //! By reference; nullptr detaches.
    void SetActiveConnection(std::shared_ptr<Connection> connection);
    //! By connection string: opens a connection of the command's own (an
    //! empty string detaches). A failing open raises and leaves the command
    //! detached.
    void SetActiveConnection(const core::WideString& connectionString);

    core::WideString CommandText() const { return commandText_; }
    void SetCommandText(const core::WideString& value) { commandText_ = value; }
    //! CommandTypeEnum; default adCmdUnknown, which runs the text as it is.
    int CommandType() const { return commandType_; }
    void SetCommandType(int value);
    //! Seconds a statement may run (0: no limit); default 30.
    int CommandTimeout() const { return commandTimeout_; }
    void SetCommandTimeout(int seconds);
    bool Prepared() const { return prepared_; }
    void SetPrepared(bool value) { prepared_ = value; }
    core::WideString Name() const { return name_; }
    void SetName(const core::WideString& value) { name_ = value; }
    //! adStateExecuting while its last asynchronous execute runs, else adStateClosed.
    int State() const;
    //! Stops the last asynchronous execute (see Recordset::Cancel); raises
    //! adErrIllegalOperation when none is running.
    void Cancel();

    std::shared_ptr<ado::Parameters> Parameters() const { return parameters_; }

    // --- methods ---------------------------------------------------------
    //! A new Parameter, not appended. A missing `value` (EmptyParam) leaves
    //! the value Empty.
    std::shared_ptr<Parameter> CreateParameter(const core::WideString& name = {}, int type = adEmpty,
                                               int direction = adParamInput, std::int64_t size = 0,
                                               const core::Variant& value = core::EmptyParam());

    //! Runs the command. `recordsAffected` (when given) receives the rows
    //! the first statement changed (-1 for a row-returning statement).
    //! `parameters`: EmptyParam, or an array of values used, in order, for
    //! this execution instead of the Parameters' values. `options`: a
    //! CommandTypeEnum value overriding CommandType and ExecuteOptionEnum
    //! bits; with adExecuteNoRecords the result is discarded and nullptr
    //! returned. Raises adErrInvalidConnection without an open connection,
    //! DB_E_NOCOMMAND without text, adErrOperationCancelled when
    //! WillExecute cancels, and the driver's error when the statement fails.
    std::shared_ptr<Recordset> Execute(core::Variant* recordsAffected = nullptr,
                                       const core::Variant& parameters = core::EmptyParam(),
                                       int options = adOptionUnspecified);

    //! The provider's description of the parameters of CommandText (OLE
    //! DB's ICommandWithParameters::GetParameterInfo, prepared and
    //! unprepared around it): prepares the text on the active connection and
    //! asks the driver (SQLNumParams, SQLDescribeParam). Returns S_OK with
    //! `out` filled (possibly empty), or DB_E_PARAMUNAVAILABLE with `out`
    //! empty when the driver cannot describe parameters. Raises for no open
    //! connection, no text, or a statement the driver refuses to prepare.
    std::int32_t GetParameterInfo(std::vector<ParameterInfo>& out);

private:
    friend class Parameters;
    friend class Recordset;
    struct Described;

    //! Execute, taking the result into `target` (Recordset.Open and Requery)
    //! instead of a new Recordset when it is given.
    std::shared_ptr<Recordset> ExecuteInto(std::shared_ptr<Recordset> target, core::Variant* recordsAffected,
                                           const core::Variant& parameters, int options);
    // ExecuteInto's steps, in their order.
    struct Execution;
    //! The command type and execute options from Execute's options.
    void ResolveOptions(Execution& run, int options) const;
    //! The parameters to bind, from the collection and the values handed in.
    void PlanBindings(Execution& run, const core::Variant& parameters) const;
    //! WillExecute: the sink may rewrite the text and options, or cancel.
    void AnnounceExecute(Execution& run);
    //! A statement on the connection with the parameters bound.
    std::shared_ptr<odbc::Statement> BindStatement(Execution& run) const;
    //! Runs the statement; its rows go to the Recordset, or the batch runs
    //! to its end when none is wanted. Returns the rows affected (-1: unknown).
    std::int64_t RunStatement(Execution& run, const std::shared_ptr<odbc::Statement>& statement, core::WideString& sql);
    //! ExecuteComplete.
    void Complete(Execution& run, std::int64_t affected, Error* error, int status);
    //! Runs the text on the bound statement (prepared first when asked),
    //! sending long parameter values as the driver asks for them.
    static void ExecuteText(odbc::Statement& statement, core::WideString& sql, bool prepare);
    std::shared_ptr<Connection> RequireConnection() const;
    //! Hands a bound statement to a worker (AsyncExecute.cpp).
    void StartAsync(std::shared_ptr<odbc::Statement> statement, core::WideString sql,
                    std::shared_ptr<Connection> connection, std::shared_ptr<Recordset> recordset,
                    const core::WideString& source);
    //! The statement's text for the command type (call escape, table select).
    core::WideString StatementText(int commandType, const core::WideString& text) const;
    //! Prepares the text and reads the driver's description of each marker.
    std::vector<Described> Describe();
    //! The procedure's declared parameters (SQLProcedureColumns).
    std::vector<std::shared_ptr<Parameter>> ProcedureParameters();
    void RefreshParameters();

    std::shared_ptr<Connection> connection_;
    core::WideString commandText_;
    int commandType_ = adCmdUnknown;
    int commandTimeout_ = 30;
    bool prepared_ = false;
    core::WideString name_;
    std::shared_ptr<ado::Parameters> parameters_;
    std::weak_ptr<AsyncExecution> lastAsync_;
    //! An execute without a Recordset is kept alive by its command.
    std::shared_ptr<AsyncExecution> ownedAsync_;
};

}  // namespace ado
