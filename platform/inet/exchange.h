// One HTTP exchange of the internet client service over a fresh curl
// handle: the request a hop sends, what it received, and the settings it
// is made under. Only the service's own files include this.
#ifndef VELK_PLATFORM_INET_EXCHANGE_H_
#define VELK_PLATFORM_INET_EXCHANGE_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/inet/inet.h"
#include "platform/inet/request_text.h"

namespace velk::platform::inet {

// One exchange of a request, the first or one of its redirects: where it
// goes and what it sends there.
struct Hop {
  bool secure = false;
  std::string server;
  int port = 0;
  std::string target;  // The percent-encoded request-target.
  std::string verb;
  bool sendBody = false;
  std::string_view body;  // The caller's, alive for the whole request.
};

// What one exchange received: the final response's header block and body
// so far, and why the transfer stopped early, if it did.
struct Received {
  std::string headerBlock;  // The final block so far.
  bool blockDone = false;   // The final block's empty line arrived.
  int status = 0;
  std::string body;
  bool bodyTooLarge = false;
  bool headersTooLarge = false;
  int64_t maxBody = 0;
  int64_t headerBytes = 0;  // Every byte of every header block so far.
};

// How a request's exchanges are made.
struct ExchangeSettings {
  std::string agent;
  std::string proxy;  // host:port for plain HTTP; empty: direct.
  unsigned flags = 0;
  InetLimits limits;
  std::string caFile;  // Empty: the system's certificate store.
  // The request's whole transfer, redirects included, ends by then.
  std::chrono::steady_clock::time_point deadline =
      std::chrono::steady_clock::time_point::max();
};

// Initialises curl for the process, once, whichever thread comes first.
void InitCurlOnce();

// Runs one exchange. The wire order is Host, User-Agent, the caller's lines
// (a caller's Host or User-Agent line takes the place of the service's
// own), the store's Cookie line unless the caller has one, which then
// carries the store's items too; curl adds Content-Length for a body and
// nothing else. Unless `sameOrigin` (the hop goes where the caller sent
// the request), the caller's Host, Cookie, Authorization and
// Proxy-Authorization lines stay behind. Stores the response's cookies
// unless kInetFlagNoCookies. Returns true when the exchange completed
// before the settings' deadline.
bool Exchange(const ExchangeSettings& settings, const Hop& hop,
              const std::vector<HeaderLine>& callerLines, bool sameOrigin,
              Received& received);

}  // namespace velk::platform::inet

#endif  // VELK_PLATFORM_INET_EXCHANGE_H_
