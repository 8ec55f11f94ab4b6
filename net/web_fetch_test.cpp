/*
 * Drives WebFetch end to end against a loopback HTTP server that records the exact bytes of every
 * request it receives, so most checks compare the whole wire request with one built from Start,
 * the Referer line and kDefaultLines. The fixture installs short service limits and clears the
 * service's cookie store before each test, and restores the defaults afterwards so no limit, CA
 * file or stored cookie carries into a later test. Results are checked in both records, because
 * WebFetch writes back into the request (headers, postBytes, cookies) as well as into the result.
 * The TLS fixture builds its certificates once for the whole suite and shares them across its
 * tests.
 */
#include "net/web_fetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>

#include "net/request.h"
#include "platform/inet/inet_testing.h"
#include "platform/inet/testing/http_server.h"

namespace velk {
namespace {

using loopback::ReplyStep;
using loopback::Respond;
using loopback::TestCertificates;
using loopback::TestHttpServer;
using std::chrono::milliseconds;

// The lines WebFetch appends after the caller's lines and the Referer. Where a test reads
// request.headers afterwards it drops this string's last CR LF, because the headers are kept
// without a trailing one.
const std::string kDefaultLines =
    "Accept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: "
    "application/x-www-form-urlencoded\r\n";

class WebFetchTest : public ::testing::Test {
 protected:
  // The 1000 ms idle time-out is what ends the "accepts and never answers" case well inside its
  // 4000 ms bound, and the 2 MiB body cap is what the 3 MiB "body over the cap" case exceeds.
  void SetUp() override {
    platform::InetLimits limits;
    limits.connectTimeout = milliseconds(3000);
    limits.idleTimeout = milliseconds(1000);
    limits.maxBodyBytes = 2 * 1024 * 1024;
    platform::SetInetLimitsForTesting(limits);
    // Cleared so that a cookie stored by an earlier test (such as sid=s1) cannot appear in this
    // test's Cookie lines.
    platform::ClearInetCookiesForTesting();
    ASSERT_TRUE(server_.ok());
  }
  void TearDown() override {
    platform::SetInetLimitsForTesting(platform::DefaultInetLimits());
    // The TLS test points the service at its own CA file; resetting it here keeps later plain
    // tests on the default verification.
    platform::SetInetCaFileForTesting("");
    platform::ClearInetCookiesForTesting();
  }

  Text Url(const std::string& path) { return Text(server_.HostPort() + path); }
  std::string LastRequest() {
    auto requests = server_.Requests();
    // An empty string when nothing arrived, so a comparison fails instead of reading past an empty
    // list.
    return requests.empty() ? "" : requests.back();
  }
  // The request head up to and including the User-Agent line.
  std::string Start(const std::string& verb, const std::string& target,
                    const std::string& agent = kDefaultAgent) {
    // The agent defaults to kDefaultAgent, which is what goes out when the caller's headers hold
    // no User-Agent line.
    return verb + " " + target + " HTTP/1.1\r\nHost: " + server_.HostPort() +
           "\r\nUser-Agent: " + agent + "\r\n";
  }

