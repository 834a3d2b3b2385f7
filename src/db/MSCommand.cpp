/*
 * Implements TMSCommand around one ADO Command that holds the time-out, type and Prepared flag.
 * The connection is either a registered TMSConnection, which reports state changes through a
 * callback, or a string of the command's own. The ADO Command is attached lazily when the first
 * use bit is set, and detached whenever the connection changes or disconnects. SetCommandText
 * rewrites colon markers through TMSParams and, with a connection and outside loading, types them
 * from the provider. Execute holds UseExecute around PrepareCommand and the ADO call. The tail
 * registers enumeration names and the streamed properties.
 */
#include "db/MSCommand.h"

#include "db/AdoHelpers.h"
#include "db/DbMessages.h"
#include "db/MSConnection.h"
#include "platform/ado/AdoObjects.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/core/ScopeGuard.h"
#include "platform/data/DatabaseError.h"

namespace db {

namespace {

// Use numbers outside 0..15 never count as held, because they have no bit in the 16-bit mask.
bool IsHeld(std::uint16_t uses, int use) { return use >= 0 && use <= 15 && (uses & (1u << use)) != 0; }

//! Table and procedure names with blanks get brackets: "dbo.Order Details"
//! becomes "dbo.[Order Details]", "Sales Report;1" becomes "[Sales Report];1".
//! Only the first '.' and the first ';' count.
std::string BracketName(std::string text) {
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos)
        text.insert(0, "[");
    else
        text.replace(dot, 1, ".[");
    const std::size_t semicolon = text.find(';');
    if (semicolon == std::string::npos)
        text.append("]");
    else
        text.replace(semicolon, 1, "];");
    return text;
}

}  // namespace

TMSCommand::TMSCommand(core::TComponent* owner) : TComponent(owner) {
    // The created object must be a Command, or the no-interface error is raised.
    adoCommand_ = std::dynamic_pointer_cast<ado::Command>(db::CreateADOObject(ado::CLSID_Command));
    if (!adoCommand_) RaiseNoInterface(DbMessage::NoCommandInterface);
    parameters_ = std::make_unique<TMSParams>(this);
    // The type is set before any text arrives, so a later SetCommandText takes the marker path.
    SetCommandType(cmdText);
    adoCommand_->SetCommandTimeout(0);
}

TMSCommand::~TMSCommand() {
    try {
        // Unregisters from the connection component, so it stops calling back into this object.
        SetConnection(nullptr);
    } catch (...) {
        // A destructor must not throw; the registration is gone either way.
    }
    parameters_.reset();
    adoCommand_.reset();
}

void TMSCommand::Assign(const core::TPersistent* source) {
    const auto* other = dynamic_cast<const TMSCommand*>(source);
    if (other == nullptr) {
        TComponent::Assign(source);
        return;
    }
    if (other == this) return;
    // The connection comes before the text so that the text's parameter description can be read
    // through it. The type also comes before the text so the text is parsed under the source's
    // type.
    if (other->Connection() != nullptr)
        SetConnection(other->Connection());
    else
        SetConnectionString(other->ConnectionString());
    SetCommandTimeout(other->CommandTimeout());
    SetCommandType(other->CommandType());
    SetCommandText(other->CommandText());
    SetPrepared(other->Prepared());
    // The source's parameters replace those just rebuilt from its text, so its definitions and
    // values win.
    parameters_->Assign(other->Parameters());
}

void TMSCommand::SetName(const std::string& value) {
    TComponent::SetName(value);
    if (!value.empty()) adoCommand_->SetName(core::Utf8ToWide(value));
}

void TMSCommand::SetConnection(TMSConnection* value) {
    // Re-setting the same connection returns before anything is cleared or detached.
    if (value == connection_) return;
    connectionString_.clear();
    if (connection_ != nullptr) connection_->UnRegisterClient(this);
    connection_ = value;
    // The callback lets the connection report a disconnect, which detaches the ADO Command.
    if (connection_ != nullptr)
        connection_->RegisterClient(
            this, [this](core::TObject* sender, bool connecting) { ConnectionStateChanged(sender, connecting); });
    // Detaching makes the next taken use attach to the new connection or string.
    DetachConnection();
}

void TMSCommand::SetConnectionString(const core::WideString& value) {
    if (value == connectionString_) return;
    // Passing nullptr also clears connectionString_, so the new string is stored after that call.
    SetConnection(nullptr);
    connectionString_ = value;
    DetachConnection();
}

void TMSCommand::ConnectionStateChanged(core::TObject*, bool connecting) {
    if (!connecting) DetachConnection();
}

