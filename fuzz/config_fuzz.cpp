// The configuration decoder on arbitrary bytes: it must give settings or an error, never crash.
// Properties: decoded settings keep the rules the decoder promises (rooms and alerts only with
// edits, a room's ID, classes and hidden fields as allowed, each configured class one class of a
// plan's class field, the hours a span within a day, the wait within its bounds), and written back
// as YAML of double-quoted scalars they decode to themselves.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "plan/classes.h"

namespace {

// A double-quoted YAML scalar for s. NEL, LS and PS are line breaks to YAML, and the controls and
// U+FFFE/U+FFFF are not printable to it, so they are written as their escapes.
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::string_view rest = std::string_view(s).substr(i);
    char buf[8];
    if (rest.substr(0, 2) == "\xC2\x85") {
      out += "\\N";
      ++i;
    } else if (rest.substr(0, 3) == "\xE2\x80\xA8" || rest.substr(0, 3) == "\xE2\x80\xA9") {
      out += rest[2] == '\xA8' ? "\\L" : "\\P";
      i += 2;
    } else if (rest.size() >= 2 && c == 0xC2 && static_cast<unsigned char>(rest[1]) < 0xA0) {
      // The C1 controls, which YAML does not take as they are.
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(rest[1]));
      out += buf;
      ++i;
    } else if (rest.substr(0, 3) == "\xEF\xBF\xBE" || rest.substr(0, 3) == "\xEF\xBF\xBF") {
      out += rest[2] == '\xBE' ? "\\uFFFE" : "\\uFFFF";
      i += 2;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string QuotedList(const std::vector<std::string>& list) {
  std::string out = "[";
  for (const std::string& item : list) out += (out.size() > 1 ? ", " : "") + Quoted(item);
  return out + "]";
}

std::string Hours(const config::NotifyHours& hours) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d:%02d-%02d:%02d", hours.startMinute / 60,
                hours.startMinute % 60, hours.endMinute / 60, hours.endMinute % 60);
  return buf;
}

void CheckRules(const config::Bot& bot) {
  if ((!bot.rooms.empty() || bot.notifyChanges) && !bot.editInPlace) std::abort();
  int line = 0;
  for (const config::Room& room : bot.rooms) {
    if (room.line <= line || !config::IsRoomIdOrAlias(room.roomId)) std::abort();
    line = room.line;
    if (room.classes.empty()) std::abort();
    for (const std::string& c : room.classes) {
      // A class a room names is one class of a plan's class field, or the room gets nothing.
      if (!config::IsClassPattern(c) || plan::ClassNames(c).size() != 1) std::abort();
    }
    for (const std::string& h : room.hide) {
      if (std::find(std::begin(config::kHideableFields), std::end(config::kHideableFields), h) ==
          std::end(config::kHideableFields)) {
        std::abort();
      }
    }
  }
  if (const auto& h = bot.notifyHours;
      h && (h->startMinute < 0 || h->startMinute > h->endMinute || h->endMinute >= 24 * 60)) {
    std::abort();
  }
  if (bot.layout != config::Layout::kList && bot.layout != config::Layout::kTable) std::abort();
  if (bot.rateLimitWaitSeconds < 0 || bot.rateLimitWaitSeconds > config::kMaxRateLimitWait) {
    std::abort();
  }
}

// The settings of edits written back: rooms as a block sequence of flow lists.
std::string EditSettings(const config::Bot& bot) {
  std::string out = "bot:\n  edit_in_place: true\n";
  out += std::string("  notify_changes: ") + (bot.notifyChanges ? "true" : "false") + "\n";
  if (bot.notifyHours) out += "  notify_hours: " + Quoted(Hours(*bot.notifyHours)) + "\n";
  out += "  layout: " + std::string(config::kLayouts[static_cast<size_t>(bot.layout)]) + "\n";
  out += "  rate_limit_wait: " + std::to_string(bot.rateLimitWaitSeconds) + "\n";
  if (bot.rooms.empty()) return out;
  out += "  rooms:\n";
  for (const config::Room& room : bot.rooms) {
    out += "    - room_id: " + Quoted(room.roomId) + "\n";
    out += "      classes: " + QuotedList(room.classes) + "\n";
    out += "      hide: " + QuotedList(room.hide) + "\n";
  }
  return out;
}

void CheckEditSettings(const config::Bot& bot) {
  if (!bot.editInPlace) return;
  auto again = config::Decode(EditSettings(bot));
  if (!again.has_value()) std::abort();
  const config::Bot& b = again->bot;
  if (b.notifyChanges != bot.notifyChanges || b.layout != bot.layout ||
      b.rateLimitWaitSeconds != bot.rateLimitWaitSeconds ||
      b.notifyHours.has_value() != bot.notifyHours.has_value() ||
      b.rooms.size() != bot.rooms.size()) {
    std::abort();
  }
  if (b.notifyHours && (b.notifyHours->startMinute != bot.notifyHours->startMinute ||
                        b.notifyHours->endMinute != bot.notifyHours->endMinute)) {
    std::abort();
  }
  for (size_t i = 0; i < b.rooms.size(); ++i) {
    const config::Room &x = b.rooms[i], &y = bot.rooms[i];
    if (x.roomId != y.roomId || x.classes != y.classes || x.hide != y.hide) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto cfg = config::Decode(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!cfg.has_value()) {
    if (cfg.error().text.rfind("failed to unmarshal config yaml: ", 0) != 0) std::abort();
    return 0;
  }
  const std::string& user = cfg->bot.user;
  // Text that libyaml itself refuses (invalid UTF-8, some non-printables) cannot round-trip.
  auto again = config::Decode("bot:\n  user: " + Quoted(user) + "\n");
  if (again.has_value() && again->bot.user != user) std::abort();
  CheckRules(cfg->bot);
  CheckEditSettings(cfg->bot);
  return 0;
}
