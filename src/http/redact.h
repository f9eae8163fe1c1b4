#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "http/uri.h"

namespace http {

// Everything the program shows of a homeserver address keeps its password out. The address may
// hold one in its user information, and an address with an unencoded "/" in the password
// parses differently ("http://bot:1234/Pass@host" reads as host, port and path), so each
// function masks every byte that may belong to a password: never less, at worst more.

// url with the password of its user information, when there is one, as "***".
std::string Redacted(const Uri& url);

// text, an address or a URL, with every byte that may be a password shown as "***": when text
// holds an "@" after the first ":" behind the scheme's "//" (without a scheme, the first ":" of
// text), the bytes between that colon and the last "@". Without such an "@", text stays as it
// is, or with maskToEnd everything after the colon is masked.
std::string MaskPassword(std::string_view text, bool maskToEnd = false);

// url as error texts show it: Redacted, and when the address it was formed from held an "@"
// (addressHasAt), masked by MaskPassword to its end where no "@" follows the colon: behind an
// "@" in the address, a password may have ended up in the port, the path or the query.
std::string ShownUrl(const Uri& url, bool addressHasAt);

// The base parsed from address as the path of a refused request shows it: with the path as
// "/***" where it may begin inside the password.
Uri ShownBase(const Uri& base, std::string_view address);

// A text of libcurl's about a connection to url, which names the port: when the address held an
// "@" that is not the end of its user information, the port is made of password bytes, and
// every occurrence of its digits in text is masked, in the host too.
std::string MaskPort(std::string_view text, const Uri& url, bool addressHasAt);

// text with every occurrence of a secret (an access token) shown as "***": as it is, and as a
// URL or a quoted text would hold it (percent-encoded, or with the escapes of a quoted text).
// An empty secret masks nothing. A server's text, an answer's Location, a library's message:
// whatever the programs print passes through this first.
std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets);

}  // namespace http
