#include <fcntl.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "posix/lock.h"
#include "posix/regular_file.h"
#include "posix/replace_file.h"
#include "posix/settle.h"
#include "posix/startup.h"
#include "posix/stop_signals.h"
#include "post/lines.h"
#include "post/plan_file.h"
#include "post/policy.h"
#include "post/program.h"

namespace {

using post::PlanArgument;

const std::string kState = "../ravelmoor/last-posted";
const std::string kLock = kState + ".lock";
constexpr int kPostRounds = 5;
constexpr int kStoppedStatus = 143;
// The fingerprint file holds one line; more than this cannot be one.
constexpr size_t kMaxFingerprintFile = 4096;

// Why a file in ../ravelmoor cannot be used, with what to do about it.
std::string Hint(int err) {
  std::string text = posix::RefusalText(err);
  if (err == EACCES)
    text += "; run ravelmoor-post as the owner of ../ravelmoor (sudo -u ravelmoor)";
  if (err == ENOENT) text += "; run ravelmoor-post from the directory beside ravelmoor/";
  return text;
}

// One reading of both plan files, and their stamps when it was made.
struct Plan {
  post::Date day;
  PlanArgument today;
  PlanArgument nextDay;
  std::vector<posix::FileStamp> stamps;
};

// One call: the lock, then rounds of settle, read, compare and post. Every function that ends
// the call returns its status; nothing means go on.
class Call {
 public:
  Call(std::vector<std::string> files, std::string program, std::chrono::seconds lockWait,
       std::chrono::milliseconds settle, post::Lines& lines)
      : files_(std::move(files)),
        program_(std::move(program)),
        lockWait_(lockWait),
        settle_(settle),
        lines_(lines) {}

  int Run();

 private:
  std::optional<int> TakeLock();
  std::optional<int> ReadPlan(Plan& plan);
  std::optional<int> ReadKeptFingerprint(std::string& kept);
  std::optional<int> Decide(const Plan& plan);
  std::optional<int> RunProgram(const Plan& plan);
  int Fail(const std::string& line) {
    lines_.Say(line);
    return Finish(1);
  }
  int Finish(int status) {
    lines_.Flush(status);
    return status;
  }
  int Stopped() {
    lines_.Say("stopped by a signal");
    return Finish(kStoppedStatus);
  }

