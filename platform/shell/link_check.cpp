// Which texts the shell service hands to the desktop: shared by the
// Linux and the Windows backends.
#include <string>
#include <string_view>

#include "platform/shell/shell.h"

namespace velk::platform {
namespace {

// What a torrent page legitimately links to: magnet links, the download
// managers' own link forms, and plain downloads. Anything else (a local
// file, a share, a remote shell, script) could make a double-click do
// something the user never meant, so a scheme joins this list only with a
// reason.
constexpr const char* kOpenedSchemes[] = {
    "magnet", "thunder", "ed2k", "http", "https", "ftp", "flashget", "qqdl",
};

}  // namespace

bool OpensAsUrl(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  std::string scheme(text.substr(0, colon));
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const char* allowed : kOpenedSchemes) {
    if (scheme == allowed) return true;
  }
  return false;
}

}  // namespace velk::platform
