/*
 * Runs RetryAfter over a table of answers and compares the wait it gives, in milliseconds, with
 * the expected one. A row sets the status, the body and the header, and an answer without a wait
 * is folded into -1, so that one integer comparison covers both outcomes.
 */
#include "matrix/rate_limit.h"

#include <gtest/gtest.h>

#include <string>

namespace matrix {
namespace {

TEST(RetryAfterTest, FromTheBodyOrTheHeader) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string header;
    long long want;  // milliseconds, -1 for none
  };
  // Left open on purpose: it ends in a comma, and a row appends its last member and the closing
  // brace.
  const std::string limited = R"({"errcode":"M_LIMIT_EXCEEDED","error":"Too Many Requests",)";
  const Case cases[] = {
      {"the body's milliseconds", 429, limited + R"("retry_after_ms":1500})", "", 1500},
      {"the body before the header", 429, limited + R"("retry_after_ms":20})", "7", 20},
      {"zero", 429, limited + R"("retry_after_ms":0})", "", 0},
      {"the header's seconds", 429, limited + "\"x\":1}", "3", 3000},
      {"the last member counts", 429, R"({"retry_after_ms":5,"retry_after_ms":9})", "", 9},
      {"a string in the body, then the header", 429, R"({"retry_after_ms":"5"})", "2", 2000},
      {"negative", 429, R"({"retry_after_ms":-5})", "", -1},
      {"fractional", 429, R"({"retry_after_ms":1.5})", "", -1},
      {"too long to be meant", 429, R"({"retry_after_ms":1000000000000})", "", -1},
      {"an HTTP date", 429, "", "Wed, 21 Oct 2026 07:28:00 GMT", -1},
      {"no body, no header", 429, "", "", -1},
      {"a body that is no JSON", 429, "<html>", "1", 1000},
      {"another status", 503, limited + R"("retry_after_ms":20})", "1", -1},
  };
  for (const Case& c : cases) {
    const auto got = RetryAfter(http::Answer{c.status, "", c.body, c.header});
    // A wait of 0 stays apart from no wait here: the "zero" row wants 0, while the "negative" row
    // wants -1 because nothing is returned.
    EXPECT_EQ(got ? static_cast<long long>(got->count()) : -1, c.want) << c.name;
  }
}

}  // namespace
}  // namespace matrix
