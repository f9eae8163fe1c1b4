#include "http/hop.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "http/http_status.h"
#include "http/wire.h"

namespace http {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

void InitCurlOnce() {
  static const CURLcode kInit = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)kInit;  // a failure shows as a failing curl_easy_init
}

long Seconds(milliseconds limit) {  // NOLINT(google-runtime-int): libcurl takes long
  return std::max<long>(1, static_cast<long>((limit.count() + 999) / 1000));  // NOLINT
}

// What one hop of an exchange has seen so far; written by libcurl's callbacks.
struct HopProgress {
  bool connected = false;  // connect and TLS handshake done (or a connection reused)
  // libcurl sends a request again, on a new connection, when a reused connection ends before
  // any byte of the answer. We send each request once: the second start is refused, and this
  // holds what ended the first attempt.
  std::optional<std::string> repeatRefused;
  const char* errorBuffer = nullptr;  // libcurl's message of the hop so far
  int status = 0;
  std::string reason;
  std::string location;
  std::string retryAfter;    // the Retry-After header of the answer
  bool headersDone = false;  // the header block of a final (non-1xx) answer has ended
  bool keepBody = false;     // ... and the answer is not a redirect we follow
  std::string body;
  size_t bodyBytes = 0;  // of the final answer, decoded, kept or not
  size_t maxBody = 0;    // the bound of bodyBytes
  bool bodyTooLarge = false;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* progress = static_cast<HopProgress*>(user);
  const size_t total = size * count;
  std::string_view line(data, total);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (auto statusLine = ReadStatusLine(line)) {  // a new header block
    progress->status = statusLine->status;
    progress->reason = std::move(statusLine->reason);
    progress->location.clear();
    progress->retryAfter.clear();
    progress->headersDone = false;
    progress->keepBody = false;
  } else if (line.empty()) {
    if (progress->status >= 200 && !progress->headersDone) {
      progress->headersDone = true;
      progress->keepBody = !(IsRedirect(progress->status) && !progress->location.empty());
    }
  } else if (!progress->headersDone) {
    if (auto location = ReadLocation(line)) progress->location = std::move(*location);
    if (auto retry = ReadHeader(line, "retry-after")) progress->retryAfter = std::move(*retry);
  }
  return total;
}

// Receives the body as libcurl decodes it, a piece at a time, so that no more than the bound is
// ever held: the piece that passes it ends the transfer.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* progress = static_cast<HopProgress*>(user);
  const size_t total = size * count;
  if (total > progress->maxBody - progress->bodyBytes) {
    progress->bodyTooLarge = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  progress->bodyBytes += total;
  try {
    if (progress->keepBody) progress->body.append(data, total);
  } catch (...) {
    return 0;  // out of memory: libcurl ends the transfer with a write error
  }
  return total;
}

curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  const curl_socket_t fd = socket(address->family, address->socktype, address->protocol);
  if (fd == CURL_SOCKET_BAD) return fd;
  try {
    static_cast<std::vector<curl_socket_t>*>(user)->push_back(fd);
  } catch (...) {
    close(fd);
    return CURL_SOCKET_BAD;
  }
  return fd;
}

int OnCloseSocket(void* user, curl_socket_t fd) {
  auto* sockets = static_cast<std::vector<curl_socket_t>*>(user);
  sockets->erase(std::remove(sockets->begin(), sockets->end(), fd), sockets->end());
  return close(fd);
}

// Whether one of the sockets has its TCP connection established: getpeername() fails with
// ENOTCONN while a non-blocking connect is still under way.
bool AnyConnected(const std::vector<curl_socket_t>& sockets) {
  return std::any_of(sockets.begin(), sockets.end(), [](curl_socket_t fd) {
    sockaddr_storage peer{};
    socklen_t length = sizeof(peer);
    return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
  });
}

