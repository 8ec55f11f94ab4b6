// The scripted test server on Windows sockets, for the Windows tests. It
// speaks plain HTTP only: a TestHttpServer made with TLS files does not
// start (ok() is false), and there are no TestCertificates.
#include <winsock2.h>
// After winsock2.h, which it needs.
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "platform/inet/testing/http_server.h"
#include "platform/inet/testing/reply_player.h"

namespace velk::loopback {
namespace {

constexpr std::chrono::milliseconds kSocketTimeout{5000};
constexpr std::chrono::milliseconds kTick{20};
constexpr size_t kMaxRequest = 64 * 1024 * 1024;

// The header keeps a socket as an int, as on Linux; Windows socket handles
// are small values that fit.
SOCKET AsSocket(int fd) { return static_cast<SOCKET>(fd); }

bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// True when `fd` has something to read (or was closed) within `wait`.
bool Readable(SOCKET fd, std::chrono::milliseconds wait) {
  WSAPOLLFD p{};
  p.fd = fd;
  p.events = POLLRDNORM;
  return WSAPoll(&p, 1, static_cast<INT>(wait.count())) > 0;
}

// Waits up to `duration` (in ticks, so that a stopping server is not held
// up) and tells whether the client closed its end meanwhile.
bool PeerClosed(SOCKET fd, std::chrono::milliseconds duration) {
  auto end = std::chrono::steady_clock::now() + duration;
  do {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (Readable(fd, std::clamp(left, std::chrono::milliseconds(0), kTick))) {
      char scratch[4096];
      int n = recv(fd, scratch, sizeof scratch, 0);
      // Bytes the client sends after its request are dropped.
      if (n <= 0) return true;
    }
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

}  // namespace

// One accepted connection.
struct TestHttpServer::Peer {
  SOCKET fd = INVALID_SOCKET;

  // Bytes read, 0 at the end, -1 on error or time-out.
  long Read(char* buffer, size_t size) {
    return recv(fd, buffer, static_cast<int>(std::min<size_t>(size, 1 << 20)),
                0);
  }
  bool Write(std::string_view bytes) {
    while (!bytes.empty()) {
      int n =
          send(fd, bytes.data(),
               static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20)), 0);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
};

TestHttpServer::TestHttpServer() : TestHttpServer(TlsFiles{}) {}

TestHttpServer::TestHttpServer(const TlsFiles& tls) {
  if (!tls.certFile.empty() || !StartWinsock()) return;
  SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (fd == INVALID_SOCKET) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  int size = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    closesocket(fd);
    return;
  }
  listenFd_ = static_cast<int>(fd);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Run(); });
}

TestHttpServer::~TestHttpServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listenFd_ >= 0) closesocket(AsSocket(listenFd_));
}

void TestHttpServer::Run() {
  while (!stop_) {
    if (!Readable(AsSocket(listenFd_), kTick)) continue;
    SOCKET fd = accept(AsSocket(listenFd_), nullptr, nullptr);
    if (fd == INVALID_SOCKET) continue;
    DWORD timeout = static_cast<DWORD>(kSocketTimeout.count());
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO,
               reinterpret_cast<const char*>(&timeout), sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO,
               reinterpret_cast<const char*>(&timeout), sizeof timeout);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++connections_;
    }
    Serve(static_cast<int>(fd));
  }
}

std::string TestHttpServer::ReadRequest(Peer& peer) {
  std::string request;
  char buffer[16384];
  size_t headEnd = std::string::npos;
  while (headEnd == std::string::npos && request.size() < kMaxRequest) {
    long n = peer.Read(buffer, sizeof buffer);
    if (n <= 0) return request;
    request.append(buffer, static_cast<size_t>(n));
    headEnd = request.find("\r\n\r\n");
  }
  if (headEnd == std::string::npos) return request;
  size_t total = headEnd + 4 + ContentLength(request.substr(0, headEnd + 2));
  while (request.size() < total && request.size() < kMaxRequest) {
    long n = peer.Read(buffer, std::min(sizeof buffer, total - request.size()));
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }
  return request;
}

void TestHttpServer::Serve(int socketValue) {
  SOCKET fd = AsSocket(socketValue);
  Peer peer;
  peer.fd = fd;
  std::string request = ReadRequest(peer);
  Reply reply;
  if (!request.empty()) reply = NextReply(request);
  const bool reset = PlayReply(
      reply, peer, stop_,
      [fd](std::chrono::milliseconds duration) {
        return PeerClosed(fd, duration);
      },
      [fd] {
        if (!Readable(fd, kTick)) return 0;
        char scratch[4096];
        return recv(fd, scratch, sizeof scratch, 0) <= 0 ? -1 : 1;
      });
  if (reset) {
    linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
               sizeof abort);
  } else {
    shutdown(fd, SD_SEND);
  }
  closesocket(fd);
}

// No openssl command here: the certificates are never made, and ok() says
// so.
TestCertificates::TestCertificates() = default;
TestCertificates::~TestCertificates() = default;

}  // namespace velk::loopback
