#include "check/advice.h"

namespace check {
namespace {

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

std::optional<std::string> ServerFailureAdvice(const homeserver::Uri& configured,
                                               const error::Error& failure) {
  const std::string& error = failure.text;
  if (error.starts_with("failed to GET ") || error.starts_with("failed to unmarshal")) {
    return "The address answers, but not as a Matrix homeserver: configure the address that "
           "clients use, without /_matrix/... at its end.";
  }
  if (configured.scheme == "https" && Contains(error, "certificate") &&
      !Contains(error, "wrong version number")) {
    return "The server's certificate is not trusted, or not made out to this host. If it comes "
           "from a private CA, set SSL_CERT_FILE to that CA's certificate (a PEM file) for "
           "ravelmoor and this check; else configure the name the certificate is made out to.";
  }
  return std::nullopt;
}

std::string OtherSchemeAdvice(const homeserver::Uri& configured,
                              const std::optional<homeserver::Uri>& otherScheme) {
  if (!otherScheme) {
    return "Check homeserver_url, and that the server runs and can be reached from here.";
  }
  return configured.scheme == "https"
             ? "The server answers plain http on this port: configure homeserver_url: " +
                   otherScheme->Redacted() + ", or the port where it serves https."
             : "The server speaks https on this port: configure homeserver_url: " +
                   otherScheme->Redacted() + ".";
}

bool MetAServer(const error::Error& failure) {
  return !failure.text.starts_with("request error: ") || Contains(failure.text, "certificate");
}

std::string_view LoginAdvice(const error::Error& failure) {
  if (!Contains(failure.text, "M_FORBIDDEN")) return "";
  return "Check user and password: user is the bot's user name or its whole user ID; single "
         "quotes keep a password as written.";
}

}  // namespace check
