// How a database component's parameter list (lines "NAME=value", names in
// any letter case) becomes an ADO connection string and connection settings.
// Pure text work, so every rule can be tested without a server.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/AdoValues.h"

namespace core {
class TStrings;
}

namespace db {

//! The working copy a connect reads instead of the list itself: every line
//! trimmed of blanks and control characters at both ends (the password
//! line only at its start: a password may end in blanks, and cutting them
//! would make a changed password unusable for the next login), one pair of
//! enclosing square brackets removed from "DATABASE NAME", "BLOB SIZE"
//! dropped. `copy` is replaced; `params` is not touched.
void PrepareConnectionParams(const core::TStrings& params, core::TStrings& copy);

//! The connection string a prepared list describes:
//!  - with a "FILE NAME" value: "FILE NAME=" and the file name;
//!  - else the provider of "DRIVER NAME" ("ACCESS": the Jet provider,
//!    anything else: SQLOLEDB.1), then Data Source (server, ",port" unless
//!    the port is "1433" or the driver is ACCESS), Initial Catalog, User ID
//!    and Password, then the security pieces ("SSPI" TRUE in any case:
//!    integrated security).
//! Every value goes through the OLE DB quoting of the ADO layer, so a value
//! holding '"', ';', '\'', braces or '=' reaches the provider exactly as
//! written and can never add or change an attribute. Ordinary values come
//! out as Key="value".
std::string BuildConnectionString(const core::TStrings& prepared);

//! The connect mode of a "Mode" value ("" and DEFAULT: cmUnknown, READ,
//! WRITE, READWRITE, SHAREDENYREAD, SHAREDENYWRITE, SHAREEXCLUSIVE,
//! SHAREDENYNONE; letter case ignored); nullopt for anything else, which
//! leaves the mode as it is.
std::optional<TConnectMode> ConnectModeFromParam(std::string_view value);

}  // namespace db
