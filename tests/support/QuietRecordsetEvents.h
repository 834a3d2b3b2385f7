// A Recordset event sink that answers every event with S_OK and does
// nothing else; a test's sink overrides only the events it watches.
#pragma once

#include "platform/ado/RecordsetEvents.h"

namespace testsupport {

struct QuietRecordsetEvents : ado::RecordsetEvents {
    int WillChangeField(int, const core::Variant&, int&, ado::Recordset*) override { return ado::S_OK; }
    int FieldChangeComplete(int, const core::Variant&, ado::Error*, int&, ado::Recordset*) override {
        return ado::S_OK;
    }
    int WillChangeRecord(int, int, int&, ado::Recordset*) override { return ado::S_OK; }
    int RecordChangeComplete(int, int, ado::Error*, int&, ado::Recordset*) override { return ado::S_OK; }
    int WillChangeRecordset(int, int&, ado::Recordset*) override { return ado::S_OK; }
    int RecordsetChangeComplete(int, ado::Error*, int&, ado::Recordset*) override { return ado::S_OK; }
    int WillMove(int, int&, ado::Recordset*) override { return ado::S_OK; }
    int MoveComplete(int, ado::Error*, int&, ado::Recordset*) override { return ado::S_OK; }
    int EndOfRecordset(bool&, int&, ado::Recordset*) override { return ado::S_OK; }
    int FetchProgress(int, int, int&, ado::Recordset*) override { return ado::S_OK; }
    int FetchComplete(ado::Error*, int&, ado::Recordset*) override { return ado::S_OK; }
};

}  // namespace testsupport
