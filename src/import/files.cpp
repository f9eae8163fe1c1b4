#include "import/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "posix/fd.h"
#include "text/ascii.h"
#include "text/quote.h"

namespace import {
namespace {

std::string Describe(int err) {
  std::string s = std::strerror(err);
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

error::Error CannotRead(std::string_view path, int err) {
  return error::Error("cannot read " + text::EscapeUnprintable(path) + ": " + Describe(err));
}

bool IsPageName(const std::filesystem::path& p) {
  const std::string ext = text::ToLowerAscii(p.extension().string());
  return ext == ".htm" || ext == ".html";
}

// Writes all of text to a new temporary file in dir, readable by the directory's group (the
// bot's user reads what an export user imports); its path.
error::Result<std::string> WriteTemporary(const std::string& dir, std::string_view name,
                                          std::string_view text) {
  std::string path = dir + "/." + std::string(name) + ".XXXXXX";
  posix::UniqueFd fd(::mkostemp(path.data(), O_CLOEXEC));
  const bool created = fd.IsOpen();
  int err = created ? 0 : errno;
  if (err == 0 && ::fchmod(fd.Get(), 0640) != 0) err = errno;
  while (err == 0 && !text.empty()) {
    const ssize_t n = posix::Write(fd.Get(), text.data(), text.size());
    if (n <= 0) err = n < 0 ? errno : EIO;
    if (n > 0) text.remove_prefix(static_cast<size_t>(n));
  }
  if (err == 0 && ::fsync(fd.Get()) != 0) err = errno;
  if (err == 0 && ::close(fd.Release()) != 0) err = errno;
  if (err == 0) return path;
  if (created) ::unlink(path.c_str());
  return error::Error("cannot write " + text::EscapeUnprintable(dir + "/" + std::string(name)) +
                      ": " + Describe(err));
}

}  // namespace

error::Result<std::string> ReadBounded(const std::string& path) {
  // Non-blocking open, so that a FIFO without a writer cannot hold the import; reads block.
  posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.IsOpen()) return CannotRead(path, errno);
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
  std::string data;
  char buf[65536];
  for (;;) {
    const ssize_t n = posix::Read(fd.Get(), buf, sizeof buf);
    if (n < 0) return CannotRead(path, errno);
    if (n == 0) return data;
    if (static_cast<size_t>(n) > kMaxFileBytes - data.size()) {
      return error::Error(text::EscapeUnprintable(path) + " is larger than 16 MiB");
    }
    data.append(buf, static_cast<size_t>(n));
  }
}

error::Result<std::vector<NamedBytes>> ReadPages(const std::vector<std::string>& args) {
  namespace fs = std::filesystem;
  std::vector<NamedBytes> pages;
  for (const std::string& arg : args) {
    std::vector<std::string> paths;
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      for (fs::directory_iterator it(arg, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (IsPageName(it->path()) && !it->is_directory(kind)) {
          paths.push_back(it->path().string());
        }
      }
      if (ec) return CannotRead(arg, ec.value());
      std::sort(paths.begin(), paths.end());
    } else {
      paths.push_back(arg);
    }
    for (std::string& path : paths) {
      auto bytes = ReadBounded(path);
      if (!bytes) return bytes.error();
      pages.push_back({std::move(path), std::move(*bytes)});
    }
  }
  return pages;
}

error::Result<void> WritePlanFiles(const std::string& dir, const std::string& today,
                                   const std::string& nextDay) {
  auto todayTmp = WriteTemporary(dir, "today.json", today);
  if (!todayTmp) return todayTmp.error();
  auto nextTmp = WriteTemporary(dir, "nextday.json", nextDay);
  if (!nextTmp) {
    ::unlink(todayTmp->c_str());
    return nextTmp.error();
  }
  for (const auto& [tmp, name] : {std::pair{*nextTmp, "nextday.json"}, {*todayTmp, "today.json"}}) {
    if (::rename(tmp.c_str(), (dir + "/" + name).c_str()) != 0) {
      const int err = errno;
      ::unlink(todayTmp->c_str());
      ::unlink(nextTmp->c_str());
      return error::Error("cannot write " + text::EscapeUnprintable(dir + "/" + name) + ": " +
                          Describe(err));
    }
  }
  return {};
}

}  // namespace import
