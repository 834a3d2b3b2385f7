#pragma once

// The parameters of an RPC request, as far as the test server runs them:
// sp_executesql with integer, text and NULL values. Its statement is run as
// a batch with each @name replaced by the value written as a literal, so a
// client's parameterised "select ?, ?" comes back as the constant row of its
// values.

#include "TdsWire.h"

#include <optional>
#include <string>
#include <vector>

namespace tdsserver {

struct RpcParam {
    std::string name;            //!< as sent, "@P1"; "" for positional parameters
    std::string literal;         //!< the value as T-SQL literal text ("42", "N'x'", "null")
    std::string text;            //!< for text values, the text itself (UTF-8)
    bool supported = true;       //!< false for a type the server cannot write as a literal
    std::string typeName;        //!< for messages about unsupported types
};

//! Reads the parameters that follow the procedure name and option flags.
//! Throws ProtocolError on malformed input.
std::vector<RpcParam> ReadRpcParams(Reader& r);

//! The sp_executesql statement with each declared parameter replaced by its
//! literal; nullopt (and `error` set) when a value cannot be written.
std::optional<std::string> BindExecuteSql(const std::vector<RpcParam>& params, std::string& error);

} // namespace tdsserver
