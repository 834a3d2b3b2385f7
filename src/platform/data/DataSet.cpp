// TDataSet: lifetime, opening and closing, states, data events and the
// registration of data sources.
#include "platform/data/DataSet.h"

#include <algorithm>

#include "platform/core/AppServices.h"
#include "platform/core/ScopeGuard.h"
#include "platform/data/DataLinks.h"
#include "platform/data/DataMessages.h"
#include "platform/data/FieldDefs.h"
#include "platform/data/Fields.h"
#include "platform/data/IndexDefs.h"

namespace data {

TDataSet::TDataSet(core::TComponent* owner)
    : TComponent(owner), fields_(std::make_unique<TFields>(this)), fieldDefs_(std::make_unique<TFieldDefs>(this)),
      indexDefs_(std::make_unique<TIndexDefs>(this)) {}

// Each source gets its dataset pointer cleared directly and is then told to recompute its state.
// The loop runs over a copy of the list.
TDataSet::~TDataSet() {
    // The descendant's part is gone: no virtual call may happen here. A
    // dataset still open at this point was not closed by its descendant;
    // its buffers belong to the descendant's allocator and are abandoned.
    for (TDataSource* source : std::vector<TDataSource*>(dataSources_)) {
        source->dataSet_ = nullptr;
        source->UpdateState();
    }
    dataSources_.clear();
    // Nested datasets drop their pointer to this dataset's field so they keep no reference into it
    // after this dataset is gone.
    for (TDataSet* nested : nestedDataSets_) nested->dataSetField_ = nullptr;
    if (dataSetField_ != nullptr) {
        // Leaves the parent's nested list and clears the field's back pointer, the reverse of
        // SetDataSetField.
        if (TDataSet* parent = dataSetField_->DataSet()) parent->UnregisterNested(this);
        dataSetField_->nestedDataSet_ = nullptr;
    }
    // Fields owned through fields_ outlive this body briefly; clearing their dataset pointer keeps
    // them from reaching back into this dataset.
    for (TField* field : fields_->List()) field->dataSet_ = nullptr;
}

void TDataSet::BeforeDestruction() {
    // The csDestroying test makes the teardown run once. Destroying comes first so that
    // SetActive(false) closes without BeforeClose and AfterClose, which it skips while
    // csDestroying is set.
    if (!ComponentState().Contains(core::csDestroying)) {
        Destroying();
        if (state_ != dsInactive) SetActive(false);
        // Detaching a source changes dataSources_, so the loop walks a copy.
        for (TDataSource* source : std::vector<TDataSource*>(dataSources_)) source->SetDataSet(nullptr);
        SetDataSetField(nullptr);
        DestroyFields();
    }
    TComponent::BeforeDestruction();
}

void TDataSet::SetActive(bool value) {
    if (ComponentState().Contains(core::csReading)) {
        // While streaming, the value is only remembered; Loaded opens the dataset once every
        // property has been read.
        streamedActive_ = value;
        return;
    }
    // In dsOpening Active() is false, so without the second test an Open during an unfinished
    // asynchronous open would start a second one.
    if (value == Active() || (value && state_ == dsOpening)) return;
    if (value) {
        DoBeforeOpen();
        internalOpenComplete_ = false;
        // A failed open leaves the dataset closed; success goes on to complete it.
        try {
            OpenCursor(false);
        } catch (...) {
            // A failure that left the state in dsOpening keeps its buffers and flags; otherwise
            // the window is emptied and the cursor marked closed before rethrowing.
            if (state_ != dsOpening) {
                SetState(dsInactive);
                FreeBuffers();
                cursorOpening_ = false;
            }
            throw;
        }
        // When OpenCursor left dsOpening, the open is finished later by calling
        // OpenCursorComplete; otherwise it is finished now.
        if (state_ != dsOpening) OpenCursorComplete();
    } else {
        bool destroying = ComponentState().Contains(core::csDestroying);
        // During destruction the close raises no Before/AfterClose events.
        if (!destroying) DoBeforeClose();
        // Links hear the change to dsInactive before CloseCursor frees the buffers and the
        // descendant closes.
        SetState(dsInactive);
        CloseCursor();
        if (!destroying) DoAfterClose();
    }
}

void TDataSet::Loaded() {
    TComponent::Loaded();
    if (streamedActive_) {
        // The flag is cleared before opening so that a failed open does not leave it set.
        streamedActive_ = false;
        SetActive(true);
    }
}

bool TDataSet::IsCursorOpen() const { return cursorOpening_; }

void TDataSet::OpenCursor(bool infoQuery) {
    // An info query only reads field definitions. In dsOpening, InternalOpen is left for
    // OpenCursorComplete.
    if (infoQuery)
        InternalInitFieldDefs();
    else if (state_ != dsOpening)
        DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
    // DefaultFields is decided before InternalOpen: true only when the dataset had no persistent
    // fields.
    defaultFields_ = fields_->Count() == 0;
    cursorOpening_ = true;
    InternalOpen();
    internalOpenComplete_ = true;
    UpdateBufferCount();
    bof_ = true;
    // The window starts at the beginning; Eof is true only when UpdateBufferCount left no record
    // in it.
    eof_ = recordCount_ == 0;
}

void TDataSet::OpenCursorComplete() {
    // Only a failure closes here; success settles in browse or closes its own way below.
    try {
        // Only an open that OpenCursor left in dsOpening runs InternalOpen here.
        if (state_ == dsOpening) DoInternalOpen();
    } catch (...) {
        SetState(dsInactive);
        FreeBuffers();
        cursorOpening_ = false;
        internalOpenComplete_ = false;
        throw;
    }
    // internalOpenComplete_ is false when no DoInternalOpen completed, for example when an
    // overriding OpenCursor did not run it; the dataset then closes instead of browsing.
    if (internalOpenComplete_) {
        SetState(dsBrowse);
        DoAfterOpen();
        if (!IsEmpty()) DoAfterScroll();
    } else {
        SetState(dsInactive);
        CloseCursor();
    }
}

void TDataSet::CloseCursor() {
    blockReadSize_ = 0;
    internalOpenComplete_ = false;
    // Buffers go back through FreeRecordBuffer before InternalClose runs.
    FreeBuffers();
    InternalClose();
    cursorOpening_ = false;
    defaultFields_ = false;
    modified_ = false;
}

void TDataSet::FreeBuffers() {
    for (TRecordBuffer& buffer : buffers_)
        if (buffer != nullptr) FreeRecordBuffer(buffer);
    buffers_.clear();
    calcBuffer_ = nullptr;
    bufferCount_ = 0;
    recordCount_ = 0;
    activeRecord_ = 0;
    // A CurrentRecord of -1 means the cursor's position relative to the window is unknown.
    currentRecord_ = -1;
    bof_ = true;
    eof_ = true;
}

void TDataSet::InternalHandleException() {
    try {
        // The current exception is rethrown so it can be caught by type; only a std::exception
        // reaches the application's handler, and anything else propagates.
        throw;
    } catch (const std::exception& error) {
        core::AppServices().HandleException(error);
    }
}

void TDataSet::CheckActive() {
    if (!Active()) DatabaseError(DataMessage::DataSetClosed, this);
}

void TDataSet::CheckInactive() {
    if (Active()) DatabaseError(DataMessage::DataSetOpen, this);
}

void TDataSet::SetState(TDataSetState value) {
    if (state_ == value) return;
    state_ = value;
    // Every real state change drops the modified mark and tells the links through deUpdateState;
    // setting the same state does neither.
    modified_ = false;
    DataEvent(deUpdateState, 0);
}

TDataSetState TDataSet::SetTempState(TDataSetState value) {
    // Unlike SetState, this keeps the modified mark and tells no one, so links never see the
    // temporary state.
    TDataSetState old = state_;
    state_ = value;
    return old;
}

void TDataSet::RestoreState(TDataSetState value) { state_ = value; }

void TDataSet::DisableControls() {
    // Only the outermost call records the state and resets the pending summary event; nested calls
    // just count.
    if (disableCount_ == 0) {
        disableState_ = state_;
        enableEvent_ = deDataSetChange;
    }
    ++disableCount_;
}

void TDataSet::EnableControls() {
    if (disableCount_ == 0) return;
    // Only the call that brings the count back to zero notifies. For example, two DisableControls
    // and one EnableControls tell nothing; a surplus EnableControls is ignored.
    if (--disableCount_ != 0) return;
    if (disableState_ != state_) NotifyDataSources(deUpdateState, 0);
    // The summary event (deDataSetChange, or deLayoutChange if one was recorded) goes out only
    // when the dataset was open before and is open now.
    if (disableState_ != dsInactive && state_ != dsInactive) NotifyDataSources(enableEvent_, 0);
}

void TDataSet::NotifyDataSources(TDataEvent event, std::intptr_t info) {
    // Handlers may add or remove sources, so the loop walks a copy.
    for (TDataSource* source : std::vector<TDataSource*>(dataSources_)) source->DataEvent(event, info);
}

namespace {

bool IsTempState(TDataSetState state) {
    // In these states DataEvent does its own bookkeeping but tells no data source.
    switch (state) {
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsOldValue:
    case dsCurValue:
    case dsInternalCalc:
        return true;
    default:
        return false;
    }
}

}  // namespace

void TDataSet::DataEvent(TDataEvent event, std::intptr_t info) {
    switch (event) {
    case deFieldChange: {
        auto* field = reinterpret_cast<TField*>(info);
        if (field != nullptr) {
            // Data and internal-calculated fields mark the record modified. Only a data field's
            // change recalculates, and only with a calculated area and allocated buffers.
            if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) modified_ = true;
            if (state_ != dsSetKey && autoCalcFields_ && calcFieldsSize_ > 0 && field->FieldKind() == fkData &&
                !buffers_.empty())
                CalculateFields(ActiveBuffer());
            field->Change();
        }
        break;
    }
    case deDataSetChange:
    case deDataSetScroll:
        // Nested datasets follow a scroll or change of this dataset, except while a new record is
        // being inserted.
        if (!nestedDataSets_.empty() && state_ != dsInsert) DataSetFieldChanged();
        break;
    default:
        break;
    }
    if (IsTempState(state_)) return;
    if (disableCount_ > 0) {
        // Controls hear one summary when they are enabled again.
        if (event == deLayoutChange || (event == deUpdateState && state_ == dsInactive)) enableEvent_ = deLayoutChange;
        return;
    }
    NotifyDataSources(event, info);
}