// Runs when a connection is ready for the request. libcurl repeats a request on a fresh
// connection when a reused one dies before any answer byte; a second call within one hop is
// that repetition, and it is stopped: every request goes out exactly once.
int OnConnected(void* user, char*, char*, int, int) {
  auto* progress = static_cast<HopProgress*>(user);
  if (progress->connected) {
    // The first attempt's failure, as libcurl reports it on a new connection: a reset leaves
    // its message, a connection closed without a byte leaves none.
    const bool described = progress->errorBuffer != nullptr && progress->errorBuffer[0] != '\0';
    try {
      progress->repeatRefused = described ? progress->errorBuffer : "Empty reply from server";
    } catch (...) {
      progress->repeatRefused.emplace();  // out of memory: refused all the same, without the cause
    }
    return CURL_PREREQFUNC_ABORT;
  }
  progress->connected = true;
  return CURL_PREREQFUNC_OK;
}

// libcurl compares the certificate with the host name only after the handshake has completed;
// setting the name on the TLS context makes the handshake itself fail, with an alert to the
// server, and libcurl's own check still follows.
CURLcode OnSslContext(CURL*, void* sslContext, void* user) {
  const auto* peer = static_cast<const TlsPeer*>(user);
  X509_VERIFY_PARAM* param = SSL_CTX_get0_param(static_cast<SSL_CTX*>(sslContext));
  const int ok = peer->isIp ? X509_VERIFY_PARAM_set1_ip_asc(param, peer->name.c_str())
                            : X509_VERIFY_PARAM_set1_host(param, peer->name.c_str(), 0);
  return ok == 1 ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

// Collects the first failing curl_easy_setopt.
class Setter {
 public:
  explicit Setter(CURL* easy) : easy_(easy) {}
  template <typename T>
  void operator()(CURLoption option, T value) {
    if (code_ == CURLE_OK) code_ = curl_easy_setopt(easy_, option, value);
  }
  CURLcode code() const { return code_; }

 private:
  CURL* easy_;
  CURLcode code_ = CURLE_OK;
};

}  // namespace

// The libcurl handles, and what their callbacks read across hops.
struct SessionHandles {
  // The sockets opened during the current hop. Declared first, so that it outlives the
  // handles, whose cleanup closes sockets through OnCloseSocket.
  std::vector<curl_socket_t> newSockets;
  TlsPeer tlsPeer;  // the current hop's, read by OnSslContext
  // Declared before the multi handle so that it is cleaned up after it.
  std::unique_ptr<CURL, EasyDeleter> easy;
  // Drives the easy handle so that the connect phase can be watched; its connection cache
  // keeps the connection open from one request to the next.
  std::unique_ptr<CURLM, MultiDeleter> multi;
  char errorBuffer[CURL_ERROR_SIZE] = {};
};

namespace {

// The options that hold for every hop of every exchange.
CURLcode SetSessionOptions(SessionHandles& handles, const std::string& userAgent,
                           const Limits& limits, const std::string& caFile,
                           const std::string& caDir) {
  Setter set(handles.easy.get());
  set(CURLOPT_ERRORBUFFER, handles.errorBuffer);
  set(CURLOPT_USERAGENT, userAgent.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 0L);  // redirects follow our own rules, in Transport::Exchange
  set(CURLOPT_PATH_AS_IS, 1L);      // the path goes out exactly as formed
  set(CURLOPT_ACCEPT_ENCODING, "gzip");
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));  // NOLINT
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);  // a proxy's CONNECT answer is not the answer
  set(CURLOPT_TCP_KEEPALIVE, 1L);
  set(CURLOPT_TCP_KEEPIDLE, Seconds(limits.keepAlive));
  set(CURLOPT_TCP_KEEPINTVL, Seconds(limits.keepAlive));
  set(CURLOPT_MAXAGE_CONN, Seconds(limits.idleReuse));
  // libcurl's connect limit spans TCP and TLS together; RunTransfer holds each phase to its
  // own limit, this is only the outer bound.
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>((limits.connect + limits.tls).count()));
  set(CURLOPT_HEADERFUNCTION, OnHeader);
  set(CURLOPT_WRITEFUNCTION, OnBody);
  set(CURLOPT_PREREQFUNCTION, OnConnected);
  set(CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
  set(CURLOPT_OPENSOCKETDATA, &handles.newSockets);
  set(CURLOPT_CLOSESOCKETFUNCTION, OnCloseSocket);
  set(CURLOPT_CLOSESOCKETDATA, &handles.newSockets);
  // Trust: the system store, or the standard OpenSSL variables when set.
  if (!caFile.empty()) {
    set(CURLOPT_CAINFO, caFile.c_str());
    set(CURLOPT_PROXY_CAINFO, caFile.c_str());
  }
  if (!caDir.empty()) {
    set(CURLOPT_CAPATH, caDir.c_str());
    set(CURLOPT_PROXY_CAPATH, caDir.c_str());
  }
  return set.code();
}

