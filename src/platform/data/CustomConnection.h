// TCustomConnection: the base of every connection component. It owns the
// connect/disconnect protocol, the login-prompt switch, and the list of
// clients (datasets and other objects) that want to hear when the
// connection opens or closes. Descendants supply the real work through
// DoConnect, DoDisconnect and GetConnected.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Classes.h"

namespace data {

class TDataSet;

//! Told to a client after the connection opened (connecting true) and
//! before it closes (connecting false).
using TConnectChangeEvent = std::function<void(core::TObject* sender, bool connecting)>;
//! Hands the user name and password a login used to the application.
using TLoginEvent =
    std::function<void(core::TObject* sender, const std::string& userName, const std::string& password)>;

class TCustomConnection : public core::TComponent {
public:
    explicit TCustomConnection(core::TComponent* owner) : TComponent(owner) {}
    ~TCustomConnection() override = default;

    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    //! Not const: a descendant may have to wait for a pending connect.
    bool Connected() { return GetConnected(); }
    //! Opening: BeforeConnect, DoConnect, clients told, AfterConnect.
    //! Closing: BeforeDisconnect, clients told, DoDisconnect, AfterDisconnect.
    //! Nothing happens when the state does not change; while the component
    //! is read from a form the value is kept for Loaded.
    void SetConnected(bool value);

    bool LoginPrompt() const { return loginPrompt_; }
    void SetLoginPrompt(bool value) { loginPrompt_ = value; }

    //! The registered datasets, in registration order.
    TDataSet* DataSets(int index) const { return GetDataSet(index); }
    int DataSetCount() const { return GetDataSetCount(); }

    //! Adds a client; a TDataSet client also joins DataSets. event (may be
    //! empty) is called on every connect and disconnect.
    virtual void RegisterClient(core::TObject* client, TConnectChangeEvent event = {});
    //! Removes the client's first registration; unknown clients are ignored.
    virtual void UnRegisterClient(core::TObject* client);
    int ClientCount() const { return static_cast<int>(clients_.size()); }

    //! Opens the connection when Connected was stored as true. In the
    //! designer a failure is reported to the application instead of raised.
    void Loaded() override;

    core::TNotifyEvent AfterConnect;
    core::TNotifyEvent BeforeConnect;
    core::TNotifyEvent AfterDisconnect;
    core::TNotifyEvent BeforeDisconnect;
    TLoginEvent OnLogin;

protected:
    virtual void DoConnect() {}
    virtual void DoDisconnect() {}
    virtual bool GetConnected() { return false; }
    virtual TDataSet* GetDataSet(int index) const;
    virtual int GetDataSetCount() const { return static_cast<int>(dataSets_.size()); }

    //! Calls every client's change event and tells every dataset client
    //! (DataEvent deConnectChange). Clients may unregister meanwhile.
    void SendConnectEvent(bool connecting);
    bool StreamedConnected() const { return streamedConnected_; }

private:
    struct Client {
        core::TObject* object = nullptr;
        TConnectChangeEvent event;
    };
    std::vector<Client> clients_;
    std::vector<TDataSet*> dataSets_;
    bool streamedConnected_ = false;
    bool loginPrompt_ = false;
};

}  // namespace data
