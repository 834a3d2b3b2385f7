// The dataset framework's own failure and the routine that raises it.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform/core/Exceptions.h"

namespace core {
class TComponent;
}

namespace data {

//! A failure reported by a database component (a check of its own, not a
//! driver error: those arrive as core::EOleException).
class EDatabaseError : public core::Exception {
public:
    using core::Exception::Exception;
};

//! A row a provider could not apply: the failure's message, the driver's
//! error code, the code of the failure before it (0 for none) and the
//! failure itself, which the provider reports per row.
class EUpdateError : public EDatabaseError {
public:
    EUpdateError(const std::string& message, std::string context, std::int32_t errorCode, std::int32_t previousError,
                 std::exception_ptr original)
        : EDatabaseError(message), context_(std::move(context)), errorCode_(errorCode), previousError_(previousError),
          original_(std::move(original)) {}
    const std::string& Context() const { return context_; }
    std::int32_t ErrorCode() const { return errorCode_; }
    std::int32_t PreviousError() const { return previousError_; }
    //! The failure this one reports; null when there is none.
    const std::exception_ptr& OriginalException() const { return original_; }

private:
    std::string context_;
    std::int32_t errorCode_ = 0;
    std::int32_t previousError_ = 0;
    std::exception_ptr original_;
};

//! Raises EDatabaseError with message, prefixed "Name: " when component is
//! given and has a name, so the user sees which component complained.
[[noreturn]] void DatabaseError(const std::string& message, const core::TComponent* component = nullptr);

}  // namespace data
