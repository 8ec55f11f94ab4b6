#include "platform/inet/testing/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/inet/testing/reply_player.h"

namespace velk::loopback {
namespace {

// Every accepted socket gets this receive and send timeout, so a single Read or Write blocks at
// most 5 s.
constexpr std::chrono::milliseconds kSocketTimeout{5000};
// The longest single wait in any loop here, so a set stop_ is noticed within about 20 ms.
constexpr std::chrono::milliseconds kTick{20};
constexpr size_t kMaxRequest = 64 * 1024 * 1024;

SSL_CTX* AsContext(void* context) { return static_cast<SSL_CTX*>(context); }

// Waits up to `duration` (in ticks, so that a stopping server is not held
// up) and tells whether the client closed its end meanwhile.
bool PeerClosed(int fd, std::chrono::milliseconds duration) {
  // Each poll waits at most kTick. A zero duration still polls once, without waiting.
  auto end = std::chrono::steady_clock::now() + duration;
  do {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    int wait = static_cast<int>(
        std::clamp(left, std::chrono::milliseconds(0), kTick).count());
    // POLLRDHUP reports that the client shut its sending side, which a plain POLLIN would not.
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    if (poll(&p, 1, wait) > 0) {
      if (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) return true;
      char scratch[4096];
      // Peeking first tells an orderly close (0) apart from data, which is then drained so the
      // next poll does not fire at once.
      long n = recv(fd, scratch, sizeof(scratch), MSG_DONTWAIT | MSG_PEEK);
      if (n == 0) return true;
      // Bytes the client sends after its request are dropped.
      if (n > 0) recv(fd, scratch, static_cast<size_t>(n), MSG_DONTWAIT);
    }
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

}  // namespace

// One accepted connection, plain or TLS.
struct TestHttpServer::Peer {
  int fd = -1;
  // Null for a plain connection.
  SSL* ssl = nullptr;

  // Bytes read, 0 at the end, -1 on error or time-out.
  long Read(char* buffer, size_t size) {
    if (ssl) {
      // Any SSL_read failure other than a clean TLS close, a receive time-out included, reads as
      // -1.
      int n = SSL_read(ssl, buffer, static_cast<int>(size));
      return n > 0 ? n
                   : (SSL_get_error(ssl, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
    }
    return recv(fd, buffer, size, 0);
  }
  bool Write(std::string_view bytes) {
    while (!bytes.empty()) {
      // SSL_write takes an int length, so TLS writes go in pieces of at most 1 MiB. The loop also
      // resends after partial writes.
      long n =
          ssl ? SSL_write(
                    ssl, bytes.data(),
                    static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20)))
              : send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
};

TestHttpServer::TestHttpServer() : TestHttpServer(TlsFiles{}) {}

TestHttpServer::TestHttpServer(const TlsFiles& tls) {
  // SSL_write has no MSG_NOSIGNAL flag, so writing to a closed client would otherwise raise
  // SIGPIPE and end the test process.
  signal(SIGPIPE, SIG_IGN);
  if (!tls.certFile.empty()) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context ||
        SSL_CTX_use_certificate_chain_file(context, tls.certFile.c_str()) !=
            1 ||
        SSL_CTX_use_PrivateKey_file(context, tls.keyFile.c_str(),
                                    SSL_FILETYPE_PEM) != 1) {
      // Returns with listenFd_ still -1, so ok() is false.
      SSL_CTX_free(context);
      return;
    }
    sslContext_ = context;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname then reads back the port it picked.
  address.sin_port = 0;
  socklen_t size = sizeof(address);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    return;
  }
  listenFd_ = fd;
  port_ = ntohs(address.sin_port);
  // Started last, after listenFd_ and port_ are set, because Run reads them.
  thread_ = std::thread([this] { Run(); });
}

TestHttpServer::~TestHttpServer() {
  // Run checks stop_ only between connections, and Serve passes it to PlayReply, so join waits for
  // the current connection to wind down.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listenFd_ >= 0) close(listenFd_);
  SSL_CTX_free(AsContext(sslContext_));
}

void TestHttpServer::Run() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(kTick.count())) <= 0) continue;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    timeval timeout{};
    // Only whole seconds are used: 5000 / 1000 gives 5 s, and tv_usec stays 0.
    timeout.tv_sec = kSocketTimeout.count() / 1000;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Counted before the handshake and the request, so a connection that fails TLS or sends
      // nothing still counts.
      ++connections_;
    }
    Serve(fd);
  }
}

