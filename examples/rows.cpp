// Prints the rows of the people table of a SQLite file, read through the
// SQLite ODBC driver by the framework's database components; given an id
// and a city, moves that person to the city first.
//
//     tarvo-rows FILE [ID CITY]
//
// Each row is printed as id|name|city. Exit code 0, or 1 with the reason on
// standard error.
#include <cstdio>
#include <exception>
#include <string>

#include "db/MSConnection.h"
#include "db/MSDataSets.h"
#include "platform/ado/ConnectionString.h"
#include "platform/core/CodePage.h"

namespace {

void PrintRows(db::TMSConnection& connection) {
    db::TMSQuery query(nullptr);
    query.SetConnection(&connection);
    query.SQL()->SetText("select id, name, city from people order by id");
    query.Open();
    for (; !query.Eof(); query.Next()) {
        std::string line;
        for (int i = 0; i < query.FieldCount(); ++i) {
            data::TField* field = query.Fields().Fields(i);
            if (i > 0) line += '|';
            line += field->IsNull() ? "" : field->AsString();
        }
        std::printf("%s\n", line.c_str());
    }
}

//! Edits the person's row in place; the dataset writes the change back to
//! the table itself (a parameterised statement keyed on the row). False
//! when there is no such person.
bool MovePerson(db::TMSConnection& connection, int id, const std::string& city) {
    db::TMSQuery query(nullptr);
    query.SetConnection(&connection);
    query.SetCachedUpdates(false);  // each Post reaches the file at once
    query.SQL()->SetText("select id, name, city from people order by id");
    query.Open();
    for (; !query.Eof(); query.Next()) {
        if (query.FieldByName("id")->AsInteger() != id) continue;
        query.Edit();
        query.FieldByName("city")->SetAsString(city);
        query.Post();
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: tarvo-rows FILE [ID CITY]\n");
        return 2;
    }
    try {
        db::TMSConnection connection(nullptr);
        connection.SetLoginPrompt(false);
        connection.SetConnectionString(
            core::Utf8ToWide("Provider=MSDASQL;Driver={SQLite3};Database=" + ado::QuoteConnectionValue(argv[1]) + ";"));
        connection.Open();
        if (argc == 4 && !MovePerson(connection, std::stoi(argv[2]), argv[3])) {
            std::fprintf(stderr, "tarvo-rows: no person with id %s\n", argv[2]);
            return 1;
        }
        PrintRows(connection);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tarvo-rows: %s\n", error.what());
        return 1;
    }
    return 0;
}
