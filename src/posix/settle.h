#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace posix {

// What tells a change of a file: its device, inode, size and change time (a rename or a write
// moves one of them, and touch -d cannot set the change time back), or that it is missing.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t changed = 0;  // nanoseconds since the epoch
  bool operator==(const FileStamp&) const = default;
};

// The stamps of paths, links followed; a directory adds those of its entries, by name.
std::vector<FileStamp> Stamps(const std::vector<std::string>& paths);

// Waits until none of paths has changed for `quiet`: at once when their latest change is that
// old, else once a wait of the rest of that time saw no change. So files that an export is
// still writing are read when it is done, not half old and half new. kStillChanging after
// kSettleRounds waits; kStopped when a pause returns false.
enum class Settled { kSettled, kStillChanging, kStopped };
inline constexpr int kSettleRounds = 12;
using Pause = std::function<bool(std::chrono::nanoseconds)>;
Settled WaitUntilSettled(const std::vector<std::string>& paths, std::chrono::milliseconds quiet,
                         const Pause& pause);

// A pause that only sleeps, for a command that a signal simply ends.
bool Sleep(std::chrono::nanoseconds duration);

}  // namespace posix
