#include "matrix/client.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/transport.h"

namespace matrix {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

// A decoder for the typed requests: the body when it is an object's text.
error::Result<std::string> Braced(std::string_view body) {
  if (!body.starts_with('{')) return error::Error("no object");
  return std::string(body);
}

// One scripted answer of the test server.
struct Reply {
  std::string bytes;   // written as they are
  bool close = false;  // close the connection after writing
};

// A reply that never comes: the server reads the request and stays silent.
Reply Silence() { return {}; }
// No reply either: the server closes the connection.
Reply Hangup() { return {"", true}; }

struct Received {
  int connection;    // which accepted connection carried the request, from 0
  std::string head;  // request line and headers, up to the blank line
  std::string body;

  std::string Header(std::string name) const {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t start = head.find("\r\n");
    while (start != std::string::npos && start + 2 < head.size()) {
      const size_t end = head.find("\r\n", start + 2);
      const std::string line = head.substr(start + 2, end - start - 2);
      std::string lower = line;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower.starts_with(name + ":")) {
        return line.substr(line.find_first_not_of(' ', name.size() + 1));
      }
      start = end;
    }
    return "<none>";
  }
  std::string RequestLine() const { return head.substr(0, head.find("\r\n")); }
};

// An HTTP/1.1 server on 127.0.0.1 that answers the requests it receives, on whichever
// connection, with the scripted replies in turn, and records them; "{port}" in a reply becomes
// the server's port. Requests beyond the script and Silence() get no answer. Runs on its own thread
// for at most 30 s; the destructor stops and joins it.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<Reply> replies) : replies_(std::move(replies)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1";
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
  }

  ~ScriptedServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (const Connection& c : connections_) close(c.fd);
    if (listener_ >= 0) close(listener_);
  }

  int port() const { return port_; }
  std::string Url(std::string_view host = "127.0.0.1") const {
    return "http://" + std::string(host) + ":" + std::to_string(port_);
  }

  std::vector<Received> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  struct Connection {
    int fd;
    std::string buffer;
    bool open = true;
  };

  // Takes one whole request off the front of buffer, if there is one.
  static bool TakeRequest(std::string& buffer, Received& out) {
    const size_t end = buffer.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    out.head = buffer.substr(0, end + 2);
    Received probe{0, out.head, ""};
    const std::string length = probe.Header("Content-Length");
    const size_t bodyLength = length == "<none>" ? 0 : std::stoul(length);
    if (buffer.size() < end + 4 + bodyLength) return false;
    out.body = buffer.substr(end + 4, bodyLength);
    buffer.erase(0, end + 4 + bodyLength);
    return true;
  }

  void Run() {
    size_t next = 0;
    for (int tick = 0; tick < 600 && !stop_; ++tick) {  // 50 ms each
      std::vector<pollfd> fds = {{listener_, POLLIN, 0}};
      for (const Connection& c : connections_) {
        fds.push_back({c.open ? c.fd : -1, POLLIN, 0});
      }
      if (poll(fds.data(), fds.size(), 50) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        const int fd = accept(listener_, nullptr, nullptr);
        if (fd >= 0) connections_.push_back({fd, "", true});
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        Connection& c = connections_[i - 1];
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char chunk[4096];
        const ssize_t n = recv(c.fd, chunk, sizeof(chunk), 0);
        if (n <= 0) {
          c.open = false;
          continue;
        }
        c.buffer.append(chunk, static_cast<size_t>(n));
        Received request;
        while (c.open && TakeRequest(c.buffer, request)) {
          request.connection = static_cast<int>(i - 1);
          {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.push_back(request);
          }
          if (next >= replies_.size()) continue;
          const Reply& reply = replies_[next++];
          std::string bytes = reply.bytes;
          if (const size_t at = bytes.find("{port}"); at != std::string::npos) {
            bytes.replace(at, 6, std::to_string(port_));
          }
          if (!bytes.empty() && send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {
            c.open = false;
          }
          if (reply.close) {
            shutdown(c.fd, SHUT_RDWR);
            c.open = false;
          }
        }
      }
    }
  }

  std::vector<Reply> replies_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::vector<Connection> connections_;  // only the server thread touches them while it runs
  std::mutex mutex_;
  std::vector<Received> received_;
};

Reply Http(int status, std::string_view reason, std::string_view body,
           std::string_view extraHeaders = "") {
  std::string bytes = "HTTP/1.1 " + std::to_string(status);
  if (!reason.empty()) bytes += " " + std::string(reason);
  bytes += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  bytes += extraHeaders;
  bytes += "\r\n";
  bytes += body;
  return {bytes};
}

Reply Json(std::string_view body) {
  return Http(200, "OK", body, "Content-Type: application/json\r\n");
}

Reply Redirect(int status, std::string_view location) {
  return Http(status, "Redirect", "", "Location: " + std::string(location) + "\r\n");
}

constexpr std::string_view kLoginPath = "/_matrix/client/r0/login";

http::Limits ShortLimits() {
  http::Limits limits;
  limits.connect = std::chrono::milliseconds(2000);
  limits.tls = std::chrono::milliseconds(300);
  limits.exchange = std::chrono::milliseconds(300);
  return limits;
}

