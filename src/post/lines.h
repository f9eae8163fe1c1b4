#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "posix/fd.h"

namespace post {

// The command's lines and the program's. Until Open they go to standard error at once; then
// they are kept in a temporary file while a round runs and handed on when it ends, so that a
// failed round's lines, the program's included, can carry the journal's error priority.
class Lines {
 public:
  // Whether standard error is the journal: JOURNAL_STREAM names its device and inode.
  explicit Lines(const char* journalStream);

  // Makes the temporary file in dir (already removed from it, so nothing is left behind).
  bool Open(const std::string& dir);
  // Where the program writes its lines while a round runs.
  int File() const { return file_.Get(); }
  // One line, stamped like the program's.
  void Say(std::string_view text);
  // Hands the kept lines to standard error, each with "<3>" in front when status is not 0
  // and standard error is the journal; the next Flush hands on only what came after.
  void Flush(int status);

 private:
  posix::UniqueFd file_;
  off_t flushed_ = 0;  // what was handed on
  bool journal_ = false;
};

}  // namespace post
