#include "modules/json/reader.h"

#include <array>
#include <cstdint>
#include <string>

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

error::Error UnexpectedEnd() { return error::Error("unexpected end of JSON input"); }

// The grammar check: one pass over the bytes, the open arrays and objects on a stack of their
// opening brackets.
class SyntaxChecker {
 public:
  explicit SyntaxChecker(std::string_view text) : text_(text) {}

  std::optional<error::Error> Run() {
    enum class Expect { kValue, kKey, kAfterValue };
    Expect expect = Expect::kValue;
    for (;;) {
      switch (expect) {
        case Expect::kValue: {
          SkipSpace();
          if (AtEnd()) return UnexpectedEnd();
          const unsigned char c = Byte();
          if (c == '{' || c == '[') {
            if (stack_.size() == kMaxDepth) return InvalidCharacter(c, "exceeded max depth");
            stack_.push_back(static_cast<char>(c));
            ++pos_;
            SkipSpace();
            if (AtEnd()) return UnexpectedEnd();
            if (Byte() == (c == '{' ? '}' : ']')) {
              ++pos_;
              stack_.pop_back();
              expect = Expect::kAfterValue;
            } else {
              expect = c == '{' ? Expect::kKey : Expect::kValue;
            }
            break;
          }
          std::optional<error::Error> err;
          if (c == '"') {
            err = ScanString();
          } else if (c == '-' || IsDigit(c)) {
            err = ScanNumber();
          } else if (c == 't') {
            err = ScanLiteral("true");
          } else if (c == 'f') {
            err = ScanLiteral("false");
          } else if (c == 'n') {
            err = ScanLiteral("null");
          } else {
            return InvalidCharacter(c, "looking for beginning of value");
          }
          if (err) return err;
          expect = Expect::kAfterValue;
          break;
        }
        case Expect::kKey: {
          SkipSpace();
          if (AtEnd()) return UnexpectedEnd();
          if (Byte() != '"') {
            return InvalidCharacter(Byte(), "looking for beginning of object key string");
          }
          if (auto err = ScanString()) return err;
          SkipSpace();
          if (AtEnd()) return UnexpectedEnd();
          if (Byte() != ':') return InvalidCharacter(Byte(), "after object key");
          ++pos_;
          expect = Expect::kValue;
          break;
        }
        case Expect::kAfterValue: {
          SkipSpace();
          if (stack_.empty()) {
            if (!AtEnd()) return InvalidCharacter(Byte(), "after top-level value");
            return std::nullopt;
          }
          if (AtEnd()) return UnexpectedEnd();
          const unsigned char c = Byte();
          const bool inObject = stack_.back() == '{';
          if (c == ',') {
            ++pos_;
            expect = inObject ? Expect::kKey : Expect::kValue;
          } else if (c == (inObject ? '}' : ']')) {
            ++pos_;
            stack_.pop_back();
          } else {
            return InvalidCharacter(
                c, inObject ? "after object key:value pair" : "after array element");
          }
          break;
        }
      }
    }
  }

 private:
  bool AtEnd() const { return pos_ == text_.size(); }
  unsigned char Byte() const { return static_cast<unsigned char>(text_[pos_]); }
  void SkipSpace() {
    while (!AtEnd() && IsSpace(Byte())) ++pos_;
  }

