#include "json/writer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "text/utf8.h"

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
        const std::size_t n = text::Utf8SequenceLength(s, i);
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
