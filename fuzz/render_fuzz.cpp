// The render step (HTML5 parse and plain-text conversion) on arbitrary text. Properties: the
// JSON form is valid JSON, and its strings read back as what was rendered, wherever the text
// is valid UTF-8 (the writer sends other bytes as U+FFFD). The plain text is not always valid
// UTF-8: the parser mis-decodes numeric references far beyond U+10FFFF.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "event/render.h"
#include "modules/json/reader.h"

namespace {

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80                 ? 1
                 : c >= 0xC2 && c <= 0xDF ? 2
                 : c >= 0xE0 && c <= 0xEF ? 3
                 : c >= 0xF0 && c <= 0xF4 ? 4
                                          : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    const auto c1 = len > 1 ? static_cast<unsigned char>(s[i + 1]) : 0;
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) ||
        (c == 0xF4 && c1 >= 0x90)) {
      return false;
    }
    i += len;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view msg(reinterpret_cast<const char*>(data), size);
  const event::MessageContent content = event::Render(msg);
  const std::string text = event::ToJson(content);
  if (json::CheckSyntax(text).has_value()) std::abort();

  json::Cursor cursor(text);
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
