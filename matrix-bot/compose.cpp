// Placeholder: replaced when this module is built.
#include "matrix-bot/compose.h"
namespace matrixbot {
std::string ComposeMessage(const Representations&, const Representations&) { return {}; }
}  // namespace matrixbot
