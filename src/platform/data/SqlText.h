// Reading SQL text the way the dataset framework needs it, without a parser
// of any one dialect.
#pragma once

#include <string>
#include <string_view>

namespace data {

//! The table a simple "SELECT ... FROM table [WHERE ...|ORDER BY ...]"
//! reads, as written (quotes and brackets removed, a schema prefix kept);
//! "" for any other statement, a join, a list of tables or a sub-query.
std::string GetTableNameFromSQL(std::string_view sql);

}  // namespace data
