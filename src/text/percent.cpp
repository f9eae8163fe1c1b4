/*
 * Turns %XX escapes into bytes and bytes into such escapes; decoding runs once from left to right,
 * so decoded bytes are not read again.
 */
#include "text/percent.h"

#include "text/ascii.h"

namespace text {

std::string PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Needs two bytes after the "%", so "100%" and "%4" stay.
    const int high = s[i] == '%' && i + 2 < s.size() ? HexDigitValue(s[i + 1]) : -1;
    const int low = high >= 0 ? HexDigitValue(s[i + 2]) : -1;
    if (low < 0) {
      out.push_back(s[i]);
      continue;
    }
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

void AppendPercentEncoded(std::string& out, unsigned char c) {
  static constexpr char kUpperHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kUpperHex[c >> 4]);
  out.push_back(kUpperHex[c & 0xF]);
}

}  // namespace text
