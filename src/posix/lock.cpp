/*
 * Tries a non-blocking flock again and again, sleeping in between through StopSignals::Pause,
 * which is what lets a stop signal end the wait.
 */
#include "posix/lock.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>

namespace posix {

Locked LockExclusive(int fd, std::chrono::milliseconds wait, StopSignals& stop) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + wait;
  std::chrono::milliseconds step(1);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Locked::kLocked;
    if (errno != EWOULDBLOCK && errno != EINTR) return Locked::kFailed;
    const Clock::time_point now = Clock::now();
    if (now >= end) return Locked::kTimedOut;
    // Soon after a short hold, every tenth of a second in a long one.
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - now);
    // The pauses run 1, 2, 4 up to 64, then 100 ms; the last is cut to the time left, so one more
    // try comes at the deadline.
    if (!stop.Pause(std::min<std::chrono::nanoseconds>(step, left))) return Locked::kStopped;
    step = std::min(step * 2, std::chrono::milliseconds(100));
  }
}

}  // namespace posix