// The header lines of a hop, or nothing when the list cannot be made.
std::optional<HeaderList> RequestHeaders(const HopRequest& request) {
  const std::string authorization = AuthorizationLine(request.bearerToken, request.url);
  HeaderList headers;
  bool listOk = true;
  const auto add = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next == nullptr) {
      listOk = false;
    } else {
      (void)headers.release();  // next is the same list, now one longer
      headers.reset(next);
    }
  };
  add("Accept:");  // libcurl's default "Accept: */*" is left out
  add("Expect:");  // the body goes at once, without waiting for "100 Continue"
  if (request.withBody) add("Content-Type: application/json");
  if (!authorization.empty()) add(authorization);
  if (!listOk) return std::nullopt;
  return headers;
}

// What libcurl reads while one hop runs; it lives until the transfer has ended.
struct HopWire {
  std::string url;
  std::string proxy;  // "" for a direct connection
  HeaderList headers;
};

CURLcode SetHopOptions(SessionHandles& handles, const HopRequest& request, const HopWire& wire,
                       HopProgress& progress, Clock::time_point deadline) {
  const auto remaining = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
  Setter set(handles.easy.get());
  set(CURLOPT_URL, wire.url.c_str());
  const std::string& method = request.method;
  if (request.withBody) {
    static constexpr char kEmpty[] = "";
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    set(CURLOPT_POSTFIELDS, request.body.empty() ? kEmpty : request.body.data());
    set(CURLOPT_CUSTOMREQUEST, method == "POST" ? nullptr : method.c_str());
  } else {
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_CUSTOMREQUEST, method == "GET" ? nullptr : method.c_str());
  }
  set(CURLOPT_HTTPHEADER, wire.headers.get());
  set(CURLOPT_PROXY, wire.proxy.c_str());  // "" means a direct connection
  set(CURLOPT_NOPROXY, "");                // the exceptions were applied by ProxyFor
  // A proxy that forwards plain http may close its side right after an answer that did not
  // say so; a request sent into that closing connection would fail, and is never repeated.
  // Such a proxy gets a fresh connection per request. Tunnels (https) are reused as usual.
  set(CURLOPT_FORBID_REUSE, !wire.proxy.empty() && request.url.scheme == "http" ? 1L : 0L);
  // An outer bound only: RunTransfer ends the hop when the exchange's time is up.
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<int64_t>(1, remaining.count()) + 1000));
  set(CURLOPT_HEADERDATA, &progress);
  set(CURLOPT_WRITEDATA, &progress);
  set(CURLOPT_PREREQDATA, &progress);
  if (const auto peer = HandshakePeer(request.url, wire.proxy)) {
    handles.tlsPeer = *peer;
    set(CURLOPT_SSL_CTX_DATA, &handles.tlsPeer);
    set(CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
  } else {
    set(CURLOPT_SSL_CTX_FUNCTION, nullptr);
  }
  return set.code();
}

// Which limit ended a transfer before libcurl did.
enum class Abort { kNone, kConnect, kTls, kExchange };

