// How the scripted test server plays a reply's steps to one client, the
// same for the POSIX and the Windows server; each gives the socket calls.
#ifndef VELK_PLATFORM_INET_TESTING_REPLY_PLAYER_H_
#define VELK_PLATFORM_INET_TESTING_REPLY_PLAYER_H_

#include <atomic>
#include <chrono>
#include <string_view>
#include <thread>

#include "platform/inet/testing/http_server.h"

namespace velk::loopback {

// Plays `reply` until it ends, a write fails or `stop` is set.
// - peer.Write(bytes): true when every byte went out;
// - closed(duration): waits up to `duration`, true as soon as the client
//   has closed, so that a client that gave up does not keep the next
//   connection waiting behind a drip;
// - drainOnce(): waits a short while for input and reads what came; 0 when
//   nothing came, less than 0 once the client is gone.
// True when the reply ends in a reset.
template <typename Peer, typename Closed, typename DrainOnce>
bool PlayReply(const Reply& reply, Peer& peer, const std::atomic<bool>& stop,
               Closed closed, DrainOnce drainOnce) {
  for (const ReplyStep& step : reply) {
    if (stop) break;
    if (step.kind == ReplyStep::Kind::kSend) {
      if (!peer.Write(step.bytes)) break;
    } else if (step.kind == ReplyStep::Kind::kRepeat) {
      bool sent = true;
      for (size_t i = 0; i < step.times && sent && !stop; ++i) {
        sent = peer.Write(step.bytes);
      }
      if (!sent) break;
    } else if (step.kind == ReplyStep::Kind::kDrip) {
      bool sent = true;
      for (size_t i = 0; i < step.bytes.size() && sent && !stop; ++i) {
        if (closed(step.duration)) {
          sent = false;
          break;
        }
        sent = peer.Write(std::string_view(step.bytes).substr(i, 1));
      }
      if (!sent) break;
    } else if (step.kind == ReplyStep::Kind::kPause) {
      std::this_thread::sleep_for(step.duration);
    } else if (step.kind == ReplyStep::Kind::kReset) {
      return true;
    } else {
      auto end = std::chrono::steady_clock::now() + step.duration;
      while (!stop && std::chrono::steady_clock::now() < end) {
        if (drainOnce() < 0) break;
      }
    }
  }
  return false;
}

}  // namespace velk::loopback

#endif  // VELK_PLATFORM_INET_TESTING_REPLY_PLAYER_H_
