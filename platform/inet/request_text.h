// The rules for the text of a request, apart from any transfer: the
// request-target, the caller's header lines, the Cookie line and the proxy
// list. Only the internet client service's own files include this.
#ifndef VELK_PLATFORM_INET_REQUEST_TEXT_H_
#define VELK_PLATFORM_INET_REQUEST_TEXT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::platform::inet {

// The lines of a text whose lines are separated by CR LF, in order. An
// empty text has no line; a text that ends in CR LF has an empty last line
// only when it ends in two.
class CrLfLines {
 public:
  explicit CrLfLines(std::string_view text) : rest_(text) {}
  // Sets `line` to the next line; false when there is none.
  bool Next(std::string_view& line);

 private:
  std::string_view rest_;
};

// Whether `line` is a header line named `name` (ASCII case ignored, blanks
// around the name allowed); its value, trimmed, goes to `value`.
bool IsHeader(std::string_view line, std::string_view name,
              std::string_view& value);

// Whether `c` is an ASCII letter or digit.
bool IsAsciiAlnum(char c);

// `text` with every byte that may not stand in a request-target as %XX
// (blanks, controls, bytes 0x7F and above, and #"<>\^`{|}). A "%" stays,
// so encoding twice changes nothing.
std::string PercentEncode(std::string_view text);
// The request-target for an object name: every byte that may not stand in
// one becomes %XX ("%" itself stays), and it starts with "/". This is the
// guard for the keyword in the request line; the web fetch's Referer line,
// which carries the same address, has CR and LF encoded by the fetch
// itself (net/request.cpp) and is refused here if one is left.
std::string EncodeTarget(std::string_view objectName);
// Letters, digits, "-", "." and "_" only.
bool IsPlainServerName(const std::string& name);

// The host:port that carries plain HTTP for a session's proxy list (the
// forms OpenInetSession reads); empty for direct; nullopt for a list that
// cannot be read.
std::optional<std::string> ProxyFromList(std::string_view list);

// One of the caller's header lines.
struct HeaderLine {
  std::string name;  // As written.
  std::string line;  // The whole line, as it goes out.
};

// The caller's header text as lines: split at CR LF, blanks in front of a
// line removed; an empty line, a line holding a lone CR or LF and a line
// without a token and a colon are dropped, so no caller text can add a
// line of its own, continue another or end the header block.
std::vector<HeaderLine> CallerLines(std::string_view text);

// The caller's Cookie line with the store's items ("a=1; b=2") after its
// own, leaving out those whose names the caller already sends: one Cookie
// line, as RFC 6265 allows, and the caller's value first and as given.
std::string CookieLineWithStore(const std::string& callerLine,
                                std::string_view storeItems);

// `line` ("Name: value") as curl must be given it to send it as it is:
// curl drops a line "Name:" with nothing after the colon, and sends
// "Name;" as "Name:" with an empty value.
std::string CurlHeaderLine(const std::string& line);

}  // namespace velk::platform::inet

#endif  // VELK_PLATFORM_INET_REQUEST_TEXT_H_
