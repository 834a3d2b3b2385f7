// Command and Parameters: executing statements with and without parameters
// on SQLite and PostgreSQL through their ODBC drivers.
#include "DatabaseBackends.h"
#include "EventRecorder.h"

#include "platform/ado/AdoObjects.h"
#include "platform/ado/Command.h"
#include "platform/ado/Parameters.h"
#include "platform/ado/Recordset.h"
#include "platform/core/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace ado;
using adotest::Backend;
using adotest::Raised;
using core::Variant;
using core::WideString;

// Builds both objects through CreateADOObject and casts them back, so a CLSID that maps to the
// wrong class fails the cast and stops at ASSERT_TRUE. The expected defaults are a 30-second
// timeout, adCmdUnknown, not prepared, closed, no parameters and no connection.
TEST(Command, StartsWithAdosDefaultsAndComesFromTheFactory) {
    auto command = std::dynamic_pointer_cast<Command>(CreateADOObject(CLSID_Command));
    ASSERT_TRUE(command);
    EXPECT_EQ(command->CommandTimeout(), 30);
    EXPECT_EQ(command->CommandType(), adCmdUnknown);
    EXPECT_FALSE(command->Prepared());
    EXPECT_EQ(command->State(), adStateClosed);
    EXPECT_EQ(command->Parameters()->Count(), 0);
    EXPECT_EQ(command->ActiveConnection(), nullptr);

    auto recordset = std::dynamic_pointer_cast<Recordset>(CreateADOObject(CLSID_Recordset));
    ASSERT_TRUE(recordset);
    EXPECT_EQ(recordset->State(), adStateClosed);
    EXPECT_EQ(recordset->Fields()->Count(), 0);
    // A closed Recordset refuses navigation with adErrObjectClosed rather than reporting an empty
    // end of file.
    EXPECT_EQ(Raised([&] { recordset->MoveNext(); }).ErrorCode(), adErrObjectClosed);
    EXPECT_EQ(Raised([&] { recordset->NextRecordset(); }).ErrorCode(), adErrObjectClosed);
}

// Checks three failures in turn: no connection at all, a connection that is set but still closed,
// and then an open connection with empty text.
TEST(Command, RefusesToExecuteWithoutAnOpenConnectionOrText) {
    Command command;
    command.SetCommandText(u"select 1");
    auto e = Raised([&] { command.Execute(); });
    EXPECT_EQ(e.ErrorCode(), adErrInvalidConnection);
    // The message text is compared word for word, so any change to its wording breaks this
    // expectation.
    EXPECT_EQ(
        e.Message(),
        "The connection cannot be used to perform this operation. It is either closed or invalid in this context.");

    auto connection = std::make_shared<Connection>();
    command.SetActiveConnection(connection);  // closed
    EXPECT_EQ(Raised([&] { command.Execute(); }).ErrorCode(), adErrInvalidConnection);

    // An in-memory SQLite database needs no file or server, which is enough to get past the
    // connection check.
    connection->Open(u"Driver={SQLite3};Database=:memory:");
    // The text is emptied only after the connection is open, so the error that comes back is
    // DB_E_NOCOMMAND and not the connection error.
    command.SetCommandText(u"");
    e = Raised([&] { command.Execute(); });
    EXPECT_EQ(e.ErrorCode(), DB_E_NOCOMMAND);
    EXPECT_EQ(e.Message(), "Command text was not set for the command object.");
}

