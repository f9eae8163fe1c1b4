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

// Whether the file at path can be what ravelmoor reads: it exists and is a regular file. Warns
// when others may read it.
bool CheckPlace(std::string_view path, Checklist& list) {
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
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    list.Fail("config file " + shown + " is not a regular file.",
              "ravelmoor reads its settings from a regular file at this place.");
    return false;
  }
  list.Ok("config file " + shown + " is a regular file");
  if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    list.Warn(
        "config file is readable by group or others (mode " + Octal(st.st_mode & 07777) + ").",
        "It holds the bot's password: let only its owner read it (chmod 600).");
  }
  return true;
}

}  // namespace

std::optional<LoadedFile> CheckFile(std::string_view path, Checklist& list) {
  if (!CheckPlace(path, list)) return std::nullopt;
  auto examined = config::Examine(path);
  if (!examined) {
    list.Fail("config file: " + examined.error().text + ".", "");
    return std::nullopt;
  }
  if (!examined->config) {
    const error::Error& failure = examined->config.error();
    list.Fail("config file: " + failure.text + ".", DecodeHint(failure, examined->text));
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
