/*
 * Turns the loader's errors, refusals and findings into advice on what to write in the
 * configuration file. YAML loses some unquoted values before the loader sees them, so the hints go
 * back to the raw lines of the file and look for the cause there. DecodeHint tries the possible
 * causes in a fixed order and returns the first that fits, from a tab to the general shape of the
 * file. Texts that quote a setting share one path, which replaces the value by dots unless the key
 * is a known setting that holds no secret. Nothing is kept between calls.
 */
#include "check/config_hints.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "text/ascii.h"
#include "text/quote.h"

namespace check {
namespace {

using text::Quote;

// One line of the file, split where a hint needs it.
struct FileLine {
  int number = 0;  // counted from 1
  std::string_view text;
};

std::vector<FileLine> Lines(std::string_view text) {
  std::vector<FileLine> lines;
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // On a last line without a line feed, end is npos and substr takes all that is left.
    lines.push_back({++number, text.substr(0, end)});
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

// A "key: value" line whose plain value begins with a sign that YAML reads as its own.
struct SignedValue {
  int line = 0;
  std::string key;
  std::string value;  // as written, to the end of the line
  char sign = 0;
};

// Splits the raw line without parsing YAML. "    - room_id: !r5a:x" loses its indentation and the
// "- ", then splits into the key room_id, the value !r5a:x and the sign "!".
std::optional<SignedValue> ReadSignedValue(const FileLine& line) {
  std::string_view rest = text::TrimBlanks(line.text);
  if (rest.substr(0, 2) == "- ") rest = text::TrimBlanks(rest.substr(2));  // an item of rooms
  // The blank belongs to the separator: the colon within !r5a:x must not split the line.
  const size_t colon = rest.find(": ");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view key = rest.substr(0, colon);
  // A key with one of these characters is no plain key: "# user: @bot" is a comment, and
  // "{room_id: !r:x}" is a mapping on one line.
  if (key.find_first_of("\"'#{[&*!") != std::string_view::npos) return std::nullopt;
  const std::string_view value = text::TrimBlanks(rest.substr(colon + 1));
  if (value.empty() || std::string_view("@`%!&*#").find(value.front()) == std::string_view::npos) {
    return std::nullopt;
  }
  return SignedValue{line.number, std::string(key), std::string(value), value.front()};
}

// What YAML makes of a plain value that begins with sign.
std::string_view SignMeaning(char sign) {
  switch (sign) {
    case '!':
      return "which YAML reads as a type tag, and the value is lost";
    case '#':
      return "which YAML reads as the start of a comment, and the value is empty";
    case '&':
      return "which YAML reads as the name of an anchor";
    case '*':
      return "which YAML reads as a reference to an anchor";
    // Reached for "@", the backquote and "%", the remaining signs that ReadSignedValue lets
    // through.
    default:
      return "with which YAML does not let a plain value begin";
  }
}

// Whether a value of key may be shown: a setting that holds no secret. Any other key, such as
// "Access_Token" or a misspelt "pasword", may hold one.
bool ShowsItsValue(std::string_view key) {
  // These two are settings as well, so they must be turned away before the lookups below, which
  // are there to let known settings pass.
  if (key == "password" || key == "access_token") return false;
  return config::FindSetting(key) != nullptr ||
         config::FindSetting(config::kRoomSettings, key) != nullptr;
}

// The value in single quotes, as the line to write; a password or a token is never shown.
std::string QuotedSetting(const SignedValue& v) {
  if (!ShowsItsValue(v.key)) return v.key + ": '...'";
  return v.key + ": " + text::SingleQuoted(v.value);
}

// "the value of user begins with ..., put it in quotes: user: '...'"
std::string SignedValueText(const SignedValue& v) {
  return "the value of " + v.key + " begins with \"" + std::string(1, v.sign) + "\", " +
         std::string(SignMeaning(v.sign)) +
         ". Put the whole value in single quotes: " + QuotedSetting(v);
}

std::string SignedValueHint(const SignedValue& v) {
  return "Line " + std::to_string(v.line) + ": " + SignedValueText(v);
}

bool IndentedWithTab(const FileLine& line) {
  const size_t first = line.text.find_first_not_of(" \t");
  // On a line of blanks and tabs alone, first is npos and the whole line counts as indentation. A
  // tab after the first other character does not count here.
  return line.text.substr(0, first).find('\t') != std::string_view::npos;
}

// What to write instead of a refused value, or nothing where the error says enough.
std::string_view RefusalFix(const config::Refusal& r) {
  using Kind = config::Refusal::Kind;
  if (r.kind == Kind::kNeedsEditInPlace) {
    return r.key == "rooms" ? "set edit_in_place: true under bot:, or remove rooms."
                            : "set edit_in_place: true under bot:, or remove notify_changes.";
  }
  if (r.kind == Kind::kListedTwice) {
    return "keep one item of rooms for each room, with all its classes in one list; the whole "
           "plan's room (room_id under bot:) gets every entry already.";
  }
  const struct {
    std::string_view section, key, fix;
  } kFixes[] = {
      {"rooms", "room_id",
       "write the room's ID or its alias in single quotes, as room_id: '!AbCdEf:example.org' or "
       "room_id: '#klasse-5a:example.org'."},
      {"rooms", "classes",
       "list the room's classes in brackets, a prefix ending in * in quotes, as classes: [5a, 5b] "
       "or classes: ['9*']."},
      {"rooms", "hide",
       "list the fields to leave out in brackets, from hour, class, representative, teacher, "
       "subject, room and note, as hide: [representative, teacher]."},
      {"bot", "rooms",
       "write rooms as a list, one item a room, each beginning with \"- \" and indented alike: "
       "- room_id: '!AbCdEf:example.org', and under it classes: [5a]."},
      {"bot", "edit_in_place",
       "write edit_in_place: true or edit_in_place: false, without quotes."},
      {"bot", "notify_changes",
       "write notify_changes: true or notify_changes: false, without quotes."},
      {"bot", "notify_hours",
       "write the hours in single quotes, the earlier first, as notify_hours: '06:00-21:00'."},
      {"bot", "msgtype", "write msgtype: m.text or msgtype: m.notice."},
      {"bot", "layout", "write layout: list or layout: table."},
      {"bot", "rate_limit_wait",
       "write the seconds as a number without quotes, from 0 to 3600, as rate_limit_wait: 120."},
  };
  static_assert(config::kMaxRateLimitWait == 3600, "the fix of rate_limit_wait names the bound");
  for (const auto& f : kFixes) {
    // Section and key must both match, since room_id exists in both: the fix here is meant for an
    // item of rooms, not for the bot's own room_id.
    if (f.section == r.section && f.key == r.key) return f.fix;
  }
  return "";
}

// "Line 5: list the room's classes ... Line 9: ..."; each line and key once.
std::string RefusalHints(std::span<const config::Refusal> refusals) {
  std::string out;
  for (size_t i = 0; i < refusals.size(); ++i) {
    const config::Refusal& r = refusals[i];
    const std::string_view fix = RefusalFix(r);
    const auto before = refusals.first(i);
    const bool told = std::any_of(before.begin(), before.end(), [&](const config::Refusal& o) {
      return o.line == r.line && o.key == r.key && RefusalFix(o) == fix;
    });
    if (fix.empty() || told) continue;
    if (!out.empty()) out += " ";
    out += "Line " + std::to_string(r.line) + ": " + std::string(fix);
  }
  return out;
}

// The keys of a table, as "a, b and c".
template <typename Record, size_t N>
std::string KeyList(const config::Setting<Record> (&table)[N]) {
  std::string out;
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) out += i + 1 == N ? " and " : ", ";
    out += table[i].key;
  }
  return out;
}

}  // namespace

