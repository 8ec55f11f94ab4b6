// The internet client service on Windows: WinInet, with the service's
// mends made through WinInet's own means. The request-target is
// percent-encoded and the caller's header lines are filtered by the same
// rules as on Linux (request_text.h); the connect and idle time-outs are
// WinInet options; a watchdog closes the request handle when the whole
// transfer runs past its bound (closing a handle is how WinInet ends a
// blocked call); a body above the cap is dropped. Sending reads the whole
// response, so that both bounds cover it, and reading hands it out in the
// caller's pieces. Cookies, redirects and the order of the header lines
// are WinInet's own.
#include <windows.h>
// After windows.h, which it needs.
#include <wininet.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/inet/inet.h"
#include "platform/inet/inet_testing.h"
#include "platform/inet/request_text.h"

namespace velk::platform {

struct InetHandle {
  enum class Kind { kSession, kConnection, kRequest };
  InetHandle(Kind k, HINTERNET h) : kind(k), handle(h) {}
  Kind kind;
  // Closed by CloseInetHandle, or for a request by the watchdog; guarded
  // by `mutex` for a request.
  HINTERNET handle;
  std::mutex mutex;

  // A request's response, read whole by SendInetRequest.
  bool haveResponse = false;
  std::string headerBlock;
  std::string body;
  size_t readOffset = 0;
  // The request's own bound set by SetInetRequestTimeout; negative: none.
  int64_t timeoutMs = -1;
};

namespace {

struct Settings {
  std::mutex mutex;
  InetLimits limits = DefaultInetLimits();
};

Settings& GlobalSettings() {
  static Settings* settings = new Settings();
  return *settings;
}

InetLimits CurrentLimits() {
  std::lock_guard<std::mutex> lock(GlobalSettings().mutex);
  return GlobalSettings().limits;
}

DWORD Milliseconds(std::chrono::milliseconds duration) {
  return static_cast<DWORD>(
      std::clamp<long long>(duration.count(), 1, 0x7FFFFFFF));
}

void SetTimeout(HINTERNET handle, DWORD option,
                std::chrono::milliseconds duration) {
  DWORD value = Milliseconds(duration);
  InternetSetOptionA(handle, option, &value, sizeof value);
}

// Closes `request`'s WinInet handle once `deadline` passes, unless Finish
// comes first.
class Watchdog {
 public:
  Watchdog(InetHandle* request, std::chrono::milliseconds bound)
      : request_(request), thread_([this, bound] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!wake_.wait_for(lock, bound, [this] { return finished_; })) {
            std::lock_guard<std::mutex> handleLock(request_->mutex);
            if (request_->handle != nullptr) {
              InternetCloseHandle(request_->handle);
              request_->handle = nullptr;
            }
            fired_ = true;
          }
        }) {}
  ~Watchdog() { Finish(); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Stops the watchdog; true when it had already closed the request.
  bool Finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    return fired_;
  }

 private:
  InetHandle* request_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool finished_ = false;
  bool fired_ = false;
  std::thread thread_;
};

// The request's WinInet handle while the watchdog has not closed it.
HINTERNET Live(InetHandle* request) {
  std::lock_guard<std::mutex> lock(request->mutex);
  return request->handle;
}

}  // namespace

InetLimits DefaultInetLimits() { return InetLimits{}; }

InetLimits CurrentInetLimits() { return CurrentLimits(); }

bool SetInetRequestTimeout(InetHandle* request, int64_t milliseconds) {
  if (request == nullptr || request->kind != InetHandle::Kind::kRequest) {
    return false;
  }
  request->timeoutMs = std::max<int64_t>(milliseconds, 0);
  return true;
}

void SetInetLimitsForTesting(const InetLimits& limits) {
  std::lock_guard<std::mutex> lock(GlobalSettings().mutex);
  GlobalSettings().limits = limits;
}

// TLS servers are verified against Windows' own certificate store; a test
// authority would have to be installed there.
void SetInetCaFileForTesting(const std::string& /*caFile*/) {}

// The internet client is a system library, loaded with the program.
void PrepareInet() {}

