// The forward-only Recordset a Command returns: reading, its refusals, the
// description of its fields, and the results of a batch one after another.
#include "DatabaseBackends.h"
#include "EventRecorder.h"

#include "platform/ado/Command.h"
#include "platform/ado/Recordset.h"

#include <gtest/gtest.h>

namespace {

using namespace ado;
using adotest::Backend;
using adotest::Raised;
using core::Variant;
using core::WideString;

class RecordsetForward : public adotest::BackendTest {
protected:
    std::string Numbers() {
        const std::string t = Table("rs_numbers");
        Run("create table " + t + " (id integer not null, word varchar(20))");
        Run("insert into " + t + " values (1, 'one'), (2, 'two'), (3, null)");
        return t;
    }
};
INSTANTIATE_TEST_SUITE_P(Databases, RecordsetForward, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         adotest::BackendName);

TEST_P(RecordsetForward, ReadsForwardToTheEnd) {
    auto rs = Run("select id, word from " + Numbers() + " order by id");
    ASSERT_EQ(rs->State(), adStateOpen);
    EXPECT_FALSE(rs->BOF());
    auto id = rs->Fields()->Item(u"id");
    auto word = rs->Fields()->Item(1);
    std::vector<std::pair<int, Variant>> rows;
    while (!rs->EndOfFile()) {
        // Fields may be read in any order and more than once.
        const Variant w = word->Value();
        rows.emplace_back(id->Value().AsInteger(), word->Value());
        EXPECT_TRUE(core::VarSameValue(w, rows.back().second));
        rs->MoveNext();
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].first, 1);
    EXPECT_EQ(rows[1].second.AsWideString(), u"two");
    EXPECT_TRUE(rows[2].second.IsNull());

    EXPECT_TRUE(rs->EndOfFile());
    EXPECT_FALSE(rs->BOF());
    const auto e = Raised([&] { rs->MoveNext(); });
    EXPECT_EQ(e.ErrorCode(), adErrNoCurrentRecord);
    EXPECT_EQ(e.Message(),
              "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a "
              "current record.");
    EXPECT_EQ(Raised([&] { id->Value(); }).ErrorCode(), adErrNoCurrentRecord);
}

TEST_P(RecordsetForward, IsForwardOnlyAndSaysSo) {
    auto rs = Run("select id from " + Numbers() + " order by id");
    EXPECT_EQ(rs->CursorType(), adOpenForwardOnly);
    EXPECT_EQ(rs->LockType(), adLockReadOnly);
    EXPECT_EQ(rs->CursorLocation(), adUseServer);
    EXPECT_EQ(rs->RecordCount(), -1);
    EXPECT_EQ(rs->AbsolutePosition(), adPosUnknown);
    for (int option : {adMovePrevious, adBookmark, adApproxPosition, adAddNew, adUpdate, adDelete, adResync, adFind,
                       adIndex, adSeek, adHoldRecords, adUpdateBatch})
        EXPECT_FALSE(rs->Supports(option)) << option;

    rs->MoveFirst();  // still on the first row: nothing to restart
    EXPECT_EQ(rs->Fields()->Item(0)->Value().AsInteger(), 1);
    for (const auto& backward : std::initializer_list<std::function<void()>>{
             [&] { rs->MovePrevious(); }, [&] { rs->MoveLast(); }, [&] { rs->Move(-1); }}) {
        const auto e = Raised(backward);
        EXPECT_EQ(e.ErrorCode(), DB_E_CANTFETCHBACKWARDS);
        EXPECT_EQ(e.Message(), "Rowset does not support fetching backward.");
    }
    rs->Move(2);
    EXPECT_EQ(rs->Fields()->Item(0)->Value().AsInteger(), 3);
    EXPECT_EQ(Raised([&] { rs->MoveFirst(); }).ErrorCode(), DB_E_CANNOTRESTART);
    rs->Move(5);  // past the end: EOF
    EXPECT_TRUE(rs->EndOfFile());
}

TEST_P(RecordsetForward, AnEmptyResultIsAtBofAndEof) {
    auto rs = Run("select id from " + Numbers() + " where id < 0");
    ASSERT_EQ(rs->State(), adStateOpen);
    EXPECT_TRUE(rs->BOF());
    EXPECT_TRUE(rs->EndOfFile());
    EXPECT_EQ(rs->Fields()->Count(), 1);
    EXPECT_EQ(Raised([&] { rs->Fields()->Item(0)->Value(); }).ErrorCode(), adErrNoCurrentRecord);
}

