// The release form of TARVO_ASSERT, whatever this build's own setting.
#define TARVO_ASSERTIONS 0
#include "platform/core/Assert.h"

namespace core {

int EvaluationsWithAssertionsOff(bool condition) {
    int evaluations = 0;
    TARVO_ASSERT((++evaluations, condition), "never looked at");
    return evaluations;
}

}  // namespace core
