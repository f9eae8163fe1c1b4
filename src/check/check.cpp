/*
 * Runs the checks in order, from the file through its settings to the server, with one shared
 * Checklist that collects what they find.
 */
#include "check/check.h"

#include "check/edit_check.h"
#include "check/file_check.h"
#include "check/room_check.h"
#include "check/server_check.h"
#include "check/settings_check.h"
#include "config/config.h"

namespace check {

void RunChecks(bool join, Checklist& list) {
  const auto file = CheckFile(config::kPath, list);
  if (!file) return;
  // Comes before the later checks, which add to the list.
  list.Conceal(file->bot.accessToken);
  const SettingsVerdict verdict = CheckSettings(*file, list);
  ShowDeliverySettings(file->bot, list);
  ShowAlertSettings(file->bot, list);
  CheckRoomSettings(file->bot, list);
  if (!verdict.reachServer) return;
  CheckAtServer(*file, verdict, join, list);
}

}  // namespace check
