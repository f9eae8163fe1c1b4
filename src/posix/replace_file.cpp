/*
 * Runs write, fsync, close and rename in that order, each only while err is 0, so the first
 * failure is the one returned.
 */
#include "posix/replace_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "posix/fd.h"

namespace posix {

int ReplaceFile(const std::string& path, std::string_view data) {
  // Beside the target means the same directory, as rename cannot cross file systems.
  std::string temporary = path + ".XXXXXX";
  UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd.IsOpen()) return errno;
  int err = WriteAll(fd.Get(), data);
  if (err == 0 && ::fsync(fd.Get()) != 0) err = errno;
  // Released first, so the destructor does not close the number again.
  if (err == 0 && ::close(fd.Release()) != 0) err = errno;
  if (err == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) ::unlink(temporary.c_str());
  return err;
}

}  // namespace posix
