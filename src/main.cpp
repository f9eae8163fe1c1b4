#include <string>

#include "config/config.h"
#include "logline/logline.h"
#include "run/run.h"

int main(int argc, char** argv) {
  // The configuration comes first: a file that cannot be read or decoded ends the process
  // before anything else is written.
  auto cfg = config::Load(config::kPath);
  if (!cfg) logline::Fatal({cfg.error().text});

  logline::Line({std::to_string(argc)});
  if (argc != 3) return 0;
  auto done = run::Run(cfg->bot, argv[1], argv[2]);
  if (!done) logline::Fatal({done.error().text});
  return 0;
}
