/*
 * Builds and checks pieces of request text without doing any transfer. It splits CR LF text into
 * lines and matches header names. It percent-encodes request-targets and validates server names.
 * It picks the HTTP proxy from a session list, filters the caller's header lines, merges the
 * caller's Cookie line with stored cookies, and adapts empty header lines for curl. The functions
 * keep no state. Views they return point into their input.
 */
#include "platform/inet/request_text.h"

#include <algorithm>
#include <cstring>

#include "platform/inet/header_text.h"

namespace velk::platform::inet {

// `line` is a view into the text given to the constructor, which must outlive it. For example,
// "a\r\nb" yields "a" and "b"; "a\r\n" yields only "a"; "a\r\n\r\n" yields "a" and "".
bool CrLfLines::Next(std::string_view& line) {
  if (rest_.empty()) return false;
  size_t end = rest_.find("\r\n");
  line = rest_.substr(0, end);
  rest_ = end == std::string_view::npos ? std::string_view()
                                        : rest_.substr(end + 2);
  return true;
}

bool IsHeader(std::string_view line, std::string_view name,
              std::string_view& value) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos ||
      !EqualsIgnoreCase(Trim(line.substr(0, colon)), name)) {
    return false;
  }
  value = Trim(line.substr(colon + 1));
  return true;
}

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z');
}

std::string PercentEncode(std::string_view text) {
  // For example, a space becomes "%20" and byte 0xC3 becomes "%C3".
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    // The cast makes bytes above 0x7F compare as 128 to 255. NUL is caught by the first test
    // before strchr, which would otherwise match the string's terminator.
    if (b <= 0x20 || b >= 0x7F || std::strchr("#\"<>\\^`{|}", c) != nullptr) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

std::string EncodeTarget(std::string_view objectName) {
  std::string out = PercentEncode(objectName);
  // An empty name becomes "/".
  if (out.empty() || out[0] != '/') out.insert(0, 1, '/');
  return out;
}

bool IsPlainServerName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_';
  });
}

// Entries are separated by blanks, tabs or semicolons. The first "http=" entry beats the first
// bare entry, and later repeats are ignored. For example, "http=p:8080 socks=s:1" gives "p:8080",
// "ftp=f:21" gives "" (direct), and "socks=s:1" alone gives nullopt.
std::optional<std::string> ProxyFromList(std::string_view list) {
  std::string_view bare;
  std::string_view http;
  bool haveBare = false;
  bool haveHttp = false;
  bool socks = false;
  while (!list.empty()) {
    size_t end = list.find_first_of(" \t;");
    std::string_view entry = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view()
                                         : list.substr(end + 1);
    if (entry.empty()) continue;
    size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (!haveBare) bare = entry;
      haveBare = true;
      continue;
    }
    std::string scheme = Lower(entry.substr(0, equals));
    if (scheme == "http" && !haveHttp) {
      http = entry.substr(equals + 1);
      haveHttp = true;
    }
    // A SOCKS proxy would carry every scheme; the service has none.
    if (scheme == "socks") socks = true;
  }
  if (!haveHttp && !haveBare) {
    if (socks) return std::nullopt;
    return std::string();
  }
  std::string_view proxy = haveHttp ? http : bare;
  if (proxy.empty()) return std::string();
  if (proxy.size() >= 7 && EqualsIgnoreCase(proxy.substr(0, 7), "http://")) {
    proxy.remove_prefix(7);
  }
  if (!proxy.empty() && proxy.back() == '/') proxy.remove_suffix(1);
  std::string_view host = proxy;
  std::string_view port = "80";
  // The split is at the last colon, and a proxy without one gets port 80, so "p" becomes "p:80".
  size_t colon = proxy.rfind(':');
  if (colon != std::string_view::npos) {
    host = proxy.substr(0, colon);
    port = proxy.substr(colon + 1);
  }
  int number = 0;
  for (char c : port) {
    // Checking the bound before each digit keeps `number` at most 655359, so it cannot overflow.
    // An empty port, as in "p:", stays 0 and fails the range test below.
    if (c < '0' || c > '9' || number > 65535) return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (!IsPlainServerName(std::string(host)) || number < 1 || number > 65535) {
    return std::nullopt;
  }
  return std::string(host) + ":" + std::to_string(number);
}

std::vector<HeaderLine> CallerLines(std::string_view text) {
  std::vector<HeaderLine> lines;
  CrLfLines each(text);
  for (std::string_view line; each.Next(line);) {
    // CrLfLines splits only at CR LF pairs, so a lone CR or LF stays inside a line and the whole
    // line is dropped here.
    if (line.find_first_of("\r\n") != std::string_view::npos) continue;
    // Sent with its blanks, the line would continue the one before it.
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      line.remove_prefix(1);
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = line.substr(0, colon);
    // "Name :" and other non-tokens are read differently by different
    // servers and proxies.
    if (!IsToken(name)) continue;
    lines.push_back({std::string(name), std::string(line)});
  }
  return lines;
}

std::string CookieLineWithStore(const std::string& callerLine,
                                std::string_view storeItems) {
  if (storeItems.empty()) return callerLine;
  // If `callerLine` has no colon, find gives npos, npos + 1 wraps to 0, and the whole line is read
  // as the value.
  std::string_view value =
      Trim(std::string_view(callerLine).substr(callerLine.find(':') + 1));
  std::vector<std::string_view> callerNames;
  for (std::string_view rest = value; !rest.empty();) {
    size_t semicolon = rest.find(';');
    std::string_view item = rest.substr(0, semicolon);
    rest = semicolon == std::string_view::npos ? std::string_view()
                                               : rest.substr(semicolon + 1);
    // Names are trimmed, then compared exactly with the store's, case included.
    callerNames.push_back(Trim(item.substr(0, item.find('='))));
  }
  size_t colon = callerLine.find(':');
  bool none = value.empty();
  // A blank value gives way to the store's items alone.
  std::string line = none ? callerLine.substr(0, colon + 1) + " " : callerLine;
  std::string_view rest = storeItems;
  while (!rest.empty()) {
    // Store items are split only at "; ", the form "a=1; b=2". For example, caller "Cookie: a=9"
    // with store "a=1; b=2" gives "Cookie: a=9; b=2".
    size_t separator = rest.find("; ");
    std::string_view item = rest.substr(0, separator);
    rest = separator == std::string_view::npos ? std::string_view()
                                               : rest.substr(separator + 2);
    std::string_view name = item.substr(0, item.find('='));
    if (std::find(callerNames.begin(), callerNames.end(), name) !=
        callerNames.end()) {
      continue;
    }
    // `none` is true while the line holds no item, so the first item added after a blank value
    // gets no leading "; ". For example, "Cookie:" with "a=1" gives "Cookie: a=1".
    if (!none) line += "; ";
    none = false;
    line += item;
  }
  return line;
}

std::string CurlHeaderLine(const std::string& line) {
  size_t colon = line.find(':');
  // A value of only blanks counts as empty too, so "X:   " becomes "X;".
  if (Trim(std::string_view(line).substr(colon + 1)).empty()) {
    return line.substr(0, colon) + ";";
  }
  return line;
}

}  // namespace velk::platform::inet