void TDataSet::DataSetFieldChanged() {
    for (TDataSet* nested : std::vector<TDataSet*>(nestedDataSets_))
        if (nested->Active()) nested->DataEvent(deParentScroll, 0);
}

void TDataSet::AddDataSource(TDataSource* source) {
    dataSources_.push_back(source);
    // Each registration resizes the window to what the remaining links demand.
    UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
    dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), source), dataSources_.end());
    UpdateBufferCount();
}

bool TDataSet::IsLinkedTo(TDataSource* dataSource) const {
    TDataSource* source = dataSource;
    int guard = 0;
    // Walks the master chain: this source's dataset, then that dataset's own master source, and so
    // on. The counter stops after 1000 steps, so a chain that loops back on itself ends with
    // false.
    while (source != nullptr && guard++ < 1000) {
        TDataSet* dataSet = source->DataSet();
        if (dataSet == nullptr) return false;
        if (dataSet == this) return true;
        source = dataSet->DataSource();
    }
    return false;
}

void TDataSet::SetDataSetField(TDataSetField* value) {
    if (value == dataSetField_) return;
    // A dataset cannot be nested on one of its own fields. It is closed before it moves so that it
    // never stays open on the old parent.
    if (value != nullptr && value->DataSet() == this) DatabaseError(DataMessage::CircularDataLink, this);
    if (Active()) Close();
    if (dataSetField_ != nullptr) {
        if (TDataSet* parent = dataSetField_->DataSet()) parent->UnregisterNested(this);
        dataSetField_->nestedDataSet_ = nullptr;
    }
    dataSetField_ = value;
    if (value != nullptr) {
        value->nestedDataSet_ = this;
        if (TDataSet* parent = value->DataSet()) parent->RegisterNested(this);
    }
}