  std::vector<std::string> files_;
  std::string program_;
  std::chrono::seconds lockWait_;
  std::chrono::milliseconds settle_;
  post::Lines& lines_;
  posix::StopSignals stop_;
  posix::UniqueFd lock_;
};

// One call at a time; read access is all flock needs.
std::optional<int> Call::TakeLock() {
  posix::RegularFile lock = posix::OpenRegular(kLock, O_RDONLY | O_CREAT);
  if (lock.err != 0) return Fail("cannot open " + kLock + ": " + Hint(lock.err));
  lock_ = std::move(lock.fd);
  switch (posix::LockExclusive(lock_.Get(), lockWait_, stop_)) {
    case posix::Locked::kLocked:
      return std::nullopt;
    case posix::Locked::kTimedOut:
      return Fail("another ravelmoor-post still holds " + kLock + " after " +
                  std::to_string(lockWait_.count()) + " s: nothing sent");
    case posix::Locked::kStopped:
      return Stopped();
    case posix::Locked::kFailed:
      break;
  }
  return Fail("cannot open " + kLock + ": " + Hint(errno));
}

// Both files once they settled, read while neither changed.
std::optional<int> Call::ReadPlan(Plan& plan) {
  for (;;) {
    switch (posix::WaitUntilSettled(
        files_, settle_, [this](std::chrono::nanoseconds d) { return stop_.Pause(d); })) {
      case posix::Settled::kSettled:
        break;
      case posix::Settled::kStillChanging:
        return Fail("the plan files are still changing after " +
                    std::to_string(posix::kSettleRounds) + " waits of " +
                    std::to_string(settle_.count()) + " ms: nothing sent");
      case posix::Settled::kStopped:
        return Stopped();
    }
    plan.stamps = posix::Stamps(files_);
    plan.today = post::ReadPlanFile(files_[0], plan.day);
    if (plan.today.kind == PlanArgument::Kind::kUnreadable) {
      return Fail("cannot read " + files_[0] + ": " + plan.today.reason);
    }
    plan.nextDay = post::ReadPlanFile(files_[1], plan.day);
    if (plan.nextDay.kind == PlanArgument::Kind::kUnreadable) {
      return Fail("cannot read " + files_[1] + ": " + plan.nextDay.reason);
    }
    if (posix::Stamps(files_) == plan.stamps) return std::nullopt;
  }
}

// The fingerprint kept by the last post, empty when there is none. One that exists but cannot
// be read ends the call: posting without it could send the same plan twice.
std::optional<int> Call::ReadKeptFingerprint(std::string& kept) {
  kept.clear();
  if (posix::Missing(kState)) return std::nullopt;
  posix::RegularFile file = posix::OpenRegular(kState, O_RDONLY);
  if (file.err != 0) return Fail("cannot read " + kState + ": " + Hint(file.err));
  char buf[kMaxFingerprintFile];
  for (;;) {
    const ssize_t n = posix::Read(file.fd.Get(), buf, sizeof buf);
    if (n < 0) return Fail("cannot read " + kState + ": " + Hint(errno));
    if (n == 0) return std::nullopt;
    // A file this long holds no fingerprint: it only means to post again.
    if (kept.size() + static_cast<size_t>(n) > kMaxFingerprintFile) {
      kept = "-";
      return std::nullopt;
    }
    kept.append(buf, static_cast<size_t>(n));
  }
}

// The end of a round that cannot post: neither file holds a plan of today, or one is too
// large for its argument.
std::optional<int> Call::Decide(const Plan& plan) {
  if (plan.today.LeftOut() && plan.nextDay.LeftOut()) {
    if (std::none_of(plan.stamps.begin(), plan.stamps.end(),
                     [](const posix::FileStamp& s) { return s.exists; })) {
      return Fail("neither " + files_[0] + " nor " + files_[1] + " exists: nothing sent");
    }
    const std::string newest = std::max(plan.today.written, plan.nextDay.written);
    if (!newest.empty()) {
      lines_.Say("the plan files were last written on " + newest +
                 ", before today: nothing sent, waiting for today's export");
      return Finish(0);
    }
  }
  if (plan.today.kind == PlanArgument::Kind::kTooLarge ||
      plan.nextDay.kind == PlanArgument::Kind::kTooLarge) {
    return Fail("a plan file is too large: its base64 text is over the " +
                std::to_string(post::kMaxArgument) + " bytes one argument may hold");
  }
  return std::nullopt;
}

// Nothing when the program posted; else the end of the call: the program's status, or a stop
// signal's.
std::optional<int> Call::RunProgram(const Plan& plan) {
  if (stop_.Stopped()) return Stopped();
  const pid_t child = post::StartProgram(program_, plan.today.Argument(), plan.nextDay.Argument(),
                                         lines_.File(), stop_.StartMask());
  if (child < 0) {
    lines_.Say("cannot run " + program_ + ": " + std::strerror(-child));
    return Finish(-child == ENOENT ? 127 : 126);
  }
  const std::optional<int> status = stop_.WaitForExit(child);
  if (!status) {
    ::kill(child, SIGTERM);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return Stopped();
  }
  const int exit = WIFSIGNALED(*status) ? 128 + WTERMSIG(*status) : WEXITSTATUS(*status);
  if (exit == 0) return std::nullopt;
  // A stop signal sent to the whole group (a unit's timeout) can end the program before this
  // command takes the signal: the signal, not the program's status, is why the call ended.
  if (stop_.Stopped()) return Stopped();
  return Finish(exit);
}

int Call::Run() {
  if (auto end = TakeLock()) return *end;
  for (int posts = 0;;) {
    Plan plan;
    plan.day = post::LocalDate(std::time(nullptr));
    if (auto end = ReadPlan(plan)) return *end;
    if (auto end = Decide(plan)) return *end;
    const std::string fingerprint =
        post::Fingerprint(plan.day, plan.today.Argument(), plan.nextDay.Argument());
    std::string kept;
    if (auto end = ReadKeptFingerprint(kept)) return *end;
    if (post::SameFingerprint(kept, fingerprint)) {
      // After a post of this call, an unchanged plan needs no line.
      if (posts == 0) lines_.Say("plan unchanged since the last post, nothing sent");
      return Finish(0);
    }
    for (size_t i = 0; i < 2; ++i) {
      const PlanArgument& file = i == 0 ? plan.today : plan.nextDay;
      if (file.kind == PlanArgument::Kind::kStale) {
        lines_.Say(files_[i] + " was last written on " + file.written +
                   ", before today: its day is left out");
      }
    }
    if (auto end = RunProgram(plan)) return *end;
    // Replaced in one rename, so that a run cut short never leaves half a fingerprint.
    if (posix::ReplaceFile(kState, fingerprint + "\n") != 0) {
      return Fail("cannot store the fingerprint in " + kState + ": the next run posts again");
    }
    lines_.Flush(0);
    if (posix::Stamps(files_) == plan.stamps) return Finish(0);
    if (++posts == kPostRounds) {
      lines_.Say("the plan files changed during each of " + std::to_string(kPostRounds) +
                 " posts: the next call posts the latest");
      return Finish(0);
    }
  }
}

}  // namespace

// ravelmoor-post TODAY_FILE NEXTDAY_FILE: posts the plan of two JSON files with ravelmoor, but
// only a settled plan of today, and only when it differs from the last plan posted today. See
// ravelmoor-post(1) for the lines, the statuses and the files.
int main(int argc, char** argv) {
  posix::StartUp();
  post::Lines lines(std::getenv("JOURNAL_STREAM"));
  if (argc != 3) {
    lines.Say("usage: ravelmoor-post TODAY_FILE NEXTDAY_FILE");
    return 2;
  }
  // The lock's wait in seconds and the settle time in milliseconds, settable for tests.
  const auto lockWait = post::WholeNumber(std::getenv("RAVELMOOR_POST_LOCK_WAIT"), 600);
  const auto settle = post::WholeNumber(std::getenv("RAVELMOOR_POST_SETTLE_MS"), 5000);
  if (!lockWait || !settle) {
    lines.Say("RAVELMOOR_POST_LOCK_WAIT and RAVELMOOR_POST_SETTLE_MS take a whole number");
    return 2;
  }
  // The path given to exec, as the kernel handed it over: the shell's $0 of a script.
  const auto* startedAs =
      reinterpret_cast<const char*>(getauxval(AT_EXECFN));  // NOLINT(performance-no-int-to-ptr)
  auto program = post::FindProgram(startedAs != nullptr ? startedAs : argv[0], std::getenv("PATH"));
  if (!program) {
    lines.Say("ravelmoor not found beside ravelmoor-post or on PATH");
    return 127;
  }
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string dir = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  if (!lines.Open(dir)) {
    lines.Say("cannot make a temporary file in " + dir);
    return 1;
  }
  Call call({argv[1], argv[2]}, std::move(*program), std::chrono::seconds(*lockWait),
            std::chrono::milliseconds(*settle), lines);
  return call.Run();
}