TEST(ClientTest, LoginThenSendOnOneConnection) {
  ScriptedServer server({
      Json(R"({"access_token":"tok123","device_id":"DEV","user_id":"@bot:h","x":{}})"),
      Json(R"({"event_id":"$ev:h"})"),
  });
  auto client = Client::Create(server.Url() + "/base/");
  ASSERT_TRUE(client.has_value()) << client.error().text;

  auto login = client->Login({"@bot:h", "pa\"ss"});
  ASSERT_TRUE(login.has_value()) << login.error().text;
  EXPECT_EQ(login->accessToken, "tok123");
  EXPECT_EQ(login->deviceId, "DEV");
  EXPECT_EQ(login->userId, "@bot:h");

  const std::string content = R"({"msgtype":"m.text","body":"\u003cb\u003e"})";
  auto sent = client->SendMessageEvent("!room:h", "m.room.message", content);
  ASSERT_TRUE(sent.has_value()) << sent.error().text;
  EXPECT_EQ(*sent, "$ev:h");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const Received& first = requests[0];
  EXPECT_EQ(first.RequestLine(), "POST /base/_matrix/client/r0/login HTTP/1.1");
  EXPECT_EQ(first.body,
            R"({"type":"m.login.password","identifier":{"type":"m.id.user","user":"@bot:h"},)"
            R"("password":"pa\"ss"})");
  EXPECT_EQ(first.Header("Content-Type"), "application/json");
  EXPECT_EQ(first.Header("Content-Length"), std::to_string(first.body.size()));
  EXPECT_EQ(first.Header("Accept-Encoding"), "gzip");
  EXPECT_THAT(first.Header("User-Agent"), MatchesRegex("ravelmoor/[0-9]+\\.[0-9]+\\.[0-9]+"));
  EXPECT_EQ(first.Header("Authorization"), "<none>");
  EXPECT_EQ(first.Header("Cookie"), "<none>");
  EXPECT_EQ(first.Header("Expect"), "<none>");

  const Received& second = requests[1];
  EXPECT_THAT(second.RequestLine(),
              MatchesRegex("PUT /base/_matrix/client/r0/rooms/%21room:h/send/m.room.message/"
                           "ravelmoor_[0-9]{19}_1 HTTP/1.1"));
  EXPECT_EQ(second.body, content);
  EXPECT_EQ(second.Header("Authorization"), "Bearer tok123");
  EXPECT_EQ(second.connection, first.connection);
}

TEST(ClientTest, SendIsNotRepeatedAfterTheConnectionCloses) {
  ScriptedServer server({Json(R"({"access_token":"tok"})"), Hangup(), Json("{}")});
  auto client = Client::Create(server.Url());
  ASSERT_TRUE(client.has_value());
  ASSERT_TRUE(client->Login({"bot", "pw"}).has_value());
  auto sent = client->SendMessageEvent("!r:h", "m.room.message", "{}");
  ASSERT_FALSE(sent.has_value());
  EXPECT_THAT(sent.error().text,
              MatchesRegex("request error: Put \"http://127\\.0\\.0\\.1:[0-9]+/_matrix/client/r0/"
                           "rooms/%21r:h/send/m\\.room\\.message/ravelmoor_[0-9]+_1\": "
                           "Empty reply from server"));
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST(ClientTest, LogoutSendsTheTokenThenForgetsIt) {
  ScriptedServer server(
      {Json(R"({"access_token":"tok"})"), Json("{}"), Json(R"({"event_id":"$e"})")});
  auto client = Client::Create(server.Url());
  ASSERT_TRUE(client.has_value());
  ASSERT_TRUE(client->Login({"bot", "pw"}).has_value());
  auto done = client->Logout();
  ASSERT_TRUE(done.has_value()) << done.error().text;
  ASSERT_TRUE(client->SendMessageEvent("!r:h", "m.room.message", "{}").has_value());
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].RequestLine(), "POST /_matrix/client/r0/logout HTTP/1.1");
  EXPECT_EQ(requests[1].body, "{}");
  EXPECT_EQ(requests[1].Header("Authorization"), "Bearer tok");
  EXPECT_EQ(requests[2].Header("Authorization"), "<none>");
}

TEST(ClientTest, LoginBodyLeavesOutEmptySettings) {
  ScriptedServer server({Json(R"({"access_token":"tok"})")});
  auto client = Client::Create(server.Url());
  ASSERT_TRUE(client.has_value());
  ASSERT_TRUE(client->Login({"", ""}).has_value());
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, R"({"type":"m.login.password","identifier":{"type":"m.id.user"}})");
}