  // At the opening quote; leaves the position after the closing one.
  std::optional<error::Error> ScanString() {
    ++pos_;
    for (;;) {
      while (!AtEnd() && kCheckRun[Byte()]) ++pos_;
      if (AtEnd()) return UnexpectedEnd();
      const unsigned char c = Byte();
      ++pos_;
      if (c == '"') return std::nullopt;
      if (c != '\\') return InvalidCharacter(c, "in string literal");
      if (AtEnd()) return UnexpectedEnd();
      const unsigned char e = Byte();
      ++pos_;
      switch (e) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          break;
        case 'u':
          for (int i = 0; i < 4; ++i, ++pos_) {
            if (AtEnd()) return UnexpectedEnd();
            if (HexValue(Byte()) < 0) {
              return InvalidCharacter(Byte(), "in \\u hexadecimal character escape");
            }
          }
          break;
        default:
          return InvalidCharacter(e, "in string escape code");
      }
    }
  }

  // Where a digit must follow: gives the error when none does, else steps over the digits.
  std::optional<error::Error> Digits(std::string_view context) {
    if (AtEnd()) return UnexpectedEnd();
    if (!IsDigit(Byte())) return InvalidCharacter(Byte(), context);
    while (!AtEnd() && IsDigit(Byte())) ++pos_;
    return std::nullopt;
  }

  // At the minus sign or first digit. A byte that cannot continue the number ends it; what
  // follows is judged as the byte after a value.
  std::optional<error::Error> ScanNumber() {
    if (Byte() == '-') {
      ++pos_;
      if (AtEnd()) return UnexpectedEnd();
      if (!IsDigit(Byte())) return InvalidCharacter(Byte(), "in numeric literal");
    }
    if (Byte() == '0') {
      ++pos_;
    } else {
      while (!AtEnd() && IsDigit(Byte())) ++pos_;
    }
    if (!AtEnd() && Byte() == '.') {
      ++pos_;
      if (auto err = Digits("after decimal point in numeric literal")) return err;
    }
    if (!AtEnd() && (Byte() == 'e' || Byte() == 'E')) {
      ++pos_;
      if (!AtEnd() && (Byte() == '+' || Byte() == '-')) ++pos_;
      if (auto err = Digits("in exponent of numeric literal")) return err;
    }
    return std::nullopt;
  }

  // At the literal's first letter, which has already been matched.
  std::optional<error::Error> ScanLiteral(std::string_view literal) {
    for (size_t i = 1; i < literal.size(); ++i) {
      ++pos_;
      if (AtEnd()) return UnexpectedEnd();
      if (Byte() != static_cast<unsigned char>(literal[i])) {
        std::string context = "in literal ";
        context += literal;
        context += " (expecting '";
        context += literal[i];
        context += "')";
        return InvalidCharacter(Byte(), context);
      }
    }
    ++pos_;
    return std::nullopt;
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::string stack_;
};

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence that starts at p (its first byte is 0x80 or above), or 0
// when none starts there: no overlong forms, no surrogates, nothing above U+10FFFF. Reads no
// further than the first byte that cannot continue the sequence.
size_t Utf8SequenceLength(const unsigned char* p) {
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

void AppendUtf8(std::string& out, uint32_t r) {
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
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
    AppendUtf8(out, r);
    return p;
  }
  // The checked text goes on after the escape (at least the closing quote), and a backslash
  // followed by u has its four hexadecimal digits.
  if (IsHighSurrogate(r) && p[0] == '\\' && p[1] == 'u') {
    const uint32_t low = Hex4(p + 2);
    if (IsLowSurrogate(low)) {
      AppendUtf8(out, 0x10000 + ((r - 0xD800) << 10) + (low - 0xDC00));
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

Cursor::Cursor(std::string_view validText) : text_(validText) {}

void Cursor::SkipSpace() {
  while (pos_ < text_.size() && IsSpace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
}

Kind Cursor::Peek() {
  SkipSpace();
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
  SkipSpace();
  const auto* const begin = reinterpret_cast<const unsigned char*>(text_.data());
  const unsigned char* p = begin + pos_;
  const unsigned char* const end = begin + text_.size();
  // Counting brackets outside strings is enough in checked text.
  size_t depth = 0;
  do {
    const unsigned char c = *p;
    if (c == '"') {
      ++p;
      for (;;) {
        while (kCheckRun[*p]) ++p;
        if (*p == '"') break;
        p += *p == '\\' ? 2 : 1;
      }
      ++p;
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

void Cursor::ReadStringInto(std::string& out) {
  SkipSpace();
  const auto* const begin = reinterpret_cast<const unsigned char*>(text_.data());
  const unsigned char* p = begin + pos_ + 1;
  // The closing quote stops every loop below, so none reads past the string.
  for (;;) {
    const unsigned char* run = p;
    while (kReadRun[*p]) ++p;
    out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    const unsigned char c = *p;
    if (c == '"') break;
    if (c == '\\') {
      p = DecodeEscape(p, out);
    } else if (const size_t n = Utf8SequenceLength(p); n > 0) {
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
  SkipSpace();
  const bool value = text_[pos_] == 't';
  pos_ += value ? 4 : 5;
  return value;
}

std::string_view Cursor::ReadNumber() {
  SkipSpace();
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
  SkipSpace();
  ++pos_;
}

bool Cursor::NextElement() {
  SkipSpace();
  if (text_[pos_] == ']') {
    ++pos_;
    return false;
  }
  if (text_[pos_] == ',') ++pos_;
  return true;
}

void Cursor::EnterObject() {
  SkipSpace();
  ++pos_;
}

bool Cursor::NextMember(std::string& key) {
  SkipSpace();
  if (text_[pos_] == '}') {
    ++pos_;
    return false;
  }
  if (text_[pos_] == ',') ++pos_;
  key.clear();
  ReadStringInto(key);
  SkipSpace();
  ++pos_;  // the colon
  return true;
}

}  // namespace json
