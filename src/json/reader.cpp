#include "json/reader.h"

#include <array>
#include <cstdint>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "text/utf8.h"

namespace json {
namespace {

// Deepest nesting of arrays and objects the grammar check accepts.
constexpr size_t kMaxDepth = 10000;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

constexpr bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

constexpr int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes that may stand in a string without ending it or starting an escape: the grammar
// check's run (bytes from 0x20 up except the quote and the backslash), and the reader's run,
// which also stops at bytes from 0x80 up so that it can check their UTF-8.
constexpr std::array<bool, 256> MakeStringRun(bool stopAtNonAscii) {
  std::array<bool, 256> run{};
  for (int c = 0x20; c < 256; ++c) run[c] = !(stopAtNonAscii && c >= 0x80);
  run['"'] = false;
  run['\\'] = false;
  return run;
}
constexpr std::array<bool, 256> kCheckRun = MakeStringRun(false);
constexpr std::array<bool, 256> kReadRun = MakeStringRun(true);

#ifdef __SSE2__
// Steps over a string's run of plain bytes (kCheckRun, or kReadRun when stopAtNonAscii),
// sixteen bytes at a time. Stops at end at the latest.
template <bool stopAtNonAscii>
inline const unsigned char* SkipRun(const unsigned char* p, const unsigned char* end) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash));
    // A byte is at most 0x1F when the larger of it and 0x1F is 0x1F.
    stop = _mm_or_si128(stop, _mm_cmpeq_epi8(_mm_max_epu8(bytes, lastControl), lastControl));
    int mask = _mm_movemask_epi8(stop);
    if (stopAtNonAscii) mask |= _mm_movemask_epi8(bytes);  // the high bit of each byte
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
  const auto& run = stopAtNonAscii ? kReadRun : kCheckRun;
  while (p != end && run[*p]) ++p;
  return p;
}
#else
template <bool stopAtNonAscii>
inline const unsigned char* SkipRun(const unsigned char* p, const unsigned char* end) {
  const auto& run = stopAtNonAscii ? kReadRun : kCheckRun;
  while (p != end && run[*p]) ++p;
  return p;
}
#endif

