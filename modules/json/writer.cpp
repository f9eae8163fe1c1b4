#include "modules/json/writer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace json {
namespace {

// What a byte needs when it appears inside a string.
enum class ByteClass : std::uint8_t {
  kPlain,    // copied as it is
  kShort,    // a two-character escape: \" \\ \n \r \t
  kHex,      // \u00XX
  kLead,     // the first byte of a multi-byte UTF-8 sequence: checked before copying
  kInvalid,  // never valid in UTF-8 at this place: \ufffd
};

constexpr std::array<ByteClass, 256> MakeClasses() {
  std::array<ByteClass, 256> classes{};
  for (int b = 0; b < 256; ++b) {
    ByteClass c = ByteClass::kPlain;
    if (b < 0x20 || b == '<' || b == '>' || b == '&') c = ByteClass::kHex;
    if (b == '"' || b == '\\' || b == '\n' || b == '\r' || b == '\t') c = ByteClass::kShort;
    // Continuation bytes without a lead, the overlong leads C0 and C1, and F5..FF.
    if (b >= 0x80) c = (b >= 0xC2 && b <= 0xF4) ? ByteClass::kLead : ByteClass::kInvalid;
    classes[b] = c;
  }
  return classes;
}

constexpr std::array<ByteClass, 256> kClasses = MakeClasses();
constexpr char kHexDigits[] = "0123456789abcdef";

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence that starts at s[i] with a lead byte, or 0 when the bytes
// from i on do not form one (truncated, overlong, a surrogate, or above U+10FFFF).
std::size_t SequenceLength(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = at(i);
  const std::size_t left = s.size() - i;
  if (lead < 0xE0) return (left >= 2 && IsContinuation(at(i + 1))) ? 2 : 0;
  if (lead < 0xF0) {
    if (left < 3 || !IsContinuation(at(i + 1)) || !IsContinuation(at(i + 2))) return 0;
    const unsigned char second = at(i + 1);
    if (lead == 0xE0 && second < 0xA0) return 0;   // overlong
    if (lead == 0xED && second >= 0xA0) return 0;  // UTF-16 surrogate
    return 3;
  }
  if (left < 4 || !IsContinuation(at(i + 1)) || !IsContinuation(at(i + 2)) ||
      !IsContinuation(at(i + 3))) {
    return 0;
  }
  const unsigned char second = at(i + 1);
  if (lead == 0xF0 && second < 0x90) return 0;   // overlong
  if (lead == 0xF4 && second >= 0x90) return 0;  // above U+10FFFF
  return 4;
}

}  // namespace

void AppendString(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size() + 2);
  out.push_back('"');
  std::size_t plainFrom = 0;  // start of the run of bytes not yet copied
  std::size_t i = 0;
  const auto flush = [&] { out.append(s.data() + plainFrom, i - plainFrom); };
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    switch (kClasses[b]) {
      case ByteClass::kPlain:
        ++i;
        continue;
      case ByteClass::kShort: {
        flush();
        out.push_back('\\');
        out.push_back(b == '\n' ? 'n' : b == '\r' ? 'r' : b == '\t' ? 't' : static_cast<char>(b));
        ++i;
        break;
      }
      case ByteClass::kHex: {
        flush();
        const char esc[6] = {'\\', 'u', '0', '0', kHexDigits[b >> 4], kHexDigits[b & 0xF]};
        out.append(esc, sizeof esc);
        ++i;
        break;
      }
      case ByteClass::kLead: {
        const std::size_t n = SequenceLength(s, i);
        if (n == 0) {
          flush();
          out.append("\\ufffd");
          ++i;
          break;
        }
        // U+2028 and U+2029 (E2 80 A8, E2 80 A9) end a line in some script parsers.
        if (n == 3 && b == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
          flush();
          out.append(static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
          i += 3;
          break;
        }
        i += n;
        continue;
      }
      case ByteClass::kInvalid:
        flush();
        out.append("\\ufffd");
        ++i;
        break;
    }
    plainFrom = i;
  }
  flush();
  out.push_back('"');
}

ObjectWriter& ObjectWriter::String(std::string_view key, std::string_view value) {
  if (out_.size() > 1) out_.push_back(',');
  AppendString(out_, key);
  out_.push_back(':');
  AppendString(out_, value);
  return *this;
}

ObjectWriter& ObjectWriter::OptionalString(std::string_view key, std::string_view value) {
  if (!value.empty()) String(key, value);
  return *this;
}

ObjectWriter& ObjectWriter::Raw(std::string_view key, std::string_view jsonValue) {
  if (out_.size() > 1) out_.push_back(',');
  AppendString(out_, key);
  out_.push_back(':');
  out_.append(jsonValue);
  return *this;
}

std::string ObjectWriter::Finish() {
  out_.push_back('}');
  return std::move(out_);
}

}  // namespace json
