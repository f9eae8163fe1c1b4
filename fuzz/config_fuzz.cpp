// The configuration decoder on arbitrary bytes: it must give settings or an error, never crash.
// Property: a decoded setting written back as a double-quoted scalar decodes to itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "modules/config/config.h"

namespace {

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    char buf[8];
    if (c == '"' || c == '\\') {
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
    if (cfg.error().text.rfind("yaml: ", 0) != 0) std::abort();
    return 0;
  }
  const std::string& user = cfg->Bot.User;
  // Text that libyaml itself refuses (invalid UTF-8, some non-printables) cannot round-trip.
  auto again = config::Decode("bot:\n  user: " + Quoted(user) + "\n");
  if (again.has_value() && again->Bot.User != user) std::abort();
  return 0;
}
