// Commands through the SQLOLEDB provider and the real FreeTDS driver against
// the TDS test server. The server answers plain batches (constant selects,
// PRINT, RAISERROR, sp_password, statements on its table dbo.items) and
// parameterised statements sent through sp_executesql or prepared
// (sp_prepexec, sp_execute) with integer, text and date values; the
// full range of types is tested on SQLite and PostgreSQL (CommandTest.cpp),
// the table's writes in SqlServerWriteTest.cpp.
#include "EventRecorder.h"
#include "SqlServerBackend.h"

#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/core/Exceptions.h"
#include "tools/tdsserver/TdsServer.h"

#include <gtest/gtest.h>

namespace {

using namespace ado;
using core::Variant;
using core::WideString;
using tdsserver::TdsServer;

class SqlServerCommand : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = adotest::StartSqlServer();
        connection_ = adotest::OpenSqlServer(*server_);
        command_.SetActiveConnection(connection_);
    }

    std::shared_ptr<Recordset> Run(const WideString& text) {
        command_.SetCommandText(text);
        return command_.Execute();
    }

    std::unique_ptr<TdsServer> server_;
    std::shared_ptr<Connection> connection_;
    Command command_;
};

TEST_F(SqlServerCommand, ReadsAConstantRow) {
    auto rs = Run(u"select 42, N'汉字', -9000000000");
    ASSERT_EQ(rs->State(), adStateOpen);
    auto fields = rs->Fields();
    ASSERT_EQ(fields->Count(), 3);
    EXPECT_EQ(fields->Item(0)->Type(), adInteger);
    EXPECT_EQ(fields->Item(0)->Value().AsInteger(), 42);
    EXPECT_EQ(fields->Item(1)->Type(), adVarWChar);
    EXPECT_EQ(fields->Item(1)->Value().AsWideString(), u"汉字");
    EXPECT_EQ(fields->Item(2)->Type(), adBigInt);
    EXPECT_EQ(fields->Item(2)->Value().AsInt64(), -9000000000LL);
    rs->MoveNext();
    EXPECT_TRUE(rs->EndOfFile());
    EXPECT_EQ(connection_->Errors()->Count(), 0);
}

TEST_F(SqlServerCommand, PrintLandsInErrorsWhileTheBatchSucceeds) {
    EventRecorder sink;
    Advised advised(*connection_, sink);
    auto rs = Run(u"PRINT 'x marks the spot'");
    EXPECT_EQ(rs->State(), adStateClosed);
    auto errors = connection_->Errors();
    ASSERT_EQ(errors->Count(), 1);
    EXPECT_NE(errors->Item(0)->Description().find("x marks the spot"), std::string::npos)
        << errors->Item(0)->Description();
    EXPECT_EQ(errors->Item(0)->Number(), 0);
    EXPECT_EQ(sink.Names(), (std::vector<std::string>{"WillExecute", "InfoMessage", "ExecuteComplete"}));
    EXPECT_EQ(sink.entries.back().status, adStatusOK);

    // The next statement empties the collection.
    Run(u"select 1");
    EXPECT_EQ(connection_->Errors()->Count(), 0);
}

TEST_F(SqlServerCommand, RaiserrorRaisesTheServersText) {
    command_.SetCommandText(u"RAISERROR('the sky is falling', 16, 1)");
    try {
        command_.Execute();
        FAIL() << "no exception";
    } catch (const core::EOleException& e) {
        EXPECT_NE(e.Message().find("the sky is falling"), std::string::npos) << e.Message();
        ASSERT_FALSE(e.Records().empty());
        EXPECT_EQ(e.Records().front().nativeError, 50000);
    }
    auto errors = connection_->Errors();
    ASSERT_GE(errors->Count(), 1);
    EXPECT_NE(errors->Item(0)->Number(), 0);
    EXPECT_EQ(errors->Item(0)->NativeError(), 50000);
}

