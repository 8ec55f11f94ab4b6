// The request-text rules of the internet client service: how the object
// name becomes a request-target and which caller header lines go out. The
// same on every platform; only the service's own files include this.
#ifndef VELK_PLATFORM_INET_REQUEST_TEXT_H_
#define VELK_PLATFORM_INET_REQUEST_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

namespace velk::platform::inet {

// One of the caller's header lines.
struct HeaderLine {
  std::string name;  // As written.
  std::string line;  // The whole line, as written.
};

bool IsAsciiAlnum(char c);

// Every byte that may not stand in a request-target becomes %XX; existing
// "%" sequences are left as they are, so encoding twice changes nothing.
std::string PercentEncode(std::string_view text);

// The request-target for an object name: every byte that may not stand in
// one becomes %XX ("%" itself stays), and it starts with "/".
std::string EncodeTarget(std::string_view objectName);

// The caller's header text as lines: split at CR LF; an empty line, a line
// holding a lone CR or LF and a line without a name and colon are dropped,
// so no caller text can add a line of its own or end the header block.
std::vector<HeaderLine> CallerLines(std::string_view text);

}  // namespace velk::platform::inet

#endif  // VELK_PLATFORM_INET_REQUEST_TEXT_H_