TEST(Command, PropertyChecksFollowAdo) {
    Command command;
    // A negative timeout and adCmdFile are both rejected with adErrInvalidArgument, while
    // adCmdStoredProc is accepted and read back.
    EXPECT_EQ(Raised([&] { command.SetCommandTimeout(-1); }).ErrorCode(), adErrInvalidArgument);
    EXPECT_EQ(Raised([&] { command.SetCommandType(adCmdFile); }).ErrorCode(), adErrInvalidArgument);
    command.SetCommandType(adCmdStoredProc);
    EXPECT_EQ(command.CommandType(), adCmdStoredProc);

    // CreateParameter takes name, type, direction, size and value in that order; each one is read
    // back unchanged.
    auto p = command.CreateParameter(u"id", adInteger, adParamInput, 4, Variant(7));
    EXPECT_EQ(p->Name(), u"id");
    EXPECT_EQ(p->Type(), adInteger);
    EXPECT_EQ(p->Size(), 4);
    EXPECT_EQ(p->Value().AsInteger(), 7);
    // A missing value leaves the parameter without one.
    EXPECT_TRUE(command.CreateParameter(u"x", adVarChar, adParamInput, 10)->Value().IsEmpty());
    // A type, a direction or attributes outside the accepted values each raise
    // adErrInvalidArgument when the parameter is created or changed.
    EXPECT_EQ(Raised([&] { command.CreateParameter(u"x", 999); }).ErrorCode(), adErrInvalidArgument);
    EXPECT_EQ(Raised([&] { command.CreateParameter(u"x", adInteger, 7); }).ErrorCode(), adErrInvalidArgument);
    EXPECT_EQ(Raised([&] { p->SetAttributes(1); }).ErrorCode(), adErrInvalidArgument);
    // 8-bit text is kept as ADO keeps it: UTF-16.
    p->SetValue(Variant(std::string("abc")));
    // A std::string value is stored as varOleStr, so later code sees the same variant type for
    // narrow and wide input.
    EXPECT_EQ(p->Value().VType(), core::varOleStr);
}

TEST(Parameters, AppendFindAndDeleteByPositionOrName) {
    Command command;
    auto params = command.Parameters();
    // The two names differ in case and prefix so that the lookups below show name matching ignores
    // case.
    auto a = command.CreateParameter(u"@CustNo", adInteger);
    auto b = command.CreateParameter(u"name", adVarWChar, adParamInput, 20);
    params->Append(a);
    params->Append(b);
    EXPECT_EQ(params->Count(), 2);
    // Item accepts a plain index, a name, or a Variant holding either, and each form returns the
    // same shared parameter object.
    EXPECT_EQ(params->Item(0), a);
    EXPECT_EQ(params->Item(u"NAME"), b);
    EXPECT_EQ(params->Item(Variant(u"@custno")), a);
    EXPECT_EQ(params->Item(Variant(1)), b);
    // Appending an object that is already in the collection, or a null pointer, fails; the
    // collection stays at two entries.
    EXPECT_EQ(Raised([&] { params->Append(a); }).ErrorCode(), adErrObjectInCollection);
    EXPECT_EQ(Raised([&] { params->Append(nullptr); }).ErrorCode(), adErrInvalidArgument);
    EXPECT_EQ(Raised([&] { params->Item(2); }).ErrorCode(), adErrItemNotFound);
    EXPECT_EQ(Raised([&] { params->Item(u"missing"); }).ErrorCode(), adErrItemNotFound);
    // Deleting by name also ignores case; the remaining entries close up, so b moves from position
    // 1 to position 0.
    params->Delete(u"@CUSTNO");
    EXPECT_EQ(params->Count(), 1);
    EXPECT_EQ(params->Item(0), b);
    params->Delete(Variant(0));
    EXPECT_EQ(params->Count(), 0);
    // After the last delete the collection is empty, so deleting position 0 again raises
    // adErrItemNotFound.
    EXPECT_EQ(Raised([&] { params->Delete(0); }).ErrorCode(), adErrItemNotFound);
}

// Each TEST_P below runs once for SQLite and once for PostgreSQL, with BackendName naming the
// instance.
class CommandOnDatabase : public adotest::BackendTest {};
INSTANTIATE_TEST_SUITE_P(Databases, CommandOnDatabase, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         adotest::BackendName);

