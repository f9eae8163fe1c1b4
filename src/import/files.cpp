#include "import/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>

#include "import/date.h"
#include "posix/fd.h"
#include "posix/read_file.h"
#include "text/ascii.h"
#include "text/quote.h"

namespace import {
namespace {

error::Error CannotRead(std::string_view path, int err) {
  return error::Error("cannot read " + text::EscapeUnprintable(path) + ": " +
                      posix::ErrnoText(err));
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
  if (err == 0) err = posix::WriteAll(fd.Get(), text);
  if (err == 0 && ::fsync(fd.Get()) != 0) err = errno;
  if (err == 0 && ::close(fd.Release()) != 0) err = errno;
  if (err == 0) return path;
  if (created) ::unlink(path.c_str());
  return error::Error("cannot write " + text::EscapeUnprintable(dir + "/" + std::string(name)) +
                      ": " + posix::ErrnoText(err));
}

// The file holds text already and was written today (local time): replacing it would change
// nothing but its time, and would start what watches the file (a path unit) once more. A file of
// an earlier day is written again, so that its time says that it is today's plan.
bool Unchanged(const std::string& path, std::string_view text) {
  posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<size_t>(st.st_size) != text.size()) {
    return false;
  }
  if (LocalDate(st.st_mtim.tv_sec) != LocalToday()) return false;
  std::string held(text.size() + 1, '\0');
  size_t got = 0;
  while (got < held.size()) {
    const ssize_t n = posix::Read(fd.Get(), held.data() + got, held.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got == text.size() && std::string_view(held).substr(0, got) == text;
}

}  // namespace

error::Result<NamedBytes> ReadBounded(const std::string& path) {
  posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0) return CannotRead(path, errno);
  if (!S_ISREG(st.st_mode)) {
    return error::Error("cannot read " + text::EscapeUnprintable(path) + ": not a regular file");
  }
  posix::FileRead file = posix::ReadOpenFileBounded(fd.Get(), kMaxFileBytes);
  switch (file.status) {
    case posix::FileRead::Status::kRead:
      return NamedBytes{path, std::move(file.data), LocalDate(st.st_mtim.tv_sec)};
    case posix::FileRead::Status::kCannotOpen:
    case posix::FileRead::Status::kCannotRead:
      return CannotRead(path, file.err);
    case posix::FileRead::Status::kTooLarge:
      break;
  }
  return error::Error(text::EscapeUnprintable(path) + " is larger than 16 MiB");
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
    for (const std::string& path : paths) {
      auto page = ReadBounded(path);
      if (!page) return page.error();
      pages.push_back(std::move(*page));
    }
  }
  return pages;
}

std::optional<Date> ExportBeforeToday(const std::vector<NamedBytes>& pages, Date today) {
  std::optional<Date> newest;
  for (const NamedBytes& page : pages) {
    if (!newest || page.written > *newest) newest = page.written;
  }
  return newest && *newest < today ? newest : std::nullopt;
}

error::Result<void> WritePlanFiles(const std::string& dir, const std::string& today,
                                   const std::string& nextDay) {
  struct PlanFile {
    std::string_view name;
    const std::string& text;
    std::string temporary;  // empty when the file stays as it is
  };
  PlanFile files[] = {{"today.json", today, {}}, {"nextday.json", nextDay, {}}};
  const auto removeTemporaries = [&files] {
    for (const PlanFile& f : files) {
      if (!f.temporary.empty()) ::unlink(f.temporary.c_str());
    }
  };
  for (PlanFile& f : files) {
    if (Unchanged(dir + "/" + std::string(f.name), f.text)) continue;
    auto tmp = WriteTemporary(dir, f.name, f.text);
    if (!tmp) {
      removeTemporaries();
      return tmp.error();
    }
    f.temporary = std::move(*tmp);
  }
  // Today's last: a reader that sees the new today.json sees the new nextday.json as well.
  for (PlanFile& f : {std::ref(files[1]), std::ref(files[0])}) {
    const std::string path = dir + "/" + std::string(f.name);
    if (!f.temporary.empty() && ::rename(f.temporary.c_str(), path.c_str()) != 0) {
      const int err = errno;
      removeTemporaries();
      return error::Error("cannot write " + text::EscapeUnprintable(path) + ": " +
                          posix::ErrnoText(err));
    }
    f.temporary.clear();
  }
  return {};
}

}  // namespace import
