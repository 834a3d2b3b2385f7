// Cached updates of the query components: posted rows stay pending until
// ApplyUpdates writes them (through the Recordset's batch, an update
// object's statements, or statements made from the update description) or
// CancelUpdates drops them; a failing row goes to OnUpdateError. Every
// write is read back through a second connection.
#include "EditFixture.h"

#include <functional>

#include "db/MSDataSets.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DatabaseError.h"

namespace {

using dbtest::Backend;

//! How ApplyUpdates writes the rows.
enum class Writer { Recordset, UpdateSQL, DataUpdate };

const char* WriterName(Writer writer) {
    switch (writer) {
    case Writer::Recordset:
        return "the Recordset's batch";
    case Writer::UpdateSQL:
        return "TMSUpdateSQL";
    case Writer::DataUpdate:
        return "TMSDataUpdate";
    }
    return "?";
}

constexpr Writer kWriters[] = {Writer::Recordset, Writer::UpdateSQL, Writer::DataUpdate};

core::TStringList Lines(const std::string& text) {
    core::TStringList list;
    list.SetText(text);
    return list;
}

class QueryUpdates : public dbtest::EditTest {
protected:
    //! An open caching query over `table` whose updates `writer` writes.
    db::TMSQuery* OpenCached(const std::string& table, Writer writer) {
        auto* query = NewDataSet<db::TMSQuery>("select id, name, city from " + table + " order by id");
        EXPECT_TRUE(query->CachedUpdates());
        if (writer == Writer::UpdateSQL) {
            updateSQL_ = std::make_unique<db::TMSUpdateSQL>(nullptr);
            updateSQL_->SetSQL(
                db::ukModify,
                Lines("update " + table + " set id = :id, name = :name, city = :city where id = :OLD_id"));
            updateSQL_->SetSQL(db::ukInsert,
                               Lines("insert into " + table + " (id, name, city) values (:id, :name, :city)"));
            updateSQL_->SetSQL(db::ukDelete, Lines("delete from " + table + " where id = :OLD_id"));
            query->SetUpdateObject(updateSQL_.get());
        } else if (writer == Writer::DataUpdate) {
            query->DataUpdate().SetActive(true);
            query->DataUpdate().SetTableName(table);
            query->DataUpdate().KeyFields().SetText("id");
        }
        query->Open();
        return query;
    }

    //! Changes one row, adds two and deletes one: 2 renamed (with a quote
    //! that must reach the table as text), 6 and 7 new, 5 gone.
    static void MakeChanges(db::TMSQuery& q) {
        Goto(q, 2);
        q.Edit();
        q.FieldByName("name")->SetAsString("O'Neil'); --");
        q.Post();
        AddRow(q, 6, "Hill", "Kiev");
        AddRow(q, 7, nullptr, "Lima");
        Goto(q, 5);
        q.Delete();
    }

    static std::vector<std::string> Changed() {
        return {"1|Smith|Oslo", "2|O'Neil'); --|Rome", "3|Brown|Oslo", "4|Adams|Rome", "6|Hill|Kiev", "7|<null>|Lima"};
    }

    //! Runs `body` once per writer, on a fresh staff table and caching query.
    void ForEachWriter(const std::function<void(Writer, const std::string&, db::TMSQuery&)>& body) {
        for (Writer writer : kWriters) {
            SCOPED_TRACE(WriterName(writer));
            const std::string t = Staff();
            db::TMSQuery* q = OpenCached(t, writer);
            body(writer, t, *q);
            q->Close();
        }
    }

    //! After the query's session was ended: the apply fails, every row is
    //! still pending and the table is as it was.
    void ExpectTheApplyFailsAndKeepsEverything(db::TMSQuery& q, const std::string& table) {
        EXPECT_THROW(q.ApplyUpdates(), data::EDatabaseError);
        EXPECT_TRUE(q.UpdatesPending());
        EXPECT_EQ(Stored(table), Original());
        Elsewhere("drop table " + table);
    }