// A configured token in place of a login: the check's requests and the send carry it, and
// nothing is sent to /login.
TEST(ClientTest, AccessTokenFromTheConfigurationGoesWithEveryRequest) {
  ScriptedServer server(
      {Json(R"({"user_id":"@bot:h","device_id":"DEV"})"), Json(R"({"event_id":"$e"})")});
  auto client = Client::Create(server.Url());
  ASSERT_TRUE(client.has_value());
  client->UseAccessToken(*config::AccessToken::Check("syt_Ym90_tok"));
  auto me = client->Whoami();
  ASSERT_TRUE(me.has_value()) << me.error().text;
  EXPECT_EQ(me->deviceId, "DEV");
  ASSERT_TRUE(client->SendMessageEvent("!r:h", "m.room.message", "{}").has_value());
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].RequestLine(), "GET /_matrix/client/r0/account/whoami HTTP/1.1");
  EXPECT_EQ(requests[0].body, "");
  for (const auto& r : requests) EXPECT_EQ(r.Header("Authorization"), "Bearer syt_Ym90_tok");
}

TEST(ClientTest, LoginNamesTheDeviceOnlyWhenAsked) {
  ScriptedServer server(
      {Json(R"({"flows":[{"type":"m.login.password"}]})"), Json(R"({"access_token":"tok"})")});
  auto client = Client::Create(server.Url());
  ASSERT_TRUE(client.has_value());
  auto flows = client->Get({{"login"}}, Braced);
  ASSERT_TRUE(flows.has_value()) << flows.error().text;
  EXPECT_EQ(*flows, R"({"flows":[{"type":"m.login.password"}]})");
  ASSERT_TRUE(client->Login({"bot", "pw"}, "ravelmoor").has_value());
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].RequestLine(), "GET /_matrix/client/r0/login HTTP/1.1");
  EXPECT_EQ(requests[0].Header("Authorization"), "<none>");
  EXPECT_EQ(requests[1].body,
            R"({"type":"m.login.password","identifier":{"type":"m.id.user","user":"bot"},)"
            R"("password":"pw","initial_device_display_name":"ravelmoor"})");
}

// What each answer to a login makes of it, through the whole request path.
TEST(ClientTest, JudgesTheAnswer) {
  std::ifstream gz(TESTDATA_DIR "/login_answer.json.gz", std::ios::binary);
  const std::string gzipped((std::istreambuf_iterator<char>(gz)), {});
  ASSERT_FALSE(gzipped.empty());
  struct Case {
    const char* name;
    Reply reply;
    std::string want;  // "ok <token>" or the error text
  };
  const std::string failed = "failed to POST /_matrix/client/r0/login: ";
  const Case cases[] = {
      {"gzip answer", Http(200, "OK", gzipped, "Content-Encoding: gzip\r\n"), "ok tok"},
      {"refused", Http(403, "Forbidden", R"({"errcode":"M_FORBIDDEN","error":"Invalid password"})"),
       failed + "M_FORBIDDEN (HTTP 403): Invalid password"},
      {"proxy page", Http(502, "Bad Gateway", "<html>502</html>", "Content-Type: text/html\r\n"),
       failed + "502 Bad Gateway"},
      {"no reason phrase", Http(503, "", ""), failed + "503 Service Unavailable"},
      {"own reason phrase", Http(599, "Custom Thing", ""), failed + "599 Custom Thing"},
      {"rate limited", Http(429, "Too Many Requests", R"({"errcode":"M_LIMIT_EXCEEDED"})"),
       failed + "M_LIMIT_EXCEEDED (HTTP 429): "},
      {"redirect without location", Http(302, "Found", ""), failed + "302 Found"},
      {"empty 2xx", Http(200, "OK", ""),
       "failed to unmarshal response body: unexpected end of JSON input"},
      {"null 2xx", Json("null"), "failed to unmarshal response body: login answer is null"},
      {"wrong type", Json(R"({"user_id":false})"),
       "failed to unmarshal response body: json: cannot unmarshal bool into LoginAnswer.user_id "
       "of type string"},
  };
  for (const auto& c : cases) {
    ScriptedServer server({c.reply});
    auto client = Client::Create(server.Url());
    ASSERT_TRUE(client.has_value());
    auto login = client->Login({"bot", "pw"});
    EXPECT_EQ(login ? "ok " + login->accessToken : login.error().text, c.want) << c.name;
    EXPECT_EQ(server.Requests().size(), 1u) << c.name << ": exactly one attempt";
  }
}

// The bound holds for the decoded body of every answer, whatever its status; one byte less
// passes.
TEST(ClientTest, AnswerBodyBound) {
  std::ifstream gz(TESTDATA_DIR "/login_answer.json.gz", std::ios::binary);
  const std::string gzipped((std::istreambuf_iterator<char>(gz)), {});
  const std::string token = R"({"access_token":"tok"})";  // 22 bytes
  struct Case {
    const char* name;
    size_t bound;
    Reply reply;
    std::string want;
  };
  const std::string tooLarge = "failed to read response body: answer larger than ";
  const Case cases[] = {
      {"at the bound", 22, Json(token), "ok tok"},
      {"one byte over", 21, Json(token), tooLarge + "21 bytes"},
      {"gzip inflates past it", 30, Http(200, "OK", gzipped, "Content-Encoding: gzip\r\n"),
       tooLarge + "30 bytes"},
      {"error answer", 8, Http(403, "Forbidden", R"({"errcode":"M_FORBIDDEN"})"),
       tooLarge + "8 bytes"},
      {"redirect body", 8, Http(307, "Moved", std::string(9, 'x'), "Location: /elsewhere\r\n"),
       tooLarge + "8 bytes"},
  };
  for (const auto& c : cases) {
    ScriptedServer server({c.reply, Json(token)});
    http::Limits limits;
    limits.maxAnswerBody = c.bound;
    auto client = Client::Create(server.Url(), limits);
    ASSERT_TRUE(client.has_value());
    auto login = client->Login({"bot", "pw"});
    EXPECT_EQ(login ? "ok " + login->accessToken : login.error().text, c.want) << c.name;
    // The kind tells a reader that can ask for less (the room's history) to do so.
    if (!login) {
      EXPECT_EQ(login.error().kind, error::Error::Kind::kAnswerTooLarge) << c.name;
    }
    EXPECT_EQ(server.Requests().size(), 1u) << c.name;
  }
}

