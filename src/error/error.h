#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace error {

// A failure: the exact text that the fatal log line prints, and its cause, for code that
// advises on it (the check command). Such code reads the kind and its fields, never the text.
struct Error {
  enum class Kind {
    kOther,           // a cause nobody tells apart
    kNoAnswer,        // a request went out, or was to go out, and no HTTP answer came
    kTls,             // the TLS handshake failed before any certificate was judged
    kTlsCertificate,  // the server's certificate was not accepted, or the trust store not read
    kBrokenAnswer,    // an answer's headers came, and its body broke off
    kAnswerTooLarge,  // an answer's body passed the bound on answer bodies: a smaller one may fit
    kHttpStatus,      // an answer whose status is not 2xx: status, and errcode when it named one
    kAnswerDecoding,  // a 2xx answer whose body does not decode
    kConfigSyntax,    // the configuration is no YAML: line, when the parser named one
    kConfigType,      // a setting holds a value of the wrong type: line of the first one
    kConfigShape,     // the configuration, or its bot section, is not a mapping: line
  };

  std::string text;
  Kind kind = Kind::kOther;
  int status = 0;       // kHttpStatus
  std::string errcode;  // kHttpStatus: the answer's Matrix error code, or empty
  int line = 0;         // the config kinds: counted from 1, 0 when no line is known

  explicit Error(std::string t) : text(std::move(t)) {}
  Error(Kind k, std::string t) : text(std::move(t)), kind(k) {}

  // The same cause, with a text that says more in front of it.
  Error Prefixed(std::string_view prefix) const {
    Error out = *this;
    out.text.insert(0, prefix);
    return out;
  }
};

// Whether the homeserver will not do this one request, whatever is tried next: an answer 4xx
// other than an unknown session (401), after which no request can succeed, and a rate limit
// (429), after which the same request can.
inline bool IsRefusal(const Error& err) {
  return err.kind == Error::Kind::kHttpStatus && err.status >= 400 && err.status <= 499 &&
         err.status != 401 && err.status != 429;
}

// Either a value or an Error, spelled like std::expected.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error err) : v_(std::move(err)) {}  // NOLINT(google-explicit-constructor)

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& operator*() & { return std::get<0>(v_); }
  const T& operator*() const& { return std::get<0>(v_); }
  T&& operator*() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  const Error& error() const { return std::get<1>(v_); }
  Error& error() { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error err) : err_(std::move(err)) {}  // NOLINT(google-explicit-constructor)

  bool has_value() const { return !err_.has_value(); }
  explicit operator bool() const { return has_value(); }
  const Error& error() const { return *err_; }
  Error& error() { return *err_; }

 private:
  std::optional<Error> err_;
};

}  // namespace error
