/*
 * Takes blocked signals synchronously, without handlers. Taking a signal consumes it, so stopped_
 * remembers it for every later call. Construct the object before starting a child: an unblocked
 * SIGCHLD would be discarded, and WaitForExit could sleep on.
 */
#include "posix/stop_signals.h"

#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace posix {
namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&set, sig);
  return set;
}

std::int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

}  // namespace

StopSignals::StopSignals() {
  sigset_t held = StopSet();
  sigaddset(&held, SIGCHLD);
  sigprocmask(SIG_BLOCK, &held, &startMask_);
}

bool StopSignals::Pause(std::chrono::nanoseconds duration) {
  const sigset_t set = StopSet();
  // A fixed end lets a wait interrupted by another signal go on with only the time left.
  const std::int64_t end = MonotonicNanoseconds() + duration.count();
  while (!stopped_) {
    // Never negative: sigtimedwait rejects such a time with EINVAL, and this loop would spin.
    const std::int64_t left = std::max<std::int64_t>(0, end - MonotonicNanoseconds());
    const timespec wait{static_cast<time_t>(left / 1000000000),
                        static_cast<long>(left % 1000000000)};
    if (sigtimedwait(&set, nullptr, &wait) > 0) {
      stopped_ = true;
    } else if (errno == EAGAIN) {
      return true;
    }
  }
  return false;
}

bool StopSignals::Stopped() {
  // A pause of 0 takes a pending signal without sleeping.
  if (!stopped_) Pause(std::chrono::nanoseconds(0));
  return stopped_;
}

std::optional<int> StopSignals::WaitForExit(pid_t child) {
  sigset_t set = StopSet();
  sigaddset(&set, SIGCHLD);
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) return status;
    // Not our child (it cannot be otherwise): as if it failed.
    if (ended < 0 && errno == ECHILD) return 1 << 8;
    // Comes after waitpid, so a child that has already ended gives its status even when a stop
    // signal came.
    if (stopped_) return std::nullopt;
    // SIGCHLD held back since the waitpid above ends this wait at once.
    const int sig = sigwaitinfo(&set, nullptr);
    if (sig > 0 && sig != SIGCHLD) stopped_ = true;
  }
}

}  // namespace posix
