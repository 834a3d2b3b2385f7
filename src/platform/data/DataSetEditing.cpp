// TDataSet: editing, inserting, posting, cancelling and deleting, with the
// before/after events and the error events' retry/abort/fail choice.
#include <algorithm>

#include "platform/core/Exceptions.h"
#include "platform/core/ScopeGuard.h"
#include "platform/data/DataInternal.h"
#include "platform/data/DataMessages.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"

namespace data {

// On an EDatabaseError the handler chooses: daFail, the default and the result when no handler is
// set, rethrows the original, and daAbort raises EAbort instead. Any other choice reruns the
// cursor update and the operation, with no limit on retries. Other exception types pass straight
// through.
void TDataSet::CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent) {
    for (;;) {
        try {
            UpdateCursorPos();
            operation();
            return;
        } catch (EDatabaseError& e) {
            TDataAction action = daFail;
            if (errorEvent) errorEvent(this, e, action);
            if (action == daFail) throw;
            if (action == daAbort) throw core::EAbort("Operation aborted");
            // daRetry: run it again.
        }
    }
}

void TDataSet::CheckCanModify() {
    if (!CanModify()) DatabaseError(DataMessage::DataSetReadOnly, this);
}

// An edited or inserted row is posted when modified and cancelled when not, and key entry is
// posted; other states are left alone.
void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(deCheckBrowseMode, 0);
    switch (state_) {
    case dsEdit:
    case dsInsert:
        UpdateRecord();
        if (modified_)
            Post();
        else
            Cancel();
        break;
    case dsSetKey:
        Post();
        break;
    default:
        break;
    }
}

void TDataSet::UpdateRecord() {
    if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey) DatabaseError(DataMessage::NotEditing, this);
    DataEvent(deUpdateRecord, 0);
}

