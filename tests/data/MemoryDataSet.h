// A small dataset over rows held in memory, used to drive the framework
// through its cursor protocol the way a real descendant does. Each record
// buffer is a heap block holding the row id (the bookmark), the bookmark
// flag and one Variant per field; values move between those Variants and
// the fields' native buffers.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/Format.h"
#include "platform/data/DataLinks.h"
#include "platform/data/DataSet.h"
#include "platform/data/FieldDefs.h"
#include "platform/data/Fields.h"

namespace datatest {

// Implements a dataset whose rows live in memory, for driving the framework's cursor protocol in
// tests. A cursor index walks rows_, and each row carries an id taken from a counter. The base
// class asks for records through GetRecord. Fetch copies a row into a record buffer whose Variants
// are indexed by field position. GetFieldData and SetFieldData move values between those Variants
// and each field's native buffer through ToFieldBuffer and FromFieldBuffer, and InternalPost
// writes the active buffer back into a row. Bookmarks are the 4-byte row id, so positioning,
// comparison and validity checks all find the row by id, and RecordingLink logs each link
// notification as a string.
struct Column {
    std::string name;
    data::TFieldType type;
    int size = 0;
    bool required = false;
    bool readOnly = false;
};

// id is the bookmark value for the row; values holds one Variant per column, in column order, and
// FieldNo-1 indexes it.
struct Row {
    std::int32_t id = 0;
    std::vector<core::Variant> values;
};

class MemoryDataSet : public data::TDataSet {
public:
    explicit MemoryDataSet(core::TComponent* owner = nullptr) : TDataSet(owner) {}
    // Close runs here rather than in the base destructor so that InternalClose and the other
    // overrides still dispatch to this class.
    ~MemoryDataSet() override {
        if (State() != data::dsInactive) {
            Destroying();
            Close();
        }
    }

    // Must be called before Open, because InternalInitFieldDefs builds the field defs from
    // columns_.
    void SetColumns(std::vector<Column> columns) { columns_ = std::move(columns); }
    //! Appends a row of values (one per column).
    void AddRow(std::vector<core::Variant> values) { rows_.push_back(Row{nextId_++, std::move(values)}); }
    std::vector<Row>& Rows() { return rows_; }
    //! Row values as stored, by row position and column name.
    core::Variant Stored(std::size_t row, const std::string& column) const {
        // Returns an empty Variant when no column has that name; row must be below Rows().size().
        for (std::size_t c = 0; c < columns_.size(); ++c)
            if (columns_[c].name == column) return rows_[row].values[c];
        return core::Variant();
    }

    // Observation and fault injection.
    std::vector<std::string> log;  // "get:next" ... as GetRecord is asked
    // Each fault counter makes the matching call throw once per unit and count down, so
    // postFailures = 2 fails two posts and lets the third through.
    int postFailures = 0;  // InternalPost raises this many times
    int editFailures = 0;
    int deleteFailures = 0;
    // Read by GetCanModify.
    bool readOnlyData = false;
    bool logGets = false;

    using TDataSet::ActiveBuffer;
    using TDataSet::BufferRecordCount;
    using TDataSet::CalcFieldsSize;

    //! The row id held in the active buffer (-1 none).
    std::int32_t ActiveRowId() const {
        // Returns -1 when the base class has no active buffer.
        if (ActiveBuffer() == nullptr) return -1;
        return Rec(ActiveBuffer())->id;
    }
    //! Row id held in window buffer i.
    std::int32_t BufferRowId(int i) const { return Rec(Buffers(i))->id; }

protected:
    // Layout of every record buffer: the row id doubles as the bookmark, and values is indexed by
    // TField::Index(), not by column.
    struct RecBuf {
        std::int32_t id = -1;
        data::TBookmarkFlag flag = data::bfCurrent;
        std::vector<core::Variant> values;  // by field index
    };

    // The cast holds only for buffers made by AllocRecordBuffer.
    static RecBuf* Rec(data::TRecordBuffer buffer) { return reinterpret_cast<RecBuf*>(buffer); }

