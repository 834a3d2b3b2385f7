// The query components: TMSQuery bound to a TMSDatabase by name on SQLite
// and PostgreSQL, its parameter rules, ExecSQL, cached updates, and the
// update objects moving between datasets.
#include "db/MSDataSets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "DataSetFixture.h"
#include "DbTestSupport.h"
#include "TestEnv.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DataLinks.h"
#include "platform/data/DatabaseError.h"

namespace {

using dbtest::Backend;
using dbtest::MessageOf;

// Parameter names in collection order, as UTF-8.
std::vector<std::string> ParamNames(const db::TMSQuery& query) {
    std::vector<std::string> names;
    for (int i = 0; i < query.Params()->Count(); ++i)
        names.push_back(core::WideToUtf8(query.Params()->Items(i)->Name()));
    return names;
}

// Splits text into a string list for the whole-list SetSQL.
core::TStringList Lines(const std::string& text) {
    core::TStringList list;
    list.SetText(text);
    return list;
}

// A TMSDatabase named kDatabase reaching the test's database through a
// data-link file, and a table of the test's own.
class QueryTest : public ::testing::TestWithParam<Backend> {
protected:
    // Queries find the database by this name, not by a pointer.
    static constexpr const char* kDatabase = "QueryDb";

    void SetUp() override {
        std::string connectionString;
        if (GetParam() == Backend::PostgreSQL) {
            TARVO_REQUIRE_POSTGRES(dsn);
            // The PostgreSQL case reaches its server through MSDASQL with the dsn obtained above.
            connectionString = "Provider=MSDASQL;" + dsn;
        } else {
            connectionString = dbtest::SqliteConnectionString(dir_.File("query.db"));
        }
        // Both backends go through a data-link file, and the database receives only its path as
        // FILE NAME.
        const std::string udl = dbtest::WriteUdl(dir_.File("query.udl"), connectionString);
        database = std::make_unique<db::TMSDatabase>(nullptr);
        database->SetDatabaseName(kDatabase);
        database->Params().SetText("FILE NAME=" + udl);

        // The process id in the table name keeps concurrent runs from sharing one table.
        table = "q_people_" + std::to_string(::getpid());
        Run("drop table if exists " + table);
        Run("create table " + table + " (id integer primary key, name varchar(20), city varchar(20))");
        Run("insert into " + table + " values (1, 'Smith', 'Oslo')");
        Run("insert into " + table + " values (2, 'Jones', 'Rome')");
        Run("insert into " + table + " values (3, 'Brown', 'Oslo')");
    }

    void TearDown() override {
        // Without a database there is nothing to drop, and a failing drop is swallowed so teardown
        // never hides the test's own result.
        if (database) {
            try {
                Run("drop table if exists " + table);
            } catch (const std::exception&) {}
        }
    }

    //! Runs a statement through a query of its own (setup and checks).
    int Run(const std::string& sql) {
        // A fresh query per statement, bound by name like the queries under test.
        db::TMSQuery query(nullptr);
        query.SetDatabaseName(kDatabase);
        query.SQL()->SetText(sql);
        return query.ExecSQL();
    }

    //! The single value a select returns.
    std::string Scalar(const std::string& sql) {
        db::TMSQuery query(nullptr);
        query.SetDatabaseName(kDatabase);
        query.SQL()->SetText(sql);
        query.Open();
        // The first column of the first row, as text.
        return query.Fields()[0]->AsString();
    }

