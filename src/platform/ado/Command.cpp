/*
 * Implements the ADO Command object over ODBC: command text, type, time-out, preparation and a
 * Parameters collection, turned into driver calls. Execute goes through ExecuteInto. ExecuteInto
 * checks the connection, resolves type and options, plans parameter bindings and fires
 * WillExecute, whose sink may rewrite the options or cancel. It then either hands shape text to
 * the shaping provider, starts an asynchronous run, or binds and runs a statement and attaches its
 * result to a Recordset. GetParameterInfo describes the prepared text's markers, while
 * RefreshParameters also reads SQLProcedureColumns for stored procedures.
 */
#include "platform/ado/Command.h"

#include "platform/ado/AdoErrors.h"
#include "platform/ado/Connection.h"
#include "platform/ado/engine/ParameterBinding.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/engine/ShapeParser.h"
#include "platform/ado/engine/ShapeProvider.h"
#include "platform/ado/engine/Statement.h"
#include "platform/ado/engine/TypeMapping.h"

#include <algorithm>

namespace ado {

namespace {

constexpr const char* kSource = "ADODB.Command";

// These bits select how the text is read. ResolveOptions splits an options argument into these
// bits and kExecuteOptionBits, and refuses any bit that falls outside both sets.
constexpr int kCommandTypeBits = adCmdText | adCmdTable | adCmdStoredProc | adCmdUnknown | adCmdFile | adCmdTableDirect;
constexpr int kExecuteOptionBits = adAsyncExecute | adAsyncFetch | adAsyncFetchNonBlocking | adExecuteNoRecords;

[[noreturn]] void InvalidArgument() { RaiseAdoError(AdoError::InvalidArgument, kSource); }

// Returned rather than thrown, so each caller writes its own throw. It carries the
// DB_E_PARAMUNAVAILABLE code that GetParameterInfo catches in order to return a result code
// instead of an exception.
core::EOleException ParamUnavailable() { return AdoErrorOf(AdoError::ParameterInfoUnavailable, odbc::kProviderSource); }

// Prefers the first entry in the connection's Errors collection with a nonzero number, which keeps
// the driver's own diagnostic. Only when there is none is an Error built from the caught
// exception.
std::shared_ptr<Error> FirstFailure(const Errors& errors, const core::EOleException& e) {
    for (const auto& item : errors.Items())
        if (item->Number() != 0) return item;
    return ErrorFromException(e);
}

// An empty variant and a varError variant both count as an omitted optional argument.
bool IsMissing(const core::Variant& v) { return v.IsEmpty() || v.VType() == core::varError; }

// The values of Execute's Parameters argument, in order.
std::vector<core::Variant> ArgumentValues(const core::Variant& arg) {
    std::vector<core::Variant> values;
    if (IsMissing(arg)) return values;
    // A scalar stands for a one-element list, so passing 5 binds 5 to the first marker.
    if (!arg.IsArray()) {
        values.push_back(arg);
        return values;
    }
    // Only one-dimensional arrays are accepted. Elements are read from the low bound to the high
    // bound, so an array with bounds 1..3 yields three values, and element 1 binds the first
    // marker.
    if (core::VarArrayDimCount(arg) != 1) InvalidArgument();
    const std::int32_t lo = core::VarArrayLowBound(arg, 1), hi = core::VarArrayHighBound(arg, 1);
    for (std::int32_t i = lo; i <= hi; ++i) values.push_back(core::VarArrayGet(arg, {i}));
    return values;
}

// Converts an ODBC parameter kind to an ADO direction, both for Describe's results and for
// SQLProcedureColumns rows. Result-set columns never reach here because ProcedureParameters skips
// them.
int DirectionOfOdbc(SQLSMALLINT io) {
    switch (io) {
    case SQL_PARAM_INPUT_OUTPUT:
        return adParamInputOutput;
    case SQL_PARAM_OUTPUT:
        return adParamOutput;
    case SQL_RETURN_VALUE:
        return adParamReturnValue;
    default:
        return adParamInput;  // SQL_PARAM_INPUT, or a driver that does not say
    }
}

// A size of zero, or one larger than odbc::kUnboundedSize, becomes kUnboundedSize. Any other size
// passes through, so 50 stays 50.
std::int64_t ClampSize(SQLULEN size) {
    if (size == 0 || size > static_cast<SQLULEN>(odbc::kUnboundedSize)) return odbc::kUnboundedSize;
    return static_cast<std::int64_t>(size);
}

}  // namespace

//! One marker as the driver describes it.
struct Command::Described {
    core::WideString name;
    // The defaults stand when the driver reports nothing. io keeps SQL_PARAM_TYPE_UNKNOWN when no
    // implementation descriptor is available, and DirectionOfOdbc reads that as input.
    SQLSMALLINT sqlType = SQL_UNKNOWN_TYPE;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
    SQLSMALLINT io = SQL_PARAM_TYPE_UNKNOWN;
    bool isUnsigned = false;
};

// The shared collection keeps a raw pointer back to its command. The destructor clears it, so a
// collection that outlives the command does not point at a destroyed object.
Command::Command() : parameters_(std::make_shared<ado::Parameters>()) { parameters_->command_ = this; }

Command::~Command() { parameters_->command_ = nullptr; }

void Command::SetActiveConnection(std::shared_ptr<Connection> connection) { connection_ = std::move(connection); }

// The old connection is released first. An empty string therefore leaves the command without a
// connection, and so does an Open that throws, rather than keeping the previous one.
void Command::SetActiveConnection(const core::WideString& connectionString) {
    connection_.reset();
    if (connectionString.empty()) return;
    auto own = std::make_shared<Connection>();
    own->Open(connectionString);
    connection_ = std::move(own);
}

void Command::SetCommandType(int value) {
    // A persisted-recordset file is for Recordset.Open, not for a command.
    if (value != adCmdText && value != adCmdTable && value != adCmdStoredProc && value != adCmdUnknown &&
        value != adCmdTableDirect)
        InvalidArgument();
    commandType_ = value;
}

void Command::SetCommandTimeout(int seconds) {
    if (seconds < 0) InvalidArgument();
    commandTimeout_ = seconds;
}

std::shared_ptr<Parameter> Command::CreateParameter(const core::WideString& name, int type, int direction,
                                                    std::int64_t size, const core::Variant& value) {
    auto p = std::make_shared<Parameter>();
    p->SetName(name);
    p->SetType(type);
    p->SetDirection(direction);
    p->SetSize(size);
    // A varError value marks the argument as omitted, and the new parameter keeps its own default
    // value.
    if (value.VType() != core::varError) p->SetValue(value);
    return p;
}

// A missing connection and one whose state is not adStateOpen are both refused with
// InvalidConnection.
std::shared_ptr<Connection> Command::RequireConnection() const {
    if (!connection_ || connection_->State() != adStateOpen) RaiseAdoError(AdoError::InvalidConnection, kSource);
    return connection_;
}

// Derives the SQL sent to the driver from the command text. Table types become "select * from"
// plus the name. Stored procedures use the ODBC call escape with one marker per parameter, and a
// leading adParamReturnValue parameter becomes the "? =" marker rather than an argument. For
// example, three parameters with a leading return value and text p give "{? = call p(?, ?)}",
// while no parameters give "{call p}".
core::WideString Command::StatementText(int commandType, const core::WideString& text) const {
    switch (commandType) {
    case adCmdTable:
    case adCmdTableDirect:
        return u"select * from " + text;
    case adCmdStoredProc: {
        const auto& items = parameters_->Items();
        const bool returns = !items.empty() && items.front()->Direction() == adParamReturnValue;
        const std::size_t markers = items.size() - (returns ? 1 : 0);
        core::WideString call = returns ? u"{? = call " : u"{call ";
        call += text;
        if (markers > 0) {
            call += u"(";
            for (std::size_t i = 0; i < markers; ++i) call += i == 0 ? u"?" : u", ?";
            call += u")";
        }
        return call + u"}";
    }
    default:
        return text;
    }
}

std::shared_ptr<Recordset> Command::Execute(core::Variant* recordsAffected, const core::Variant& parameters,
                                            int options) {
    return ExecuteInto(nullptr, recordsAffected, parameters, options);
}

// One execution as it goes through ExecuteInto's steps.
struct Command::Execution {
    std::shared_ptr<Connection> connection;
    // Starts as the command's own type, can be replaced by Execute's options, and then by the
    // WillExecute sink.
    int type = adCmdUnknown;
    int executeOptions = 0;
    // One description per bound position, in marker order. targets lines up with it index for
    // index.
    std::vector<odbc::ParameterDesc> descs;
    //! The collection's parameter for each bound one, to receive output values.
    std::vector<std::shared_ptr<Parameter>> targets;
    // Null when adExecuteNoRecords is in force. The statement then runs to its end with no result
    // attached.
    std::shared_ptr<Recordset> recordset;
    core::WideString text;
};

// Argument and state checks, and the binding plan, come before WillExecute, so these errors raise
// without any event. After WillExecute, a cancel, a caught failure and a success each fire
// ExecuteComplete. A started asynchronous run leaves that event to its completion. When target is
// given it is the Recordset filled, unless no records are wanted.
std::shared_ptr<Recordset> Command::ExecuteInto(std::shared_ptr<Recordset> target, core::Variant* recordsAffected,
                                                const core::Variant& parameters, int options) {
    Execution run;
    run.connection = RequireConnection();
    if (commandText_.empty()) RaiseAdoError(AdoError::NoCommandText, kSource);
    run.connection->RequireNoExecution(kSource);
    ResolveOptions(run, options);
    PlanBindings(run, parameters);
    // The Recordset is made before the event so the sink receives it. The sink can still drop it
    // by adding adExecuteNoRecords.
    if ((run.executeOptions & adExecuteNoRecords) == 0)
        run.recordset = target ? std::move(target) : std::make_shared<Recordset>();
    run.text = commandText_;
    AnnounceExecute(run);

    // Clearing the collection here means FirstFailure sees only this execution's errors.
    run.connection->Errors()->Clear();
    // Stays -1 on the shaping path, which reports no count.
    std::int64_t affected = -1;
    try {
        // Shaping needs a Recordset to fill, shaping enabled on the connection, and text
        // recognized as a shape command. Without all three, the text goes to the driver as
        // ordinary SQL.
        if (run.recordset && run.connection->DataShaping() && shape::IsShapeCommand(run.text)) {
            // The shaping provider runs the statements the command names itself.
            ExecuteShape(run.connection, run.text, *run.recordset, weak_from_this(), commandTimeout_);
        } else {
            std::shared_ptr<odbc::Statement> statement = BindStatement(run);
            core::WideString sql = StatementText(run.type, run.text);
            if ((run.executeOptions & adAsyncExecute) != 0) {
                // Errors and events come with the completion (AsyncExecute.h).
                StartAsync(std::move(statement), std::move(sql), run.connection, run.recordset, run.text);
                // The count is not known yet when the call returns, so -1 is reported.
                if (recordsAffected != nullptr) *recordsAffected = core::Variant(static_cast<std::int32_t>(-1));
                return run.recordset;
            }
            affected = RunStatement(run, statement, sql);
        }
    } catch (const core::EOleException& e) {
        // Only a failure completes with its error; success completes below.
        Complete(run, -1, FirstFailure(*run.connection->Errors(), e).get(), adStatusErrorsOccurred);
        throw;
    }
    run.connection->FireInfoMessage();
    Complete(run, affected, nullptr, adStatusOK);
    if (recordsAffected != nullptr)
        *recordsAffected = core::Variant(static_cast<std::int32_t>(std::clamp<std::int64_t>(affected, -1, 0x7FFFFFFF)));
    return run.recordset;
}

// adOptionUnspecified keeps the command's type and sets no execute options. Otherwise any type
// bits in options replace the type, and every remaining bit must be an execute bit. For example,
// adCmdText | adExecuteNoRecords gives type adCmdText and option adExecuteNoRecords. The resulting
// type may not be adCmdFile or adCmdUnspecified either way.
void Command::ResolveOptions(Execution& run, int options) const {
    run.type = commandType_;
    run.executeOptions = 0;
    if (options != adOptionUnspecified) {
        if ((options & kCommandTypeBits) != 0) run.type = options & kCommandTypeBits;
        run.executeOptions = options & ~kCommandTypeBits;
        if ((run.executeOptions & ~kExecuteOptionBits) != 0) InvalidArgument();
    }
    if (run.type == adCmdFile || run.type == adCmdUnspecified) InvalidArgument();
}

void Command::PlanBindings(Execution& run, const core::Variant& parameters) const {
    // The values bound: an array handed in here stands in for the
    // collection's values; the collection's parameters keep their
    // definitions and receive output values.
    const std::vector<core::Variant> values = ArgumentValues(parameters);
    const auto& items = parameters_->Items();
    // More values than defined parameters is refused only when the collection is non-empty. With
    // an empty collection, every value binds as an input named Param1, Param2 and so on.
    if (!values.empty() && !items.empty() && values.size() > items.size()) InvalidArgument();
    // The longer list sets the count. With three defined parameters and one value, the first
    // parameter takes the value and the other two bind their stored values.
    const std::size_t count = std::max(values.size(), items.size());
    for (std::size_t i = 0; i < count; ++i) {
        odbc::ParameterDesc desc;
        std::shared_ptr<Parameter> p = i < items.size() ? items[i] : nullptr;
        if (p) {
            desc.name = core::WideToUtf8(p->Name());
            desc.type = p->Type();
            desc.direction = p->Direction();
            desc.size = p->Size();
            desc.precision = p->Precision();
            desc.numericScale = p->NumericScale();
            desc.value = i < values.size() ? core::VarToOleVariant(values[i]) : p->Value();
        } else {
            desc.name = "Param" + std::to_string(i + 1);
            desc.value = core::VarToOleVariant(values[i]);
        }
        run.descs.push_back(std::move(desc));
        // Value-only positions push a null target, so no output is copied back for them.
        run.targets.push_back(std::move(p));
    }
}

void Command::AnnounceExecute(Execution& run) {
    // The event offers a forward-only, read-only cursor and the combined type and execute options.
    // The sink may change these or set adStatusCancel.
    int cursorType = adOpenForwardOnly, lockType = adLockReadOnly;
    int eventOptions = run.type | run.executeOptions;
    int status = adStatusOK;
    run.connection->FireWillExecute(run.text, cursorType, lockType, eventOptions, status, this, run.recordset.get());
    // Cancellation fires ExecuteComplete with adStatusCancel and then throws. This happens before
    // ExecuteInto's try block, so the completion does not fire a second time.
    if (status == adStatusCancel) {
        const core::EOleException cancelled = AdoErrorOf(AdoError::OperationCancelled, kSource);
        Complete(run, -1, ErrorFromException(cancelled).get(), adStatusCancel);
        throw cancelled;
    }
    // What the sink changed stands.
    if ((eventOptions & kCommandTypeBits) != 0 && (eventOptions & kCommandTypeBits) != adCmdFile)
        run.type = eventOptions & kCommandTypeBits;
    run.executeOptions = eventOptions & kExecuteOptionBits;
    if ((run.executeOptions & adExecuteNoRecords) != 0) run.recordset.reset();
    // The Recordset learns the final execute options, such as the asynchronous fetch bits, before
    // any result reaches it.
    if (run.recordset) run.recordset->SetFetchOptions(run.executeOptions);
}

void Command::Complete(Execution& run, std::int64_t affected, Error* error, int status) {
    // The count is narrowed to int for the event.
    run.connection->FireExecuteComplete(static_cast<int>(affected), error, status, this, run.recordset.get());
}

std::shared_ptr<odbc::Statement> Command::BindStatement(Execution& run) const {
    std::shared_ptr<odbc::Statement> statement = run.connection->NewStatement(false);
    const SQLHSTMT h = statement->Handle();
    // NOTE: a driver without query time-outs refuses the attribute
    // (HYC00) and the statement runs without one.
    SQLSetStmtAttrW(h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(commandTimeout_)),
                    SQL_IS_UINTEGER);