// The byte as it stands between the quotes of a syntax error: the character whose code point
// is the byte's value, written as in a double-quoted string literal, except that the single
// quote is escaped and the double quote is not.
std::string QuoteByte(unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '\'':
      return "\\'";
    case '\\':
      return "\\\\";
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\v':
      return "\\v";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    default:
      break;
  }
  if (c < 0x20 || c == 0x7F) return {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
  if (c < 0x7F) return std::string(1, static_cast<char>(c));
  // C1 controls, the no-break space and the soft hyphen are not printable.
  if (c <= 0xA0 || c == 0xAD) return {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
  return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
}

error::Error InvalidCharacter(unsigned char c, std::string_view context) {
  std::string text = "invalid character '";
  text += QuoteByte(c);
  text += "' ";
  text += context;
  return error::Error(std::move(text));
}

// The grammar check: one pass over the bytes, the kinds of the open arrays and objects kept as
// a stack of bits.
class SyntaxChecker {
 public:
  explicit SyntaxChecker(std::string_view text)
      : begin_(reinterpret_cast<const unsigned char*>(text.data())), end_(begin_ + text.size()) {}

  std::optional<error::Error> Run() {
    if (Scan()) return std::nullopt;
    return std::move(err_);
  }

 private:
  using Ptr = const unsigned char*;

  // The bytes are read through local pointers: a byte read could alias a member, which would
  // keep the compiler from holding members in registers.
  bool Scan() {
    enum class Expect { kValue, kKey, kAfterValue };
    Expect expect = Expect::kValue;
    Ptr p = begin_;
    const Ptr end = end_;
    size_t depth = 0;
    for (;;) {
      switch (expect) {
        case Expect::kValue: {
          p = SkipSpace(p, end);
          if (p == end) return UnexpectedEnd();
          const unsigned char c = *p;
          if (c == '{' || c == '[') {
            if (depth == kMaxDepth) return Invalid(p, "exceeded max depth");
            SetInObject(depth++, c == '{');
            p = SkipSpace(p + 1, end);
            if (p == end) return UnexpectedEnd();
            if (*p == (c == '{' ? '}' : ']')) {  // NOLINT(bugprone-signed-char-misuse): ASCII
              ++p;
              --depth;
              expect = Expect::kAfterValue;
            } else {
              expect = c == '{' ? Expect::kKey : Expect::kValue;
            }
            break;
          }
          if (c == '"') {
            p = ScanString(p, end);
          } else if (c == '-' || IsDigit(c)) {
            p = ScanNumber(p, end);
          } else if (c == 't') {
            p = ScanLiteral(p, end, "true");
          } else if (c == 'f') {
            p = ScanLiteral(p, end, "false");
          } else if (c == 'n') {
            p = ScanLiteral(p, end, "null");
          } else {
            return Invalid(p, "looking for beginning of value");
          }
          if (p == nullptr) return false;
          expect = Expect::kAfterValue;
          break;
        }
        case Expect::kKey: {
          p = SkipSpace(p, end);
          if (p == end) return UnexpectedEnd();
          if (*p != '"') return Invalid(p, "looking for beginning of object key string");
          p = ScanString(p, end);
          if (p == nullptr) return false;
          p = SkipSpace(p, end);
          if (p == end) return UnexpectedEnd();
          if (*p != ':') return Invalid(p, "after object key");
          ++p;
          expect = Expect::kValue;
          break;
        }
        case Expect::kAfterValue: {
          p = SkipSpace(p, end);
          if (depth == 0) {
            if (p != end) return Invalid(p, "after top-level value");
            return true;
          }
          if (p == end) return UnexpectedEnd();
          const bool inObject = InObject(depth - 1);
          if (*p == ',') {
            expect = inObject ? Expect::kKey : Expect::kValue;
          } else if (*p == (inObject ? '}' : ']')) {  // NOLINT(bugprone-signed-char-misuse)
            --depth;
          } else {
            return Invalid(p, inObject ? "after object key:value pair" : "after array element");
          }
          ++p;
          break;
        }
      }
    }
  }

  static Ptr SkipSpace(Ptr p, Ptr end) {
    while (p != end && IsSpace(*p)) ++p;
    return p;
  }

  // At the opening quote; gives the position after the closing one, or null after an error.
  Ptr ScanString(Ptr p, Ptr end) {
    ++p;
    for (;;) {
      p = SkipRun<false>(p, end);
      if (p == end) return Fail(UnexpectedEnd());
      if (*p == '"') return p + 1;
      if (*p != '\\') return Fail(Invalid(p, "in string literal"));
      if (++p == end) return Fail(UnexpectedEnd());
      switch (*p) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          ++p;
          break;
        case 'u':
          ++p;
          for (int i = 0; i < 4; ++i, ++p) {
            if (p == end) return Fail(UnexpectedEnd());
            if (HexValue(*p) < 0) return Fail(Invalid(p, "in \\u hexadecimal character escape"));
          }
          break;
        default:
          return Fail(Invalid(p, "in string escape code"));
      }
    }
  }

  // Where a digit must follow: the position after the digits, or null after an error.
  Ptr Digits(Ptr p, Ptr end, std::string_view context) {
    if (p == end) return Fail(UnexpectedEnd());
    if (!IsDigit(*p)) return Fail(Invalid(p, context));
    while (p != end && IsDigit(*p)) ++p;
    return p;
  }

  // At the minus sign or first digit. A byte that cannot continue the number ends it; what
  // follows is judged as the byte after a value.
  Ptr ScanNumber(Ptr p, Ptr end) {
    if (*p == '-') {
      if (++p == end) return Fail(UnexpectedEnd());
      if (!IsDigit(*p)) return Fail(Invalid(p, "in numeric literal"));
    }
    if (*p == '0') {
      ++p;
    } else {
      while (p != end && IsDigit(*p)) ++p;
    }
    if (p != end && *p == '.') {
      p = Digits(p + 1, end, "after decimal point in numeric literal");
      if (p == nullptr) return nullptr;
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
      ++p;
      if (p != end && (*p == '+' || *p == '-')) ++p;
      p = Digits(p, end, "in exponent of numeric literal");
    }
    return p;
  }

  // At the literal's first letter, which has already been matched.
  Ptr ScanLiteral(Ptr p, Ptr end, std::string_view literal) {
    for (size_t i = 1; i < literal.size(); ++i) {
      if (++p == end) return Fail(UnexpectedEnd());
      if (*p != static_cast<unsigned char>(literal[i])) {
        std::string context = "in literal ";
        context += literal;
        context += " (expecting '";
        context += literal[i];
        context += "')";
        return Fail(Invalid(p, context));
      }
    }
    return p + 1;
  }

  // The kind of each open level, one bit each: set for an object, clear for an array.
  bool InObject(size_t level) const { return (inObject_[level / 64] >> (level % 64) & 1) != 0; }
  void SetInObject(size_t level, bool object) {
    const uint64_t bit = uint64_t{1} << (level % 64);
    if (object) {
      inObject_[level / 64] |= bit;
    } else {
      inObject_[level / 64] &= ~bit;
    }
  }

  // The errors are kept in err_; these give false so that Scan can return them directly.
  [[gnu::cold]] bool UnexpectedEnd() {
    err_.emplace("unexpected end of JSON input");
    return false;
  }
  [[gnu::cold]] bool Invalid(Ptr p, std::string_view context) {
    err_ = InvalidCharacter(*p, context);
    return false;
  }
  static Ptr Fail(bool) { return nullptr; }

  const Ptr begin_;
  const Ptr end_;
  std::array<uint64_t, (kMaxDepth + 63) / 64> inObject_{};
  std::optional<error::Error> err_;
};

