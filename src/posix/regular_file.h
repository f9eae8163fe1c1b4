#pragma once

#include <sys/stat.h>

#include <string>

#include "posix/fd.h"

namespace posix {

// A file opened only when it is a regular one. The open does not block, so that a FIFO, with a
// writer or without, cannot hold the caller; a FIFO, a device or a socket is then refused
// before anything is read from it.
struct RegularFile {
  static constexpr int kNotRegular = -1;
  UniqueFd fd;
  struct stat st {};
  int err = 0;  // errno of the failed open, EISDIR for a directory, or kNotRegular
};

// flags are added to O_NONBLOCK | O_NOCTTY | O_CLOEXEC (O_RDONLY, O_CREAT and the like); mode
// is that of a file that O_CREAT makes.
RegularFile OpenRegular(const std::string& path, int flags, mode_t mode = 0666);

// Why a file was not opened, as the shell's tools word it after a colon: strerror's own text
// ("Permission denied", "Is a directory"), or "Not a regular file".
std::string RefusalText(int err);

// Whether path names nothing: no file at the end of its links, and no link either.
bool Missing(const std::string& path);

}  // namespace posix
