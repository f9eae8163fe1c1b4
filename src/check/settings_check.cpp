/*
 * Checks the address, the sign-in and the room ID from the loaded file alone, and sums them up in
 * a SettingsVerdict for the checks at the server. The helpers write their own lines, and a failure
 * in one does not stop the next, so one run can show several mistakes. A sign-in counts as usable
 * only when the address is good too, and the token and the password login exclude each other.
 */
#include "check/settings_check.h"

#include <optional>
#include <string>

#include "check/config_hints.h"
#include "config/access_token.h"
#include "http/proxy.h"
#include "http/redact.h"
#include "http/uri.h"
#include "text/quote.h"

namespace check {
namespace {

using text::Quote;

// The set homeserver_url, parsed, with a scheme ravelmoor speaks and a host; nothing when not.
std::optional<http::Uri> ParsedAddress(const std::string& setting, Checklist& list) {
  auto url = http::ParseHomeserverAddress(setting);
  if (!url) {
    // A password in the address ends at its first "/", "?" or "#" unless they are encoded.
    const bool userInfo = setting.find('@') != std::string::npos;
    list.Fail("homeserver_url: " + url.error().text + ".",
              userInfo ? "A \"/\", \"?\" or \"#\" in the password of the address must be "
                         "written %2F, %3F or %23; better, keep the password out of the address."
                       : "Write the address with its scheme and host, as "
                         "https://matrix.example.org.");
    return std::nullopt;
  }
  // Redacted before it is quoted, because the address can hold a password and the checklist is
  // meant to be read.
  const std::string shown = Quote(Redacted(*url));
  if (url->scheme != "http" && url->scheme != "https") {
    const std::string advice =
        url->opaque.empty() ? "Use an https:// address (http:// only for a server on this machine)."
                            : "Write it with its scheme: https://" + Redacted(*url) +
                                  ", or http:// for a server without TLS.";
    list.Fail("homeserver_url " + shown + " reads as the scheme " + Quote(url->scheme) +
                  ", and ravelmoor speaks only http and https.",
              advice);
    return std::nullopt;
  }
  if (url->host.empty()) {
    list.Fail("homeserver_url " + shown + " has no host.",
              "Write the address with its host, as https://matrix.example.org.");
    return std::nullopt;
  }
  return *std::move(url);
}

// homeserver_url: set, parsed, with a scheme ravelmoor speaks and a host.
bool CheckAddress(const LoadedFile& file, Checklist& list) {
  const std::string& setting = file.bot.homeserverUrl;
  if (setting.empty()) {
    list.Fail("homeserver_url is not set.",
              "Put the homeserver's address under bot:, as homeserver_url: "
              "https://matrix.example.org." +
                  EmptyHint("homeserver_url", file.text, file.unknownKeys));
    return false;
  }
  auto url = ParsedAddress(setting, list);
  if (!url) return false;
  list.Ok("homeserver_url " + Quote(Redacted(*url)));
  // Plain http works, so this only warns and the address still counts as good.
  if (url->scheme == "http" && !http::StaysOnThisMachine(*url)) {
    list.Warn(
        "homeserver_url uses plain http to a host that is not loopback: the password and "
        "the access token cross the network unencrypted.",
        "Use the server's https address.");
  }
  return true;
}

// room_id: a room ID begins with "!"; an alias ("#") is resolved later, at the server.
void CheckRoomId(const LoadedFile& file, Checklist& list) {
  const std::string& room = file.bot.roomId;
  // The empty case has to come first, since front() needs at least one character. An alias passes
  // through all the branches without a line.
  if (room.empty()) {
    list.Fail("room_id is not set.",
              "Put the room's ID under bot:, in single quotes, as room_id: '!AbCdEf:example.org'; "
              "the room's settings show it." +
                  EmptyHint("room_id", file.text, file.unknownKeys));
  } else if (room.front() == '!') {
    list.Ok("room_id " + Quote(room));
  } else if (room.front() != '#') {
    list.Fail("room_id " + Quote(room) + " is no room ID, which begins with \"!\".",
              "Put the room's ID under bot:, in single quotes, as room_id: '!AbCdEf:example.org'; "
              "the room's settings show it.");
  }
}

// user and password, for a password login.
bool CheckCredentials(const LoadedFile& file, Checklist& list) {
  // Both settings are looked at before returning, so that a file missing both gets two lines.
  bool credentials = true;
  if (file.bot.user.empty()) {
    credentials = false;
    list.Fail("user is not set.",
              "Put the bot's user name under bot:, as user: bot, or its whole user ID in single "
              "quotes, as user: '@bot:example.org'." +
                  EmptyHint("user", file.text, file.unknownKeys));
  } else {
    list.Ok("user " + Quote(file.bot.user));
  }
  if (file.bot.password.empty()) {
    credentials = false;
    list.Fail("password is not set.",
              "Put the bot's password under bot:, in single quotes, as password: '...'." +
                  EmptyHint("password", file.text, file.unknownKeys));
  } else {
    // Says only that there is a password; its text stays out of the list.
    list.Ok("password is set");
  }
  return credentials;
}

// access_token, which ravelmoor uses in place of user and password: it must go in a header.
bool CheckToken(const LoadedFile& file, Checklist& list) {
  // With a token the user is optional, so a missing one is no failure here, unlike in
  // CheckCredentials.
  if (!file.bot.user.empty()) list.Ok("user " + Quote(file.bot.user));
  if (auto token = config::AccessToken::Check(file.bot.accessToken); !token) {
    list.Fail(token.error().text + ".",
              "Write the token on one line, in single quotes, exactly as it was issued: "
              "access_token: '...'.");
    return false;
  }
  list.Ok("access_token is set");
  // A leftover password does not spoil the token, so the result stays true.
  if (!file.bot.password.empty()) {
    list.Warn("password is set as well, and ravelmoor never sends it while access_token is set.",
              "Remove the password line: the token alone signs the bot in, and a password in the "
              "file is one more secret to lose.");
  }
  return true;
}

}  // namespace

SettingsVerdict CheckSettings(const LoadedFile& file, Checklist& list, Purpose purpose) {
  SettingsVerdict verdict;
  verdict.reachServer = CheckAddress(file, list);
  // A set token counts only for Purpose::kRun. For another purpose it is passed over, and user and
  // password are checked even though the file has a token.
  if (purpose == Purpose::kRun && !file.bot.accessToken.empty()) {
    // The check stands before the && so that it runs, and writes its lines, even when the address
    // is bad. The same holds for the credentials below.
    verdict.useToken = CheckToken(file, list) && verdict.reachServer;
  } else {
    verdict.logIn = CheckCredentials(file, list) && verdict.reachServer;
  }
  if (purpose == Purpose::kRun) CheckRoomId(file, list);
  // Set for either purpose, though the lines about room_id are written only for kRun.
  verdict.roomIsAlias = !file.bot.roomId.empty() && file.bot.roomId.front() == '#';
  return verdict;
}

}  // namespace check
