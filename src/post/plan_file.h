#pragma once

#include <string>

#include "post/policy.h"

namespace post {

// What one plan file gives the program as its argument.
struct PlanArgument {
  enum class Kind {
    kText,        // text: the base64 of the file
    kLeftOut,     // missing or empty: the argument "-"
    kStale,       // last written before today: "-", and written names its date
    kTooLarge,    // its base64 would not fit one argument; not read
    kUnreadable,  // reason: why, as the line shows it after "cannot read FILE: "
  };
  Kind kind = Kind::kLeftOut;
  std::string text;     // kText
  std::string written;  // kStale: 2026/12/20
  std::string reason;   // kUnreadable

  const std::string& Argument() const;  // the base64 text, or "-"
  bool LeftOut() const { return kind == Kind::kLeftOut || kind == Kind::kStale; }
};

// Reads the plan file at path. It is opened without blocking, and a file that is not a
// regular one (a FIFO a writer holds open, a device) is refused before anything is read, as is
// one too large for an argument: neither can hold the call.
PlanArgument ReadPlanFile(const std::string& path, const Date& today);

}  // namespace post
