// Waiting that an interrupt (SIGINT, SIGTERM) cuts short.
#pragma once

#include <chrono>

namespace quellora {

/// Sleeps for wait; false as soon as an interrupt arrives (also when one has arrived already),
/// true when the whole wait passed. A wait of 0 or less only looks at the flag.
bool SleepUnlessInterrupted(std::chrono::milliseconds wait);

}  // namespace quellora
