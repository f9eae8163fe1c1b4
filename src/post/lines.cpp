/*
 * Gathers lines in an unlinked temporary file and copies them to standard error on Flush, reading
 * on from where the last one ended.
 */
#include "post/lines.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "logline/logline.h"

namespace post {

Lines::Lines(const char* journalStream) {
  struct stat st {};
  if (journalStream == nullptr || *journalStream == '\0' || ::fstat(2, &st) != 0) return;
  // Device 8 and inode 1234 match "8:1234".
  journal_ = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) == journalStream;
}

bool Lines::Open(const std::string& dir) {
  std::string path = dir + "/ravelmoor-post.XXXXXX";
  // O_APPEND puts each write at the end, whoever else writes to the file.
  file_ = posix::UniqueFd(::mkostemp(path.data(), O_APPEND | O_CLOEXEC));
  if (!file_.IsOpen()) return false;
  ::unlink(path.c_str());
  return true;
}

void Lines::Say(std::string_view text) {
  posix::WriteAll(file_.IsOpen() ? file_.Get() : 2, logline::Stamped({text}));
}

void Lines::Flush(int status) {
  if (!file_.IsOpen()) return;
  const bool mark = status != 0 && journal_;
  // Kept across buffers, so a line split between two reads is marked once.
  bool lineStart = true;
  char buf[65536];
  for (;;) {
    // pread leaves the file offset alone; flushed_ is the position.
    const ssize_t n = ::pread(file_.Get(), buf, sizeof buf, flushed_);
    if (n <= 0) break;
    flushed_ += n;
    std::string out;
    for (ssize_t i = 0; i < n; ++i) {
      if (mark && lineStart) out += "<3>";
      out += buf[i];
      lineStart = buf[i] == '\n';
    }
    posix::WriteAll(2, out);
  }
}

}  // namespace post
