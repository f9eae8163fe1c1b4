/*
 * Gives a descriptor one owner at a time and moves bytes through it: WriteAll loops over Write,
 * which shares one EINTR retry loop with Read.
 */
#include "posix/fd.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace posix {
namespace {

template <typename Call>
ssize_t RetryOnInterrupt(Call call) {
  ssize_t n;
  do {
    n = call();
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its dead number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

ssize_t Read(int fd, void* buf, std::size_t count) {
  return RetryOnInterrupt([&] { return ::read(fd, buf, count); });
}

ssize_t Write(int fd, const void* buf, std::size_t count) {
  return RetryOnInterrupt([&] { return ::write(fd, buf, count); });
}

int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = Write(fd, data.data(), data.size());
    // A write of 0 bytes sets no errno and makes no progress, so it ends the loop as EIO.
    if (n <= 0) return n < 0 ? errno : EIO;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

std::string ErrnoText(int err) {
  std::string s = std::strerror(err);
  // tolower is undefined for a negative char, hence the cast.
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

}  // namespace posix
