#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace posix {

// An open file descriptor, closed when it goes out of scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  int Release();

 private:
  int fd_;
};

// read(2) and write(2), started again when a signal interrupts them before any byte moved.
ssize_t Read(int fd, void* buf, std::size_t count);
ssize_t Write(int fd, const void* buf, std::size_t count);

// Writes all of data, as many writes as it takes; 0, or the errno of the write that failed
// (EIO for one that wrote nothing). A failed write ends it: what was not written is lost, and
// a caller that only reports (a log line, a checklist) goes on as if it had been written.
int WriteAll(int fd, std::string_view data);

// The text of an errno value as our lines show it after a colon: strerror's, its first letter
// in lower case ("no such file or directory").
std::string ErrnoText(int err);

}  // namespace posix
