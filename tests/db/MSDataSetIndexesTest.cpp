// Index definitions from the provider's index schema, and the recordset
// events the dataset publishes, on every database of the fixture.
#include "DataSetFixture.h"

#include "platform/ado/Connection.h"
#include "platform/ado/Fields.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/IndexDefs.h"

namespace {

using dbtest::Backend;
using dbtest::DataSetTest;
using dbtest::MessageOf;

class DataSetIndexes : public DataSetTest {
protected:
    //! An order-lines table: a two-column primary key, a unique index, a
    //! plain index, one over a column in descending order and one with a
    //! descending and an ascending column.
    std::string OrderLines() {
        // Table gives each test its own table, and the index names are derived from it, such as
        // the table name followed by _code.
        const std::string t = Table("ds_lines");
        Exec("create table " + t +
             " (order_id integer not null, line_no integer not null, code varchar(10), qty integer, "
             "primary key (order_id, line_no))");
        Exec("create unique index " + t + "_code on " + t + " (code)");
        Exec("create index " + t + "_qty on " + t + " (qty, order_id)");
        Exec("create index " + t + "_desc on " + t + " (line_no desc)");
        Exec("create index " + t + "_mixed on " + t + " (code desc, qty)");
        Exec("insert into " + t + " values (1, 1, 'A', 5)");
        return t;
    }

    // With cmdTable the command text is the bare table name; the second test shows that only this
    // command type gets index definitions.
    db::TCustomMSDataSet* TableDataSet(const std::string& table) {
        auto* ds = NewDataSet(table);
        ds->SetCommandType(db::cmdTable);
        return ds;
    }

