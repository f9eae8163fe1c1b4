#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "error/error.h"
#include "homeserver/answers.h"
#include "homeserver/limits.h"

namespace homeserver {

struct LoginRequest {
  std::string user;      // sent unchanged as the m.id.user identifier
  std::string password;  // left out when empty
};

// A Matrix client-server API (r0) client for one run: one connection reused for every request.
class Client {
 public:
  // Parses the homeserver address; sends nothing.
  static error::Result<Client> Create(std::string_view homeserverUrl, Limits limits = {});

  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;
  ~Client();

  // POST /login with a password; on success the client keeps the credentials.
  error::Result<LoginAnswer> Login(const LoginRequest& request);
  // PUT /rooms/{roomId}/send/{eventType}/{txnId} with contentJson as the body; the event ID.
  error::Result<std::string> SendMessageEvent(std::string_view roomId, std::string_view eventType,
                                              std::string_view contentJson);
  // POST /logout with the held token; on success the client forgets the token.
  error::Result<void> Logout();

 private:
  struct Impl;
  explicit Client(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace homeserver
