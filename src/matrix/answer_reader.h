#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.h"
#include "json/cursor.h"

namespace matrix {

// The pieces the answer decoders are made of. Each reads the value at the cursor; a value of
// the wrong kind gives the mismatch error naming `into` ("LoginAnswer.device_id").

// Reads one member of an object; it must skip a member it does not know.
using MemberReader =
    std::function<std::optional<error::Error>(json::Cursor&, const std::string& key)>;

// Walks the object at the cursor, handing each member to read. null counts as an empty object.
std::optional<error::Error> ReadObject(json::Cursor& cursor, std::string_view into,
                                       const MemberReader& read);

// Reads a string into out; null leaves out as it is.
std::optional<error::Error> ReadStringField(json::Cursor& cursor, std::string& out,
                                            std::string_view into);

// An answer whose members are not read: any object, or null; the mismatch names into.
error::Result<void> DecodeAnyObject(std::string_view body, std::string_view into);

}  // namespace matrix
