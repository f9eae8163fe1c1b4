#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace http {

// Every time limit and bound of the client in one place. The program always uses the
// defaults; tests build clients with short limits.
struct Limits {
  std::chrono::milliseconds connect{30'000};    // TCP connection
  std::chrono::milliseconds tls{10'000};        // TLS handshake
  std::chrono::milliseconds exchange{180'000};  // one request, redirects and body included
  std::chrono::milliseconds keepAlive{30'000};  // TCP keep-alive probe interval
  std::chrono::milliseconds idleReuse{90'000};  // how long an idle connection is reused
  int maxRedirects = 10;
  size_t maxAnswerBody = 1 << 20;  // bytes of one answer body, after gzip decoding
};

// A time limit as the error texts show it: "30 s", or "300 ms" when it is no whole second.
std::string FormatDuration(std::chrono::milliseconds limit);

}  // namespace http
