/*
 * Keeps cookies parsed from Set-Cookie values and builds Cookie request headers from them. Every
 * cookie lives once in the list cookies_, ordered by last use: Touch stamps it from the counter
 * clock_ and moves it to the end, so the front is the one evicted when the store grows past
 * kMaxCookies. byDomain_ holds the same list positions grouped by domain, and Erase removes a
 * cookie from both so they stay in step. The public methods take mutex_, and Touch and Erase run
 * only under it.
 */
#include "platform/inet/cookie_store.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <limits>

#include "platform/inet/header_text.h"

namespace velk::platform::inet {
namespace {

bool IsIpAddress(const std::string& host) {
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == ':';
  });
}

// `host` equals `domain` or ends with "." + `domain` (and is a name, not an
// address).
bool DomainMatches(const std::string& host, const std::string& domain) {
  if (host == domain) return true;
  if (IsIpAddress(host) || host.size() <= domain.size()) return false;
  // For host "a.example.com" and domain "example.com", the tail matches and the character before
  // it is '.', so it matches; "badexample.com" fails on that character.
  return host.compare(host.size() - domain.size(), domain.size(), domain) ==
             0 &&
         host[host.size() - domain.size() - 1] == '.';
}

bool PathMatches(const std::string& requestPath,
                 const std::string& cookiePath) {
  if (requestPath == cookiePath) return true;
  // A request path shorter than the cookie path compares unequal here, so past this point
  // requestPath is longer and the index below is in range.
  if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0) {
    return false;
  }
  // Stored paths always start with '/', so back() is defined. "/docs" matches "/docs/a" but not
  // "/docsx".
  return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

// The directory of the request path: up to, not including, its last "/".
std::string DefaultPath(const std::string& requestPath) {
  // "/a/b/c" gives "/a/b", "/a" gives "/", and an empty or relative path gives "/".
  if (requestPath.empty() || requestPath[0] != '/') return "/";
  size_t slash = requestPath.rfind('/');
  if (slash == 0) return "/";
  return requestPath.substr(0, slash);
}

// RFC 6265's cookie-value: cookie octets, optionally inside DQUOTEs.
bool IsCookieValue(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  for (char c : value) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x21 || b > 0x7E || c == '"' || c == ',' || c == ';' || c == '\\') {
      return false;
    }
  }
  return true;
}

// The domains a cookie sent to `host` may belong to: the host itself and,
// for a name, each parent domain.
std::vector<std::string> DomainsOf(const std::string& host) {
  std::vector<std::string> domains{host};
  if (IsIpAddress(host)) return domains;
  // "a.b.com" gives "a.b.com", "b.com" and "com"; a trailing dot adds nothing.
  for (size_t dot = host.find('.'); dot != std::string::npos;
       dot = host.find('.', dot + 1)) {
    if (dot + 1 < host.size()) domains.push_back(host.substr(dot + 1));
  }
  return domains;
}

}  // namespace

