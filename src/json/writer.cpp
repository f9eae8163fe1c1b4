#include "json/writer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "text/utf8.h"

namespace json {
namespace {

// What a byte needs inside a string, in the form we send and in canonical JSON. The one table of
// the escaping: the writer and the canonical size both read it.
enum class ByteClass : std::uint8_t {
  kPlain,    // copied as it is
  kShort,    // a two-character escape: \" \\ \n \r \t
  kHex,      // \u00XX
  kLead,     // the first byte of a multi-byte UTF-8 sequence: checked before copying
  kInvalid,  // never valid in UTF-8 at this place: \ufffd
};

struct ByteRule {
  ByteClass sent = ByteClass::kPlain;
  // Bytes in canonical JSON; 1 for a byte that stands for itself, 0 for a lead byte, whose
  // sequence counts its own length when valid and 3 (U+FFFD) when not.
  std::uint8_t canonical = 1;
};

constexpr std::array<ByteRule, 256> MakeRules() {
  std::array<ByteRule, 256> rules{};
  for (int b = 0; b < 256; ++b) {
    ByteRule& r = rules[b];
    if (b < 0x20) r = {ByteClass::kHex, 6};
    if (b == '<' || b == '>' || b == '&') r.sent = ByteClass::kHex;
    if (b == '\b' || b == '\f') r.canonical = 2;
    if (b == '"' || b == '\\' || b == '\n' || b == '\r' || b == '\t') r = {ByteClass::kShort, 2};
    // Continuation bytes without a lead, the overlong leads C0 and C1, and F5..FF.
    if (b >= 0x80) {
      r = (b >= 0xC2 && b <= 0xF4) ? ByteRule{ByteClass::kLead, 0}
                                   : ByteRule{ByteClass::kInvalid, 3};
    }
  }
  return rules;
}

constexpr std::array<ByteRule, 256> kRules = MakeRules();
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::size_t kReplacementBytes = 3;  // U+FFFD in UTF-8

// U+2028 and U+2029 (E2 80 A8, E2 80 A9) end a line in some script parsers.
bool IsLineSeparator(const unsigned char* p, std::size_t len) {
  return len == 3 && p[0] == 0xE2 && p[1] == 0x80 && (p[2] & 0xFE) == 0xA8;
}

// Collects what is written in a buffer of its own and appends it to the string a block at a time:
// the escapes and runs between them are short, and one append each would cost more than the
// copying.
class Sink {
 public:
  explicit Sink(std::string& out) : out_(out) {}
  ~Sink() { Flush(); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void Put(const char* p, std::size_t n) {
    if (n > sizeof buf_ - used_) {
      Flush();
      if (n > sizeof buf_) {
        out_.append(p, n);
        return;
      }
    }
    std::memcpy(buf_ + used_, p, n);
    used_ += n;
  }

 private:
  void Flush() {
    out_.append(buf_, used_);
    used_ = 0;
  }

  std::string& out_;
  char buf_[4096];
  std::size_t used_ = 0;
};

// Writes the escape of the byte or sequence at s[i] that is not copied as it is; returns the
// number of bytes it stands for.
std::size_t PutEscape(Sink& sink, std::string_view s, std::size_t i, std::size_t len) {
  const auto b = static_cast<unsigned char>(s[i]);
  switch (kRules[b].sent) {
    case ByteClass::kShort: {
      const char esc[2] = {'\\', b == '\n'   ? 'n'
                                 : b == '\r' ? 'r'
                                 : b == '\t' ? 't'
                                             : static_cast<char>(b)};
      sink.Put(esc, sizeof esc);
      return 1;
    }
    case ByteClass::kHex: {
      const char esc[6] = {'\\', 'u', '0', '0', kHexDigits[b >> 4], kHexDigits[b & 0xF]};
      sink.Put(esc, sizeof esc);
      return 1;
    }
    case ByteClass::kLead:
      if (len == 3) {
        sink.Put(static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029", 6);
        return 3;
      }
      break;
    case ByteClass::kPlain:
    case ByteClass::kInvalid:
      break;
  }
  sink.Put("\\ufffd", 6);
  return 1;
}

}  // namespace

void AppendString(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size() + 2);
  Sink sink(out);
  sink.Put("\"", 1);
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t runFrom = 0;  // start of the run of bytes not yet copied
  std::size_t i = 0;
  for (;;) {
    while (i < n && kRules[p[i]].sent == ByteClass::kPlain) ++i;
    if (i == n) break;
    std::size_t len = 0;
    if (kRules[p[i]].sent == ByteClass::kLead) {
      len = text::Utf8SequenceLength(s, i);
      if (len != 0 && !IsLineSeparator(p + i, len)) {
        i += len;  // a valid sequence stays in the run
        continue;
      }
    }
    sink.Put(s.data() + runFrom, i - runFrom);
    i += PutEscape(sink, s, i, len);
    runFrom = i;
  }
  sink.Put(s.data() + runFrom, n - runFrom);
  sink.Put("\"", 1);
}

std::size_t CanonicalEscapedSize(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t size = 0;
  std::size_t i = 0;
  for (;;) {
    const std::size_t runFrom = i;
    while (i < n && kRules[p[i]].canonical == 1) ++i;
    size += i - runFrom;
    if (i == n) return size;
    const std::uint8_t canonical = kRules[p[i]].canonical;
    if (canonical != 0) {
      size += canonical;
      ++i;
      continue;
    }
    const std::size_t len = text::Utf8SequenceLength(s, i);
    size += len != 0 ? len : kReplacementBytes;
    i += len != 0 ? len : 1;
  }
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
