/*
 * Pins down which advice text, if any, belongs to which error, and which errors count as having
 * met a server. Failure builds errors whose message contradicts their fields, and Address parses
 * the configured address; the tests run tables of such cases through the functions of advice.h and
 * compare whole texts.
 */
#include "check/advice.h"

#include <gtest/gtest.h>

#include <string>

namespace check {
namespace {

using Kind = error::Error::Kind;

// The texts are written out again here, so a change of wording in the code fails the test until
// both sides agree.
const char* const kNotAHomeserver =
    "The address answers, but not as a Matrix homeserver: configure the address that clients "
    "use, without /_matrix/... at its end.";
const char* const kCertificate =
    "The server's certificate is not trusted, or not made out to this host. If it comes from a "
    "private CA, set SSL_CERT_FILE to that CA's certificate (a PEM file) for ravelmoor and this "
    "check; else configure the name the certificate is made out to.";

// The texts are misleading on purpose: the rules must read the kind and nothing else.
error::Error Failure(Kind kind, std::string text = "M_FORBIDDEN certificate failed to GET ",
                     int status = 0, std::string errcode = "") {
  // The message goes in through the constructor, status and errcode afterwards; a case that names
  // neither gets 0 and an empty errcode.
  error::Error e(kind, std::move(text));
  e.status = status;
  e.errcode = std::move(errcode);
  return e;
}

// The parse result is dereferenced unchecked, so text must be an address that
// ParseHomeserverAddress accepts.
http::Uri Address(const char* text) { return *http::ParseHomeserverAddress(text); }

TEST(AdviceTest, ServerFailureFromTheKindAlone) {
  struct Case {
    const char* address;
    error::Error failure;
    std::optional<std::string> want;  // nothing: only the other scheme's answer can tell
    bool metAServer;
  };
  // Two pairs mark the borders: kTlsCertificate gives advice for https but none for http, and it
  // has met a server while kTls has not. The last row builds its error from a message alone; the
  // 404 in that text must not be taken for an HTTP status.
  const Case cases[] = {
      {"https://h", Failure(Kind::kHttpStatus, "", 404), kNotAHomeserver, true},
      {"http://h", Failure(Kind::kAnswerDecoding), kNotAHomeserver, true},
      {"https://h", Failure(Kind::kTlsCertificate), kCertificate, true},
      // plain http cannot have met a certificate of its own: a probe with https can tell more
      {"http://h", Failure(Kind::kTlsCertificate), std::nullopt, true},
      {"https://h", Failure(Kind::kTls), std::nullopt, false},
      {"https://h", Failure(Kind::kNoAnswer), std::nullopt, false},
      {"https://h", Failure(Kind::kBrokenAnswer), std::nullopt, true},
      {"https://h", Failure(Kind::kOther), std::nullopt, false},
      {"https://h", error::Error("failed to GET /_matrix/client/versions: 404 Not Found"),
       std::nullopt, false},
  };
  for (const Case& c : cases) {
    // A want of nullopt matches only an empty result, not an empty string. The kind is printed as
    // a number to tell which row failed.
    EXPECT_EQ(ServerFailureAdvice(Address(c.address), c.failure), c.want)
        << c.address << " " << static_cast<int>(c.failure.kind);
    EXPECT_EQ(MetAServer(c.failure), c.metAServer) << static_cast<int>(c.failure.kind);
  }
}

TEST(AdviceTest, OtherSchemeNamesTheAddressToConfigure) {
  const auto other = [](const char* text) { return std::optional(Address(text)); };
  EXPECT_EQ(OtherSchemeAdvice(Address("https://h:8008"), other("http://h:8008")),
            "The server answers plain http on this port: configure homeserver_url: "
            "http://h:8008, or the port where it serves https.");
  // The *** is already part of the input, so this case shows that the user part and the port reach
  // the advice unchanged.
  EXPECT_EQ(OtherSchemeAdvice(Address("http://h:8448"), other("https://bot:***@h:8448")),
            "The server speaks https on this port: configure homeserver_url: "
            "https://bot:***@h:8448.");
  EXPECT_EQ(OtherSchemeAdvice(Address("http://h"), std::nullopt),
            "Check homeserver_url, and that the server runs and can be reached from here.");
}

TEST(AdviceTest, LoginAdviceOnlyForARefusal) {
  const char* const kCredentials =
      "Check user and password: user is the bot's user name or its whole user ID; single quotes "
      "keep a password as written.";
  struct Case {
    error::Error failure;
    std::string want;
  };
  // Only the first row has both the HTTP status kind and the errcode M_FORBIDDEN, and its message
  // is empty. The others carry M_FORBIDDEN in the message alone, which must yield nothing.
  const Case cases[] = {
      {Failure(Kind::kHttpStatus, "", 403, "M_FORBIDDEN"), kCredentials},
      {Failure(Kind::kHttpStatus, "M_FORBIDDEN", 429, "M_LIMIT_EXCEEDED"), ""},
      {Failure(Kind::kHttpStatus, "M_FORBIDDEN", 502), ""},
      {Failure(Kind::kAnswerDecoding, "M_FORBIDDEN"), ""},
      {Failure(Kind::kNoAnswer, "M_FORBIDDEN"), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LoginAdvice(c.failure), c.want) << c.failure.errcode;
}

}  // namespace
}  // namespace check
