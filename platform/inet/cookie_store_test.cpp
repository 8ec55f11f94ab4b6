/*
 * Checks the cookie store through its public calls: which cookies a Cookie line carries for a
 * host, path and scheme, which Set-Cookie values are refused, how a name is replaced or expires,
 * and how the per-domain and store-wide bounds drop the least recently used. Each test builds its
 * own store, so no test depends on another's cookies.
 */
#include "platform/inet/cookie_store.h"

#include <gtest/gtest.h>

#include <string>

namespace velk::platform::inet {
namespace {

// A fixed clock, so expiry does not depend on when the tests run; the 2015 Expires below is
// expected to lie before it and the 2099 one after it.
constexpr int64_t kNow = 1700000000;

TEST(CookieStoreTest, MatchesHostDomainPathAndScheme) {
  CookieStore store;
  // No Path attribute: the cookie takes the request path's directory, /a, and stays host-only.
  store.Store("host=1", "www.srv.example", "/a/b", kNow);
  // The test expects the leading dot and the capitals of the Domain attribute to make no
  // difference: the cookie reaches srv.example and its sub-domains.
  store.Store("dom=2; Domain=.SRV.example; Path=/", "www.srv.example", "/",
              kNow);
  store.Store("deep=3; Path=/a/b", "www.srv.example", "/", kNow);
  store.Store("safe=4; Secure; Path=/", "www.srv.example", "/", kNow);

  struct Case {
    const char* name;
    const char* host;
    const char* path;
    bool secure;
    const char* header;
  };
  // For /a/b/c, deep=3 (path /a/b) comes before host=1 (/a), which comes before dom=2 (/). With
  // equal paths, as dom=2 and safe=4 on /, the one set first leads. host=1 is left out on /
  // because / is not under /a.
  const Case kCases[] = {
      {"same host, default path /a", "www.srv.example", "/a/x", false,
       "host=1; dom=2"},
      {"longer path first", "www.srv.example", "/a/b/c", false,
       "deep=3; host=1; dom=2"},
      {"path prefix must end at a slash", "www.srv.example", "/a/bc", false,
       "host=1; dom=2"},
      {"sub-domain gets the domain cookie only", "x.srv.example", "/a/b", false,
       "dom=2"},
      {"parent domain itself", "srv.example", "/", false, "dom=2"},
      {"another site gets nothing", "evilsrv.example", "/a/b", false, ""},
      {"secure only over TLS", "www.srv.example", "/", true, "dom=2; safe=4"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(store.CookieHeader(c.host, c.path, c.secure, kNow), c.header);
  }
}

TEST(CookieStoreTest, RefusesForeignDomainsAndNamelessCookies) {
  CookieStore store;
  store.Store("a=1; Domain=other.example", "www.srv.example", "/", kNow);
  // Refused, though the host does lie in example.
  store.Store("b=2; Domain=example", "www.srv.example", "/", kNow);
  store.Store("c=3; Domain=0.0.1", "127.0.0.1", "/", kNow);
  store.Store("=4", "www.srv.example", "/", kNow);
  store.Store("novalue", "www.srv.example", "/", kNow);
  EXPECT_EQ(store.CookieHeader("www.srv.example", "/", false, kNow), "");
  EXPECT_EQ(store.CookieHeader("other.example", "/", false, kNow), "");
  EXPECT_EQ(store.CookieHeader("127.0.0.1", "/", false, kNow), "");
}

TEST(CookieStoreTest, ReplacesInPlaceAndExpires) {
  CookieStore store;
  store.Store("a=1", "h.example", "/", kNow);
  store.Store("b=1", "h.example", "/", kNow);
  store.Store("a=2", "h.example", "/", kNow);  // Keeps its first place.
  store.Store("t=1; Max-Age=10", "h.example", "/", kNow);
  store.Store("e=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT", "h.example", "/",
              kNow);
  store.Store("f=1; Expires=Wed, 21 Oct 2099 07:28:00 GMT", "h.example", "/",
              kNow);
  // e=1 had expired on arrival and was never kept. t=1 lives ten seconds, so it is gone at kNow +
  // 11.
  EXPECT_EQ(store.CookieHeader("h.example", "/", false, kNow),
            "a=2; b=1; t=1; f=1");
  EXPECT_EQ(store.CookieHeader("h.example", "/", false, kNow + 11),
            "a=2; b=1; f=1");
  store.Store("b=gone; Max-Age=0", "h.example", "/", kNow);
  EXPECT_EQ(store.CookieHeader("h.example", "/", false, kNow), "a=2; f=1");
  store.Clear();
  EXPECT_EQ(store.CookieHeader("h.example", "/", false, kNow), "");
}

TEST(CookieStoreTest, DropsTheLeastRecentlyUsedPastTheBounds) {
  CookieStore store;
  // A cookie sent lately outlives those set before it and not sent since.
  store.Store("old=1; Path=/old", "h.example", "/", kNow);
  store.Store("sent=1; Path=/sent", "h.example", "/", kNow);
  for (int i = 0; i < 48; ++i) {
    store.Store("n" + std::to_string(i) + "=1", "h.example", "/", kNow);
  }
  // Sending touches every cookie sent. n0 to n47 have path / and go out with sent=1, but old=1 on
  // /old does not, so it becomes the least recently used.
  EXPECT_EQ(
      store.CookieHeader("h.example", "/sent", false, kNow).find("sent=1"), 0u);
  store.Store("new=1", "h.example", "/", kNow);  // The 51st.
  EXPECT_EQ(store.CookieHeader("h.example", "/old", false, kNow).find("old=1"),
            std::string::npos);
  EXPECT_EQ(
      store.CookieHeader("h.example", "/sent", false, kNow).find("sent=1"), 0u);
  EXPECT_EQ(store.Size(), CookieStore::kMaxPerDomain);

  // A domain cookie counts for its domain, not for the host that set it.
  store.Store("d=1; Domain=h.example", "www.h.example", "/", kNow);
  EXPECT_EQ(store.Size(), CookieStore::kMaxPerDomain);

  // 61 sites of 50 cookies: the store keeps 3,000, the oldest going.
  store.Clear();
  // 61 × 50 = 3050 cookies, 50 over kMaxCookies. The 50 of s0, set first and never sent, all go,
  // and s1 keeps c0 as its oldest.
  for (int site = 0; site < 61; ++site) {
    for (int i = 0; i < 50; ++i) {
      store.Store("c" + std::to_string(i) + "=1",
                  "s" + std::to_string(site) + ".example", "/", kNow);
    }
  }
  EXPECT_EQ(store.Size(), CookieStore::kMaxCookies);
  EXPECT_EQ(store.CookieHeader("s0.example", "/", false, kNow), "");
  EXPECT_EQ(store.CookieHeader("s1.example", "/", false, kNow).substr(0, 5),
            "c0=1;");
}

}  // namespace
}  // namespace velk::platform::inet