    // Both the statement and the finish callback hold the bindings, which keeps the parameter
    // buffers alive for as long as the statement can write output into them.
    auto bindings = std::make_shared<odbc::ParameterBindings>();
    bindings->Bind(h, run.descs);
    statement->bindings = bindings;
    // Once the whole batch has finished, output and return values are copied, position by
    // position, into the collection's parameters that the bindings mark as output.
    statement->onFinished = [bindings, targets = run.targets](odbc::Statement&, bool finished) {
        if (!finished) return;  // output values come only with the end of the batch
        for (std::size_t i = 0; i < targets.size(); ++i)
            if (targets[i] && bindings->IsOutput(i)) targets[i]->SetValue(bindings->OutputValue(i));
    };
    return statement;
}

std::int64_t Command::RunStatement(Execution& run, const std::shared_ptr<odbc::Statement>& bound,
                                   core::WideString& sql) {
    odbc::Statement& statement = *bound;
    ExecuteText(statement, sql, prepared_);
    // With a Recordset, the statement is handed over and the affected count comes from
    // AttachResult. The Recordset then owns the rest of the batch.
    if (run.recordset) return run.recordset->AttachResult(bound, run.connection, run.text, weak_from_this());
    // No Recordset wanted: the batch runs to its end here.
    return statement.RunToEnd();
}

