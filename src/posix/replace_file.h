#pragma once

#include <string>
#include <string_view>

namespace posix {

// Replaces the file at path by data in one rename of a new file beside it (mode 0600, on the
// disk before the rename), so that no reader and no crash ever sees half of it; the new file
// is removed when a step fails. 0, or the errno of the step that failed.
int ReplaceFile(const std::string& path, std::string_view data);

}  // namespace posix
