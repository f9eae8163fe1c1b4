#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "homeserver/uri.h"

namespace homeserver {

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

}  // namespace homeserver