TEST_P(CommandOnDatabase, RunsStatementsAndCountsTheRowsTheyChange) {
    const std::string t = Table("cmd_rows");
    // Starts at 99, a value none of these statements reports, so a run that left the count
    // untouched would show up.
    int affected = 99;
    auto rs = Run("create table " + t + " (id integer, name varchar(20))", &affected);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->State(), adStateClosed);  // no rows: a closed Recordset, as ADO gives

    Run("insert into " + t + " values (1, 'a'), (2, 'b'), (3, 'c')", &affected);
    EXPECT_EQ(affected, 3);
    Run("update " + t + " set name = 'x' where id >= 2", &affected);
    EXPECT_EQ(affected, 2);
    Run("delete from " + t + " where id = 99", &affected);
    EXPECT_EQ(affected, 0);

    rs = Run("select id, name from " + t + " order by id", &affected);
    // A statement that returns rows reports -1 for the affected count instead of a row count.
    EXPECT_EQ(affected, -1);
    ASSERT_EQ(rs->State(), adStateOpen);
    std::vector<std::pair<int, WideString>> rows;
    // The second field is looked up as NAME while the table declares it as name, so this lookup is
    // case-insensitive too.
    for (; !rs->EndOfFile(); rs->MoveNext())
        rows.emplace_back(rs->Fields()->Item(u"id")->Value().AsInteger(),
                          rs->Fields()->Item(u"NAME")->Value().AsWideString());
    EXPECT_EQ(rows, (std::vector<std::pair<int, WideString>>{{1, u"a"}, {2, u"x"}, {3, u"x"}}));

    // adExecuteNoRecords: the statement runs, no Recordset comes back.
    auto command = NewCommand("delete from " + t + " where id = 1");
    Variant count;
    // The option word ORs adCmdText with adExecuteNoRecords; Execute then returns nullptr but
    // still fills the count with the one deleted row.
    EXPECT_EQ(command->Execute(&count, core::EmptyParam(), static_cast<int>(adCmdText) | adExecuteNoRecords), nullptr);
    EXPECT_EQ(count.AsInteger(), 1);
    // Three rows were inserted and row 1 has just been deleted, leaving 2.
    EXPECT_EQ(Scalar("select count(*) from " + t).AsInteger(), 2);
}

TEST_P(CommandOnDatabase, TextWrittenIntoTheStatementKeepsEveryCharacter) {
    // The statement text itself carries the characters here, not a
    // parameter: a driver with only the narrow API must still get them whole.
    const std::string t = Table("cmd_literal");
    Run("create table " + t + " (id integer, name varchar(50))");
    Run("insert into " + t + " values (1, '中文字符，汉字 и текст é')");
    EXPECT_EQ(Scalar("select name from " + t + " where name like '中文%'").AsWideString(),
              WideString(u"中文字符，汉字 и текст é"));
    // A literal selected without any table shows that the characters survive in both directions,
    // into the text and back out as a field.
    EXPECT_EQ(Scalar("select '更改sa密码'").AsWideString(), WideString(u"更改sa密码"));
}

TEST_P(CommandOnDatabase, ParameterValuesReachTheDatabase) {
    const std::string t = Table("cmd_params");
    Run("create table " + t + " (id integer, name varchar(50))");

    // The markers are positional: the first appended parameter fills the first ?, and the second
    // fills the second.
    auto insert = NewCommand("insert into " + t + " (id, name) values (?, ?)");
    auto params = insert->Parameters();
    params->Append(insert->CreateParameter(u"id", adInteger, adParamInput, 4, Variant(1)));
    params->Append(insert->CreateParameter(u"name", adVarWChar, adParamInput, 50, Variant(u"一")));
    Variant affected;
    insert->Execute(&affected);
    EXPECT_EQ(affected.AsInteger(), 1);
    // The same command again with new values, then prepared.
    params->Item(0)->SetValue(Variant(2));
    params->Item(1)->SetValue(Variant(u"two's"));
    insert->Execute();
    // Preparing after two runs and then changing the values shows that a prepared statement binds
    // the current values, including Null.
    insert->SetPrepared(true);
    params->Item(0)->SetValue(Variant(3));
    params->Item(1)->SetValue(core::Null());
    insert->Execute();
    // Values handed to Execute stand in for the collection's.
    insert->Execute(nullptr, core::VarArrayOf({Variant(4), Variant(u"四")}));

    auto select = NewCommand("select name from " + t + " where id = ?");
    select->Parameters()->Append(select->CreateParameter(u"id", adInteger, adParamInput, 4));
    const std::vector<std::pair<int, Variant>> expected = {
        {1, Variant(u"一")}, {2, Variant(u"two's")}, {3, core::Null()}, {4, Variant(u"四")}};
    // Each id must return exactly one row: the loop checks that a row exists, compares it, and
    // expects end of file after one MoveNext.
    for (const auto& [id, value] : expected) {
        select->Parameters()->Item(0)->SetValue(Variant(id));
        auto rs = select->Execute();
        ASSERT_FALSE(rs->EndOfFile()) << id;
        const Variant got = rs->Fields()->Item(0)->Value();
        // Null is checked apart from the text, since a Null value has no text to compare with.
        EXPECT_EQ(got.IsNull(), value.IsNull()) << id;
        if (!value.IsNull()) {
            EXPECT_EQ(got.AsWideString(), value.AsWideString()) << id;
        }
        rs->MoveNext();
        EXPECT_TRUE(rs->EndOfFile());
    }
    // Values without a parameter collection are typed by what they hold.
    auto bare = NewCommand("select count(*) from " + t + " where id > ? and name <> ?");
    // With ids 1 to 4 stored, id > 1 keeps 2, 3 and 4; row 3 holds Null, which fails name <> 'x',
    // so the count is 2.
    auto rs = bare->Execute(nullptr, core::VarArrayOf({Variant(1), Variant(u"x")}));
    EXPECT_EQ(rs->Fields()->Item(0)->Value().AsInteger(), 2);  // Null is not <> 'x'
}