  TestHttpServer server_;
};

// The Content-Length of 15 in the expected block is added by the server: "<html>" is 6 bytes, the
// two 936 bytes 2 and "</html>" 7. With no Location line, location receives the whole header
// block.
TEST_F(WebFetchTest, SearchCallWithOnlyTheUrl) {
  server_.Enqueue(Respond("HTTP/1.1 200 OK\r\nContent-Type: text/html",
                          "<html>\xD6\xD0</html>"));  // 中
  FetchRequest request;
  request.url = Url("/search/ABC-123/");
  FetchResult result;
  Bytes body = WebFetch(request, result);

  EXPECT_EQ(body, Bytes(std::string_view("<html>\xD6\xD0</html>")));
  const std::string referer =
      "Referer: " + server_.HostPort() + "/search/ABC-123/\r\n";
  EXPECT_EQ(LastRequest(), Start("GET", "/search/ABC-123/") + referer +
                               kDefaultLines + "\r\n");
  EXPECT_EQ(request.headers,
            Text(referer + kDefaultLines.substr(0, kDefaultLines.size() - 2)));
  const Text block =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
      "15\r\n\r\n";
  EXPECT_EQ(result.rawHeaders, block);
  EXPECT_EQ(result.location, block);  // No Location line.
  EXPECT_EQ(result.returnedCookies, Text());
  EXPECT_TRUE(request.cookies.empty());
  EXPECT_TRUE(request.postBytes.empty());
  EXPECT_TRUE(request.proxy.empty());
}

// The request line percent-encodes the space (%20), CR LF (%0D%0A) and the raw bytes (%D6%D0),
// while the Referer keeps the space and the 936 bytes and encodes only CR LF, so neither line can
// start an injected header.
TEST_F(WebFetchTest, KeywordWithSpacesCrLfAnd936BytesIsOneCleanRequest) {
  FetchRequest request;
  // "A B", CR LF, a would-be header and 中.
  request.url = Url("/search/A B\r\nX-Evil: 1\xD6\xD0/");
  FetchResult result;
  WebFetch(request, result);
  ASSERT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(LastRequest(),
            Start("GET", "/search/A%20B%0D%0AX-Evil:%201%D6%D0/") +
                "Referer: " + server_.HostPort() +
                "/search/A B%0D%0AX-Evil: 1\xD6\xD0/\r\n" + kDefaultLines +
                "\r\n");
}

// The cases show a Referer is added unless "Referer:" appears in that exact case (even inside
// X-Referer), while the caller's own agent line replaces the default in either case.
TEST_F(WebFetchTest, CallerLinesAndThePresenceRules) {
  struct Case {
    const char* name;
    std::string headers;
    std::string sent;  // The request from the User-Agent line on.
  };
  const std::string referer = "Referer: " + server_.HostPort() + "/p\r\n";
  const Case kCases[] = {
      {"lower-case referer: another Referer is added", "referer: r",
       "User-Agent: " + std::string(kDefaultAgent) + "\r\nreferer: r\r\n" +
           referer + kDefaultLines},
      {"X-Referer: no Referer added", "X-Referer: r",
       "User-Agent: " + std::string(kDefaultAgent) + "\r\nX-Referer: r\r\n" +
           kDefaultLines},
      {"own agent line with CR LF after it", "User-Agent: Mine/1\r\nX: 1",
       "User-Agent: Mine/1\r\nX: 1\r\n" + referer + kDefaultLines},
      {"own agent as the only line", "user-agent: Mine/2",
       "user-agent: Mine/2\r\n" + referer + kDefaultLines},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FetchRequest request;
    request.url = Url("/p");
    request.headers = Text(c.headers);
    FetchResult result;
    WebFetch(request, result);
    std::string wire = LastRequest();
    // The first 16 bytes are the request line up to its CR; the Host line is skipped next.
    EXPECT_EQ(wire.substr(0, 16), "GET /p HTTP/1.1\r");
    // The request line's CR LF sits at offset 15, so searching from 17 finds the one ending the
    // Host line and the remainder starts at the agent line.
    EXPECT_EQ(wire.substr(wire.find("\r\n", 17) + 2), c.sent + "\r\n");
  }
}

// The method decides the verb (1 is POST, anything else GET) and separately whether a body goes
// out (any non-zero value), so method 2 sends GET with a body.
TEST_F(WebFetchTest, BodiesForEachMethod) {
  struct Case {
    const char* name;
    int method;
    Bytes postBytes;
    Text postText;
    std::string verb;
    std::string body;  // On the wire, with its length line.
    Bytes postBytesAfter;
  };
  // Built with an explicit length of 7 so the embedded NUL is kept; the first case's
  // Content-Length of 7 proves it went out.
  const Bytes binary(std::string_view("b\0y\xFFtes", 7));
  // postBytes wins over postText; an empty postBytes is filled from postText ("k=v&w=" is 6 bytes
  // plus the two 936 bytes, 8), and with method 0 postText is ignored and postBytes stays empty.
  const Case kCases[] = {
      {"POST sends postBytes over postText", 1, binary, "text", "POST",
       "Content-Length: 7\r\n\r\n" + binary.str(), binary},
      {"POST from postText fills postBytes", 1, Bytes(), "k=v&w=\xD6\xD0",
       "POST", "Content-Length: 8\r\n\r\nk=v&w=\xD6\xD0",
       Bytes(std::string_view("k=v&w=\xD6\xD0"))},
      {"POST with neither sends an empty body", 1, Bytes(), "", "POST",
       "Content-Length: 0\r\n\r\n", Bytes()},
      {"method 2 is GET with a body", 2, Bytes(), "q=1", "GET",
       "Content-Length: 3\r\n\r\nq=1", Bytes(std::string_view("q=1"))},
      {"method 0 sends no body", 0, Bytes(), "ignored", "GET", "\r\n", Bytes()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FetchRequest request;
    request.url = Url("/form");
    request.method = c.method;
    request.postBytes = c.postBytes;
    request.postText = c.postText;
    FetchResult result;
    WebFetch(request, result);
    EXPECT_EQ(LastRequest(), Start(c.verb, "/form") +
                                 "Referer: " + server_.HostPort() +
                                 "/form\r\n" + kDefaultLines + c.body);
    EXPECT_EQ(request.postBytes, c.postBytesAfter);
  }
}

// Without cookiesGiven, response cookies go into the service's store and are sent on later calls;
// with it, only the caller's list is sent and the response cookies are merged into that list.
TEST_F(WebFetchTest, ServiceCookieStoreAcrossCallsAndCookiesGiven) {
  server_.Enqueue(Respond("HTTP/1.1 200 OK\r\nSet-Cookie: sid=s1; path=/"));
  FetchRequest first;
  first.url = Url("/login");
  FetchResult result;
  WebFetch(first, result);
  EXPECT_EQ(result.returnedCookies, Text("sid=s1; "));

  // The store's cookie joins the Cookie line of a list the caller passed
  // without cookiesGiven, after the caller's items.
  FetchRequest second;
  second.url = Url("/page");
  second.cookies = "mine=1";
  WebFetch(second, result);
  EXPECT_EQ(LastRequest(),
            Start("GET", "/page") + "Referer: " + server_.HostPort() +
                "/page\r\n" + kDefaultLines + "Cookie: mine=1; sid=s1\r\n\r\n");
  // The caller's list is left as passed, although the Cookie line also carried the stored sid=s1.
  EXPECT_EQ(second.cookies, Text("mine=1"));

  // cookiesGiven: only the caller's list, and the response's cookies are
  // merged into it instead of the store.
  server_.Enqueue(
      Respond("HTTP/1.1 200 OK\r\nSet-Cookie: b=3; path=/\r\nSet-Cookie: c=4; "
              "HttpOnly\r\nSet-Cookie: sid=other;"));
  FetchRequest given;
  given.url = Url("/page");
  given.cookies = "a=1; b=2";
  given.cookiesGiven = true;
  WebFetch(given, result);
  EXPECT_EQ(LastRequest(), Start("GET", "/page") +
                               "Referer: " + server_.HostPort() + "/page\r\n" +
                               kDefaultLines + "Cookie: a=1; b=2\r\n\r\n");
  // Response cookies come first with attributes such as path and HttpOnly dropped, b=3 replaces
  // the caller's b=2, and the caller's remaining a=1 follows.
  EXPECT_EQ(given.cookies, Text("b=3; c=4; sid=other; a=1"));
  // With cookiesGiven the returned items are written without a space after each semicolon, unlike
  // the "sid=s1; " of the stored case.
  EXPECT_EQ(result.returnedCookies, Text("b=3;c=4;sid=other;"));

  FetchRequest later;
  later.url = Url("/page");
  WebFetch(later, result);
  // The store still holds sid=s1, not sid=other: the cookiesGiven call kept its cookies out of the
  // store.
  EXPECT_NE(LastRequest().find("\r\nCookie: sid=s1\r\n"), std::string::npos);
}

// Through a proxy the request line carries the absolute URL with the host lower-cased, while the
// Referer keeps the address exactly as the caller wrote it.
TEST_F(WebFetchTest, ProxyReceivesTheAbsoluteUrl) {
  TestHttpServer proxy;
  ASSERT_TRUE(proxy.ok());
  proxy.Enqueue(Respond("HTTP/1.1 200 OK", "proxied"));
  FetchRequest request;
  request.url = "http://Srv.Example:8080/search/ABC/";
  request.proxy = Text(proxy.HostPort());
  request.proxyGiven = true;
  FetchResult result;
  EXPECT_EQ(WebFetch(request, result), Bytes(std::string_view("proxied")));
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0],
            "GET http://srv.example:8080/search/ABC/ HTTP/1.1\r\nHost: "
            "srv.example:8080\r\nUser-Agent: " +
                std::string(kDefaultAgent) +
                "\r\nReferer: http://Srv.Example:8080/search/ABC/\r\n" +
                kDefaultLines + "\r\n");

