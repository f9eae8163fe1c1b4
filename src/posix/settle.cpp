/*
 * Judges from stat data alone whether a set of files has stopped changing. WaitUntilSettled takes
 * stamps, and when the newest change is too recent it pauses and compares them with a fresh set.
 * Stamps keep a fixed order, so whole vectors can be compared.
 */
#include "posix/settle.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <filesystem>

namespace posix {
namespace {

std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileStamp Stamp(const std::string& path, struct stat* st) {
  // A missing path gives the default stamp, so it compares equal until the file appears.
  if (::stat(path.c_str(), st) != 0) return {};
  return {true, st->st_dev, st->st_ino, st->st_size, Nanoseconds(st->st_ctim)};
}

void AddStamps(const std::string& path, std::vector<FileStamp>& out) {
  struct stat st {};
  out.push_back(Stamp(path, &st));
  if (!out.back().exists || !S_ISDIR(st.st_mode)) return;
  std::vector<std::string> entries;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path().string());
  }
  // Directory order is unspecified; unsorted, the same entries could compare as a change.
  std::sort(entries.begin(), entries.end());
  for (const std::string& entry : entries) out.push_back(Stamp(entry, &st));
}

// The wall clock, because file change times are measured on it too.
std::int64_t Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

}  // namespace

std::vector<FileStamp> Stamps(const std::vector<std::string>& paths) {
  std::vector<FileStamp> out;
  for (const std::string& path : paths) AddStamps(path, out);
  return out;
}

Settled WaitUntilSettled(const std::vector<std::string>& paths, std::chrono::milliseconds quiet,
                         const Pause& pause) {
  const std::int64_t quietNs = std::chrono::nanoseconds(quiet).count();
  std::vector<FileStamp> previous;
  for (int round = 0;; ++round) {
    std::vector<FileStamp> current = Stamps(paths);
    // Stays 0 when nothing exists, which makes the age huge and settles at once.
    std::int64_t latest = 0;
    for (const FileStamp& s : current) latest = s.exists ? std::max(latest, s.changed) : latest;
    const std::int64_t age = Now() - latest;
    // With quiet at 5000 ms and a newest change 2 s old, the first round waits 3 s. Equal stamps
    // then settle it even if the clock was set back meanwhile.
    if (age >= quietNs || (round > 0 && current == previous)) return Settled::kSettled;
    if (round == kSettleRounds) return Settled::kStillChanging;
    // A change time ahead of the clock waits the whole time.
    const std::int64_t wait = age < 0 ? quietNs : quietNs - age;
    if (!pause(std::chrono::nanoseconds(wait))) return Settled::kStopped;
    previous = std::move(current);
  }
}

// A sleep cut short by a handled signal is not resumed and still gives true.
bool Sleep(std::chrono::nanoseconds duration) {
  const timespec pause{static_cast<time_t>(duration.count() / 1000000000),
                       static_cast<long>(duration.count() % 1000000000)};
  ::nanosleep(&pause, nullptr);
  return true;
}

}  // namespace posix
