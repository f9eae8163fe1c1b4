#pragma once

#include <cstddef>
#include <string>

namespace posix {

// What reading a whole file of at most a bound came to; the caller words its own line.
struct FileRead {
  enum class Status { kRead, kCannotOpen, kCannotRead, kTooLarge };
  Status status = Status::kRead;
  int err = 0;       // errno of the failed open or read
  std::string data;  // the whole file, when read
};

// Reads the whole file at path, refused as soon as it passes maxBytes (an endless file such as
// /dev/zero included). The open does not block, so a FIFO without a writer cannot hold the
// caller; the reads block again.
FileRead ReadFileBounded(const std::string& path, std::size_t maxBytes);

// The same for a file the caller opened (and checked, with fstat) itself; blocking reads.
FileRead ReadOpenFileBounded(int fd, std::size_t maxBytes);

}  // namespace posix