void Command::ExecuteText(odbc::Statement& statement, core::WideString& sql, bool prepare) {
    const SQLHSTMT h = statement.Handle();
    SQLRETURN rc = SQL_SUCCESS;
    // Prepared commands go through SQLPrepare and then SQLExecute, and the others through
    // SQLExecDirect. SQL_NEED_DATA means a bound parameter sends its data at execution time. The
    // bindings stream that data, and the final code is checked only after that.
    if (prepare) {
        statement.Check(SQLPrepareW(h, odbc::Wide(sql), SQL_NTS));
        rc = SQLExecute(h);
    } else {
        rc = SQLExecDirectW(h, odbc::Wide(sql), SQL_NTS);
    }
    if (rc == SQL_NEED_DATA) rc = statement.bindings->SendLongData(statement, rc);
    statement.Check(rc);
}

// Prepares the raw command text on a separate statement, without executing it, and describes each
// marker. Text with no markers returns an empty list without checking that the driver supports
// SQLDescribeParam. A driver without that function, or one that fails it for any marker, raises
// the ParameterInfoUnavailable exception.
std::vector<Command::Described> Command::Describe() {
    const auto connection = RequireConnection();
    if (commandText_.empty()) RaiseAdoError(AdoError::NoCommandText, kSource);
    const auto dbc = static_cast<SQLHDBC>(connection->OdbcHandle());
    const auto owned = connection->NewStatement(true);
    odbc::Statement& statement = *owned;
    const SQLHSTMT h = statement.Handle();
    core::WideString sql = commandText_;
    statement.Check(SQLPrepareW(h, odbc::Wide(sql), SQL_NTS));
    SQLSMALLINT count = 0;
    statement.Check(SQLNumParams(h, &count));
    std::vector<Described> described;
    if (count <= 0) return described;

    SQLUSMALLINT supported = SQL_FALSE;
    if (!odbc::Ok(SQLGetFunctions(dbc, SQL_API_SQLDESCRIBEPARAM, &supported)) || supported != SQL_TRUE)
        throw ParamUnavailable();
    SQLHDESC ipd = SQL_NULL_HDESC;
    // The return code is not checked. If the call fails, ipd stays null and names, directions and
    // signedness keep their defaults.
    SQLGetStmtAttrW(h, SQL_ATTR_IMP_PARAM_DESC, &ipd, SQL_IS_POINTER, nullptr);
    for (SQLSMALLINT i = 1; i <= count; ++i) {
        Described d;
        if (!odbc::Ok(SQLDescribeParam(h, static_cast<SQLUSMALLINT>(i), &d.sqlType, &d.size, &d.digits, &d.nullable)))
            throw ParamUnavailable();
        if (ipd != SQL_NULL_HDESC) {
            // Drivers that know names or directions leave them in the
            // implementation descriptor; the others leave these empty.
            core::WideString name(256, u'\0');
            SQLINTEGER bytes = 0;
            if (odbc::Ok(SQLGetDescFieldW(ipd, i, SQL_DESC_NAME, odbc::Wide(name),
                                          static_cast<SQLINTEGER>(name.size() * 2), &bytes)) &&
                bytes > 0) {
                name.resize(std::min<std::size_t>(static_cast<std::size_t>(bytes) / 2, name.size()));
                d.name = core::WideString(name.c_str());
            }
            SQLSMALLINT io = SQL_PARAM_TYPE_UNKNOWN;
            if (odbc::Ok(SQLGetDescFieldW(ipd, i, SQL_DESC_PARAMETER_TYPE, &io, SQL_IS_SMALLINT, nullptr))) d.io = io;
            SQLSMALLINT isUnsigned = SQL_FALSE;
            if (odbc::Ok(SQLGetDescFieldW(ipd, i, SQL_DESC_UNSIGNED, &isUnsigned, SQL_IS_SMALLINT, nullptr)))
                d.isUnsigned = isUnsigned == SQL_TRUE;
        }
        described.push_back(std::move(d));
    }
    return described;
}

