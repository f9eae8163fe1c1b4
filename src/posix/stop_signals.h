#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <optional>

namespace posix {

// SIGHUP, SIGINT and SIGTERM, the signals that stop a command, held back from construction on
// (with SIGCHLD) so that one that comes between two waits is not lost but ends the next one.
// Every wait returns early once a stop signal came. The mask is never given back: a signal
// still held back at the end must not end the process before its status is returned.
class StopSignals {
 public:
  StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Sleeps for duration; false, at once or early, once a stop signal came.
  bool Pause(std::chrono::nanoseconds duration);
  // Whether a stop signal came, one held back until now included.
  bool Stopped();
  // The wait status of child once it ended, or nothing when a stop signal came first.
  std::optional<int> WaitForExit(pid_t child);
  // The signal mask the command was started with, for a child to get.
  const sigset_t& StartMask() const { return startMask_; }

 private:
  sigset_t startMask_{};
  bool stopped_ = false;
};

}  // namespace posix