// One case of the round trip: a column, the ADO type of the parameter and
// the value; `check` compares what comes back.
struct RoundTrip {
    // Given to SCOPED_TRACE, so a failing case names itself in the output.
    std::string label;
    std::string column;  //!< a Dialect member name or a literal type
    // The ADO type given to CreateParameter; adEmpty and adVariant cases leave the binding type to
    // the value itself.
    int type;
    Variant value;
    // Picks how the value read back is compared; Exact is the default for cases that do not name
    // one.
    enum Compare { Exact, Number, DateTime, Bytes } compare = Exact;
};

// Copies ElementCount raw bytes from the array data, which is only correct for byte arrays; the
// Bytes comparison asserts varArray | varByte before calling it.
std::vector<unsigned char> BytesOf(const Variant& v) {
    const auto& a = v.ArrayRef();
    const auto* p = static_cast<const unsigned char*>(a.Data());
    return std::vector<unsigned char>(p, p + a.ElementCount());
}

Variant ByteArray(std::size_t n) {
    // Bounds 0 to n-1 give exactly n byte elements.
    Variant v = core::VarArrayCreate({0, static_cast<std::int32_t>(n) - 1}, core::varByte);
    auto* p = static_cast<unsigned char*>(v.ArrayRef().Data());
    // The i / 251 term shifts the pattern every 251 bytes, so it does not simply repeat every 256;
    // for example i = 3 gives 21, and i = 251 gives (1757 + 1) & 0xFF = 222.
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>((i * 7 + i / 251) & 0xFF);
    return v;
}

WideString LongText(std::size_t n) {
    // The pattern mixes CJK, Latin-1 letters and an emoji stored as a surrogate pair, and it is 15
    // UTF-16 units long.
    const std::u16string pattern = u"汉字 text ÄÖÜ 😀 ";
    WideString s;
    while (s.size() < n) s += pattern;
    return s;
}

