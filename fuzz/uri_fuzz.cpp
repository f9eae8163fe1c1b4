// Address parsing and request URL forming on arbitrary text. The first line is the homeserver
// address, the rest a room ID. Properties: a parsed address forms a URL whose path is the
// address's own path, then exactly the endpoint's segments, each decoding back to itself; the
// formed URL parses again to the same path; quoting never yields a control byte.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "http/request_url.h"
#include "http/uri.h"
#include "text/percent.h"
#include "text/quote.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nl = input.find('\n');
  const std::string_view address = input.substr(0, nl);
  const std::string_view room = nl == std::string_view::npos ? "" : input.substr(nl + 1);

  const std::string quoted = text::Quote(input);
  for (unsigned char c : quoted) {
    if (c < 0x20 || c == 0x7F) std::abort();
  }

  auto base = http::ParseHomeserverAddress(address);
  if (!base.has_value()) {
    if (!base.error().text.starts_with("parse \"")) std::abort();
    return 0;
  }
  if (!base->opaque.empty()) return 0;  // "host:port": no path is formed

  const std::vector<std::string_view> segments = {
      "_matrix", "client", "r0", "rooms", room, "send", "m.room.message", "ravelmoor_1_1"};
  const http::Uri url = http::FormRequestUrl(*base, segments);
  std::string prefix = base->path;
  if (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  if (!url.path.starts_with(prefix)) std::abort();

  std::vector<std::string> got;
  std::string_view rest = std::string_view(url.path).substr(prefix.size());
  while (!rest.empty()) {
    if (rest[0] != '/') std::abort();
    rest.remove_prefix(1);
    const size_t slash = rest.find('/');
    got.emplace_back(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  if (got.size() != segments.size()) std::abort();
  for (size_t i = 0; i < got.size(); ++i) {
    if (text::PercentDecode(got[i]) != segments[i]) std::abort();
  }
  if (url.hasFragment) std::abort();

  auto again = http::ParseUri(url.String());
  if (!again.has_value() || again->path != url.path) std::abort();
  return 0;
}
