/*
 * Runs StatusText over a table of codes and reasons, comparing whole strings.
 */
#include "http/http_status.h"

#include <gtest/gtest.h>

namespace http {
namespace {

TEST(StatusTextTest, TheLinesReasonOrTheStandardOne) {
  struct Case {
    int status;
    const char* reason;
    const char* want;
  };
  // A nonstandard reason is kept as given; 599 has no standard phrase, so not even a trailing
  // space may follow it.
  const Case cases[] = {
      {200, "OK", "200 OK"},
      {404, "Nope", "404 Nope"},
      {503, "", "503 Service Unavailable"},
      {308, "", "308 Permanent Redirect"},
      {599, "", "599"},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusText(c.status, c.reason), c.want) << c.status;
}

}  // namespace
}  // namespace http