// On an empty dataset Edit becomes Insert. The state turns dsEdit only after InternalEdit
// succeeds, so a failure there leaves the state unchanged, with BeforeEdit fired but not
// AfterEdit.
void TDataSet::Edit() {
    if (state_ == dsEdit || state_ == dsInsert) return;
    if (recordCount_ == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    DoAfterEdit();
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
    SetState(dsInsert);
    // A handler that refuses the new row takes the dataset back to browsing;
    // success goes on to announce the row instead.
    try {
        DoOnNewRecord();
    } catch (...) {
        UpdateCursorPos();
        SetState(dsBrowse);
        Resync({});
        throw;
    }
    // modified_ is cleared only after the OnNewRecord handler, so the new row starts out
    // unmodified whatever that handler assigned. CheckBrowseMode then cancels such a row rather
    // than posting it.
    modified_ = false;
    DataEvent(deDataSetChange, 0);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert() {
    BeginInsertAppend();
    TBookmark before = GetBookmark();
    // The new record takes the active record's place; the records from there
    // on move one buffer down (the last one drops out of a full window).
    std::size_t slot = static_cast<std::size_t>(recordCount_);
    // Rotating the range from the active buffer through index recordCount_ moves that last buffer
    // into the active slot. Example: active 2 with five records sends buffer 5 to index 2 and
    // buffers 2 to 4 to indexes 3 to 5. buffers_ must therefore have an element at index
    // recordCount_.
    std::rotate(buffers_.begin() + activeRecord_, buffers_.begin() + static_cast<std::ptrdiff_t>(slot),
                buffers_.begin() + static_cast<std::ptrdiff_t>(slot) + 1);
    if (currentRecord_ >= activeRecord_) ++currentRecord_;
    TRecordBuffer buffer = ActiveBuffer();
    InitRecord(buffer);
    // An empty dataset marks the new row as the beginning; otherwise the row carries the bookmark
    // of the record it displaced.
    if (recordCount_ == 0)
        SetBookmarkFlag(buffer, bfBOF);
    else if (!before.empty())
        SetBookmarkData(buffer, before.data());
    if (recordCount_ < bufferCount_) ++recordCount_;
    // A cursor buffer pushed past the end of the window is marked unknown with -1.
    if (currentRecord_ >= recordCount_) currentRecord_ = -1;
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    // The window is rebuilt around the new row: it becomes the only buffer, flagged as the end,
    // and GetPriorRecords fills in the records before it.
    ClearBuffers();
    TRecordBuffer buffer = buffers_[0];
    InitRecord(buffer);
    SetBookmarkFlag(buffer, bfEOF);
    recordCount_ = 1;
    bof_ = false;
    eof_ = false;
    GetPriorRecords();
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Post() {
    UpdateRecord();
    // UpdateRecord has already raised outside edit, insert and key entry; key entry returns here
    // without posting.
    if (state_ != dsEdit && state_ != dsInsert) return;
    DataEvent(deCheckBrowseMode, 0);
    DoBeforePost();
    CheckOperation([this] { InternalPost(); }, OnPostError);
    SetState(dsBrowse);
    Resync({});
    DoAfterPost();
}

void TDataSet::InternalPost() {
    // Only writable data fields are checked, so calculated and lookup fields never block a post;
    // the first required one still null raises FieldRequired.
    for (TField* field : fields_->List()) {
        if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData && field->IsNull())
            DatabaseError(DataMessage::FieldRequired, {detail::MsgText(field->DisplayName())});
    }
}

void TDataSet::Cancel() {
    if (state_ != dsEdit && state_ != dsInsert) return;
    DataEvent(deCheckBrowseMode, 0);
    DoBeforeCancel();
    UpdateCursorPos();
    InternalCancel();
    SetState(dsBrowse);
    Resync({});
    DoAfterCancel();
}

void TDataSet::Delete() {
    CheckActive();
    // Deleting an unposted row just discards it through Cancel.
    if (state_ == dsInsert || state_ == dsSetKey) {
        Cancel();
        return;
    }
    if (recordCount_ == 0) DatabaseError(DataMessage::DataSetEmpty, this);
    DataEvent(deCheckBrowseMode, 0);
    DoBeforeDelete();
    DoBeforeScroll();
    CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    SetState(dsBrowse);
    Resync({});
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::SetFields(const std::vector<core::Variant>& values) {
    // Values are positional: value i goes to field i, and extras on either side are ignored. Empty
    // variants and read-only fields are skipped, and the row is left unposted. Controls are
    // re-enabled even when a SetValue throws.
    bool wasEditing = state_ == dsEdit || state_ == dsInsert;
    if (!wasEditing) Edit();
    DisableControls();
    const core::ScopeExit enable([&] { EnableControls(); });
    std::size_t n = std::min(values.size(), static_cast<std::size_t>(fields_->Count()));
    for (std::size_t i = 0; i < n; ++i) {
        if (values[i].IsEmpty()) continue;
        TField* field = fields_->Fields(static_cast<int>(i));
        if (field->ReadOnly() || !field->CanModify()) continue;
        field->SetValue(values[i]);
    }
}

void TDataSet::ClearFields() {
    if (state_ != dsEdit && state_ != dsInsert) DatabaseError(DataMessage::NotEditing, this);
    DataEvent(deCheckBrowseMode, 0);
    InternalInitRecord(ActiveBuffer());
    if (state_ != dsSetKey) GetCalcFields(ActiveBuffer());
    DataEvent(deRecordChange, 0);
}

void TDataSet::AppendRecord(const std::vector<core::Variant>& values) {
    Append();
    // Only a failure cancels: a posted row stays.
    try {
        SetFields(values);
        Post();
    } catch (...) {
        // Post leaves dsInsert only after InternalPost succeeds, so an error raised later, such as
        // from an AfterPost handler, finds the row already posted and leaves it alone.
        if (state_ == dsInsert) Cancel();
        throw;
    }
}

void TDataSet::InsertRecord(const std::vector<core::Variant>& values) {
    Insert();
    // Only a failure cancels: a posted row stays.
    try {
        SetFields(values);
        Post();
    } catch (...) {
        if (state_ == dsInsert) Cancel();
        throw;
    }
}

}  // namespace data
