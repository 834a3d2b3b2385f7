/*
 * Implements the connect and disconnect sequence for connection components, the client list, and
 * deferred connecting after a component is read from a stream. SetConnected runs the user hooks
 * around DoConnect or DoDisconnect and calls SendConnectEvent. SendConnectEvent walks clients_,
 * calls each stored event, and sends dataset clients a deConnectChange DataEvent. RegisterClient
 * and UnRegisterClient keep clients_ and dataSets_ in step. Loaded replays a Connected value that
 * was stored while reading. The Connected and LoginPrompt properties are registered for streaming.
 */
#include "platform/data/CustomConnection.h"

#include <algorithm>

#include "platform/core/AppServices.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/data/DataSet.h"

namespace data {

void TCustomConnection::SetConnected(bool value) {
    // While reading, the value is only remembered, without touching the connection; Loaded acts on
    // it once loading ends.
    if (ComponentState().Contains(core::csReading)) {
        streamedConnected_ = value;
        return;
    }
    if (value == GetConnected()) return;
    if (value) {
        if (BeforeConnect) BeforeConnect(this);
        DoConnect();
        // Clients hear after DoConnect, so they see an open connection, and before DoDisconnect,
        // so they can still use it while it closes.
        SendConnectEvent(true);
        if (AfterConnect) AfterConnect(this);
    } else {
        if (BeforeDisconnect) BeforeDisconnect(this);
        SendConnectEvent(false);
        DoDisconnect();
        if (AfterDisconnect) AfterDisconnect(this);
    }
}

void TCustomConnection::RegisterClient(core::TObject* client, TConnectChangeEvent event) {
    // A client registered twice is listed twice, and each UnRegisterClient call removes one entry.
    if (auto* dataSet = dynamic_cast<TDataSet*>(client)) dataSets_.push_back(dataSet);
    clients_.push_back(Client{client, std::move(event)});
}

void TCustomConnection::UnRegisterClient(core::TObject* client) {
    auto it = std::find_if(clients_.begin(), clients_.end(), [client](const Client& c) { return c.object == client; });
    if (it != clients_.end()) clients_.erase(it);
    // Removing a dataset shifts the DataSets index of every later dataset down by one.
    auto ds = std::find(dataSets_.begin(), dataSets_.end(), client);
    if (ds != dataSets_.end()) dataSets_.erase(ds);
}

TDataSet* TCustomConnection::GetDataSet(int index) const {
    if (index < 0 || index >= static_cast<int>(dataSets_.size()))
        throw core::EListError(core::Format("List index out of bounds (%d)", {index}));
    return dataSets_[static_cast<std::size_t>(index)];
}

void TCustomConnection::SendConnectEvent(bool connecting) {
    // A handler may unregister its client (and others), so the position is
    // re-checked after each call instead of iterating a fixed range.
    std::size_t i = 0;
    while (i < clients_.size()) {
        // A copy, so the std::function stays alive even if the handler erases this entry from
        // clients_.
        const Client client = clients_[i];
        // If a handler removed this client, a later client has shifted into slot i, so i is not
        // advanced. For example, with A, B, C, A's handler unregisters A: B moves to 0, stillAt is
        // false, and the next pass calls B.
        const auto stillAt = [&] { return i < clients_.size() && clients_[i].object == client.object; };
        if (client.event) client.event(this, connecting);
        if (stillAt()) {
            if (auto* dataSet = dynamic_cast<TDataSet*>(client.object))
                dataSet->DataEvent(deConnectChange, connecting ? 1 : 0);
        }
        if (stillAt()) ++i;
    }
}

void TCustomConnection::Loaded() {
    TComponent::Loaded();
    if (!streamedConnected_) return;
    try {
        SetConnected(true);
    } catch (const std::exception& e) {
        // At run time the error propagates; in the designer it is reported through AppServices and
        // loading completes.
        if (!ComponentState().Contains(core::csDesigning)) throw;
        core::AppServices().HandleException(e);
    }
}

}  // namespace data

#include "platform/core/TypInfo.h"

namespace data {

namespace {

// Connected is read while loading and acted on in Loaded.
const bool registered = core::RegisterClass<TCustomConnection>("TCustomConnection", "TComponent", [](auto& c) {
    c.Property(
         "Connected", [](TCustomConnection& connection) { return connection.Connected(); },
         &TCustomConnection::SetConnected)
        .Default(false);
    c.Property("LoginPrompt", &TCustomConnection::LoginPrompt, &TCustomConnection::SetLoginPrompt).Default(false);
    c.Event("OnLogin", &TCustomConnection::OnLogin);
});

}  // namespace

}  // namespace data
