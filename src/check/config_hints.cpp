#include "check/config_hints.h"

#include <optional>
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

std::optional<SignedValue> ReadSignedValue(const FileLine& line) {
  std::string_view rest = text::TrimBlanks(line.text);
  const size_t colon = rest.find(": ");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view key = rest.substr(0, colon);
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
    default:
      return "with which YAML does not let a plain value begin";
  }
}

// The value in single quotes, as the line to write; a password or a token is never shown.
std::string QuotedSetting(const SignedValue& v) {
  if (v.key == "password" || v.key == "access_token") return v.key + ": '...'";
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
  return line.text.substr(0, first).find('\t') != std::string_view::npos;
}

}  // namespace

std::string DecodeHint(const error::Error& failure, std::string_view fileText) {
  const std::vector<FileLine> lines = Lines(fileText);
  const int named = failure.line;
  const FileLine* at =
      named > 0 && named <= static_cast<int>(lines.size()) ? &lines[named - 1] : nullptr;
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
    if (auto v = ReadSignedValue(*at)) return SignedValueHint(*v);
  }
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
  const std::string where = finding.section.empty() ? "at the top level" : "under bot:";
  const std::string line = "config file line " + std::to_string(finding.line) + ": ";
  switch (finding.kind) {
    case config::Finding::Kind::kUnknownKey:
      return line + "the key " + Quote(finding.text) + " " + where +
             " is not one ravelmoor reads; it ignores the key and its value.";
    case config::Finding::Kind::kDuplicateKey:
      return line + "the key " + Quote(finding.text) + " " + where +
             " appears a second time, and the later value counts.";
    case config::Finding::Kind::kTaggedEmptyValue:
      break;
  }
  const std::vector<FileLine> lines = Lines(fileText);
  if (finding.line >= 1 && finding.line <= static_cast<int>(lines.size())) {
    if (auto v = ReadSignedValue(lines[finding.line - 1])) {
      return line + SignedValueText(*v);
    }
  }
  return line +
         "a value begins with \"!\", which YAML reads as a type tag, and the value is "
         "lost. Put the whole value in single quotes.";
}

std::string_view FindingAdvice(const config::Finding& finding) {
  switch (finding.kind) {
    case config::Finding::Kind::kUnknownKey:
      return finding.section.empty()
                 ? "The settings go under bot:, in lower case."
                 : "The settings are homeserver_url, user, password and room_id, in lower case.";
    case config::Finding::Kind::kDuplicateKey:
      return "Keep one of them.";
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
