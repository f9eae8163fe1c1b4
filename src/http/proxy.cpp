#include "http/proxy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "text/ascii.h"
#include "text/percent.h"

namespace http {
namespace {

// An IPv4 or IPv6 address in network byte order; IPv4 as a 4-byte value.
struct IpAddress {
  int family = 0;
  std::array<unsigned char, 16> bytes{};
  size_t size() const { return family == AF_INET ? 4 : 16; }
  bool operator==(const IpAddress& other) const {
    return family == other.family && std::memcmp(bytes.data(), other.bytes.data(), size()) == 0;
  }
};

std::optional<IpAddress> ParseIp(const std::string& text) {
  IpAddress ip;
  if (inet_pton(AF_INET, text.c_str(), ip.bytes.data()) == 1) {
    ip.family = AF_INET;
    return ip;
  }
  // A zone ("fe80::1%eth0") plays no part in matching.
  const std::string address = text.substr(0, text.find('%'));
  if (inet_pton(AF_INET6, address.c_str(), ip.bytes.data()) == 1) {
    ip.family = AF_INET6;
    return ip;
  }
  return std::nullopt;
}

bool IsLoopback(const IpAddress& ip) {
  if (ip.family == AF_INET) return ip.bytes[0] == 127;
  static constexpr std::array<unsigned char, 16> kLoopback6{0, 0, 0, 0, 0, 0, 0, 0,
                                                            0, 0, 0, 0, 0, 0, 0, 1};
  static constexpr std::array<unsigned char, 12> kMapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (ip.bytes == kLoopback6) return true;
  return std::equal(kMapped.begin(), kMapped.end(), ip.bytes.begin()) && ip.bytes[12] == 127;
}

// An IPv4 address in any spelling the connection accepts: one to four parts, each decimal,
// octal (a leading 0) or hexadecimal (0x), the last filling the bytes left ("127.1",
// "2130706433", "0177.0.0.1", "0x7f.1").
std::optional<IpAddress> ParseIpv4AnyForm(const std::string& text) {
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isxdigit(c) || c == '.' || c == 'x' || c == 'X';
  });
  in_addr address{};
  if (!plain || inet_aton(text.c_str(), &address) == 0) return std::nullopt;
  IpAddress ip;
  ip.family = AF_INET;
  std::memcpy(ip.bytes.data(), &address.s_addr, 4);
  return ip;
}

// Whether a connection to host stays on this machine: localhost and the names under it, and
// the loopback addresses in every spelling, each also with a final dot (which fails to resolve
// rather than go out). The unspecified addresses (0.0.0.0, ::) are reached on this machine too.
bool IsLocalHost(const std::string& host) {
  const std::string name = host.ends_with('.') ? host.substr(0, host.size() - 1) : host;
  if (name == "localhost" || name.ends_with(".localhost")) return true;
  std::optional<IpAddress> ip = ParseIp(name);
  if (!ip) ip = ParseIpv4AnyForm(name);
  if (!ip) return false;
  static constexpr std::array<unsigned char, 16> kUnspecified{};
  if (ip->bytes == kUnspecified) return true;
  return IsLoopback(*ip);
}

bool InBlock(const IpAddress& ip, const IpAddress& block, int prefix) {
  if (ip.family != block.family) return false;
  for (int i = 0; i < static_cast<int>(ip.size()) && prefix > 0; ++i, prefix -= 8) {
    const int bits = std::min(prefix, 8);
    const auto mask = static_cast<unsigned char>(0xff << (8 - bits));
    if ((ip.bytes[i] & mask) != (block.bytes[i] & mask)) return false;
  }
  return true;
}

// Whether one NO_PROXY entry (trimmed, lower case, not empty) exempts host and port.
bool EntryMatches(const std::string& entry, const std::string& host, const std::string& port,
                  const std::optional<IpAddress>& hostIp) {
  if (const size_t slash = entry.find('/'); slash != std::string::npos) {
    const auto block = ParseIp(entry.substr(0, slash));
    const std::string bits = entry.substr(slash + 1);
    if (!block || !hostIp || bits.empty() || bits.size() > 3 ||
        !std::all_of(bits.begin(), bits.end(), [](unsigned char c) { return std::isdigit(c); })) {
      return false;
    }
    const int prefix = std::stoi(bits);
    if (prefix > static_cast<int>(block->size()) * 8) return false;
    return InBlock(*hostIp, *block, prefix);
  }

  std::string entryHost = entry;
  std::string entryPort;
  if (entry.front() == '[') {
    const size_t close = entry.find(']');
    if (close == std::string::npos) return false;
    entryHost = entry.substr(1, close - 1);
    if (close + 1 < entry.size()) {
      if (entry[close + 1] != ':') return false;
      entryPort = entry.substr(close + 2);
    }
  } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
    entryHost = entry.substr(0, entry.find(':'));
    entryPort = entry.substr(entry.find(':') + 1);
  }
  if (entryHost.empty()) return false;
  if (!entryPort.empty() && entryPort != port) return false;

  if (const auto entryIp = ParseIp(entryHost)) return hostIp && *hostIp == *entryIp;

  if (entryHost.starts_with("*.")) entryHost.erase(0, 1);
  if (entryHost.front() == '.') return host.ends_with(entryHost);
  return host == entryHost || host.ends_with("." + entryHost);
}

std::string FirstSet(const Environment& env, const char* upper, const char* lower) {
  std::string value = env(upper);
  return value.empty() ? env(lower) : value;
}

// The host as the connection will see it: percent-encodings decoded.
std::string ConnectionHost(const Uri& target) {
  return text::ToLowerAscii(text::PercentDecode(target.Hostname()));
}

}  // namespace

std::string ProcessEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

std::string ProxyFor(const Uri& target, const Environment& env) {
  const std::string host = ConnectionHost(target);
  if (IsLocalHost(host)) return "";
  const std::optional<IpAddress> hostIp = ParseIp(host);

  std::string proxy = target.scheme == "https" ? FirstSet(env, "HTTPS_PROXY", "https_proxy")
                                               : FirstSet(env, "HTTP_PROXY", "http_proxy");
  if (proxy.empty()) return "";

  const std::string port = target.EffectivePort();
  const std::string noProxyList = FirstSet(env, "NO_PROXY", "no_proxy");
  std::string_view noProxy = noProxyList;
  while (!noProxy.empty()) {
    const size_t comma = noProxy.find(',');
    const std::string entry = text::ToLowerAscii(text::TrimAsciiSpace(noProxy.substr(0, comma)));
    noProxy = comma == std::string_view::npos ? std::string_view() : noProxy.substr(comma + 1);
    if (entry.empty()) continue;
    if (entry == "*" || EntryMatches(entry, host, port, hostIp)) return "";
  }
  return proxy;
}

bool StaysOnThisMachine(const Uri& target) { return IsLocalHost(ConnectionHost(target)); }

}  // namespace http