// How the transfer of a hop ended.
struct TransferEnd {
  Abort abort = Abort::kNone;
  CURLcode code = CURLE_OK;  // libcurl's result, when it ended the transfer itself
  std::string multiError;    // a failure of the multi interface
};

// The limit of the connect phase the hop is in, or nothing once the connection is ready.
std::optional<Clock::time_point> PhaseEnd(const SessionHandles& handles,
                                          const HopProgress& progress, const Limits& limits,
                                          Clock::time_point hopStart, Clock::time_point now,
                                          std::optional<Clock::time_point>& tcpConnectedAt) {
  if (progress.connected) return std::nullopt;
  if (!tcpConnectedAt && AnyConnected(handles.newSockets)) tcpConnectedAt = now;
  return tcpConnectedAt ? *tcpConnectedAt + limits.tls : hopStart + limits.connect;
}

// libcurl bounds the connect phase only as a whole (name lookup, TCP, proxy tunnel and TLS
// together) and has no separate limit for the TLS handshake, and its connect time is only
// known once all of that is done. So the transfer runs on the multi interface and this loop
// watches the phases itself: until one of the hop's new sockets has its TCP connection (the
// sockets are opened through OnOpenSocket, so we know them) the connect limit applies; from
// then until the connection is ready for the request (the pre-request callback, which runs
// after the TLS handshake, or at once on a reused connection) the TLS limit applies; the
// exchange limit applies throughout, to every hop together. The loop wakes at least every
// 100 ms, so a phase ends at most that much after its limit.
TransferEnd RunTransfer(SessionHandles& handles, const HopProgress& progress, const Limits& limits,
                        Clock::time_point deadline) {
  CURL* easy = handles.easy.get();
  CURLM* multi = handles.multi.get();
  handles.newSockets.clear();
  const Clock::time_point hopStart = Clock::now();
  std::optional<Clock::time_point> tcpConnectedAt;
  TransferEnd end;
  if (const CURLMcode added = curl_multi_add_handle(multi, easy); added != CURLM_OK) {
    end.multiError = curl_multi_strerror(added);
    return end;
  }
  for (;;) {
    int running = 0;
    if (const CURLMcode mc = curl_multi_perform(multi, &running); mc != CURLM_OK) {
      end.multiError = curl_multi_strerror(mc);
      break;
    }
    if (running == 0) break;
    const Clock::time_point now = Clock::now();
    Clock::time_point wakeAt = std::min(deadline, now + milliseconds(100));
    if (now >= deadline) {
      end.abort = Abort::kExchange;
      break;
    }
    if (const auto phaseEnd = PhaseEnd(handles, progress, limits, hopStart, now, tcpConnectedAt)) {
      if (now >= *phaseEnd) {
        end.abort = tcpConnectedAt ? Abort::kTls : Abort::kConnect;
        break;
      }
      wakeAt = std::min(wakeAt, *phaseEnd);
    }
    const auto wait = std::chrono::duration_cast<milliseconds>(wakeAt - now).count() + 1;
    if (const CURLMcode mc = curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait), nullptr);
        mc != CURLM_OK) {
      end.multiError = curl_multi_strerror(mc);
      break;
    }
  }
  if (end.abort == Abort::kNone && end.multiError.empty()) {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) end.code = msg->data.result;
    }
  }
  // Removing an unfinished transfer closes its connection; a finished one stays for reuse.
  curl_multi_remove_handle(multi, easy);
  return end;
}

HopFailure Failure(HopFailure::Stage stage, std::string description) {
  return HopFailure{stage, std::move(description)};
}

// Which part of TLS a libcurl error code stands for.
HopFailure::Tls TlsPart(CURLcode code) {
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return HopFailure::Tls::kCertificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
      return HopFailure::Tls::kHandshake;
    default:
      return HopFailure::Tls::kNone;
  }
}

