#include "json/syntax.h"

#include <array>
#include <cstdint>
#include <string>

#include "json/scan.h"
#include "text/ascii.h"
#include "text/quote.h"

namespace json {
namespace {

using namespace scan;

// Deepest nesting of arrays and objects the grammar check accepts.
constexpr size_t kMaxDepth = 10000;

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
  // The byte read as a Latin-1 character: C1 controls, the no-break space and the soft hyphen
  // are not printable.
  if (text::IsUnprintable(c)) return {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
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
            if (text::HexDigitValue(static_cast<char>(*p)) < 0)
              return Fail(Invalid(p, "in \\u hexadecimal character escape"));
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

}  // namespace

std::optional<error::Error> CheckSyntax(std::string_view text) { return SyntaxChecker(text).Run(); }

}  // namespace json