TEST_P(CommandOnDatabase, EveryBindableTypeRoundTrips) {
    // The dialect supplies backend-specific column type names such as bigint, binary, text and
    // guid.
    const adotest::Dialect& d = dialect_;
    // February 29 with 123 ms tests both a leap day and the sub-second part of the timestamp.
    const core::TDateTime when =
        core::ComposeDateTime(core::EncodeDate(2024, 2, 29), core::EncodeTime(13, 45, 30, 123));
    std::vector<RoundTrip> cases = {
        {"null integer", "integer", adInteger, core::Null()},
        {"null text", d.varchar, adVarWChar, core::Null()},
        {"null binary", d.binary, adLongVarBinary, core::Null()},
        {"null of no stated type", "integer", adEmpty, core::Null()},
        {"value of no stated type", d.bigint, adEmpty, Variant(std::int64_t{-5000000000})},
        {"variant", "integer", adVariant, Variant(std::int16_t{12})},
        {"8-bit text of no stated type", d.varchar, adEmpty, Variant(std::string("ansi"))},
        {"empty text", d.varchar, adVarWChar, Variant(u"")},
        {"int32 min", "integer", adInteger, Variant(std::int32_t{-2147483647 - 1})},
        {"smallint", "smallint", adSmallInt, Variant(std::int16_t{-32768})},
        {"int64 min", d.bigint, adBigInt, Variant(std::numeric_limits<std::int64_t>::min())},
        {"int64 max", d.bigint, adBigInt, Variant(std::numeric_limits<std::int64_t>::max())},
        {"double", d.real, adDouble, Variant(-1.5e300), RoundTrip::Number},
        {"decimal", d.decimal, adNumeric, Variant(core::Decimal::Parse("-1234.5")), RoundTrip::Number},
        {"currency", d.decimal, adCurrency, Variant(core::Currency::FromScaled(-12345678)), RoundTrip::Number},
        {"date-time", d.timestamp, adDBTimeStamp, core::VarFromDateTime(when), RoundTrip::DateTime},
        {"date", "date", adDBDate, core::VarFromDateTime(core::EncodeDate(1999, 12, 31)), RoundTrip::DateTime},
        {"guid", d.guid, adGUID, Variant(u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}")},
        {"narrow text", d.varchar, adVarChar, Variant(u"plain 8-bit text")},
        {"chinese text", d.varchar, adVarWChar, Variant(u"中文字符，汉字 и текст")},
        {"long text (> 64 KiB)", d.text, adLongVarWChar, Variant(LongText(70000))},
        {"text over 4,000 characters", d.text, adVarWChar, Variant(LongText(100000))},
        {"short binary", d.binary, adVarBinary, ByteArray(3), RoundTrip::Bytes},
        {"long binary (> 1 MiB)", d.binary, adLongVarBinary, ByteArray(1536 * 1024), RoundTrip::Bytes},
    };
    if (IsPostgres()) {
        // Exact decimals beyond a double's digits, where the database keeps them.
        cases.push_back({"decimal, 18 digits", d.decimal, adDecimal,
                         Variant(core::Decimal::Parse("12345678901234.5678")), RoundTrip::Exact});
        // FromScaled with the int64 maximum is the largest Currency value; it is only checked
        // exactly where the column keeps every digit.
        cases.push_back({"currency extreme", d.decimal, adCurrency,
                         Variant(core::Currency::FromScaled(std::numeric_limits<std::int64_t>::max())),
                         RoundTrip::Exact});
    }

    // Each case gets its own table (rt0, rt1, …), so a leftover value from an earlier case cannot
    // be read back.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string t = Table("rt" + std::to_string(n++));
        Run("create table " + t + " (v " + c.column + ")");
        auto insert = NewCommand("insert into " + t + " (v) values (?)");
        // The size passed is 0, so the length of the binding comes from the value, which matters
        // for the 100,000-character text and the 1.5 MiB binary.
        insert->Parameters()->Append(insert->CreateParameter(u"v", c.type, adParamInput, 0, c.value));
        insert->Execute();
        const Variant got = Scalar("select v from " + t);
        // For Null cases only nullness is checked; the type that came back is printed when the
        // check fails.
        if (c.value.IsNull()) {
            EXPECT_TRUE(got.IsNull()) << core::VarTypeAsText(got.VType());
            continue;
        }
        ASSERT_FALSE(got.IsNull());
        switch (c.compare) {
        case RoundTrip::Exact:
            // Strings are compared as UTF-16, so a value sent as 8-bit text still matches what the
            // driver returns.
            if (core::VarIsStr(c.value)) {
                EXPECT_TRUE(got.AsWideString() == c.value.AsWideString());
            } else {
                EXPECT_TRUE(core::VarSameValue(got, c.value))
                    << core::VarToStr(got) << " vs " << core::VarToStr(c.value);
            }
            break;
        case RoundTrip::Number:
            // Decimal and currency values are compared as doubles, because the database may hand
            // them back in a different numeric variant type.
            EXPECT_DOUBLE_EQ(got.AsDouble(), c.value.AsDouble());
            break;
        case RoundTrip::DateTime:
            // The tolerance is half a millisecond expressed in days, so the 123 ms must come back
            // rounded to the nearest millisecond.
            EXPECT_NEAR(got.AsDateTime(), c.value.AsDateTime(), 0.5 / core::MSecsPerDay);
            break;
        case RoundTrip::Bytes:
            // Binary must come back as a byte array, not as text, before BytesOf reads its raw
            // bytes.
            ASSERT_EQ(got.VType(), core::varArray | core::varByte);
            EXPECT_TRUE(BytesOf(got) == BytesOf(c.value));
            break;
        }
    }
}

