// Placeholder: replaced when this module is built.
#include "homeserver/client.h"
namespace homeserver {
// Defined ahead of the constructor, the moves and the destructor below, because std::unique_ptr
// needs the complete type wherever it may delete an Impl.
struct Client::Impl {};
Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;
// Returns an error whatever the arguments, so a caller has to check the Result before it uses a
// Client.
error::Result<Client> Client::Create(std::string_view, std::string_view, std::string_view, Limits) {
  return error::Error("homeserver client not built yet");
}
error::Result<LoginAnswer> Client::Login(const LoginRequest&) { return error::Error("not built"); }
error::Result<std::string> Client::SendMessageEvent(std::string_view, std::string_view,
                                                    std::string_view) {
  return error::Error("not built");
}
}  // namespace homeserver
