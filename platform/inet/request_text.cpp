// The request-text rules of the internet client service, shared by its
// Linux and Windows backends.
#include "platform/inet/request_text.h"

#include <cstring>

#include "platform/inet/header_text.h"

namespace velk::platform::inet {

// Every byte that may not stand in a request-target becomes %XX; existing
// "%" sequences are left as they are, so encoding twice changes nothing.
std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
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

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z');
}

// The request-target for an object name: percent-encoded, starting "/".
std::string EncodeTarget(std::string_view objectName) {
  std::string out = PercentEncode(objectName);
  if (out.empty() || out[0] != '/') out.insert(0, 1, '/');
  return out;
}

std::vector<HeaderLine> CallerLines(std::string_view text) {
  std::vector<HeaderLine> lines;
  while (!text.empty()) {
    size_t end = text.find("\r\n");
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view()
                                         : text.substr(end + 2);
    if (line.find_first_of("\r\n") != std::string_view::npos) continue;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = Trim(line.substr(0, colon));
    if (name.empty()) continue;
    lines.push_back({std::string(name), std::string(line)});
  }
  return lines;
}

}  // namespace velk::platform::inet
