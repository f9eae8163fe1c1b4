#include "http/uri.h"

#include <arpa/inet.h>

#include <algorithm>
#include <optional>

#include "http/redact.h"
#include "text/ascii.h"
#include "text/percent.h"
#include "text/quote.h"

namespace http {
namespace {

using text::AppendPercentEncoded;
using text::PercentDecode;
using text::Quote;
using text::ToLowerAscii;

bool IsAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHex(unsigned char c) { return text::HexDigitValue(static_cast<char>(c)) >= 0; }
bool IsUnreserved(unsigned char c) {
  return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool IsSubDelim(unsigned char c) {
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
      return true;
    default:
      return false;
  }
}
bool IsPathChar(unsigned char c) {
  return IsUnreserved(c) || IsSubDelim(c) || c == ':' || c == '@' || c == '/';
}
bool IsQueryChar(unsigned char c) { return IsPathChar(c) || c == '?'; }
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Whether text[i] begins a valid "%XX".
bool ValidEscapeAt(std::string_view text, size_t i) {
  return i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2]);
}

std::string BadEscapeReason(std::string_view text, size_t i) {
  return "invalid percent-encoding " + Quote(text.substr(i, 3));
}

// Copies text into out, encoding each byte that allowed() rejects. A "%" must begin a valid
// encoding; otherwise the reason is returned.
template <typename Allowed>
std::optional<std::string> EncodeComponent(std::string_view text, Allowed allowed,
                                           std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      if (!ValidEscapeAt(text, i)) return BadEscapeReason(text, i);
      out.append(text.substr(i, 3));
      i += 2;
    } else if (allowed(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      AppendPercentEncoded(out, c);
    }
  }
  return std::nullopt;
}

// Checks that every byte of text is allowed or a valid percent-encoding.
template <typename Allowed>
std::optional<std::string> CheckStrict(std::string_view text, Allowed allowed,
                                       std::string_view where) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      if (!ValidEscapeAt(text, i)) return BadEscapeReason(text, i);
      i += 2;
    } else if (!allowed(c)) {
      return "invalid character " + Quote(text.substr(i, 1)) + " in " + std::string(where);
    }
  }
  return std::nullopt;
}

bool IsValidIpv6Literal(std::string_view literal) {
  // An optional zone follows "%25" (RFC 6874).
  std::string_view address = literal;
  if (const size_t zone = literal.find("%25"); zone != std::string_view::npos) {
    address = literal.substr(0, zone);
    const std::string_view zoneId = literal.substr(zone + 3);
    if (zoneId.empty()) return false;
    for (size_t i = 0; i < zoneId.size(); ++i) {
      const auto c = static_cast<unsigned char>(zoneId[i]);
      if (c == '%') {
        if (!ValidEscapeAt(zoneId, i)) return false;
        i += 2;
      } else if (!IsUnreserved(c)) {
        return false;
      }
    }
  }
  in6_addr out{};
  return inet_pton(AF_INET6, std::string(address).c_str(), &out) == 1;
}

bool IsValidIpvFuture(std::string_view literal) {
  // "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
  if (literal.size() < 4 || (literal[0] != 'v' && literal[0] != 'V')) return false;
  size_t i = 1;
  while (i < literal.size() && IsHex(literal[i])) ++i;
  if (i == 1 || i >= literal.size() || literal[i] != '.') return false;
  if (++i == literal.size()) return false;
  for (; i < literal.size(); ++i) {
    const auto c = static_cast<unsigned char>(literal[i]);
    if (!IsUnreserved(c) && !IsSubDelim(c) && c != ':') return false;
  }
  return true;
}

std::optional<std::string> CheckPort(std::string_view port) {
  for (const char c : port) {
    if (!IsDigit(c)) return "invalid port " + Quote(":" + std::string(port)) + " after host";
  }
  return std::nullopt;
}

