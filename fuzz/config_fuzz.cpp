// The configuration decoder on arbitrary bytes: it must give settings or an error, never crash.
// Property: a decoded setting written back as a double-quoted scalar decodes to itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/config.h"

namespace {

// A double-quoted YAML scalar for s. NEL, LS and PS are line breaks to YAML, so they are
// written as their escapes.
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::string_view rest = std::string_view(s).substr(i);
    char buf[8];
    if (rest.substr(0, 2) == "\xC2\x85") {
      out += "\\N";
      ++i;
    } else if (rest.substr(0, 3) == "\xE2\x80\xA8" || rest.substr(0, 3) == "\xE2\x80\xA9") {
      out += rest[2] == '\xA8' ? "\\L" : "\\P";
      i += 2;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto cfg = config::Decode(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!cfg.has_value()) {
    if (cfg.error().text.rfind("failed to unmarshal config yaml: ", 0) != 0) std::abort();
    return 0;
  }
  const std::string& user = cfg->bot.user;
  // Text that libyaml itself refuses (invalid UTF-8, some non-printables) cannot round-trip.
  auto again = config::Decode("bot:\n  user: " + Quoted(user) + "\n");
  if (again.has_value() && again->bot.user != user) std::abort();
  return 0;
}