    // fields and descFields are semicolon-joined column lists, such as order_id;line_no.
    struct Def {
        std::string fields;
        data::TIndexOptions options;
        std::string descFields;
    };
    static std::map<std::string, Def> Defs(data::TDataSet& ds) {
        // Update refreshes the definitions from the provider, and it neither throws nor opens the
        // dataset when the table is unknown, as the second test checks.
        ds.IndexDefs().Update();
        std::map<std::string, Def> defs;
        for (int i = 0; i < ds.IndexDefs().Count(); ++i) {
            const data::TIndexDef* d = ds.IndexDefs().Items(i);
            defs[d->Name()] = Def{d->Fields(), d->Options(), d->DescFields()};
        }
        return defs;
    }
};

INSTANTIATE_TEST_SUITE_P(Databases, DataSetIndexes, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         dbtest::BackendName);

TEST_P(DataSetIndexes, TableCommandsGetTheTablesIndexes) {
    const std::string t = OrderLines();
    auto* ds = TableDataSet(t);
    ds->Open();
    const auto defs = Defs(*ds);

    // The primary key's index name varies by backend, so it is found by its ixPrimary option
    // instead of by name.
    const Def* primary = nullptr;
    for (const auto& [name, def] : defs)
        if (def.options.Contains(data::ixPrimary)) primary = &def;
    ASSERT_NE(primary, nullptr) << "the primary key is an index definition";
    EXPECT_EQ(primary->fields, "order_id;line_no");
    EXPECT_TRUE(primary->options.Contains(data::ixUnique));

    ASSERT_EQ(defs.count(t + "_code"), 1u);
    EXPECT_EQ(defs.at(t + "_code").fields, "code");
    EXPECT_EQ(defs.at(t + "_code").options, data::TIndexOptions({data::ixUnique}));

    ASSERT_EQ(defs.count(t + "_qty"), 1u);
    EXPECT_EQ(defs.at(t + "_qty").fields, "qty;order_id");
    EXPECT_TRUE(defs.at(t + "_qty").options.Empty()) << "a maintained, non-unique index has no options";

    // Neither driver reports a column's order through SQLStatistics; it
    // comes from the data source's catalogue.
    ASSERT_EQ(defs.count(t + "_desc"), 1u);
    EXPECT_EQ(defs.at(t + "_desc").fields, "line_no");
    // line_no is the index's only column and it is descending, so the index gets ixDescending and
    // descFields names it.
    EXPECT_EQ(defs.at(t + "_desc").options, data::TIndexOptions({data::ixDescending}));
    EXPECT_EQ(defs.at(t + "_desc").descFields, "line_no");

    ASSERT_EQ(defs.count(t + "_mixed"), 1u);
    EXPECT_EQ(defs.at(t + "_mixed").fields, "code;qty");
    EXPECT_TRUE(defs.at(t + "_mixed").options.Empty()) << "an ascending column: not a descending index";
    // With code desc and qty, descFields lists only code, and the one ascending column is enough
    // to withhold ixDescending.
    EXPECT_EQ(defs.at(t + "_mixed").descFields, "code");
    EXPECT_TRUE(defs.at(t + "_qty").descFields.empty());
    EXPECT_TRUE(primary->descFields.empty());
    // The primary key plus the four created indexes gives five definitions and no more.
    EXPECT_EQ(defs.size(), 5u);
}

TEST_P(DataSetIndexes, OtherCommandsAndUnknownTablesGetNoIndexes) {
    const std::string t = OrderLines();
    // A select over the indexed table gets no definitions, and neither does a table without
    // indexes.
    auto* text = NewDataSet("select * from " + t);
    text->Open();
    EXPECT_TRUE(Defs(*text).empty());

    const std::string bare = Table("ds_bare");
    Exec("create table " + bare + " (a integer, b varchar(5))");
    auto* plain = TableDataSet(bare);
    plain->Open();
    EXPECT_TRUE(Defs(*plain).empty());

    auto* unknown = TableDataSet("no_such_table_here");
    EXPECT_NO_THROW(EXPECT_TRUE(Defs(*unknown).empty()));
    EXPECT_FALSE(unknown->Active());
}

TEST_P(DataSetIndexes, OpenSchemaListsIndexRowsWithAdosColumnNames) {
    const std::string t = OrderLines();
    // ADO orders the adSchemaIndexes restrictions as catalog, schema, index name, type and table
    // name; empty Variants leave a restriction open, so this selects one index of t.
    auto rows = connection->AdoConnection()->OpenSchema(
        ado::adSchemaIndexes,
        core::VarArrayOf(
            {core::Variant(), core::Variant(), core::Variant(t + "_qty"), core::Variant(), core::Variant(t)}));
    std::vector<std::string> seen;
    // There is one row per index column: qty at position 1 and order_id at 2, neither unique nor
    // primary, auto-updated and ascending; VarToStr renders the booleans as True and False.
    for (; !rows->EndOfFile(); rows->MoveNext()) {
        auto value = [&](const char16_t* name) { return rows->Fields()->Item(core::WideString(name))->Value(); };
        seen.push_back(core::VarToStr(value(u"TABLE_NAME")) + " " + core::VarToStr(value(u"INDEX_NAME")) + " " +
                       core::VarToStr(value(u"ORDINAL_POSITION")) + " " + core::VarToStr(value(u"COLUMN_NAME")) + " " +
                       core::VarToStr(value(u"UNIQUE")) + " " + core::VarToStr(value(u"PRIMARY_KEY")) + " " +
                       core::VarToStr(value(u"AUTO_UPDATE")) + " " + core::VarToStr(value(u"COLLATION")));
    }
    // COLLATION: 1 ascending, 2 descending.
    EXPECT_EQ(seen,
              (std::vector<std::string>{t + " " + t + "_qty 1 qty False False True 1",
                                        t + " " + t + "_qty 2 order_id False False True 1"}));
    rows = connection->AdoConnection()->OpenSchema(
        ado::adSchemaIndexes,
        core::VarArrayOf(
            {core::Variant(), core::Variant(), core::Variant(t + "_mixed"), core::Variant(), core::Variant(t)}));
    seen.clear();
    for (; !rows->EndOfFile(); rows->MoveNext())
        seen.push_back(core::VarToStr(rows->Fields()->Item(u"COLUMN_NAME")->Value()) + " " +
                       core::VarToStr(rows->Fields()->Item(u"COLLATION")->Value()));
    // For the mixed index, code comes back with collation 2 and qty with 1, matching the desc and
    // asc columns it was created with.
    EXPECT_EQ(seen, (std::vector<std::string>{"code 2", "qty 1"}));

    EXPECT_THROW(connection->AdoConnection()->OpenSchema(4), core::EOleException) << "a schema the provider lacks";
}

// This empty subclass gives the event tests their own suite over the fixture's People table.
class DataSetEvents : public DataSetTest {};

INSTANTIATE_TEST_SUITE_P(Databases, DataSetEvents, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         dbtest::BackendName);

TEST_P(DataSetEvents, HandlersHearTheRecordsetWhileOpen) {
    const std::string t = People();
    auto* ds = NewDataSet("select id, name from " + t + " order by id");
    std::vector<db::TEventReason> moves;
    int fetchCompletes = 0;
    ds->OnWillMove = [&](db::TCustomMSDataSet* sender, db::TEventReason reason, db::TEventStatus& status) {
        EXPECT_EQ(sender, ds);
        EXPECT_TRUE(status == db::esOK || status == db::esCantDeny);
        moves.push_back(reason);
    };
    ds->OnFetchComplete = [&](db::TCustomMSDataSet*, const ado::Error* error, db::TEventStatus&) {
        EXPECT_EQ(error, nullptr);
        ++fetchCompletes;
    };
    ds->Open();
    // A positive cookie means the dataset was advised as the recordset's event sink when it
    // opened.
    EXPECT_GT(ds->EventsCookie(), 0);
    EXPECT_EQ(fetchCompletes, 1);
    // Moves made while opening are dropped, so only the MoveLast below is counted.
    moves.clear();
    ds->Recordset()->MoveLast();
    EXPECT_EQ(moves, (std::vector<db::TEventReason>{db::erMoveLast}));

    // Cancelling reaches ADO as adStatusCancel: the move is refused.
    ds->OnWillMove = [](db::TCustomMSDataSet*, db::TEventReason, db::TEventStatus& status) { status = db::esCancel; };
    try {
        ds->Recordset()->MoveFirst();
        ADD_FAILURE() << "a cancelled move went ahead";
    } catch (const core::EOleException& e) {
        EXPECT_EQ(e.ErrorCode(), ado::adErrOperationCancelled);
    }

    // A handler that raises does not reach ADO, and the dataset goes on.
    ds->OnWillMove = [](db::TCustomMSDataSet*, db::TEventReason, db::TEventStatus&) {
        throw data::EDatabaseError("handler failed");
    };
    // First and Next still move, to ids 1 and 2, even though the handler throws on each move.
    EXPECT_NO_THROW(ds->First());
    EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 1);
    ds->Next();
    EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 2);

    // Closed, the dataset is no longer the sink of a Recordset kept elsewhere.
    const auto kept = ds->Recordset();
    ds->Close();
    EXPECT_EQ(ds->EventsCookie(), 0);
    moves.clear();
    ds->OnWillMove = [&](db::TCustomMSDataSet*, db::TEventReason reason, db::TEventStatus&) {
        moves.push_back(reason);
    };
    ASSERT_EQ(kept->State(), ado::adStateOpen);
    kept->MoveLast();
    kept->MoveFirst();
    EXPECT_TRUE(moves.empty());
}

