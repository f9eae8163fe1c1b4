#include "check/file_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "check/config_hints.h"

namespace check {
namespace {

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

// What the file holds that others must not read, as the warning about its mode says it.
std::string WhatItHolds(const error::Result<config::Examined>& examined) {
  if (examined && examined->config) {
    const config::Bot& bot = examined->config->bot;
    const bool token = !bot.accessToken.empty();
    const bool password = !bot.password.empty();
    if (token && password) return "It holds the bot's access token and password";
    if (token) return "It holds the bot's access token";
    if (password) return "It holds the bot's password";
  }
  return "It is the place for the bot's access token or password";
}

// The file at path, when it can be what ravelmoor reads: it exists and is a regular file. Warns
// when others may read it.
std::optional<config::Examined> Examine(std::string_view path, Checklist& list) {
  const std::string shown = AbsolutePath(path);
  struct stat st {};
  if (::stat(std::string(path).c_str(), &st) != 0) {
    const int err = errno;
    auto loaded = config::Examine(path);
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
  auto examined = config::Examine(path);
  list.Ok("config file " + shown + " is a regular file");
  if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    list.Warn(
        "config file is readable by group or others (mode " + Octal(st.st_mode & 07777) + ").",
        WhatItHolds(examined) + ": let only its owner read it (chmod 600).");
  }
  if (!examined) {
    list.Fail("config file: " + examined.error().text + ".", "");
    return std::nullopt;
  }
  return *std::move(examined);
}

}  // namespace

std::optional<LoadedFile> CheckFile(std::string_view path, Checklist& list) {
  auto examined = Examine(path, list);
  if (!examined) return std::nullopt;
  if (!examined->config) {
    const error::Error& failure = examined->config.error();
    list.Fail("config file: " + failure.text + ".",
              DecodeHint(failure, examined->refusals, examined->text));
    return std::nullopt;
  }
  list.Ok("config file decodes");
  LoadedFile file{examined->config->bot, std::move(examined->text)};
  for (const config::Finding& finding : examined->findings) {
    file.unknownKeys = file.unknownKeys || finding.kind == config::Finding::Kind::kUnknownKey;
    list.Warn(FindingText(finding, file.text), FindingAdvice(finding));
  }
  return file;
}

}  // namespace check
