#include "http/redact.h"

#include <algorithm>

#include "http/request_url.h"
#include "text/quote.h"

namespace http {
namespace {

// scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
bool IsSchemeName(std::string_view name) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  return !name.empty() && letter(name[0]) && std::all_of(name.begin(), name.end(), [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

// Where the user information of text may begin: behind a scheme's "//", else at the start.
size_t UserInfoStart(std::string_view text) {
  const size_t marker = text.find("://");
  if (marker == std::string_view::npos) return 0;
  return IsSchemeName(text.substr(0, marker)) ? marker + 3 : 0;
}

// Whether the path parsed from address may begin inside the bytes MaskPassword hides, as in
// "http://bot:1234/Pass@host", where the password became a port and a path.
bool PathMayHoldPassword(std::string_view address) {
  const size_t start = UserInfoStart(address);
  const size_t colon = address.find(':', start);
  const size_t at = address.rfind('@');
  if (colon == std::string_view::npos || at == std::string_view::npos || at < colon) return false;
  const size_t slash = address.find('/', start);
  return slash != std::string_view::npos && slash < at;
}

}  // namespace

std::string Redacted(const Uri& url) {
  if (!url.hasUserInfo || url.userInfo.find(':') == std::string::npos) return url.String();
  Uri masked = url;
  masked.userInfo = url.userInfo.substr(0, url.userInfo.find(':')) + ":***";
  return masked.String();
}

std::string MaskPassword(std::string_view text, bool maskToEnd) {
  const size_t start = UserInfoStart(text);
  const size_t colon = text.find(':', start);
  if (colon == std::string_view::npos) return std::string(text);
  const size_t at = text.rfind('@');
  const bool atAfterColon = at != std::string_view::npos && at > colon;
  if (!atAfterColon && !maskToEnd) return std::string(text);
  std::string out(text.substr(0, colon + 1));
  out += "***";
  if (atAfterColon) out += text.substr(at);
  return out;
}

std::string ShownUrl(const Uri& url, bool addressHasAt) {
  return MaskPassword(Redacted(url), addressHasAt);
}

Uri ShownBase(const Uri& base, std::string_view address) {
  Uri shown = base;
  if (PathMayHoldPassword(address)) shown.path = "/***";
  return shown;
}

std::string MaskPort(std::string_view text, const Uri& url, bool addressHasAt) {
  std::string shown(text);
  if (!addressHasAt || url.hasUserInfo || url.port.empty()) return shown;
  for (size_t at = shown.find(url.port); at != std::string::npos;
       at = shown.find(url.port, at + 3)) {
    shown.replace(at, url.port.size(), "***");
  }
  return shown;
}

std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets) {
  std::vector<std::string> forms;
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    const std::string quoted = text::Quote(secret);
    for (const std::string& form :
         {secret, quoted.substr(1, quoted.size() - 2), EscapeSegment(secret), FormEncode(secret)}) {
      if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
    }
  }
  // The longest first, so that a form holding another is masked whole.
  std::sort(forms.begin(), forms.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string out(text);
  for (const std::string& form : forms) {
    for (size_t at = out.find(form); at != std::string::npos; at = out.find(form, at + 3)) {
      out.replace(at, form.size(), "***");
    }
  }
  return out;
}

}  // namespace http