TEST_P(DataSetEvents, WithoutHandlersTheDatasetIsNoSink) {
    const std::string t = People();
    auto* ds = NewDataSet(t);
    ds->SetCommandType(db::cmdTableDirect);
    ds->SetCursorLocation(db::clUseServer);
    ds->Open();
    // With no handler assigned, even a server-side TableDirect cursor opens, and no sink is
    // advised, so the cookie stays 0.
    EXPECT_EQ(ds->EventsCookie(), 0);
    ds->Close();

    ds->OnMoveComplete = [](db::TCustomMSDataSet*, db::TEventReason, const ado::Error*, db::TEventStatus&) {};
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] { ds->Open(); }),
              "Events are not supported with server side TableDirect cursors");
    EXPECT_FALSE(ds->Active());
    ds->SetCursorLocation(db::clUseClient);
    ds->Open();
    // Switching to a client cursor lets the same dataset open with its handler, and it is advised.
    EXPECT_GT(ds->EventsCookie(), 0);
}

// The sink's answers to ADO: statuses and reasons converted both ways,
// unwanted notifications refused.
TEST_P(DataSetEvents, SinkConvertsStatusesAndReasons) {
    const std::string t = People();
    auto* ds = NewDataSet("select id from " + t);
    int status = ado::adStatusOK;
    EXPECT_EQ(ds->WillChangeRecord(ado::adRsnUpdate, 1, status, nullptr), ado::S_OK);
    // Called directly as the sink, the method returns S_OK even without a handler, and reports the
    // refusal only through status.
    EXPECT_EQ(status, ado::adStatusUnwantedEvent) << "no handler: ADO is asked to stop";

    db::TEventReason heard = db::erAddNew;
    ds->OnWillChangeRecord = [&](db::TCustomMSDataSet*, db::TEventReason reason, int count, db::TEventStatus& s) {
        heard = reason;
        EXPECT_EQ(count, 3);
        EXPECT_EQ(s, db::esCantDeny);
        s = db::esCancel;
    };
    status = ado::adStatusCantDeny;
    EXPECT_EQ(ds->WillChangeRecord(ado::adRsnUndoDelete, 3, status, nullptr), ado::S_OK);
    EXPECT_EQ(heard, db::erUndoDelete);
    // adStatusCantDeny arrives as esCantDeny, the handler's esCancel goes back as adStatusCancel,
    // and adRsnUndoDelete maps to erUndoDelete.
    EXPECT_EQ(status, ado::adStatusCancel);

    // FetchProgress is refused only when neither fetch event has a handler.
    status = ado::adStatusOK;
    ds->OnFetchComplete = [](db::TCustomMSDataSet*, const ado::Error*, db::TEventStatus&) {};
    EXPECT_EQ(ds->FetchProgress(10, 100, status, nullptr), ado::S_OK);
    EXPECT_EQ(status, ado::adStatusOK);
    ds->OnFetchComplete = nullptr;
    // status still holds adStatusOK from the call above; with no fetch handler left, it is
    // overwritten with adStatusUnwantedEvent.
    EXPECT_EQ(ds->FetchProgress(10, 100, status, nullptr), ado::S_OK);
    EXPECT_EQ(status, ado::adStatusUnwantedEvent);

    bool moreData = false;
    ds->OnEndOfRecordset = [](db::TCustomMSDataSet*, bool& more, db::TEventStatus&) { more = true; };
    status = ado::adStatusOK;
    ds->EndOfRecordset(moreData, status, nullptr);
    EXPECT_TRUE(moreData) << "the handler's flag reaches ADO";

    ds->OnWillMove = [](db::TCustomMSDataSet*, db::TEventReason, db::TEventStatus&) {
        throw data::EDatabaseError("handler failed");
    };
    status = ado::adStatusOK;
    // A throwing handler makes the sink return E_UNEXPECTED instead of letting the exception pass
    // on.
    EXPECT_EQ(ds->WillMove(ado::adRsnMoveNext, status, nullptr), ado::E_UNEXPECTED);
}

}  // namespace
