#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace check {

// The lines of the checklist: "ok", "warning" or "FAIL", the check, and for anything not ok
// what to do. Each line goes to the sink as soon as it is known.
class Checklist {
 public:
  using Sink = std::function<void(const std::string& line)>;
  explicit Checklist(Sink sink) : sink_(std::move(sink)) {}

  void Ok(std::string_view text);
  void Warn(std::string_view text, std::string_view advice);
  void Fail(std::string_view text, std::string_view advice);
  // A line of the admin's own to paste, such as a setting; it follows the line it belongs to.
  void Paste(std::string_view line);
  // The one line that shows a secret on purpose: the new token's setting, to paste.
  void PasteSecret(std::string_view line);

  // From now on every line shows secret (an access token) as "***", wherever a server's text
  // or an address holds it.
  void Conceal(std::string_view secret);
  // A line that is no check: what to do next.
  void Note(std::string_view text);

  // Whether a check failed: the next run would not post.
  bool Failed() const { return failed_; }

 private:
  void Write(std::string_view status, std::string_view text, std::string_view advice);

  Sink sink_;
  std::vector<std::string> secrets_;
  bool failed_ = false;
};

// text on one line: a line feed and the indentation after it become one blank, so that the
// program's multi-line texts fit a checklist line.
std::string OneLine(std::string_view text);

}  // namespace check
