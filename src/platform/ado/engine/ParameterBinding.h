// Parameter values on their way into an ODBC statement and back.
//
// Each ADO parameter becomes one ODBC parameter: its ADO type picks the SQL
// type the statement sees (narrow text stays narrow, wide stays wide), its
// value is converted once into a buffer the driver reads. Text always
// travels as UTF-16 (SQL_C_WCHAR), so no character depends on a driver's
// idea of the client code page. Text over 4,000 characters (8,000 for 8-bit
// types) and binary over 8,000 bytes go as their long SQL types and are
// sent in pieces at execution (SQLParamData / SQLPutData), so their length
// has no limit but memory. Output and input-output parameters get buffers
// that are read back into the ADO parameters when the batch has ended.
// A byte array given to a text parameter is sent as binary: drivers that
// cannot describe markers call every one text, and the bytes must survive.
#pragma once

#include "platform/ado/engine/Odbc.h"
#include "platform/core/Variant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ado::odbc {

class Statement;

//! One parameter as the binder needs it.
struct ParameterDesc {
    std::string name;  //!< for messages
    int type = 0;  //!< DataTypeEnum; adEmpty and adVariant take the value's type
    int direction = 1;  //!< ParameterDirectionEnum
    std::int64_t size = 0;  //!< the Parameter's Size
    int precision = 0;
    int numericScale = 0;
    core::Variant value;
};

class ParameterBindings {
public:
    //! Converts and binds every parameter to markers 1..n. A value that does
    //! not fit its type raises EOleException (adErrDataConversion); a type
    //! that cannot be sent, adErrInvalidParamInfo.
    void Bind(SQLHSTMT statement, std::vector<ParameterDesc> descs);

    //! After an execute returned SQL_NEED_DATA: sends every long value in
    //! pieces and returns the execute's final result.
    SQLRETURN SendLongData(Statement& statement, SQLRETURN rc);

    std::size_t Count() const { return bound_.size(); }
    bool IsOutput(std::size_t index) const;
    //! The value the driver left in an output parameter's buffer.
    core::Variant OutputValue(std::size_t index) const;

private:
    struct Bound {
        int type = 0;  //!< effective ADO type
        int direction = 1;
        SQLSMALLINT cType = SQL_C_WCHAR;
        SQLSMALLINT sqlType = SQL_WVARCHAR;
        SQLULEN columnSize = 1;
        SQLSMALLINT digits = 0;
        std::vector<unsigned char> buffer;
        SQLLEN indicator = 0;
        bool atExecution = false;
        std::size_t atExecutionBytes = 0;  //!< what SQLPutData sends
    };

    void Convert(const ParameterDesc& desc, Bound& b);

    std::vector<Bound> bound_;  //!< sized once: the driver holds pointers into it
};

}  // namespace ado::odbc
