#pragma once

#include <string_view>

#include "error/error.h"
#include "plan/entry.h"

namespace plan {

// The names the payload's mismatch texts give an entry and the array, as in
// "json: cannot unmarshal number into Representation.hour of type string". They are part of the
// program's fixed error texts, whatever the C++ type is called.
inline constexpr std::string_view kRecordName = "Representation";
inline constexpr std::string_view kListRecordName = "list of Representation";

// Decodes one payload: the base64 text of a JSON array of entries. Gives the base64 error, the
// JSON syntax error, or the first type mismatch in text order.
error::Result<Entries> Decode(std::string_view payload);

}  // namespace plan
