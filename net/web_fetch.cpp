#include "net/web_fetch.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "net/request.h"
#include "net/response.h"
#include "net/url.h"
#include "platform/inet/inet.h"

namespace velk {
namespace {

constexpr int kReadPiece = 1024;
constexpr int kHeaderBuffer = 5000;

// Closes the request, then the connection, then the session, on every path.
struct Handles {
  platform::InetHandle* session = nullptr;
  platform::InetHandle* connection = nullptr;
  platform::InetHandle* request = nullptr;
  ~Handles() {
    platform::CloseInetHandle(request);
    platform::CloseInetHandle(connection);
    platform::CloseInetHandle(session);
  }
};

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kLeastFollowUp{100};

// One level of the fetch: the call itself, or the follow-up of a 301 at
// nesting depth `followUps`. Every level ends by `deadline`, the one bound
// of the whole call. `sentCookieLine` is the Cookie line the level before
// appended to the headers (empty for the call itself).
Bytes Fetch(const Text& url, FetchRequest& request, FetchResult& result,
            int followUps, Clock::time_point deadline,
            const Text& sentCookieLine) {
  // A follow-up with no time left (or too little to make an exchange: the
  // level before may end a hair before the deadline it was cut off at) is
  // not opened, like one that cannot be.
  Clock::time_point now = Clock::now();
  if (now >= deadline || (followUps > 0 && deadline - now < kLeastFollowUp)) {
    return Bytes();
  }
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
  const char* verb = request.method == 1 ? "POST" : "GET";
  Text agent = FetchAgent(request.headers);

  Handles handles;
  if (request.proxyGiven) {
    Text proxyList = ConcatText("http=", request.proxy);
    handles.session = platform::OpenInetSession(
        agent.c_str(), platform::InetAccess::kProxy, proxyList.c_str(), "", 0);
  } else {
    handles.session = platform::OpenInetSession(
        agent.c_str(), platform::InetAccess::kDirect, nullptr, nullptr, 0);
  }
  if (!handles.session) return Bytes();
  handles.connection = platform::ConnectInet(
      handles.session, UrlHost(url).c_str(), UrlPort(url));
  if (!handles.connection) return Bytes();
  handles.request =
      platform::OpenInetRequest(handles.connection, verb, UrlPath(url).c_str(),
                                "HTTP/1.1", FetchFlags(request, url));
  if (!handles.request) return Bytes();
  platform::SetInetRequestTimeout(handles.request, left.count());

  // This level sends the current (possibly merged) cookie list in a Cookie
  // line of its own, so the one the level before appended goes; only now,
  // so that a follow-up that cannot open leaves the line that was sent.
  if (!sentCookieLine.empty() &&
      CompareText(TextRight(request.headers, TextLength(sentCookieLine)),
                  sentCookieLine) == 0) {
    request.headers = TextLeft(request.headers, TextLength(request.headers) -
                                                    TextLength(sentCookieLine));
  }
  Text cookieLine = AppendDefaultLines(url, request);
  const Text& headers = request.headers;
  if (request.method != 0) {
    if (request.postBytes.empty()) {
      request.postBytes = TextToBytes(request.postText);
    }
    platform::SendInetRequest(
        handles.request, headers.c_str(), TextLength(headers),
        request.postBytes.empty() ? nullptr : request.postBytes.data(),
        BytesLength(request.postBytes));
  } else {
    platform::SendInetRequest(handles.request, headers.c_str(),
                              TextLength(headers), "", 0);
  }

  // One growing buffer, sized up front to what the service holds and one
  // piece more, since every read asks for a whole piece of room.
  std::string bodyBytes;
  int available = 0;
  platform::QueryInetDataAvailable(handles.request, &available);
  if (available > 0) {
    bodyBytes.reserve(static_cast<size_t>(available) + kReadPiece);
  }
  for (;;) {
    // Each piece is read straight into the room after the body, which the
    // count read then keeps: the body is not copied a second time.
    const size_t size = bodyBytes.size();
    bodyBytes.resize(size + kReadPiece);
    int count = 0;
    platform::ReadInetResponse(handles.request, bodyBytes.data() + size,
                               kReadPiece, &count);
    bodyBytes.resize(size + static_cast<size_t>(std::max(count, 0)));
    if (count <= 0) break;
  }
  Bytes body(std::move(bodyBytes));

  // A block that does not fit leaves the blanks in place.
  std::string buffer(kHeaderBuffer, ' ');
  int length = kHeaderBuffer;
  platform::QueryInetRawHeaders(handles.request, buffer.data(), &length);
  result.rawHeaders = Text(buffer.c_str());

  // Closed now rather than when `handles` goes: the service holds its own
  // copy of the body, and a follow-up would otherwise nest with this
  // level's copy and connection still held, one more per level.
  platform::CloseInetHandle(handles.request);
  handles.request = nullptr;
  platform::CloseInetHandle(handles.connection);
  handles.connection = nullptr;
  platform::CloseInetHandle(handles.session);
  handles.session = nullptr;

  // The body moves in and, for a 301, is released there before the
  // follow-up runs.
  ResponseOutcome outcome = InterpretResponse(
      url, request, result, std::move(body), followUps < kMaxMovedFollowUps);
  if (!outcome.followUp) return std::move(outcome.body);
  return Fetch(outcome.nextUrl, request, result, followUps + 1, deadline,
               cookieLine);
}

}  // namespace

Bytes WebFetch(FetchRequest& request, FetchResult& result) {
  // One bound for the call and every follow-up: a site that answers 301
  // to itself and drips each body cannot make the wait grow per level.
  Clock::time_point deadline =
      Clock::now() + platform::CurrentInetLimits().transferTimeout;
  return Fetch(request.url, request, result, 0, deadline, Text());
}

}  // namespace velk
