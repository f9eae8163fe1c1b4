#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http/uri.h"

namespace http {

// What a hop puts on the wire besides its body and its fixed headers, decided apart from
// libcurl.

// The URL as it goes out: credentials travel in the Authorization header, never in the URL.
std::string WireUrl(const Uri& url);

// "Authorization: Bearer TOKEN" with a token, else "Authorization: Basic ..." from the user
// information of url, else "".
std::string AuthorizationLine(std::string_view bearerToken, const Uri& url);

// The name or address the server's certificate must show, checked inside the TLS handshake.
struct TlsPeer {
  std::string name;
  bool isIp = false;
};

// The status line that begins an answer's header block: "HTTP/1.1 502 Bad Gateway",
// "HTTP/2 502" (with no reason); nothing for any other line.
struct StatusLine {
  int status = 0;
  std::string reason;
};
std::optional<StatusLine> ReadStatusLine(std::string_view line);

// The value of a header line with this name (in any case), blanks trimmed, or nothing for
// another line.
std::optional<std::string> ReadHeader(std::string_view headerLine, std::string_view name);
// The value of a "Location:" header line, or nothing for another line.
std::optional<std::string> ReadLocation(std::string_view headerLine);

// The peer to check in the TLS handshake of a hop to url, or nothing where the check is left
// to libcurl alone: plain http, a TLS proxy (whose own handshake runs through the same context
// hook), and host names that libcurl rewrites before connecting (non-ASCII, encoded, with a
// final dot).
std::optional<TlsPeer> HandshakePeer(const Uri& url, std::string_view proxy);

}  // namespace http
