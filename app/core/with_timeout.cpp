#include "core/with_timeout.h"

TimeoutError::TimeoutError(std::chrono::milliseconds after)
    : std::runtime_error("TimeoutException after " + std::to_string(after.count()) + " ms: Future not completed")
    , _after(after) {}