  // proxyGiven with an empty proxy ("http=") goes direct.
  FetchRequest direct;
  direct.url = Url("/d");
  direct.proxyGiven = true;
  WebFetch(direct, result);
  // The one request at server_ is this direct one; the proxy count stays at 1.
  EXPECT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests().size(), 1u);

  // A proxy that cannot be read opens nothing: no request goes anywhere.
  FetchRequest unreadable;
  unreadable.url = Url("/u");
  unreadable.proxy = Text("socks5://" + proxy.HostPort());
  unreadable.proxyGiven = true;
  result.rawHeaders = "kept";
  // A socks5 proxy opens nothing, so WebFetch returns empty bytes before any record is written,
  // leaving the "kept" marker in place.
  EXPECT_EQ(WebFetch(unreadable, result), Bytes());
  EXPECT_EQ(result.rawHeaders, Text("kept"));
  EXPECT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests().size(), 1u);
}

// The port "abc" reads as 0, so the service uses port 80 and leaves it out of both the request
// line and the Host line.
TEST_F(WebFetchTest, ProxyWrittenWithItsSchemeAndADefaultPort) {
  // Written with its scheme, the proxy is read; an address whose port
  // reads as 0 goes to the scheme's default port, which the request line
  // leaves out.
  TestHttpServer proxy;
  ASSERT_TRUE(proxy.ok());
  proxy.Enqueue(Respond("HTTP/1.1 200 OK", "proxied"));
  FetchRequest schemed;
  schemed.url = "http://srv.example:abc/p";
  schemed.proxy = Text("http://" + proxy.HostPort());
  schemed.proxyGiven = true;
  FetchResult result;
  EXPECT_EQ(WebFetch(schemed, result), Bytes(std::string_view("proxied")));
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_TRUE(proxy.Requests()[0].starts_with(
      "GET http://srv.example/p HTTP/1.1\r\nHost: srv.example\r\n"))
      << proxy.Requests()[0];
}

