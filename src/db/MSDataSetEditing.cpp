// TCustomMSDataSet: editing, posting and deleting. Edits live in the record
// buffer until the post (SetFieldData lists each changed field); the post
// writes the changed values into the Recordset's Fields and updates the
// Recordset, which writes the row at once (optimistic locking) or keeps it
// pending for a batch update (batch-optimistic locking, cached updates).
#include "db/DbMessages.h"
#include "db/MSDataSet.h"

#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/core/AppServices.h"
#include "platform/core/Exceptions.h"

namespace db {

EMSDatabaseError::EMSDatabaseError(const core::EOleException& error)
    : data::EDatabaseError(error.Message()), errorCode_(error.ErrorCode()), records_(error.Records()) {}

EMSDatabaseError EMSDatabaseError::From(const std::exception& error) {
    if (const auto* ole = dynamic_cast<const core::EOleException*>(&error)) return EMSDatabaseError(*ole);
    if (const auto* kept = dynamic_cast<const EMSDatabaseError*>(&error)) return *kept;
    return EMSDatabaseError(error.what());
}

std::string EMSDatabaseError::SqlState() const { return records_.empty() ? std::string() : records_.front().sqlState; }

// ---- the framework's editing protocol ------------------------------------------------

bool TCustomMSDataSet::GetCanModify() {
    return recordset_ && (recordset_->State() & ado::adStateOpen) != 0 && recordset_->Supports(ado::adUpdate);
}

void TCustomMSDataSet::InternalEdit() {
    changedFields_.clear();
    RowEditing();
}

void TCustomMSDataSet::InternalInsert() {}

void TCustomMSDataSet::InternalAddRecord(data::TRecordBuffer buffer, bool append) {
    if (append) Info(buffer).rowFlag = data::bfEOF;
    InternalPost();
}

void TCustomMSDataSet::InternalCancel() {}

void TCustomMSDataSet::InternalPost() {
    UpdateCursorPos();
    const bool inserting = State() == data::dsInsert;
    // The handlers below repair the Recordset after a refusal only; a
    // written row needs none of it.
    try {
        if (State() == data::dsEdit) {
            WriteChangedFields();
        } else if (inserting) {
            ado::Recordset& rs = *recordset_;
            try {
                rs.AddNew(core::EmptyParam(), core::EmptyParam());
                WriteChangedFields();
            } catch (...) {
                // Cancelling the new row can leave the Recordset before its
                // first and after its last row at once; the dataset stands
                // at its end, so the Recordset goes back to the last row.
                try {
                    if (rs.EndOfFile() && rs.BOF() && rs.RecordCount() > 0 && Eof()) rs.MoveLast();
                } catch (const core::Exception&) {}
                throw;
            }
        }
    } catch (const core::EAbort&) {
        throw;
    } catch (const std::exception& e) {
        throw EMSDatabaseError::From(e);
    }
    RowPosted(inserting);
    ResyncAfterPost();
}

void TCustomMSDataSet::InternalDelete() { DeleteRows(arCurrent); }

// ---- writing a row ---------------------------------------------------------------------

void TCustomMSDataSet::WriteChangedFields() {
    ado::Recordset& rs = *recordset_;
    const data::TRecordBuffer buffer = Buffers(ActiveRecord());
    const core::Variant* values = Values(buffer);
    try {
        for (data::TField* field : changedFields_) {
            if (field->ReadOnly()) continue;
            const int index = field->Index();
            if (index < 0 || index >= Info(buffer).valueCount) continue;
            const core::Variant& value = values[index];
            if (value.IsEmpty()) continue;
            const auto& adoField = AdoFieldOf(field);
            // A column that takes no Null refuses it here, before the
            // update, so the user learns which field it was.
            bool refused =
                value.IsNull() && (adoField->Attributes() & (ado::adFldIsNullable | ado::adFldMayBeNull)) == 0;
            if (!refused) {
                try {
                    adoField->SetValue(value);
                } catch (const core::EOleException& e) {
                    if (!value.IsNull()) {
                        EMSDatabaseError error(e);
                        if (e.Message().find(field->FieldName()) == std::string::npos)
                            error.SetMessage(
                                MessageText(DbMessage::FieldPrefixed, {field->DisplayLabel(), e.Message()}));
                        throw error;
                    }
                    refused = true;
                }
            }
            if (refused) {
                core::IAppServices& app = core::AppServices();
                app.MessageBox(MessageText(DbMessage::FieldNeedsValue, {field->DisplayLabel()}), app.Title(),
                               core::MB_OK | core::MB_ICONINFORMATION);
            }
        }
        if (rs.EditMode() != ado::adEditNone) rs.Update(core::EmptyParam(), core::EmptyParam());
    } catch (...) {  // a refused write is undone; a written one stays
        CursorPosChanged();
        try {
            rs.CancelUpdate();
        } catch (const core::Exception&) {
            // The original failure is the one to report.
        }
        throw;
    }
}

void TCustomMSDataSet::ResyncAfterPost() {
    if (!HasBookmarks()) return;
    try {
        ado::Recordset& rs = *recordset_;
        rs.SetBookmark(rs.Bookmark());
        if (!rs.EndOfFile() && !rs.BOF()) return;
        if (rs.EndOfFile() && !rs.BOF() && rs.Supports(ado::adMovePrevious)) rs.MovePrevious();
        CursorPosChanged();
        UpdateCursorPos();
    } catch (const core::Exception&) {
        CursorPosChanged();
    }
}

void TCustomMSDataSet::DeleteRows(TAffectRecords affectRecords) {
    ado::Recordset& rs = *recordset_;
    try {
        if (affectRecords == arCurrent) RowDeleting();
        rs.Delete(AffectRecordsValues[static_cast<std::size_t>(affectRecords)]);
        // Stepping back and forth refreshes a cache of several rows around
        // the deleted one.
        if (CacheSize() > 1 && Info(Buffers(ActiveRecord())).rowPosition != 1) {
            rs.MovePrevious();
            rs.MoveNext();
        }
        // The deleted row stays current until the cursor moves; it has
        // nothing left to show, so the row after it takes its place.
        if (!rs.EndOfFile() && (rs.Status() & ado::adRecDeleted) != 0) rs.MoveNext();
    } catch (const core::Exception& e) {
        try {
            rs.CancelUpdate();
        } catch (const core::Exception&) {}
        throw EMSDatabaseError::From(e);
    }
}

void TCustomMSDataSet::RowEditing() {}

void TCustomMSDataSet::RowPosted(bool /*inserted*/) {}

void TCustomMSDataSet::RowDeleting() {}

}  // namespace db