    std::unique_ptr<db::TMSUpdateSQL> updateSQL_;
};

INSTANTIATE_TEST_SUITE_P(Databases, QueryUpdates, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         dbtest::BackendName);

TEST_P(QueryUpdates, PostedRowsStayPendingUntilApplied) {
    ForEachWriter([&](Writer, const std::string& t, db::TMSQuery& q) {
        EXPECT_FALSE(q.UpdatesPending());
        MakeChanges(q);
        EXPECT_TRUE(q.UpdatesPending());
        EXPECT_EQ(Stored(t), Original());

        q.ApplyUpdates();
        EXPECT_FALSE(q.UpdatesPending());
        EXPECT_EQ(Stored(t), Changed());
        // The dataset shows what the data source holds.
        EXPECT_EQ(Column(q, "id"), (std::vector<std::string>{"1", "2", "3", "4", "6", "7"}));
    });
}

TEST_P(QueryUpdates, CancelUpdatesDropsThePendingRows) {
    ForEachWriter([&](Writer, const std::string& t, db::TMSQuery& q) {
        MakeChanges(q);
        q.CancelUpdates();
        EXPECT_FALSE(q.UpdatesPending());
        EXPECT_EQ(Column(q, "name"), (std::vector<std::string>{"Smith", "Jones", "Brown", "Adams", "Clark"}));
        // Nothing is left to write.
        q.ApplyUpdates();
        EXPECT_EQ(Stored(t), Original());
    });
}

TEST_P(QueryUpdates, OptimisticQueryWritesAtOnce) {
    const std::string t = Staff();
    auto* q = NewDataSet<db::TMSQuery>("select id, name, city from " + t + " order by id");
    q->SetCachedUpdates(false);
    q->Open();
    Goto(*q, 1);
    q->Edit();
    q->FieldByName("city")->SetAsString("Bonn");
    q->Post();
    EXPECT_FALSE(q->UpdatesPending());
    EXPECT_EQ(Stored(t)[0], "1|Smith|Bonn");
    // Nothing is cached, so cancelling takes nothing back.
    q->CancelUpdates();
    EXPECT_EQ(q->FieldByName("city")->AsString(), "Bonn");
    EXPECT_EQ(Stored(t)[0], "1|Smith|Bonn");
}

// One row fails (a new row whose key exists already); the answer decides.
TEST_P(QueryUpdates, AFailingRowGoesToOnUpdateError) {
    struct Case {
        db::TUpdateAction action;
        const char* label;
    } cases[] = {{db::uaFail, "fail"}, {db::uaAbort, "abort"}, {db::uaSkip, "skip"}, {db::uaRetry, "retry"}};
    for (Writer writer : kWriters) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(WriterName(writer)) + ", " + c.label);
            const std::string t = Staff();
            db::TMSQuery* q = OpenCached(t, writer);
            // Renamed 2, a new 3 (taken until the handler frees it), a new 8.
            Goto(*q, 2);
            q->Edit();
            q->FieldByName("name")->SetAsString("Jonas");
            q->Post();
            AddRow(*q, 3, nullptr, "Cork");
            AddRow(*q, 8, nullptr, "Graz");

            std::vector<db::TUpdateKind> kinds;
            std::vector<std::string> messages;
            q->OnUpdateError = [&](data::TDataSet* dataSet, data::EDatabaseError& error, db::TUpdateKind kind,
                                   db::TUpdateAction& action) {
                EXPECT_EQ(dataSet, q);
                EXPECT_EQ(action, db::uaFail);
                kinds.push_back(kind);
                messages.push_back(error.what());
                if (c.action == db::uaRetry) Exec("delete from " + t + " where id = 3");
                action = c.action;
            };

