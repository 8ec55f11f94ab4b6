/*
 * Tests the internet client service end to end against loopback HTTP servers. Each case queues raw
 * replies on a TestHttpServer, drives one exchange through session, connection and request
 * handles, and compares the exact bytes the server received with the body and header block the
 * service reports. The InetTest fixture shortens the limits and empties the process-wide cookie
 * store before each test and restores both after, since both outlive a test. InetTlsTest adds one
 * set of test certificates per suite and points the service at their CA file. Timing cases check
 * elapsed time against the shortened limits.
 */
#include "platform/inet/inet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/inet/inet_testing.h"
#include "platform/inet/testing/http_server.h"

namespace velk::platform {
namespace {

using loopback::ReplyStep;
using loopback::Respond;
using loopback::TestCertificates;
using loopback::TestHttpServer;
using std::chrono::milliseconds;

// The agent every exchange sends; the expected request texts spell it out as "User-Agent:
// TestAgent/1.0".
constexpr char kAgent[] = "TestAgent/1.0";

// What one Exchange observed: whether a request handle opened, SendInetRequest's result, every
// body byte the reads gave (even after a failed send), and the raw header block when the query
// succeeded.
struct Outcome {
  bool opened = false;
  bool sent = false;
  std::string body;
  bool headersOk = false;
  std::string headers;
};

// The inputs of one exchange. The defaults are a direct GET of "/" on the loopback address with no
// caller lines and no body; At replaces port 0 with the test server's port.
struct Call {
  std::string server = "127.0.0.1";
  int port = 0;
  const char* verb = "GET";
  std::string target = "/";
  unsigned flags = 0;
  std::string headers;
  std::string body;
  InetAccess access = InetAccess::kDirect;
  std::string proxyList;
  // Capacity of each ReadInetResponse call, so a test can force many small reads.
  int readPiece = 1024;
};

// One whole exchange through the service, as the web fetch makes it.
Outcome Exchange(const Call& call) {
  Outcome out;
  // The proxy list is passed only for kProxy, since the service reads it only then. A refused
  // session gives null, and ConnectInet and OpenInetRequest then return null too, so a session
  // that fails closed shows as opened being false.
  InetHandle* session = OpenInetSession(
      kAgent, call.access,
      call.access == InetAccess::kProxy ? call.proxyList.c_str() : nullptr,
      nullptr, 0);
  InetHandle* connection = ConnectInet(session, call.server.c_str(), call.port);
  InetHandle* request = OpenInetRequest(
      connection, call.verb, call.target.c_str(), "HTTP/1.1", call.flags);
  out.opened = request != nullptr;
  if (request) {
    out.sent = SendInetRequest(request, call.headers.c_str(),
                               static_cast<int>(call.headers.size()),
                               call.body.empty() ? nullptr : call.body.data(),
                               static_cast<int>(call.body.size()));
    // Reads run even when the send failed, so a failed transfer can be checked for the body bytes
    // that arrived before it ended.
    std::string piece(static_cast<size_t>(call.readPiece), '\0');
    // A normal body ends at the first read of 0 bytes; the guard only bounds a loop whose reads
    // never report 0.
    for (int guard = 0; guard < 1000000; ++guard) {
      // Starting at -1 lets the expectations below catch a read that leaves the count unset.
      int n = -1;
      ReadInetResponse(request, piece.data(), call.readPiece, &n);
      EXPECT_GE(n, 0);
      EXPECT_LE(n, call.readPiece);
      if (n <= 0) break;
      out.body.append(piece, 0, static_cast<size_t>(n));
    }
    // 64 KiB holds every header block these tests produce; a buffer too small would make headersOk
    // false even with a response.
    std::string buffer(65536, '\0');
    int length = static_cast<int>(buffer.size());
    out.headersOk = QueryInetRawHeaders(request, buffer.data(), &length);
    if (out.headersOk) out.headers.assign(buffer.data(), length);
  }
  // Closes the request, then the connection, then the session. Closing a null handle does nothing,
  // so a failed open needs no special case here.
  CloseInetHandle(request);
  CloseInetHandle(connection);
  CloseInetHandle(session);
  return out;
}

class InetTest : public ::testing::Test {
 protected:
  // Short limits make failing transfers end within seconds: 2.5 s per request, 1 s without a byte,
  // 4 MiB per body. The store is cleared because it keeps cookies for the life of the process, and
  // cookies from earlier tests would add Cookie lines to the expected requests.
  void SetUp() override {
    InetLimits limits;
    limits.connectTimeout = milliseconds(3000);
    limits.idleTimeout = milliseconds(1000);
    limits.transferTimeout = milliseconds(2500);
    limits.maxBodyBytes = 4 * 1024 * 1024;
    SetInetLimitsForTesting(limits);
    ClearInetCookiesForTesting();
    ASSERT_TRUE(server_.ok());
  }
  // Puts back the default limits, the system's certificates and an empty store, so no test's
  // settings reach another test or suite.
  void TearDown() override {
    SetInetLimitsForTesting(DefaultInetLimits());
    SetInetCaFileForTesting("");
    ClearInetCookiesForTesting();
  }
  // A call to this fixture's server for `target`, with every other field at its default.
  Call At(std::string target) {
    Call call;
    call.port = server_.port();
    call.target = std::move(target);
    return call;
  }
  // The raw text of the most recent request the server received, or empty when none arrived.
  std::string LastRequest() {
    auto requests = server_.Requests();
    return requests.empty() ? "" : requests.back();
  }
  // The Host line the service builds from the connection's server and port.
  std::string HostLine() { return "Host: " + server_.HostPort() + "\r\n"; }