TEST_P(RecordsetForward, CloseLetsGoAndRefusesTwice) {
    auto rs = Run("select id from " + Numbers());
    auto field = rs->Fields()->Item(0);
    rs->Close();
    EXPECT_EQ(rs->State(), adStateClosed);
    EXPECT_EQ(rs->Fields()->Count(), 0);
    EXPECT_EQ(field->Name(), u"id");  // a kept Field still tells what it was
    EXPECT_EQ(Raised([&] { field->Value(); }).ErrorCode(), adErrObjectClosed);
    EXPECT_EQ(Raised([&] { rs->Close(); }).ErrorCode(), adErrObjectClosed);
    EXPECT_EQ(Raised([&] { rs->EndOfFile(); }).ErrorCode(), adErrObjectClosed);
    // The connection is free for the next statement.
    EXPECT_EQ(Scalar("select 5").AsInteger(), 5);
}

TEST_P(RecordsetForward, ClosingTheConnectionClosesItsRecordsets) {
    auto rs = Run("select id from " + Numbers());
    ASSERT_EQ(rs->State(), adStateOpen);
    connection_->Close();
    EXPECT_EQ(rs->State(), adStateClosed);
    EXPECT_EQ(Raised([&] { rs->MoveNext(); }).ErrorCode(), adErrObjectClosed);
}

// The ADO description of a column of each kind, as each driver reports it.
struct ColumnCase {
    std::string expression;
    int sqliteType;
    int postgresType;
};

TEST_P(RecordsetForward, FieldsDescribeTheirColumns) {
    const std::string t = Table("rs_types");
    Run("create table " + t + " (i integer not null, b " + dialect_.bigint + ", n numeric(10,2), d double precision, " +
        "c char(4), v varchar(20), x text, bin " + dialect_.binary + ", ts timestamp, g " + dialect_.guid + ")");
    Run("insert into " + t + " (i) values (1)");
    auto rs = Run("select i, b, n, d, c, v, x, bin, ts, g from " + t);
    auto fields = rs->Fields();
    ASSERT_EQ(fields->Count(), 10);

    // NOTE: SQLite's driver reports what the declared type suggests to it:
    // numeric as a double, char(4) as varchar, text as 8-bit long text, a
    // blob as binary; PostgreSQL's Unicode driver reports all text as wide
    // and numeric with its precision and scale.
    const std::vector<std::pair<std::string, std::pair<int, int>>> expected = {
        {"i", {adInteger, adInteger}},
        {"b", {adBigInt, adBigInt}},
        {"n", {adDouble, adNumeric}},
        {"d", {adDouble, adDouble}},
        {"c", {adVarChar, adWChar}},
        {"v", {adVarChar, adVarWChar}},
        {"x", {adLongVarChar, adLongVarWChar}},
        {"bin", {adBinary, adLongVarBinary}},
        {"ts", {adDBTimeStamp, adDBTimeStamp}},
        {"g", {adLongVarChar, adGUID}},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        auto f = fields->Item(static_cast<int>(i));
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(f->Name(), core::Utf8ToWide(expected[i].first));
        EXPECT_EQ(f->Type(), IsPostgres() ? expected[i].second.second : expected[i].second.first);
    }
    auto i = fields->Item(u"i");
    EXPECT_EQ(i->DefinedSize(), 4);
    EXPECT_EQ(i->Precision(), 10);
    EXPECT_EQ(i->NumericScale(), 255);
    EXPECT_EQ(i->Attributes() & adFldFixed, adFldFixed);
    EXPECT_EQ(fields->Item(u"b")->DefinedSize(), 8);
    EXPECT_EQ(fields->Item(u"b")->Precision(), 19);
    auto v = fields->Item(u"v");
    EXPECT_EQ(v->DefinedSize(), 20);
    EXPECT_EQ(v->Precision(), 255);
    EXPECT_EQ(v->Attributes() & (adFldFixed | adFldLong), 0);
    EXPECT_EQ(v->Attributes() & adFldMayBeNull, adFldMayBeNull);
    EXPECT_EQ(fields->Item(u"x")->Attributes() & adFldLong, adFldLong);
    if (IsPostgres()) {
        EXPECT_EQ(fields->Item(u"c")->Attributes() & adFldFixed, adFldFixed);
        EXPECT_EQ(fields->Item(u"bin")->Attributes() & adFldLong, adFldLong);
        auto n = fields->Item(u"n");
        EXPECT_EQ(n->Precision(), 10);
        EXPECT_EQ(n->NumericScale(), 2);
        EXPECT_EQ(fields->Item(u"g")->DefinedSize(), 16);
        // PostgreSQL knows the column refuses nulls.
        EXPECT_EQ(i->Attributes() & adFldIsNullable, 0);
        EXPECT_EQ(v->Attributes() & adFldIsNullable, adFldIsNullable);
    }
    EXPECT_EQ(Raised([&] { fields->Item(u"nope"); }).ErrorCode(), adErrItemNotFound);
    EXPECT_EQ(Raised([&] { fields->Item(10); }).ErrorCode(), adErrItemNotFound);
}