void CookieStore::Store(std::string_view setCookieValue,
                        const std::string& host, const std::string& requestPath,
                        int64_t now) {
  // The whole value is refused rather than truncated.
  if (Trim(setCookieValue).size() > kMaxCookieBytes) return;
  std::string_view rest = setCookieValue;
  size_t semicolon = rest.find(';');
  std::string_view pair = rest.substr(0, semicolon);
  rest = semicolon == std::string_view::npos ? std::string_view()
                                             : rest.substr(semicolon + 1);
  size_t equals = pair.find('=');
  if (equals == std::string_view::npos) return;
  Cookie cookie;
  cookie.name = std::string(Trim(pair.substr(0, equals)));
  cookie.value = std::string(Trim(pair.substr(equals + 1)));
  if (!IsToken(cookie.name) || !IsCookieValue(cookie.value)) return;
  cookie.domain = host;
  cookie.path = DefaultPath(requestPath);

  // Once Max-Age is seen, a later Expires is ignored, and an earlier one is overwritten, so
  // Max-Age wins in either order.
  bool haveMaxAge = false;
  while (!rest.empty()) {
    semicolon = rest.find(';');
    std::string_view attribute = rest.substr(0, semicolon);
    rest = semicolon == std::string_view::npos ? std::string_view()
                                               : rest.substr(semicolon + 1);
    equals = attribute.find('=');
    std::string key = Lower(Trim(attribute.substr(0, equals)));
    std::string_view value = equals == std::string_view::npos
                                 ? std::string_view()
                                 : Trim(attribute.substr(equals + 1));
    if (key == "max-age") {
      int64_t seconds = 0;
      auto [end, error] =
          std::from_chars(value.data(), value.data() + value.size(), seconds);
      if (error != std::errc() || end != value.data() + value.size()) {
        continue;
      }
      haveMaxAge = true;
      // A non-positive Max-Age gives 0, which the check below treats as already expired; a sum
      // that would overflow is clamped to the largest value.
      cookie.expires = seconds <= 0 ? 0
                       : seconds > std::numeric_limits<int64_t>::max() - now
                           ? std::numeric_limits<int64_t>::max()
                           : now + seconds;
    } else if (key == "expires" && !haveMaxAge) {
      time_t when = curl_getdate(std::string(value).c_str(), nullptr);
      if (when != -1) cookie.expires = std::max<int64_t>(when, 0);
    } else if (key == "domain" && !value.empty()) {
      std::string domain = Lower(value);
      if (domain[0] == '.') domain.erase(0, 1);
      // A domain cookie must cover the sending server, and a bare top-level
      // name is refused so one site cannot set cookies for all of them.
      if (domain.empty() || !DomainMatches(host, domain) ||
          (domain != host && domain.find('.') == std::string::npos)) {
        // One bad Domain attribute discards the whole cookie, not just the attribute.
        return;
      }
      cookie.domain = domain;
      // An address only ever matches itself.
      cookie.hostOnly = IsIpAddress(host);
    } else if (key == "path") {
      cookie.path = (!value.empty() && value[0] == '/')
                        ? std::string(value)
                        : DefaultPath(requestPath);
    } else if (key == "secure") {
      cookie.secure = true;
    }
  }

  std::lock_guard<std::mutex> lock(mutex_);
  // The lookup creates an empty vector for a new domain; the expired case below removes it again.
  std::vector<Entry>& domain = byDomain_[cookie.domain];
  auto same = std::find_if(domain.begin(), domain.end(), [&](Entry c) {
    return c->name == cookie.name && c->path == cookie.path;
  });
  // An expires of -1 never expires.
  bool expired = cookie.expires != -1 && cookie.expires <= now;
  if (same != domain.end()) {
    Entry entry = *same;
    if (expired) {
      Erase(entry);
      return;
    }
    // A replaced cookie keeps its creation stamp, so its place in the header order does not
    // change.
    cookie.created = entry->created;
    *entry = std::move(cookie);
    Touch(entry);
    return;
  }
  if (expired) {
    // An expired cookie with no existing match is a deletion of nothing; only the empty vector the
    // lookup created is dropped.
    if (domain.empty()) byDomain_.erase(cookie.domain);
    return;
  }
  if (domain.size() >= kMaxPerDomain) {
    // The least recently used cookie of this domain makes room.
    Erase(*std::min_element(domain.begin(), domain.end(), [](Entry a, Entry b) {
      return a->used < b->used;
    }));
  }
  // Erase can drop a domain's vector from byDomain_, so the vector is looked up again rather than
  // kept from before.
  std::vector<Entry>& room = byDomain_[cookie.domain];
  cookie.created = clock_;
  cookies_.push_back(std::move(cookie));
  room.push_back(std::prev(cookies_.end()));
  Touch(room.back());
  // The new cookie was just touched and sits at the end, so the front evicted here is always
  // another one.
  if (cookies_.size() > kMaxCookies) Erase(cookies_.begin());
}

std::string CookieStore::CookieHeader(const std::string& host,
                                      const std::string& path, bool secure,
                                      int64_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Entry> chosen;
  for (const std::string& name : DomainsOf(host)) {
    auto domain = byDomain_.find(name);
    if (domain == byDomain_.end()) continue;
    std::vector<Entry> expired;
    for (Entry c : domain->second) {
      // Expired cookies are only collected during the loop, since erasing them would change the
      // vector being walked.
      if (c->expires != -1 && c->expires <= now) {
        expired.push_back(c);
      } else if ((!c->hostOnly || host == c->domain) &&
                 PathMatches(path, c->path) && (secure || !c->secure)) {
        chosen.push_back(c);
      }
    }
    // Erasing may drop the domain's entry, so it comes last.
    for (Entry c : expired) Erase(c);
  }
  // Longer paths come first, and among equal paths the earlier created comes first; stable_sort
  // keeps domain order for equal stamps.
  std::stable_sort(chosen.begin(), chosen.end(), [](Entry a, Entry b) {
    if (a->path.size() != b->path.size()) {
      return a->path.size() > b->path.size();
    }
    return a->created < b->created;
  });
  std::string line;
  for (Entry c : chosen) {
    if (!line.empty()) line += "; ";
    line += c->name;
    line += '=';
    line += c->value;
    // Each cookie sent counts as a use, moving it away from eviction.
    Touch(c);
  }
  return line;
}

void CookieStore::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  cookies_.clear();
  byDomain_.clear();
}

size_t CookieStore::Size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return cookies_.size();
}

void CookieStore::Touch(Entry entry) {
  entry->used = ++clock_;
  cookies_.splice(cookies_.end(), cookies_, entry);
}

void CookieStore::Erase(Entry entry) {
  auto domain = byDomain_.find(entry->domain);
  if (domain != byDomain_.end()) {
    // Drops the list position from the domain's vector before the list element is erased.
    std::erase(domain->second, entry);
    if (domain->second.empty()) byDomain_.erase(domain);
  }
  cookies_.erase(entry);
}

CookieStore& ProcessCookieStore() {
  // Allocated once and never deleted, so the store stays usable during static destruction.
  static CookieStore* store = new CookieStore();
  return *store;
}

}  // namespace velk::platform::inet