TEST(ClientTest, UserInformationGivesBasicOnlyWithoutToken) {
  ScriptedServer server({Json(R"({"access_token":"tok"})"), Json(R"({"event_id":"$e"})")});
  auto client = Client::Create("http://bot:p%40ss@127.0.0.1:" + std::to_string(server.port()));
  ASSERT_TRUE(client.has_value());
  ASSERT_TRUE(client->Login({"bot", "pw"}).has_value());
  ASSERT_TRUE(client->SendMessageEvent("!r:h", "m.room.message", "{}").has_value());
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Header("Authorization"), "Basic Ym90OnBAc3M=");  // bot:p@ss
  EXPECT_EQ(requests[1].Header("Authorization"), "Bearer tok");
}

TEST(ClientTest, TransportErrorsWithoutNetwork) {
  struct Case {
    const char* address;
    const char* want;
  };
  const Case cases[] = {
      {"", R"(request error: Post "https:///_matrix/client/r0/login": request URL has no host)"},
      {"matrix.example.org:8448",
       R"(request error: Post "matrix.example.org:8448": unsupported URL scheme "matrix.example.org")"},
      {"ftp://h",
       R"(request error: Post "ftp://h/_matrix/client/r0/login": unsupported URL scheme "ftp")"},
      // A password that the parser took for a port and a path, or for a port and a query.
      {"ftp://bot:1234/Pass@h",
       R"(request error: Post "ftp://bot:***@h/_matrix/client/r0/login": unsupported URL scheme "ftp")"},
      {"ftp://bot:12?ss@h", R"(request error: Post "ftp://bot:***": unsupported URL scheme "ftp")"},
      {"ftp://bot:12#ss@h", R"(request error: Post "ftp://bot:***": unsupported URL scheme "ftp")"},
  };
  for (const auto& c : cases) {
    auto client = Client::Create(c.address);
    ASSERT_TRUE(client.has_value()) << c.address;
    auto login = client->Login({"bot", "pw"});
    ASSERT_FALSE(login.has_value());
    EXPECT_EQ(login.error().text, c.want);
  }
}

TEST(ClientTest, TransportErrorHidesSecrets) {
  // Nothing listens on port 1 of the loopback address.
  auto client = Client::Create("http://bot:urlsecret@127.0.0.1:1");
  ASSERT_TRUE(client.has_value());
  auto login = client->Login({"bot", "loginsecret"});
  ASSERT_FALSE(login.has_value());
  EXPECT_THAT(
      login.error().text,
      StartsWith(R"(request error: Post "http://bot:***@127.0.0.1:1/_matrix/client/r0/login": )"));
  EXPECT_THAT(login.error().text, Not(HasSubstr("secret")));
}

// "127.0.0.1:PORT/Pass@h" reads as host, port and path; by the masking rule "PORT/Pass" is a
// password, and neither the URL nor the path of a refused request shows it.
TEST(ClientTest, PasswordParsedAsPortAndPathIsHidden) {
  ScriptedServer server({Http(403, "Forbidden", R"({"errcode":"M_FORBIDDEN","error":"no"})")});
  auto client = Client::Create(server.Url() + "/Pass@h");
  ASSERT_TRUE(client.has_value());
  auto login = client->Login({"bot", "pw"});
  ASSERT_FALSE(login.has_value());
  EXPECT_EQ(login.error().text,
            "failed to POST /***/_matrix/client/r0/login: M_FORBIDDEN (HTTP 403): no");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].RequestLine(), "POST /Pass@h/_matrix/client/r0/login HTTP/1.1");
}

TEST(ClientTimeLimitTest, NoHeadersInTime) {
  ScriptedServer server({Silence()});
  auto client = Client::Create(server.Url(), ShortLimits());
  ASSERT_TRUE(client.has_value());
  auto login = client->Login({"bot", "pw"});
  ASSERT_FALSE(login.has_value());
  EXPECT_EQ(login.error().text,
            "request error: Post \"" + server.Url() + std::string(kLoginPath) +
                "\": client time-out of 300 ms exceeded while awaiting headers");
}

TEST(ClientTimeLimitTest, BodyStalls) {
  ScriptedServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"access_"}});
  auto client = Client::Create(server.Url(), ShortLimits());
  ASSERT_TRUE(client.has_value());
  auto login = client->Login({"bot", "pw"});
  ASSERT_FALSE(login.has_value());
  EXPECT_EQ(login.error().text,
            "failed to read response body: client time-out of 300 ms exceeded while reading the "
            "body");
}

TEST(ClientTimeLimitTest, TlsHandshakeStalls) {
  ScriptedServer server({});  // takes the connection, never answers the handshake
  http::Limits limits = ShortLimits();
  limits.tls = std::chrono::milliseconds(200);
  limits.exchange = std::chrono::milliseconds(5000);
  const std::string url = "https://127.0.0.1:" + std::to_string(server.port());
  auto client = Client::Create(url, limits);
  ASSERT_TRUE(client.has_value());
  auto login = client->Login({"bot", "pw"});
  ASSERT_FALSE(login.has_value());
  EXPECT_EQ(login.error().text, "request error: Post \"" + url + std::string(kLoginPath) +
                                    "\": TLS handshake not completed within 200 ms");
}

// A listener whose accept queue is full: the kernel drops further connection attempts, so a
// connect neither succeeds nor fails.
class FullListener {
 public:
  FullListener() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        listen(listener_, 0) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1";
      return;
    }
    port_ = ntohs(addr.sin_port);
    for (int i = 0; i < 3; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      // Non-blocking: the connection waits in the listener's queue whatever connect says.
      (void)connect(fd, reinterpret_cast<sockaddr*>(&addr), len);
      fillers_.push_back(fd);
    }
    usleep(50'000);
  }
  ~FullListener() {
    for (const int fd : fillers_) close(fd);
    if (listener_ >= 0) close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

TEST(ClientTimeLimitTest, ConnectStalls) {
  FullListener listener;
  http::Limits limits = ShortLimits();
  limits.connect = std::chrono::milliseconds(200);
  limits.exchange = std::chrono::milliseconds(5000);
  const std::string url = "http://127.0.0.1:" + std::to_string(listener.port());
  auto client = Client::Create(url, limits);
  ASSERT_TRUE(client.has_value());
  auto login = client->Login({"bot", "pw"});
  ASSERT_FALSE(login.has_value());
  EXPECT_EQ(login.error().text, "request error: Post \"" + url + std::string(kLoginPath) +
                                    "\": TCP connection not established within 200 ms");
}

TEST(ClientRedirectTest, MethodBodyAndAuthorization) {
  ScriptedServer server({
      Json(R"({"access_token":"tok"})"),
      Redirect(308, "/r2?x=1#frag"),
      Redirect(307, "r3"),
      Redirect(303, "http://localhost:{port}/r4"),  // another host name: the token stays behind
      Redirect(302, "http://127.0.0.1:{port}/r5"),  // and does not come back
      Json(R"({"event_id":"$x"})"),
  });
  auto client = Client::Create(server.Url());
  ASSERT_TRUE(client.has_value());
  ASSERT_TRUE(client->Login({"bot", "pw"}).has_value());
  auto sent = client->SendMessageEvent("!r:h", "m.room.message", R"({"a":1})");
  ASSERT_TRUE(sent.has_value()) << sent.error().text;
  EXPECT_EQ(*sent, "$x");

  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 6u);
  requests.erase(requests.begin());  // the login
  struct Want {
    std::string line, body, contentType, authorization;
  };
  const Want want[] = {
      {"", R"({"a":1})", "application/json", "Bearer tok"},
      {"PUT /r2?x=1 HTTP/1.1", R"({"a":1})", "application/json", "Bearer tok"},
      {"PUT /r3 HTTP/1.1", R"({"a":1})", "application/json", "Bearer tok"},
      {"GET /r4 HTTP/1.1", "", "<none>", "<none>"},
      {"GET /r5 HTTP/1.1", "", "<none>", "<none>"},
  };
  for (size_t i = 0; i < requests.size(); ++i) {
    if (!want[i].line.empty()) {
      EXPECT_EQ(requests[i].RequestLine(), want[i].line) << i;
    }
    EXPECT_EQ(requests[i].body, want[i].body) << i;
    EXPECT_EQ(requests[i].Header("Content-Type"), want[i].contentType) << i;
    EXPECT_EQ(requests[i].Header("Authorization"), want[i].authorization) << i;
  }
  EXPECT_EQ(requests[3].Header("Host"), "localhost:" + std::to_string(server.port()));
}

TEST(ClientRedirectTest, AtMostTenInARow) {
  for (const int redirects : {10, 11}) {
    std::vector<Reply> script(redirects, Redirect(302, "/loop"));
    script.push_back(Json(R"({"access_token":"t"})"));
    ScriptedServer server(script);
    auto client = Client::Create(server.Url());
    ASSERT_TRUE(client.has_value());
    auto login = client->Login({"bot", "pw"});
    if (redirects == 10) {
      ASSERT_TRUE(login.has_value()) << login.error().text;
      EXPECT_EQ(server.Requests().size(), 11u);
    } else {
      ASSERT_FALSE(login.has_value());
      EXPECT_EQ(login.error().text,
                "request error: Post \"" + server.Url() + "/loop\": stopped after 10 redirects");
      EXPECT_EQ(server.Requests().size(), 11u);
    }
  }
}

// The check's requests through the typed GET and POST: GETs without a body, a path outside r0,
// the redirects followed, a refused request with its status and errcode, and the decoder's
// error behind the run's prefix.
TEST(ClientCheckTest, GetsAndPostsOfTheCheck) {
  ScriptedServer server({
      Redirect(301, "http://localhost:{port}/new/_matrix/client/versions"),
      Json(R"({"versions":["r0.6.1"]})"),
      Json(R"({"access_token":"tok"})"),
      Http(404, "Not Found", R"({"errcode":"M_NOT_FOUND","error":"Event not found."})"),
      Http(403, "Forbidden", "nothing here"),
      Json(R"({"algorithm":"m.megolm.v1.aes-sha2"})"),
      Json("[]"),
      Json("{}"),
  });
  auto client = Client::Create(server.Url() + "/old");
  ASSERT_TRUE(client.has_value());
  auto versions = client->Get({{"versions"}, {}, true}, Braced);
  ASSERT_TRUE(versions.has_value()) << versions.error().text;
  EXPECT_EQ(*versions, R"({"versions":["r0.6.1"]})");
  ASSERT_EQ(client->LastRedirects().size(), 1u);
  const http::FollowedRedirect& redirect = client->LastRedirects()[0];
  EXPECT_EQ(redirect.status, 301);
  EXPECT_EQ(redirect.from.String(), server.Url() + "/old/_matrix/client/versions");
  EXPECT_EQ(redirect.method, "GET");
  EXPECT_EQ(redirect.to.String(),
            "http://localhost:" + std::to_string(server.port()) + "/new/_matrix/client/versions");

  ASSERT_TRUE(client->Login({"bot", "pw"}).has_value());
  EXPECT_TRUE(client->LastRedirects().empty());
  const Client::Endpoint state = {{"rooms", "!r:h", "state", "m.room.encryption"}};
  auto missing = client->Get(state, Braced);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, error::Error::Kind::kHttpStatus);
  EXPECT_EQ(missing.error().status, 404);
  EXPECT_EQ(missing.error().errcode, "M_NOT_FOUND");
  auto refused = client->Get(state, Braced);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(
      refused.error().text,
      "failed to GET /old/_matrix/client/r0/rooms/!r:h/state/m.room.encryption: 403 Forbidden");
  EXPECT_EQ(refused.error().errcode, "");
  auto present = client->Get(state, Braced);
  ASSERT_TRUE(present.has_value()) << present.error().text;
  EXPECT_EQ(*present, R"({"algorithm":"m.megolm.v1.aes-sha2"})");
  auto undecoded = client->Get({{"joined_rooms"}}, Braced);
  ASSERT_FALSE(undecoded.has_value());
  EXPECT_EQ(undecoded.error().kind, error::Error::Kind::kAnswerDecoding);
  EXPECT_EQ(undecoded.error().text, "failed to unmarshal response body: no object");
  ASSERT_TRUE(client->Post({{"rooms", "!r:h", "join"}}, "{}", Braced).has_value());

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 8u);
  for (const size_t i : {0, 1, 3, 6}) {
    EXPECT_EQ(requests[i].body, "") << i;
    EXPECT_EQ(requests[i].Header("Content-Type"), "<none>") << i;
    EXPECT_EQ(requests[i].Header("Content-Length"), "<none>") << i;
  }
  EXPECT_EQ(requests[0].RequestLine(), "GET /old/_matrix/client/versions HTTP/1.1");
  EXPECT_EQ(requests[3].RequestLine(),
            "GET /old/_matrix/client/r0/rooms/%21r:h/state/m.room.encryption HTTP/1.1");
  EXPECT_EQ(requests[3].Header("Authorization"), "Bearer tok");
  EXPECT_EQ(requests[6].RequestLine(), "GET /old/_matrix/client/r0/joined_rooms HTTP/1.1");
  EXPECT_EQ(requests[7].RequestLine(), "POST /old/_matrix/client/r0/rooms/%21r:h/join HTTP/1.1");
  EXPECT_EQ(requests[7].body, "{}");
}

