#pragma once

#include <compare>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "posix/local_date.h"

namespace post {

using posix::DashedDate;  // 2026-12-21, as the fingerprint holds the day
using posix::Date;
using posix::LocalDate;
std::string SlashedDate(const Date& d);  // 2026/12/21, as the lines name a file's date

// A plan file last written on an earlier local date than today is yesterday's export (or
// older): its day is left out, so that it is never posted as today's plan. A date after today
// (a clock set back) is not earlier.
bool WrittenBeforeToday(const Date& written, const Date& today);

// Linux takes at most 131071 bytes in one argument (MAX_ARG_STRLEN less the terminating NUL),
// and a day travels as the base64 text of its file.
inline constexpr std::uint64_t kMaxArgument = 131071;
bool FitsOneArgument(std::uint64_t fileBytes);

// The fingerprint of a post: the SHA-256 of the date and the two arguments, one a line.
std::string Fingerprint(const Date& day, std::string_view today, std::string_view nextDay);
// Whether the text kept in the fingerprint file is that fingerprint; line feeds after it, as
// an editor or an older version left them, do not count.
bool SameFingerprint(std::string_view kept, std::string_view fingerprint);

// A setting of the environment: the default when unset or empty, nothing when it is not a
// whole number. A number beyond any sensible wait stays a very long one.
std::optional<std::uint64_t> WholeNumber(const char* value, std::uint64_t fallback);

}  // namespace post