    dbtest::ScratchDir dir_;
    std::unique_ptr<db::TMSDatabase> database;
    std::string table;
};

INSTANTIATE_TEST_SUITE_P(Databases, QueryTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         dbtest::BackendName);

TEST_P(QueryTest, ExecSQLRunsWithParametersAndCountsRows) {
    db::TMSQuery query(nullptr);
    query.SetName("qry");
    query.SetDatabaseName(kDatabase);
    query.SQL()->SetText("update " + table + " set name = :name where city = :city");
    // Parameters appear as soon as the text is set, in marker order.
    ASSERT_EQ(ParamNames(query), (std::vector<std::string>{"name", "city"}));
    query.Params()->GetByName(u"name")->SetValue("Moved");
    query.Params()->GetByName(u"city")->SetValue("Oslo");
    // Both Oslo rows change; ExecSQL returns the count and RowsAffected keeps it.
    EXPECT_EQ(query.ExecSQL(), 2);
    EXPECT_EQ(query.RowsAffected(), 2);
    EXPECT_FALSE(query.Active()) << "ExecSQL does not open";
    EXPECT_FALSE(database->Connected()) << "the database does not keep idle connections";
    EXPECT_EQ(Scalar("select count(*) from " + table + " where name = 'Moved'"), "2");

    query.SQL()->SetText("delete from " + table + " where id = 99");
    // No matching row gives 0 from both.
    EXPECT_EQ(query.ExecSQL(), 0);
    EXPECT_EQ(query.RowsAffected(), 0);
}

TEST_P(QueryTest, ExecSQLTakesParameterValuesFromTheMasterRow) {
    db::TMSQuery master(nullptr);
    master.SetDatabaseName(kDatabase);
    master.SQL()->SetText("select id, city from " + table + " order by id");
    master.Open();
    // Now on the row with id 2.
    master.Next();  // id 2
    data::TDataSource source(nullptr);
    source.SetDataSet(&master);

    db::TMSQuery detail(nullptr);
    detail.SetDatabaseName(kDatabase);
    detail.SQL()->SetText("update " + table + " set name = 'Linked' where id = :id");
    detail.SetDataSource(&source);
    // The detail's :id gets no value of its own; it comes from the master's current row, and
    // MasterFields records the linked field.
    EXPECT_EQ(detail.ExecSQL(), 1);
    EXPECT_EQ(detail.MasterFields(), "id");
    EXPECT_EQ(Scalar("select id from " + table + " where name = 'Linked'"), "2");
}

TEST_P(QueryTest, ParametersFromSqlTextComeFromTheCommandsOwnParsing) {
    const std::string text = "select name from " + table + " where id = :id and name<>:other";
    db::TMSQuery query(nullptr);
    query.SetDatabaseName(kDatabase);

    // The whole-list setter only sees blank-separated tokens: "name<>:other" is not one.
    query.SetSQL(Lines(text));
    // Only ':id' is found, and it is left untyped.
    EXPECT_EQ(ParamNames(query), (std::vector<std::string>{"id"}));
    EXPECT_EQ(query.Params()->Items(0)->DataType(), data::ftUnknown);

    // Through the list's text the command finds every marker.
    query.SQL()->Clear();
    // Text set through SQL() is parsed by the command, which also finds ':other' right after '<>'.
    query.SQL()->SetText(text);
    ASSERT_EQ(ParamNames(query), (std::vector<std::string>{"id", "other"}));
    query.Params()->GetByName(u"id")->SetValue(2);
    query.Params()->GetByName(u"other")->SetValue("Smith");
    // Id 2 is Jones, whose name differs from Smith, so one row comes back.
    query.Open();
    EXPECT_EQ(query.FieldByName("name")->AsString(), "Jones");
}

TEST_P(QueryTest, ChangingTheTextClosesTheQuery) {
    db::TMSQuery query(nullptr);
    query.SetDatabaseName(kDatabase);
    query.SQL()->SetText("select name from " + table + " order by id");
    query.Open();
    ASSERT_TRUE(query.Active());
    // Adding a line to an open query's SQL closes it; the command text joins lines with CRLF and
    // ends with one.
    query.SQL()->Add("desc");
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(query.CommandText(), core::Utf8ToWide("select name from " + table + " order by id\r\ndesc\r\n"));
    query.Open();
    // The descending order puts Brown, id 3, first.
    EXPECT_EQ(query.FieldByName("name")->AsString(), "Brown");
}

TEST_P(QueryTest, CachedUpdatesSwitchesTheLockTypeAndIsRefusedWhileOpen) {
    db::TMSQuery query(nullptr);
    query.SetName("qry");
    query.SetDatabaseName(kDatabase);
    // Cached updates go with the batch-optimistic lock type, and turning them off switches to
    // optimistic.
    EXPECT_TRUE(query.CachedUpdates());
    EXPECT_EQ(query.LockType(), db::ltBatchOptimistic);
    query.SetCachedUpdates(false);
    EXPECT_EQ(query.LockType(), db::ltOptimistic);
    query.SetCachedUpdates(true);
    EXPECT_EQ(query.LockType(), db::ltBatchOptimistic);

    query.SQL()->SetText("select * from " + table);
    query.Open();
    // While open, the switch throws and nothing changes: flag, lock type and open state all stay.
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] { query.SetCachedUpdates(false); }),
              "qry: Cannot perform this operation on an open dataset");
    EXPECT_TRUE(query.CachedUpdates());
    EXPECT_EQ(query.LockType(), db::ltBatchOptimistic);
    EXPECT_TRUE(query.Active());
}