std::string DecodeHint(const error::Error& failure, std::span<const config::Refusal> refusals,
                       std::string_view fileText) {
  const std::vector<FileLine> lines = Lines(fileText);
  const int named = failure.line;
  // An error without a line, or with one past the end of the file, leaves at null, and the steps
  // that need a named line are skipped.
  const FileLine* at =
      named > 0 && named <= static_cast<int>(lines.size()) ? &lines[named - 1] : nullptr;
  // On the line the error names, a tab in any place is taken for the cause; on the other lines,
  // below, only one in the indentation.
  if (at != nullptr && at->text.find('\t') != std::string_view::npos) {
    return "Line " + std::to_string(named) +
           " holds a tab, and YAML indents with blanks only: replace the tab with blanks.";
  }
  for (const FileLine& line : lines) {
    if (IndentedWithTab(line)) {
      return "Line " + std::to_string(line.number) +
             " is indented with a tab, and YAML indents with blanks only: replace the tab with "
             "blanks.";
    }
  }
  if (at != nullptr && at->text.find('"') != std::string_view::npos &&
      at->text.find('\\') != std::string_view::npos) {
    return "Line " + std::to_string(named) +
           " has a backslash inside double quotes, which YAML reads as an escape. Put the value "
           "in single quotes instead, where a backslash is an ordinary character: 'like\\this'.";
  }
  if (at != nullptr) {
    // Comes before the refusals because it explains them: an unquoted !r5a:x is refused as an
    // empty room_id, and advice on the form of an ID would miss that the value was lost.
    if (auto v = ReadSignedValue(*at)) return SignedValueHint(*v);
  }
  if (std::string fixes = RefusalHints(refusals); !fixes.empty()) return fixes;
  // A sign on a line the error does not name is a weaker clue, so it is used only when the
  // refusals offer no fix.
  for (const FileLine& line : lines) {
    if (auto v = ReadSignedValue(line)) return SignedValueHint(*v);
  }
  if (failure.kind == error::Error::Kind::kConfigShape) {
    return "The file must be a mapping: a line bot: and under it, indented by two blanks, one "
           "line per setting (homeserver_url, user, password, room_id), as key: value.";
  }
  return "";
}