void ClearInetCookiesForTesting() {
  // Ends WinInet's session: its session cookies go; tests set no others.
  InternetSetOptionA(nullptr, INTERNET_OPTION_END_BROWSER_SESSION, nullptr, 0);
}

InetHandle* OpenInetSession(const char* agent, InetAccess access,
                            const char* proxyList, const char* proxyBypass,
                            unsigned flags) {
  // The proxy list is read by the same rules as on Linux, so that a list
  // neither side can read opens no session (rather than WinInet going
  // direct, or through a SOCKS proxy, on its own reading of it). WinInet
  // gets the one entry that carries plain HTTP; a list that names none goes
  // direct.
  std::string proxy;
  if (access == InetAccess::kProxy && proxyList != nullptr) {
    std::optional<std::string> entry = inet::ProxyFromList(proxyList);
    if (!entry) return nullptr;
    proxy = *entry;
  }
  HINTERNET session =
      access == InetAccess::kProxy && !proxy.empty()
          ? InternetOpenA(agent, INTERNET_OPEN_TYPE_PROXY,
                          ("http=" + proxy).c_str(), proxyBypass, flags)
          : InternetOpenA(agent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr,
                          flags);
  if (session == nullptr) return nullptr;
  return new InetHandle(InetHandle::Kind::kSession, session);
}

InetHandle* ConnectInet(InetHandle* session, const char* serverName, int port) {
  if (session == nullptr || session->kind != InetHandle::Kind::kSession ||
      serverName == nullptr || *serverName == '\0' || port < 0 ||
      port > 65535) {
    return nullptr;
  }
  HINTERNET connection = InternetConnectA(
      session->handle, serverName, static_cast<INTERNET_PORT>(port), nullptr,
      nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  if (connection == nullptr) return nullptr;
  return new InetHandle(InetHandle::Kind::kConnection, connection);
}

InetHandle* OpenInetRequest(InetHandle* connection, const char* verb,
                            const char* objectName, const char* version,
                            unsigned flags) {
  if (connection == nullptr ||
      connection->kind != InetHandle::Kind::kConnection) {
    return nullptr;
  }
  // The keyword is part of the object name as typed: spaces, control bytes
  // and 936 bytes go out percent-encoded, as on Linux.
  std::string target =
      inet::EncodeTarget(objectName != nullptr ? objectName : "/");
  HINTERNET request = HttpOpenRequestA(connection->handle, verb, target.c_str(),
                                       version, nullptr, nullptr, flags, 0);
  if (request == nullptr) return nullptr;
  return new InetHandle(InetHandle::Kind::kRequest, request);
}

bool SendInetRequest(InetHandle* request, const char* headers,
                     int headersLength, const void* body, int bodyLength) {
  if (request == nullptr || request->kind != InetHandle::Kind::kRequest ||
      bodyLength < 0 || (bodyLength > 0 && body == nullptr)) {
    return false;
  }
  request->haveResponse = false;
  request->headerBlock.clear();
  request->body.clear();
  request->readOffset = 0;

  // Only whole "Name: value" lines without a CR or LF of their own reach
  // WinInet, which would otherwise send the caller's line breaks as they
  // are.
  std::string_view headerText;
  if (headers != nullptr) {
    headerText =
        headersLength < 0
            ? std::string_view(headers)
            : std::string_view(headers, static_cast<size_t>(headersLength));
  }
  std::string lines;
  for (const inet::HeaderLine& line : inet::CallerLines(headerText)) {
    if (!lines.empty()) lines += "\r\n";
    lines += line.line;
  }

  // The overall bound: the transfer time-out, or the request's own
  // time-out when it is shorter (0: the send fails without connecting).
  const InetLimits limits = CurrentLimits();
  std::chrono::milliseconds bound = limits.transferTimeout;
  if (request->timeoutMs >= 0) {
    if (request->timeoutMs == 0) return false;
    bound = std::min(bound, std::chrono::milliseconds(request->timeoutMs));
  }
  HINTERNET handle = Live(request);
  if (handle == nullptr) return false;
  SetTimeout(handle, INTERNET_OPTION_CONNECT_TIMEOUT, limits.connectTimeout);
  SetTimeout(handle, INTERNET_OPTION_SEND_TIMEOUT, limits.idleTimeout);
  SetTimeout(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, limits.idleTimeout);

  Watchdog watchdog(request, bound);
  BOOL sent =
      HttpSendRequestA(handle, lines.empty() ? nullptr : lines.c_str(),
                       static_cast<DWORD>(lines.size()),
                       const_cast<void*>(body), static_cast<DWORD>(bodyLength));
  if (!sent) return false;

  // The final response's header block, as WinInet reports it.
  DWORD size = 0;
  HttpQueryInfoA(handle, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &size, nullptr);
  std::string block(size + 1, '\0');
  if (size == 0 || !HttpQueryInfoA(handle, HTTP_QUERY_RAW_HEADERS_CRLF,
                                   block.data(), &size, nullptr)) {
    return false;
  }
  block.resize(size);
  // From here on the response exists: a transfer that fails later keeps
  // its header block and what of the body arrived, as on Linux.
  request->haveResponse = true;
  request->headerBlock = std::move(block);

  // Reads what has arrived, piece by piece, so that the bound is checked
  // between pieces too: a blocked read that the watchdog's close does not
  // end returns at the latest after the idle time-out.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::string received;
  bool complete = false;
  bool tooLarge = false;
  std::vector<char> piece(64 * 1024);
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline) break;
    DWORD available = 0;
    if (!InternetQueryDataAvailable(handle, &available, 0, 0)) {
      break;  // a time-out, a reset, or the watchdog's close
    }
    if (available == 0) {
      complete = true;
      break;
    }
    DWORD count = 0;
    if (!InternetReadFile(
            handle, piece.data(),
            std::min<DWORD>(available, static_cast<DWORD>(piece.size())),
            &count)) {
      break;
    }
    if (count == 0) {
      complete = true;
      break;
    }
    if (static_cast<int64_t>(received.size() + count) > limits.maxBodyBytes) {
      tooLarge = true;
      break;
    }
    received.append(piece.data(), count);
  }
  const bool cutOff = watchdog.Finish();
  // A body above the cap is dropped whole.
  if (tooLarge) return false;
  request->body = std::move(received);
  return complete && !cutOff && std::chrono::steady_clock::now() <= deadline;
}

