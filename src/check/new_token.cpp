#include "check/new_token.h"

#include <string>

#include "check/advice.h"
#include "check/device_check.h"
#include "check/file_check.h"
#include "check/server_check.h"
#include "check/settings_check.h"
#include "config/config.h"
#include "matrix/client.h"
#include "text/quote.h"

namespace check {
namespace {

void ReportToken(const config::Bot& bot, const matrix::LoginAnswer& login, Checklist& list) {
  const std::string user = login.userId.empty() ? bot.user : login.userId;
  const std::string device =
      login.deviceId.empty() ? std::string("a new device") : "the new device " + login.deviceId;
  list.Ok("login as " + user + ": a new access token, for " + device + " named \"" +
          std::string(kTokenDeviceName) +
          "\", which this check does not log out. Put this line under bot: in the config file, "
          "and remove the password line:");
  list.PasteSecret("  access_token: " + text::SingleQuoted(login.accessToken));
  if (!bot.accessToken.empty()) {
    list.Note(
        "It replaces the access_token line the file holds now; that older session stays "
        "until its device is logged out.");
  }
  list.Note("The token lasts until its session ends. To end it later, log out " +
            (login.deviceId.empty() ? std::string("the device") : "the device " + login.deviceId) +
            " in a client's list of the bot's sessions, or remove it with the server's admin "
            "tools; ravelmoor then fails with M_UNKNOWN_TOKEN until a new token is configured.");
}

}  // namespace

void MakeNewToken(Checklist& list) {
  const auto file = CheckFile(config::kPath, list);
  if (!file) return;
  list.Conceal(file->bot.accessToken);
  const SettingsVerdict verdict = CheckSettings(*file, list, Purpose::kNewToken);
  if (!verdict.logIn) return;
  auto client = ReachServer(*file, list);
  if (!client || !OffersPasswordLogin(*client, file->bot, list)) return;
  auto login = client->Login({file->bot.user, file->bot.password}, kTokenDeviceName);
  if (!login) {
    list.Fail("login: " + login.error().text + ".", LoginAdvice(login.error()));
    return;
  }
  list.Conceal(login->accessToken);
  ReportToken(file->bot, *login, list);
  ReportOtherDevices(*client, login->deviceId, list);
}

}  // namespace check
