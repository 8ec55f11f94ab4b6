#include "platform/inet/exchange.h"

#include <curl/curl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "platform/inet/cookie_store.h"
#include "platform/inet/header_text.h"
#include "platform/inet/inet.h"
#include "platform/inet/request_text.h"

namespace velk::platform::inet {
namespace {

// A header block larger than this is refused; it keeps a hostile server
// from filling memory with header lines.
constexpr size_t kMaxHeaderBlock = 1024 * 1024;
// Larger receive buffers cut the number of system calls per transfer.
constexpr long kReceiveBuffer = 256 * 1024;

struct CurlEasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// curl's header callback, one line at a time: keeps the final header block
// (a new status line starts it afresh), its status and the room the
// announced body needs; refuses a block over kMaxHeaderBlock.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  size_t length = size * count;
  received->headerBytes += static_cast<int64_t>(length);
  if (received->blockDone) return length;  // Trailers are not kept.
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  if (line.substr(0, 5) == "HTTP/") {
    // A new status line starts a new block: an interim 1xx block is not
    // the one the caller reads.
    received->headerBlock.clear();
    received->status = 0;
    size_t space = line.find(' ');
    if (space != std::string_view::npos && space + 4 <= line.size()) {
      int status = 0;
      for (size_t i = space + 1; i < space + 4; ++i) {
        char c = line[i];
        if (c < '0' || c > '9') {
          status = 0;
          break;
        }
        status = status * 10 + (c - '0');
      }
      received->status = status;
    }
  }
  if (received->headerBlock.size() + line.size() + 2 > kMaxHeaderBlock) {
    received->headersTooLarge = true;
    return 0;
  }
  received->headerBlock.append(line);
  received->headerBlock.append("\r\n");
  // Room for the announced body up front saves growing it piece by piece.
  constexpr std::string_view kLength = "content-length:";
  if (received->status >= 200 && line.size() > kLength.size() &&
      Lower(line.substr(0, kLength.size())) == kLength) {
    long long announced = std::strtoll(
        std::string(line.substr(kLength.size())).c_str(), nullptr, 10);
    if (announced > 0 && announced <= received->maxBody) {
      received->body.reserve(static_cast<size_t>(announced));
    }
  }
  if (line.empty() && received->status >= 200) received->blockDone = true;
  return length;
}

// curl's body callback: appends to the body, or ends the transfer once the
// body would pass its cap.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  size_t length = size * count;
  if (static_cast<int64_t>(received->body.size() + length) >
      received->maxBody) {
    received->bodyTooLarge = true;
    return 0;  // Ends the transfer with an error.
  }
  received->body.append(data, length);
  return length;
}

// Watches a transfer for silence: once connected, a transfer that moves no
// byte for the idle time-out is ended.
struct Progress {
  CURL* easy = nullptr;
  const Received* received = nullptr;
  std::chrono::milliseconds idleTimeout{0};
  std::chrono::steady_clock::time_point lastActivity;
  int64_t moved = -1;
  curl_socket_t socket = CURL_SOCKET_BAD;
};

// The bytes the transfer's socket has received, TLS records and header
// lines included; 0 when the system cannot tell.
int64_t SocketBytesReceived(curl_socket_t socket) {
  if (socket == CURL_SOCKET_BAD) return 0;
  tcp_info info{};
  socklen_t size = sizeof(info);
  if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return 0;
  return static_cast<int64_t>(info.tcpi_bytes_received);
}

// curl names the transfer's socket only once the transfer is over, so the
// socket is noted as curl makes it and forgotten as curl closes it.
int OnSocketMade(void* user, curl_socket_t socket, curlsocktype /*purpose*/) {
  static_cast<Progress*>(user)->socket = socket;
  return CURL_SOCKOPT_OK;
}

int OnSocketClose(void* user, curl_socket_t socket) {
  auto* progress = static_cast<Progress*>(user);
  if (progress->socket == socket) progress->socket = CURL_SOCKET_BAD;
  return close(socket);
}

