// The data-link object: reads and writes data-link (.udl) files, which hold
// one OLE DB connection string. The file is UTF-16LE with a byte-order mark:
//
//   [oledb]
//   ; Everything after this line is an OLE DB initstring
//   Provider=SQLOLEDB.1;Data Source=...
//
// UTF-8 files (with or without a BOM) are read too.
#pragma once

#include "platform/core/IInterface.h"
#include "platform/core/Strings.h"

#include <string>
#include <string_view>

namespace ado {

class DataLinks : public core::IInterface {
public:
    //! The connection string stored in a data-link file. Raises
    //! core::EOleException naming the file when it cannot be read or is not
    //! a data-link file.
    core::WideString LoadStringFromStorage(const core::WideString& fileName) const;
    //! Writes a data-link file in the standard form; raises when the file
    //! exists and `overwrite` is false, or cannot be written.
    void WriteStringToStorage(const core::WideString& fileName, const core::WideString& initString,
                              bool overwrite) const;
};

//! The connection string inside the bytes of a data-link file (UTF-8 result).
//! Raises core::EConvertError saying what is wrong.
std::string ParseDataLinkFile(std::string_view bytes);

}  // namespace ado
