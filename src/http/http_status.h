#pragma once

#include <string>
#include <string_view>

namespace http {

// Whether status is one of the redirects the exchange follows (301, 302, 303, 307, 308).
bool IsRedirect(int status);
// Whether a request that status redirects goes on as a GET without its body (301, 302, 303), as
// clients have always followed them, rather than as it was made (307, 308).
bool RedirectTurnsIntoGet(int status);

// The standard reason phrase of a status code ("Bad Gateway"), or "" for an unknown code.
std::string_view ReasonPhrase(int status);

// "502 Bad Gateway": the code and the reason its status line gave, or the standard phrase where
// the line gave none (HTTP/2 carries none); the code alone when neither is known.
std::string StatusText(int status, std::string_view reason);

}  // namespace http