// The 302 is followed by the service itself (two requests, headers of the final answer); with
// noRedirect the 302 body comes back and location holds the Location value.
TEST_F(WebFetchTest, ServiceRedirectsAndNoRedirect) {
  server_.SetHandler([](const std::string& request) {
    if (request.starts_with("GET /old ")) {
      return Respond("HTTP/1.1 302 Found\r\nLocation: /new", "moved");
    }
    return Respond("HTTP/1.1 200 OK", "new page");
  });
  FetchRequest request;
  request.url = Url("/old");
  FetchResult result;
  EXPECT_EQ(WebFetch(request, result), Bytes(std::string_view("new page")));
  EXPECT_EQ(server_.Requests().size(), 2u);
  EXPECT_EQ(result.rawHeaders,
            Text("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n"));

  FetchRequest held;
  held.url = Url("/old");
  held.noRedirect = true;
  EXPECT_EQ(WebFetch(held, result), Bytes(std::string_view("moved")));
  EXPECT_EQ(server_.Requests().size(), 3u);
  EXPECT_EQ(result.location, Text("/new"));
}

// The Location holds only the origin, so the follow-up goes to it plus the first address's path
// and query, "/x/y?q=1"; request.url itself stays as passed.
TEST_F(WebFetchTest, MovedIsFollowedWithLocationPlusPath) {
  const std::string origin = "http://" + server_.HostPort();
  server_.Enqueue(Respond("HTTP/1.1 301 Moved Permanently\r\nLocation: " +
                              origin + "\r\nSet-Cookie: b=3; path=/",
                          "old body"));
  server_.Enqueue(Respond("HTTP/1.1 200 OK\r\nSet-Cookie: c=4;", "final"));
  FetchRequest request;
  request.url = Url("/x/y?q=1");
  request.noRedirect = true;
  request.method = 1;
  request.postText = "k=v";
  request.cookies = "a=1; b=2";
  request.cookiesGiven = true;
  FetchResult result;
  EXPECT_EQ(WebFetch(request, result), Bytes(std::string_view("final")));

  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The follow-up repeats the POST, still names the first address as its
  // referrer and carries one Cookie line: the merged list.
  EXPECT_EQ(requests[1], Start("POST", "/x/y?q=1") +
                             "Referer: " + server_.HostPort() + "/x/y?q=1\r\n" +
                             kDefaultLines +
                             "Cookie: b=3; a=1\r\nContent-Length: "
                             "3\r\n\r\nk=v");
  EXPECT_EQ(request.url, Url("/x/y?q=1"));
  // After each level the response cookies are merged in front: b=3 replaces b=2 at the 301, then
  // c=4 is added at the final answer.
  EXPECT_EQ(request.cookies, Text("c=4; b=3; a=1"));
  // The headers end with the single Cookie line the last level sent; the line the first level
  // appended was removed before it.
  EXPECT_EQ(request.headers,
            Text("Referer: " + server_.HostPort() + "/x/y?q=1\r\n" +
                 kDefaultLines + "Cookie: b=3; a=1"));
  EXPECT_EQ(result.rawHeaders,
            Text("HTTP/1.1 200 OK\r\nSet-Cookie: c=4;\r\nContent-Length: "
                 "5\r\n\r\n"));
  EXPECT_EQ(result.returnedCookies, Text("c=4;"));
}

