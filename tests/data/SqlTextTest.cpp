// The table name a provider takes from a query's text.
#include <gtest/gtest.h>

#include "platform/data/SqlText.h"

namespace {

// Only a select over one table yields a name. Schema qualifiers are kept, while quotes or brackets
// and aliases are removed. Joins, comma lists, derived tables, non-select statements and a missing
// FROM all give empty text. A FROM inside a subquery, a comment or a string literal is ignored.
TEST(GetTableNameFromSQL, NamesTheTableOfASimpleSelectOnly) {
    struct Case {
        const char* sql;
        const char* table;
    };
    const Case cases[] = {
        {"select * from Orders", "Orders"},
        {"SELECT id, name FROM people WHERE id > 1 ORDER BY id", "people"},
        {"select a from sales.orders o where o.a = 1", "sales.orders"},
        {"select a from \"Order Details\" as d", "Order Details"},
        {"select a from [Order Details];", "Order Details"},
        {"select (select max(x) from other) from main_table", "main_table"},
        {"select * from a, b", ""},
        {"select * from a join b on a.id = b.id", ""},
        {"select * from a inner join b on a.id = b.id", ""},
        {"select * from (select 1) t", ""},
        {"update t set a = 1", ""},
        {"select 1", ""},
        {"-- note\nselect x from t /* c */ where x = 'from y'", "t"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(data::GetTableNameFromSQL(c.sql), c.table) << c.sql;
}

}  // namespace
