#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/error.h"

namespace import {

// A page's bytes as UTF-8. A UTF-8 byte-order mark wins; else the charset of a meta tag near
// the top (UTF-8, or ISO-8859-1 and the labels that, as in browsers, read as windows-1252);
// without one, UTF-8 when the bytes are valid UTF-8 and windows-1252 when not. The error names
// a charset that is neither; `name` is the file's.
error::Result<std::string> PageToUtf8(std::string_view name, std::string_view bytes);

// A spreadsheet export's bytes as UTF-8, a byte-order mark left out: the bytes themselves when
// valid UTF-8, else read as windows-1252; nothing when they are neither (a byte windows-1252
// leaves undefined).
std::optional<std::string> CsvToUtf8(std::string_view bytes);

}  // namespace import