            const std::vector<std::string> untouched = Original();
            const std::vector<std::string> written = {"1|Smith|Oslo", "2|Jonas|Rome", "3|<null>|Cork",
                                                      "4|Adams|Rome", "5|Clark|Oslo", "8|<null>|Graz"};
            switch (c.action) {
            case db::uaFail:
                EXPECT_THROW(q->ApplyUpdates(), data::EDatabaseError);
                EXPECT_EQ(Stored(t), untouched);
                EXPECT_TRUE(q->UpdatesPending());
                break;
            case db::uaAbort:
                EXPECT_THROW(q->ApplyUpdates(), core::EAbort);
                EXPECT_EQ(Stored(t), untouched);
                EXPECT_TRUE(q->UpdatesPending());
                break;
            case db::uaSkip:
                q->ApplyUpdates();
                EXPECT_TRUE(q->UpdatesPending());
                if (writer == Writer::Recordset) {
                    // The batch is one transaction: nothing of it was written.
                    EXPECT_EQ(Stored(t), untouched);
                } else {
                    EXPECT_EQ(Stored(t),
                              (std::vector<std::string>{"1|Smith|Oslo", "2|Jonas|Rome", "3|Brown|Oslo", "4|Adams|Rome",
                                                        "5|Clark|Oslo", "8|<null>|Graz"}));
                }
                break;
            default:
                q->ApplyUpdates();
                EXPECT_FALSE(q->UpdatesPending());
                EXPECT_EQ(Stored(t), written);
                break;
            }
            ASSERT_EQ(kinds.size(), 1u);
            // The Recordset writes its batch as a whole and marks no row for
            // an error that is not a conflict: the first pending row's kind
            // is what can be told.
            EXPECT_EQ(kinds[0], writer == Writer::Recordset ? db::ukModify : db::ukInsert);
            EXPECT_FALSE(messages[0].empty());

            // After a failure nothing typed is lost: freeing the key and
            // applying again writes every row.
            if (q->UpdatesPending()) {
                q->OnUpdateError = nullptr;
                Exec("delete from " + t + " where id = 3");
                q->ApplyUpdates();
                EXPECT_FALSE(q->UpdatesPending());
                EXPECT_EQ(Stored(t), written);
            }
            q->Close();
        }
    }
}

TEST_P(QueryUpdates, ANewRowChangedAgainIsStillInserted) {
    ForEachWriter([&](Writer, const std::string& t, db::TMSQuery& q) {
        AddRow(q, 9, nullptr, "Riga");
        q.Edit();
        q.FieldByName("name")->SetAsString("Gray");
        q.Post();
        EXPECT_EQ(q.UpdateStatus(), data::usInserted);
        // Both new and modified; still one insert when applied.
        EXPECT_TRUE(q.RowStatus().Contains(db::rsNew));
        EXPECT_TRUE(q.RowStatus().Contains(db::rsModified));

        // A row deleted before it was ever written needs no statement.
        Goto(q, 4);
        q.Edit();
        q.FieldByName("name")->SetAsString("Adamson");
        q.Post();
        EXPECT_EQ(q.UpdateStatus(), data::usModified);

        q.ApplyUpdates();
        auto expected = Original();
        expected[3] = "4|Adamson|Rome";
        expected.push_back("9|Gray|Riga");
        EXPECT_EQ(Stored(t), expected);
    });
}

// A row another user deleted meanwhile is a conflict: the Recordset writes
// the other rows, marks that one, and the handler hears its kind.
TEST_P(QueryUpdates, AConflictInTheBatchNamesItsRowAndSkipKeepsItPending) {
    const std::string t = Staff();
    db::TMSQuery* q = OpenCached(t, Writer::Recordset);
    AddRow(*q, 8, nullptr, "Graz");
    Goto(*q, 3);
    q->Edit();
    q->FieldByName("name")->SetAsString("Browne");
    q->Post();
    Exec("delete from " + t + " where id = 3");

    std::vector<db::TUpdateKind> kinds;
    q->OnUpdateError = [&](data::TDataSet*, data::EDatabaseError&, db::TUpdateKind kind, db::TUpdateAction& action) {
        kinds.push_back(kind);
        action = db::uaSkip;
    };
    q->ApplyUpdates();
    ASSERT_EQ(kinds.size(), 1u);
    EXPECT_EQ(kinds[0], db::ukModify);
    EXPECT_TRUE(q->UpdatesPending());
    EXPECT_EQ(
        Stored(t),
        (std::vector<std::string>{"1|Smith|Oslo", "2|Jones|Rome", "4|Adams|Rome", "5|Clark|Oslo", "8|<null>|Graz"}));
}

