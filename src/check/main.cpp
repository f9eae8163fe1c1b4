#include <cstdio>
#include <string_view>

#include "check/check.h"
#include "check/checklist.h"
#include "check/new_token.h"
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

// ravelmoor-check [--join | --new-token]: whether the next run of ravelmoor, from this working
// directory, would post; or, with --new-token, an access token for it. The checklist goes to
// standard output, and nothing else is written. Status 0 when it would post (or the token was
// made), 1 when not.
int main(int argc, char** argv) {
  const std::string_view option = argc == 2 ? argv[1] : "";
  const bool join = option == "--join";
  const bool newToken = option == "--new-token";
  if (argc > 2 || (argc == 2 && !join && !newToken)) {
    const std::string_view usage = "usage: ravelmoor-check [--join | --new-token]\n";
    (void)posix::Write(2, usage.data(), usage.size());
    return 2;
  }
  check::Checklist list([](const std::string& line) { WriteOut(line); });
  if (newToken) {
    check::MakeNewToken(list);
  } else {
    check::RunChecks(join, list);
  }
  return list.Failed() ? 1 : 0;
}
