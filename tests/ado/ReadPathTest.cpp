// A value reads the same through every path: the client cursor's bound row
// arrays, the server cursor's SQLGetData, and a client cursor over rows
// longer than one block (several fetches, a bounded MaxRecords).
#include "DatabaseBackends.h"

#include "platform/core/DateTime.h"

#include <string>
#include <vector>

namespace {

using adotest::Backend;
using adotest::BackendTest;
using core::Variant;
using namespace ado;

// Runs each body once per backend named in the instantiation below, sharing the fixture's
// connection and its Table, Run and NewCommand helpers.
class ReadPath : public BackendTest {
protected:
    // Opens a forward-only, read-only text command on the fixture connection at the given cursor
    // location. A maxRecords of zero or less leaves MaxRecords untouched.
    std::shared_ptr<Recordset> Open(const std::string& sql, int location, std::int64_t maxRecords = 0) {
        auto rs = std::make_shared<Recordset>();
        rs->SetCursorLocation(location);
        if (maxRecords > 0) rs->SetMaxRecords(maxRecords);
        rs->Open(Variant(core::Utf8ToWide(sql)), Variant(std::static_pointer_cast<core::IInterface>(connection_)),
                 adOpenForwardOnly, adLockReadOnly, adCmdText);
        return rs;
    }
};
// SQLite and PostgreSQL each get their own instance of every ReadPath test, named by BackendName.
INSTANTIATE_TEST_SUITE_P(Databases, ReadPath, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         adotest::BackendName);

// Composes the date and time parts, milliseconds included, into one date Variant that VarSameValue
// can compare with what a cursor returns.
Variant Timestamp(int y, int mo, int d, int h, int mi, int s, int ms) {
    return core::VarFromDateTime(core::ComposeDateTime(core::EncodeDate(y, mo, d), core::EncodeTime(h, mi, s, ms)));
}

// Array bounds run 0..n-1, so four bytes give bounds {0, 3}; the bytes are copied in list order.
Variant Bytes(std::initializer_list<unsigned char> bytes) {
    Variant v = core::VarArrayCreate({0, static_cast<std::int32_t>(bytes.size()) - 1}, core::varByte);
    auto* p = static_cast<unsigned char*>(v.ArrayRef().Data());
    for (unsigned char b : bytes) *p++ = b;
    return v;
}

TEST_P(ReadPath, EveryTypeReadsTheSameThroughTheClientAndTheServerCursor) {
    struct Case {
        std::string name;
        std::string sqliteType, postgresType;  // empty: not on that database
        std::string literal;
        Variant expected;
        core::TVarType vtype;
    };
    // The decimal separator is passed explicitly; if parsing fails, the test stops before any case
    // runs.
    core::Decimal decimal;
    ASSERT_TRUE(core::Decimal::TryParse("-12345.6789", '.', decimal));
    // An empty literal means the value is sent as a parameter, which only the binary case does.
    // Each case checks both the Variant type and the value.
    const std::vector<Case> cases = {
        {"smallint", "smallint", "smallint", "-7", Variant(static_cast<std::int16_t>(-7)), core::varSmallint},
        {"integer", "integer", "integer", "2147483647", Variant(std::int32_t{2147483647}), core::varInteger},
        // SQLite keeps 64 bits whatever the declaration: the value keeps them too.
        {"wide integer", "integer", "", "1099511627776", Variant(std::int64_t{1099511627776}), core::varInt64},
        {"bigint", "bigint", "bigint", "-9007199254740993", Variant(std::int64_t{-9007199254740993}), core::varInt64},
        {"double", "double precision", "double precision", "0.125", Variant(0.125), core::varDouble},
        // SQLite's driver reports numeric as a double.
        {"numeric", "", "numeric(20,4)", "-12345.6789", Variant(decimal), core::varDecimal},
        {"date", "date", "date", "'2024-02-29'", core::VarFromDateTime(core::EncodeDate(2024, 2, 29)), core::varDate},
        {"time", "time", "time", "'13:14:15'", core::VarFromDateTime(core::EncodeTime(13, 14, 15, 0)), core::varDate},
        {"timestamp", "timestamp", "timestamp", "'1999-12-31 23:59:58.250'", Timestamp(1999, 12, 31, 23, 59, 58, 250),
         core::varDate},
        {"guid", "", "uuid", "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'",
         Variant(u"{A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11}"), core::varOleStr},
        {"text", "varchar(8)", "varchar(8)", "'Größe'", Variant(u"Größe"), core::varOleStr},
        {"text beyond Latin-1", "varchar(8)", "varchar(8)", "'日本語'", Variant(u"日本語"), core::varOleStr},
        // SQLite does not hold text to its declared size; the value comes whole.
        {"text past its size", "varchar(4)", "", "'abcdefghijklmnopqrstuvwxyz'", Variant(u"abcdefghijklmnopqrstuvwxyz"),
         core::varOleStr},
        {"binary", "blob", "bytea", "", Bytes({0, 1, 0xFE, 0xFF}), core::varArray | core::varByte},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Picks the type for the running backend; an empty type skips the case there.
        const std::string& type = IsPostgres() ? c.postgresType : c.sqliteType;
        if (type.empty()) continue;
        // c refers to an element of cases, so &c - cases.data() is its index; that gives each case
        // its own table, such as rp_0 or rp_1.
        const std::string t = Table("rp_" + std::to_string(&c - cases.data()));
        Run("create table " + t + " (id integer, v " + type + ")");
        // A few Null rows around the value, so a block holds rows of both kinds.
        Run("insert into " + t + " (id, v) values (1, null)");
        // The binary value has no literal and goes in as an adVarBinary parameter of size 4,
        // matching the four bytes Bytes builds.
        if (c.literal.empty()) {
            auto insert = NewCommand("insert into " + t + " (id, v) values (2, ?)");
            insert->Parameters()->Append(insert->CreateParameter(u"v", adVarBinary, adParamInput, 4, c.expected));
            insert->Execute();
        } else {
            Run("insert into " + t + " (id, v) values (2, " + c.literal + ")");
        }
        Run("insert into " + t + " (id, v) values (3, null)");
        // Both cursor locations read the same three rows, Null, value, Null, so any difference
        // between the paths shows up in the same case.
        for (const int location : {adUseClient, adUseServer}) {
            SCOPED_TRACE(location == adUseClient ? "client cursor" : "server cursor");
            auto rs = Open("select v from " + t + " order by id", location);
            // Row 1 is Null; the type and value checks apply to row 2, and row 3 must come back
            // Null again.
            EXPECT_TRUE(rs->Fields()->Item(0)->Value().IsNull());
            rs->MoveNext();
            const Variant v = rs->Fields()->Item(0)->Value();
            EXPECT_EQ(v.VType(), c.vtype);
            EXPECT_TRUE(core::VarSameValue(v, c.expected)) << core::VarToStr(v);
            rs->MoveNext();
            EXPECT_TRUE(rs->Fields()->Item(0)->Value().IsNull());
        }
    }
}

// One column of text of every kind: it starts in the 8-bit form and turns to
// UTF-16 at the first character beyond Latin-1; values before and after the
// turn, and those SQLite hands over longer than declared, keep every character.
TEST_P(ReadPath, TextOfEveryKindInOneColumnKeepsEachValue) {
    // The values include an empty string, a character outside the BMP (a surrogate pair in UTF-16)
    // and ÿ, which is still within Latin-1. Rows are read back by id, which is insertion order.
    std::vector<std::u16string> values = {u"plain", u"", u"Größe", u"日本語", u"a😀b", u"plain again", u"ÿ"};
    // The longer values go only to SQLite; on PostgreSQL they would not fit varchar(12).
    if (!IsPostgres()) {
        values.push_back(u"longer than its declared size, and ASCII");
        values.push_back(u"宣言より長い日本語のテキストです");
    }
    const std::string t = Table("rp_text");
    Run("create table " + t + " (id integer, v varchar(12))");
    for (std::size_t i = 0; i < values.size(); ++i) {
        auto insert = NewCommand("insert into " + t + " (id, v) values (" + std::to_string(i) + ", ?)");
        // Each value is sent as an adVarWChar parameter of size 64, which is room enough for every
        // value in the list.
        insert->Parameters()->Append(insert->CreateParameter(u"v", adVarWChar, adParamInput, 64, Variant(values[i])));
        insert->Execute();
    }
    for (const int location : {adUseClient, adUseServer}) {
        SCOPED_TRACE(location == adUseClient ? "client cursor" : "server cursor");
        auto rs = Open("select v from " + t + " order by id", location);
        for (const std::u16string& expected : values) {
            // ASSERT stops the loop if rows run out, instead of reading fields at end of file.
            ASSERT_FALSE(rs->EndOfFile());
            EXPECT_EQ(rs->Fields()->Item(0)->Value().AsWideString(), expected) << core::WideToUtf8(expected);
            rs->MoveNext();
        }
        EXPECT_TRUE(rs->EndOfFile());
    }
}

// Text SQLite holds as bytes that are not UTF-8, or with a Nul inside, is
// the driver's to read: the client cursor gives what the server cursor does.
TEST_P(ReadPath, TextThatIsNotPlainUtf8ReadsAsTheDriverGivesIt) {
    if (IsPostgres()) GTEST_SKIP() << "PostgreSQL refuses such text";
    const std::string t = Table("rp_bytes");
    Run("create table " + t + " (id integer, v varchar(12))");
    // Plain ASCII rows come first and last, and the text the comment above describes sits in rows
    // 2 to 4.
    Run("insert into " + t +
        " values (1, 'ascii first'), (2, cast(x'61ff62' as text)), "
        "(3, 'a' || char(0) || 'b'), (4, cast(x'e697a5e6' as text)), (5, 'ascii last')");
    // The server cursor's values are the reference; the client cursor must match them, whatever
    // they are.
    std::vector<Variant> server;
    for (auto rs = Open("select v from " + t + " order by id", adUseServer); !rs->EndOfFile(); rs->MoveNext())
        server.push_back(rs->Fields()->Item(0)->Value());
    ASSERT_EQ(server.size(), 5u);
    auto rs = Open("select v from " + t + " order by id", adUseClient);
    for (const Variant& expected : server) {
        ASSERT_FALSE(rs->EndOfFile());
        EXPECT_TRUE(core::VarSameValue(rs->Fields()->Item(0)->Value(), expected)) << core::VarToStr(expected);
        rs->MoveNext();
    }
}

TEST_P(ReadPath, RowsOverManyBlocksArriveInOrderAndMaxRecordsStopsMidBlock) {
    const std::string t = Table("rp_many");
    Run("create table " + t + " (id integer, name varchar(20), amount numeric(12,2), at timestamp)");
    const int rows = 3000;
    // Generates rows 1..3000 in SQL: id i, name 'name i', amount i * 0.25 and a timestamp of
    // 2020-01-01 plus i minutes. PostgreSQL uses generate_series; SQLite uses a recursive common
    // table expression.
    Run(IsPostgres() ? "insert into " + t +
                " select i, 'name ' || i, i * 0.25, timestamp '2020-01-01' + i * interval '1 minute'"
                " from generate_series(1, " +
                std::to_string(rows) + ") i"
                     : "with recursive s(i) as (select 1 union all select i + 1 from s where i < " +
                std::to_string(rows) + ") insert into " + t +
                " select i, 'name ' || i, i * 0.25, datetime('2020-01-01', '+' || i || ' minutes') from s");
    struct Case {
        std::int64_t maxRecords;
        int expected;
    };
    // A limit of 0 sets no limit, so all 3000 rows come; 1, 1500 and 2049 must each stop at
    // exactly that row count.
    for (const Case c : {Case{0, rows}, Case{1, 1}, Case{1500, 1500}, Case{2049, 2049}}) {
        SCOPED_TRACE(c.maxRecords);
        auto rs = Open("select id, name, amount, at from " + t + " order by id", adUseClient, c.maxRecords);
        EXPECT_EQ(rs->RecordCount(), c.expected);
        int seen = 0;
        bool same = true;
        while (!rs->EndOfFile()) {
            ++seen;
            const auto f = rs->Fields();
            // The expected row is rebuilt from seen. For seen = 1500: day 1 + 1500/1440 = 2, hour
            // (1500 % 1440)/60 = 1, minute 1500 % 60 = 0, giving 2020-01-02 01:00. Multiples of
            // 0.25 are exact in a double, so == is sound.
            same = same && f->Item(0)->Value().AsInteger() == seen &&
                f->Item(1)->Value().AsWideString() == core::Utf8ToWide("name " + std::to_string(seen)) &&
                f->Item(2)->Value().AsDouble() == seen * 0.25 &&
                core::VarSameValue(f->Item(3)->Value(),
                                   Timestamp(2020, 1, 1 + seen / 1440, seen % 1440 / 60, seen % 60, 0, 0));
            // Stops at the first mismatch, so a fault gives one failure instead of thousands.
            if (!same) {
                ADD_FAILURE() << "row " << seen << " differs";
                break;
            }
            rs->MoveNext();
        }
        EXPECT_EQ(seen, c.expected);
    }
}

// Output values go through the same decoders as columns: a return value
// reads as the column of its type would.
TEST_P(ReadPath, ReturnValuesReadAsColumnsOfTheirTypeDo) {
    if (!IsPostgres()) GTEST_SKIP() << "SQLite's driver runs no procedures";
    struct Case {
        std::string function;
        int returnType;
        int argumentType;
        Variant argument;
        Variant expected;
        core::TVarType vtype;
    };
    // abs on smallint and bigint, then abs with its return declared adInteger but a bigint
    // argument. sqrt(0.015625) is exactly 0.125.
    const std::vector<Case> cases = {
        {"abs", adSmallInt, adSmallInt, Variant(static_cast<std::int16_t>(-7)), Variant(static_cast<std::int16_t>(7)),
         core::varSmallint},
        {"abs", adBigInt, adBigInt, Variant(std::int64_t{-9007199254740993}), Variant(std::int64_t{9007199254740993}),
         core::varInt64},
        // Declared narrower than the value: all its bits come back, not the low 32.
        {"abs", adInteger, adBigInt, Variant(std::int64_t{-1099511627776}), Variant(std::int64_t{1099511627776}),
         core::varInt64},
        {"sqrt", adDouble, adDouble, Variant(0.015625), Variant(0.125), core::varDouble},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function + " " + std::to_string(c.returnType));
        // The function name runs as a stored procedure. The return-value parameter is appended
        // first, which is why it is Item(0) afterwards.
        Command command;
        command.SetActiveConnection(connection_);
        command.SetCommandType(adCmdStoredProc);
        command.SetCommandText(core::Utf8ToWide(c.function));
        auto params = command.Parameters();
        params->Append(command.CreateParameter(u"result", c.returnType, adParamReturnValue));
        params->Append(command.CreateParameter(u"x", c.argumentType, adParamInput, 0, c.argument));
        command.Execute();
        const Variant v = params->Item(0)->Value();
        EXPECT_EQ(v.VType(), c.vtype);
        EXPECT_TRUE(core::VarSameValue(v, c.expected)) << core::VarToStr(v);
    }
}

}  // namespace