TEST(ClientCheckTest, GetFailureNamesTheMethod) {
  auto client = Client::Create("http://127.0.0.1:1");
  ASSERT_TRUE(client.has_value());
  auto versions = client->Get({{"versions"}, {}, true}, Braced);
  ASSERT_FALSE(versions.has_value());
  EXPECT_THAT(versions.error().text,
              StartsWith("request error: Get \"http://127.0.0.1:1/_matrix/client/versions\": "));
}

TEST(AuthorizationMayFollowTest, SameHostAndPortOrSubdomain) {
  struct Case {
    const char* from;
    const char* to;
    bool want;
  };
  const Case cases[] = {
      {"https://h.org/a", "https://h.org/b", true},
      {"https://h.org/a", "https://H.ORG:443/b", true},
      {"https://h.org/a", "https://m.h.org/b", true},
      {"https://h.org:8448/a", "https://m.h.org:8448/b", true},
      {"https://h.org/a", "https://m.h.org:8448/b", false},
      {"https://h.org/a", "https://other.org/b", false},
      {"https://h.org/a", "https://xh.org/b", false},
      {"https://m.h.org/a", "https://h.org/b", false},
      {"https://h.org/a", "https://h.org:8448/b", false},
      {"https://h.org:8080/a", "http://h.org:8080/b", false},
      {"http://h.org:8080/a", "https://h.org:8080/b", true},
      {"http://127.0.0.1:80/a", "http://127.0.0.1/b", true},
      {"http://0.1/a", "http://1.0.1/b", false},
  };
  for (const auto& c : cases) {
    auto from = http::ParseUri(c.from);
    auto to = http::ParseUri(c.to);
    ASSERT_TRUE(from.has_value() && to.has_value());
    EXPECT_EQ(http::AuthorizationMayFollow(*from, *to), c.want) << c.from << " -> " << c.to;
  }
}