TEST_F(SqlServerCommand, NextRecordsetWalksABatch) {
    // What each result is, read before moving on (NextRecordset clears the
    // Recordset it is called on).
    std::vector<std::string> seen;
    for (auto rs = Run(u"set nocount off; select 1; PRINT 'between'; select N'two'"); rs; rs = rs->NextRecordset()) {
        if (rs->State() == adStateClosed)
            seen.push_back("closed");
        else
            seen.push_back(core::WideToUtf8(rs->Fields()->Item(0)->Value().AsWideString()));
    }
    // NOTE: FreeTDS reports the results without rows as it reads the
    // server's done tokens (the set statement none, the end of a select
    // and the PRINT one each); the row results come in order between them.
    std::vector<std::string> rows;
    for (const auto& s : seen)
        if (s != "closed") rows.push_back(s);
    EXPECT_EQ(rows, (std::vector<std::string>{"1", "two"}));
    EXPECT_GT(seen.size(), rows.size());
}

TEST_F(SqlServerCommand, ADriverThatCannotDescribeParametersSaysSo) {
    // FreeTDS counts the markers but does not describe them.
    command_.SetCommandText(u"select * from t where a = ? and b = ?");
    std::vector<ParameterInfo> info{ParameterInfo{}};
    EXPECT_EQ(command_.GetParameterInfo(info), DB_E_PARAMUNAVAILABLE);
    EXPECT_TRUE(info.empty());
    try {
        command_.Parameters()->Refresh();
        FAIL() << "no exception";
    } catch (const core::EOleException& e) {
        EXPECT_EQ(e.ErrorCode(), DB_E_PARAMUNAVAILABLE);
        EXPECT_EQ(e.Message(),
                  "Provider cannot derive parameter information and SetParameterInfo has not been called.");
    }
    EXPECT_EQ(command_.Parameters()->Count(), 0);
}

TEST_F(SqlServerCommand, ParameterValuesReachTheServerAndComeBack) {
    // FreeTDS sends the statement and values through sp_executesql; the
    // test server runs it with the values in place.
    command_.SetCommandText(u"select ?, ?, ?, ?");
    auto params = command_.Parameters();
    params->Append(command_.CreateParameter(u"a", adInteger, adParamInput, 4, Variant(42)));
    params->Append(command_.CreateParameter(u"b", adVarWChar, adParamInput, 20, Variant(u"汉字 'quoted'")));
    params->Append(command_.CreateParameter(u"c", adBigInt, adParamInput, 8, Variant(std::int64_t{-9000000000})));
    params->Append(command_.CreateParameter(u"d", adVarWChar, adParamInput, 20, core::Null()));
    auto rs = command_.Execute();
    ASSERT_EQ(rs->State(), adStateOpen);
    auto fields = rs->Fields();
    EXPECT_EQ(fields->Item(0)->Value().AsInteger(), 42);
    EXPECT_EQ(fields->Item(1)->Value().AsWideString(), u"汉字 'quoted'");
    EXPECT_EQ(fields->Item(2)->Value().AsInt64(), -9000000000LL);
    EXPECT_TRUE(fields->Item(3)->Value().IsNull());
    rs->Close();

    // Values handed to Execute, with no collection, typed by what they hold.
    Command bare;
    bare.SetActiveConnection(connection_);
    bare.SetCommandText(u"select ?");
    rs = bare.Execute(nullptr, core::VarArrayOf({Variant(u"seven")}));
    EXPECT_EQ(rs->Fields()->Item(0)->Value().AsWideString(), u"seven");
    rs->Close();

    // A type the server does not run comes back as its error, not as a wrong row.
    bare.SetCommandText(u"select ?");
    try {
        bare.Execute(nullptr, core::VarArrayOf({Variant(1.5)}));
        ADD_FAILURE() << "no exception";
    } catch (const core::EOleException& e) {
        EXPECT_NE(e.Message().find("cannot run a parameter of type 0x6D"), std::string::npos) << e.Message();
    }

    std::vector<std::string> executed;
    for (const auto& e : server_->Events())
        if (e.kind == tdsserver::Event::Kind::Rpc) executed.push_back(e.detail);
    EXPECT_EQ(executed,
              (std::vector<std::string>{"select 42, N'汉字 ''quoted''', -9000000000, null", "select N'seven'",
                                        "The test server cannot run a parameter of type 0x6D."}));
}

}  // namespace