TEST_P(QueryTest, DatabaseNameBindsIgnoringLetterCase) {
    db::TMSQuery query(nullptr);
    query.SetDatabaseName("QUERYDB");
    // The database and the connection are one object.
    EXPECT_EQ(query.Database(), database.get());
    EXPECT_EQ(query.Connection(), database.get());
    query.SQL()->SetText("select count(*) from " + table);
    query.Open();
    EXPECT_EQ(query.Fields()[0]->AsString(), "3");
    query.Close();

    // An unknown name is no error; the query just has no connection.
    query.SetDatabaseName("NoSuchDb");
    EXPECT_EQ(query.DatabaseName(), "NoSuchDb");
    EXPECT_EQ(query.Database(), nullptr);
    EXPECT_EQ(query.Connection(), nullptr);
    // With no connection, ExecSQL fails with this message, which has no name prefix.
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] { query.ExecSQL(); }), "链接信息丢失");

    // Owned by a database, a query takes its name.
    auto* owned = new db::TMSQuery(database.get());
    // An owned query takes the database's name at creation.
    EXPECT_EQ(owned->DatabaseName(), kDatabase);
    EXPECT_EQ(owned->Database(), database.get());

    // Renaming the database carries the datasets bound to it along.
    query.SetDatabaseName("querydb");
    database->SetDatabaseName("RenamedDb");
    EXPECT_EQ(query.DatabaseName(), "RenamedDb");
    EXPECT_EQ(owned->DatabaseName(), "RenamedDb");
    EXPECT_EQ(query.Database(), database.get());

    database.reset();
    EXPECT_EQ(query.Database(), nullptr) << "a destroyed database is forgotten";
    EXPECT_EQ(query.Connection(), nullptr);
}

TEST_P(QueryTest, EmptyTextRaisesTheMissingSqlError) {
    db::TMSQuery query(nullptr);
    query.SetName("qry");
    query.SetDatabaseName(kDatabase);
    // The command calls its text property "SQL", and both ExecSQL and Open report the missing text
    // under that name.
    EXPECT_EQ(query.Command()->CommandTextName(), "SQL");
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] { query.ExecSQL(); }), "qry: 缺少 SQL 属性");
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] { query.Open(); }), "qry: 缺少 SQL 属性");
    EXPECT_FALSE(query.Active());
}

// ---- without a database ------------------------------------------------------------------

TEST(MSQuery, Defaults) {
    db::TMSQuery query(nullptr);
    // A new query caches updates, is live, checks parameters and is bound to nothing.
    EXPECT_TRUE(query.CachedUpdates());
    EXPECT_EQ(query.LockType(), db::ltBatchOptimistic);
    EXPECT_TRUE(query.RequestLive());
    EXPECT_TRUE(query.ParamCheck());
    EXPECT_EQ(query.Database(), nullptr);
    EXPECT_EQ(query.UpdateObject(), nullptr);
    EXPECT_EQ(query.RowsAffected(), 0);
    EXPECT_EQ(query.SQL()->Count(), 0);
}

