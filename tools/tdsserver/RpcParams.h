#pragma once

// The parameters of an RPC request, as far as the test server runs them:
// integer, text and NULL values for sp_executesql, the prepared statement
// procedures and the catalog procedures. Its statement is run as
// a batch with each @name replaced by the value written as a literal, so a
// client's parameterised "select ?, ?" comes back as the constant row of its
// values.

#include "TdsWire.h"

#include <optional>
#include <string>
#include <vector>

namespace tdsserver {

struct RpcParam {
    std::string name;  //!< as sent, "@P1"; "" for positional parameters
    std::string literal;  //!< the value as T-SQL literal text ("42", "N'x'", "null")
    std::string text;  //!< for text values, the text itself (UTF-8)
    bool supported = true;  //!< false for a type the server cannot write as a literal
    std::string typeName;  //!< for messages about unsupported types
};

//! Reads the parameters that follow the procedure name and option flags.
//! Throws ProtocolError on malformed input.
std::vector<RpcParam> ReadRpcParams(Reader& r);

//! The sp_executesql statement with each declared parameter replaced by its
//! literal; nullopt (and `error` set) when a value cannot be written.
std::optional<std::string> BindExecuteSql(const std::vector<RpcParam>& params, std::string& error);

//! `statement` with each parameter of `declaration` ("@P1 int, @P2 nvarchar(40)")
//! replaced by the literal of its value (by name, or by position for a value
//! sent without one): how sp_executesql, sp_prepexec and sp_execute run.
std::optional<std::string> BindStatement(const std::string& statement, const std::string& declaration,
                                         const std::vector<RpcParam>& values, std::string& error);

}  // namespace tdsserver
