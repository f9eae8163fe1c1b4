// The decoders of homeserver answers on arbitrary bodies: each gives a record or an error with
// text, never a crash; the contents of a history page are objects; the error object is only
// taken from an object with a non-empty errcode.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "homeserver/answers.h"
#include "homeserver/room_history.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto login = homeserver::DecodeLoginAnswer(body);
  if (!login.has_value() && login.error().text.empty()) std::abort();
  auto send = homeserver::DecodeSendAnswer(body);
  if (!send.has_value() && send.error().text.empty()) std::abort();
  auto empty = homeserver::DecodeLogoutAnswer(body);
  if (!empty.has_value() && empty.error().text.empty()) std::abort();
  auto page = homeserver::DecodeHistoryPage(body);
  if (!page.has_value() && page.error().text.empty()) std::abort();
  if (page.has_value()) {
    for (const auto& event : page->events) {
      if (event.contentJson.empty() || event.contentJson.front() != '{') std::abort();
    }
  }
  auto err = homeserver::ReadMatrixError(body);
  if (err.has_value() && err->errcode.empty()) std::abort();
  return 0;
}
