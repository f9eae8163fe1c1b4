/*
 * Maps a failed request to a sentence that tells the user what to change in the configuration. The
 * functions share no state, and they choose by the error's kind, status and errcode, never by its
 * message. ServerFailureAdvice comes first; where it returns nothing, OtherSchemeAdvice words the
 * outcome of a request with the other scheme.
 */
#include "check/advice.h"

#include "http/redact.h"

namespace check {

using Kind = error::Error::Kind;

std::optional<std::string> ServerFailureAdvice(const http::Uri& configured,
                                               const error::Error& failure) {
  // The scheme plays no part here: a 404 over https and an undecodable body over http get the same
  // text.
  if (failure.kind == Kind::kHttpStatus || failure.kind == Kind::kAnswerDecoding) {
    return "The address answers, but not as a Matrix homeserver: configure the address that "
           "clients use, without /_matrix/... at its end.";
  }
  // With http configured, the same kind falls through to nullopt.
  if (configured.scheme == "https" && failure.kind == Kind::kTlsCertificate) {
    return "The server's certificate is not trusted, or not made out to this host. If it comes "
           "from a private CA, set SSL_CERT_FILE to that CA's certificate (a PEM file) for "
           "ravelmoor and this check; else configure the name the certificate is made out to.";
  }
  return std::nullopt;
}

std::string OtherSchemeAdvice(const http::Uri& configured,
                              const std::optional<http::Uri>& otherScheme) {
  if (!otherScheme) {
    return "Check homeserver_url, and that the server runs and can be reached from here.";
  }
  return configured.scheme == "https"
             ? "The server answers plain http on this port: configure homeserver_url: " +
                   Redacted(*otherScheme) + ", or the port where it serves https."
             : "The server speaks https on this port: configure homeserver_url: " +
                   Redacted(*otherScheme) + ".";
}

bool MetAServer(const error::Error& failure) {
  switch (failure.kind) {
    case Kind::kHttpStatus:
    case Kind::kAnswerDecoding:
    case Kind::kBrokenAnswer:
    case Kind::kAnswerTooLarge:
    case Kind::kTlsCertificate:
      return true;
    // A kind not listed counts as no server met, so a new kind that implies an answer has to be
    // added above.
    default:
      return false;
  }
}

std::string_view LoginAdvice(const error::Error& failure) {
  // Both conditions must hold: a 429 with M_LIMIT_EXCEEDED gets no advice. The views returned
  // point to string literals, so they outlive the error.
  if (failure.kind != Kind::kHttpStatus || failure.errcode != "M_FORBIDDEN") return "";
  return "Check user and password: user is the bot's user name or its whole user ID; single "
         "quotes keep a password as written.";
}

std::string_view TokenAdvice(const error::Error& failure) {
  if (failure.kind != Kind::kHttpStatus || failure.status != 401) return "";
  return "The token has ended: its session was logged out, or its device removed. Make a new "
         "one with ravelmoor-check --new-token, which logs in once with user and password, or "
         "ask the server's admin for one; then replace the access_token line.";
}

std::string NoPasswordLoginAdvice(std::string_view user) {
  // An empty user gives a phrase without a name, so the sentence below stays whole.
  const std::string account =
      user.empty() ? "the bot's account" : "the account " + std::string(user);
  return "ravelmoor can post with an access token instead: ask the server's admin to issue one "
         "for " +
         account +
         " with the server's own tools, for example a compatibility token "
         "from its authentication service, and put it under bot: as access_token: '...'.";
}

}  // namespace check