void TMSCommand::SetCommandText(const core::WideString& value) {
    commandText_ = value;
    ApplyCommandText(value, IsLoading());
}

void TMSCommand::ApplyCommandText(const core::WideString& value, bool loading) {
    // Non-text types, empty text and ParamCheck off hand the text to ADO unchanged. Parameters are
    // cleared except while loading, so streamed parameters survive.
    if (CommandType() != cmdText || value.empty() || !paramCheck_) {
        adoCommand_->SetCommandText(value);
        if (!loading) parameters_->Clear();
        return;
    }
    // The markers are parsed into a collection of their own; the current
    // parameters lend it their definitions and values by name.
    TMSParams extracted(this);
    // The returned text has its markers replaced by "?". Example: "select * from t where id = :id"
    // becomes "... id = ?", with one parameter named id.
    const std::string native = extracted.ExtractParams(core::WideToAnsi(value), true);
    // Values and definitions are copied by name, so parameters whose names survive keep what they
    // had.
    extracted.CopyValuesFrom(*parameters_);
    adoCommand_->SetCommandText(core::AnsiToWide(native));
    // Returning here skips the final assignment, so Parameters keeps its current items.
    if (loading || (connection_ == nullptr && connectionString_.empty())) return;

    // The provider's description types the markers. Failing to get one must
    // not fail the assignment: the text is still the text.
    try {
        // Taking the use attaches the connection. The ScopeExit releases the use even when reading
        // the description throws.
        SetConnectionUse(UseParamInfo, true);
        const core::ScopeExit release([&] { SetConnectionUse(UseParamInfo, false); });
        parameters_->ReadParamInfo();
        // The provider's types are copied by position only when the counts match; otherwise the
        // extracted parameters keep the definitions they got by name.
        if (extracted.Count() == parameters_->Count()) {
            for (int i = 0; i < extracted.Count(); ++i) {
                TMSParam* to = extracted.Items(i);
                const TMSParam* from = parameters_->Items(i);
                to->SetDataType(from->DataType());
                to->SetSize(from->Size());
                to->SetNumericScale(from->NumericScale());
                to->SetPrecision(from->Precision());
                to->SetParamType(from->ParamType());
                to->SetAttributes(from->Attributes());
            }
        }
    } catch (const core::Exception&) {}
    // With no markers, Parameters stays as ReadParamInfo left it.
    if (extracted.Count() > 0) parameters_->Assign(&extracted);
}

int TMSCommand::CommandTimeout() const { return adoCommand_->CommandTimeout(); }

void TMSCommand::SetCommandTimeout(int seconds) { adoCommand_->SetCommandTimeout(seconds); }

TCommandType TMSCommand::CommandType() const {
    // An ADO value missing from the table gives the ordinal one past cmdTableDirect.
    return AdoValueTo<TCommandType>(CommandTypeValues, adoCommand_->CommandType());
}

void TMSCommand::SetCommandType(TCommandType value) {
    adoCommand_->SetCommandType(AdoValueOf(CommandTypeValues, value));
}

bool TMSCommand::Prepared() const { return adoCommand_->Prepared(); }

void TMSCommand::SetPrepared(bool value) { adoCommand_->SetPrepared(value); }

std::shared_ptr<ado::Recordset> TMSCommand::Execute(int& recordsAffected, const core::Variant& parameters) {
    SetConnectionUse(UseExecute, true);
    std::shared_ptr<ado::Recordset> result;
    const core::ScopeExit release([&] { SetConnectionUse(UseExecute, false); });
    PrepareCommand(true);
    // In AdoValues, the command type values and the execute option values are distinct bits, so
    // adding them combines the two.
    const int options = adoCommand_->CommandType() + ExecuteOptionsToAdo(executeOptions_);
    core::Variant affected;
    result = adoCommand_->Execute(&affected, parameters, options);
    // The affected count comes back as a Variant, filled by ADO through the pointer.
    recordsAffected = affected.AsInteger();
    return result;
}

std::shared_ptr<ado::Recordset> TMSCommand::Execute(const core::Variant& parameters) {
    int recordsAffected = 0;
    return Execute(recordsAffected, parameters);
}

std::shared_ptr<ado::Recordset> TMSCommand::Execute() { return Execute(core::EmptyParam()); }