// Copies userInfo into out, encoding "@". A reason quotes no byte of the password: the error
// text reaches the log.
std::optional<std::string> EncodeUserInfo(std::string_view userInfo, std::string& out) {
  const auto userInfoChar = [](unsigned char c) {
    return IsUnreserved(c) || IsSubDelim(c) || c == ':';
  };
  const size_t passwordFrom = userInfo.find(':');
  for (size_t i = 0; i < userInfo.size(); ++i) {
    const auto c = static_cast<unsigned char>(userInfo[i]);
    const bool inPassword = passwordFrom != std::string_view::npos && i > passwordFrom;
    if (c == '%') {
      if (!ValidEscapeAt(userInfo, i)) {
        if (inPassword) return std::string("invalid percent-encoding in password");
        return BadEscapeReason(userInfo, i);
      }
      out.append(userInfo.substr(i, 3));
      i += 2;
    } else if (c == '@') {
      AppendPercentEncoded(out, c);
    } else if (userInfoChar(c)) {
      out.push_back(static_cast<char>(c));
    } else if (inPassword) {
      return std::string("invalid character in password");
    } else {
      return "invalid character " + Quote(userInfo.substr(i, 1)) + " in user information";
    }
  }
  return std::nullopt;
}

// authority = [ userinfo "@" ] host [ ":" port ]
std::optional<std::string> ParseAuthority(std::string_view authority, Uri& uri) {
  uri.hasAuthority = true;
  // The last "@" ends the user information, so that a password may hold an "@" of its own.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    uri.hasUserInfo = true;
    std::string encoded;
    if (auto bad = EncodeUserInfo(authority.substr(0, at), encoded)) return bad;
    uri.userInfo = std::move(encoded);
    authority = authority.substr(at + 1);
  }

  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::string("missing \"]\" in host");
    const std::string_view literal = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return "invalid port " + Quote(after) + " after host";
      if (auto bad = CheckPort(after.substr(1))) return bad;
      uri.port = std::string(after.substr(1));
    }
    if (!IsValidIpv6Literal(literal) && !IsValidIpvFuture(literal)) {
      return "invalid IP literal " + Quote(literal) + " in host";
    }
    uri.host = std::string(authority.substr(0, close + 1));
    return std::nullopt;
  }

  std::string_view host = authority;
  if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    if (auto bad = CheckPort(authority.substr(colon + 1))) return bad;
    uri.port = std::string(authority.substr(colon + 1));
    host = authority.substr(0, colon);
  }
  // A registered name; bytes outside ASCII pass as an internationalised name.
  const auto hostChar = [](unsigned char c) {
    return IsUnreserved(c) || IsSubDelim(c) || c >= 0x80;
  };
  if (auto bad = CheckStrict(host, hostChar, "host name")) return bad;
  uri.host = std::string(host);
  return std::nullopt;
}

// Splits text into the components. On failure the result's error text is the reason alone.
error::Result<Uri> Split(std::string_view text) {
  const auto fail = [](std::string reason) { return error::Error(std::move(reason)); };
  for (const char c : text) {
    if (IsControl(static_cast<unsigned char>(c))) {
      return fail("invalid control character in URL");
    }
  }

  Uri uri;
  std::string_view rest = text;
  if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
    uri.hasFragment = true;
    if (auto bad = EncodeComponent(rest.substr(hash + 1), IsQueryChar, uri.fragment)) {
      return fail(*bad);
    }
    rest = rest.substr(0, hash);
  }

  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), ended by ":". Any other byte before
  // the first ":" makes the text a relative reference.
  for (size_t i = 0; i < rest.size(); ++i) {
    const auto c = static_cast<unsigned char>(rest[i]);
    if (IsAlpha(c)) continue;
    if (i > 0 && (IsDigit(c) || c == '+' || c == '-' || c == '.')) continue;
    if (c == ':') {
      if (i == 0) return fail("missing scheme before \":\"");
      uri.scheme = ToLowerAscii(rest.substr(0, i));
      rest = rest.substr(i + 1);
    }
    break;
  }

  if (const size_t question = rest.find('?'); question != std::string_view::npos) {
    uri.hasQuery = true;
    if (auto bad = EncodeComponent(rest.substr(question + 1), IsQueryChar, uri.query)) {
      return fail(*bad);
    }
    rest = rest.substr(0, question);
  }

  if (!uri.scheme.empty() && !rest.empty() && rest[0] != '/') {
    if (auto bad = EncodeComponent(rest, IsPathChar, uri.opaque)) return fail(*bad);
    return uri;
  }

  if (rest.starts_with("//")) {
    rest = rest.substr(2);
    const size_t slash = rest.find('/');
    if (auto bad = ParseAuthority(rest.substr(0, slash), uri)) return fail(*bad);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  } else if (uri.scheme.empty()) {
    // A relative path whose first segment held a colon would read as a scheme.
    if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) {
      return fail("first path segment in URL cannot contain colon");
    }
  }
  if (auto bad = EncodeComponent(rest, IsPathChar, uri.path)) return fail(*bad);
  return uri;
}

