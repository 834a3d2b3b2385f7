// ADO's Error object and the Errors collection of a Connection.
//
// Every operation that reaches the data source (an open, a transaction call,
// an execute) first empties its connection's collection and then holds every
// diagnostic record of that operation: errors, warnings and informational
// messages alike. Closing a connection leaves the collection as it was, so a
// caller can still read what the last statement reported.
#pragma once

#include "platform/core/Exceptions.h"
#include "platform/core/IInterface.h"
#include "platform/core/Strings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ado {

class Error : public core::IInterface {
public:
    Error(std::int32_t number, std::string description, std::string source, std::string sqlState,
          std::int32_t nativeError)
        : number_(number), description_(std::move(description)), source_(std::move(source)),
          sqlState_(std::move(sqlState)), nativeError_(nativeError) {}

    //! The HRESULT of the failure; 0 for a warning or informational message.
    std::int32_t Number() const { return number_; }
    //! The driver's own text (UTF-8).
    const std::string& Description() const { return description_; }
    core::WideString DescriptionW() const { return core::Utf8ToWide(description_); }
    const std::string& Source() const { return source_; }
    const std::string& SQLState() const { return sqlState_; }
    std::int32_t NativeError() const { return nativeError_; }
    std::string HelpFile() const { return {}; }
    std::int32_t HelpContext() const { return 0; }

private:
    std::int32_t number_;
    std::string description_;
    std::string source_;
    std::string sqlState_;
    std::int32_t nativeError_;
};

class Errors : public core::IInterface {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    //! Raises EOleException (adErrItemNotFound) for an index outside 0..Count-1.
    std::shared_ptr<Error> Item(int index) const;
    void Clear() { items_.clear(); }
    //! Nothing to fetch: the collection is filled as operations finish.
    void Refresh() {}

    const std::vector<std::shared_ptr<Error>>& Items() const { return items_; }

    // Used inside the ADO layer when an operation finishes.
    void Add(std::shared_ptr<Error> error) { items_.push_back(std::move(error)); }
    //! Appends one Error per record; `failure` is the HRESULT given to error
    //! records (warnings and informational records, class 01, get 0, unless
    //! a failure brought nothing else: then the first one carries it).
    void AddRecords(const std::vector<core::DiagnosticRecord>& records, std::int32_t failure,
                    const std::string& source);

private:
    std::vector<std::shared_ptr<Error>> items_;
};

//! The Error object that describes an exception raised by this layer.
std::shared_ptr<Error> ErrorFromException(const core::EOleException& e);

}  // namespace ado
