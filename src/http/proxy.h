#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "http/uri.h"

namespace http {

// Reads one environment variable; empty when it is not set.
using Environment = std::function<std::string(const char* name)>;

// The process environment.
std::string ProcessEnvironment(const char* name);

// The proxy for a request to target, or "" for a direct connection: HTTPS_PROXY for https and
// HTTP_PROXY for http targets, each also in lower case, the upper-case name first; NO_PROXY (or
// no_proxy) lists exceptions. localhost and loopback addresses are never proxied.
//
// A NO_PROXY entry is "*" (no proxy at all), an IP address or a CIDR block, or a host name,
// each with an optional ":port". "example.org" matches that host and its subdomains,
// ".example.org" and "*.example.org" only the subdomains.
std::string ProxyFor(const Uri& target, const Environment& env);

// Whether a connection to target's host stays on this machine: localhost, the names under
// .localhost, and the loopback (and unspecified) addresses in every spelling a connection
// accepts (127.1, 2130706433, 0x7f.0.0.1, ::1, ::ffff:127.0.0.1, ...).
bool StaysOnThisMachine(const Uri& target);

}  // namespace http