TEST_P(QueryUpdates, ARowInsertedAndDeletedBeforeTheApplyIsNeverWritten) {
    ForEachWriter([&](Writer, const std::string& t, db::TMSQuery& q) {
        AddRow(q, 9, nullptr, "Riga");
        q.Delete();
        EXPECT_FALSE(q.UpdatesPending());
        q.ApplyUpdates();
        EXPECT_EQ(Stored(t), Original());
    });
}

TEST_P(QueryUpdates, AStatementThatFindsNoRowFailsTheApply) {
    for (Writer writer : {Writer::UpdateSQL, Writer::DataUpdate}) {
        SCOPED_TRACE(WriterName(writer));
        const std::string t = Staff();
        db::TMSQuery* q = OpenCached(t, writer);
        Goto(*q, 2);
        q->Edit();
        q->FieldByName("name")->SetAsString("Jonas");
        q->Post();
        // Another user deletes the row meanwhile.
        Exec("delete from " + t + " where id = 2");
        EXPECT_THROW(q->ApplyUpdates(), data::EDatabaseError);
        EXPECT_TRUE(q->UpdatesPending());
        q->Close();
    }
}

TEST_P(QueryUpdates, AConnectionLostDuringTheApplyRollsBackAndKeepsTheRowsPending) {
    if (!IsPostgres()) GTEST_SKIP() << "needs a server that can end a session";
    const std::string t = Staff();
    db::TMSQuery* q = OpenCached(t, Writer::UpdateSQL);
    // The second row's statement ends its own session.
    updateSQL_->SetSQL(
        db::ukModify,
        Lines("update " + t + " set name = :name where id = :OLD_id and pg_terminate_backend(pg_backend_pid())"));
    AddRow(*q, 6, nullptr, "Kiev");
    Goto(*q, 2);
    q->Edit();
    q->FieldByName("name")->SetAsString("Jonas");
    q->Post();
    ExpectTheApplyFailsAndKeepsEverything(*q, t);
}

}  // namespace

namespace {

TEST_P(QueryUpdates, AConnectionLostBeforeTheBatchKeepsTheRowsPending) {
    if (!IsPostgres()) GTEST_SKIP() << "needs a server that can end a session";
    const std::string t = Staff();
    db::TMSQuery* q = OpenCached(t, Writer::Recordset);
    MakeChanges(*q);
    auto command = std::make_shared<ado::Command>();
    command->SetActiveConnection(connection->AdoConnection());
    command->SetCommandText(u"select pg_backend_pid()");
    const std::shared_ptr<ado::Recordset> rs = command->Execute();
    const int pid = rs->Fields()->Item(0)->Value().AsInteger();
    rs->Close();
    // Another session ends the one the query writes through.
    Elsewhere("select pg_terminate_backend(" + std::to_string(pid) + ")");

    ExpectTheApplyFailsAndKeepsEverything(*q, t);
}

}  // namespace

namespace {

// Statements made from the update description leave out its excluded
// fields, and refuse to guess a key it does not name.
TEST_P(QueryUpdates, TheDescriptionsExcludedFieldsAreNotWrittenAndItsKeyIsRequired) {
    const std::string t = Staff();
    db::TMSQuery* q = OpenCached(t, Writer::DataUpdate);
    q->DataUpdate().ExcludeFields().SetText("name");
    Goto(*q, 2);
    q->Edit();
    q->FieldByName("name")->SetAsString("Jonas");
    q->FieldByName("city")->SetAsString("Bern");
    q->Post();
    AddRow(*q, 6, "Hill", "Kiev");
    q->ApplyUpdates();
    auto expected = Original();
    expected[1] = "2|Jones|Bern";
    expected.push_back("6|<null>|Kiev");
    EXPECT_EQ(Stored(t), expected);

    q->DataUpdate().KeyFields().Clear();
    Goto(*q, 3);
    q->Edit();
    q->FieldByName("city")->SetAsString("Pisa");
    q->Post();
    EXPECT_EQ(dbtest::MessageOf<data::EDatabaseError>([&] { q->ApplyUpdates(); }),
              "DataUpdate 没有 KeyFields，不能生成更新语句");
    EXPECT_TRUE(q->UpdatesPending());
    EXPECT_EQ(Stored(t), expected);
}

}  // namespace