// In checked text: the closing quote of the string whose contents go on at p.
const unsigned char* ClosingQuote(const unsigned char* p, const unsigned char* end) {
  for (;;) {
    p = SkipRun<false>(p, end);
    if (*p == '"') return p;
    p += 2;  // an escape: the backslash and the byte after it
  }
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence that starts at p (its first byte is 0x80 or above), or 0
// when none starts there: no overlong forms, no surrogates, nothing above U+10FFFF. Reads no
// further than the first byte that cannot continue the sequence.
size_t SequenceLengthAt(const unsigned char* p) {
  const unsigned char c = p[0];
  if (c >= 0xC2 && c <= 0xDF) return IsContinuation(p[1]) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
    if (p[1] < lo || p[1] > hi) return 0;
    return IsContinuation(p[2]) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
    if (p[1] < lo || p[1] > hi) return 0;
    if (!IsContinuation(p[2])) return 0;
    return IsContinuation(p[3]) ? 4 : 0;
  }
  return 0;
}

uint32_t Hex4(const unsigned char* p) {
  return static_cast<uint32_t>(HexValue(p[0]) << 12 | HexValue(p[1]) << 8 | HexValue(p[2]) << 4 |
                               HexValue(p[3]));
}

bool IsHighSurrogate(uint32_t r) { return r >= 0xD800 && r < 0xDC00; }
bool IsLowSurrogate(uint32_t r) { return r >= 0xDC00 && r < 0xE000; }

// At the backslash of a checked escape; appends what it stands for and gives the position
// after it. A high surrogate joins with a low one in the escape right after it; any other
// surrogate becomes U+FFFD, and the escape after it is read on its own.
const unsigned char* DecodeEscape(const unsigned char* p, std::string& out) {
  switch (p[1]) {
    case 'b':
      out += '\b';
      return p + 2;
    case 'f':
      out += '\f';
      return p + 2;
    case 'n':
      out += '\n';
      return p + 2;
    case 'r':
      out += '\r';
      return p + 2;
    case 't':
      out += '\t';
      return p + 2;
    case 'u':
      break;
    default:  // the quote, the backslash and the slash stand for themselves
      out += static_cast<char>(p[1]);
      return p + 2;
  }
  const uint32_t r = Hex4(p + 2);
  p += 6;
  if (r < 0xD800 || r >= 0xE000) {
    text::AppendUtf8(out, r);
    return p;
  }
  // The checked text goes on after the escape (at least the closing quote), and a backslash
  // followed by u has its four hexadecimal digits.
  if (IsHighSurrogate(r) && p[0] == '\\' && p[1] == 'u') {
    const uint32_t low = Hex4(p + 2);
    if (IsLowSurrogate(low)) {
      text::AppendUtf8(out, 0x10000 + ((r - 0xD800) << 10) + (low - 0xDC00));
      return p + 6;
    }
  }
  out += kReplacement;
  return p;
}

}  // namespace

std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::kNull:
      return "null";
    case Kind::kBool:
      return "bool";
    case Kind::kNumber:
      return "number";
    case Kind::kString:
      return "string";
    case Kind::kArray:
      return "array";
    case Kind::kObject:
      return "object";
  }
  return "value";
}

std::optional<error::Error> CheckSyntax(std::string_view text) { return SyntaxChecker(text).Run(); }