    void InternalInitFieldDefs() override {
        FieldDefs().Clear();
        for (const Column& c : columns_) {
            data::TFieldDef* def = FieldDefs().Add(c.name, c.type, c.size, c.required);
            if (c.readOnly) def->SetAttributes(def->Attributes() + data::faReadonly);
        }
    }

    // The defs are marked stale before Update so they are rebuilt from columns_ on each open.
    void InternalOpen() override {
        open_ = true;
        FieldDefs().SetUpdated(false);
        FieldDefs().Update();
        if (DefaultFields()) CreateFields();
        BindFields(true);
        // A bookmark is exactly the 4-byte row id, matching what GetBookmarkData copies.
        SetBookmarkSize(static_cast<int>(sizeof(std::int32_t)));
        // -1 means before the first row; rows_.size() means past the last.
        cursor_ = -1;
    }

    void InternalClose() override {
        BindFields(false);
        if (DefaultFields()) DestroyFields();
        open_ = false;
    }

    bool IsCursorOpen() const override { return open_; }

    data::TRecordBuffer AllocRecordBuffer() override {
        auto* rec = new RecBuf;
        // Sized to the field count when the buffer is made; Fetch and SetFieldData write by field
        // Index within that size.
        rec->values.resize(static_cast<std::size_t>(Fields().Count()));
        return reinterpret_cast<data::TRecordBuffer>(rec);
    }

    void FreeRecordBuffer(data::TRecordBuffer& buffer) override {
        delete Rec(buffer);
        buffer = nullptr;
    }

    data::TGetResult GetRecord(data::TRecordBuffer buffer, data::TGetMode mode, bool doCheck) override {
        if (logGets)
            log.push_back(mode == data::gmNext ? "get:next" : mode == data::gmPrior ? "get:prior" : "get:current");
        // Without a filter handler a single fetch answers the request.
        if (!Filtered() || !OnFilterRecord) return Fetch(buffer, mode);
        data::TDataSetState saved = SetTempState(data::dsFilter);
        data::TGetResult result;
        // Lets CurrentRec serve field reads from the buffer under test while the state is
        // dsFilter.
        filterBuffer_ = buffer;
        for (;;) {
            result = Fetch(buffer, mode);
            if (result != data::grOK) break;
            bool accept = true;
            OnFilterRecord(this, accept);
            if (accept) break;
            // gmCurrent cannot move on to another row, so a rejected current row is reported as an
            // error.
            if (mode == data::gmCurrent) {
                result = data::grError;
                break;
            }
        }
        // The state is restored on every exit from the loop, whether the result is accepted, EOF,
        // BOF or error.
        RestoreState(saved);
        return result;
    }

    data::TGetResult Fetch(data::TRecordBuffer buffer, data::TGetMode mode) {
        auto size = static_cast<int>(rows_.size());
        switch (mode) {
        case data::gmNext:
            // With 3 rows and cursor_ at 2, the cursor moves to 3 and grEOF is returned. It stays
            // at 3, so a later gmPrior lands on row 2.
            if (cursor_ < size) ++cursor_;
            if (cursor_ >= size) return data::grEOF;
            break;
        case data::gmPrior:
            // A cursor past the end is clamped first, so one gmPrior always reaches the last row.
            if (cursor_ > size) cursor_ = size;
            if (cursor_ >= 0) --cursor_;
            if (cursor_ < 0) return data::grBOF;
            break;
        case data::gmCurrent:
            if (cursor_ < 0) return data::grBOF;
            if (cursor_ >= size) return data::grEOF;
            break;
        }
        RecBuf* rec = Rec(buffer);
        const Row& row = rows_[static_cast<std::size_t>(cursor_)];
        rec->id = row.id;
        rec->flag = data::bfCurrent;
        for (data::TField* field : Fields().List()) {
            auto index = static_cast<std::size_t>(field->Index());
            // Fields with no column (FieldNo <= 0) start Null, and GetCalcFields then fills them
            // into the same buffer.
            rec->values[index] =
                field->FieldNo() > 0 ? row.values[static_cast<std::size_t>(field->FieldNo() - 1)] : core::Null();
        }
        GetCalcFields(buffer);
        return data::grOK;
    }