// When the driver cannot describe parameters, the function returns DB_E_PARAMUNAVAILABLE with out
// left empty. Every other failure still throws.
std::int32_t Command::GetParameterInfo(std::vector<ParameterInfo>& out) {
    out.clear();
    std::vector<Described> described;
    try {
        described = Describe();
    } catch (const core::EOleException& e) {
        if (e.ErrorCode() == DB_E_PARAMUNAVAILABLE) return DB_E_PARAMUNAVAILABLE;
        throw;
    }
    for (const auto& d : described) {
        ParameterInfo info;
        info.name = d.name;
        bool isLong = false;
        info.type = odbc::DbTypeOfSql(d.sqlType, d.isUnsigned, isLong);
        const int ado = odbc::AdoTypeOfSql(d.sqlType, d.isUnsigned);
        // Input-output gets both flags, while output and return values get only ISOUTPUT. Unknown
        // kinds count as input.
        switch (DirectionOfOdbc(d.io)) {
        case adParamInputOutput:
            info.flags = DBPARAMFLAGS_ISINPUT | DBPARAMFLAGS_ISOUTPUT;
            break;
        case adParamOutput:
        case adParamReturnValue:
            info.flags = DBPARAMFLAGS_ISOUTPUT;
            break;
        default:
            info.flags = DBPARAMFLAGS_ISINPUT;
            break;
        }
        if (odbc::IsSignedNumericType(ado)) info.flags |= DBPARAMFLAGS_ISSIGNED;
        if (d.nullable == SQL_NULLABLE) info.flags |= DBPARAMFLAGS_ISNULLABLE;
        if (isLong) info.flags |= DBPARAMFLAGS_ISLONG;
        // Fixed-size types report their fixed size. Variable types and adVariant report the
        // driver's size after ClampSize.
        info.size = odbc::FixedSize(ado) > 0 && ado != adVariant ? odbc::FixedSize(ado) : ClampSize(d.size);
        // A type with a natural precision reports it and leaves the scale alone. Other types take
        // the driver's size, capped at 255, as precision and its digits, never negative, as scale.
        if (const int p = odbc::NaturalPrecision(ado); p >= 0) {
            info.precision = p;
        } else {
            info.precision = static_cast<int>(std::min<SQLULEN>(d.size, 255));
            info.scale = std::max<int>(d.digits, 0);
        }
        out.push_back(std::move(info));
    }
    return S_OK;
}

