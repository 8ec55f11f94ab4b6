// The process-wide cookie store of the internet client service: what
// servers set with Set-Cookie, kept in memory for the life of the process
// and sent back on later requests to the same server.
//
// The store keeps RFC 6265's minimum capacities as its maxima, so that no
// site can make it, or the requests that carry it, grow without end: a
// cookie of more than 4096 bytes is refused, a domain keeps at most 50
// cookies and the store at most 3000, the least recently used (set or
// sent) giving way. A cookie whose name is not a token or whose value is
// not cookie octets (no control byte, blank, DQUOTE, comma, semicolon,
// backslash or byte above 0x7E; the value may stand in DQUOTEs) is refused,
// so no byte of a site's choosing can reach a Cookie line and end it.
#ifndef VELK_PLATFORM_INET_COOKIE_STORE_H_
#define VELK_PLATFORM_INET_COOKIE_STORE_H_

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velk::platform::inet {

class CookieStore {
 public:
  static constexpr size_t kMaxCookieBytes = 4096;
  static constexpr size_t kMaxPerDomain = 50;
  static constexpr size_t kMaxCookies = 3000;

  // Takes the cookie of one Set-Cookie header value received from `host`
  // (lower case) for the request path `requestPath` (without its query).
  // `now` is seconds since the epoch. A cookie without a name, over the
  // size bound, not of token and cookie octets, or with a Domain attribute
  // that `host` does not lie in, is ignored; an expired one removes the
  // stored cookie of the same name, domain and path.
  void Store(std::string_view setCookieValue, const std::string& host,
             const std::string& requestPath, int64_t now);

  // The value for a Cookie line of a request to `host` and `path`:
  // "name=value" items joined by "; ", longest path first, then oldest
  // first. Empty when no cookie applies. Only the domains `host` lies in
  // are looked at.
  std::string CookieHeader(const std::string& host, const std::string& path,
                           bool secure, int64_t now);

  // Forgets every cookie.
  void Clear();

  // How many cookies the store holds.
  size_t Size();

 private:
  struct Cookie {
    std::string name;
    std::string value;
    std::string domain;
    std::string path;
    bool hostOnly = true;
    bool secure = false;
    int64_t expires = -1;  // -1: until the process ends.
    uint64_t created = 0;
    uint64_t used = 0;  // When it was last set or sent.
  };
  using Entry = std::list<Cookie>::iterator;

  void Touch(Entry entry);
  void Erase(Entry entry);

  std::mutex mutex_;
  std::list<Cookie> cookies_;  // Least recently used first.
  std::unordered_map<std::string, std::vector<Entry>> byDomain_;
  uint64_t clock_ = 0;
};

// The one store of the process.
CookieStore& ProcessCookieStore();

}  // namespace velk::platform::inet

#endif  // VELK_PLATFORM_INET_COOKIE_STORE_H_
