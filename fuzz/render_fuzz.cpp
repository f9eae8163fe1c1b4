// The render step (HTML5 parse and plain-text conversion) on arbitrary text. Properties: the
// JSON form is valid JSON, and its strings read back as what was rendered, wherever the text
// is valid UTF-8 (the writer sends other bytes as U+FFFD). The plain text is not always valid
// UTF-8: the parser mis-decodes numeric references far beyond U+10FFFF.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "event/render.h"
#include "json/cursor.h"
#include "text/utf8.h"

namespace {

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t len = text::Utf8SequenceLength(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view msg(reinterpret_cast<const char*>(data), size);
  const event::MessageContent content = event::Render(msg);
  const std::string text = event::ToJson(content);
  auto parsed = json::Parse(text);
  if (!parsed.has_value()) std::abort();
  json::Cursor& cursor = *parsed;
  cursor.EnterObject();
  std::string key;
  while (cursor.NextMember(key)) {
    const std::string value = cursor.ReadString();
    const std::string* want = key == "msgtype"          ? &content.msgType
                              : key == "body"           ? &content.body
                              : key == "format"         ? &content.format
                              : key == "formatted_body" ? &content.formattedBody
                                                        : nullptr;
    if (want == nullptr) std::abort();
    if (ValidUtf8(*want) && value != *want) std::abort();
  }
  return 0;
}