    // Both leave the cursor just outside the rows, so the next gmNext or gmPrior lands on the
    // first or the last row.
    void InternalFirst() override { cursor_ = -1; }
    void InternalLast() override { cursor_ = static_cast<int>(rows_.size()); }

    // Linear search by id; returns -1 when no row has the id, such as after a delete.
    int IndexOfId(std::int32_t id) const {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].id == id) return static_cast<int>(i);
        return -1;
    }

    void InternalSetToRecord(data::TRecordBuffer buffer) override { GotoId(Rec(buffer)->id); }
    void InternalGotoBookmark(const void* bookmark) override {
        std::int32_t id;
        std::memcpy(&id, bookmark, sizeof id);
        GotoId(id);
    }
    void GotoId(std::int32_t id) {
        int index = IndexOfId(id);
        // The error is raised before the cursor changes, so a failed goto keeps the old position.
        if (index < 0) data::DatabaseError("Record not found", this);
        cursor_ = index;
    }
    void GetBookmarkData(data::TRecordBuffer buffer, void* data) override {
        std::memcpy(data, &Rec(buffer)->id, sizeof(std::int32_t));
    }
    void SetBookmarkData(data::TRecordBuffer buffer, const void* data) override {
        // A null bookmark leaves id -1, which InternalPost treats as having no insert position.
        if (data == nullptr)
            Rec(buffer)->id = -1;
        else
            std::memcpy(&Rec(buffer)->id, data, sizeof(std::int32_t));
    }
    data::TBookmarkFlag GetBookmarkFlag(data::TRecordBuffer buffer) override { return Rec(buffer)->flag; }
    void SetBookmarkFlag(data::TRecordBuffer buffer, data::TBookmarkFlag value) override { Rec(buffer)->flag = value; }

public:
    // Buffers hold values by field position: a new field order means reading them again.
    void DataEvent(data::TDataEvent event, std::intptr_t info) override {
        // Only in browse mode is the buffer window refilled. UpdateCursorPos puts the cursor on
        // the active row, so Resync reloads the same rows in the new field order.
        if (event == data::deLayoutChange && State() == data::dsBrowse) {
            UpdateCursorPos();
            Resync({});
        }
        TDataSet::DataEvent(event, info);
    }

    // False for a bookmark of the wrong length or for the id of a deleted row; ids are never
    // reused, so a deleted row's bookmark stays invalid.
    bool BookmarkValid(const data::TBookmark& bookmark) override {
        if (bookmark.size() != sizeof(std::int32_t)) return false;
        std::int32_t id;
        std::memcpy(&id, bookmark.data(), sizeof id);
        return IndexOfId(id) >= 0;
    }

    // Orders by current row position, not by id. With rows stored as ids 1, 3, 2, comparing id 3
    // with id 2 gives positions 1 and 2, so the result is -1.
    int CompareBookmarks(const data::TBookmark& a, const data::TBookmark& b) override {
        if (a.empty() || b.empty()) return TDataSet::CompareBookmarks(a, b);
        std::int32_t ia, ib;
        std::memcpy(&ia, a.data(), sizeof ia);
        std::memcpy(&ib, b.data(), sizeof ib);
        int pa = IndexOfId(ia), pb = IndexOfId(ib);
        return pa < pb ? -1 : (pa > pb ? 1 : 0);
    }

