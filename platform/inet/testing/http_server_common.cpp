// The parts of the scripted test server that do not touch sockets: reply
// scripts, the queue of replies and the record of requests.
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/inet/testing/http_server.h"

namespace velk::loopback {
namespace {

// Only ASCII A to Z are lowered and every other byte passes unchanged, so header names match
// whatever case the client used.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

// The Content-Length of a request head; 0 when it has none.
size_t ContentLength(const std::string& head) {
  std::string lower = Lower(head);
  // The match needs a CRLF before the name, so a name on the request line itself is never taken
  // for a header.
  size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  // The offset 17 is the length of the searched text, so parsing starts just after the colon;
  // strtoull skips leading spaces and stops at the first non-digit, so "Content-Length: 42\r\n"
  // gives 42 and a value with no digits gives 0.
  return std::strtoull(lower.c_str() + at + 17, nullptr, 10);
}

ReplyStep ReplyStep::Send(std::string bytes) {
  ReplyStep step;
  step.kind = Kind::kSend;
  step.bytes = std::move(bytes);
  return step;
}

ReplyStep ReplyStep::Repeat(std::string bytes, size_t times) {
  ReplyStep step;
  step.kind = Kind::kRepeat;
  step.bytes = std::move(bytes);
  step.times = times;
  return step;
}

ReplyStep ReplyStep::Drip(std::string bytes,
                          std::chrono::milliseconds interval) {
  ReplyStep step;
  step.kind = Kind::kDrip;
  step.bytes = std::move(bytes);
  step.duration = interval;
  return step;
}

ReplyStep ReplyStep::Pause(std::chrono::milliseconds duration) {
  ReplyStep step;
  step.kind = Kind::kPause;
  step.duration = duration;
  return step;
}

ReplyStep ReplyStep::Reset() {
  ReplyStep step;
  step.kind = Kind::kReset;
  return step;
}

ReplyStep ReplyStep::Hold(std::chrono::milliseconds duration) {
  ReplyStep step;
  step.kind = Kind::kHold;
  step.duration = duration;
  return step;
}

std::string HttpResponse(std::string_view head, std::string_view body) {
  std::string out(head);
  // The length always comes from the body, so `head` must not end in CRLF; a 5-byte body yields
  // head, "\r\nContent-Length: 5\r\n\r\n", then the body.
  out += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out += body;
  return out;
}

Reply Respond(std::string_view head, std::string_view body) {
  return {ReplyStep::Send(HttpResponse(head, body))};
}

std::string TestHttpServer::HostPort() const {
  return "127.0.0.1:" + std::to_string(port_);
}

void TestHttpServer::Enqueue(Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(reply));
}

void TestHttpServer::SetHandler(Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<std::string> TestHttpServer::Requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A copy is returned under the lock, so a test can read it while the server thread keeps
  // appending.
  return requests_;
}

int TestHttpServer::Connections() {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

Reply TestHttpServer::NextReply(const std::string& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Each request is recorded before a reply is chosen, including those answered with the fallback
  // 404.
  requests_.push_back(request);
  // Queued replies come first, each used once in order; the handler answers only when the queue is
  // empty.
  if (!queue_.empty()) {
    Reply reply = std::move(queue_.front());
    queue_.pop_front();
    return reply;
  }
  if (handler_) return handler_(request);
  return Respond("HTTP/1.1 404 Not Found");
}

}  // namespace velk::loopback
