// TDataSource, TDataLink and TMasterDataLink.
#include "platform/data/DataLinks.h"

#include <algorithm>

#include "platform/core/ScopeGuard.h"
#include "platform/data/DataMessages.h"
#include "platform/data/Fields.h"

namespace data {

// --- TDataSource ---------------------------------------------------------------

TDataSource::TDataSource(core::TComponent* owner) : TComponent(owner) {}

// dataSources_ and each link's dataSource_ are cleared directly here. The copy of links_ keeps the
// loop valid if a link handler changes the list. state_ is set first, but each link already sees
// no source and becomes inactive.
TDataSource::~TDataSource() {
    if (dataSet_ != nullptr) {
        dataSet_->dataSources_.erase(std::remove(dataSet_->dataSources_.begin(), dataSet_->dataSources_.end(), this),
                                     dataSet_->dataSources_.end());
        dataSet_ = nullptr;
    }
    state_ = dsInactive;
    for (TDataLink* link : std::vector<TDataLink*>(links_)) {
        link->dataSource_ = nullptr;
        link->UpdateLinkActive();
    }
    links_.clear();
}

bool TDataSource::IsLinkedTo(TDataSet* dataSet) const {
    int guard = 0;
    // Walks master-ward from dataSet; finding this source means attaching would close a loop. The
    // 1000-step guard stops a loop that already exists from hanging.
    while (dataSet != nullptr && guard++ < 1000) {
        TDataSource* source = dataSet->DataSource();
        if (source == nullptr) return false;
        if (source == this) return true;
        dataSet = source->DataSet();
    }
    return false;
}

void TDataSource::SetDataSet(TDataSet* value) {
    if (value == dataSet_) return;
    // For example, if detail D already uses this source, SetDataSet(D) finds D's DataSource equal
    // to this and raises CircularDataLink.
    if (value != nullptr && IsLinkedTo(value)) DatabaseError(DataMessage::CircularDataLink, this);
    if (dataSet_ != nullptr) {
        dataSet_->RemoveFreeNotification(this);
        TDataSet* old = dataSet_;
        // dataSet_ is cleared before RemoveDataSource, so calls made by the old dataset no longer
        // see it as this source's dataset.
        dataSet_ = nullptr;
        old->RemoveDataSource(this);
    }
    dataSet_ = value;
    if (value != nullptr) {
        value->FreeNotification(this);
        value->AddDataSource(this);
    }
    UpdateState();
}

void TDataSource::SetEnabled(bool value) {
    enabled_ = value;
    UpdateState();
}

void TDataSource::Edit() {
    // Editing starts only with AutoEdit on while browsing; any other state is left alone.
    if (autoEdit_ && state_ == dsBrowse && dataSet_ != nullptr) dataSet_->Edit();
}

void TDataSource::Notification(core::TComponent* component, core::TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == core::opRemove && component == dataSet_) SetDataSet(nullptr);
}

void TDataSource::AddDataLink(TDataLink* link) {
    links_.push_back(link);
    link->dataSource_ = this;
    // The dataset recounts buffers after the link joins, and only then does the link pick up the
    // source's state.
    if (dataSet_ != nullptr) dataSet_->UpdateBufferCount();
    link->UpdateLinkActive();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
    link->dataSource_ = nullptr;
    // The link goes inactive before the dataset recounts without it.
    link->UpdateLinkActive();
    if (dataSet_ != nullptr) dataSet_->UpdateBufferCount();
}

void TDataSource::SetState(TDataSetState value) {
    if (state_ == value) return;
    state_ = value;
    // Links learn the new state before OnStateChange runs.
    NotifyDataLinks(deUpdateState, 0);
    if (OnStateChange) OnStateChange(this);
}

void TDataSource::UpdateState() {
    TDataSetState state = dsInactive;
    if (enabled_ && dataSet_ != nullptr) state = dataSet_->State();
    // A dataset still opening counts as inactive, so links do not activate on half-open data.
    if (state == dsOpening) state = dsInactive;
    SetState(state);
}

void TDataSource::NotifyDataLinks(TDataEvent event, std::intptr_t info) {
    for (TDataLink* link : std::vector<TDataLink*>(links_)) {
        // Links added during the loop are not told in this pass.
        if (std::find(links_.begin(), links_.end(), link) == links_.end()) continue;  // left meanwhile
        link->DataEvent(event, info);
    }
}