TEST(MSQuery, WholeListAssignmentNamesParametersFromColonTokens) {
    struct Case {
        std::string text;
        std::vector<std::string> names;
    };
    // Names come from blank-separated tokens that start with ':', with the colon removed and
    // anything glued after kept, so ':id,' gives "id,". ':a' glued to '=' is no token, a tab
    // inside a line stays in the name ("a\tx") while the tab ending a line does not, and a quoted
    // ':quoted' does not start with ':'.
    const std::vector<Case> cases = {
        {"select * from t where a = :a and b = :b", {"a", "b"}},
        {"select * from t where a = :id, b = :id", {"id,", "id"}},
        {"select * from t where a=:a", {}},
        {"select :a\r\n  :b\t\r\nfrom t", {"a", "b"}},
        {"select :a\tx from t", {"a\tx"}},
        {"select ':quoted' from t", {}},
        {"", {}},
    };
    db::TMSQuery query(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The update description is filled again before each case to show that every whole-list
        // assignment clears it.
        query.DataUpdate().ModifySQL().SetText("update t set a = :a");
        query.DataUpdate().KeyFields().SetText("id");
        query.DataUpdate().SetTableName("t");
        query.SetSQL(Lines(c.text));
        EXPECT_EQ(ParamNames(query), c.names);
        // The SQL list gets the text unchanged.
        EXPECT_EQ(query.SQL()->Text(), Lines(c.text).Text());
        EXPECT_EQ(query.DataUpdate().ModifySQL().Count(), 0) << "the update description is cleared";
        EXPECT_EQ(query.DataUpdate().KeyFields().Count(), 0);
        EXPECT_EQ(query.DataUpdate().TableName(), "t") << "only the lists";
    }
}

TEST(MSUpdateSQL, ListsThroughOneIndexedAccessorAndCopyingSetters) {
    db::TMSUpdateSQL update(nullptr);
    // SQL(kind) returns the very list the named accessor returns.
    EXPECT_EQ(&update.SQL(db::ukModify), &update.ModifySQL());
    EXPECT_EQ(&update.SQL(db::ukInsert), &update.InsertSQL());
    EXPECT_EQ(&update.SQL(db::ukDelete), &update.DeleteSQL());
    core::TStringList source;
    source.SetText("delete from t where id = :old_id");
    // SetSQL copies the list, so changing the source afterwards leaves the stored text alone.
    update.SetSQL(db::ukDelete, source);
    source.SetText("changed afterwards");
    EXPECT_EQ(update.DeleteSQL().Text(), "delete from t where id = :old_id\r\n");
    EXPECT_EQ(update.ModifySQL().Count(), 0);

    db::TMSDataUpdate dataUpdate;
    EXPECT_FALSE(dataUpdate.Active());
    // The data update's setter copies in the same way.
    dataUpdate.SetInsertSQL(source);
    source.SetText("again");
    EXPECT_EQ(dataUpdate.InsertSQL().Text(), "changed afterwards\r\n");
}

TEST(MSUpdateSQL, QueryOfAKindFollowsItsList) {
    // Registered by name so the update object's queries find it through the dataset.
    db::TMSDatabase database(nullptr);
    database.SetDatabaseName("UpdateDb");
    db::TMSQuery dataSet(nullptr);
    dataSet.SetDatabaseName("UpdateDb");
    db::TMSUpdateSQL update(nullptr);
    update.ModifySQL().SetText("update t set a = :a where id = :old_id");
    dataSet.SetUpdateObject(&update);

    // Query(kind) is created on first call, owned by the update object, bound to the dataset's
    // database, with that kind's list as its text.
    db::TMSQuery* modify = update.Query(db::ukModify);
    EXPECT_EQ(update.Query(db::ukModify), modify) << "created once";
    EXPECT_EQ(modify->Owner(), &update);
    EXPECT_EQ(modify->Database(), &database);
    EXPECT_EQ(modify->SQL()->Text(), "update t set a = :a where id = :old_id\r\n");
    EXPECT_EQ(ParamNames(*modify), (std::vector<std::string>{"a", "old_id"}));

    // Editing the list later updates the query's text and its parameters.
    update.ModifySQL().SetText("update t set b = :b");
    EXPECT_EQ(modify->SQL()->Text(), "update t set b = :b\r\n");
    EXPECT_EQ(ParamNames(*modify), (std::vector<std::string>{"b"}));
    update.InsertSQL().SetText("insert into t values (:x)");
    EXPECT_EQ(modify->SQL()->Text(), "update t set b = :b\r\n") << "another kind's list";
}

