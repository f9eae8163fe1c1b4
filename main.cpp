#include <string>

#include "matrix-bot/send_message.h"
#include "modules/config/config.h"
#include "modules/logline/logline.h"

int main(int argc, char** argv) {
  // The configuration comes first: a file that cannot be read or decoded ends the process
  // before anything else is written.
  config::LoadConfig();

  logline::Line({std::to_string(argc)});
  if (argc == 3) matrixbot::SendMessage(argv[1], argv[2]);
  return 0;
}