void TDataSource::DataEvent(TDataEvent event, std::intptr_t info) {
    if (event == deUpdateState) {
        // State updates are handled even while inactive, since they are what turns the source
        // active.
        UpdateState();
        return;
    }
    if (state_ == dsInactive) return;
    NotifyDataLinks(event, info);
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        // For field and record events, info carries the TField pointer.
        if (OnDataChange) OnDataChange(this, reinterpret_cast<TField*>(info));
        break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        if (OnDataChange) OnDataChange(this, nullptr);
        break;
    case deUpdateRecord:
        if (OnUpdateData) OnUpdateData(this);
        break;
    default:
        break;
    }
}

// --- TDataLink -----------------------------------------------------------------------

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() {
    if (dataSource_ != nullptr) {
        TDataSource* source = dataSource_;
        // Unlinks directly from links_, then lets the dataset recount its buffers.
        source->links_.erase(std::remove(source->links_.begin(), source->links_.end(), this), source->links_.end());
        dataSource_ = nullptr;
        if (source->DataSet() != nullptr) source->DataSet()->UpdateBufferCount();
    }
}

void TDataLink::SetDataSource(TDataSource* value) {
    if (value == dataSource_) return;
    if (dataSourceFixed_) DatabaseError(DataMessage::DataSourceFixed, dataSource_);
    if (value != nullptr) {
        TDataSet* detail = GetDetailDataSet();
        // Attaching would fail if the link's detail dataset already feeds the new source, directly
        // or further down.
        if (detail != nullptr && detail->IsLinkedTo(value)) DatabaseError(DataMessage::CircularDataLink, detail);
    }
    if (dataSource_ != nullptr) dataSource_->RemoveDataLink(this);
    // AddDataLink sets dataSource_ and refreshes the active state.
    if (value != nullptr) value->AddDataLink(this);
}

void TDataLink::SetBufferCount(int value) {
    // At least one buffer is always kept.
    if (value < 1) value = 1;
    if (value == bufferCount_) return;
    bufferCount_ = value;
    if (TDataSet* dataSet = DataSet()) dataSet->UpdateBufferCount();
    UpdateRange();
}

int TDataLink::ActiveRecord() const {
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !active_ || dataSet->State() == dsSetKey) return 0;
    // The position is relative to this link's window. For example, dataset record 7 with
    // firstRecord_ 5 gives 2.
    return dataSet->activeRecord_ - firstRecord_;
}

void TDataLink::SetActiveRecord(int value) {
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !active_ || dataSet->State() == dsSetKey) return;
    dataSet->activeRecord_ = value + firstRecord_;
}

int TDataLink::RecordCount() const {
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !active_) return 0;
    // In dsSetKey there is one key buffer.
    if (dataSet->State() == dsSetKey) return 1;
    int count = dataSet->recordCount_ - firstRecord_;
    // For example, recordCount_ 10, firstRecord_ 5 and bufferCount_ 3 give 3.
    if (count > bufferCount_) count = bufferCount_;
    return count < 0 ? 0 : count;
}

void TDataLink::SetReadOnly(bool value) {
    if (readOnly_ == value) return;
    readOnly_ = value;
    UpdateLinkActive();
}

bool TDataLink::Edit() {
    if (!readOnly_ && dataSource_ != nullptr) dataSource_->Edit();
    // Returns the editing state after the request, which is true only if the source's state change
    // has already reached this link.
    return editing_;
}

void TDataLink::UpdateRecord() {
    updating_ = true;
    {
        const core::ScopeExit done([&] { updating_ = false; });
        // updating_ suppresses RecordChanged for changes caused by UpdateData itself. If
        // UpdateData throws, the flag is still reset but modified_ stays set.
        UpdateData();
    }
    modified_ = false;
}

int TDataLink::MoveBy(int distance) {
    TDataSet* dataSet = DataSet();
    return dataSet != nullptr ? dataSet->MoveBy(distance) : 0;
}

void TDataLink::UpdateLinkActive() {
    bool active = dataSource_ != nullptr && dataSource_->State() != dsInactive;
    SetActive(active);
    TDataSetState state = dataSource_ != nullptr ? dataSource_->State() : dsInactive;
    // Editing needs an active, writable link while the source is in edit, insert or set-key state.
    SetEditing(active && !readOnly_ && (state == dsEdit || state == dsInsert || state == dsSetKey));
}

void TDataLink::SetActive(bool value) {
    if (active_ == value) return;
    active_ = value;
    // The window restarts at 0 on each switch and, when activating, is fitted to the current
    // record.
    firstRecord_ = 0;
    if (value) UpdateRange();
    ActiveChanged();
}

