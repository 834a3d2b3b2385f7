// What the editing and cached-update tests share: a keyed table with a
// column that takes no Null, a second connection that reads back what the
// data source holds (as another user would see it), and a recordset event
// sink counting the writes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DataSetFixture.h"
#include "platform/ado/AdoObjects.h"
#include "platform/ado/Connection.h"
#include "QuietRecordsetEvents.h"
#include "platform/ado/RecordsetEvents.h"

namespace dbtest {

//! Counts WillChangeRecord per reason (adRsnUpdate, adRsnAddNew, ...).
struct WriteCounter : testsupport::QuietRecordsetEvents {
    std::vector<int> reasons;
    int Count(int reason) const {
        int n = 0;
        for (int r : reasons) n += r == reason ? 1 : 0;
        return n;
    }
    int WillChangeRecord(int reason, int, int&, ado::Recordset*) override {
        reasons.push_back(reason);
        return 0;
    }
};

class EditTest : public DataSetTest {
protected:
    //! id 1..5, names, cities; city takes no Null.
    std::string Staff() {
        return TableOf("ed_staff", "id integer primary key, name varchar(20), city varchar(20) not null",
                       {"1, 'Smith', 'Oslo'", "2, 'Jones', 'Rome'", "3, 'Brown', 'Oslo'", "4, 'Adams', 'Rome'",
                        "5, 'Clark', 'Oslo'"});
    }

    //! The rows of `sql` read through a connection of their own, each as
    //! its values joined by '|' (Null as <null>).
    std::vector<std::string> Elsewhere(const std::string& sql) {
        auto other = std::make_shared<ado::Connection>();
        other->Open(core::Utf8ToWide(BackendConnectionString()));
        auto command = std::make_shared<ado::Command>();
        command->SetActiveConnection(other);
        command->SetCommandText(core::Utf8ToWide(sql));
        std::shared_ptr<ado::Recordset> rs = command->Execute();
        std::vector<std::string> rows;
        if (rs && rs->State() == ado::adStateOpen) {
            while (!rs->EndOfFile()) {
                std::string row;
                const auto fields = rs->Fields();
                for (int i = 0; i < fields->Count(); ++i) {
                    const core::Variant value = fields->Item(i)->Value();
                    if (i > 0) row += "|";
                    row += value.IsNull() ? "<null>" : core::WideToUtf8(value.AsWideString());
                }
                rows.push_back(row);
                rs->MoveNext();
            }
            rs->Close();
        }
        other->Close();
        return rows;
    }

    //! Every row of the staff table as the data source holds it, by id.
    std::vector<std::string> Stored(const std::string& table) {
        return Elsewhere("select id, name, city from " + table + " order by id");
    }

    //! The rows as they were made by Staff().
    static std::vector<std::string> Original() {
        return {"1|Smith|Oslo", "2|Jones|Rome", "3|Brown|Oslo", "4|Adams|Rome", "5|Clark|Oslo"};
    }

    //! Appends a row and posts it; a nullptr name stays Null.
    static void AddRow(data::TDataSet& ds, int id, const char* name, const char* city) {
        ds.Append();
        ds.FieldByName("id")->SetAsInteger(id);
        if (name != nullptr) ds.FieldByName("name")->SetAsString(name);
        ds.FieldByName("city")->SetAsString(city);
        ds.Post();
    }

    //! Moves `ds` to the row with this id.
    static void Goto(data::TDataSet& ds, int id) {
        ASSERT_TRUE(ds.Locate("id", core::Variant(id), {})) << "no row " << id;
    }
};

}  // namespace dbtest