TEST(MSUpdateSQL, MovingBetweenDataSetsAndLettingGo) {
    db::TMSQuery first(nullptr);
    db::TMSQuery second(nullptr);
    // On the heap because TComponent::Free ends it below.
    auto* update = new db::TMSUpdateSQL(nullptr);

    first.SetUpdateObject(update);
    EXPECT_EQ(update->DataSet(), &first);
    // Giving it to a second dataset takes it from the first.
    second.SetUpdateObject(update);
    EXPECT_EQ(first.UpdateObject(), nullptr) << "moved";
    EXPECT_EQ(second.UpdateObject(), update);
    EXPECT_EQ(update->DataSet(), &second);

    second.SetUpdateObject(nullptr);
    EXPECT_EQ(update->DataSet(), nullptr);
    second.SetUpdateObject(update);
    // Freeing the update object clears the dataset's reference to it.
    core::TComponent::Free(update);
    EXPECT_EQ(second.UpdateObject(), nullptr) << "a freed update object is forgotten";
}

TEST(MSUpdateSQL, OwnedTagMakesTheDataSetFreeIt) {
    // The holder owns every update object here, so its component count shows which are still
    // alive.
    core::TComponent holder(nullptr);
    auto countOwned = [&] { return holder.ComponentCount(); };

    // Detaching an owned update object frees it.
    db::TMSQuery dataSet(nullptr);
    auto* owned = new db::TMSUpdateSQL(&holder);
    // The tag marks it as owned by the dataset that holds it.
    owned->SetTag(db::OwnedUpdateObjectTag);
    dataSet.SetUpdateObject(owned);
    dataSet.SetUpdateObject(nullptr);
    EXPECT_EQ(countOwned(), 0);

    // So does destroying the dataset on its own.
    {
        db::TMSQuery alone(nullptr);
        auto* tagged = new db::TMSUpdateSQL(&holder);
        tagged->SetTag(db::OwnedUpdateObjectTag);
        alone.SetUpdateObject(tagged);
        EXPECT_EQ(countOwned(), 1);
    }
    EXPECT_EQ(countOwned(), 0);

    // An untagged one survives and is detached.
    auto* plain = new db::TMSUpdateSQL(&holder);
    {
        db::TMSQuery alone(nullptr);
        alone.SetUpdateObject(plain);
    }
    EXPECT_EQ(countOwned(), 1);
    EXPECT_EQ(plain->DataSet(), nullptr);

    // Destroyed together with its owner, the dataset leaves it alone.
    auto* tagged = new db::TMSUpdateSQL(&holder);
    tagged->SetTag(db::OwnedUpdateObjectTag);
    {
        // The form owns the query, so freeing the form destroys the query as well, and the tagged
        // update object survives.
        auto form = std::make_unique<core::TComponent>(nullptr);
        auto* onForm = new db::TMSQuery(form.get());
        onForm->SetUpdateObject(tagged);
        core::TComponent::Free(form.release());
    }
    EXPECT_EQ(countOwned(), 2);
    EXPECT_EQ(tagged->DataSet(), nullptr);

    // Handing an owned one to another dataset would free it: refused.
    db::TMSQuery first(nullptr);
    db::TMSQuery second(nullptr);
    second.SetName("second");
    // The first dataset holds the tagged one; the second is refused, and nothing changes on either
    // side.
    first.SetUpdateObject(tagged);
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] { second.SetUpdateObject(tagged); }),
              "second: 更新对象属于另一个数据集，不能移动");
    EXPECT_EQ(first.UpdateObject(), tagged);
    EXPECT_EQ(second.UpdateObject(), nullptr);
    EXPECT_EQ(tagged->DataSet(), &first);
}

}  // namespace