std::string FindingText(const config::Finding& finding, std::string_view fileText) {
  const std::string where = finding.section.empty()      ? "at the top level"
                            : finding.section == "rooms" ? "in a room under rooms:"
                                                         : "under bot:";
  const std::string line = "config file line " + std::to_string(finding.line) + ": ";
  switch (finding.kind) {
    case config::Finding::Kind::kUnknownKey:
      return line + "the key " + Quote(finding.text) + " " + where +
             " is not one ravelmoor reads; it ignores the key and its value.";
    case config::Finding::Kind::kDuplicateKey:
      return line + "the key " + Quote(finding.text) + " " + where +
             " appears a second time, and the later value counts.";
    // Handled below the switch, because this text needs the line from the file.
    case config::Finding::Kind::kTaggedEmptyValue:
      break;
  }
  const std::vector<FileLine> lines = Lines(fileText);
  // The finding's line is checked against the file before it is used as an index.
  if (finding.line >= 1 && finding.line <= static_cast<int>(lines.size())) {
    if (auto v = ReadSignedValue(lines[finding.line - 1])) {
      return line + SignedValueText(*v);
    }
  }
  // Used when the line does not split into a plain key and value, as with a mapping in braces; the
  // hint then names no key.
  return line +
         "a value begins with \"!\", which YAML reads as a type tag, and the value is "
         "lost. Put the whole value in single quotes.";
}

std::string FindingAdvice(const config::Finding& finding) {
  switch (finding.kind) {
    case config::Finding::Kind::kUnknownKey:
      if (finding.section.empty()) return "The settings go under bot:, in lower case.";
      if (finding.section == "rooms") {
        return "A room's settings are " + KeyList(config::kRoomSettings) + ", in lower case.";
      }
      // The names come from the tables of settings, so a setting added there appears here without
      // a change.
      return "The settings are " + KeyList(config::kSettings) + ", in lower case.";
    case config::Finding::Kind::kDuplicateKey:
      return "Keep one of them.";
    // No advice is needed, as the finding's text already says to use quotes.
    case config::Finding::Kind::kTaggedEmptyValue:
      break;
  }
  return "";
}

std::string EmptyHint(std::string_view key, std::string_view fileText, bool unknownKeys) {
  for (const FileLine& line : Lines(fileText)) {
    if (auto v = ReadSignedValue(line); v && v->key == key) return " " + SignedValueHint(*v);
  }
  return unknownKeys ? " A key that ravelmoor does not read is reported above." : "";
}

}  // namespace check
