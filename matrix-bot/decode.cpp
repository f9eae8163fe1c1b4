// Placeholder: replaced when this module is built.
#include "matrix-bot/representation.h"
namespace matrixbot {
error::Result<Representations> Base64DecodeAndUnmarshal(std::string_view) {
  return error::Error("not built");
}
std::string LogForm(const Representations&) { return {}; }
}  // namespace matrixbot
