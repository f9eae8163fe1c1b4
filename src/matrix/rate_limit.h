#pragma once

#include <chrono>
#include <optional>

#include "http/transport.h"

namespace matrix {

// How long a 429 answer asks the client to wait before it sends the request again: the
// retry_after_ms of its Matrix error body, or else its Retry-After header in whole seconds.
// Nothing for another status, or when neither says it as a count (an HTTP date in Retry-After,
// a negative or fractional number, one too long to be meant).
std::optional<std::chrono::milliseconds> RetryAfter(const http::Answer& answer);

}  // namespace matrix
