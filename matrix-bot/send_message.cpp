#include "matrix-bot/send_message.h"

#include <string>

#include "event/render.h"
#include "homeserver/client.h"
#include "matrix-bot/representation.h"
#include "matrix-bot/split.h"
#include "modules/config/config.h"
#include "modules/logline/logline.h"

namespace matrixbot {
namespace {

bool IsSkipMarker(std::string_view arg) { return arg == "-"; }

// Ends the login's session, so that no device and no live access token stay behind on the
// homeserver after a run. A failure is only logged: the plan was delivered, or there was
// nothing to deliver, and a failed status would make a retrying caller post it twice.
void EndSession(homeserver::Client& client) {
  auto out = client.Logout();
  if (!out) logline::Line({out.error().text});
}

}  // namespace

void SendMessage(std::string_view today, std::string_view nextDay) {
  const config::Config cfg = config::Cfg;

  auto client = homeserver::Client::Create(cfg.Bot.HomeserverUrl, "", "");
  if (!client) logline::Fatal({client.error().text});

  auto login = client->Login({cfg.Bot.User, cfg.Bot.Password});
  if (!login) logline::Fatal({login.error().text});

  logline::Line({today});
  Representations todayRepresentation;
  std::string todayLogForm = LogForm(todayRepresentation);  // written again with the next day's
  if (!IsSkipMarker(today)) {
    auto decoded = Base64DecodeAndUnmarshal(today);
    if (!decoded) logline::Fatal({decoded.error().text});
    todayRepresentation = std::move(*decoded);
    todayLogForm = LogForm(todayRepresentation);
    logline::Line({todayLogForm});
  }

  Representations nextDayRepresentation;
  if (!IsSkipMarker(nextDay)) {
    auto decoded = Base64DecodeAndUnmarshal(nextDay);
    if (!decoded) logline::Fatal({decoded.error().text});
    nextDayRepresentation = std::move(*decoded);
  }

  logline::Line({LogForm(nextDayRepresentation), todayLogForm});
  if (todayRepresentation.empty() && nextDayRepresentation.empty()) {
    EndSession(*client);
    return;
  }

  // A plan that fits one event goes as one message. A larger one is split at entry boundaries
  // into messages that each fit, all of them checked before the first is sent.
  auto botmsgs = PlanMessages(todayRepresentation, nextDayRepresentation);
  if (!botmsgs) logline::Fatal({botmsgs.error().text});
  if (botmsgs->size() > 1) {
    logline::Line({"the plan is too large for one message, it goes in " +
                   std::to_string(botmsgs->size()) + " messages"});
  }
  for (const event::MessageContent& botmsg : *botmsgs) {
    auto sent = client->SendMessageEvent(cfg.Bot.RoomId, "m.room.message", event::ToJson(botmsg));
    if (!sent) logline::Fatal({sent.error().text});
  }
  EndSession(*client);
}

}  // namespace matrixbot
