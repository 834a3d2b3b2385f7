// TCustomMSDataSet: following a master dataset. With parameters the master
// values go into the parameters of the same names and the query runs again;
// without, they become a Recordset filter on the detail's own rows, built
// from one key criterion per master field.
#include "db/MSDataSet.h"

#include <cstdio>

#include "platform/ado/Recordset.h"
#include "platform/core/CodePage.h"
#include "platform/core/Conversions.h"
#include "platform/core/DateTime.h"
#include "platform/core/ScopeGuard.h"
#include "platform/data/DatabaseError.h"

namespace db {

namespace {

// Whether a field name can stand bare in a criterion: it must be non-empty, hold only ASCII
// letters, digits and '_', and not start with a digit. "Order_ID" passes; "2nd" and "Unit Price"
// fail and get bracketed by CriterionName.
bool IsPlainName(const std::string& name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit) return false;
    }
    return !(name[0] >= '0' && name[0] <= '9');
}

// Writes every occurrence of quote twice and copies all other characters unchanged, so "O'Neil"
// with quote '\'' becomes "O''Neil". The reserve is only a first size, and the string grows when
// quotes are found.
std::string Doubled(const std::string& text, char quote) {
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        result += c;
        if (c == quote) result += c;
    }
    return result;
}

// Starts from the default settings and fixes both separators, so number text does not depend on
// local settings; 1234.5 is always written with '.' as the decimal point.
core::TFormatSettings InvariantNumbers() {
    core::TFormatSettings settings = core::DefaultFormatSettings();
    settings.DecimalSeparator = '.';
    settings.ThousandSeparator = ',';
    return settings;
}

//! A number as the criteria parser reads it: '.' as the decimal point, no grouping.
std::string NumberText(const core::Variant& value) {
    // The branch follows the variant's own type, not the field's type. Booleans become "1" or "0",
    // so True in field Active gives "(Active=1)".
    switch (value.VType()) {
    case core::varCurrency:
        return core::CurrToStr(value.AsCurrency(), InvariantNumbers());
    case core::varDecimal:
        return value.AsDecimal().ToString('.');
    case core::varSingle:
    case core::varDouble:
    // A date held in a variant is written as its floating value, days plus fraction of a day.
    case core::varDate:
        return core::FloatToStr(value.AsDouble(), InvariantNumbers());
    case core::varBoolean:
        return value.AsBoolean() ? "1" : "0";
    case core::varOleStr:
    case core::varString: {
        // Text given for a numeric field is taken as a number, or refused.
        const std::string text = core::VarToStr(value);
        double number = 0;
        if (core::TryStrToFloat(text, number)) return core::FloatToStr(number, InvariantNumbers());
        return std::to_string(value.AsInt64());
    }
    default:
        return std::to_string(value.AsInt64());
    }
}

// Formats a date-time as "yyyy-mm-dd hh:nn:ss" for use between '#' marks. The milliseconds are
// decoded but never written.
std::string DateText(core::TDateTime moment) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    core::DecodeDate(moment, year, month, day);
    core::DecodeTime(moment, hour, minute, second, msec);
    // 32 bytes hold the 19 formatted characters and the terminator, with room left over for wider
    // numbers.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return text;
}

}  // namespace

// Plain names are used as they are; any other name goes in brackets with each ']' doubled. "Unit
// Price" becomes "[Unit Price]", and "a]b" becomes "[a]]b]".
std::string CriterionName(const std::string& fieldName) {
    return IsPlainName(fieldName) ? fieldName : "[" + Doubled(fieldName, ']') + "]";
}

// Builds one parenthesised condition for a Recordset filter, and the field's data type picks the
// literal form. Partial matching only has an effect on string, fixed-char and wide-string fields.
std::string KeyCriterion(const data::TField& field, const core::Variant& value, bool partial) {
    const std::string name = CriterionName(field.FieldName());
    // Empty and Null values both compare with Null, such as "(CustID=Null)", before any conversion
    // by type.
    if (core::VarIsEmptyOrNull(value)) return "(" + name + "=Null)";

    switch (field.DataType()) {
    case data::ftDate:
    case data::ftTime:
    case data::ftDateTime:
        // Date and time fields get the value between '#' marks.
        return "(" + name + "=#" + DateText(value.AsDateTime()) + "#)";
    case data::ftSmallint:
    case data::ftInteger:
    case data::ftWord:
    case data::ftAutoInc:
    case data::ftLargeint:
    case data::ftFloat:
    case data::ftCurrency:
    case data::ftBCD:
    case data::ftFMTBcd:
    case data::ftBoolean:
        return "(" + name + "=" + NumberText(value) + ")";
    default: {
        // Text and everything else is quoted, so no value can end the
        // condition early.
        std::string text = core::VarToStr(value);
        const bool textField = field.DataType() == data::ftString || field.DataType() == data::ftFixedChar ||
            field.DataType() == data::ftWideString;
        std::string op = "=";
        // A partial match on non-empty text changes "=" to " like " and adds a trailing '*', so
        // "Sm" gives "(Name like 'Sm*')". Empty text stays an exact match.
        if (partial && textField && !text.empty()) {
            text += '*';
            op = " like ";
        }
        return "(" + name + op + "'" + Doubled(text, '\'') + "')";
    }
    }
}

