// The internet client service: sessions, connections and HTTP/1.1 requests.
//
// A session carries the user agent and the access type (direct, or an
// `http=host:port` proxy list for plain-HTTP requests). A connection names a
// server and a port; a request names a verb, an object name and flags. Every
// handle is closed with CloseInetHandle; closing a null handle does nothing.
// A request keeps what it needs from its connection and session, so handles
// may be closed in any order. Nothing is reported as an error: a failure is a
// null handle, false or a count of 0.
//
// Cookies the servers set are kept in one store for the life of the process
// and sent on later requests to the same server, unless a request has
// kInetFlagNoCookies. The store refuses a cookie whose name or value could
// break a Cookie line, and keeps at most 4096 bytes per cookie, 50 cookies
// per domain and 3000 in all, dropping the least recently used.
// The service is meant for one thread at a time per request; the cookie
// store is safe to share between threads.
#ifndef VELK_PLATFORM_INET_INET_H_
#define VELK_PLATFORM_INET_INET_H_

#include <chrono>
#include <cstdint>

namespace velk::platform {

// The bounds every transfer keeps, so that a dead or hostile site can
// neither hold the caller for ever nor exhaust memory.
struct InetLimits {
  // Connecting gives up after this long.
  std::chrono::milliseconds connectTimeout{60000};
  // A connected transfer that receives or sends no byte for this long
  // fails (checked about once a second). Every byte counts, those of the
  // header block included.
  std::chrono::milliseconds idleTimeout{30000};
  // A request, its redirects included, that has not received its whole
  // final response after this long fails, however steadily bytes arrive:
  // a site that drips a byte a second cannot hold the caller for ever.
  std::chrono::milliseconds transferTimeout{120000};
  // A response body larger than this fails and is dropped.
  int64_t maxBodyBytes = int64_t{256} * 1024 * 1024;
};

// The platform defaults.
InetLimits DefaultInetLimits();
// The limits requests sent now are held to (the defaults unless a test
// shortened them).
InetLimits CurrentInetLimits();

// Request flags, combined by bitwise or.
// No effect: there is no cache.
inline constexpr unsigned kInetFlagReload = 0x80000000u;
inline constexpr unsigned kInetFlagNeedFile = 0x10u;
// The request neither sends nor stores cookies of the process store.
inline constexpr unsigned kInetFlagNoCookies = 0x80000u;
// A redirect response is returned as it is.
inline constexpr unsigned kInetFlagNoAutoRedirect = 0x200000u;
// TLS on the connection's port, verified against the system's certificates.
inline constexpr unsigned kInetFlagSecure = 0x800000u;
// An automatic redirect from http to https is followed.
inline constexpr unsigned kInetFlagIgnoreRedirectToHttps = 0x4000u;

enum class InetAccess {
  kDirect,  // Straight to the server; proxy settings of the environment
            // are ignored.
  kProxy,   // Through the session's proxy list.
};

struct InetHandle;  // Opaque: a session, a connection or a request.

// Loads and starts what the service needs, if that is not done yet, so
// that the first request does not wait for it (nor makes its memory part
// of the first search). Optional: every call below does it when needed.
// A failure shows as it would at the first request.
void PrepareInet();

// Opens a session. `proxyList` is read only for kProxy. Its entries,
// separated by blanks or ";", are "scheme=proxy" or a bare "proxy" for
// every scheme; the "http" entry (else a bare one) carries plain-HTTP
// requests, written "host:port", "host" (port 80) or either with "http://"
// in front and an optional "/" behind. A list without such an entry, or
// whose entry is empty ("http="), means direct. A list the service cannot
// read (another proxy scheme, a bad host or port) fails closed: null is
// returned, so nothing can bypass the proxy the caller named.
// `proxyBypass` and `flags` are accepted and not used. Returns null on
// failure.
InetHandle* OpenInetSession(const char* agent, InetAccess access,
                            const char* proxyList, const char* proxyBypass,
                            unsigned flags);

// Opens a connection to `serverName` on `port` (nothing is sent yet). Port
// 0 means the default port of the request's scheme: 443 with
// kInetFlagSecure, 80 without. Returns null when `session` is not a
// session or the name is empty.
InetHandle* ConnectInet(InetHandle* session, const char* serverName, int port);

// Opens a request on `connection`. `verb` null means "GET", `objectName`
// null means "/". `version` must be null or "HTTP/1.1". Returns null on
// failure.
InetHandle* OpenInetRequest(InetHandle* connection, const char* verb,
                            const char* objectName, const char* version,
                            unsigned flags);

// Sends the request and receives the response, following redirects unless
// kInetFlagNoAutoRedirect. The request goes out as: request line (the object
// name percent-encoded; through a proxy, the absolute URL), Host, User-Agent,
// the caller's lines, Content-Length. A caller's Host or User-Agent line
// (any letter case) takes the place of the service's own. The store's
// cookies for the server join the caller's first Cookie line, after the
// caller's items and without the names the caller already sends; without a
// caller Cookie line they go in a Cookie line of their own at the end.
//
// `headers` holds `headersLength` bytes of header lines separated by CR LF
// (a length of -1 means up to the NUL). Each line goes out as written or
// not at all, so no caller text can add a line of its own, fold one into
// another or end the header block: an empty line, a line holding a CR or
// LF of its own, a line without a colon and a line whose name (the text
// before the colon) is not an HTTP token are not sent; blanks in front of a
// line are not sent (they would make it a continuation of the line
// before); a line whose value is empty or blank goes out as "Name:".
//
// Redirects (301, 302, 303, 307, 308) are followed at most 10 times; http
// to https only with kInetFlagIgnoreRedirectToHttps, https to http never.
// 303, and 301 or 302 after a POST, continue with GET and no body. A
// redirect to another scheme, server or port does not carry the caller's
// Cookie, Authorization and Proxy-Authorization lines (nor its Host line);
// the other lines go along. `body` (may be null when `bodyLength` is 0) is
// sent with a Content-Length line when the verb is not GET or the body is
// not empty. The whole request, redirects included, must end within the
// transfer time-out (and within the request's own time-out, when one was
// set); a transfer that runs past it fails. Returns true when a final
// response arrived completely.
bool SendInetRequest(InetHandle* request, const char* headers,
                     int headersLength, const void* body, int bodyLength);

// Limits the time the request's next SendInetRequest may take, its
// redirects included, to `milliseconds` from the moment it starts; the
// transfer time-out still applies when it is shorter. With 0 or less the
// send fails without connecting. Returns false for a bad handle.
bool SetInetRequestTimeout(InetHandle* request, int64_t milliseconds);

// Copies up to `capacity` bytes of the response body into `buffer` and
// stores their number in `*bytesRead`: 0 at the end of the body or on any
// failure. Returns false only for a bad handle or argument.
bool ReadInetResponse(InetHandle* request, void* buffer, int capacity,
                      int* bytesRead);

// Stores in `*bytesAvailable` how many body bytes are left to read (0 at
// the end or without a response). Returns false for a bad handle.
bool QueryInetDataAvailable(InetHandle* request, int* bytesAvailable);

// Writes the final response's header block (status line first, each line
// ended by CR LF, an empty line last) and a NUL into `buffer` when both fit
// in `*length` bytes, and sets `*length` to the block's length. When it does
// not fit (or there is no response) it returns false, leaves `buffer`
// untouched and sets `*length` to the size needed (0 without a response).
bool QueryInetRawHeaders(InetHandle* request, char* buffer, int* length);

// Closes any handle. Returns false for null.
bool CloseInetHandle(InetHandle* handle);

}  // namespace velk::platform

#endif  // VELK_PLATFORM_INET_INET_H_