// A follow-up that cannot open returns empty bytes, although the 301's body ("moved body", 10
// bytes, hence Content-Length: 10) was read; the records keep what that 301 level wrote.
TEST_F(WebFetchTest, FollowUpThatCannotOpenKeepsTheMovedResponse) {
  // "http:///" names no server, so the follow-up stops before a request.
  const std::string head =
      "HTTP/1.1 301 Moved Permanently\r\nLocation: http:///\r\nSet-Cookie: "
      "m=1;";
  server_.Enqueue(Respond(head, "moved body"));
  FetchRequest request;
  request.url = Url("/p");
  request.noRedirect = true;
  request.cookies = "a=1";
  request.cookiesGiven = true;
  FetchResult result;
  EXPECT_EQ(WebFetch(request, result), Bytes());
  EXPECT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(result.rawHeaders, Text(head + "\r\nContent-Length: 10\r\n\r\n"));
  EXPECT_EQ(result.returnedCookies, Text("m=1;"));
  EXPECT_EQ(result.location, Text());
  // The list is merged, and the headers keep the Cookie line that went out.
  EXPECT_EQ(request.cookies, Text("m=1; a=1"));
  EXPECT_TRUE(request.headers.str().ends_with(kDefaultLines + "Cookie: a=1"))
      << request.headers;
  EXPECT_NE(LastRequest().find("\r\nCookie: a=1\r\n"), std::string::npos);
}

// Every answer is a 301 back to the origin, so the fetch makes 11 requests and reads the last one
// as a page, converting its UTF-8 body to the 936 bytes D6 D0.
TEST_F(WebFetchTest, MovedLoopEndsAfterTheBound) {
  const std::string origin = "http://" + server_.HostPort();
  server_.SetHandler([origin](const std::string&) {
    return Respond("HTTP/1.1 301 Moved Permanently\r\nLocation: " + origin +
                       "\r\nContent-Type: text/html; charset=utf-8",
                   "\xE4\xB8\xAD");  // 中 in UTF-8
  });
  FetchRequest request;
  request.url = Url("/loop");
  request.noRedirect = true;
  FetchResult result;
  // The eleventh 301 is read as an ordinary page: its body, converted.
  EXPECT_EQ(WebFetch(request, result), Bytes(std::string_view("\xD6\xD0")));
  EXPECT_EQ(server_.Requests().size(), 11u);
  EXPECT_EQ(result.location, Text(origin));

  // With the service following redirects too, each of the 11 calls makes
  // the service's own 11 requests; the chain still ends.
  FetchRequest automatic;
  automatic.url = Url("/loop");
  EXPECT_EQ(WebFetch(automatic, result), Bytes(std::string_view("\xD6\xD0")));
  // Each of the 11 levels now makes 11 service requests of its own, 121 in all, on top of the 11
  // from the first call.
  EXPECT_EQ(server_.Requests().size(), 11u + 121u);
}

