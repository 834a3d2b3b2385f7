/*
 * Fills and reads a connection's Errors collection. AddRecords turns the diagnostic records of one
 * finished operation into Error objects, Item returns them by position, and ErrorFromException
 * builds one Error from an exception raised by this layer.
 */
#include "platform/ado/Errors.h"

#include "platform/ado/AdoConsts.h"
#include "platform/ado/AdoErrors.h"

namespace ado {

std::shared_ptr<Error> Errors::Item(int index) const {
    if (index < 0 || index >= Count()) {
        RaiseAdoError(AdoError::ItemNotFound, "ADODB.Errors");
    }
    return items_[static_cast<std::size_t>(index)];
}

void Errors::AddRecords(const std::vector<core::DiagnosticRecord>& records, std::int32_t failure,
                        const std::string& source) {
    // Class 01 SQLSTATEs get 0. Example: 01000 then 01004, with nothing else, give the failure
    // HRESULT to the 01000 record and 0 to the 01004 one; 01000 then 42S02 give 0, then the
    // HRESULT.
    auto informational = [](const core::DiagnosticRecord& r) { return r.sqlState.rfind("01", 0) == 0; };
    // A failure reported only through class 01 records (the driver manager
    // does so when it cannot load a driver) still needs one that says so.
    bool anyError = false;
    for (const auto& r : records) anyError = anyError || !informational(r);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        const bool failed = !informational(r) || (!anyError && i == 0);
        items_.push_back(std::make_shared<Error>(failed ? failure : 0, r.message, source, r.sqlState, r.nativeError));
    }
}

std::shared_ptr<Error> ErrorFromException(const core::EOleException& e) {
    std::string state;
    std::int32_t native = 0;
    // With no records, the Error has an empty SQLState and native error 0.
    if (!e.Records().empty()) {
        state = e.Records().front().sqlState;
        native = e.Records().front().nativeError;
    }
    return std::make_shared<Error>(e.ErrorCode(), e.Message(), e.Source(), state, native);
}

}  // namespace ado
