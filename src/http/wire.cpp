#include "http/wire.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "text/ascii.h"
#include "text/base64.h"

namespace http {

std::string WireUrl(const Uri& url) {
  Uri wire = url;
  wire.hasUserInfo = false;
  wire.userInfo.clear();
  wire.hasFragment = false;
  return wire.String();
}

std::string AuthorizationLine(std::string_view bearerToken, const Uri& url) {
  if (!bearerToken.empty()) return "Authorization: Bearer " + std::string(bearerToken);
  if (!url.hasUserInfo) return "";
  return "Authorization: Basic " + text::Base64Encode(url.UserName() + ":" + url.Password());
}

std::optional<StatusLine> ReadStatusLine(std::string_view line) {
  if (!line.starts_with("HTTP/")) return std::nullopt;
  StatusLine out;
  std::string_view rest = text::TrimBlanks(line.substr(std::min(line.find(' '), line.size())));
  size_t digits = 0;
  while (digits < rest.size() && digits < 3 &&
         std::isdigit(static_cast<unsigned char>(rest[digits]))) {
    out.status = out.status * 10 + (rest[digits] - '0');
    ++digits;
  }
  if (digits < rest.size() && rest[digits] == ' ') {
    out.reason = std::string(text::TrimBlanks(rest.substr(digits + 1)));
  }
  return out;
}

std::optional<std::string> ReadHeader(std::string_view headerLine, std::string_view name) {
  const size_t colon = headerLine.find(':');
  if (colon == std::string_view::npos ||
      !text::EqualsIgnoreCase(headerLine.substr(0, colon), name)) {
    return std::nullopt;
  }
  return std::string(text::TrimBlanks(headerLine.substr(colon + 1)));
}

std::optional<std::string> ReadLocation(std::string_view headerLine) {
  return ReadHeader(headerLine, "location");
}

std::optional<TlsPeer> HandshakePeer(const Uri& url, std::string_view proxy) {
  if (url.scheme != "https") return std::nullopt;
  const std::string_view proxyScheme = proxy.substr(0, proxy.find("://"));
  if (proxyScheme.size() != proxy.size() && text::EqualsIgnoreCase(proxyScheme, "https")) {
    return std::nullopt;
  }
  TlsPeer peer{url.Hostname(), false};
  if (url.host.front() == '[') {
    in6_addr address{};
    if (inet_pton(AF_INET6, peer.name.c_str(), &address) != 1) return std::nullopt;  // a zone
    peer.isIp = true;
    return peer;
  }
  in_addr address{};
  peer.isIp = inet_pton(AF_INET, peer.name.c_str(), &address) == 1;
  const bool plain = std::all_of(peer.name.begin(), peer.name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
  });
  if (!plain || peer.name.empty() || peer.name.back() == '.') return std::nullopt;
  return peer;
}

}  // namespace http
