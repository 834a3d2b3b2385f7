/*
 * Wraps one ADO Connection object as a connection component. The constructor creates the object
 * and registers itself as the receiver of ADO's connection events. The destructor closes the
 * connection, detaches its clients and then stops receiving events, in that order. Settings pass
 * through to the ADO object, and several of them close the connection first in the designer.
 * Transaction and keep-connection changes run CloseIfIdle, which closes the connection when
 * nothing needs it. ADO's event callbacks convert ADO's values through the value tables and call
 * the assigned component events. They answer ADO with a result code and never let an exception
 * escape; ExecuteComplete can also finish an asynchronous dataset open, and WillConnect can show
 * the login dialog.
 */
#include "db/MSConnection.h"

#include "db/DbMessages.h"
#include "db/MSDataSet.h"

#include <algorithm>

#include "db/AdoHelpers.h"
#include "db/MSCommand.h"
#include "platform/ado/AdoObjects.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/DataLinks.h"
#include "platform/ado/Recordset.h"
#include "platform/core/AppServices.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DataSet.h"

namespace db {

TMSConnection::TMSConnection(core::TComponent* owner) : TCustomConnection(owner) {
    // The created object is accepted only as an ado::Connection; a null or other object raises the
    // no-interface error before anything else is touched.
    adoConnection_ = std::dynamic_pointer_cast<ado::Connection>(db::CreateADOObject(ado::CLSID_Connection));
    if (!adoConnection_) RaiseNoInterface(DbMessage::NoConnectionInterface);
    auto* container = dynamic_cast<ado::IConnectionPointContainer*>(adoConnection_.get());
    if (container == nullptr) RaiseNoInterface(DbMessage::NoConnectionPoints);
    eventsPoint_ = container->FindConnectionPoint(ado::IID_ConnectionEvents);
    // Advise returns the cookie the destructor needs for Unadvise; the destructor treats a cookie
    // of 0 as never advised.
    eventsCookie_ = eventsPoint_->Advise(static_cast<ado::ConnectionEvents*>(this));

    SetLoginPrompt(true);
    SetCursorLocation(clUseClient);
    // A command timeout of 0 lets ADO wait without limit.
    adoConnection_->SetCommandTimeout(0);
}

TMSConnection::~TMSConnection() {
    Destroying();
    try {
        SetConnected(false);
    } catch (...) {
        // A destructor must not throw; the ADO object closes itself when released.
    }
    // Clients are detached only after the close, and the event sink is removed last, so events
    // raised while closing still reach this object.
    DetachClients();
    if (eventsCookie_ > 0) {
        try {
            eventsPoint_->Unadvise(eventsCookie_);
        } catch (...) {  // a destructor must not throw; the sink goes with the ADO object
        }
        eventsCookie_ = 0;
    }
    eventsPoint_.reset();
    adoConnection_.reset();
}

void TMSConnection::Loaded() {
    try {
        TCustomConnection::Loaded();
    } catch (const std::exception& e) {
        core::AppServices().HandleException(e);
    }
}

void TMSConnection::SetConnectionString(const core::WideString& value) {
    // An unchanged value returns early, so assigning the same string again does not close an open
    // connection in the designer.
    if (value == adoConnection_->ConnectionString()) return;
    CloseIfDesigning();
    adoConnection_->SetConnectionString(value);
}

void TMSConnection::SetConnectionTimeout(int seconds) {
    if (seconds == adoConnection_->ConnectionTimeout()) return;
    CloseIfDesigning();
    adoConnection_->SetConnectionTimeout(seconds);
}

void TMSConnection::SetCursorLocation(TCursorLocation value) {
    adoConnection_->SetCursorLocation(AdoValueOf(CursorLocationValues, value));
}

void TMSConnection::SetMode(TConnectMode value) {
    if (value == Mode()) return;
    CloseIfDesigning();
    adoConnection_->SetMode(AdoValueOf(ConnectModeValues, value));
}

void TMSConnection::SetKeepConnection(bool value) {
    // Turning the setting off may close an idle connection at once; turning it on changes nothing,
    // because CloseIfIdle then returns early.
    if (value == keepConnection_) return;
    keepConnection_ = value;
    CloseIfIdle();
}

int TMSConnection::BeginTrans() {
    // The level comes from ADO and replaces the counter rather than adding to it: a second, nested
    // BeginTrans stores 2.
    transactionLevel_ = adoConnection_->BeginTrans();
    return transactionLevel_;
}

void TMSConnection::CommitTrans() {
    adoConnection_->CommitTrans();
    // The counter stops at 0, so it never goes negative.
    if (transactionLevel_ > 0) --transactionLevel_;
    // This runs after the level drops: committing at level 1 makes InTransaction false, and an
    // unkept, unused connection then closes.
    CloseIfIdle();
}

void TMSConnection::RollbackTrans() {
    RollbackOne();
    CloseIfIdle();
}

// Shared by RollbackTrans and DoDisconnect; it runs no idle rule, so the caller decides whether to
// close.
void TMSConnection::RollbackOne() {
    adoConnection_->RollbackTrans();
    if (transactionLevel_ > 0) --transactionLevel_;
}

void TMSConnection::EnsureConnected() {
    // WaitForConnect runs even when already connected, so a caller arriving during an asynchronous
    // connect waits for it too.
    if (!Connected()) Open();
    WaitForConnect();
}

void TMSConnection::CloseIfDesigning() {
    if (ComponentState().Contains(core::csDesigning) && Connected()) Close();
}

void TMSConnection::CloseIfIdle() {
    // Any one of these conditions keeps the connection open: already closed, kept, in a
    // transaction, or loading.
    if (!Connected() || keepConnection_ || InTransaction() || ComponentState().Contains(core::csLoading)) return;
    for (int i = 0; i < DataSetCount(); ++i) {
        // The base class's DataSets is used so that active datasets of any kind count; this
        // class's DataSets would raise for foreign ones.
        if (TCustomConnection::DataSets(i)->Active()) return;
    }
    Close();
}

void TMSConnection::RegisterClient(core::TObject* client, data::TConnectChangeEvent event) {
    TCustomConnection::RegisterClient(client, std::move(event));
    // A dataset's own command is reached through its dataset, not listed here.
    if (auto* command = dynamic_cast<TMSCommand*>(client)) {
        // Commands owned by a dataset are left out, so DetachClients reaches them only through
        // their dataset.
        if (dynamic_cast<data::TDataSet*>(command->Owner()) == nullptr) commands_.push_back(command);
    }
}

void TMSConnection::UnRegisterClient(core::TObject* client) {
    TCustomConnection::UnRegisterClient(client);
    // Only the first match is erased; a client that is not a listed command is simply not found.
    const auto it = std::find(commands_.begin(), commands_.end(), client);
    if (it != commands_.end()) commands_.erase(it);
}

void TMSConnection::DetachClients() {
    // The loop takes the front each time instead of iterating, because SetConnection(nullptr) is
    // expected to unregister the command and so erase it from commands_ mid-loop.
    while (!commands_.empty()) {
        TMSCommand* command = commands_.front();
        command->SetConnection(nullptr);
        // Guards against a command that did not leave (it always should).
        if (!commands_.empty() && commands_.front() == command) UnRegisterClient(command);
    }
    while (DataSetCount() > 0) {
        data::TDataSet* dataSet = TCustomConnection::DataSets(0);
        // A dataset without IConnectionClient is not told anything; the next line only unregisters
        // it.
        if (auto* client = dynamic_cast<IConnectionClient*>(dataSet)) client->ChangeConnection(nullptr);
        if (DataSetCount() > 0 && TCustomConnection::DataSets(0) == dataSet) UnRegisterClient(dataSet);
    }
}

void TMSConnection::WaitForConnect() {
    if (!adoConnection_) return;
    while (adoConnection_->State() == ado::adStateConnecting) core::AppServices().ProcessMessages();
}

void TMSConnection::DoConnect() {
    // The stored connection string is passed again together with the user and password fields. The
    // ConnectOptions enum is mapped to ADO's value through its table.
    adoConnection_->Open(adoConnection_->ConnectionString(), userID_, password_,
                         AdoValueOf(ConnectOptionValues, connectOptions_));
    // The default database is set only after a successful open, and only when one was given.
    if (!defaultDatabase_.empty()) adoConnection_->SetDefaultDatabase(defaultDatabase_);
}

void TMSConnection::DoDisconnect() {
    if (!adoConnection_) return;
    // Rolled back without the idle rule: the connection is closing already,
    // and closing it again from inside would close it twice.
    while (InTransaction()) RollbackOne();
    adoConnection_->Close();
}

bool TMSConnection::GetConnected() {
    WaitForConnect();
    // State is a bit mask; testing only the open bit keeps an open connection that is also
    // executing counted as connected.
    return adoConnection_ && (adoConnection_->State() & ado::adStateOpen) != 0;
}

std::string TMSConnection::UserNameFromConnectionString(const core::WideString& connectionString) {
    std::string text = core::WideToAnsi(connectionString);
    // The prefix test is case-insensitive over exactly the first 10 characters of the ANSI text.
    if (text.size() >= 10 && core::SameText(std::string_view(text).substr(0, 10), "FILE NAME=")) {
        // Our own strings quote the file name; others may give it bare.
        std::string fileName = text.substr(10, 260);
        try {
            const auto attributes = ado::ConnectionAttributes::Parse(text);
            // A parse failure is ignored, leaving the raw fallback of up to 260 characters after
            // the prefix.
            if (const std::string* value = attributes.Find("FILE NAME")) fileName = *value;
        } catch (const core::Exception&) {}
        const auto links = std::dynamic_pointer_cast<ado::DataLinks>(db::CreateADOObject(ado::CLSID_DataLinks));
        if (!links) RaiseNoInterface(DbMessage::NoDataInitialize);
        try {
            // The data-link file's stored string replaces the text; a file that cannot be read
            // gives "".
            text = core::WideToAnsi(links->LoadStringFromStorage(core::AnsiToWide(fileName)));
        } catch (const core::Exception&) {
            return {};
        }
    }
    const std::string upper = core::AnsiUpperCase(text);
    // The key is searched in an upper-cased copy, but the value is cut from the original text, so
    // the name keeps its case.
    const std::size_t key = upper.find("USER ID=");
    if (key == std::string::npos) return {};
    const std::size_t start = key + 8;
    const std::size_t end = text.find(';', start);
    // A name not followed by ';', or one of 255 or more characters, gives "".
    if (end == std::string::npos || end - start >= 255) return {};
    // "Provider=X;User ID=sa;Password=p": key at 11, start 19, ';' at 21, so 2 characters give
    // "sa".
    return text.substr(start, end - start);
}

// ---- ADO's connection events -------------------------------------------------

int TMSConnection::CallWithStatus(int& adStatus, const std::function<void(TEventStatus&)>& call) {
    try {
        // The status is converted to the enum before the handler runs and back after it, so a
        // handler's esCancel reaches ADO through adStatus. When the handler throws, adStatus is
        // left as ADO sent it.
        TEventStatus status = AdoValueTo<TEventStatus>(EventStatusValues, adStatus);
        call(status);
        adStatus = AdoValueOf(EventStatusValues, status);
        return ado::S_OK;
    } catch (...) {
        // An event sink answers ADO with a result code: nothing a handler
        // raises may unwind into the object that fired it.
        return ado::E_FAIL;
    }
}

int TMSConnection::InfoMessage(ado::Error* pError, int& adStatus, ado::Connection*) {
    // Without a handler, ADO gets S_OK with adStatus unchanged.
    if (!OnInfoMessage) return ado::S_OK;
    return CallWithStatus(adStatus, [&](TEventStatus& s) { OnInfoMessage(this, pError, s); });
}

int TMSConnection::BeginTransComplete(int TransactionLevel, ado::Error* pError, int& adStatus, ado::Connection*) {
    if (!OnBeginTransComplete) return ado::S_OK;
    return CallWithStatus(adStatus, [&](TEventStatus& s) { OnBeginTransComplete(this, TransactionLevel, pError, s); });
}

int TMSConnection::CommitTransComplete(ado::Error* pError, int& adStatus, ado::Connection*) {
    if (!OnCommitTransComplete) return ado::S_OK;
    return CallWithStatus(adStatus, [&](TEventStatus& s) { OnCommitTransComplete(this, pError, s); });
}

int TMSConnection::RollbackTransComplete(ado::Error* pError, int& adStatus, ado::Connection*) {
    if (!OnRollbackTransComplete) return ado::S_OK;
    return CallWithStatus(adStatus, [&](TEventStatus& s) { OnRollbackTransComplete(this, pError, s); });
}

int TMSConnection::ConnectComplete(ado::Error* pError, int& adStatus, ado::Connection*) {
    if (!OnConnectComplete) return ado::S_OK;
    return CallWithStatus(adStatus, [&](TEventStatus& s) { OnConnectComplete(this, pError, s); });
}

int TMSConnection::Disconnect(int& adStatus, ado::Connection*) {
    int result = ado::S_OK;
    // The handler's result is kept, but the dataset sweep below runs even when the handler failed.
    if (OnDisconnect) result = CallWithStatus(adStatus, [&](TEventStatus& s) { OnDisconnect(this, s); });
    // Datasets whose rows went with the connection close too.
    try {
        for (int i = 0; i < DataSetCount(); ++i) {
            auto* dataSet = dynamic_cast<TCustomMSDataSet*>(TCustomConnection::DataSets(i));
            // Only this layer's datasets whose Recordset reports closed are closed; all others
            // stay as they are.
            if (dataSet != nullptr && dataSet->CursorStates().Contains(stClosed)) dataSet->Close();
        }
    } catch (...) {  // a sink's boundary, as in CallWithStatus
        return ado::E_FAIL;
    }
    return result;
}

int TMSConnection::ExecuteComplete(int RecordsAffected, ado::Error* pError, int& adStatus, ado::Command* pCommand,
                                   ado::Recordset* pRecordset, ado::Connection*) {
    int result = ado::S_OK;
    if (OnExecuteComplete)
        result = CallWithStatus(adStatus, [&](TEventStatus& s) {
            OnExecuteComplete(this, RecordsAffected, pError, s, pCommand, pRecordset);
        });
    // An asynchronous open of one of our datasets finishes here; a failed
    // execute reaches the dataset too, which goes back to inactive, and the
    // application's handler reports it.
    if (pRecordset != nullptr) {
        for (int i = 0; i < DataSetCount(); ++i) {
            auto* dataSet = dynamic_cast<TCustomMSDataSet*>(TCustomConnection::DataSets(i));
            // A dataset matches only by Recordset identity and only with eoAsyncExecute set; the
            // break below means one execute completes at most one dataset.
            if (dataSet == nullptr || dataSet->Recordset().get() != pRecordset ||
                !dataSet->ExecuteOptions().Contains(eoAsyncExecute))
                continue;
            try {
                dataSet->CompleteAsyncOpen(pRecordset, pError);
            } catch (const std::exception& e) {
                // The dataset's failure goes to the application's handler, so ADO still gets the
                // event handler's result.
                core::AppServices().HandleException(e);
            }
            break;
        }
    }
    return result;
}

TCustomMSDataSet* TMSConnection::DataSets(int index) const {
    auto* dataSet = dynamic_cast<TCustomMSDataSet*>(TCustomConnection::DataSets(index));
    // Datasets of another kind raise an invalid cast instead of returning nullptr.
    if (dataSet == nullptr) RaiseInvalidCast();
    return dataSet;
}

int TMSConnection::WillExecute(core::WideString& Source, int& CursorType, int& LockType, int& Options, int& adStatus,
                               ado::Command* pCommand, ado::Recordset* pRecordset, ado::Connection*) {
    if (!OnWillExecute) return ado::S_OK;
    try {
        auto cursorType = AdoValueTo<TCursorType>(CursorTypeValues, CursorType);
        auto lockType = AdoValueTo<TADOLockType>(LockTypeValues, LockType);
        auto status = AdoValueTo<TEventStatus>(EventStatusValues, adStatus);
        TExecuteOptions executeOptions = ExecuteOptionsFromAdo(Options);
        TCommandType commandType = cmdText;
        // Options mixes command-type bits with execute options; the first table entry whose bits
        // are set wins, its index being the enum value, and cmdText is used when none match.
        for (std::size_t i = 0; i < CommandTypeValues.size(); ++i) {
            if (Options & CommandTypeValues[i]) {
                commandType = static_cast<TCommandType>(i);
                break;
            }
        }
        OnWillExecute(this, Source, cursorType, lockType, commandType, executeOptions, status, pCommand, pRecordset);
        CursorType = AdoValueOf(CursorTypeValues, cursorType);
        LockType = AdoValueOf(LockTypeValues, lockType);
        // Options is rebuilt from the two parts the handler may have changed.
        Options = ExecuteOptionsToAdo(executeOptions) + AdoValueOf(CommandTypeValues, commandType);
        adStatus = AdoValueOf(EventStatusValues, status);
        return ado::S_OK;
    } catch (...) {  // a sink's boundary, as in CallWithStatus
        return ado::E_FAIL;
    }
}

int TMSConnection::WillConnect(core::WideString& ConnectionString, core::WideString& UserID, core::WideString& Password,
                               int& Options, int& adStatus, ado::Connection*) {
    try {
        // OnWillConnect runs first, so a connection string it changes is the one the login prompt
        // reads the user name from.
        if (OnWillConnect) {
            auto status = AdoValueTo<TEventStatus>(EventStatusValues, adStatus);
            auto option = AdoValueTo<TConnectOption>(ConnectOptionValues, Options);
            OnWillConnect(this, ConnectionString, UserID, Password, option, status);
            Options = AdoValueOf(ConnectOptionValues, option);
            adStatus = AdoValueOf(EventStatusValues, status);
        }
        if (LoginPrompt()) {
            std::string userName = UserNameFromConnectionString(ConnectionString);
            std::string password;
            if (core::AppServices().LoginDialog(Name(), userName, password, true)) {
                UserID = core::AnsiToWide(userName);
                Password = core::AnsiToWide(password);
            } else {
                // A cancelled dialog answers ADO with the cancel status, which abandons the
                // connect; UserID and Password stay as they were.
                adStatus = ado::adStatusCancel;
            }
        }
        // OnLogin receives whatever UserID and Password hold now, whether or not a dialog was
        // shown or accepted.
        if (OnLogin) OnLogin(this, core::WideToAnsi(UserID), core::WideToAnsi(Password));
        return ado::S_OK;
    } catch (...) {  // a sink's boundary, as in CallWithStatus
        return ado::E_FAIL;
    }
}

}  // namespace db