// Copies each master-link field into the parameter of the same name. It does nothing while the
// link has no data source.
void TCustomMSDataSet::CopyMasterValuesToParams() {
    if (masterLink_->DataSource() == nullptr) return;
    TMSParams* params = Params();
    for (data::TField* field : masterLink_->Fields())
        params->GetByName(core::AnsiToWide(field->FieldName()))->Assign(field);
}

// Joins one key criterion per master field with " AND ". The i-th criterion is named after the
// i-th order field when there are that many, otherwise after the master field, and it always takes
// the master field's current value. With master CustID=7 and order field ORDER_CUST, the text is
// "(ORDER_CUST=7)". The method returns true only when the filter text changed.
bool TCustomMSDataSet::BuildDetailFilter() {
    const std::vector<data::TField*>& masterFields = masterLink_->Fields();
    // OrderFieldCount rebuilds orderFields_ first, so the loop below reads current order fields.
    const int indexCount = OrderFieldCount();
    std::string text;
    for (std::size_t i = 0; i < masterFields.size(); ++i) {
        data::TField* master = masterFields[i];
        const data::TField* named = static_cast<int>(i) < indexCount ? orderFields_[i] : master;
        if (!text.empty()) text += " AND ";
        text += KeyCriterion(*named, master->Value(), false);
    }
    // Unchanged text means the rows are already filtered this way. Returning false keeps
    // MasterLinkChanged from moving to the first row.
    if (text == masterFilterText_) return false;
    masterFilterText_ = text;
    // With no master fields the text is empty, and the filter is removed rather than applied
    // empty.
    if (text.empty())
        ClearRecordsetFilter();
    else
        ApplyRecordsetFilter(text);
    return true;
}

void TCustomMSDataSet::MasterLinkChanged(core::TObject* /*sender*/) {
    if (!Active()) return;
    if (Params()->Count() > 0) {
        DisableControls();
        // Controls are enabled again when this scope ends, even if the requery throws.
        const core::ScopeExit enable([&] { EnableControls(); });
        data::TDataSource* source = masterLink_->DataSource();
        data::TDataSet* master = source != nullptr ? source->DataSet() : nullptr;
        // No requery runs while the master is closed or in SetKey state, because its field values
        // then do not describe a current row.
        if (master != nullptr && master->Active() && master->State() != data::dsSetKey) {
            CopyMasterValuesToParams();
            RequeryRecordset({});
        }
        return;
    }
    // Pending edits are resolved before the filter replaces the visible rows. The cursor moves to
    // the first row only when the filter text changed.
    CheckBrowseMode();
    if (BuildDetailFilter()) First();
}

void TCustomMSDataSet::MasterLinkDisabled(core::TObject* /*sender*/) {
    // Datasets that follow the master by parameters keep their last query. Only the filter form is
    // undone here, and only while the dataset is open.
    if (Params()->Count() > 0 || !Active()) return;
    CheckBrowseMode();
    // MasterFilterText is kept: the same master values later do not filter again.
    ClearRecordsetFilter();
}

// Marks the new row's buffer as new and clears the changed-field tracking. Each master value then
// goes to the matching order field, or else to the detail field named like the master field;
// master fields with no match are skipped. The inherited handler runs last, so OnNewRecord
// handlers see the copied keys.
void TCustomMSDataSet::DoOnNewRecord() {
    Info(Buffers(ActiveRecord())).rowStatusBits = ado::adRecNew;
    changedFields_.clear();
    if (masterLink_->Active()) {
        const int indexCount = OrderFieldCount();
        const std::vector<data::TField*>& masterFields = masterLink_->Fields();
        for (std::size_t i = 0; i < masterFields.size(); ++i) {
            data::TField* master = masterFields[i];
            data::TField* detail = static_cast<int>(i) < indexCount ? orderFields_[i] : FindField(master->FieldName());
            if (detail != nullptr) detail->Assign(master);
        }
    }
    TDataSet::DoOnNewRecord();
}

}  // namespace db
