// TDataSet, the base of every dataset. It holds the dataset's state and the
// open/close protocol; a descendant supplies the cursor (InternalOpen,
// InternalClose). Connections talk to their datasets through Active, Close
// and DataEvent.
#pragma once

#include <cstdint>

#include "platform/core/Classes.h"

namespace data {

enum TDataSetState {
    dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue,
    dsOldValue, dsCurValue, dsBlockRead, dsInternalCalc, dsOpening
};

//! What happened, told to a dataset through DataEvent; the meaning of the
//! accompanying info depends on the event (deConnectChange: 1 connecting,
//! 0 disconnecting).
enum TDataEvent {
    deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange,
    deUpdateRecord, deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange,
    deFocusControl, deParentScroll, deConnectChange, deReconcileError, deDisabledStateChange
};

class TDataSet : public core::TComponent {
public:
    explicit TDataSet(core::TComponent* owner) : TComponent(owner) {}

    TDataSetState State() const { return state_; }
    //! True once the cursor is open (not while it is still opening).
    bool Active() const { return state_ != dsInactive && state_ != dsOpening; }
    //! Opens or closes the cursor; nothing when already in that state.
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    //! Notification from the dataset's connection and links.
    virtual void DataEvent(TDataEvent event, std::intptr_t info) {}

protected:
    //! Opens the descendant's cursor; raising leaves the dataset inactive.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    void SetState(TDataSetState value) { state_ = value; }

private:
    TDataSetState state_ = dsInactive;
};

}  // namespace data