// What the hop's end means: a limit, a refused repetition, libcurl's error, or the answer.
HopResult Classify(HopProgress& progress, const TransferEnd& end, const Limits& limits,
                   const char* errorBuffer) {
  using Stage = HopFailure::Stage;
  if (!end.multiError.empty()) return Failure(Stage::kRequest, end.multiError);
  const bool inBody = progress.headersDone && progress.keepBody;
  Abort abort = end.abort;
  if (end.code == CURLE_OPERATION_TIMEDOUT && progress.connected) abort = Abort::kExchange;
  switch (abort) {
    case Abort::kConnect:
      return Failure(Stage::kRequest,
                     "TCP connection not established within " + FormatDuration(limits.connect));
    case Abort::kTls:
      return Failure(Stage::kRequest,
                     "TLS handshake not completed within " + FormatDuration(limits.tls));
    case Abort::kExchange:
      if (inBody) {
        return Failure(Stage::kBody, "client time-out of " + FormatDuration(limits.exchange) +
                                         " exceeded while reading the body");
      }
      return Failure(Stage::kRequest, "client time-out of " + FormatDuration(limits.exchange) +
                                          " exceeded while awaiting headers");
    case Abort::kNone:
      break;
  }
  if (progress.bodyTooLarge) {
    return Failure(Stage::kBodyTooLarge,
                   "answer larger than " + std::to_string(limits.maxAnswerBody) + " bytes");
  }
  if (progress.repeatRefused) return Failure(Stage::kRequest, *progress.repeatRefused);
  if (end.code == CURLE_OUT_OF_MEMORY && progress.connected && !progress.headersDone &&
      errorBuffer[0] == '\0') {
    // How libcurl ends an answer with a header line longer than it keeps; its bound on the whole
    // header block has a message of its own.
    return Failure(Stage::kRequest,
                   "answer headers larger than " + std::to_string(CURL_MAX_HTTP_HEADER) + " bytes");
  }
  if (end.code != CURLE_OK) {
    std::string description = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(end.code);
    HopFailure failure = Failure(inBody ? Stage::kBody : Stage::kRequest, std::move(description));
    failure.tls = TlsPart(end.code);
    return failure;
  }
  return HopAnswer{progress.status,
                   std::move(progress.reason),
                   !progress.keepBody,
                   std::move(progress.location),
                   std::move(progress.retryAfter),
                   std::move(progress.body)};
}

}  // namespace

Session::Session(const Limits& limits, std::string userAgent, Environment env)
    : limits_(limits), userAgent_(std::move(userAgent)), env_(std::move(env)) {}
Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;
Session::~Session() = default;

std::optional<std::string> Session::SetUp() {
  if (handles_) return std::nullopt;
  InitCurlOnce();
  auto handles = std::make_unique<SessionHandles>();
  handles->easy.reset(curl_easy_init());
  handles->multi.reset(curl_multi_init());
  if (!handles->easy || !handles->multi) return "the HTTP client cannot be initialised";
  const CURLcode code =
      SetSessionOptions(*handles, userAgent_, limits_, env_("SSL_CERT_FILE"), env_("SSL_CERT_DIR"));
  if (code != CURLE_OK) return curl_easy_strerror(code);
  handles_ = std::move(handles);
  return std::nullopt;
}

HopResult Session::Hop(const HopRequest& request, Clock::time_point deadline) {
  using Stage = HopFailure::Stage;
  std::optional<HeaderList> headers = RequestHeaders(request);
  if (!headers) return Failure(Stage::kSetUp, "out of memory");
  const HopWire wire{WireUrl(request.url), ProxyFor(request.url, env_), std::move(*headers)};
  HopProgress progress;
  progress.maxBody = limits_.maxAnswerBody;
  handles_->errorBuffer[0] = '\0';
  progress.errorBuffer = handles_->errorBuffer;
  if (const CURLcode code = SetHopOptions(*handles_, request, wire, progress, deadline);
      code != CURLE_OK) {
    return Failure(Stage::kSetUp, curl_easy_strerror(code));
  }
  const TransferEnd end = RunTransfer(*handles_, progress, limits_, deadline);
  return Classify(progress, end, limits_, handles_->errorBuffer);
}

}  // namespace http
