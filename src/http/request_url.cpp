#include "http/request_url.h"

#include <algorithm>

#include "text/percent.h"

namespace http {
namespace {

bool IsAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsUnreserved(unsigned char c) {
  return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Letters, digits and - _ . ~ $ & + : = @: the bytes a path segment of a request keeps.
bool IsSegmentChar(unsigned char c) {
  return IsAlpha(c) || IsDigit(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '$' ||
         c == '&' || c == '+' || c == ':' || c == '=' || c == '@';
}

// text with every byte that keep() rejects as %XX, the blank as "+" where blankAsPlus.
template <typename Keep>
std::string EncodeBytes(std::string_view text, Keep keep, bool blankAsPlus) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (keep(c)) {
      out.push_back(ch);
    } else if (blankAsPlus && c == ' ') {
      out.push_back('+');
    } else {
      text::AppendPercentEncoded(out, c);
    }
  }
  return out;
}

std::string FormDecode(std::string_view text) {
  std::string plus(text);
  std::replace(plus.begin(), plus.end(), '+', ' ');
  return text::PercentDecode(plus);
}

QueryParams ParseQuery(std::string_view query) {
  QueryParams params;
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    params.emplace_back(FormDecode(pair.substr(0, eq)),
                        eq == std::string_view::npos ? "" : FormDecode(pair.substr(eq + 1)));
  }
  return params;
}

}  // namespace

Uri FormRequestUrl(const Uri& base, const std::vector<std::string_view>& segments,
                   const QueryParams& params) {
  Uri url = base;
  if (url.scheme.empty()) url.scheme = "https";
  if (url.opaque.empty()) {
    url.hasAuthority = true;
    if (!url.path.empty() && url.path.back() == '/') url.path.pop_back();
    for (const std::string_view segment : segments) {
      url.path += "/" + EscapeSegment(segment);
    }
  }

  QueryParams merged;
  for (auto& param : ParseQuery(url.hasQuery ? url.query : "")) {
    const bool replaced = std::any_of(params.begin(), params.end(),
                                      [&](const auto& p) { return p.first == param.first; });
    if (!replaced) merged.push_back(std::move(param));
  }
  merged.insert(merged.end(), params.begin(), params.end());
  std::stable_sort(merged.begin(), merged.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  url.query.clear();
  for (const auto& [name, value] : merged) {
    if (!url.query.empty()) url.query += "&";
    url.query += FormEncode(name) + "=" + FormEncode(value);
  }
  url.hasQuery = !merged.empty();
  url.hasFragment = false;
  url.fragment.clear();
  return url;
}

std::string EscapeSegment(std::string_view segment) {
  return EncodeBytes(segment, IsSegmentChar, false);
}

std::string FormEncode(std::string_view text) { return EncodeBytes(text, IsUnreserved, true); }

}  // namespace http