protected:
    int GetRecordCount() override { return static_cast<int>(rows_.size()); }
    // 1-based position of the active row, or -1 when the dataset is empty or the row is gone.
    int GetRecNo() override {
        if (ActiveBuffer() == nullptr || IsEmpty()) return -1;
        int index = IndexOfId(Rec(ActiveBuffer())->id);
        return index < 0 ? -1 : index + 1;
    }
    void SetRecNoImpl(int value) override {
        CheckBrowseMode();
        // Out-of-range numbers are ignored without scroll events; for 3 rows, value 2 puts cursor_
        // at 1, and rmCenter then fills the window around it.
        if (value < 1 || value > static_cast<int>(rows_.size())) return;
        DoBeforeScroll();
        cursor_ = value - 1;
        Resync(data::TResyncMode{data::rmCenter});
        DoAfterScroll();
    }

    bool GetCanModify() override { return !readOnlyData; }

    void InternalInitRecord(data::TRecordBuffer buffer) override {
        // Clears every value, calculated ones included, so a new record starts all Null.
        for (core::Variant& v : Rec(buffer)->values) v = core::Null();
    }

    void ClearCalcFields(data::TRecordBuffer buffer) override {
        for (data::TField* field : Fields().List())
            if (field->FieldKind() == data::fkCalculated || field->FieldKind() == data::fkLookup)
                Rec(buffer)->values[static_cast<std::size_t>(field->Index())] = core::Null();
    }

    // Throws before anything changes, so the dataset stays in browse mode.
    void InternalEdit() override {
        if (editFailures > 0) {
            --editFailures;
            data::DatabaseError("edit refused", this);
        }
    }

    void InternalPost() override {
        // The base step runs before the fault check, so an injected failure still follows it.
        TDataSet::InternalPost();
        if (postFailures > 0) {
            --postFailures;
            data::DatabaseError("post refused", this);
        }
        RecBuf* rec = Rec(ActiveBuffer());
        Row* target = nullptr;
        // Edit writes into the stored row found by the buffer's id.
        if (State() == data::dsEdit) {
            target = &rows_[static_cast<std::size_t>(IndexOfId(rec->id))];
        } else {
            int at = static_cast<int>(rows_.size());
            // An inserted buffer holding a real id goes in before that row; a BOF flag puts it
            // first. Otherwise, or when the id is no longer found, the row is appended.
            if (rec->flag == data::bfInserted && rec->id >= 0) at = IndexOfId(rec->id);
            if (rec->flag == data::bfBOF) at = 0;
            if (at < 0) at = static_cast<int>(rows_.size());
            // The new row gets a fresh id and Null in every column before the field values are
            // copied in.
            Row row{nextId_++, std::vector<core::Variant>(columns_.size(), core::Null())};
            rows_.insert(rows_.begin() + at, row);
            target = &rows_[static_cast<std::size_t>(at)];
            // The buffer now bookmarks the stored row, so later resyncs find it.
            rec->id = target->id;
            cursor_ = at;
        }
        // Only fields with a column are stored; calculated values stay in the buffer.
        for (data::TField* field : Fields().List())
            if (field->FieldNo() > 0)
                target->values[static_cast<std::size_t>(field->FieldNo() - 1)] =
                    rec->values[static_cast<std::size_t>(field->Index())];
        // Points the cursor at the posted row in both branches.
        cursor_ = IndexOfId(target->id);
    }

    // Other rows keep their ids, so their bookmarks remain valid after the erase.
    void InternalDelete() override {
        if (deleteFailures > 0) {
            --deleteFailures;
            data::DatabaseError("delete refused", this);
        }
        rows_.erase(rows_.begin() + cursor_);
    }

    // --- the field data protocol -------------------------------------------------

    RecBuf* CurrentRec() {
        // Chooses which buffer field access reads and writes for the current state. Browse on an
        // empty dataset gives null, so reads report no data.
        switch (State()) {
        case data::dsBrowse:
        case data::dsBlockRead:
            return IsEmpty() ? nullptr : Rec(ActiveBuffer());
        case data::dsEdit:
        case data::dsInsert:
        case data::dsNewValue:
            return Rec(ActiveBuffer());
        case data::dsCalcFields:
            return Rec(CalcBuffer());
        case data::dsFilter:
            return Rec(filterBuffer_);
        default:
            return nullptr;
        }
    }

