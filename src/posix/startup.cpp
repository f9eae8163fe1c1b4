#include "posix/startup.h"

#include <fcntl.h>

#include <csignal>

namespace posix {

void StartUp() {
  std::signal(SIGPIPE, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    // open gives the lowest free number: the one just found closed.
    if (::fcntl(fd, F_GETFD) == -1) (void)::open("/dev/null", O_RDWR | O_CLOEXEC);
  }
}

}  // namespace posix
