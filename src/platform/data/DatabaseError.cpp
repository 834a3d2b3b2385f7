/*
 * Throws EDatabaseError, and when a named component is given it prefixes the message with that
 * name and a colon.
 */
#include "platform/data/DatabaseError.h"

#include "platform/core/Classes.h"

namespace data {

void DatabaseError(const std::string& message, const core::TComponent* component) {
    if (component != nullptr && !component->Name().empty()) throw EDatabaseError(component->Name() + ": " + message);
    throw EDatabaseError(message);
}

}  // namespace data