TEST_P(RecordsetForward, AfterTheOnlyResultThereIsNoNextRecordset) {
    const std::string t = Numbers();
    auto rs = Run("select id from " + t);
    Variant count(7);
    EXPECT_EQ(rs->NextRecordset(&count), nullptr);
    EXPECT_EQ(rs->State(), adStateClosed);  // cleared by NextRecordset
    EXPECT_EQ(count.AsInteger(), 0);
    auto closed = Run("delete from " + t + " where id = 1");
    EXPECT_EQ(closed->NextRecordset(), nullptr);
}

// SQLite's driver runs one statement per execute (it refuses the rest of a
// batch), so batches are walked on PostgreSQL and the TDS test server.
TEST_P(RecordsetForward, NextRecordsetWalksEveryResultOfABatch) {
    const std::string t = Table("rs_batch");
    Run("create table " + t + " (id integer)");
    const std::string batch = "insert into " + t + " values (1), (2); select id from " + t +
        " order by id; select count(*) from " + t + " where id < 0; delete from " + t + " where id = 1";
    if (!IsPostgres()) {
        const auto e = Raised([&] { Run(batch); });
        EXPECT_NE(e.Message().find("only one SQL statement allowed"), std::string::npos) << e.Message();
        return;
    }
    int affected = 0;
    auto first = Run(batch, &affected);
    // A statement without rows first: a closed Recordset that still leads on.
    ASSERT_TRUE(first);
    EXPECT_EQ(first->State(), adStateClosed);
    EXPECT_EQ(affected, 2);

    Variant count;
    auto second = first->NextRecordset(&count);
    ASSERT_TRUE(second);
    EXPECT_EQ(count.AsInteger(), -1);
    ASSERT_EQ(second->State(), adStateOpen);
    EXPECT_EQ(second->Fields()->Item(0)->Value().AsInteger(), 1);  // the rest of this result is left unread

    auto third = second->NextRecordset(&count);
    EXPECT_EQ(second->State(), adStateClosed);  // NextRecordset clears the one it was called on
    ASSERT_TRUE(third);
    ASSERT_EQ(third->State(), adStateOpen);
    EXPECT_TRUE(third->BOF() == false && third->EndOfFile() == false);
    EXPECT_EQ(third->Fields()->Item(0)->Value().AsInteger(), 0);

    auto fourth = third->NextRecordset(&count);
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->State(), adStateClosed);
    EXPECT_EQ(count.AsInteger(), 1);

    EXPECT_EQ(fourth->NextRecordset(&count), nullptr);
    EXPECT_EQ(second->NextRecordset(), nullptr);  // nothing left behind a cleared one
    EXPECT_EQ(Scalar("select count(*) from " + t).AsInteger(), 1);

    // A Recordset closed early drops the rest of its batch.
    auto rs = Run("select 1; insert into " + t + " values (9); select 2");
    rs->Close();
    EXPECT_EQ(Raised([&] { rs->Close(); }).ErrorCode(), adErrObjectClosed);
    EXPECT_EQ(rs->NextRecordset(), nullptr);
    EXPECT_EQ(Scalar("select 3").AsInteger(), 3);
}

}  // namespace
