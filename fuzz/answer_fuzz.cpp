// The decoders of homeserver answers on arbitrary bodies: each gives a record or an error with
// text, never a crash; the contents of a history page are objects; the error object is only
// taken from an object with a non-empty errcode.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "matrix/answers.h"
#include "matrix/room_history.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto login = matrix::DecodeLoginAnswer(body);
  if (!login.has_value() && login.error().text.empty()) std::abort();
  auto send = matrix::DecodeSendAnswer(body);
  if (!send.has_value() && send.error().text.empty()) std::abort();
  auto empty = matrix::DecodeLogoutAnswer(body);
  if (!empty.has_value() && empty.error().text.empty()) std::abort();
  auto page = matrix::DecodeHistoryPage(body);
  if (!page.has_value() && page.error().text.empty()) std::abort();
  if (page.has_value()) {
    for (const auto& event : page->events) {
      if (event.contentJson.empty() || event.contentJson.front() != '{') std::abort();
    }
  }
  auto err = matrix::ReadMatrixError(body);
  if (err.has_value() && err->errcode.empty()) std::abort();
  return 0;
}
