/*
 * Turns a plan file into the base64 argument of the posting program, or into the reason there is
 * none. The checks on existence, size and date come first, and the content is read only when they
 * pass. A default PlanArgument stands for a day left out; Of and Unreadable build the other
 * outcomes.
 */
#include "post/plan_file.h"

#include <fcntl.h>

#include <cerrno>

#include "posix/fd.h"
#include "posix/regular_file.h"
#include "text/base64.h"

namespace post {
namespace {

using Kind = PlanArgument::Kind;

PlanArgument Of(Kind kind, std::string value = {}) {
  PlanArgument out;
  out.kind = kind;
  (kind == Kind::kText    ? out.text
   : kind == Kind::kStale ? out.written
                          : out.reason) = std::move(value);
  return out;
}

PlanArgument Unreadable(int err) {
  PlanArgument out = Of(Kind::kUnreadable, posix::RefusalText(err));
  if (err == EACCES) {
    out.reason += "; the export must leave it readable by the group ravelmoor-export (chmod g+r)";
  }
  return out;
}

}  // namespace

const std::string& PlanArgument::Argument() const {
  static const std::string kNone = "-";
  return kind == Kind::kText ? text : kNone;
}

PlanArgument ReadPlanFile(const std::string& path, const Date& today) {
  if (posix::Missing(path)) return {};
  posix::RegularFile file = posix::OpenRegular(path, O_RDONLY);
  if (file.err != 0) return Unreadable(file.err);
  if (file.st.st_size == 0) return {};
  const Date written = LocalDate(file.st.st_mtim.tv_sec);
  // Judged before the size, so an old file that is also too large counts as stale, not as an error
  // of size.
  if (WrittenBeforeToday(written, today)) return Of(Kind::kStale, SlashedDate(written));
  if (!FitsOneArgument(static_cast<std::uint64_t>(file.st.st_size))) return Of(Kind::kTooLarge);
  // Read to its end, however it grew since: a file larger than what fits is never held.
  std::string data;
  char buf[65536];
  for (;;) {
    const ssize_t n = posix::Read(file.fd.Get(), buf, sizeof buf);
    if (n < 0) return Unreadable(errno);
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
    // Checked after each chunk, so data stays within 98301 + 65536 bytes even while the file keeps
    // growing.
    if (!FitsOneArgument(data.size())) return Of(Kind::kTooLarge);
  }
  // The file can have been emptied after its size was taken.
  if (data.empty()) return {};
  return Of(Kind::kText, text::Base64Encode(data));
}

}  // namespace post
