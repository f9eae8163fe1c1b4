#include "check/file_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "homeserver/proxy.h"
#include "homeserver/uri.h"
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

// The value in single quotes, as the line to write; a password is never shown.
std::string QuotedSetting(const SignedValue& v) {
  if (v.key == "password") return "password: '...'";
  std::string quoted;
  for (const char c : v.value) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return v.key + ": '" + quoted + "'";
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

// The line a decoding error names: "yaml: line 3: ..." or "line 3: cannot unmarshal ...".
int NamedLine(std::string_view error) {
  const size_t at = error.find("line ");
  if (at == std::string_view::npos) return 0;
  int line = 0;
  for (size_t i = at + 5; i < error.size() && error[i] >= '0' && error[i] <= '9'; ++i) {
    line = line * 10 + (error[i] - '0');
  }
  return line;
}

bool IndentedWithTab(const FileLine& line) {
  const size_t first = line.text.find_first_not_of(" \t");
  return line.text.substr(0, first).find('\t') != std::string_view::npos;
}

// What to do about a file that does not decode, from the error and the lines of the file.
std::string DecodeHint(std::string_view error, std::string_view fileText) {
  const std::vector<FileLine> lines = Lines(fileText);
  const int named = NamedLine(error);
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
  if (error.find("into config.Config") != std::string_view::npos ||
      error.find("into config.Bot") != std::string_view::npos) {
    return "The file must be a mapping: a line bot: and under it, indented by two blanks, one "
           "line per setting (homeserver_url, user, password, room_id), as key: value.";
  }
  return "";
}

// The path as the admin finds it: absolute, with the directories resolved, the file name not.
std::string AbsolutePath(std::string_view path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return std::string(path);
  const std::filesystem::path dir = std::filesystem::weakly_canonical(absolute.parent_path(), ec);
  if (ec) return absolute.lexically_normal().string();
  return (dir / absolute.filename()).string();
}

std::string Octal(mode_t mode) {
  std::string out;
  for (int shift = 9; shift >= 0; shift -= 3) out += static_cast<char>('0' + ((mode >> shift) & 7));
  return out;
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

// Why a setting that decoded empty is empty, when a line of the file shows it.
std::string EmptyHint(std::string_view key, const LoadedFile& file) {
  for (const FileLine& line : Lines(file.text)) {
    if (auto v = ReadSignedValue(line); v && v->key == key) return " " + SignedValueHint(*v);
  }
  return file.unknownKeys ? " A key that ravelmoor does not read is reported above." : "";
}

// homeserver_url: set, parsed, with a scheme ravelmoor speaks and a host.
bool CheckAddress(const LoadedFile& file, Checklist& list) {
  const std::string& setting = file.bot.homeserverUrl;
  if (setting.empty()) {
    list.Fail("homeserver_url is not set.",
              "Put the homeserver's address under bot:, as homeserver_url: "
              "https://matrix.example.org." +
                  EmptyHint("homeserver_url", file));
    return false;
  }
  auto url = homeserver::ParseHomeserverAddress(setting);
  if (!url) {
    // A password in the address ends at its first "/", "?" or "#" unless they are encoded.
    const bool userInfo = setting.find('@') != std::string::npos;
    list.Fail("homeserver_url: " + url.error().text + ".",
              userInfo ? "A \"/\", \"?\" or \"#\" in the password of the address must be "
                         "written %2F, %3F or %23; better, keep the password out of the address."
                       : "Write the address with its scheme and host, as "
                         "https://matrix.example.org.");
    return false;
  }
  const std::string shown = Quote(url->Redacted());
  if (url->scheme != "http" && url->scheme != "https") {
    const std::string advice =
        url->opaque.empty() ? "Use an https:// address (http:// only for a server on this machine)."
                            : "Write it with its scheme: https://" + url->Redacted() +
                                  ", or http:// for a server without TLS.";
    list.Fail("homeserver_url " + shown + " reads as the scheme " + Quote(url->scheme) +
                  ", and ravelmoor speaks only http and https.",
              advice);
    return false;
  }
  if (url->host.empty()) {
    list.Fail("homeserver_url " + shown + " has no host.",
              "Write the address with its host, as https://matrix.example.org.");
    return false;
  }
  list.Ok("homeserver_url " + shown);
  if (url->scheme == "http" && !homeserver::StaysOnThisMachine(*url)) {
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
  if (room.empty()) {
    list.Fail("room_id is not set.",
              "Put the room's ID under bot:, in single quotes, as room_id: '!AbCdEf:example.org'; "
              "the room's settings show it." +
                  EmptyHint("room_id", file));
  } else if (room.front() == '!') {
    list.Ok("room_id " + Quote(room));
  } else if (room.front() != '#') {
    list.Fail("room_id " + Quote(room) + " is no room ID, which begins with \"!\".",
              "Put the room's ID under bot:, in single quotes, as room_id: '!AbCdEf:example.org'; "
              "the room's settings show it.");
  }
}

}  // namespace

SettingsVerdict CheckSettings(const LoadedFile& file, Checklist& list) {
  SettingsVerdict verdict;
  verdict.reachServer = CheckAddress(file, list);
  bool credentials = true;
  if (file.bot.user.empty()) {
    credentials = false;
    list.Fail("user is not set.",
              "Put the bot's user name under bot:, as user: bot, or its whole user ID in single "
              "quotes, as user: '@bot:example.org'." +
                  EmptyHint("user", file));
  } else {
    list.Ok("user " + Quote(file.bot.user));
  }
  if (file.bot.password.empty()) {
    credentials = false;
    list.Fail("password is not set.",
              "Put the bot's password under bot:, in single quotes, as password: '...'." +
                  EmptyHint("password", file));
  } else {
    list.Ok("password is set");
  }
  CheckRoomId(file, list);
  verdict.logIn = verdict.reachServer && credentials;
  verdict.roomIsAlias = !file.bot.roomId.empty() && file.bot.roomId.front() == '#';
  return verdict;
}

std::optional<LoadedFile> CheckFile(std::string_view path, Checklist& list) {
  const std::string shown = AbsolutePath(path);
  struct stat st {};
  if (::stat(std::string(path).c_str(), &st) != 0) {
    const int err = errno;
    auto loaded = config::Load(path);
    const std::string text = loaded ? "cannot be read" : loaded.error().text;
    list.Fail("config file " + shown + ": " + text + ".",
              err == ENOENT ? "ravelmoor reads ../ravelmoor/config.yaml from the directory it "
                              "runs in: create the file there, or run this check from that "
                              "directory."
                            : "Let the user that runs ravelmoor read the file.");
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    list.Fail("config file " + shown + " is not a regular file.",
              "ravelmoor reads its settings from a regular file at this place.");
    return std::nullopt;
  }
  list.Ok("config file " + shown + " is a regular file");
  if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    list.Warn(
        "config file is readable by group or others (mode " + Octal(st.st_mode & 07777) + ").",
        "It holds the bot's password: let only its owner read it (chmod 600).");
  }
  auto text = config::ReadFile(path);
  auto cfg = config::Load(path);
  if (!cfg) {
    list.Fail("config file: " + cfg.error().text + ".",
              text ? DecodeHint(cfg.error().text, *text) : std::string());
    return std::nullopt;
  }
  list.Ok("config file decodes");
  LoadedFile file{cfg->bot, text ? std::move(*text) : std::string()};
  if (auto findings = config::Inspect(file.text)) {
    for (const config::Finding& finding : *findings) {
      file.unknownKeys = file.unknownKeys || finding.kind == config::Finding::Kind::kUnknownKey;
      list.Warn(FindingText(finding, file.text), FindingAdvice(finding));
    }
  }
  return file;
}

}  // namespace check
