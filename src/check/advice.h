#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/error.h"
#include "http/uri.h"

namespace check {

// What to do when the versions request to the configured address failed, where the error alone
// tells; nothing when only a request with the other scheme can tell.
std::optional<std::string> ServerFailureAdvice(const http::Uri& configured,
                                               const error::Error& failure);

// What to do when the server answered with the other scheme at otherScheme, or when nothing
// answered there either.
std::string OtherSchemeAdvice(const http::Uri& configured,
                              const std::optional<http::Uri>& otherScheme);

// Whether a failed request still met a server: an HTTP answer of any kind came, or a TLS
// handshake reached the certificate.
bool MetAServer(const error::Error& failure);

// What to do when the login failed; empty when there is nothing to add to the error.
std::string_view LoginAdvice(const error::Error& failure);

// What to do when the server did not take the configured access token; empty when there is
// nothing to add to the error.
std::string_view TokenAdvice(const error::Error& failure);

// What the admin can do when the server offers no password login.
std::string NoPasswordLoginAdvice(std::string_view user);

}  // namespace check
