#pragma once

namespace posix {

// The first call of every command's main, before anything opens a file or writes:
// - SIGPIPE is ignored, so that a reader that goes away early (| head -n 8) costs only the
//   output: the write fails, and the command goes on to its end (a logout, its status);
// - a standard stream the caller closed (0<&- 1>&- 2>&-) is opened on /dev/null, so that no
//   file or socket opened later gets its number and takes output meant for the stream.
void StartUp();

}  // namespace posix
