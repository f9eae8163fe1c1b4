#include <string_view>

#include "check/check.h"
#include "check/checklist.h"
#include "check/new_token.h"
#include "posix/fd.h"
#include "posix/startup.h"

// ravelmoor-check [--join | --new-token]: whether the next run of ravelmoor, from this working
// directory, would post; or, with --new-token, an access token for it. The checklist goes to
// standard output, and nothing else is written. Status 0 when it would post (or the token was
// made), 1 when not.
int main(int argc, char** argv) {
  // A closed output (| head -n 8) loses only the rest of the list: the check still logs out.
  posix::StartUp();
  const std::string_view option = argc == 2 ? argv[1] : "";
  const bool join = option == "--join";
  const bool newToken = option == "--new-token";
  if (argc > 2 || (argc == 2 && !join && !newToken)) {
    posix::WriteAll(2, "usage: ravelmoor-check [--join | --new-token]\n");
    return 2;
  }
  check::Checklist list([](const std::string& line) { posix::WriteAll(1, line); });
  if (newToken) {
    check::MakeNewToken(list);
  } else {
    check::RunChecks(join, list);
  }
  return list.Failed() ? 1 : 0;
}