// curl passes the totals it expects before the counts moved so far. Its
// counts are body bytes only, and it reports a header line only once the
// line is whole, so the socket's own count is added: a header block that
// arrives a byte at a time is moving, not idle.
int OnProgress(void* user, curl_off_t /*downloadTotal*/, curl_off_t downloaded,
               curl_off_t /*uploadTotal*/, curl_off_t uploaded) {
  auto* progress = static_cast<Progress*>(user);
  auto now = std::chrono::steady_clock::now();
  curl_off_t connectTime = 0;
  curl_easy_getinfo(progress->easy, CURLINFO_CONNECT_TIME_T, &connectTime);
  int64_t moved = downloaded + uploaded + progress->received->headerBytes +
                  SocketBytesReceived(progress->socket);
  if (connectTime == 0 || moved != progress->moved) {
    progress->moved = moved;
    progress->lastActivity = now;
    return 0;
  }
  return now - progress->lastActivity > progress->idleTimeout ? 1 : 0;
}

// The wall clock in seconds since the epoch, as cookie expiry counts it.
int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The path of a request-target, without its query.
std::string PathOf(const std::string& target) {
  return target.substr(0, target.find('?'));
}

// The service's own Host line: the server, and the port unless it is the
// scheme's default.
std::string HostLine(const Hop& hop) {
  std::string line = "Host: " + hop.server;
  if (hop.port != (hop.secure ? 443 : 80)) {
    line += ':' + std::to_string(hop.port);
  }
  return line;
}

// Sets what the transfer sends, where and how: the address (through the
// proxy for plain HTTP), the limits, TLS, the verb and the body, and the
// callbacks that fill `received` and watch `progress`. False when the
// request has no time left.
bool SetUpTransfer(CURL* e, const ExchangeSettings& settings, const Hop& hop,
                   Received& received, Progress& progress) {
  received.maxBody = settings.limits.maxBodyBytes;
  bool viaProxy = !hop.secure && !settings.proxy.empty();
  std::string origin = std::string(hop.secure ? "https://" : "http://") +
                       hop.server + ":" + std::to_string(hop.port);
  if (viaProxy) {
    // curl writes the absolute URL into the request line from CURLOPT_URL.
    curl_easy_setopt(e, CURLOPT_URL, (origin + hop.target).c_str());
    curl_easy_setopt(e, CURLOPT_PROXY, ("http://" + settings.proxy).c_str());
  } else {
    curl_easy_setopt(e, CURLOPT_URL, (origin + "/").c_str());
    curl_easy_setopt(e, CURLOPT_REQUEST_TARGET, hop.target.c_str());
    // An empty proxy also overrides the environment's proxy variables.
    curl_easy_setopt(e, CURLOPT_PROXY, "");
  }
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(settings.limits.connectTimeout.count()));
  // What is left of the request's time, rounded up so that the transfer
  // ends at the deadline, not before it.
  auto now = std::chrono::steady_clock::now();
  if (now >= settings.deadline) return false;
  if (settings.deadline != std::chrono::steady_clock::time_point::max()) {
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(settings.deadline - now);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  }
  progress.easy = e;
  progress.received = &received;
  progress.idleTimeout = settings.limits.idleTimeout;
  progress.lastActivity = now;
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &progress);
  curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, OnSocketMade);
  curl_easy_setopt(e, CURLOPT_SOCKOPTDATA, &progress);
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, OnSocketClose);
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, &progress);
  if (hop.secure) {
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty()) {
      curl_easy_setopt(e, CURLOPT_CAINFO, settings.caFile.c_str());
    }
  }
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &received);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &received);

  if (hop.verb == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, hop.verb.c_str());
  }
  if (hop.sendBody) {
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(hop.body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS,
                     hop.body.empty() ? "" : hop.body.data());
  }
  return true;
}