TEST(TransportTest, ProxyFromUpperCaseVariable) {
  ScriptedServer proxy({Json("{}")});
  const auto env = [&](const char* name) {
    return std::string(name) == "HTTP_PROXY" ? proxy.Url() : std::string();
  };
  http::Transport transport(http::Limits{}, "ua", env);
  auto target = http::ParseUri("http://matrix.invalid:8008/_matrix/client/r0/login");
  ASSERT_TRUE(target.has_value());
  auto answer = transport.Exchange({"POST", *target, "{}", ""});
  ASSERT_TRUE(answer.has_value()) << answer.error().text;
  EXPECT_EQ(answer->statusText, "200 OK");
  const auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].RequestLine(),
            "POST http://matrix.invalid:8008/_matrix/client/r0/login HTTP/1.1");
}

TEST(TransportTest, LoopbackIsNeverProxied) {
  ScriptedServer server({Json("{}")});
  const auto env = [](const char* name) {
    return std::string(name) == "HTTP_PROXY" ? std::string("http://127.0.0.1:1") : std::string();
  };
  http::Transport transport(http::Limits{}, "ua", env);
  auto target = http::ParseUri(server.Url() + "/x");
  ASSERT_TRUE(target.has_value());
  auto answer = transport.Exchange({"POST", *target, "{}", ""});
  ASSERT_TRUE(answer.has_value()) << answer.error().text;
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].RequestLine(), "POST /x HTTP/1.1");
}