// At one byte per 100 ms a 1000-byte body would take 100 s; the 1500 ms transfer time-out bounds
// the first level, and the follow-up finds no time left, so the call lasts about 1500 ms and
// returns empty bytes.
TEST_F(WebFetchTest, OneDeadlineCoversTheFollowUps) {
  // Every answer is a 301 back to the same address whose body drips a
  // byte every 100 ms: each level would last the whole transfer time-out.
  platform::InetLimits limits;
  limits.connectTimeout = milliseconds(3000);
  limits.idleTimeout = milliseconds(1000);
  limits.transferTimeout = milliseconds(1500);
  platform::SetInetLimitsForTesting(limits);
  const std::string origin = "http://" + server_.HostPort();
  server_.SetHandler([origin](const std::string&) {
    return loopback::Reply{
        ReplyStep::Send("HTTP/1.1 301 Moved Permanently\r\nLocation: " +
                        origin + "\r\nContent-Length: 1000\r\n\r\n"),
        ReplyStep::Drip(std::string(1000, 'd'), milliseconds(100))};
  });
  FetchRequest request;
  request.url = Url("/drip");
  FetchResult result;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WebFetch(request, result), Bytes());
  auto took = std::chrono::steady_clock::now() - start;
  std::cout << "301 chain dripping its bodies: "
            << std::chrono::duration_cast<milliseconds>(took).count() << " ms, "
            << server_.Requests().size() << " requests\n";
  EXPECT_GE(took, milliseconds(1400));
  EXPECT_LT(took, milliseconds(2500));
  // The first answer used up the time; its follow-up was never opened.
  EXPECT_EQ(server_.Requests().size(), 1u);
  EXPECT_TRUE(result.rawHeaders.str().starts_with("HTTP/1.1 301 "));
  EXPECT_EQ(result.location, Text());
}

// The header buffer holds 5000 bytes including the terminator, so a 4999-byte block fits; a larger
// one leaves the buffer's 5000 blanks in both rawHeaders and location.
TEST_F(WebFetchTest, HeaderBlockMustFitTheBuffer) {
  struct Case {
    const char* name;
    size_t blockSize;
    bool fits;
  };
  const Case kCases[] = {
      {"4999 bytes fit with the terminator", 4999, true},
      {"5000 bytes do not", 5000, false},
      {"far over", 9000, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nX-Pad: ";
    // The padding makes the block exactly blockSize bytes: the head, the 'p's, and the 4 bytes of
    // CR LF CR LF.
    const std::string block =
        head + std::string(c.blockSize - head.size() - 4, 'p') + "\r\n\r\n";
    server_.Enqueue({ReplyStep::Send(block + "body")});
    FetchRequest request;
    request.url = Url("/");
    FetchResult result;
    EXPECT_EQ(WebFetch(request, result), Bytes(std::string_view("body")));
    EXPECT_EQ(result.rawHeaders, c.fits ? Text(block) : BlankText(5000));
    EXPECT_EQ(result.location, c.fits ? Text(block) : BlankText(5000));
  }
}

// Only a page declaring charset=utf-8 is converted (E4 B8 AD E6 96 87 becomes D6 D0 CE C4); a gbk
// page is returned byte for byte.
TEST_F(WebFetchTest, Utf8PagesAreConvertedAnd936PagesKept) {
  server_.Enqueue(
      Respond("HTTP/1.1 200 OK\r\nContent-Type: text/html; "
              "charset=utf-8",
              "<b>\xE4\xB8\xAD\xE6\x96\x87</b>"));  // 中文
  FetchRequest request;
  request.url = Url("/u");
  FetchResult result;
  EXPECT_EQ(WebFetch(request, result),
            Bytes(std::string_view("<b>\xD6\xD0\xCE\xC4</b>")));
  server_.Enqueue(
      Respond("HTTP/1.1 200 OK\r\nContent-Type: text/html; "
              "charset=gbk",
              "<b>\xD6\xD0\xCE\xC4</b>"));
  EXPECT_EQ(WebFetch(request, result),
            Bytes(std::string_view("<b>\xD6\xD0\xCE\xC4</b>")));
}

// Each failure returns whatever body was read before it: nothing when the server never answers or
// the body passes the 2 MiB cap, "part" when the connection resets mid-body.
TEST_F(WebFetchTest, FailuresGiveWhatWasRead) {
  struct Case {
    const char* name;
    loopback::Reply reply;
    std::string body;
    bool blankHeaders;
  };
  const Case kCases[] = {
      {"accepts and never answers",
       {ReplyStep::Hold(milliseconds(8000))},
       "",
       true},
      {"reset mid-body",
       {ReplyStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart"),
        ReplyStep::Pause(milliseconds(50)), ReplyStep::Reset()},
       "part",
       false},
      {"body over the cap",
       {ReplyStep::Send(loopback::HttpResponse(
           "HTTP/1.1 200 OK", std::string(3 * 1024 * 1024, 'x')))},
       "",
       false},
      {"no body at all", Respond("HTTP/1.1 204 No Content"), "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.Enqueue(c.reply);
    FetchRequest request;
    request.url = Url("/");
    FetchResult result;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WebFetch(request, result), Bytes(c.body));
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(4000));
    // Blank headers appear only where no header block arrived at all.
    EXPECT_EQ(result.rawHeaders == BlankText(5000), c.blankHeaders);
  }
}

