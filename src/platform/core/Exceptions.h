// The platform's exception family. Every failure in the project is one of
// these; nothing returns error codes. Messages are UTF-8.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace core {

//! Root of the family: carries the message as UTF-8 text.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }
    void SetMessage(std::string message) { message_ = std::move(message); }

private:
    std::string message_;
};

#define TARVO_DECLARE_EXCEPTION(Name, Base) \
    class Name : public Base {              \
    public:                                 \
        using Base::Base;                   \
    }

TARVO_DECLARE_EXCEPTION(EConvertError, Exception);
TARVO_DECLARE_EXCEPTION(EInvalidCast, Exception);
TARVO_DECLARE_EXCEPTION(EListError, Exception);
TARVO_DECLARE_EXCEPTION(EStringListError, EListError);
TARVO_DECLARE_EXCEPTION(EResNotFound, Exception);
TARVO_DECLARE_EXCEPTION(EStreamError, Exception);
TARVO_DECLARE_EXCEPTION(EReadError, EStreamError);
TARVO_DECLARE_EXCEPTION(EWriteError, EStreamError);
TARVO_DECLARE_EXCEPTION(ERegistryException, Exception);
TARVO_DECLARE_EXCEPTION(EVariantError, Exception);
TARVO_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError);
TARVO_DECLARE_EXCEPTION(EVariantOverflowError, EVariantError);
TARVO_DECLARE_EXCEPTION(EVariantInvalidOpError, EVariantError);
TARVO_DECLARE_EXCEPTION(EVariantInvalidArgError, EVariantError);
TARVO_DECLARE_EXCEPTION(EVariantBadIndexError, EVariantError);
TARVO_DECLARE_EXCEPTION(EVariantArrayLockedError, EVariantError);
TARVO_DECLARE_EXCEPTION(EVariantArrayCreateError, EVariantError);
TARVO_DECLARE_EXCEPTION(EVariantUnexpectedError, EVariantError);
TARVO_DECLARE_EXCEPTION(EBitsError, Exception);
TARVO_DECLARE_EXCEPTION(EFileStreamError, EStreamError);
TARVO_DECLARE_EXCEPTION(EFCreateError, EFileStreamError);
TARVO_DECLARE_EXCEPTION(EFOpenError, EFileStreamError);
TARVO_DECLARE_EXCEPTION(EComponentError, Exception);
TARVO_DECLARE_EXCEPTION(EOutOfResources, Exception);
TARVO_DECLARE_EXCEPTION(EInvalidOperation, Exception);
TARVO_DECLARE_EXCEPTION(EAbort, Exception);

//! One diagnostic record of a data source (ODBC: SQLGetDiagRec).
struct DiagnosticRecord {
    std::string sqlState;  //!< five-character state, e.g. "28000"
    std::int32_t nativeError = 0;
    std::string message;  //!< the driver's text, UTF-8
};

//! A failed system (COM-style) call, identified by its HRESULT.
class EOleSysError : public Exception {
public:
    EOleSysError(std::string message, std::int32_t errorCode) : Exception(std::move(message)), errorCode_(errorCode) {}
    std::int32_t ErrorCode() const noexcept { return errorCode_; }

private:
    std::int32_t errorCode_;
};

//! A failed ADO call: HRESULT, source and ADO's description (the message),
//! plus every diagnostic record the data source returned, so callers and
//! tests can look at states and native codes.
class EOleException : public EOleSysError {
public:
    EOleException(std::string message, std::int32_t errorCode, std::string source,
                  std::vector<DiagnosticRecord> records = {})
        : EOleSysError(std::move(message), errorCode), source_(std::move(source)), records_(std::move(records)) {}
    const std::string& Source() const noexcept { return source_; }
    const std::vector<DiagnosticRecord>& Records() const noexcept { return records_; }

private:
    std::string source_;
    std::vector<DiagnosticRecord> records_;
};

}  // namespace core