void TMSCommand::PrepareCommand(bool full) {
    RequireCommandText();
    if (!full) return;
    const TCommandType type = CommandType();
    // Only table and procedure names that hold a blank and do not start with '[' are bracketed.
    // commandText_ keeps the text as assigned, and only ADO's copy changes.
    if ((type == cmdTable || type == cmdStoredProc) && commandText_.find(u' ') != core::WideString::npos &&
        commandText_.front() != u'[')
        adoCommand_->SetCommandText(core::AnsiToWide(BracketName(core::WideToAnsi(commandText_))));
    // Parameters are pushed on every full preparation, so values changed since the last run reach
    // ADO.
    parameters_->PushToCommand();
}

void TMSCommand::AttachConnection() {
    if (adoCommand_->ActiveConnection()) return;
    if (!connectionString_.empty()) {
        adoCommand_->SetActiveConnection(connectionString_);
    } else if (connection_ != nullptr) {
        // The connection component is opened on demand before its ADO Connection is handed over.
        connection_->EnsureConnected();
        adoCommand_->SetActiveConnection(connection_->AdoConnection());
    } else {
        RaiseDbError(DbMessage::ConnectionLost);
    }
}

bool TMSCommand::SetConnectionUse(int use, bool inUse) {
    const bool was = IsHeld(connectionUses_, use);
    if (inUse) {
        if (was) return true;
        // Attaching happens only when no use was held before, so nested uses share one attachment.
        if (connectionUses_ == 0) AttachConnection();
        if (use >= 0 && use <= 15) connectionUses_ = static_cast<std::uint16_t>(connectionUses_ | (1u << use));
    } else {
        if (!was) return false;
        connectionUses_ = static_cast<std::uint16_t>(connectionUses_ & ~(1u << use));
        // Releasing the last use does not detach; the connection's own idle rule decides whether
        // it closes.
        if (connectionUses_ == 0 && connection_ != nullptr) connection_->CloseIfIdle();
    }
    return was;
}

void TMSCommand::DetachConnection() { adoCommand_->SetActiveConnection(std::shared_ptr<ado::Connection>()); }

std::shared_ptr<ado::Connection> TMSCommand::ActiveAdoConnection() const { return adoCommand_->ActiveConnection(); }

void TMSCommand::RequireCommandText() const {
    if (commandText_.empty()) RaiseDbError(DbMessage::MissingProperty, {commandTextName_}, errorComponent_);
}

bool TMSCommand::IsLoading() const {
    // The owner's loading state counts too, so a dataset's internal command is seen as loading
    // while the dataset is being read.
    if (ComponentState().Contains(core::csLoading)) return true;
    return Owner() != nullptr && Owner()->ComponentState().Contains(core::csLoading);
}

}  // namespace db

#include "platform/core/TypInfo.h"

namespace db {

namespace {

// The names are listed in enumeration order, so each name's index is its ordinal.
const bool commandTypeNames = core::RegisterEnum<TCommandType>(
    "TCommandType", {"cmdUnknown", "cmdText", "cmdTable", "cmdStoredProc", "cmdFile", "cmdTableDirect"});
const bool executeOptionNames = core::RegisterEnum<TExecuteOption>(
    "TExecuteOption", {"eoAsyncExecute", "eoAsyncFetch", "eoAsyncFetchNonBlocking", "eoExecuteNoRecords"});

// What decides how the text is taken (connection, type, marker parsing)
// comes before it; the parameters come after it, and only when there are some.
const bool registered = core::RegisterClass<TMSCommand>("TMSCommand", "TComponent", [](auto& c) {
    c.Property("ConnectionString", &TMSCommand::ConnectionString, &TMSCommand::SetConnectionString);
    c.Property("Connection", &TMSCommand::Connection, &TMSCommand::SetConnection);
    c.Property("CommandType", &TMSCommand::CommandType, &TMSCommand::SetCommandType).Default(cmdText);
    c.Property("ParamCheck", &TMSCommand::ParamCheck, &TMSCommand::SetParamCheck).Default(true);
    c.Property("CommandText", &TMSCommand::CommandText, &TMSCommand::SetCommandText);
    c.Property("CommandTimeout", &TMSCommand::CommandTimeout, &TMSCommand::SetCommandTimeout).Default(0);
    c.Property("ExecuteOptions", &TMSCommand::ExecuteOptions, &TMSCommand::SetExecuteOptions)
        .Default(TExecuteOptions{});
    // Parameters is read-only here and stored only when it has items.
    c.Property("Parameters", [](TMSCommand& command) { return command.Parameters(); }).Stored([](TMSCommand& command) {
        return command.Parameters()->Count() > 0;
    });
    c.Property("Prepared", &TMSCommand::Prepared, &TMSCommand::SetPrepared).Default(false);
});

}  // namespace

}  // namespace db
