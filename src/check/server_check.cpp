/*
 * Asks the homeserver itself and writes what it finds to the checklist. CheckAtServer leads one
 * client through a fixed order: versions, room alias, session, other devices, the room, the class
 * rooms, and logout. The order matters because the client carries state from step to step: the
 * login or the configured token gives it the session that later requests need, and its version
 * path can leave r0 on the way. The helpers report their own failures and return false or nothing,
 * so a caller only decides whether to go on. Without a server or a session the run ends early,
 * while a fault in the room still leaves the class rooms and the logout to come.
 */
#include "check/server_check.h"

#include <algorithm>
#include <optional>
#include <string>

#include "check/advice.h"
#include "check/check_answers.h"
#include "check/class_rooms.h"
#include "check/device_check.h"
#include "check/edit_check.h"
#include "check/power_levels.h"
#include "check/server_requests.h"
#include "config/access_token.h"
#include "http/http_status.h"
#include "http/redact.h"
#include "http/uri.h"
#include "matrix/client.h"
#include "matrix/user_id.h"
#include "text/quote.h"

namespace check {
namespace {

using http::Uri;
using matrix::Client;
using text::Quote;

constexpr std::string_view kVersionsPath = "/_matrix/client/versions";

// The base address that a redirect of the versions request leads to, or nothing when its
// target is not a versions path.
std::optional<Uri> RedirectedBase(const Uri& configured, Uri target) {
  // Besides choosing the case, this test keeps the subtraction below from wrapping around. A
  // target path of "/hs/_matrix/client/versions" leaves "/hs" as the base path.
  if (!target.path.ends_with(kVersionsPath)) return std::nullopt;
  target.path.resize(target.path.size() - kVersionsPath.size());
  // A query that only the redirect brought in is no part of the address to configure. When the
  // configured address has a query of its own, the target's query is kept.
  if (!configured.hasQuery) {
    target.hasQuery = false;
    target.query.clear();
  }
  // A fragment is never sent to a server, so it has no place in a base address.
  target.hasFragment = false;
  return target;
}

// A redirect in front of the server: a 301, 302 or 303 turns the login into a GET, and fails.
bool ReportRedirects(const Uri& configured, const Client& client, Checklist& list) {
  // CheckServer calls this right after its versions request, before another request goes out on
  // the same client.
  const auto& redirects = client.LastRedirects();
  if (redirects.empty()) return true;
  bool turnsIntoGet = false;
  std::string statuses;
  for (const auto& r : redirects) {
    // One such hop anywhere in the chain is enough: after a 307 and then a 302 the login has lost
    // its POST, although the first hop kept it.
    turnsIntoGet = turnsIntoGet || http::RedirectTurnsIntoGet(r.status);
    statuses += (statuses.empty() ? "" : ", then ") + http::StatusText(r.status, "");
  }
  // Names only the two ends of the chain, the first address asked and the last one reached; the
  // statuses in brackets tell of the hops between. Both addresses are redacted because they can
  // carry a password.
  const std::string text = "server redirects GET " + Redacted(redirects.front().from) + " to " +
                           Redacted(redirects.back().to) + " (" + statuses + ").";
  // When the last target is no versions path, no base can be cut from it, and the advice describes
  // the address to look for instead of naming one.
  const auto base = RedirectedBase(configured, redirects.back().to);
  const std::string configure =
      base ? "Configure the address it leads to: homeserver_url: " + Redacted(*base)
           : "Configure the server's own address, where " + std::string(kVersionsPath) +
                 " answers without a redirect.";
  if (turnsIntoGet) {
    list.Fail(text, "ravelmoor's login would go on as a GET after it, and fail. " + configure);
    return false;
  }
  list.Warn(text, "ravelmoor follows it with every request. " + configure);
  return true;
}

// Asks the address with the other scheme and the same port for the versions: the address when
// a server answers there (a plain-http server behind an https address, or the reverse).
std::optional<Uri> RequestOtherScheme(const Uri& configured) {
  Uri other = configured;
  // Writes the port out before the scheme changes. An https address without a port means 443, and
  // the http address made from it would otherwise go to 80, where a different server may answer.
  other.port = configured.EffectivePort();
  other.scheme = configured.scheme == "https" ? "http" : "https";
  // A client of its own, so that this trial leaves the main client's redirects and version path as
  // they were.
  auto client = Client::Create(other.String());
  if (!client) return std::nullopt;
  auto versions = Versions(*client);
  // An error can count as an answer too: what matters is whether a server was met under this
  // scheme, not whether it listed its versions.
  if (versions || MetAServer(versions.error())) return other;
  return std::nullopt;
}

// GET /_matrix/client/versions: the server answers, speaks the client API, and serves r0.
bool CheckServer(Client& client, const Uri& configured, Checklist& list) {
  auto versions = Versions(client);
  // Comes before the result is looked at, so that a redirect is on the list even when the request
  // after it failed. The verdict is used further down, once a failed request has had its own line.
  const bool usable = ReportRedirects(configured, client, list);
  if (!versions) {
    auto advice = ServerFailureAdvice(configured, versions.error());
    // The second request goes out only when the error alone gives no advice.
    if (!advice) advice = OtherSchemeAdvice(configured, RequestOtherScheme(configured));
    list.Fail("server: " + versions.error().text + ".", *advice);
    return false;
  }
  if (!usable) return false;
  // The answer decoded, but its list is empty, so neither prefix below could match.
  if (versions->empty()) {
    list.Fail("server " + Redacted(configured) + " lists no client API versions.",
              "It is most likely no Matrix homeserver: configure the address that clients use.");
    return false;
  }
  // The prefixes end in a dot so that only the whole major version matches: "v1." takes "v1.11"
  // but not "v10.1".
  const auto lists = [&](std::string_view prefix) {
    return std::any_of(versions->begin(), versions->end(),
                       [&](const std::string& v) { return v.starts_with(prefix); });
  };
  std::string listed;
  for (const auto& v : *versions) listed += (listed.empty() ? "" : ", ") + v;
  // r0 is asked for first, so a server that lists both "r0.6.1" and "v1.5" counts as one that
  // serves r0.
  if (lists("r0.")) {
    list.Ok("server " + Redacted(configured) + " answers as a Matrix homeserver and serves r0");
  } else if (lists("v1.")) {
    // Every version from v1.1 on has the v3 paths.
    list.Ok("server " + Redacted(configured) +
            " answers as a Matrix homeserver and serves v3, not r0 (it lists " + listed +
            "): ravelmoor sends each run's first request on r0, then every request on v3");
  } else {
    // Only a warning, and the check goes on: the requests that follow show what the list leaves
    // open.
    list.Warn("server " + Redacted(configured) + " lists no r0 version (it lists " + listed + ").",
              "This program's requests use the r0 paths, which such a server may refuse; the "
              "login below shows whether it takes them.");
  }
  return true;
}

// room_id is an alias: the room ID to configure in its place.
std::optional<std::string> ResolveAlias(Client& client, const std::string& alias, Checklist& list) {
  // Adds a FAIL in either case, since the setting is wrong even when the alias resolves. The ID
  // returned lets the room checks go on, so one run can show the room's other problems as well.
  auto room = client.ResolveRoomAlias(alias);
  if (!room) {
    list.Fail("room_id " + Quote(alias) +
                  " is a room alias, and the server cannot resolve it: " + room.error().text + ".",
              "Configure the room's ID, which begins with \"!\"; the room's settings show it.");
    return std::nullopt;
  }
  list.Fail("room_id " + Quote(alias) + " is a room alias, which ravelmoor sends as a room ID.",
            "The alias names the room " + *room + ": put this line under bot: in its place:");
  // The two spaces indent the line to stand under bot: as it is.
  list.Paste("  room_id: " + text::SingleQuoted(*room));
  return *room;
}

// Whose session the check goes on with, and its device ("" when the server named none).
struct Session {
  std::string userId;
  std::string deviceId;
};

// The login as the program makes it; the user ID the server reports, or nothing when there is
// no session to go on with.
std::optional<Session> CheckLogin(Client& client, const config::Bot& bot, Checklist& list) {
  auto login = client.Login({bot.user, bot.password});
  if (!login) {
    list.Fail("login: " + login.error().text + ".", LoginAdvice(login.error()));
    return std::nullopt;
  }
  // Comes before any later line is written, so that the checklist knows the token before a
  // server's text could repeat it.
  list.Conceal(login->accessToken);
  if (login->accessToken.empty()) {
    list.Fail("login: the server's answer holds no access token.",
              "ravelmoor would send the plan without one, and the server would refuse it.");
    return std::nullopt;
  }
  list.Ok("login as " +
          (login->userId.empty() ? "(the server reported no user ID)" : login->userId));
  // When the server reports no user ID, the configured user stands in, so that the later checks
  // still have a user to work with.
  return Session{login->userId.empty() ? bot.user : login->userId, login->deviceId};
}

// The configured access token, as the program sends it: the user ID whose session it is, or
// nothing when the server does not take it.
std::optional<Session> CheckTokenSession(Client& client, const config::Bot& bot, Checklist& list) {
  // The settings check has refused a token that cannot go in a header: nothing is sent then.
  auto token = config::AccessToken::Check(bot.accessToken);
  if (!token) return std::nullopt;
  // Has to come before Whoami, which asks the server whose token the client sends.
  client.UseAccessToken(*token);
  auto me = client.Whoami();
  if (!me) {
    // The server's own text may end its sentence already.
    const std::string& text = me.error().text;
    list.Fail("access token: " + text + (text.ends_with('.') ? "" : "."), TokenAdvice(me.error()));
    return std::nullopt;
  }
  // Without a user ID the room checks could not tell whose membership and power level to look at.
  if (me->userId.empty()) {
    list.Fail("access token: the server's answer names no user.", "");
    return std::nullopt;
  }
  const std::string device = me->deviceId.empty() ? "no device" : "the device " + me->deviceId;
  list.Ok("access token belongs to " + me->userId + ", " + device);
  // An unset user is fine with a token. A different one gives only a warning, and the check goes
  // on as the token's user, since that is who posts.
  if (!bot.user.empty() && !matrix::NamesUser(bot.user, me->userId)) {
    list.Warn("access token: it belongs to " + me->userId + ", but user is " +
                  text::Quote(bot.user) + ".",
              "ravelmoor posts as the token's user, and with edit_in_place looks for the day's "
              "message among the messages of user when it is a whole user ID: make a token of "
              "the bot with ravelmoor-check --new-token, or correct user.");
  }
  return Session{me->userId, me->deviceId};
}

// kUnknown means that the list of rooms could not be read and that the failure is already on the
// checklist.
enum class Membership { kJoined, kNotJoined, kUnknown };

Membership Joined(Client& client, const std::string& room, Checklist& list) {
  auto joined = JoinedRooms(client);
  if (!joined) {
    list.Fail("room: " + joined.error().text + ".", "");
    return Membership::kUnknown;
  }
  // The room is compared as a whole string, so it must be a room ID; an alias would not be found
  // here.
  const bool in = std::find(joined->begin(), joined->end(), room) != joined->end();
  return in ? Membership::kJoined : Membership::kNotJoined;
}

// The bot is a member of the room, or becomes one with join when it is invited.
bool CheckMembership(Client& client, const std::string& room, const std::string& userId, bool join,
                     Checklist& list) {
  // Membership is settled first, and invitations are asked for only when the bot is known to be
  // outside the room. A bot that is already a member thus passes with join set too, and nothing is
  // sent to join it again.
  const Membership membership = Joined(client, room, list);
  if (membership == Membership::kJoined) {
    list.Ok("room: the bot is a member of " + room);
    return true;
  }
  if (membership == Membership::kUnknown) return false;
  auto invited = InvitedRooms(client);
  if (!invited) {
    list.Fail("room: " + invited.error().text + ".", "");
    return false;
  }
  if (std::find(invited->begin(), invited->end(), room) == invited->end()) {
    list.Fail("room: the bot is not a member of " + room + ", and not invited to it.",
              "Invite " + userId + " into the room, then run ravelmoor-check --join.");
    return false;
  }
  // Without join the check changes nothing in the room: it only tells of the invitation.
  if (!join) {
    list.Fail("room: the bot is invited to " + room + " but has not joined it.",
              "ravelmoor cannot accept invitations: run ravelmoor-check --join once.");
    return false;
  }
  if (auto joined = JoinRoom(client, room); !joined) {
    list.Fail("room: the bot is invited to " + room +
                  ", and joining failed: " + joined.error().text + ".",
              "");
    return false;
  }
  // A successful answer to the join is not taken as proof. The list of joined rooms is read again,
  // and only the room's presence there counts.
  if (Joined(client, room, list) != Membership::kJoined) {
    list.Fail("room: the bot joined " + room + ", but the server does not list it as a member.",
              "");
    return false;
  }
  list.Ok("room: the bot was invited to " + room + " and has joined it now");
  return true;
}

// The bot's power level against what m.room.message events need.
void CheckPowerLevel(const RoomPowerLevels& read, const std::string& userId, Checklist& list) {
  // The three early returns sort out the cases without levels: the request failed, the content did
  // not decode, or the room has no such state. Only after them may read.levels be dereferenced.
  if (read.unreadable) {
    list.Fail("room: " + read.unreadable->text + ".", "");
    return;
  }
  if (read.undecodable) {
    list.Fail("room: its power levels do not decode: " + read.undecodable->text + ".", "");
    return;
  }
  if (!read.levels) {
    list.Ok("room: has no power levels, so every member may send");
    return;
  }
  // The comparison is for the event type of the plan's messages, for which a room can ask another
  // level than for other events.
  const LevelComparison send =
      CompareLevel(*read.levels, userId, matrix::kMessageEventType, "messages");
  if (!send.enough) {
    list.Fail("room: the bot's power level is " + send.text + ".",
              "Give the bot a level of at least " + std::to_string(send.needed) +
                  ", or lower the level that sending messages needs, in the room's settings.");
  } else {
    list.Ok("room: the bot's power level is " + send.text);
  }
}

void CheckEncryption(Client& client, const std::string& room, Checklist& list) {
  // The result has two layers: an error means the state could not be read, and an empty value
  // means the room has no encryption event, which is what makes it unencrypted.
  auto content = StateContent(client, room, "m.room.encryption");
  if (!content) {
    list.Warn("room: its encryption state cannot be read: " + content.error().text + ".", "");
    return;
  }
  if (!content->has_value()) {
    list.Ok("room: is not encrypted");
    return;
  }
  // The event's presence decides, not its content: when the algorithm is missing or does not
  // decode, the room still counts as encrypted and only the name in brackets, such as
  // (m.megolm.v1.aes-sha2), is left out.
  auto algorithm = DecodeEncryptionAlgorithm(**content);
  const std::string named = algorithm && !algorithm->empty() ? " (" + *algorithm + ")" : "";
  list.Warn("room " + room + " is encrypted" + named +
                ": ravelmoor posts the plan unencrypted, and readers' clients may flag its "
                "messages for that.",
            "Use a room without encryption; a room's encryption cannot be turned off.");
}

void EndSession(Client& client, Checklist& list) {
  // A failed logout is a warning, because it says nothing about the settings, but the device it
  // leaves has to be removed by hand.
  auto done = client.Logout();
  if (done) {
    list.Ok("logout: the check's session has ended, and no device of it stays behind");
  } else {
    list.Warn("logout: " + done.error().text + ".",
              "The check's device stays on the bot's account: remove it in a client's list of "
              "sessions.");
  }
}

}  // namespace

std::optional<Client> ReachServer(const LoadedFile& file, Checklist& list) {
  auto configured = http::ParseHomeserverAddress(file.bot.homeserverUrl);
  auto client = Client::Create(file.bot.homeserverUrl);
  // The order of the tests keeps CheckServer from getting an empty address or client. An address
  // that does not parse adds no line here, as CheckSettings reports it.
  if (!configured || !client || !CheckServer(*client, *configured, list)) return std::nullopt;
  // Hands over the very client that was checked, with the state its requests have left in it.
  return std::move(*client);
}

bool OffersPasswordLogin(Client& client, const config::Bot& bot, Checklist& list) {
  auto flows = LoginFlows(client);
  if (!flows) {
    // The login itself, which comes next, shows what the server takes.
    list.Warn("login: the server does not list its login types: " + flows.error().text + ".", "");
    return true;
  }
  // One match is enough: a server may offer other login types beside the password.
  if (std::find(flows->begin(), flows->end(), "m.login.password") != flows->end()) return true;
  std::string offered;
  for (const auto& f : *flows) offered += (offered.empty() ? "" : ", ") + f;
  list.Fail("login: the server offers no password login (" +
                (offered.empty() ? std::string("it lists no login type") : "it offers " + offered) +
                ").",
            NoPasswordLoginAdvice(bot.user));
  return false;
}

void CheckAtServer(const LoadedFile& file, const SettingsVerdict& verdict, bool join,
                   Checklist& list) {
  auto client = ReachServer(file, list);
  if (!client) return;
  // Stays empty when room_id is unset, is no room ID, or is an alias that does not resolve. The
  // checks of the room are then skipped, and the rest still runs.
  std::optional<std::string> room;
  if (verdict.roomIsAlias) {
    // The alias is looked up before there is a session, so its result is on the list even when the
    // login fails.
    room = ResolveAlias(*client, file.bot.roomId, list);
  } else if (!file.bot.roomId.empty() && file.bot.roomId.front() == '!') {
    room = file.bot.roomId;
  }
  std::optional<Session> session;
  if (verdict.useToken) {
    // A token's session is the bot's own: the check never logs it out.
    session = CheckTokenSession(*client, file.bot, list);
  } else if (verdict.logIn && OffersPasswordLogin(*client, file.bot, list)) {
    // Reached only when the settings allow a login and the server has not ruled out passwords.
    // With neither useToken nor logIn set, no session is opened.
    session = CheckLogin(*client, file.bot, list);
  }
  // Asked after the session step, since the requests up to there are what can move the client off
  // r0. It stands before the return below so that the line also appears when the login failed.
  if (client->VersionPath() != "r0") {
    list.Ok("the server refuses the r0 paths and takes " + std::string(client->VersionPath()) +
            ": ravelmoor falls back to " + std::string(client->VersionPath()) +
            " as this check did");
  }
  // The requests from here on are made as a signed-in user.
  if (!session) return;
  ReportOtherDevices(*client, session->deviceId, list);
  const std::string& userId = session->userId;
  if (room && CheckMembership(*client, *room, userId, join, list)) {
    // Read once and passed to both checks below, so that they judge the same levels.
    const RoomPowerLevels levels = ReadPowerLevels(*client, *room);
    CheckPowerLevel(levels, userId, list);
    if (file.bot.editInPlace) CheckEditRights(*client, *room, userId, levels, list);
    CheckEncryption(*client, *room, list);
  }
  // Runs whatever the room above gave, as the class rooms are separate rooms.
  CheckClassRooms(*client, file.bot, userId, join, list);
  // After a password login every end logs out, a failed check too.
  if (!verdict.useToken) EndSession(*client, list);
}

}  // namespace check