bool ReadInetResponse(InetHandle* request, void* buffer, int capacity,
                      int* bytesRead) {
  if (bytesRead == nullptr) return false;
  *bytesRead = 0;
  if (request == nullptr || request->kind != InetHandle::Kind::kRequest ||
      buffer == nullptr || capacity < 0) {
    return false;
  }
  size_t count = std::min(static_cast<size_t>(capacity),
                          request->body.size() - request->readOffset);
  std::memcpy(buffer, request->body.data() + request->readOffset, count);
  request->readOffset += count;
  *bytesRead = static_cast<int>(count);
  return true;
}

bool QueryInetDataAvailable(InetHandle* request, int* bytesAvailable) {
  if (bytesAvailable == nullptr) return false;
  *bytesAvailable = 0;
  if (request == nullptr || request->kind != InetHandle::Kind::kRequest) {
    return false;
  }
  *bytesAvailable =
      static_cast<int>(request->body.size() - request->readOffset);
  return true;
}

bool QueryInetRawHeaders(InetHandle* request, char* buffer, int* length) {
  if (length == nullptr) return false;
  if (request == nullptr || request->kind != InetHandle::Kind::kRequest ||
      !request->haveResponse) {
    *length = 0;
    return false;
  }
  int needed = static_cast<int>(request->headerBlock.size()) + 1;
  if (buffer == nullptr || *length < needed) {
    *length = needed;
    return false;
  }
  std::memcpy(buffer, request->headerBlock.c_str(),
              static_cast<size_t>(needed));
  *length = needed - 1;
  return true;
}

bool CloseInetHandle(InetHandle* handle) {
  if (handle == nullptr) return false;
  {
    std::lock_guard<std::mutex> lock(handle->mutex);
    if (handle->handle != nullptr) InternetCloseHandle(handle->handle);
  }
  delete handle;
  return true;
}

}  // namespace velk::platform
