#pragma once

#include <string>
#include <string_view>

#include "error/error.h"

namespace http {

// A URI reference split into its components (RFC 3986). Every component holds its text in
// percent-encoded form: bytes the grammar does not allow where they stand (a blank, a byte
// outside ASCII) are encoded when parsing, valid encodings are kept as written.
struct Uri {
  std::string scheme;  // lower case; empty for a relative reference
  // The rest after "scheme:" when it does not begin with "/", as in "localhost:8008": such a
  // reference has no authority and no path.
  std::string opaque;
  bool hasAuthority = false;  // "//" present
  bool hasUserInfo = false;
  std::string userInfo;  // without the "@"
  std::string host;      // an IP literal keeps its brackets
  std::string port;      // digits only; may be empty
  std::string path;
  bool hasQuery = false;
  std::string query;  // without the "?"
  bool hasFragment = false;
  std::string fragment;

  // The reference as text.
  std::string String() const;
  // The host in lower case, an IP literal without its brackets.
  std::string Hostname() const;
  // The port, or the scheme's default ("80", "443") when the reference has none.
  std::string EffectivePort() const;
  // User name and password of the user information, percent-decoded.
  std::string UserName() const;
  std::string Password() const;
};

// Parses text as a URI reference. The error text is "parse " + text::Quote(text) + ": " + reason,
// with text masked by MaskPassword.
error::Result<Uri> ParseUri(std::string_view text);

// Parses a configured homeserver address: an address without a scheme gets "https", and when it
// then has no authority, the text up to its first "/" is taken as the host ("example.org/base"
// means https://example.org/base).
error::Result<Uri> ParseHomeserverAddress(std::string_view text);

// The target of reference ref seen from base (RFC 3986, section 5.2).
Uri ResolveReference(const Uri& base, const Uri& ref);

}  // namespace http
