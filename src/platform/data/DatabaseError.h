// The dataset framework's own failure and the routine that raises it.
#pragma once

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

//! Raises EDatabaseError with message, prefixed "Name: " when component is
//! given and has a name, so the user sees which component complained.
[[noreturn]] void DatabaseError(const std::string& message, const core::TComponent* component = nullptr);

}  // namespace data
