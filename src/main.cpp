#include <string>

#include "config/config.h"
#include "logline/logline.h"
#include "posix/startup.h"
#include "run/run.h"

// The posting program: ravelmoor TODAY NEXTDAY. The only place that writes the fatal line and
// picks the exit status.
int main(int argc, char** argv) {
  // A reader that goes away early (2>&1 | head -n 1) must not end the run: a log line that
  // cannot be written is lost, and a delivered plan still exits 0.
  posix::StartUp();
  // The configuration comes first: a file that cannot be read or decoded ends the process
  // before anything else is written.
  auto cfg = config::Load(config::kPath);
  if (!cfg) {
    logline::Line({cfg.error().text});
    return 1;
  }

  logline::Line({std::to_string(argc)});
  if (argc != 3) return 0;
  auto done = run::Run(cfg->bot, argv[1], argv[2]);
  if (!done) {
    logline::Line({done.error().text});
    return 1;
  }
  return 0;
}