// With an empty address no connection opens, so nothing is written back: no default lines, no
// postBytes filled from postText, no cookies merged, and the result keeps its values.
TEST_F(WebFetchTest, NoRequestHandleLeavesEverythingAsPassed) {
  FetchRequest request;  // Empty address: no server to connect to.
  request.headers = "X: 1";
  request.postText = "p";
  request.method = 1;
  request.cookies = "a=1";
  request.cookiesGiven = true;
  FetchResult result;
  result.rawHeaders = "raw";
  result.returnedCookies = "rc";
  result.location = "loc";
  EXPECT_EQ(WebFetch(request, result), Bytes());
  EXPECT_EQ(request.headers, Text("X: 1"));
  EXPECT_TRUE(request.postBytes.empty());
  EXPECT_EQ(request.cookies, Text("a=1"));
  EXPECT_EQ(result.rawHeaders, Text("raw"));
  EXPECT_EQ(result.returnedCookies, Text("rc"));
  EXPECT_EQ(result.location, Text("loc"));
}

// The certificates are made once in SetUpTestSuite and freed in TearDownTestSuite, so every TLS
// test shares the same CA and servers.
class WebFetchTlsTest : public WebFetchTest {
 protected:
  static void SetUpTestSuite() { certificates_ = new TestCertificates(); }
  static void TearDownTestSuite() {
    delete certificates_;
    certificates_ = nullptr;
  }
  static TestCertificates* certificates_;
};
TestCertificates* WebFetchTlsTest::certificates_ = nullptr;

TEST_F(WebFetchTlsTest, HttpsWithTheTestCaAndASelfSignedServer) {
  ASSERT_TRUE(certificates_->ok());
  // The service verifies against the test CA only while this file is set; TearDown clears it.
  platform::SetInetCaFileForTesting(certificates_->caFile());
  TestHttpServer tls(certificates_->signedServer());
  ASSERT_TRUE(tls.ok());
  tls.Enqueue(Respond("HTTP/1.1 200 OK", "over tls"));
  FetchRequest request;
  request.url = Text("https://" + tls.HostPort() + "/s");
  FetchResult result;
  EXPECT_EQ(WebFetch(request, result), Bytes(std::string_view("over tls")));
  ASSERT_EQ(tls.Requests().size(), 1u);
  EXPECT_TRUE(tls.Requests()[0].starts_with("GET /s HTTP/1.1\r\n"));

  TestHttpServer selfSigned(certificates_->selfSignedServer());
  ASSERT_TRUE(selfSigned.ok());
  request = FetchRequest();
  request.url = Text("https://" + selfSigned.HostPort() + "/s");
  // The self-signed server fails verification before any request is sent, so the body is empty,
  // the header buffer keeps its blanks and the server records nothing.
  EXPECT_EQ(WebFetch(request, result), Bytes());
  EXPECT_EQ(result.rawHeaders, BlankText(5000));
  EXPECT_TRUE(selfSigned.Requests().empty());
}

}  // namespace
}  // namespace velk