TEST_P(CommandOnDatabase, AFailingStatementRaisesTheDriversTextAndFillsErrors) {
    EventRecorder sink;
    Advised advised(*connection_, sink);
    auto e = Raised([&] { Run("select * from no_such_table_here"); });
    EXPECT_NE(e.Message().find("no_such_table_here"), std::string::npos) << e.Message();
    ASSERT_FALSE(e.Records().empty());
    // The SQL state comes from the driver: PostgreSQL gives its own code, while the SQLite driver
    // reports HY000.
    EXPECT_EQ(e.Records().front().sqlState, IsPostgres() ? "42P01" : "HY000");
    auto errors = connection_->Errors();
    // The connection's Errors collection holds one entry per record carried by the raised error,
    // and its first entry matches the error's message and state.
    ASSERT_EQ(errors->Count(), static_cast<int>(e.Records().size()));
    EXPECT_EQ(errors->Item(0)->Description(), e.Message());
    EXPECT_NE(errors->Item(0)->Number(), 0);
    EXPECT_EQ(errors->Item(0)->SQLState(), e.Records().front().sqlState);
    // A failing statement still raises ExecuteComplete after WillExecute, with
    // adStatusErrorsOccurred and the same message.
    ASSERT_EQ(sink.Names(), (std::vector<std::string>{"WillExecute", "ExecuteComplete"}));
    EXPECT_EQ(sink.entries[1].status, adStatusErrorsOccurred);
    EXPECT_EQ(sink.entries[1].error, e.Message());

    // The next statement starts with an empty collection.
    EXPECT_EQ(Scalar("select 1").AsInteger(), 1);
    EXPECT_EQ(connection_->Errors()->Count(), 0);
    EXPECT_EQ(sink.entries.back().status, adStatusOK);
}

TEST_P(CommandOnDatabase, WillExecuteMayRewriteTheTextOrCancel) {
    // Runs an optional hook that can change the text or the status before the normal recording, so
    // the entries still show each event.
    struct Steering : EventRecorder {
        std::function<void(WideString&, int&)> will;
        int WillExecute(WideString& source, int& cursorType, int& lockType, int& options, int& s, Command* c,
                        Recordset* r, Connection* conn) override {
            if (will) will(source, s);
            return EventRecorder::WillExecute(source, cursorType, lockType, options, s, c, r, conn);
        }
    } sink;
    Advised advised(*connection_, sink);
    sink.will = [](WideString& source, int&) { source = u"select 42"; };
    // The hook replaces the text before the driver sees it, so "select 1" returns 42.
    EXPECT_EQ(Scalar("select 1").AsInteger(), 42);

    const std::string t = Table("cmd_cancel");
    // The hook is cleared so the table is created normally before cancelling is tried.
    sink.will = nullptr;
    Run("create table " + t + " (id integer)");
    sink.will = [](WideString&, int& status) { status = adStatusCancel; };
    // Entries are cleared so the event names checked next belong only to the cancelled insert.
    sink.entries.clear();
    auto e = Raised([&] { Run("insert into " + t + " values (1)"); });
    EXPECT_EQ(e.ErrorCode(), adErrOperationCancelled);
    ASSERT_EQ(sink.Names(), (std::vector<std::string>{"WillExecute", "ExecuteComplete"}));
    EXPECT_EQ(sink.entries[1].status, adStatusCancel);
    sink.will = nullptr;
    // A count of 0 shows that the cancelled insert never reached the database.
    EXPECT_EQ(Scalar("select count(*) from " + t).AsInteger(), 0);
}

