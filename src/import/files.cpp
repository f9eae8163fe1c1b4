#include "import/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>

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

error::Error CannotWrite(std::string_view path, int err) {
  return error::Error("cannot write " + text::EscapeUnprintable(path) + ": " +
                      posix::ErrnoText(err));
}

// Writes all of text to a new temporary file beside path, readable by the directory's group
// (the bot's user reads what an export user imports); its path.
error::Result<std::string> WriteTemporary(const std::string& path, std::string_view text) {
  const size_t slash = path.rfind('/');
  std::string tmp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
  posix::UniqueFd fd(::mkostemp(tmp.data(), O_CLOEXEC));
  const bool created = fd.IsOpen();
  int err = created ? 0 : errno;
  if (err == 0 && ::fchmod(fd.Get(), 0640) != 0) err = errno;
  if (err == 0) err = posix::WriteAll(fd.Get(), text);
  if (err == 0 && ::fsync(fd.Get()) != 0) err = errno;
  if (err == 0 && ::close(fd.Release()) != 0) err = errno;
  if (err == 0) return tmp;
  if (created) ::unlink(tmp.c_str());
  return CannotWrite(path, err);
}

struct PlanFile {
  std::string path;
  const std::string& text;
  std::string temporary;  // empty when the file stays as it is
};

void RemoveTemporaries(const PlanFile (&files)[2]) {
  for (const PlanFile& f : files) {
    if (!f.temporary.empty()) ::unlink(f.temporary.c_str());
  }
}

// A rename cannot put a file where a directory stands; known before either file is replaced.
error::Result<void> Replaceable(const PlanFile& f) {
  struct stat st {};
  if (f.temporary.empty() || ::lstat(f.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return {};
  }
  return CannotWrite(f.path, EISDIR);
}

// How a plan file was replaced, so that it can be undone: not at all (it holds its text
// already), where there was none, by an exchange with the old one, or over the old one for good.
enum class Replaced { kKept, kNew, kExchanged, kOverwritten };

// Puts the temporary file in the plan file's place. An old file is exchanged with it, so that
// the temporary name holds the old text until the other file is replaced too; on a filesystem
// that cannot exchange, it is replaced for good.
error::Result<Replaced> Replace(const PlanFile& f) {
  if (f.temporary.empty()) return Replaced::kKept;
  if (::renameat2(AT_FDCWD, f.temporary.c_str(), AT_FDCWD, f.path.c_str(), RENAME_EXCHANGE) == 0) {
    return Replaced::kExchanged;
  }
  const bool absent = errno == ENOENT;
  if (::rename(f.temporary.c_str(), f.path.c_str()) != 0) return CannotWrite(f.path, errno);
  return absent ? Replaced::kNew : Replaced::kOverwritten;
}

// Puts back what the plan file was before Replace.
void Undo(const PlanFile& f, Replaced how) {
  if (how == Replaced::kExchanged) {
    ::renameat2(AT_FDCWD, f.temporary.c_str(), AT_FDCWD, f.path.c_str(), RENAME_EXCHANGE);
  } else if (how == Replaced::kNew) {
    ::unlink(f.path.c_str());
  }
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
  PlanFile files[] = {{dir + "/today.json", today, {}}, {dir + "/nextday.json", nextDay, {}}};
  for (PlanFile& f : files) {
    if (Unchanged(f.path, f.text)) continue;
    auto tmp = WriteTemporary(f.path, f.text);
    if (!tmp) {
      RemoveTemporaries(files);
      return tmp.error();
    }
    f.temporary = std::move(*tmp);
  }
  for (const PlanFile& f : files) {
    if (auto replaceable = Replaceable(f); !replaceable) {
      RemoveTemporaries(files);
      return replaceable.error();
    }
  }
  // The next day's first: a reader that sees the new today.json sees the new nextday.json.
  auto first = Replace(files[1]);
  if (!first) {
    RemoveTemporaries(files);
    return first.error();
  }
  if (auto second = Replace(files[0]); !second) {
    Undo(files[1], *first);
    RemoveTemporaries(files);
    return second.error();
  }
  RemoveTemporaries(files);  // the first file's old text, when it had one
  return {};
}

}  // namespace import