// The header lines in wire order: Host, User-Agent, the caller's lines
// (the first Cookie line carrying the store's items too), the store's
// Cookie line when the caller has none, then the switches that keep curl
// from adding lines of its own.
std::unique_ptr<curl_slist, SlistDeleter> HeaderLines(
    const ExchangeSettings& settings, const Hop& hop,
    const std::vector<HeaderLine>& callerLines, bool sameOrigin) {
  auto named = [](const HeaderLine& h, std::string_view name) {
    return EqualsIgnoreCase(h.name, name);
  };
  // The caller's credentials, and its Host line, are for the server it
  // addressed.
  auto staysBehind = [&](const HeaderLine& h) {
    return !sameOrigin &&
           (named(h, "Host") || named(h, "Cookie") ||
            named(h, "Authorization") || named(h, "Proxy-Authorization"));
  };
  const HeaderLine* callerHost = nullptr;
  const HeaderLine* callerAgent = nullptr;
  const HeaderLine* callerCookie = nullptr;
  auto callerHas = [&](std::string_view name) {
    return std::any_of(
        callerLines.begin(), callerLines.end(),
        [&](const HeaderLine& h) { return !staysBehind(h) && named(h, name); });
  };
  for (const HeaderLine& h : callerLines) {
    if (staysBehind(h)) continue;
    if (named(h, "Host") && !callerHost) callerHost = &h;
    if (named(h, "User-Agent") && !callerAgent) callerAgent = &h;
    if (named(h, "Cookie") && !callerCookie) callerCookie = &h;
  }
  std::string storeCookies;
  if (!(settings.flags & kInetFlagNoCookies)) {
    storeCookies = ProcessCookieStore().CookieHeader(
        hop.server, PathOf(hop.target), hop.secure, NowSeconds());
  }

  curl_slist* raw = nullptr;
  auto add = [&raw](const std::string& line) {
    curl_slist* more = curl_slist_append(raw, line.c_str());
    if (more) raw = more;
  };
  add(callerHost ? CurlHeaderLine(callerHost->line) : HostLine(hop));
  if (callerAgent) {
    add(CurlHeaderLine(callerAgent->line));
  } else if (!settings.agent.empty() &&
             settings.agent.find_first_of("\r\n") == std::string::npos) {
    add("User-Agent: " + settings.agent);
  }
  for (const HeaderLine& h : callerLines) {
    if (&h == callerAgent || &h == callerHost || staysBehind(h)) continue;
    add(CurlHeaderLine(&h == callerCookie
                           ? CookieLineWithStore(h.line, storeCookies)
                           : h.line));
  }
  if (!callerCookie && !storeCookies.empty()) add("Cookie: " + storeCookies);
  for (const char* own :
       {"Accept", "Content-Type", "Expect", "Proxy-Connection"}) {
    if (!callerHas(own)) add(std::string(own) + ":");
  }
  return std::unique_ptr<curl_slist, SlistDeleter>(raw);
}

// Hands the Set-Cookie lines of a whole header block to the process store.
void KeepCookies(const Hop& hop, const Received& received) {
  if (!received.blockDone) return;
  int64_t now = NowSeconds();
  CrLfLines each(received.headerBlock);
  for (std::string_view line, value; each.Next(line);) {
    if (IsHeader(line, "Set-Cookie", value)) {
      ProcessCookieStore().Store(value, hop.server, PathOf(hop.target), now);
    }
  }
}

}  // namespace

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool Exchange(const ExchangeSettings& settings, const Hop& hop,
              const std::vector<HeaderLine>& callerLines, bool sameOrigin,
              Received& received) {
  // Made before the curl handle, which calls back into it as it closes
  // its socket.
  Progress progress;
  std::unique_ptr<CURL, CurlEasyDeleter> easy(curl_easy_init());
  if (!easy || !SetUpTransfer(easy.get(), settings, hop, received, progress)) {
    return false;
  }
  std::unique_ptr<curl_slist, SlistDeleter> headerLines =
      HeaderLines(settings, hop, callerLines, sameOrigin);
  curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headerLines.get());
  CURLcode code = curl_easy_perform(easy.get());
  if (received.bodyTooLarge) received.body.clear();
  if (!(settings.flags & kInetFlagNoCookies)) KeepCookies(hop, received);
  return code == CURLE_OK;
}

}  // namespace velk::platform::inet
