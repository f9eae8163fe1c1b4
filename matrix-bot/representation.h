#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "modules/error/error.h"

namespace matrixbot {

// One substitution entry, fields in the order of the log form and the message lines.
struct Representation {
  std::string Hour;
  std::string Class;
  std::string Representative;
  std::string Teacher;
  std::string Subject;
  std::string Room;
  std::string Note;
};

using Representations = std::vector<Representation>;

// Decodes one payload: base64 text of a JSON array of entries.
error::Result<Representations> Base64DecodeAndUnmarshal(std::string_view base64Encoded);

// The log form: "[{3 7b    B12 }]"; values written as they are.
std::string LogForm(const Representations& list);

}  // namespace matrixbot
