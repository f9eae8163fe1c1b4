#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "check/checklist.h"
#include "config/config.h"

namespace check {

// The configuration as the file holds it: the decoded settings and the text they came from,
// whose lines the hints name.
struct LoadedFile {
  config::Bot bot;
  std::string text;
  bool unknownKeys = false;  // keys the program does not read, reported as warnings
};

// The file at path (shown as an absolute path): a regular file, readable by its owner only,
// read and parsed once by the program's own loader, without keys the program does not read. The
// settings when it decodes.
std::optional<LoadedFile> CheckFile(std::string_view path, Checklist& list);

}  // namespace check