namespace {

// Position of the first byte at or after pos that is not white space.
inline size_t SkipSpace(std::string_view text, size_t pos) {
  while (pos < text.size() && IsSpace(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos;
}

}  // namespace

Cursor::Cursor(std::string_view validText) : text_(validText) {}

Kind Cursor::Peek() {
  pos_ = SkipSpace(text_, pos_);
  switch (text_[pos_]) {
    case 'n':
      return Kind::kNull;
    case 't':
    case 'f':
      return Kind::kBool;
    case '"':
      return Kind::kString;
    case '[':
      return Kind::kArray;
    case '{':
      return Kind::kObject;
    default:
      return Kind::kNumber;
  }
}

void Cursor::Skip() {
  pos_ = SkipSpace(text_, pos_);
  const auto* const begin = reinterpret_cast<const unsigned char*>(text_.data());
  const unsigned char* p = begin + pos_;
  const unsigned char* const end = begin + text_.size();
  // Counting brackets outside strings is enough in checked text.
  size_t depth = 0;
  do {
    const unsigned char c = *p;
    if (c == '"') {
      p = ClosingQuote(p + 1, end) + 1;
    } else if (c == '[' || c == '{') {
      ++depth;
      ++p;
    } else if (c == ']' || c == '}') {
      --depth;
      ++p;
    } else if (depth > 0) {
      ++p;
    } else {
      // A number or literal at the top of the skipped value: it ends at the first byte that
      // cannot belong to it.
      while (p != end && !IsSpace(*p) && *p != ',' && *p != ']' && *p != '}') ++p;
    }
  } while (depth > 0);
  pos_ = static_cast<size_t>(p - begin);
}

std::string_view Cursor::ReadRaw() {
  pos_ = SkipSpace(text_, pos_);
  const size_t begin = pos_;
  Skip();
  return text_.substr(begin, pos_ - begin);
}

void Cursor::ReadStringInto(std::string& out) {
  pos_ = SkipSpace(text_, pos_);
  const auto* const begin = reinterpret_cast<const unsigned char*>(text_.data());
  const unsigned char* p = begin + pos_ + 1;
  // The closing quote stops every loop below, so none reads past the string.
  const unsigned char* const textEnd = begin + text_.size();
  const unsigned char* end = SkipRun<true>(p, textEnd);
  if (*end == '"') {  // plain ASCII, the common case
    out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p));
    pos_ = static_cast<size_t>(end + 1 - begin);
    return;
  }
  // Decoding never makes a string longer, except where a stray byte becomes U+FFFD.
  end = ClosingQuote(end, textEnd);
  out.reserve(out.size() + static_cast<size_t>(end - p));
  for (;;) {
    const unsigned char* run = p;
    p = SkipRun<true>(p, textEnd);
    out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    const unsigned char c = *p;
    if (c == '"') break;
    if (c == '\\') {
      p = DecodeEscape(p, out);
    } else if (const size_t n = SequenceLengthAt(p); n > 0) {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    } else {
      out += kReplacement;
      ++p;
    }
  }
  pos_ = static_cast<size_t>(p + 1 - begin);
}

std::string Cursor::ReadString() {
  std::string out;
  ReadStringInto(out);
  return out;
}

bool Cursor::ReadBool() {
  pos_ = SkipSpace(text_, pos_);
  const bool value = text_[pos_] == 't';
  pos_ += value ? 4 : 5;
  return value;
}

std::string_view Cursor::ReadNumber() {
  pos_ = SkipSpace(text_, pos_);
  const size_t start = pos_;
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (!IsDigit(static_cast<unsigned char>(c)) && c != '-' && c != '+' && c != '.' && c != 'e' &&
        c != 'E') {
      break;
    }
    ++pos_;
  }
  return text_.substr(start, pos_ - start);
}

void Cursor::EnterArray() {
  pos_ = SkipSpace(text_, pos_);
  ++pos_;
}

bool Cursor::NextElement() {
  pos_ = SkipSpace(text_, pos_);
  if (text_[pos_] == ']') {
    ++pos_;
    return false;
  }
  if (text_[pos_] == ',') ++pos_;
  return true;
}

void Cursor::EnterObject() {
  pos_ = SkipSpace(text_, pos_);
  ++pos_;
}

bool Cursor::NextMember(std::string& key) {
  pos_ = SkipSpace(text_, pos_);
  if (text_[pos_] == '}') {
    ++pos_;
    return false;
  }
  if (text_[pos_] == ',') ++pos_;
  key.clear();
  ReadStringInto(key);
  pos_ = SkipSpace(text_, pos_);
  ++pos_;  // the colon
  return true;
}

error::Error MismatchError(Kind found, std::string_view into) {
  std::string text = "json: cannot unmarshal ";
  text += KindName(found);
  text += " into ";
  text += into;
  return error::Error(std::move(text));
}

}  // namespace json
