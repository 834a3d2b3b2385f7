// TCustomMSDataSet: the Filter text as an ADO filter, and the searches
// (find operations, Locate, Lookup) run on read-only clones of the
// Recordset, so the dataset only moves once a row is found.
#include "db/DbMessages.h"
#include "db/MSDataSet.h"

#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ScopeGuard.h"
#include "platform/data/DatabaseError.h"

namespace db {

namespace {

//! Key value `index` of a Locate / Lookup: the value itself for one field,
//! the array's element for several (raising when there is none).
core::Variant KeyValue(const core::Variant& keyValues, std::size_t index, std::size_t count) {
    if (count == 1 && !keyValues.IsArray()) return keyValues;
    const std::int32_t low = core::VarArrayLowBound(keyValues, 1);
    return core::VarArrayGet(keyValues, {low + static_cast<std::int32_t>(index)});
}

}  // namespace

// ---- the filter properties ---------------------------------------------------------------

void TCustomMSDataSet::SetFilterOptions(data::TFilterOptions value) {
    if (!value.Empty()) RaiseDbError(DbMessage::FilterOptionsUnsupported);
}

void TCustomMSDataSet::SetFilterText(const std::string& value) {
    if (value == Filter()) return;
    if (!value.empty() && !MasterFields().empty()) RaiseDbError(DbMessage::FilterOnDetail, this);
    if (Active() && Filtered()) {
        CheckBrowseMode();
        if (!value.empty())
            ApplyRecordsetFilter(value);
        else
            ClearRecordsetFilter();
        ReleaseCursors();
        TDataSet::SetFilterText(value);
        First();
        return;
    }
    TDataSet::SetFilterText(value);
}

void TCustomMSDataSet::SetFiltered(bool value) {
    if (value == Filtered()) return;
    if (!Active()) {
        TDataSet::SetFiltered(value);
        return;
    }
    CheckBrowseMode();
    ReleaseCursors();
    // Filtered with no text still gives ADO a (blank) criteria string, not adFilterNone.
    if (value)
        ApplyRecordsetFilter(Filter());
    else
        ClearRecordsetFilter();
    TDataSet::SetFiltered(value);
    First();
}

// ---- the find operations ----------------------------------------------------------------

bool TCustomMSDataSet::FindRecord(bool restart, bool goForward) {
    CheckBrowseMode();
    SetFound(false);
    UpdateCursorPos();
    CursorPosChanged();
    DoBeforeScroll();

    // While Filtered the Recordset shows only the matching rows already;
    // otherwise a clone filtered by the text searches, so the find honours
    // the Filter text even while it is not applied.
    ado::Recordset* cursor = recordset_.get();
    bool fromCurrent = !restart;
    if (!Filtered()) {
        if (restart) searchClone_.reset();
        if (!searchClone_) {
            searchClone_ = recordset_->Clone(ado::adLockReadOnly);
            // The clone walks the rows in the dataset's order.
            if (!recordset_->Sort().empty()) searchClone_->SetSort(recordset_->Sort());
            searchClone_->SetFilter(core::Variant(core::AnsiToWide(Filter())));
            // A new clone does not stand on the dataset's row: it starts at
            // its own first (or last) row.
            fromCurrent = false;
        }
        cursor = searchClone_.get();
    }

    try {
        // After a find the clone stands on the dataset's row already; a
        // FindNext from there needs no jump.
        const bool standing = cursor == searchClone_.get() && recordset_->OnSameRow(*searchClone_);
        if (cursor == searchClone_.get() && fromCurrent && !standing) {
            // The dataset's row may be one the filter hides: the search
            // then goes on from where that row stands in the dataset's order.
            const core::Variant current = recordset_->Bookmark();
            try {
                searchClone_->SetBookmark(current);
            } catch (const core::EOleException&) {
                if (goForward)
                    searchClone_->MoveFirst();
                else
                    searchClone_->MoveLast();
                const int passed = goForward ? ado::adCompareGreaterThan : ado::adCompareLessThan;
                while (!searchClone_->EndOfFile() && !searchClone_->BOF() &&
                       recordset_->CompareBookmarks(searchClone_->Bookmark(), current) != passed) {
                    if (goForward)
                        searchClone_->MoveNext();
                    else
                        searchClone_->MovePrevious();
                }
                // Standing on the first row past the dataset's: step back
                // one so the move below lands on it.
                if (!searchClone_->EndOfFile() && !searchClone_->BOF()) {
                    if (goForward)
                        searchClone_->MovePrevious();
                    else
                        searchClone_->MoveNext();
                }
            }
        }
        if (goForward) {
            if (fromCurrent)
                cursor->MoveNext();
            else
                cursor->MoveFirst();
        } else {
            if (fromCurrent)
                cursor->MovePrevious();
            else
                cursor->MoveLast();
        }
        if (cursor == searchClone_.get()) recordset_->SetBookmark(searchClone_->Bookmark());
        Resync({data::rmExact, data::rmCenter});
        SetFound(true);
    } catch (const core::Exception&) {
        // Running off either end (no current row to take) is "not found".
    }
    if (Found()) DoAfterScroll();
    return Found();
}

// ---- locating by key values ----------------------------------------------------------------

bool TCustomMSDataSet::FindByKeys(const std::string& keyFields, const core::Variant& keyValues,
                                  data::TLocateOptions options, bool syncCursor) {
    CheckBrowseMode();
    UpdateCursorPos();
    CursorPosChanged();
    const data::TRecordBuffer buffer = TempBuffer();
    DoBeforeScroll();
    try {
        std::vector<data::TField*> fields;
        GetFieldList(fields, keyFields);
        if (!lookupClone_) lookupClone_ = recordset_->Clone(ado::adLockReadOnly);
        if (CursorLocation() == clUseClient) {
            std::string sort;
            for (const data::TField* field : fields) sort += CriterionName(field->FieldName()) + ",";
            if (!sort.empty()) sort.pop_back();
            // Sorting again is the costly part of a search: only when the keys change.
            const core::WideString wide = core::AnsiToWide(sort);
            if (lookupClone_->Sort() != wide) lookupClone_->SetSort(wide);
        }
        filterRecBuf_ = buffer;
        {
            const data::TDataSetState saved = SetTempState(data::dsFilter);
            const core::ScopeExit restore([&] { RestoreState(saved); });
            InitRecord(buffer);
            const bool partial = options.Contains(data::loPartialKey);
            if (fields.size() == 1) {
                // The previous search's filter goes (rebuilding the view is
                // the costly part: only when there is one); the search
                // starts over from the first row.
                if (core::VarIsStr(lookupClone_->Filter()))
                    lookupClone_->SetFilter(core::Variant(core::WideString()));
                else
                    lookupClone_->MoveFirst();
                lookupClone_->Find(core::AnsiToWide(KeyCriterion(*fields[0], KeyValue(keyValues, 0, 1), partial)), 0,
                                   ado::adSearchForward);
            } else {
                std::string criteria;
                for (std::size_t i = 0; i < fields.size(); ++i) {
                    if (i > 0) criteria += " AND ";
                    criteria += KeyCriterion(*fields[i], KeyValue(keyValues, i, fields.size()),
                                             partial && i + 1 == fields.size());
                }
                const core::WideString wide = core::AnsiToWide(criteria);
                // A clone without a filter that is still in the order of
                // its sort on the keys finds the first match by bisection.
                // Otherwise the criteria become its filter, replacing the
                // previous search's in one rebuild (clearing it would sort
                // every row again).
                if (core::VarIsStr(lookupClone_->Filter()) || !lookupClone_->FindSorted(wide))
                    lookupClone_->SetFilter(core::Variant(wide));
            }
        }

        bool result = !lookupClone_->EndOfFile();
        if (result && syncCursor) {
            recordset_->SetBookmark(lookupClone_->Bookmark());
            if (recordset_->EndOfFile() || recordset_->BOF()) {
                result = false;
                CursorPosChanged();
            }
        }
        if (result && !syncCursor) {
            core::Variant* values = Values(buffer);
            const std::shared_ptr<ado::Fields> columns = lookupClone_->Fields();
            const data::TFields& list = Fields();
            for (int i = 0; i < list.Count() && i < Info(buffer).valueCount; ++i) {
                const data::TField* field = list.Fields(i);
                if (field->FieldKind() != data::fkData || field->FieldNo() <= 0) continue;
                core::Variant value =
                    columns->Item(adoIndexes_.at(static_cast<std::size_t>(field->FieldNo() - 1)))->Value();
                values[i] = value.IsEmpty() ? core::Null() : std::move(value);
            }
        }
        return result;
    } catch (const core::Exception&) {
        // No such field, a key value the field cannot take, a criterion
        // ADO refuses: nothing is found, the dataset keeps its row.
        return false;
    }
}

bool TCustomMSDataSet::Locate(const std::string& keyFields, const core::Variant& keyValues,
                              data::TLocateOptions options) {
    if (keyValues.IsNull()) return false;
    DoBeforeScroll();
    const bool result = FindByKeys(keyFields, keyValues, options, true);
    if (result) {
        Resync({data::rmExact, data::rmCenter});
        DoAfterScroll();
    }
    return result;
}

core::Variant TCustomMSDataSet::Lookup(const std::string& keyFields, const core::Variant& keyValues,
                                       const std::string& resultFields) {
    core::Variant result = core::Null();
    if (keyValues.IsNull()) return result;
    if (!FindByKeys(keyFields, keyValues, {}, false)) return result;
    const data::TRecordBuffer buffer = TempBuffer();
    {
        const data::TDataSetState saved = SetTempState(data::dsCalcFields);
        const core::ScopeExit restore([&] { RestoreState(saved); });
        CalculateFields(buffer);
    }
    // The found row's values (and the fields just calculated) are read from
    // the temporary buffer.
    filterRecBuf_ = buffer;
    const data::TDataSetState saved = SetTempState(data::dsFilter);
    const core::ScopeExit restore([&] { RestoreState(saved); });
    return FieldValues(resultFields);
}

}  // namespace db