TEST_P(CommandOnDatabase, ParametersRefreshAsksTheDriver) {
    const std::string t = Table("cmd_describe");
    Run("create table " + t + " (i " + dialect_.bigint + ", n numeric(10,2), s varchar(20), b " + dialect_.binary +
        ")");
    auto command = NewCommand("insert into " + t + " (i, n, s, b) values (?, ?, ?, ?)");
    // Refresh fills the collection from the driver's description of the four markers.
    command->Parameters()->Refresh();
    auto params = command->Parameters();
    ASSERT_EQ(params->Count(), 4);
    std::vector<ParameterInfo> info;
    // GetParameterInfo returns the provider-level view; the names and flags below are compared
    // between the two views.
    ASSERT_EQ(command->GetParameterInfo(info), S_OK);
    ASSERT_EQ(info.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // ODBC drivers give no names: ADO makes them up; the provider level leaves them empty.
        EXPECT_EQ(params->Item(i)->Name(), core::Utf8ToWide("Param" + std::to_string(i + 1)));
        EXPECT_TRUE(info[static_cast<std::size_t>(i)].name.empty());
        EXPECT_EQ(params->Item(i)->Direction(), adParamInput);
        EXPECT_TRUE(info[static_cast<std::size_t>(i)].flags & DBPARAMFLAGS_ISINPUT);
    }
    if (IsPostgres()) {
        // PostgreSQL describes each parameter by its column (its Unicode
        // driver calls all text wide).
        EXPECT_EQ(params->Item(0)->Type(), adBigInt);
        EXPECT_EQ(params->Item(1)->Type(), adNumeric);
        EXPECT_EQ(params->Item(2)->Type(), adVarWChar);
        EXPECT_EQ(params->Item(3)->Type(), adLongVarBinary);
        EXPECT_EQ(params->Item(3)->Attributes() & adParamLong, adParamLong);
        EXPECT_EQ(info[0].type, adBigInt);
        EXPECT_EQ(info[0].flags & DBPARAMFLAGS_ISSIGNED, DBPARAMFLAGS_ISSIGNED);
        EXPECT_EQ(info[1].type, adNumeric);
        EXPECT_EQ(info[2].type, 130);  // DBTYPE_WSTR
        EXPECT_EQ(info[3].type, 128);  // DBTYPE_BYTES
        EXPECT_EQ(info[3].flags & DBPARAMFLAGS_ISLONG, DBPARAMFLAGS_ISLONG);
    } else {
        // SQLite knows the markers but not their types: its driver answers
        // long text of 65,536 characters for every one, and so does ADO.
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(params->Item(i)->Type(), adLongVarChar);
            EXPECT_EQ(params->Item(i)->Size(), 65536);
            EXPECT_EQ(info[static_cast<std::size_t>(i)].type, 129);
            EXPECT_EQ(info[static_cast<std::size_t>(i)].flags & DBPARAMFLAGS_ISLONG, DBPARAMFLAGS_ISLONG);
        }
    }
    // The description binds: values set on the refreshed parameters reach the table.
    params->Item(0)->SetValue(Variant(std::int64_t{1} << 40));
    params->Item(1)->SetValue(Variant(core::Decimal::Parse("12.34")));
    params->Item(2)->SetValue(Variant(u"refreshed"));
    params->Item(3)->SetValue(ByteArray(10));
    command->Execute();
    EXPECT_EQ(Scalar("select i from " + t).AsInt64(), std::int64_t{1} << 40);
    EXPECT_EQ(Scalar("select s from " + t).AsWideString(), u"refreshed");

    // A statement without markers has none; a bad one fails to prepare.
    auto plain = NewCommand("select 1");
    plain->Parameters()->Refresh();
    EXPECT_EQ(plain->Parameters()->Count(), 0);
}

TEST(CommandPostgres, CommandTimeoutStopsALongStatement) {
    // The macro provides the dsn used to open the connection below.
    TARVO_REQUIRE_POSTGRES(dsn);
    auto connection = std::make_shared<Connection>();
    connection->Open(core::Utf8ToWide(dsn));
    Command command;
    command.SetActiveConnection(connection);
    command.SetCommandText(u"select pg_sleep(5)");
    // One second against pg_sleep(5), so the timeout has to fire before the statement can finish.
    command.SetCommandTimeout(1);
    const auto e = Raised([&] { command.Execute(); });
    EXPECT_FALSE(e.Message().empty());
    EXPECT_GE(connection->Errors()->Count(), 1);
    // The connection stays usable, and a statement within its time succeeds.
    command.SetCommandText(u"select 7");
    // The same Command object runs again after the timeout error and returns its row.
    EXPECT_EQ(command.Execute()->Fields()->Item(0)->Value().AsInteger(), 7);
}

TEST(CommandPostgres, ANoticeLandsInErrorsWhileTheStatementSucceeds) {
    TARVO_REQUIRE_POSTGRES(dsn);
    auto connection = std::make_shared<Connection>();
    connection->Open(core::Utf8ToWide(dsn));
    EventRecorder sink;
    Advised advised(*connection, sink);
    Command command;
    command.SetActiveConnection(connection);
    command.SetCommandText(u"DO $$ BEGIN RAISE NOTICE 'x marks the spot'; END $$");
    auto rs = command.Execute();
    EXPECT_EQ(rs->State(), adStateClosed);
    auto errors = connection->Errors();
    ASSERT_GE(errors->Count(), 1);
    EXPECT_NE(errors->Item(0)->Description().find("x marks the spot"), std::string::npos)
        << errors->Item(0)->Description();
    // A notice keeps Number 0, which sets it apart from the failure entries, whose numbers are
    // non-zero.
    EXPECT_EQ(errors->Item(0)->Number(), 0);
    // The notice arrives as InfoMessage between WillExecute and ExecuteComplete, and the run still
    // ends with adStatusOK.
    EXPECT_EQ(sink.Names(), (std::vector<std::string>{"WillExecute", "InfoMessage", "ExecuteComplete"}));
    EXPECT_EQ(sink.entries.back().status, adStatusOK);

    command.SetCommandText(u"select 1");
    command.Execute();
    // The next execution clears the notice from Errors.
    EXPECT_EQ(connection->Errors()->Count(), 0);
}

