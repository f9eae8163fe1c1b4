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

  friend bool operator==(const Representation&, const Representation&) = default;
};

using Representations = std::vector<Representation>;

// Decodes one payload: base64 text of a JSON array of entries. Gives the base64 error, the
// JSON syntax error, or the first type mismatch in text order.
error::Result<Representations> Base64DecodeAndUnmarshal(std::string_view base64Encoded);

// The log form: "[{3 7b    B12 }]"; values written as they are.
std::string LogForm(const Representations& list);

}  // namespace matrixbot