// Stored procedures are read from the catalog and other text from its prepared markers. Table
// types only check the connection and end with an empty collection. The items are replaced only
// after the lookup succeeds, so a throw leaves the old collection in place.
void Command::RefreshParameters() {
    std::vector<std::shared_ptr<Parameter>> items;
    if (commandType_ == adCmdStoredProc) {
        items = ProcedureParameters();
    } else if (commandType_ != adCmdTable && commandType_ != adCmdTableDirect) {
        const auto described = Describe();
        for (std::size_t i = 0; i < described.size(); ++i) {
            const Described& d = described[i];
            auto p = std::make_shared<Parameter>();
            // An unnamed marker is named by its position, so the second marker becomes Param2.
            p->SetName(d.name.empty() ? core::Utf8ToWide("Param" + std::to_string(i + 1)) : d.name);
            const int type = odbc::AdoTypeOfSql(d.sqlType, d.isUnsigned);
            p->SetType(type);
            p->SetDirection(DirectionOfOdbc(d.io));
            p->SetSize(odbc::FixedSize(type) > 0 && type != adVariant ? odbc::FixedSize(type) : ClampSize(d.size));
            // A natural precision of 255 is not set, and the parameter keeps its own precision.
            if (odbc::NaturalPrecision(type) < 0) {
                p->SetPrecision(static_cast<int>(std::min<SQLULEN>(d.size, 255)));
                p->SetNumericScale(std::clamp<int>(d.digits, 0, 255));
            } else if (odbc::NaturalPrecision(type) != 255) {
                p->SetPrecision(odbc::NaturalPrecision(type));
            }
            int attributes = 0;
            if (odbc::IsSignedNumericType(type)) attributes |= adParamSigned;
            if (d.nullable == SQL_NULLABLE) attributes |= adParamNullable;
            if (odbc::IsLongType(type)) attributes |= adParamLong;
            p->SetAttributes(attributes);
            items.push_back(std::move(p));
        }
    } else {
        RequireConnection();
    }
    parameters_->items_ = std::move(items);
}

