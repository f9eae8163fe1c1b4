// Placeholder: replaced when this module is built.
#include "event/render.h"
namespace event {
MessageContent Render(std::string_view) { return {}; }
std::string ToJson(const MessageContent&) { return {}; }
}  // namespace event