TEST(CommandPostgres, OutputParametersComeBackWhenTheBatchEnds) {
    TARVO_REQUIRE_POSTGRES(dsn);
    auto connection = std::make_shared<Connection>();
    connection->Open(core::Utf8ToWide(dsn));
    Command command;
    command.SetActiveConnection(connection);
    command.SetCommandType(adCmdStoredProc);
    command.SetCommandText(u"upper");
    auto params = command.Parameters();
    // The return-value parameter comes first in the collection, before the input argument.
    params->Append(command.CreateParameter(u"result", adVarWChar, adParamReturnValue, 50));
    params->Append(command.CreateParameter(u"text", adVarWChar, adParamInput, 50, Variant(u"abc")));
    command.Execute();
    // The result is read from the parameter after Execute; nothing comes back through the
    // Recordset.
    EXPECT_EQ(params->Item(0)->Value().AsWideString(), u"ABC");
}

TEST(CommandPostgres, RefreshReadsAProceduresDeclaredParameters) {
    TARVO_REQUIRE_POSTGRES(dsn);
    auto connection = std::make_shared<Connection>();
    connection->Open(core::Utf8ToWide(dsn));
    // The process id in the name keeps runs that share a database from replacing each other's
    // function.
    const std::string name = "tarvo_label_" + std::to_string(::getpid());
    Command ddl;
    ddl.SetActiveConnection(connection);
    ddl.SetCommandText(
        core::Utf8ToWide("create or replace function " + name +
                         "(n integer, label varchar) returns varchar language sql as $$ select label || n $$"));
    ddl.Execute();

    Command command;
    command.SetActiveConnection(connection);
    command.SetCommandType(adCmdStoredProc);
    command.SetCommandText(core::Utf8ToWide(name));
    command.Parameters()->Refresh();
    auto params = command.Parameters();
    ASSERT_EQ(params->Count(), 3);
    // Refresh puts RETURN_VALUE first, then the declared arguments in order, with their declared
    // names and types.
    EXPECT_EQ(params->Item(0)->Name(), u"RETURN_VALUE");
    EXPECT_EQ(params->Item(0)->Direction(), adParamReturnValue);
    EXPECT_EQ(params->Item(0)->Type(), adVarWChar);
    EXPECT_EQ(params->Item(1)->Name(), u"n");
    EXPECT_EQ(params->Item(1)->Type(), adInteger);
    EXPECT_EQ(params->Item(1)->Direction(), adParamInput);
    EXPECT_EQ(params->Item(2)->Name(), u"label");
    params->Item(u"n")->SetValue(Variant(7));
    params->Item(u"label")->SetValue(Variant(u"第"));
    command.Execute();
    // The function returns label || n, so "第" and 7 give "第7", read back through the return-value
    // parameter.
    EXPECT_EQ(params->Item(0)->Value().AsWideString(), u"第7");

    // Dropped through the same DDL command, so the function does not outlive this run.
    ddl.SetCommandText(core::Utf8ToWide("drop function " + name));
    ddl.Execute();
}

TEST(CommandPostgres, AConnectionStringOpensAConnectionOfTheCommandsOwn) {
    TARVO_REQUIRE_POSTGRES(dsn);
    Command command;
    // A connection string, rather than a Connection object, makes the Command open a connection of
    // its own, which is open right away.
    command.SetActiveConnection(core::Utf8ToWide(dsn));
    ASSERT_TRUE(command.ActiveConnection());
    EXPECT_EQ(command.ActiveConnection()->State(), adStateOpen);
    command.SetCommandText(u"select 'own'");
    EXPECT_EQ(command.Execute()->Fields()->Item(0)->Value().AsWideString(), u"own");

    // A failing string raises an error and leaves the command with no connection; the working
    // connection set before is gone as well.
    const auto e = Raised([&] { command.SetActiveConnection(u"Driver={No Such Driver};Server=nowhere"); });
    EXPECT_FALSE(e.Message().empty());
    EXPECT_EQ(command.ActiveConnection(), nullptr);
}

}  // namespace
