#pragma once

#include <chrono>

#include "posix/stop_signals.h"

namespace posix {

enum class Locked { kLocked, kTimedOut, kStopped, kFailed };

// Takes an exclusive flock on fd, waiting at most `wait` while another holds it (one try when
// 0). The wait polls: a blocking flock could neither be bounded nor be ended by a stop signal.
// kFailed leaves errno set.
Locked LockExclusive(int fd, std::chrono::milliseconds wait, StopSignals& stop);

}  // namespace posix