std::string TestHttpServer::ReadRequest(Peer& peer) {
  std::string request;
  char buffer[16384];
  size_t headEnd = std::string::npos;
  while (headEnd == std::string::npos && request.size() < kMaxRequest) {
    long n = peer.Read(buffer, sizeof(buffer));
    if (n <= 0) return request;
    request.append(buffer, static_cast<size_t>(n));
    headEnd = request.find("\r\n\r\n");
  }
  if (headEnd == std::string::npos) return request;
  // The head passed to ContentLength keeps its last line's CR LF. For example, headEnd 100 with
  // Content-Length 10 gives total 114.
  size_t total = headEnd + 4 + ContentLength(request.substr(0, headEnd + 2));
  while (request.size() < total && request.size() < kMaxRequest) {
    long n =
        peer.Read(buffer, std::min(sizeof(buffer), total - request.size()));
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }
  return request;
}

void TestHttpServer::Serve(int fd) {
  Peer peer;
  peer.fd = fd;
  if (sslContext_) {
    peer.ssl = SSL_new(AsContext(sslContext_));
    SSL_set_fd(peer.ssl, fd);
    if (SSL_accept(peer.ssl) != 1) {
      // Clears OpenSSL's per-thread error queue so the failure cannot show up in a later call on
      // this thread.
      ERR_clear_error();
      SSL_free(peer.ssl);
      close(fd);
      return;
    }
  }
  std::string request = ReadRequest(peer);
  // A client that sent nothing (a TLS client that refused the certificate,
  // say) made no request and gets no reply.
  Reply reply;
  if (!request.empty()) reply = NextReply(request);
  // The first callback waits and reports whether the client closed. The second polls for one tick
  // and returns 0 for no data, -1 for close or error, and 1 after draining data. A true result
  // means the connection must be reset.
  const bool reset = PlayReply(
      reply, peer, stop_,
      [fd](std::chrono::milliseconds duration) {
        return PeerClosed(fd, duration);
      },
      [fd] {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(kTick.count())) <= 0) return 0;
        char scratch[4096];
        return recv(fd, scratch, sizeof(scratch), MSG_DONTWAIT) <= 0 ? -1 : 1;
      });
  if (reset) {
    // SO_LINGER with a zero timeout makes close() send a TCP RST instead of an orderly FIN.
    linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
  } else if (peer.ssl) {
    SSL_shutdown(peer.ssl);
  }
  // For a plain connection peer.ssl is null, which SSL_free accepts.
  SSL_free(peer.ssl);
  close(fd);
}

namespace {

bool RunQuiet(const std::string& command) {
  // Output is discarded, and success means an exit status of 0.
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

TestCertificates::TestCertificates() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "velk-certs-XXXXXX").string();
  // mkdtemp replaces the X's in place. On failure dir_ stays empty and ok_ stays false.
  if (!mkdtemp(pattern.data())) return;
  dir_ = pattern;
  caFile_ = dir_ + "/ca.pem";
  serverCert_ = dir_ + "/server.pem";
  serverKey_ = dir_ + "/server.key";
  selfCert_ = dir_ + "/self.pem";
  selfKey_ = dir_ + "/self.key";
  otherCert_ = dir_ + "/other.pem";

  const std::string d = "'" + dir_ + "'";
  // Each command makes a fresh unencrypted P-256 key and is cut off after 60 s.
  const std::string newKey =
      "timeout 60 openssl req -newkey ec -pkeyopt "
      "ec_paramgen_curve:prime256v1 -nodes ";
  // Signs the server key's request for the names in `altNames`.
  auto sign = [&](const std::string& name, const std::string& altNames) {
    std::ofstream(dir_ + "/" + name + ".ext")
        << "subjectAltName=" << altNames
        << "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
           "extendedKeyUsage=serverAuth\n";
    // Both signed certificates come from the one server.csr, so the server and other certificates
    // share server.key.
    return RunQuiet("timeout 60 openssl x509 -req -in " + d +
                    "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
                    "/ca.key -CAcreateserial -days 2 -out " + d + "/" + name +
                    ".pem -extfile " + d + "/" + name + ".ext");
  };
  // The && chain stops at the first failure. The order matters: the CA key and certificate must
  // exist before the request, and the request before either signing.
  ok_ = RunQuiet(newKey + "-x509 -keyout " + d + "/ca.key -out " + d +
                 "/ca.pem -days 2 -subj '/CN=Test CA' -addext "
                 "basicConstraints=critical,CA:TRUE -addext "
                 "keyUsage=critical,keyCertSign,cRLSign") &&
        RunQuiet(newKey + "-keyout " + d + "/server.key -out " + d +
                 "/server.csr -subj '/CN=127.0.0.1'") &&
        sign("server", "IP:127.0.0.1,DNS:localhost") &&
        sign("other", "DNS:other.example") &&
        RunQuiet(newKey + "-x509 -keyout " + d + "/self.key -out " + d +
                 "/self.pem -days 2 -subj '/CN=127.0.0.1' -addext "
                 "subjectAltName=IP:127.0.0.1,DNS:localhost");
}

TestCertificates::~TestCertificates() {
  if (!dir_.empty()) {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing in the destructor.
    std::filesystem::remove_all(dir_, ignored);
  }
}

}  // namespace velk::loopback
