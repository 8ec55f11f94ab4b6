/*
 * Carries out the handle-based internet calls, one curl exchange per hop. A session keeps the
 * agent and proxy, a connection copies them and adds the server and port, and a request copies all
 * of that and adds verb, target and flags. SendInetRequest reads the process-wide limits and CA
 * file under their mutex and runs Exchange for each hop as it follows redirects. It leaves the
 * last response's header block and body in the request handle, which the read and query calls
 * serve from.
 */
#include "platform/inet/inet.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/inet/cookie_store.h"
#include "platform/inet/exchange.h"
#include "platform/inet/header_text.h"
#include "platform/inet/inet_testing.h"
#include "platform/inet/redirect.h"
#include "platform/inet/request_text.h"

namespace velk::platform {

// Every public call checks kind before it casts to the derived handle; the virtual destructor lets
// CloseInetHandle delete any kind through this base.
struct InetHandle {
  enum class Kind { kSession, kConnection, kRequest };
  explicit InetHandle(Kind k) : kind(k) {}
  virtual ~InetHandle() = default;
  Kind kind;
};

namespace {

using inet::CallerLines;
using inet::HeaderLine;
using inet::Hop;
using inet::IsAsciiAlnum;
using inet::Lower;
using inet::Received;

struct Settings {
  std::mutex mutex;
  InetLimits limits = DefaultInetLimits();
  std::string caFile;
};

// Created on first use and never destroyed, so no static destructor runs on it at exit.
Settings& GlobalSettings() {
  static Settings* settings = new Settings();
  return *settings;
}

struct SessionHandle : InetHandle {
  SessionHandle() : InetHandle(Kind::kSession) {}
  std::string agent;
  std::string proxy;  // host:port of the HTTP proxy; empty: direct.
};

struct ConnectionHandle : InetHandle {
  ConnectionHandle() : InetHandle(Kind::kConnection) {}
  std::string agent;
  std::string proxy;
  std::string server;
  int port = 0;
};

struct RequestHandle : InetHandle {
  RequestHandle() : InetHandle(Kind::kRequest) {}
  std::string agent;
  std::string proxy;
  std::string server;
  int port = 0;
  std::string verb;
  std::string target;  // Percent-encoded object name.
  unsigned flags = 0;
  // The caller's bound on one send, redirects included; none when unset.
  std::optional<std::chrono::milliseconds> timeout;