error::Error ParseError(std::string_view text, std::string_view reason) {
  const std::string shown = MaskPassword(text);
  std::string why(reason);
  // The piece of the address that a reason quotes ("invalid port \":Pass\" after host") may be
  // a piece of the password.
  const size_t open = why.find('"');
  const size_t close = why.rfind('"');
  if (shown != text && open != close) why.replace(open + 1, close - open - 1, "***");
  return error::Error("parse " + Quote(shown) + ": " + why);
}

std::string RemoveDotSegments(std::string_view input) {
  std::string out;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../") || input == "/..") {
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      const size_t last = out.rfind('/');
      out.erase(last == std::string::npos ? 0 : last);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      const size_t next = input.find('/', 1);
      const size_t take = next == std::string_view::npos ? input.size() : next;
      out.append(input.substr(0, take));
      input.remove_prefix(take);
    }
  }
  return out;
}

}  // namespace

std::string Uri::String() const {
  std::string out;
  if (!scheme.empty()) out += scheme + ":";
  if (!opaque.empty()) {
    out += opaque;
  } else {
    if (hasAuthority) {
      out += "//";
      if (hasUserInfo) out += userInfo + "@";
      out += host;
      if (!port.empty()) out += ":" + port;
    }
    out += path;
  }
  if (hasQuery) out += "?" + query;
  if (hasFragment) out += "#" + fragment;
  return out;
}

std::string Uri::Hostname() const {
  std::string_view name = host;
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  return ToLowerAscii(name);
}

std::string Uri::EffectivePort() const {
  if (!port.empty()) return port;
  if (scheme == "https") return "443";
  if (scheme == "http") return "80";
  return "";
}

std::string Uri::UserName() const { return PercentDecode(userInfo.substr(0, userInfo.find(':'))); }

std::string Uri::Password() const {
  const size_t colon = userInfo.find(':');
  return colon == std::string::npos ? "" : PercentDecode(userInfo.substr(colon + 1));
}

error::Result<Uri> ParseUri(std::string_view text) {
  auto uri = Split(text);
  if (!uri) return ParseError(text, uri.error().text);
  return uri;
}

error::Result<Uri> ParseHomeserverAddress(std::string_view text) {
  auto uri = Split(text);
  if (!uri) return ParseError(text, uri.error().text);
  if (!uri->scheme.empty()) return uri;
  if (!uri->hasAuthority && !uri->path.empty() && uri->path[0] != '/') {
    // "example.org/base": the part before the first "/" is the host.
    auto withHost = Split("https://" + std::string(text));
    if (!withHost) return ParseError(text, withHost.error().text);
    return withHost;
  }
  uri->scheme = "https";
  return uri;
}

Uri ResolveReference(const Uri& base, const Uri& ref) {
  if (!ref.scheme.empty()) {
    Uri target = ref;
    target.path = RemoveDotSegments(ref.path);
    return target;
  }
  Uri target;
  target.scheme = base.scheme;
  if (ref.hasAuthority) {
    target.hasAuthority = true;
    target.hasUserInfo = ref.hasUserInfo;
    target.userInfo = ref.userInfo;
    target.host = ref.host;
    target.port = ref.port;
    target.path = RemoveDotSegments(ref.path);
    target.hasQuery = ref.hasQuery;
    target.query = ref.query;
  } else {
    target.hasAuthority = base.hasAuthority;
    target.hasUserInfo = base.hasUserInfo;
    target.userInfo = base.userInfo;
    target.host = base.host;
    target.port = base.port;
    if (ref.path.empty()) {
      target.path = base.path;
      target.hasQuery = ref.hasQuery || base.hasQuery;
      target.query = ref.hasQuery ? ref.query : base.query;
    } else {
      if (ref.path[0] == '/') {
        target.path = RemoveDotSegments(ref.path);
      } else if (base.hasAuthority && base.path.empty()) {
        target.path = RemoveDotSegments("/" + ref.path);
      } else {
        const size_t slash = base.path.rfind('/');
        const std::string merged =
            (slash == std::string::npos ? "" : base.path.substr(0, slash + 1)) + ref.path;
        target.path = RemoveDotSegments(merged);
      }
      target.hasQuery = ref.hasQuery;
      target.query = ref.query;
    }
  }
  target.hasFragment = ref.hasFragment;
  target.fragment = ref.fragment;
  return target;
}

}  // namespace http