public:
    bool GetFieldData(data::TField* field, void* buffer) override {
        core::Variant value;
        // Old and current values are read from the stored row, which holds what was last posted,
        // not from the edit buffer.
        if (State() == data::dsOldValue || State() == data::dsCurValue) {
            if (IsEmpty() || field->FieldNo() <= 0) return false;
            if (Rec(ActiveBuffer())->flag != data::bfCurrent) return false;  // a new record has no old value
            int index = IndexOfId(Rec(ActiveBuffer())->id);
            if (index < 0) return false;
            value = rows_[static_cast<std::size_t>(index)].values[static_cast<std::size_t>(field->FieldNo() - 1)];
        } else {
            RecBuf* rec = CurrentRec();
            if (rec == nullptr) return false;
            value = rec->values[static_cast<std::size_t>(field->Index())];
        }
        // Null and Empty both mean no value. A null buffer only asks whether a value exists.
        if (value.IsNull() || value.IsEmpty()) return false;
        if (buffer != nullptr) ToFieldBuffer(field, value, buffer);
        return true;
    }

    void SetFieldData(data::TField* field, const void* buffer) override {
        using namespace data;
        TDataSetState state = State();
        // Only editing and internal states may write; browse raises the error.
        if (state != dsEdit && state != dsInsert && state != dsCalcFields && state != dsFilter && state != dsNewValue &&
            state != dsInternalCalc)
            DatabaseError("Dataset not in edit or insert mode", this);
        RecBuf* rec = CurrentRec();
        if (rec == nullptr) DatabaseError("Dataset not in edit or insert mode", this);
        // The read-only check and Validate apply to data fields only. Calculated fields are
        // written without them.
        if (field->FieldNo() > 0) {
            if (field->ReadOnly()) DatabaseError(core::Format("Field '%s' cannot be modified", {field->DisplayName()}));
            field->Validate(buffer);
        }
        // A null buffer stores Null, clearing the field.
        rec->values[static_cast<std::size_t>(field->Index())] =
            buffer == nullptr ? core::Null() : FromFieldBuffer(field, buffer);
        // Field-change events reach links only for edits made in dsEdit or dsInsert, not for
        // values set while calculating or filtering.
        if (state != dsCalcFields && state != dsFilter && state != dsNewValue && state != dsInternalCalc)
            DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
    }