  // True once some hop's final header block arrived whole; QueryInetRawHeaders answers only then.
  bool haveResponse = false;
  std::string headerBlock;
  std::string body;
  size_t readOffset = 0;
};

}  // namespace

InetLimits DefaultInetLimits() { return InetLimits{}; }

InetLimits CurrentInetLimits() {
  std::lock_guard<std::mutex> lock(GlobalSettings().mutex);
  return GlobalSettings().limits;
}

void SetInetLimitsForTesting(const InetLimits& limits) {
  std::lock_guard<std::mutex> lock(GlobalSettings().mutex);
  GlobalSettings().limits = limits;
}

void SetInetCaFileForTesting(const std::string& caFile) {
  std::lock_guard<std::mutex> lock(GlobalSettings().mutex);
  GlobalSettings().caFile = caFile;
}

void ClearInetCookiesForTesting() { inet::ProcessCookieStore().Clear(); }

void PrepareInet() { inet::InitCurlOnce(); }

// A proxy is kept only for kProxy access with a list. A list ProxyFromList cannot read fails the
// whole open with nullptr. The bypass list and flags are not used.
InetHandle* OpenInetSession(const char* agent, InetAccess access,
                            const char* proxyList, const char* /*bypass*/,
                            unsigned /*flags*/) {
  inet::InitCurlOnce();
  auto session = std::make_unique<SessionHandle>();
  session->agent = agent ? agent : "";
  if (access == InetAccess::kProxy && proxyList) {
    std::optional<std::string> proxy = inet::ProxyFromList(proxyList);
    if (!proxy) return nullptr;
    session->proxy = *proxy;
  }
  return session.release();
}

InetHandle* ConnectInet(InetHandle* session, const char* serverName, int port) {
  if (!session || session->kind != InetHandle::Kind::kSession || !serverName ||
      !*serverName) {
    return nullptr;
  }
  auto* s = static_cast<SessionHandle*>(session);
  auto connection = std::make_unique<ConnectionHandle>();
  connection->agent = s->agent;
  connection->proxy = s->proxy;
  // Lower-cased because the cookie store takes hosts in lower case and SendInetRequest compares
  // redirect targets with this name.
  connection->server = Lower(serverName);
  // Port 0 is kept as is and turned into 443 or 80 at send time, once the secure flag is known.
  connection->port = port;
  return connection.release();
}

InetHandle* OpenInetRequest(InetHandle* connection, const char* verb,
                            const char* objectName, const char* version,
                            unsigned flags) {
  if (!connection || connection->kind != InetHandle::Kind::kConnection) {
    return nullptr;
  }
  // A null version means HTTP/1.1; any other text is refused.
  if (version && std::string_view(version) != "HTTP/1.1") return nullptr;
  std::string verbText = verb && *verb ? verb : "GET";
  // A verb is a token; anything else would break the request line.
  if (!std::all_of(verbText.begin(), verbText.end(), [](char c) {
        return IsAsciiAlnum(c) || c == '-' || c == '_';
      })) {
    return nullptr;
  }
  auto* c = static_cast<ConnectionHandle*>(connection);
  auto request = std::make_unique<RequestHandle>();
  request->agent = c->agent;
  request->proxy = c->proxy;
  request->server = c->server;
  request->port = c->port;
  request->verb = verbText;
  request->target = inet::EncodeTarget(objectName ? objectName : "/");
  request->flags = flags;
  return request.release();
}

bool SendInetRequest(InetHandle* request, const char* headers,
                     int headersLength, const void* body, int bodyLength) {
  if (!request || request->kind != InetHandle::Kind::kRequest) return false;
  auto* r = static_cast<RequestHandle*>(request);
  // The last response is dropped before anything can fail, so a failed send never leaves an
  // earlier response readable.
  r->haveResponse = false;
  r->headerBlock.clear();
  r->body.clear();
  r->readOffset = 0;

  std::string_view headerText;
  if (headers) {
    headerText =
        headersLength < 0
            ? std::string_view(headers)
            : std::string_view(headers, static_cast<size_t>(headersLength));
  }
  std::vector<HeaderLine> callerLines = CallerLines(headerText);
  // A body pointer may be null only when its length is 0.
  if (bodyLength < 0 || (bodyLength > 0 && !body)) return false;
  bool secure = (r->flags & kInetFlagSecure) != 0;
  // Port 0 stands for the scheme's default port.
  int port = r->port == 0 ? (secure ? 443 : 80) : r->port;
  if (!inet::IsPlainServerName(r->server) || port < 0 || port > 65535) {
    return false;
  }

  inet::ExchangeSettings settings;
  settings.agent = r->agent;
  settings.proxy = r->proxy;
  settings.flags = r->flags;
  {
    std::lock_guard<std::mutex> lock(GlobalSettings().mutex);
    settings.limits = GlobalSettings().limits;
    settings.caFile = GlobalSettings().caFile;
  }
  // Takes the tighter of the global transfer time-out and the request's own. With 30000 ms global
  // and 5000 ms set, every hop must end within 5 s of now. Zero or less fails without sending.
  std::chrono::milliseconds bound = settings.limits.transferTimeout;
  if (r->timeout) bound = std::min(bound, *r->timeout);
  if (bound.count() <= 0) return false;
  settings.deadline = std::chrono::steady_clock::now() + bound;

  Hop hop;
  hop.secure = secure;
  hop.server = r->server;
  hop.port = port;
  hop.target = r->target;
  hop.verb = r->verb;
  hop.body = std::string_view(static_cast<const char*>(body),
                              static_cast<size_t>(bodyLength));
  // Any verb other than GET or HEAD sends a body even when the caller gave none; that body then
  // has length zero.
  hop.sendBody = bodyLength > 0 || (hop.verb != "GET" && hop.verb != "HEAD");

  // redirects counts the hops already followed. Once it reaches kMaxRedirects, the redirect
  // response itself is returned, so at most kMaxRedirects + 1 exchanges run.
  for (int redirects = 0;; ++redirects) {
    r->haveResponse = false;
    r->headerBlock.clear();
    // The body of the redirect just followed is given back now, not when
    // the next one replaces it: one body at a time.
    std::string().swap(r->body);
    Received received;
    // The caller's credentials are for the server it addressed.
    bool sameOrigin =
        hop.secure == secure && hop.server == r->server && hop.port == port;
    bool complete =
        inet::Exchange(settings, hop, callerLines, sameOrigin, received);
    // Without a whole final block there is no response to show, and haveResponse stays false.
    if (!received.blockDone) return false;
    r->haveResponse = true;
    r->headerBlock = std::move(received.headerBlock);
    r->body = std::move(received.body);
    // An exchange cut short after its headers, by the deadline, the idle time-out or the body cap,
    // still leaves its headers readable but returns false.
    if (!complete) return false;
    if ((r->flags & kInetFlagNoAutoRedirect) ||
        !inet::IsRedirect(received.status) ||
        redirects == inet::kMaxRedirects) {
      return true;
    }
    // A redirect without a Location, or one that Redirect declines, ends the send with the 3xx
    // response as its result.
    std::string location = inet::LocationOf(r->headerBlock);
    if (location.empty() || !inet::Redirect(hop, r->flags, location))
      return true;
    inet::ContinueAfterRedirect(received.status, hop);
  }
}

// Takes effect on the next send; a value of 0 or less makes that send fail at once.
bool SetInetRequestTimeout(InetHandle* request, int64_t milliseconds) {
  if (!request || request->kind != InetHandle::Kind::kRequest) return false;
  static_cast<RequestHandle*>(request)->timeout =
      std::chrono::milliseconds(milliseconds);
  return true;
}

// Hands out the body from readOffset onward. A 10-byte body read with capacity 4 gives 4, 4, 2,
// then 0 bytes, each call returning true.
bool ReadInetResponse(InetHandle* request, void* buffer, int capacity,
                      int* bytesRead) {
  if (!bytesRead) return false;
  *bytesRead = 0;
  if (!request || request->kind != InetHandle::Kind::kRequest || !buffer ||
      capacity < 0) {
    return false;
  }
  auto* r = static_cast<RequestHandle*>(request);
  size_t count =
      std::min(static_cast<size_t>(capacity), r->body.size() - r->readOffset);
  std::memcpy(buffer, r->body.data() + r->readOffset, count);
  r->readOffset += count;
  *bytesRead = static_cast<int>(count);
  return true;
}

bool QueryInetDataAvailable(InetHandle* request, int* bytesAvailable) {
  if (!bytesAvailable) return false;
  *bytesAvailable = 0;
  if (!request || request->kind != InetHandle::Kind::kRequest) return false;
  auto* r = static_cast<RequestHandle*>(request);
  *bytesAvailable = static_cast<int>(r->body.size() - r->readOffset);
  return true;
}

// Answers in two calls. With no buffer or too little room, length becomes the size needed,
// terminating NUL included, and the call fails. On success the block and its NUL are copied, and
// length excludes the NUL. For a 100-byte block, the first call reports 101 and the second returns
// 100.
bool QueryInetRawHeaders(InetHandle* request, char* buffer, int* length) {
  if (!length) return false;
  if (!request || request->kind != InetHandle::Kind::kRequest) {
    *length = 0;
    return false;
  }
  auto* r = static_cast<RequestHandle*>(request);
  if (!r->haveResponse) {
    *length = 0;
    return false;
  }
  int needed = static_cast<int>(r->headerBlock.size()) + 1;
  if (!buffer || *length < needed) {
    *length = needed;
    return false;
  }
  std::memcpy(buffer, r->headerBlock.c_str(), static_cast<size_t>(needed));
  *length = needed - 1;
  return true;
}

// Deletes any kind of handle. Because children hold copies, closing a session leaves its
// connections and requests usable.
bool CloseInetHandle(InetHandle* handle) {
  if (!handle) return false;
  delete handle;
  return true;
}

}  // namespace velk::platform
