#include "import/settle.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

namespace import {
namespace {

std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The latest change time of a path (not followed when a link) and, for a directory, of what it
// holds; 0 when none can be read.
std::int64_t LatestChange(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  std::int64_t latest = Nanoseconds(st.st_ctim);
  if (!S_ISDIR(st.st_mode)) return latest;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat entry {};
    if (::lstat(it->path().c_str(), &entry) == 0) {
      latest = std::max(latest, Nanoseconds(entry.st_ctim));
    }
  }
  return latest;
}

std::int64_t Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

}  // namespace

error::Result<void> WaitUntilSettled(const std::vector<std::string>& args, int seconds) {
  const std::int64_t quiet = std::int64_t{seconds} * 1000000000;
  for (int round = 0; quiet > 0; ++round) {
    std::int64_t latest = 0;
    for (const std::string& arg : args) latest = std::max(latest, LatestChange(arg));
    const std::int64_t age = Now() - latest;
    if (age >= quiet) return {};
    if (round == kSettleRounds) {
      return error::Error("the pages are still changing after " + std::to_string(kSettleRounds) +
                          " waits of " + std::to_string(seconds) + " s");
    }
    // A change time ahead of the clock waits the whole time.
    const std::int64_t wait = age < 0 ? quiet : quiet - age;
    const timespec pause{static_cast<time_t>(wait / 1000000000),
                         static_cast<long>(wait % 1000000000)};
    ::nanosleep(&pause, nullptr);
  }
  return {};
}

}  // namespace import