  TestHttpServer server_;
};

// The request carries exactly the request line, Host, User-Agent and the caller's two lines, in
// that order. Besides the enqueued X-Server line, the reported block holds a Content-Length: 5
// line for the 5-byte body.
TEST_F(InetTest, SendsRequestLineHostAgentThenCallerLinesOnly) {
  server_.Enqueue(Respond("HTTP/1.1 200 OK\r\nX-Server: 1", "hello"));
  Call call = At("/search/ABC/");
  call.headers = "Referer: 127.0.0.1/search/ABC/\r\nAccept: */*";
  Outcome out = Exchange(call);
  EXPECT_TRUE(out.sent);
  EXPECT_EQ(out.body, "hello");
  EXPECT_EQ(LastRequest(), "GET /search/ABC/ HTTP/1.1\r\n" + HostLine() +
                               "User-Agent: TestAgent/1.0\r\n"
                               "Referer: 127.0.0.1/search/ABC/\r\n"
                               "Accept: */*\r\n\r\n");
  ASSERT_TRUE(out.headersOk);
  EXPECT_EQ(out.headers,
            "HTTP/1.1 200 OK\r\nX-Server: 1\r\nContent-Length: 5\r\n\r\n");
}

// Names match in any letter case. The caller's user-agent and HOST lines take the service lines'
// places right after the request line and keep the caller's spelling. X-A follows them even though
// the caller wrote it first.
TEST_F(InetTest, CallerHostAndAgentLinesTakeTheServiceLinesPlaces) {
  Call call = At("/");
  call.headers = "X-A: 1\r\nuser-agent: Mine/2\r\nHOST: other.example";
  Exchange(call);
  EXPECT_EQ(LastRequest(),
            "GET / HTTP/1.1\r\nHost: other.example\r\nuser-agent: Mine/2\r\n"
            "X-A: 1\r\n\r\n");
}

// Each case sends its header text and compares every line after User-Agent. A refused line
// vanishes whole, and the lines around it still go out.
TEST_F(InetTest, HeaderLinesThatCouldBreakTheBlockAreNotSent) {
  struct Case {
    const char* name;
    std::string headers;
    std::string sent;  // Lines after User-Agent.
  };
  const Case kCases[] = {
      {"lone LF inside a line", "A: 1\nEvil: 2\r\nB: 3", "B: 3\r\n"},
      {"lone CR inside a line", "A: 1\rEvil: 2\r\nB: 3", "B: 3\r\n"},
      {"empty lines would end the block", "A: 1\r\n\r\n\r\nB: 2",
       "A: 1\r\nB: 2\r\n"},
      {"trailing CR LF", "A: 1\r\n", "A: 1\r\n"},
      {"a line without a colon", "garbage\r\nA: 1", "A: 1\r\n"},
      {"an empty value is kept",
       "X-Empty:\r\nX-Blank:   ", "X-Empty:\r\nX-Blank:\r\n"},
      {"936 bytes in a value", "X-Name: \xD6\xD0",  // 中
       "X-Name: \xD6\xD0\r\n"},
      // Sent as written, a line after blanks continues the line before.
      {"leading blanks are not sent", "A: 1\r\n  X-Fold: 2\r\n\tX-Tab: 3",
       "A: 1\r\nX-Fold: 2\r\nX-Tab: 3\r\n"},
      {"a blank-only line", "A: 1\r\n   \r\nB: 2", "A: 1\r\nB: 2\r\n"},
      {"blanks before the colon", "Transfer-Encoding : chunked\r\nA: 1",
       "A: 1\r\n"},
      {"a name that is not a token", "X A: 1\r\nX\xD6\xD0: 2\r\n: 3\r\nB: 4",
       "B: 4\r\n"},
  };
  // A fresh exchange per case, so LastRequest holds only that case's request.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Call call = At("/");
    call.headers = c.headers;
    Exchange(call);
    EXPECT_EQ(LastRequest(), "GET / HTTP/1.1\r\n" + HostLine() +
                                 "User-Agent: TestAgent/1.0\r\n" + c.sent +
                                 "\r\n");
  }
}

// The object name goes into the request line percent-encoded: blanks, CR, LF, bytes from 0x7F up
// and the listed reserved characters become %XX. Existing percent sequences, even malformed ones
// such as %zz or a lone %, pass unchanged, and so do dot segments. For example, the CR LF case
// becomes the single target /search/A%0D%0AX-Evil:%201/.
TEST_F(InetTest, ObjectNameIsPercentEncodedIntoOneRequestLine) {
  struct Case {
    const char* name;
    std::string objectName;
    std::string target;
  };
  const Case kCases[] = {
      {"plain", "/search/ABC-123/?q=1&r=2", "/search/ABC-123/?q=1&r=2"},
      {"spaces", "/search/A B/", "/search/A%20B/"},
      {"CR LF and a header", "/search/A\r\nX-Evil: 1/",
       "/search/A%0D%0AX-Evil:%201/"},
      {"936 bytes", "/search/\xD6\xD0\xCE\xC4/",  // 中文
       "/search/%D6%D0%CE%C4/"},
      {"reserved characters", "/a#b\"c<d>e\\f^g`h{i|j}k\x7F",
       "/a%23b%22c%3Cd%3Ee%5Cf%5Eg%60h%7Bi%7Cj%7Dk%7F"},
      {"percent sequences stay", "/a%20b%zz%", "/a%20b%zz%"},
      {"dot segments stay", "/a/../b/./c", "/a/../b/./c"},
      {"no leading slash", "x", "/x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Exchange(At(c.objectName));
    EXPECT_EQ(LastRequest(), "GET " + c.target + " HTTP/1.1\r\n" + HostLine() +
                                 "User-Agent: TestAgent/1.0\r\n\r\n");
  }
}

// Content-Length goes out for any POST and for a GET with a body; only an empty GET has none. The
// first body is 6 bytes and holds a NUL, so the expected tail is 21 bytes of header line and blank
// line plus the 6 body bytes, 27 in all. Both strings are built with explicit lengths for that
// reason.
TEST_F(InetTest, BodyGoesOutWithContentLengthUnlessAnEmptyGet) {
  struct Case {
    const char* name;
    const char* verb;
    std::string body;
    std::string tail;  // After User-Agent.
  };
  const Case kCases[] = {
      {"POST with a body", "POST", std::string("a=1&\0b", 6),
       std::string("Content-Length: 6\r\n\r\na=1&\0b", 27)},
      {"POST without a body", "POST", "", "Content-Length: 0\r\n\r\n"},
      {"GET with a body", "GET", "xyz", "Content-Length: 3\r\n\r\nxyz"},
      {"GET without a body", "GET", "", "\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Call call = At("/p");
    call.verb = c.verb;
    call.body = c.body;
    EXPECT_TRUE(Exchange(call).sent);
    EXPECT_EQ(LastRequest(), std::string(c.verb) + " /p HTTP/1.1\r\n" +
                                 HostLine() + "User-Agent: TestAgent/1.0\r\n" +
                                 c.tail);
  }
}

// A 3 MiB body goes out with no Expect line, and everything after the blank line is exactly the
// body. This shows the service sent it without waiting for a 100 Continue.
TEST_F(InetTest, LargePostIsSentWithoutWaitingForContinue) {
  std::string body(3 * 1024 * 1024, 'b');
  Call call = At("/p");
  call.verb = "POST";
  call.body = body;
  call.headers = "Content-Type: application/octet-stream";
  EXPECT_TRUE(Exchange(call).sent);
  std::string request = LastRequest();
  EXPECT_EQ(request.find("Expect"), std::string::npos);
  EXPECT_EQ(request.size() - request.find("\r\n\r\n") - 4, body.size());
}

// The body bytes are i*7 cast to char, so they include NUL and bytes above 0x7F. With 7-byte
// pieces the loop takes 714 full pieces (4998 bytes) and one piece of 2 bytes, then stops at a
// read of 0.
TEST_F(InetTest, BodyIsReadInPiecesOfAtMostTheAskedSize) {
  std::string body;
  for (int i = 0; i < 5000; ++i) body += static_cast<char>(i * 7);
  server_.Enqueue(Respond("HTTP/1.1 200 OK", body));
  Call call = At("/");
  call.readPiece = 7;
  Outcome out = Exchange(call);
  EXPECT_EQ(out.body, body);
}

// The first reply has no length, so its body ends when the server closes; a 50 ms pause splits it
// across two sends. The second reply is chunked: chunks of 3 and 2 bytes give abcde, and the
// reported block keeps Transfer-Encoding without adding a length.
TEST_F(InetTest, CloseDelimitedAndChunkedBodiesArriveWhole) {
  server_.Enqueue({ReplyStep::Send("HTTP/1.1 200 OK\r\n\r\nuntil "),
                   ReplyStep::Pause(milliseconds(50)),
                   ReplyStep::Send("close")});
  EXPECT_EQ(Exchange(At("/")).body, "until close");
  server_.Enqueue(
      {ReplyStep::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: "
                       "chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n"
                       "0\r\n\r\n")});
  Outcome out = Exchange(At("/"));
  EXPECT_EQ(out.body, "abcde");
  EXPECT_EQ(out.headers,
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
}

// Checks the size rule of QueryInetRawHeaders directly, because Exchange always passes a large
// buffer.
TEST_F(InetTest, RawHeaderQueryNeedsRoomForTheTerminator) {
  // Lines ended by LF alone are reported ended by CR LF.
  server_.Enqueue(
      {ReplyStep::Send("HTTP/1.1 200 OK\nA: 1\r\nContent-Length: 2\n\nok")});
  InetHandle* session =
      OpenInetSession(kAgent, InetAccess::kDirect, nullptr, nullptr, 0);
  InetHandle* connection = ConnectInet(session, "127.0.0.1", server_.port());
  InetHandle* request = OpenInetRequest(connection, "GET", "/", "HTTP/1.1", 0);
  ASSERT_NE(request, nullptr);
  ASSERT_TRUE(SendInetRequest(request, "", 0, nullptr, 0));
  const std::string block =
      "HTTP/1.1 200 OK\r\nA: 1\r\nContent-Length: 2\r\n\r\n";
  const int size = static_cast<int>(block.size());

  std::string buffer(100, '#');
  // With the block's own length the NUL does not fit. The call returns false, the buffer stays all
  // '#', and length reports size + 1.
  int length = size;  // One byte short: no room for the NUL.
  EXPECT_FALSE(QueryInetRawHeaders(request, buffer.data(), &length));
  EXPECT_EQ(buffer, std::string(100, '#'));
  EXPECT_EQ(length, size + 1);

  length = size + 1;
  // With size + 1 the block and its NUL are written, and length is the block without the NUL. The
  // byte after the NUL is still '#', so nothing past the NUL was written.
  EXPECT_TRUE(QueryInetRawHeaders(request, buffer.data(), &length));
  EXPECT_EQ(length, size);
  EXPECT_EQ(std::string(buffer.data()), block);
  EXPECT_EQ(buffer[static_cast<size_t>(size) + 1], '#');

  CloseInetHandle(request);
  CloseInetHandle(connection);
  CloseInetHandle(session);
}

// Handles of the wrong kind fail: a session is not a connection for OpenInetRequest, a connection
// cannot be sent, and a session cannot be read, which also resets the count to 0. A verb holding
// blanks and CR LF is refused, and so is HTTP/2 as the version.
TEST_F(InetTest, BadHandlesAndArgumentsFail) {
  EXPECT_EQ(ConnectInet(nullptr, "127.0.0.1", 80), nullptr);
  InetHandle* session =
      OpenInetSession(kAgent, InetAccess::kDirect, nullptr, nullptr, 0);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(ConnectInet(session, "", 80), nullptr);
  EXPECT_EQ(OpenInetRequest(session, "GET", "/", nullptr, 0), nullptr);
  InetHandle* connection = ConnectInet(session, "127.0.0.1", server_.port());
  EXPECT_EQ(OpenInetRequest(connection, "GET", "/", "HTTP/2", 0), nullptr);
  EXPECT_EQ(OpenInetRequest(connection, "GET /x HTTP/1.1\r\n", "/", nullptr, 0),
            nullptr);
  EXPECT_FALSE(SendInetRequest(connection, "", 0, nullptr, 0));
  int n = 5;
  char buffer[8];
  EXPECT_FALSE(ReadInetResponse(session, buffer, 8, &n));
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(CloseInetHandle(nullptr));
  // Closing the session first leaves the connection usable.
  EXPECT_TRUE(CloseInetHandle(session));
  // A null verb and a null object name give GET /, as the final check shows. The request is opened
  // after its session was closed and sent before its connection is closed.
  InetHandle* request =
      OpenInetRequest(connection, nullptr, nullptr, nullptr, 0);
  ASSERT_NE(request, nullptr);
  EXPECT_TRUE(SendInetRequest(request, nullptr, 0, nullptr, 0));
  CloseInetHandle(connection);
  CloseInetHandle(request);
  EXPECT_EQ(LastRequest(), "GET / HTTP/1.1\r\n" + HostLine() +
                               "User-Agent: TestAgent/1.0\r\n\r\n");
}

// The first exchange stores sid and lang from one response; later requests to the same server
// carry both.
TEST_F(InetTest, StoreKeepsCookiesForLaterRequestsUnlessNoCookies) {
  server_.Enqueue(
      Respond("HTTP/1.1 200 OK\r\nSet-Cookie: sid=abc; Path=/\r\nSet-Cookie: "
              "lang=zh; Max-Age=3600"));
  Exchange(At("/login"));
  Call call = At("/page");
  call.headers = "Cookie: mine=1\r\nX-A: 1";
  Exchange(call);
  // One Cookie line: the store's items join the caller's, after them.
  EXPECT_EQ(LastRequest(), "GET /page HTTP/1.1\r\n" + HostLine() +
                               "User-Agent: TestAgent/1.0\r\nCookie: "
                               "mine=1; sid=abc; lang=zh\r\nX-A: 1\r\n\r\n");
  // A name the caller sends keeps the caller's value; a blank caller line
  // gives way to the store's items.
  call.headers = "Cookie: sid=mine;x=1";
  Exchange(call);
  // The caller's sid=mine wins over the stored sid. The caller's items go out as written, with no
  // blank after the semicolon, and only lang is appended.
  EXPECT_NE(LastRequest().find("\r\nCookie: sid=mine;x=1; lang=zh\r\n"),
            std::string::npos)
      << LastRequest();
  // A Cookie line holding only blanks carries no items, so the stored sid=abc and lang=zh fill it.
  call.headers = "Cookie:  ";
  Exchange(call);
  EXPECT_NE(LastRequest().find("\r\nCookie: sid=abc; lang=zh\r\n\r\n"),
            std::string::npos)
      << LastRequest();

  // NO_COOKIES neither sends the store's cookies nor keeps new ones.
  server_.Enqueue(Respond("HTTP/1.1 200 OK\r\nSet-Cookie: extra=1"));
  call = At("/page");
  call.flags = kInetFlagNoCookies;
  Exchange(call);
  EXPECT_EQ(LastRequest().find("Cookie"), std::string::npos);

  // A cookie that has expired is removed.
  server_.Enqueue(Respond("HTTP/1.1 200 OK\r\nSet-Cookie: sid=; Max-Age=0"));
  // The first exchange receives the Max-Age=0 cookie that removes sid; the second shows that only
  // lang is left.
  Exchange(At("/"));
  Exchange(At("/"));
  EXPECT_NE(LastRequest().find("\r\nCookie: lang=zh\r\n"), std::string::npos)
      << LastRequest();
}

// Each case answers /start with a redirect to /a/../next?x=1, resolved to /next?x=1, and then with
// a final 200. A GET stays a GET. 302 or 303 after a POST becomes a GET without the body, while
// 307 and 308 repeat the POST with its k=v body. The caller's X-Keep line travels on every hop,
// and only the final response is reported.
TEST_F(InetTest, FollowsRedirectsAndReportsTheFinalResponse) {
  struct Case {
    const char* name;
    int status;
    const char* verb;
    const char* finalRequestLine;
    bool finalHasBody;
  };
  const Case kCases[] = {
      {"301 GET", 301, "GET", "GET /next?x=1 HTTP/1.1", false},
      {"302 POST becomes GET", 302, "POST", "GET /next?x=1 HTTP/1.1", false},
      {"303 POST becomes GET", 303, "POST", "GET /next?x=1 HTTP/1.1", false},
      {"307 POST repeats", 307, "POST", "POST /next?x=1 HTTP/1.1", true},
      {"308 POST repeats", 308, "POST", "POST /next?x=1 HTTP/1.1", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.Enqueue(Respond("HTTP/1.1 " + std::to_string(c.status) +
                                " Moved\r\nLocation: /a/../next?x=1",
                            "moved"));
    server_.Enqueue(Respond("HTTP/1.1 200 OK\r\nX-Final: 1", "final"));
    Call call = At("/start");
    call.verb = c.verb;
    call.body = std::string(c.verb) == "POST" ? "k=v" : "";
    call.headers = "X-Keep: 1";
    Outcome out = Exchange(call);
    EXPECT_TRUE(out.sent);
    EXPECT_EQ(out.body, "final");
    EXPECT_EQ(out.headers,
              "HTTP/1.1 200 OK\r\nX-Final: 1\r\nContent-Length: 5\r\n\r\n");
    std::string last = LastRequest();
    EXPECT_EQ(last.substr(0, last.find("\r\n")), c.finalRequestLine);
    EXPECT_NE(last.find("\r\nX-Keep: 1\r\n"), std::string::npos);
    EXPECT_EQ(last.ends_with("\r\n\r\nk=v"), c.finalHasBody) << last;
  }
}

// Each Location is resolved against the request's URL and encoded like an object name. A relative
// name replaces the last segment of /dir/start, a fragment is dropped, and blanks and bytes above
// 0x7F become %XX.
TEST_F(InetTest, RedirectTargetsAreResolvedAndEncoded) {
  struct Case {
    const char* name;
    std::string location;
    std::string requestLine;
  };
  const Case kCases[] = {
      {"relative to the directory", "next?a=1", "GET /dir/next?a=1 HTTP/1.1"},
      {"absolute path, blanks and a fragment", "/n p?q=a b#frag",
       "GET /n%20p?q=a%20b HTTP/1.1"},
      {"absolute URL on the same server",
       "http://" + server_.HostPort() + "/abs/\xD6\xD0",  // 中
       "GET /abs/%D6%D0 HTTP/1.1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.Enqueue(Respond("HTTP/1.1 302 Found\r\nLocation: " + c.location));
    Exchange(At("/dir/start"));
    std::string last = LastRequest();
    EXPECT_EQ(last.substr(0, last.find("\r\n")), c.requestLine);
  }
}

// With the flag the 302 is the final response: its body and headers come back, and the server sees
// a single request.
TEST_F(InetTest, NoAutoRedirectReturnsTheRedirectItself) {
  server_.Enqueue(
      Respond("HTTP/1.1 302 Found\r\nLocation: /next", "see elsewhere"));
  Call call = At("/start");
  call.flags = kInetFlagNoAutoRedirect;
  Outcome out = Exchange(call);
  EXPECT_EQ(out.body, "see elsewhere");
  EXPECT_EQ(out.headers,
            "HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: "
            "13\r\n\r\n");
  EXPECT_EQ(server_.Requests().size(), 1u);
}

// Every response redirects to /loop, so the server sees the first request plus 10 follow-ups, 11
// in all. The eleventh 302 is returned as the final response, so sent is true and the body is
// again.
TEST_F(InetTest, RedirectLoopEndsAfterTenFollowUps) {
  server_.SetHandler([](const std::string&) {
    return Respond("HTTP/1.1 302 Found\r\nLocation: /loop", "again");
  });
  Outcome out = Exchange(At("/loop"));
  EXPECT_TRUE(out.sent);
  EXPECT_EQ(out.body, "again");
  EXPECT_EQ(server_.Requests().size(), 11u);
}

// The hop's Set-Cookie is stored before the follow-up goes out, so the request for /next already
// carries hop=1.
TEST_F(InetTest, CookiesSetOnARedirectAreSentToItsTarget) {
  server_.Enqueue(
      Respond("HTTP/1.1 302 Found\r\nSet-Cookie: hop=1\r\nLocation: /next"));
  Exchange(At("/start"));
  EXPECT_NE(LastRequest().find("\r\nCookie: hop=1\r\n"), std::string::npos)
      << LastRequest();
}

// The caller's Cookie, Authorization and proxy-authorization lines (in any letter case) follow a
// redirect only to the same host name and port. Another port counts as another server. So does the
// name localhost, although it reaches the same test server. In both cases only X-Keep goes along.
TEST_F(InetTest, CredentialsStayWithTheServerTheCallerAddressed) {
  TestHttpServer other;
  ASSERT_TRUE(other.ok());
  struct Case {
    const char* name;
    std::string location;
    TestHttpServer* target;
    bool credentials;
  };
  const Case kCases[] = {
      {"same server", "/next", &server_, true},
      {"same server, absolute", "http://" + server_.HostPort() + "/next",
       &server_, true},
      {"another port", "http://" + other.HostPort() + "/next", &other, false},
      {"another host name, same port",
       "http://localhost:" + std::to_string(server_.port()) + "/next", &server_,
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.Enqueue(Respond("HTTP/1.1 302 Found\r\nLocation: " + c.location));
    Call call = At("/start");
    call.headers =
        "Cookie: c=1\r\nAuthorization: Basic dTpw\r\nX-Keep: 1\r\n"
        "proxy-authorization: Basic cDpw";
    Outcome out = Exchange(call);
    EXPECT_TRUE(out.sent);
    auto requests = c.target->Requests();
    ASSERT_FALSE(requests.empty());
    const std::string& last = requests.back();
    EXPECT_TRUE(last.starts_with("GET /next HTTP/1.1\r\n")) << last;
    EXPECT_NE(last.find("\r\nX-Keep: 1\r\n"), std::string::npos);
    // Each credential line must appear exactly when the case allows credentials.
    for (const char* line :
         {"\r\nCookie: c=1\r\n", "\r\nAuthorization: Basic dTpw\r\n",
          "\r\nproxy-authorization: Basic cDpw\r\n"}) {
      EXPECT_EQ(last.find(line) != std::string::npos, c.credentials)
          << line << " in " << last;
    }
  }
}

// The transfer time-out is raised to 8 s here, so only the idle time-out can end these transfers.
TEST_F(InetTest, IdleTimeOutCountsTheHeaderBytes) {
  InetLimits limits;
  limits.connectTimeout = milliseconds(3000);
  limits.idleTimeout = milliseconds(1000);
  limits.transferTimeout = milliseconds(8000);
  SetInetLimitsForTesting(limits);
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n";
  struct Case {
    const char* name;
    loopback::Reply reply;
    bool sent;
    milliseconds atLeast;
    milliseconds below;
  };
  const Case kCases[] = {
      // 38 bytes, one every 100 ms: never a second without a byte, though
      // no line is whole for most of a second.
      {"a header block that drips steadily arrives",
       {ReplyStep::Drip(head, milliseconds(100)), ReplyStep::Send("ok")},
       true,
       milliseconds(3500),
       milliseconds(6000)},
      {"a header block that stops is cut off",
       {ReplyStep::Send("HTTP/1.1 200 OK\r\nX-Pa"),
        ReplyStep::Hold(milliseconds(8000))},
       false,
       milliseconds(900),
       milliseconds(3000)},
  };
  // The steady drip takes about 3.8 s, inside the window of 3.5 to 6 s. The block that stops after
  // X-Pa ends at the 1 s idle limit, which is checked about once a second, so it must fail between
  // 0.9 and 3 s.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.Enqueue(c.reply);
    auto start = std::chrono::steady_clock::now();
    Outcome out = Exchange(At("/"));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(out.sent, c.sent);
    EXPECT_EQ(out.body, c.sent ? "ok" : "");
    EXPECT_GE(took, c.atLeast);
    EXPECT_LT(took, c.below);
  }
}

// The store refuses values holding control bytes, DEL, blanks, commas, a quote inside the value or
// bytes above 0x7F, and it refuses names that are not tokens. ok, a fully quoted value and an
// empty value are kept, in the order they were set. Without this rule the CR case would put an
// X-Injected line into the follow-up.
TEST_F(InetTest, StoreTakesOnlyTokenNamesAndCookieOctets) {
  // Each value as a site might send it; the redirect that follows carries
  // what the store kept.
  const char* const kSetCookies[] = {
      "cr=1\rX-Injected: yes",
      "soh=\x01",
      "del=x\x7F",
      "tab=a\tb",
      "blank=two words",
      "comma=a,b",
      "quote=a\"b",
      "gbk=\xD6\xD0",
      "bad name=1",
      "bad\x01name=1",
      "ok=1",
      "quoted=\"v\"",
      "empty=",
  };
  std::string head = "HTTP/1.1 302 Found\r\nLocation: /next";
  for (const char* value : kSetCookies) {
    head += std::string("\r\nSet-Cookie: ") + value;
  }
  server_.Enqueue(Respond(head));
  Exchange(At("/start"));
  std::string last = LastRequest();
  EXPECT_TRUE(last.starts_with("GET /next HTTP/1.1\r\n")) << last;
  EXPECT_NE(last.find("\r\nCookie: ok=1; quoted=\"v\"; empty=\r\n\r\n"),
            std::string::npos)
      << last;
  // Every byte before the final blank line must be printable ASCII or part of a CR LF, so no
  // refused byte reached the request.
  for (char c : last.substr(0, last.size() - 4)) {
    auto b = static_cast<unsigned char>(c);
    EXPECT_TRUE((b >= 0x20 && b < 0x7F) || c == '\r' || c == '\n') << int{b};
  }
  EXPECT_EQ(last.find("X-Injected"), std::string::npos);
}

// 8,000 Set-Cookie lines exceed the limit of 50 per domain, and the least recently used are
// dropped first. So n7950 to n7999 remain, and they are sent in the order they were set.
TEST_F(InetTest, StoreIsBoundedPerCookieAndPerSite) {
  // 8,000 names in one answer: the site keeps the last 50 set.
  std::string head = "HTTP/1.1 200 OK";
  for (int i = 0; i < 8000; ++i) {
    head += "\r\nSet-Cookie: n" + std::to_string(i) + "=v";
  }
  server_.Enqueue(Respond(head));
  Exchange(At("/"));
  Exchange(At("/"));
  std::string expected;
  for (int i = 7950; i < 8000; ++i) {
    expected +=
        (expected.empty() ? "" : "; ") + ("n" + std::to_string(i)) + "=v";
  }
  EXPECT_NE(LastRequest().find("\r\nCookie: " + expected + "\r\n\r\n"),
            std::string::npos);

  // 4,096 bytes of name, value and attributes is the most a cookie holds.
  ClearInetCookiesForTesting();
  const std::string attributes = "; Path=/";
  // fits is 5 bytes of name and '=', then 4083 'f', then the 8-byte attribute text: 4096 bytes in
  // all. over has one byte more, 4097, so only fits is stored and sent.
  const std::string fits =
      "fits=" + std::string(4096 - 5 - attributes.size(), 'f');
  const std::string over =
      "over=" + std::string(4097 - 5 - attributes.size(), 'o');
  server_.Enqueue(Respond("HTTP/1.1 200 OK\r\nSet-Cookie: " + fits +
                          attributes + "\r\nSet-Cookie: " + over + attributes));
  Exchange(At("/"));
  Exchange(At("/"));
  EXPECT_NE(LastRequest().find("\r\nCookie: " + fits + "\r\n\r\n"),
            std::string::npos);
}

// With an http= entry the request goes to the proxy. It carries the absolute URL, percent-encoded
// like an object name, and a Host line naming srv.example:8080; the service never connects to
// srv.example itself.
TEST_F(InetTest, ProxyListCarriesPlainHttpWithTheAbsoluteUrl) {
  TestHttpServer proxy;
  ASSERT_TRUE(proxy.ok());
  proxy.Enqueue(Respond("HTTP/1.1 200 OK", "via proxy"));
  Call call;
  call.server = "srv.example";
  call.port = 8080;
  call.target = "/search/A B/";
  call.access = InetAccess::kProxy;
  call.proxyList = "http=" + proxy.HostPort();
  call.headers = "Accept: */*";
  Outcome out = Exchange(call);
  EXPECT_EQ(out.body, "via proxy");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0],
            "GET http://srv.example:8080/search/A%20B/ HTTP/1.1\r\n"
            "Host: srv.example:8080\r\nUser-Agent: TestAgent/1.0\r\n"
            "Accept: */*\r\n\r\n");

  // Port 0 is the scheme's default port.
  proxy.Enqueue(Respond("HTTP/1.1 200 OK", "default port"));
  // Port 0 means 80 for plain HTTP, so both the URL and the Host line leave the port out.
  call.port = 0;
  call.target = "/p";
  EXPECT_EQ(Exchange(call).body, "default port");
  ASSERT_EQ(proxy.Requests().size(), 2u);
  EXPECT_TRUE(proxy.Requests()[1].starts_with(
      "GET http://srv.example/p HTTP/1.1\r\nHost: srv.example\r\n"))
      << proxy.Requests()[1];
}

// Each list is classified by where the request went: to the proxy, directly to the server, nowhere
// because the session was refused (opened is false), or nowhere although a session opened. Both
// servers answer every request, so whichever request count grows shows the route taken.
TEST_F(InetTest, ProxyListIsReadOrTheSessionFailsClosed) {
  TestHttpServer proxy;
  ASSERT_TRUE(proxy.ok());
  proxy.SetHandler(
      [](const std::string&) { return Respond("HTTP/1.1 200 OK", "proxy"); });
  server_.SetHandler(
      [](const std::string&) { return Respond("HTTP/1.1 200 OK", "direct"); });
  enum Route { kViaProxy, kDirect, kNoSession, kNeither };
  struct Case {
    std::string list;
    Route route;
  };
  const std::string p = proxy.HostPort();
  const Case kCases[] = {
      {"http=" + p, kViaProxy},
      {"HTTP=http://" + p + "/", kViaProxy},
      {p, kViaProxy},  // One proxy for every scheme.
      {"ftp=127.0.0.1:1 http=" + p, kViaProxy},
      {"https=127.0.0.1:1;http=" + p, kViaProxy},
      {"", kDirect},
      {"http=", kDirect},
      {"https=127.0.0.1:1", kDirect},  // Names no proxy for plain HTTP.
      // Without a port: port 80, where no proxy listens here; the request
      // fails and does not go direct either.
      {"http=localhost", kNeither},
      {"http=:80", kNoSession},
      {"http=127.0.0.1:", kNoSession},
      {"http=127.0.0.1:0", kNoSession},
      {"http=127.0.0.1:65536", kNoSession},
      {"http=127.0.0.1:8o", kNoSession},
      {"http=socks://" + p, kNoSession},
      {"http=https://" + p, kNoSession},
      {"socks=" + p, kNoSession},
      {"http=a!b:1", kNoSession},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.list);
    size_t proxied = proxy.Requests().size();
    size_t direct = server_.Requests().size();
    Call call = At("/d");
    call.access = InetAccess::kProxy;
    call.proxyList = c.list;
    Outcome out = Exchange(call);
    // Counts are compared with those taken before the case, because both servers keep their
    // requests across cases.
    EXPECT_EQ(out.opened, c.route != kNoSession);
    EXPECT_EQ(out.body, c.route == kViaProxy ? "proxy"
                        : c.route == kDirect ? "direct"
                                             : "");
    EXPECT_EQ(proxy.Requests().size(), proxied + (c.route == kViaProxy));
    EXPECT_EQ(server_.Requests().size(), direct + (c.route == kDirect));
  }
}

// The proxy variables name port 1, where no proxy answers; the body direct shows that kDirect
// reached the server anyway. The variables are unset right after the exchange so later tests run
// without them.
TEST_F(InetTest, EnvironmentProxyIsIgnored) {
  setenv("http_proxy", "http://127.0.0.1:1", 1);
  setenv("ALL_PROXY", "http://127.0.0.1:1", 1);
  server_.Enqueue(Respond("HTTP/1.1 200 OK", "direct"));
  Outcome out = Exchange(At("/"));
  unsetenv("http_proxy");
  unsetenv("ALL_PROXY");
  EXPECT_EQ(out.body, "direct");
}

// Every failure must end within 4 s under the 2.5 s transfer limit and the 1 s idle limit, and
// SendInetRequest must return false. The header block is available only when one arrived. Bytes
// read before a stall, a reset or an early close (abc of 10) are still given, but a body over the
// 4 MiB cap gives no bytes, with or without a length.
TEST_F(InetTest, FailedTransfersEndWithinTheLimits) {
  struct Case {
    const char* name;
    loopback::Reply reply;
    bool response;     // A header block arrived.
    std::string body;  // What the reads give.
  };
  std::string big(5 * 1024 * 1024, 'x');  // Over the 4 MiB test cap.
  const Case kCases[] = {
      {"accepts and never answers",
       {ReplyStep::Hold(milliseconds(8000))},
       false,
       ""},
      {"stalls in the middle of the body",
       {ReplyStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"),
        ReplyStep::Hold(milliseconds(8000))},
       true,
       "abc"},
      {"reset in the middle of the body",
       {ReplyStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"),
        ReplyStep::Pause(milliseconds(50)), ReplyStep::Reset()},
       true,
       "abc"},
      {"closed before the body ends",
       {ReplyStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc")},
       true,
       "abc"},
      {"reset before any answer", {ReplyStep::Reset()}, false, ""},
      {"broken status line",
       {ReplyStep::Send("HTTX/1.1 200 OK\r\n\r\nbody")},
       false,
       ""},
      {"body over the cap with a length",
       {ReplyStep::Send(loopback::HttpResponse("HTTP/1.1 200 OK", big))},
       true,
       ""},
      {"body over the cap without a length",
       {ReplyStep::Send("HTTP/1.1 200 OK\r\n\r\n" + big)},
       true,
       ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.Enqueue(c.reply);
    auto start = std::chrono::steady_clock::now();
    Outcome out = Exchange(At("/"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(4000));
    EXPECT_FALSE(out.sent);
    EXPECT_EQ(out.headersOk, c.response);
    EXPECT_EQ(out.body, c.body);
  }
}

// At one byte per 200 ms the 100-byte body would take 20 s. The 2.5 s deadline ends it after about
// a dozen bytes, hence the window of more than 5 and fewer than 20 bytes.
TEST_F(InetTest, DrippingServerIsCutOffAtTheTransferTimeOut) {
  // A byte every 200 ms never trips the idle time-out; only the overall
  // deadline ends the transfer, with the bytes received so far.
  const std::string body(100, 'd');
  server_.Enqueue(
      {ReplyStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"),
       ReplyStep::Drip(body, milliseconds(200))});
  auto start = std::chrono::steady_clock::now();
  Outcome out = Exchange(At("/"));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, milliseconds(2400));
  EXPECT_LT(took, milliseconds(4000));
  EXPECT_FALSE(out.sent);
  EXPECT_TRUE(out.headersOk);
  EXPECT_GT(out.body.size(), 5u);
  EXPECT_LT(out.body.size(), 20u);
  EXPECT_EQ(out.body, std::string(out.body.size(), 'd'));

  // The deadline covers the redirects too: hops that each take a while add
  // up to it.
  server_.SetHandler([](const std::string&) {
    return loopback::Reply{ReplyStep::Pause(milliseconds(600)),
                           ReplyStep::Send(loopback::HttpResponse(
                               "HTTP/1.1 302 Found\r\nLocation: /again"))};
  });
  // Each hop waits 600 ms before its 302, so the 2.5 s deadline allows about four hops. At most 6
  // connections shows the chain was cut long before its 10 follow-ups.
  start = std::chrono::steady_clock::now();
  out = Exchange(At("/"));
  took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, milliseconds(4000));
  EXPECT_FALSE(out.sent);
  EXPECT_LE(server_.Connections(), 6);
}

// The platform defaults, checked without the fixture: 60 s to connect, 30 s idle, 120 s per
// request and 256 MiB per body.
TEST(InetLimitsTest, DefaultsBoundEveryTransfer) {
  InetLimits limits = DefaultInetLimits();
  EXPECT_EQ(limits.connectTimeout, milliseconds(60000));
  EXPECT_EQ(limits.idleTimeout, milliseconds(30000));
  EXPECT_EQ(limits.transferTimeout, milliseconds(120000));
  EXPECT_EQ(limits.maxBodyBytes, int64_t{256} * 1024 * 1024);
}

// The port belongs to a test server that has already been destroyed. The request handle opens, but
// the send fails with no headers and no body.
TEST_F(InetTest, ConnectionRefusedFails) {
  int port;
  {
    TestHttpServer gone;
    port = gone.port();
  }
  Call call = At("/");
  call.port = port;
  Outcome out = Exchange(call);
  EXPECT_TRUE(out.opened);
  EXPECT_FALSE(out.sent);
  EXPECT_FALSE(out.headersOk);
  EXPECT_EQ(out.body, "");
}

// The certificates are made once per suite. Each test points the service at their CA file, and the
// base TearDown resets it to the system's certificates.
class InetTlsTest : public InetTest {
 protected:
  static void SetUpTestSuite() { certificates_ = new TestCertificates(); }
  static void TearDownTestSuite() {
    delete certificates_;
    certificates_ = nullptr;
  }
  void SetUp() override {
    InetTest::SetUp();
    ASSERT_TRUE(certificates_->ok());
    SetInetCaFileForTesting(certificates_->caFile());
  }
  static TestCertificates* certificates_;
};
TestCertificates* InetTlsTest::certificates_ = nullptr;

// kInetFlagSecure speaks TLS on the port given rather than 443, and the request text is the same
// as for plain HTTP.
TEST_F(InetTlsTest, SecureFlagSpeaksTlsOnTheGivenPort) {
  TestHttpServer tls(certificates_->signedServer());
  ASSERT_TRUE(tls.ok());
  tls.Enqueue(Respond("HTTP/1.1 200 OK", "secret"));
  Call call = At("/s");
  call.port = tls.port();
  call.flags = kInetFlagSecure;
  Outcome out = Exchange(call);
  EXPECT_TRUE(out.sent);
  EXPECT_EQ(out.body, "secret");
  ASSERT_EQ(tls.Requests().size(), 1u);
  EXPECT_EQ(tls.Requests()[0], "GET /s HTTP/1.1\r\nHost: " + tls.HostPort() +
                                   "\r\nUser-Agent: TestAgent/1.0\r\n\r\n");
}

// The self-signed and misnamed servers receive no request, because verification fails before
// anything is sent. The signed server answers once with the test CA and gets no second request
// once the CA file is cleared.
TEST_F(InetTlsTest, UntrustedOrMisnamedCertificateGivesNothing) {
  TestHttpServer selfSigned(certificates_->selfSignedServer());
  ASSERT_TRUE(selfSigned.ok());
  Call call = At("/");
  call.port = selfSigned.port();
  call.flags = kInetFlagSecure;
  Outcome out = Exchange(call);
  EXPECT_FALSE(out.sent);
  EXPECT_EQ(out.body, "");
  EXPECT_FALSE(out.headersOk);
  EXPECT_TRUE(selfSigned.Requests().empty());

  // A certificate from the trusted CA for another name.
  TestHttpServer misnamed(certificates_->wrongNameServer());
  ASSERT_TRUE(misnamed.ok());
  call.port = misnamed.port();
  out = Exchange(call);
  EXPECT_FALSE(out.sent);
  EXPECT_TRUE(misnamed.Requests().empty());

  // The right certificate is accepted with the test CA ...
  TestHttpServer signedServer(certificates_->signedServer());
  signedServer.Enqueue(Respond("HTTP/1.1 200 OK", "fine"));
  call.port = signedServer.port();
  EXPECT_EQ(Exchange(call).body, "fine");

  // ... and refused without it: the system's store does not know the CA.
  SetInetCaFileForTesting("");
  out = Exchange(call);
  EXPECT_FALSE(out.sent);
  EXPECT_EQ(signedServer.Requests().size(), 1u);
}

// Without the flag the redirect to https is returned as it is, with the body plain. With the flag
// it is followed to /secure. From https, a redirect to http is returned even with the flag, and
// the plain server sees no new request.
TEST_F(InetTlsTest, RedirectToHttpsNeedsTheFlag) {
  TestHttpServer tls(certificates_->signedServer());
  ASSERT_TRUE(tls.ok());
  tls.SetHandler(
      [](const std::string&) { return Respond("HTTP/1.1 200 OK", "tls"); });
  std::string location = "https://" + tls.HostPort() + "/secure";
  server_.SetHandler([&location](const std::string&) {
    return Respond("HTTP/1.1 302 Found\r\nLocation: " + location, "plain");
  });
  Outcome out = Exchange(At("/"));
  EXPECT_EQ(out.body, "plain");
  EXPECT_TRUE(tls.Requests().empty());

  Call call = At("/");
  call.flags = kInetFlagIgnoreRedirectToHttps;
  out = Exchange(call);
  EXPECT_EQ(out.body, "tls");
  ASSERT_EQ(tls.Requests().size(), 1u);
  EXPECT_TRUE(tls.Requests()[0].starts_with("GET /secure HTTP/1.1\r\n"));

  // And https never falls back to http.
  tls.SetHandler([this](const std::string&) {
    return Respond("HTTP/1.1 302 Found\r\nLocation: http://" +
                       server_.HostPort() + "/plain",
                   "stay");
  });
  call.port = tls.port();
  call.flags = kInetFlagSecure | kInetFlagIgnoreRedirectToHttps;
  size_t plainRequests = server_.Requests().size();
  out = Exchange(call);
  EXPECT_EQ(out.body, "stay");
  EXPECT_EQ(server_.Requests().size(), plainRequests);
}

}  // namespace
}  // namespace velk::platform
