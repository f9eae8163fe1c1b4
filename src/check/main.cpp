#include <cstdio>
#include <string_view>

#include "check/check.h"
#include "check/checklist.h"
#include "posix/fd.h"

namespace {

void WriteOut(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = posix::Write(1, text.data(), text.size());
    if (n <= 0) return;  // a closed output ends what can be said, not the check
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

// ravelmoor-check [--join]: whether the next run of ravelmoor, from this working directory,
// would post; the checklist goes to standard output. Status 0 when it would, 1 when not.
int main(int argc, char** argv) {
  const bool join = argc == 2 && std::string_view(argv[1]) == "--join";
  if (argc > 2 || (argc == 2 && !join)) {
    const std::string_view usage = "usage: ravelmoor-check [--join]\n";
    (void)posix::Write(2, usage.data(), usage.size());
    return 2;
  }
  check::Checklist list([](const std::string& line) { WriteOut(line); });
  check::RunChecks(join, list);
  return list.Failed() ? 1 : 0;
}
