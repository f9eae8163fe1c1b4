/*
 * Formats durations for messages, in seconds only where nothing is lost.
 */
#include "http/limits.h"

namespace http {

std::string FormatDuration(std::chrono::milliseconds limit) {
  // 1500 ms stays "1500 ms", as division would drop the half second; zero gives "0 s".
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
  return std::to_string(limit.count()) + " ms";
}

}  // namespace http