void TDataLink::SetEditing(bool value) {
    if (editing_ == value) return;
    editing_ = value;
    EditingChanged();
}

void TDataLink::UpdateRange() {
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !active_) {
        firstRecord_ = 0;
        return;
    }
    int active = dataSet->activeRecord_;
    // Keeps firstRecord_ <= active <= firstRecord_ + bufferCount_ - 1. For example, active 7,
    // bufferCount_ 3 and firstRecord_ 2 give minFirst 5, so firstRecord_ becomes 5.
    int minFirst = active - bufferCount_ + 1;
    if (minFirst < 0) minFirst = 0;
    if (firstRecord_ < minFirst) firstRecord_ = minFirst;
    if (firstRecord_ > active) firstRecord_ = active;
    if (firstRecord_ < 0) firstRecord_ = 0;
}

void TDataLink::AdjustFirst(int distance) {
    // The window shifts by the scroll distance, then is fitted around the active record again.
    firstRecord_ -= distance;
    UpdateRange();
}

void TDataLink::DataEvent(TDataEvent event, std::intptr_t info) {
    switch (event) {
    case deUpdateState:
        UpdateLinkActive();
        break;
    default:
        break;
    }
    if (!active_) return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        // While UpdateRecord writes fields, their change events are not echoed back to the link.
        if (!updating_) RecordChanged(reinterpret_cast<TField*>(info));
        break;
    case deDataSetChange:
        UpdateRange();
        DataSetChanged();
        break;
    case deDataSetScroll: {
        int before = firstRecord_;
        AdjustFirst(static_cast<int>(info));
        // How far this link's rows moved on screen.
        DataSetScrolled(firstRecord_ - before + static_cast<int>(info));
        break;
    }
    case deLayoutChange:
        UpdateRange();
        LayoutChanged();
        break;
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl:
        FocusControl(reinterpret_cast<TField**>(info));
        break;
    default:
        break;
    }
}

// --- TMasterDataLink -----------------------------------------------------------------------

TMasterDataLink::TMasterDataLink(TDataSet* dataSet) : dataSet_(dataSet) {}

void TMasterDataLink::SetFieldNames(const std::string& value) {
    if (fieldNames_ == value) return;
    fieldNames_ = value;
    // New names mean the master fields must be looked up again and the dataset told.
    ActiveChanged();
}

// Walks from this link's source up through masters; true when dataSet is among them.
bool TMasterDataLink::IsLinkedTo(TDataSet* dataSet) const {
    TDataSource* source = DataSource();
    int guard = 0;
    while (source != nullptr && guard++ < 1000) {
        TDataSet* master = source->DataSet();
        if (master == nullptr) return false;
        if (master == dataSet) return true;
        source = master->DataSource();
    }
    return false;
}

void TMasterDataLink::UpdateFields() {
    fields_.clear();
    if (!Active() || DataSet() == nullptr) return;
    // Only a failure clears: a list half-filled is not kept.
    try {
        DataSet()->GetFieldList(fields_, fieldNames_);
    } catch (...) {
        fields_.clear();
        throw;
    }
}

void TMasterDataLink::ActiveChanged() {
    UpdateFields();
    if (dataSet_ != nullptr && dataSet_->Active() && !dataSet_->ComponentState().Contains(core::csDestroying)) {
        // Nothing is sent while the owning dataset is closed or being destroyed. An active link
        // with resolved fields reports a master change; otherwise it reports the master disabled.
        if (Active() && !fields_.empty()) {
            if (OnMasterChange) OnMasterChange(this);
        } else {
            if (OnMasterDisable) OnMasterDisable(this);
        }
    }
}

void TMasterDataLink::CheckBrowseMode() {
    if (dataSet_ != nullptr && dataSet_->Active()) dataSet_->CheckBrowseMode();
}

void TMasterDataLink::LayoutChanged() { ActiveChanged(); }

void TMasterDataLink::RecordChanged(TField* field) {
    if (DataSource() == nullptr || DataSource()->State() == dsSetKey) return;
    if (dataSet_ == nullptr || !dataSet_->Active() || fields_.empty()) return;
    // A change to a specific field matters only if it is a master field; a record-wide change
    // (field nullptr) always passes.
    if (field != nullptr && std::find(fields_.begin(), fields_.end(), field) == fields_.end()) return;
    if (OnMasterChange) OnMasterChange(this);
}

}  // namespace data
