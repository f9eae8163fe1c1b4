/*
 * Collects a descriptor's bytes in pieces of up to 64 KiB until end of file; the path version only
 * opens and hands over.
 */
#include "posix/read_file.h"

#include <fcntl.h>

#include <cerrno>

#include "posix/fd.h"

namespace posix {

FileRead ReadFileBounded(const std::string& path, std::size_t maxBytes) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.IsOpen()) return {FileRead::Status::kCannotOpen, errno, {}};
  return ReadOpenFileBounded(file.Get(), maxBytes);
}

FileRead ReadOpenFileBounded(int fd, std::size_t maxBytes) {
  FileRead out;
  const int flags = ::fcntl(fd, F_GETFL);
  // Left on, the flag would make a read with no data yet fail with EAGAIN.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  char buf[65536];
  for (;;) {
    const ssize_t n = Read(fd, buf, sizeof buf);
    if (n < 0) return {FileRead::Status::kCannotRead, errno, {}};
    if (n == 0) return out;
    // data never exceeds maxBytes, so the subtraction cannot wrap; a file of exactly maxBytes
    // passes.
    if (static_cast<std::size_t>(n) > maxBytes - out.data.size()) {
      return {FileRead::Status::kTooLarge, 0, {}};
    }
    out.data.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace posix
