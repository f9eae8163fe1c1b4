/*
 * Opens first and checks the type on the descriptor, so the file that was checked is the one the
 * caller reads.
 */
#include "posix/regular_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace posix {

RegularFile OpenRegular(const std::string& path, int flags, mode_t mode) {
  RegularFile out;
  out.fd = UniqueFd(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
  if (!out.fd.IsOpen() || ::fstat(out.fd.Get(), &out.st) != 0) {
    out.err = errno;
  } else if (S_ISDIR(out.st.st_mode)) {
    out.err = EISDIR;
  } else if (!S_ISREG(out.st.st_mode)) {
    out.err = RegularFile::kNotRegular;
  }
  // A refused file is closed here, so an open fd in the result always comes with err 0.
  if (out.err != 0) out.fd = UniqueFd();
  return out;
}

std::string RefusalText(int err) {
  return err == RegularFile::kNotRegular ? "Not a regular file" : std::strerror(err);
}

bool Missing(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return false;
  // stat also fails on a dangling link; lstat still finds it, so it does not count as missing.
  return ::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode);
}

}  // namespace posix
