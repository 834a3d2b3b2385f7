// TMSCommand: the component that wraps one ADO Command. It runs SQL text,
// stored procedures and table commands against a TMSConnection, or against a
// connection string of its own, and carries the parameter collection
// TMSParams. A standalone component, and the internal command of every
// dataset of this layer.
//
// The command holds its connection through numbered "uses" (UseOpen ...
// UseProvider): the first use attaches the ADO Command to the connection
// (opening it on demand), releasing the last one lets the connection close
// itself when it does not keep idle connections.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/AdoValues.h"
#include "db/MSParams.h"
#include "platform/core/Classes.h"
#include "platform/core/Strings.h"
#include "platform/core/Variant.h"

namespace ado {
class Command;
class Connection;
class Recordset;
}  // namespace ado

namespace db {

class TMSConnection;

//! Why a command holds its connection.
inline constexpr int UseOpen = 1;  //!< a dataset's recordset is open
inline constexpr int UseExecute = 2;  //!< Execute runs
inline constexpr int UseIndexDefs = 3;  //!< a dataset reads its index definitions
inline constexpr int UseParamInfo = 4;  //!< parameter descriptions are read
inline constexpr int UseProvider = 5;  //!< a provider statement or transaction runs

class TMSCommand : public core::TComponent {
public:
    //! Creates the ADO Command (raising the missing-data-access error when
    //! it cannot) and the parameter collection. Defaults: cmdText, no
    //! time-out, ParamCheck on, no execute options.
    explicit TMSCommand(core::TComponent* owner);
    //! Leaves its connection, then releases the ADO Command.
    ~TMSCommand() override;

    //! From another TMSCommand: connection (or connection string), time-out,
    //! type, text (parameters extracted again), Prepared, then the
    //! parameters. ExecuteOptions and ParamCheck stay as they are.
    void Assign(const core::TPersistent* source) override;
    using core::TPersistent::Assign;
    //! Also names the ADO Command when the new name is not empty.
    void SetName(const std::string& value) override;

    const std::shared_ptr<ado::Command>& AdoCommand() const { return adoCommand_; }

    TMSConnection* Connection() const { return connection_; }
    //! Clears ConnectionString, moves the registration from the old to the
    //! new connection and detaches the ADO Command.
    void SetConnection(TMSConnection* value);
    const core::WideString& ConnectionString() const { return connectionString_; }
    //! Drops Connection, stores the string and detaches the ADO Command.
    void SetConnectionString(const core::WideString& value);

    //! The text as last assigned; ADO may hold it with "?" markers or brackets.
    const core::WideString& CommandText() const { return commandText_; }
    //! Stores the text and hands it to ADO; for cmdText with ParamCheck the
    //! colon markers become "?" and, with a connection and outside loading,
    //! Parameters is rebuilt from the markers and the provider's description.
    virtual void SetCommandText(const core::WideString& value);
    //! The property name quoted in "缺少 %s 属性" ("CommandText"; a query says "SQL").
    const std::string& CommandTextName() const { return commandTextName_; }
    void SetCommandTextName(const std::string& value) { commandTextName_ = value; }
    //! The component named in errors about the text (this command, or its dataset).
    core::TComponent* ErrorComponent() const { return errorComponent_; }
    void SetErrorComponent(core::TComponent* value) { errorComponent_ = value; }

    TExecuteOptions ExecuteOptions() const { return executeOptions_; }
    void SetExecuteOptions(TExecuteOptions value) { executeOptions_ = value; }
    bool ParamCheck() const { return paramCheck_; }
    void SetParamCheck(bool value) { paramCheck_ = value; }

    TMSParams* Parameters() const { return parameters_.get(); }
    //! Copies value's items into the owned collection.
    void SetParameters(const TMSParams* value) { parameters_->Assign(value); }

    // Kept in the ADO Command.
    int CommandTimeout() const;
    void SetCommandTimeout(int seconds);
    TCommandType CommandType() const;
    void SetCommandType(TCommandType value);
    bool Prepared() const;
    void SetPrepared(bool value);

    //! Bit n set while use n is held (uses above 15 are never held).
    std::uint16_t ConnectionUses() const { return connectionUses_; }

    //! Runs the command: holds UseExecute, prepares fully (text required,
    //! brackets, parameters pushed), executes with the ADO command type plus
    //! ExecuteOptions and returns ADO's Recordset (closed for a statement
    //! without rows). `parameters` is EmptyParam or an array of values
    //! overriding the parameters' values for this run.
    std::shared_ptr<ado::Recordset> Execute(int& recordsAffected, const core::Variant& parameters);
    std::shared_ptr<ado::Recordset> Execute(const core::Variant& parameters);
    std::shared_ptr<ado::Recordset> Execute();

    //! Requires the text; with `full` also brackets table and procedure
    //! names holding blanks and pushes the parameters.
    virtual void PrepareCommand(bool full);
    //! Gives the ADO Command its connection unless it has one: the connection
    //! string, or the connection component (opened on demand); raises
    //! "链接信息丢失" without either.
    virtual void AttachConnection();
    //! Takes (`inUse`) or releases use number `use`; returns whether it was
    //! held before. The first use attaches, releasing the last one runs the
    //! connection's idle rule.
    virtual bool SetConnectionUse(int use, bool inUse);
    //! The ADO Command leaves its connection.
    void DetachConnection();
    //! The ADO Connection the ADO Command is attached to, or nullptr.
    std::shared_ptr<ado::Connection> ActiveAdoConnection() const;
    //! Raises "缺少 %s 属性" (CommandTextName) naming ErrorComponent when the text is empty.
    void RequireCommandText() const;
    //! True while this command or its owner is read from a form.
    bool IsLoading() const;

private:
    void ApplyCommandText(const core::WideString& value, bool loading);
    void ConnectionStateChanged(core::TObject* sender, bool connecting);

    std::shared_ptr<ado::Command> adoCommand_;
    TMSConnection* connection_ = nullptr;
    core::WideString connectionString_;
    core::WideString commandText_;
    std::string commandTextName_ = "CommandText";
    core::TComponent* errorComponent_ = this;
    TExecuteOptions executeOptions_;
    std::unique_ptr<TMSParams> parameters_;
    std::uint16_t connectionUses_ = 0;
    bool paramCheck_ = true;
};

}  // namespace db