void TDataSet::RegisterNested(TDataSet* nested) {
    // Registration is idempotent: a dataset appears at most once in the list.
    if (std::find(nestedDataSets_.begin(), nestedDataSets_.end(), nested) == nestedDataSets_.end())
        nestedDataSets_.push_back(nested);
}

void TDataSet::UnregisterNested(TDataSet* nested) {
    nestedDataSets_.erase(std::remove(nestedDataSets_.begin(), nestedDataSets_.end(), nested), nestedDataSets_.end());
}

void TDataSet::SetObjectView(bool value) {
    CheckInactive();
    objectView_ = value;
}

void TDataSet::SetBlockReadSize(int value) {
    if (value > 0) {
        // A positive size needs an open dataset. Zero or a negative size leaves block reading,
        // returning to dsBrowse only when dsBlockRead was the state.
        CheckActive();
        blockReadSize_ = value;
        SetState(dsBlockRead);
    } else {
        blockReadSize_ = 0;
        if (state_ == dsBlockRead) SetState(dsBrowse);
    }
}

void TDataSet::SetFiltered(bool value) { filtered_ = value; }

void TDataSet::SetFilterText(const std::string& value) { filterText_ = value; }

void TDataSet::SetFilterOptions(TFilterOptions value) { filterOptions_ = value; }

void TDataSet::InitFieldDefs() {
    if (IsCursorOpen()) {
        InternalInitFieldDefs();
    } else {
        // On a closed dataset the cursor is opened only for its definitions and closed again on
        // scope exit, also when reading them fails.
        const core::ScopeExit close([&] { CloseCursor(); });
        OpenCursor(true);
    }
    fieldDefs_->SetUpdated(true);
}

std::vector<TFieldDef*> TDataSet::FieldDefList() const {
    std::vector<TFieldDef*> list;
    for (int i = 0; i < fieldDefs_->Count(); ++i) list.push_back(fieldDefs_->Items(i));
    return list;
}

}  // namespace data

#include "platform/core/TypInfo.h"

namespace data {

namespace {

// Active is read while loading and acted on in Loaded.
const bool registered = core::RegisterClass<TDataSet>("TDataSet", "TComponent", [](auto& c) {
    c.Property("Active", &TDataSet::Active, &TDataSet::SetActive).Default(false);
});

}  // namespace

}  // namespace data