private:
    // Variant -> the field's native buffer.
    void ToFieldBuffer(data::TField* field, const core::Variant& value, void* buffer) {
        using namespace data;
        // The buffer layout depends on the field's type, and FromFieldBuffer must read back the
        // same layout for each type.
        switch (field->DataType()) {
        case ftString:
        case ftFixedChar:
        case ftGuid: {
            std::string text = core::VarToStr(value);
            auto size = static_cast<std::size_t>(field->Size());
            // Text is cut to Size characters and then terminated, so the buffer needs Size+1
            // bytes. With Size 5, "abcdefg" becomes "abcde" followed by a NUL.
            std::size_t n = std::min(text.size(), size);
            std::memcpy(buffer, text.data(), n);
            static_cast<char*>(buffer)[n] = '\0';
            break;
        }
        case ftWideString: {
            std::u16string text = core::VarToWideStr(value);
            // Wide text is cut to Size characters of 2 bytes each, and the terminator takes 2
            // more.
            std::size_t n = std::min(text.size(), static_cast<std::size_t>(field->Size()));
            std::memcpy(buffer, text.data(), n * 2);
            static_cast<char16_t*>(buffer)[n] = u'\0';
            break;
        }
        case ftSmallint: {
            auto v = static_cast<std::int16_t>(value.AsInteger());
            std::memcpy(buffer, &v, 2);
            break;
        }
        case ftWord: {
            auto v = static_cast<std::uint16_t>(value.AsInteger());
            std::memcpy(buffer, &v, 2);
            break;
        }
        case ftBoolean: {
            // Booleans use a 16-bit 0 or 1.
            std::uint16_t v = value.AsBoolean() ? 1 : 0;
            std::memcpy(buffer, &v, 2);
            break;
        }
        case ftInteger:
        case ftAutoInc: {
            std::int32_t v = value.AsInteger();
            std::memcpy(buffer, &v, 4);
            break;
        }
        case ftLargeint: {
            std::int64_t v = value.AsInt64();
            std::memcpy(buffer, &v, 8);
            break;
        }
        case ftFloat:
        // Currency fields use a plain double here; only ftBCD goes through DataConvert.
        case ftCurrency: {
            double v = value.AsDouble();
            std::memcpy(buffer, &v, 8);
            break;
        }
        case ftBCD: {
            core::Currency c = value.AsCurrency();
            // The last argument true converts from the value's own form into the field's native
            // form; FromFieldBuffer passes false for the reverse.
            DataConvert(field, &c, buffer, true);
            break;
        }
        case ftDate:
        case ftTime:
        case ftDateTime: {
            core::TDateTime d = value.AsDateTime();
            DataConvert(field, &d, buffer, true);
            break;
        }
        case ftBytes:
        case ftVarBytes:
            DataConvert(field, &value, buffer, true);
            break;
        case ftInterface:
        case ftIDispatch:
            *static_cast<std::shared_ptr<core::IInterface>*>(buffer) = value.AsInterface();
            break;
        default:
            *static_cast<core::Variant*>(buffer) = value;
            break;
        }
    }

    // The field's native buffer -> Variant.
    core::Variant FromFieldBuffer(data::TField* field, const void* buffer) {
        using namespace data;
        switch (field->DataType()) {
        case ftString:
        case ftFixedChar:
        case ftGuid:
            // Reads up to the terminator that ToFieldBuffer wrote.
            return core::Variant(std::string(static_cast<const char*>(buffer)));
        case ftWideString:
            return core::Variant(std::u16string(static_cast<const char16_t*>(buffer)));
        case ftSmallint: {
            std::int16_t v;
            std::memcpy(&v, buffer, 2);
            return core::Variant(v);
        }
        case ftWord: {
            std::uint16_t v;
            std::memcpy(&v, buffer, 2);
            // Word values come back widened to a 32-bit integer Variant.
            return core::Variant(static_cast<std::int32_t>(v));
        }
        case ftBoolean: {
            std::uint16_t v;
            std::memcpy(&v, buffer, 2);
            return core::Variant(v != 0);
        }
        case ftInteger:
        case ftAutoInc: {
            std::int32_t v;
            std::memcpy(&v, buffer, 4);
            return core::Variant(v);
        }
        case ftLargeint: {
            std::int64_t v;
            std::memcpy(&v, buffer, 8);
            return core::Variant(v);
        }
        case ftFloat:
        case ftCurrency: {
            double v;
            std::memcpy(&v, buffer, 8);
            return core::Variant(v);
        }
        case ftBCD: {
            core::Currency c;
            DataConvert(field, buffer, &c, false);
            return core::Variant(c);
        }
        case ftDate:
        case ftTime:
        case ftDateTime: {
            core::TDateTime d;
            DataConvert(field, buffer, &d, false);
            return core::VarFromDateTime(d);
        }
        case ftBytes:
        case ftVarBytes: {
            core::Variant v;
            DataConvert(field, buffer, &v, false);
            return v;
        }
        case ftInterface:
        case ftIDispatch:
            return core::Variant(*static_cast<const std::shared_ptr<core::IInterface>*>(buffer));
        default:
            return *static_cast<const core::Variant*>(buffer);
        }
    }

    // Column definitions, in the order their values appear in each row.
    std::vector<Column> columns_;
    std::vector<Row> rows_;
    // Source of row ids for both AddRow and InternalPost; it only counts up.
    std::int32_t nextId_ = 1;
    // Index into rows_, from -1 (before the first row) to rows_.size() (past the last).
    int cursor_ = -1;
    bool open_ = false;
    // Set only while GetRecord filters; CurrentRec reads it in dsFilter.
    data::TRecordBuffer filterBuffer_ = nullptr;
};

//! A link that records what it hears and can ask for buffers like a grid.
class RecordingLink : public data::TDataLink {
public:
    // One entry per notification, in the order received.
    std::vector<std::string> events;
    using TDataLink::FirstRecord;

protected:
    void ActiveChanged() override { events.push_back(Active() ? "active" : "inactive"); }
    void DataSetChanged() override { events.push_back("changed"); }
    void DataSetScrolled(int distance) override { events.push_back("scrolled " + std::to_string(distance)); }
    void EditingChanged() override { events.push_back(Editing() ? "editing" : "not editing"); }
    // A null field means the whole record changed.
    void RecordChanged(data::TField* field) override {
        events.push_back(field == nullptr ? "record" : "record " + field->FieldName());
    }
    void LayoutChanged() override { events.push_back("layout"); }
    void UpdateData() override { events.push_back("update"); }
    void CheckBrowseMode() override { events.push_back("check"); }
};

}  // namespace datatest