// Neither the token nor a password in the address shows in any error text.
TEST(ClientTest, ErrorTextsHoldNoSecrets) {
  const std::vector<Reply> replies = {
      Http(401, "Unauthorized", R"({"errcode":"M_UNKNOWN_TOKEN","error":"Unknown token"})"),
      Http(502, "Bad Gateway", "tok-SECRET"),
      Silence(),
      {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{"},
      Redirect(307, "http://user:pass-SECRET@localhost:{port}/elsewhere"),
      // A server or a proxy that echoes the token in its text.
      Http(403, "Forbidden", R"({"errcode":"M_FORBIDDEN","error":"tok-SECRET is not welcome"})"),
      Http(502, "tok-SECRET", "tok-SECRET"),
  };
  for (const Reply& reply : replies) {
    ScriptedServer server({Json(R"({"access_token":"tok-SECRET"})"), reply, Silence()});
    auto client = Client::Create("http://bot:url-SECRET@127.0.0.1:" + std::to_string(server.port()),
                                 ShortLimits());
    ASSERT_TRUE(client.has_value());
    ASSERT_TRUE(client->Login({"bot", "pw"}).has_value());
    auto sent = client->SendMessageEvent("!r:h", "m.room.message", "{}");
    ASSERT_FALSE(sent.has_value());
    EXPECT_THAT(sent.error().text, Not(HasSubstr("SECRET"))) << sent.error().text;
  }
}

// A server without r0: the answers on r0 that send the request once more on v3, and those that
// stand as the request's failure.
TEST(ClientVersionTest, FallsBackToV3OnlyWhenThePathIsUnknown) {
  const std::string_view kUnrecognized = R"({"errcode":"M_UNRECOGNIZED","error":"Unrecognized"})";
  struct Case {
    const char* name;
    Reply onR0;
    bool fallsBack;
    std::string_view failure;  // the login's error text when it stays on r0
  };
  const Case cases[] = {
      {"404 M_UNRECOGNIZED", Http(404, "Not Found", kUnrecognized), true, ""},
      {"405 M_UNRECOGNIZED", Http(405, "Method Not Allowed", kUnrecognized), true, ""},
      {"404 without a Matrix error", Http(404, "Not Found", "<html>no such page</html>"), true, ""},
      {"404 with an empty object", Http(404, "Not Found", "{}"), true, ""},
      {"404 M_NOT_FOUND", Http(404, "Not Found", R"({"errcode":"M_NOT_FOUND","error":"gone"})"),
       false, "failed to POST /_matrix/client/r0/login: M_NOT_FOUND (HTTP 404): gone"},
      {"405 without a Matrix error", Http(405, "Method Not Allowed", ""), false,
       "failed to POST /_matrix/client/r0/login: 405 Method Not Allowed"},
      {"400 M_UNRECOGNIZED", Http(400, "Bad Request", kUnrecognized), false,
       "failed to POST /_matrix/client/r0/login: M_UNRECOGNIZED (HTTP 400): Unrecognized"},
      {"403 M_UNRECOGNIZED", Http(403, "Forbidden", kUnrecognized), false,
       "failed to POST /_matrix/client/r0/login: M_UNRECOGNIZED (HTTP 403): Unrecognized"},
  };
  for (const Case& c : cases) {
    ScriptedServer server(
        {c.onR0, Json(R"({"access_token":"tok"})"), Json(R"({"event_id":"$e"})")});
    auto client = Client::Create(server.Url());
    ASSERT_TRUE(client.has_value());
    auto login = client->Login({"bot", "pw"});
    const auto requests = server.Requests();
    if (!c.fallsBack) {
      ASSERT_FALSE(login.has_value()) << c.name;
      EXPECT_EQ(login.error().text, c.failure) << c.name;
      EXPECT_EQ(client->VersionPath(), "r0") << c.name;
      EXPECT_EQ(requests.size(), 1u) << c.name;
      continue;
    }
    ASSERT_TRUE(login.has_value()) << c.name << ": " << login.error().text;
    EXPECT_EQ(client->VersionPath(), "v3") << c.name;
    ASSERT_TRUE(client->SendMessageEvent("!r:h", kMessageEventType, "{}").has_value()) << c.name;
    const auto all = server.Requests();
    ASSERT_EQ(all.size(), 3u) << c.name;
    EXPECT_EQ(all[0].RequestLine(), "POST /_matrix/client/r0/login HTTP/1.1") << c.name;
    EXPECT_EQ(all[1].RequestLine(), "POST /_matrix/client/v3/login HTTP/1.1") << c.name;
    EXPECT_EQ(all[1].body, all[0].body) << c.name;
    EXPECT_THAT(all[2].RequestLine(),
                StartsWith("PUT /_matrix/client/v3/rooms/%21r:h/send/m.room.message/"))
        << c.name;
  }
}

// Once on v3 the client stays there: a failure names the v3 path and is not sent again, and
// a request outside the version paths never falls back.
TEST(ClientVersionTest, FailuresAfterTheFallbackNameV3) {
  const std::string_view kUnrecognized = R"({"errcode":"M_UNRECOGNIZED","error":"Unrecognized"})";
  ScriptedServer server({
      Http(404, "Not Found", "nothing"),
      Http(404, "Not Found", kUnrecognized),
      Http(404, "Not Found", "nothing"),
      Http(404, "Not Found", kUnrecognized),
  });
  auto client = Client::Create(server.Url());
  ASSERT_TRUE(client.has_value());
  auto versions = client->Get({{"versions"}, {}, true}, Braced);
  ASSERT_FALSE(versions.has_value());
  EXPECT_EQ(versions.error().text, "failed to GET /_matrix/client/versions: 404 Not Found");
  EXPECT_EQ(client->VersionPath(), "r0");
  auto login = client->Login({"bot", "pw"});
  ASSERT_FALSE(login.has_value());
  EXPECT_EQ(login.error().text, "failed to POST /_matrix/client/v3/login: 404 Not Found");
  auto me = client->Whoami();
  ASSERT_FALSE(me.has_value());
  EXPECT_EQ(me.error().text,
            "failed to GET /_matrix/client/v3/account/whoami: M_UNRECOGNIZED (HTTP 404): "
            "Unrecognized");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1].RequestLine(), "POST /_matrix/client/r0/login HTTP/1.1");
  EXPECT_EQ(requests[2].RequestLine(), "POST /_matrix/client/v3/login HTTP/1.1");
  EXPECT_EQ(requests[3].RequestLine(), "GET /_matrix/client/v3/account/whoami HTTP/1.1");
}

// A redirect whose target holds the token, plain or percent-encoded, shows it masked in the
// error of the request that followed it.
TEST(ClientTest, TokenInARedirectTargetIsMasked) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/x?t=tok%2BSECRET", "/x?t=***\""},
      {"/tok+SECRET/x", "/***/x\""},
  };
  for (const auto& [path, shown] : cases) {
    ScriptedServer server({Json(R"({"access_token":"tok+SECRET"})"),
                           Redirect(307, "http://localhost:{port}" + std::string(path)),
                           Silence()});
    auto client = Client::Create(server.Url(), ShortLimits());
    ASSERT_TRUE(client.has_value());
    ASSERT_TRUE(client->Login({"bot", "pw"}).has_value());
    auto sent = client->SendMessageEvent("!r:h", kMessageEventType, "{}");
    ASSERT_FALSE(sent.has_value());
    EXPECT_EQ(sent.error().text, "request error: Put \"http://localhost:" +
                                     std::to_string(server.port()) + std::string(shown) +
                                     ": client time-out of 300 ms exceeded while awaiting headers");
  }
}

}  // namespace
}  // namespace matrix
