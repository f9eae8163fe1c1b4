#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/uri.h"

namespace http {

using QueryParams = std::vector<std::pair<std::string, std::string>>;

// The URL of a request: base's path without one trailing "/", then "/" and each segment
// percent-encoded; base's query merged with params (a param replaces base parameters of its
// name), sorted by name and form-encoded; the fragment dropped. An opaque base keeps its opaque
// part and takes no path.
Uri FormRequestUrl(const Uri& base, const std::vector<std::string_view>& segments,
                   const QueryParams& params = {});

// Letters, digits and - _ . ~ $ & + : = @ stay; every other byte becomes %XX (upper case).
std::string EscapeSegment(std::string_view segment);
// Letters, digits and - _ . ~ stay, the blank becomes "+", every other byte %XX.
std::string FormEncode(std::string_view text);

}  // namespace http
