/*
 * Opens a connection to a TDS test server and to SQLite and two PostgreSQL driver variants, asks a
 * command on each for its parameter descriptions, and prints the result code and each parameter's
 * type, flags and size. Nothing is asserted: platform exceptions are caught and printed, so one
 * failing source does not stop the rest.
 */
#include <gtest/gtest.h>
#include <iostream>
#include "DbTestSupport.h"
#include "TestEnv.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/core/Exceptions.h"
TEST(ZZProbe, Describe) {
    dbtest::ScratchDir dir;
    std::string pg = testenv::PostgresDsn();
    // Swaps the driver name for its ANSI variant; 18 is the length of "PostgreSQL Unicode".
    std::string pgAnsi = pg; pgAnsi.replace(pgAnsi.find("PostgreSQL Unicode"), 18, "PostgreSQL ANSI");
    // Each entry pairs a connection string with the statement that creates pr; PostgreSQL uses a
    // temporary table and bytea where SQLite uses blob.
    struct C { std::string cs; std::string create; } cs[] = {
        {"Driver={SQLite3};Database=" + dir.File("a.db"), "create table pr (id integer, name varchar(50), data blob)"},
        {pg, "create temp table pr (id integer, name varchar(50), data bytea)"},
        {pgAnsi, "create temp table pr (id integer, name varchar(50), data bytea)"},
    };
    auto server = dbtest::StartTdsServer("pw");
    {
        auto conn = std::make_shared<ado::Connection>();
        conn->Open(core::Utf8ToWide("Provider=SQLOLEDB.1;Data Source=\"127.0.0.1," + std::to_string(server->Port()) + "\";User ID=sa;Password=pw"));
        auto cmd = std::make_shared<ado::Command>();
        cmd->SetActiveConnection(conn);
        // One command object serves both texts; only its text changes between the two calls.
        for (auto t : {u"select 1 where 1 = ?", u"exec sp_password null, 'x', 'sa'"}) {
        cmd->SetCommandText(t);
        std::vector<ado::ParameterInfo> infos;
        try { auto hr = cmd->GetParameterInfo(infos);
        std::cout << "tds hr=" << hr << " n=" << infos.size() << "\n";
        for (auto& i : infos) std::cout << "  type=" << i.type << " flags=" << i.flags << " size=" << i.size << "\n";
        } catch (const core::Exception& e) { std::cout << "tds EXC " << e.what() << "\n"; }
        }
        // Printed after both commands, so the events cover what the server received for each.
        for (auto& e : server->Events()) std::cout << tdsserver::ToJson(e) << "\n";
    }
    for (auto& c : cs) {
        try {
        auto conn = std::make_shared<ado::Connection>();
        conn->Open(core::Utf8ToWide(c.cs));
        auto cmd = std::make_shared<ado::Command>();
        cmd->SetActiveConnection(conn);
        // Creates pr first, so the select below names an existing table with id, name and data
        // columns.
        cmd->SetCommandText(core::Utf8ToWide(c.create)); cmd->Execute();
        cmd->SetCommandText(u"select id from pr where id = ? and name = ? and data = ?");
        std::vector<ado::ParameterInfo> infos;
        auto hr = cmd->GetParameterInfo(infos);
        // Only the first 30 characters of the connection string label the output.
        std::cout << c.cs.substr(0, 30) << " hr=" << hr << "\n";
        for (auto& i : infos) std::cout << "  type=" << i.type << " flags=" << i.flags << " size=" << i.size << "\n";
        } catch (const core::Exception& e) { std::cout << c.cs.substr(0,30) << " EXC " << e.what() << "\n"; }
    }
}