std::vector<std::shared_ptr<Parameter>> Command::ProcedureParameters() {
    const auto connection = RequireConnection();
    if (commandText_.empty()) RaiseAdoError(AdoError::NoCommandText, kSource);
    // "catalog.schema.procedure;number": the number is SQL Server's grouping.
    core::WideString name = commandText_.substr(0, commandText_.find(u';'));
    std::vector<core::WideString> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = name.find(u'.', start);
        core::WideString part = name.substr(start, dot == core::WideString::npos ? dot : dot - start);
        if (part.size() >= 2 && part.front() == u'[' && part.back() == u']') part = part.substr(1, part.size() - 2);
        parts.push_back(std::move(part));
        if (dot == core::WideString::npos) break;
        start = dot + 1;
    }
    core::WideString procedure = parts.back(), schema, catalog;
    if (parts.size() >= 2) schema = parts[parts.size() - 2];
    if (parts.size() >= 3) catalog = parts[parts.size() - 3];

    const auto owned = connection->NewStatement(true);
    odbc::Statement& statement = *owned;
    const SQLHSTMT h = statement.Handle();
    // An empty catalog or schema passes a null pointer with length 0, which tells ODBC not to
    // restrict the search by that part.
    auto arg = [](core::WideString& s) { return s.empty() ? nullptr : odbc::Wide(s); };
    auto len = [](const core::WideString& s) { return s.empty() ? SQLSMALLINT{0} : static_cast<SQLSMALLINT>(SQL_NTS); };
    // NOTE: no column pattern: PostgreSQL's driver matches "%" against the
    // name of an unnamed return value and leaves it out.
    statement.Check(SQLProcedureColumnsW(h, arg(catalog), len(catalog), arg(schema), len(schema), odbc::Wide(procedure),
                                         SQL_NTS, nullptr, 0));
    // The result's columns: 4 name, 5 kind, 6 SQL type, 8 size, 10 digits, 12 nullable.
    const std::vector<ColumnInfo> columns = statement.DescribeColumns();
    std::vector<std::shared_ptr<Parameter>> items;
    while (statement.Fetch()) {
        std::vector<core::Variant> row;
        // The first twelve columns are read. A result with fewer than twelve columns ends the loop
        // with whatever parameters were kept so far.
        for (int c = 0; c < 12 && c < static_cast<int>(columns.size()); ++c)
            row.push_back(statement.GetData(c, columns[c]));
        if (row.size() < 12) break;
        // A null numeric column reads as 0.
        auto number = [](const core::Variant& v) { return v.IsNull() ? 0 : v.AsInt64(); };
        const auto kind = static_cast<SQLSMALLINT>(number(row[4]));
        // Result-set columns describe the rows the procedure returns, not its parameters, so they
        // are skipped.
        if (kind == SQL_RESULT_COL) continue;
        const auto sqlType = static_cast<SQLSMALLINT>(number(row[5]));
        const auto size = static_cast<SQLULEN>(std::max<std::int64_t>(number(row[7]), 0));
        auto p = std::make_shared<Parameter>();
        core::WideString name = row[3].AsWideString();
        // An unnamed return value becomes RETURN_VALUE. Other unnamed parameters are numbered by
        // the parameters kept so far, so the third kept one becomes Param3.
        if (name.empty())
            name = kind == SQL_RETURN_VALUE ? u"RETURN_VALUE"
                                            : core::Utf8ToWide("Param" + std::to_string(items.size() + 1));
        p->SetName(name);
        // The catalog row carries no signedness, so every type maps as signed.
        const int type = odbc::AdoTypeOfSql(sqlType, false);
        p->SetType(type);
        p->SetDirection(DirectionOfOdbc(kind));
        p->SetSize(odbc::FixedSize(type) > 0 && type != adVariant ? odbc::FixedSize(type) : ClampSize(size));
        if (odbc::NaturalPrecision(type) < 0) {
            p->SetPrecision(static_cast<int>(std::min<SQLULEN>(size, 255)));
            p->SetNumericScale(static_cast<int>(std::clamp<std::int64_t>(number(row[9]), 0, 255)));
        } else if (odbc::NaturalPrecision(type) != 255) {
            p->SetPrecision(odbc::NaturalPrecision(type));
        }
        int attributes = 0;
        if (odbc::IsSignedNumericType(type)) attributes |= adParamSigned;
        if (number(row[11]) == SQL_NULLABLE) attributes |= adParamNullable;
        if (odbc::IsLongType(type)) attributes |= adParamLong;
        p->SetAttributes(attributes);
        items.push_back(std::move(p));
    }
    return items;
}

}  // namespace ado