#include "platform/core/TypInfo.h"

namespace db {

namespace {

// Names are listed in enum order; the bool results exist only so that registration runs during
// static initialization.
const bool cursorLocationNames = core::RegisterEnum<TCursorLocation>("TCursorLocation", {"clUseServer", "clUseClient"});
const bool connectModeNames =
    core::RegisterEnum<TConnectMode>("TConnectMode",
                                     {"cmUnknown", "cmRead", "cmWrite", "cmReadWrite", "cmShareDenyRead",
                                      "cmShareDenyWrite", "cmShareExclusive", "cmShareDenyNone"});

// Registers the published properties, with their getters, setters and declared defaults, under the
// base class TCustomConnection.
const bool registered = core::RegisterClass<TMSConnection>("TMSConnection", "TCustomConnection", [](auto& c) {
    c.Property("CommandTimeout", &TMSConnection::CommandTimeout, &TMSConnection::SetCommandTimeout).Default(30);
    c.Property("ConnectionString", &TMSConnection::ConnectionString, &TMSConnection::SetConnectionString);
    c.Property("ConnectionTimeout", &TMSConnection::ConnectionTimeout, &TMSConnection::SetConnectionTimeout)
        .Default(15);
    c.Property("CursorLocation", &TMSConnection::CursorLocation, &TMSConnection::SetCursorLocation)
        .Default(clUseClient);
    c.Property("KeepConnection", &TMSConnection::KeepConnection, &TMSConnection::SetKeepConnection).Default(true);
    c.Property("LoginPrompt", &TMSConnection::LoginPrompt, &TMSConnection::SetLoginPrompt).Default(true);
    c.Property("Mode", &TMSConnection::Mode, &TMSConnection::SetMode).Default(cmUnknown);
});

}  // namespace

}  // namespace db
