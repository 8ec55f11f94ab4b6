// Which texts the shell service hands to the desktop: shared by the
// Linux and the Windows backends.
#include <string>
#include <string_view>

#include "platform/shell/shell.h"

namespace velk::platform {
namespace {

bool IsAsciiLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The scheme of `text` in small letters; empty without a colon.
std::string LowerScheme(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return {};
  std::string scheme(text.substr(0, colon));
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return scheme;
}

}  // namespace

bool OpensAsUrl(std::string_view text) {
  size_t colon = text.find(':');
  // Two characters at least, so that a drive letter ("c:\...") is no scheme.
  if (colon == std::string_view::npos || colon < 2) return false;
  if (!IsAsciiLetter(static_cast<unsigned char>(text[0]))) return false;
  for (size_t i = 1; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' &&
        c != '.') {
      return false;
    }
  }
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  std::string scheme(text.substr(0, colon));
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // A local file, or script and inline content that a browser would run or
  // show as if it came from somewhere trusted.
  for (const char* refused : {"file", "javascript", "vbscript", "data"}) {
    if (scheme == refused) return false;
  }
  return true;
}

bool HasTorrentLinkScheme(std::string_view text) {
  // The kinds of link a torrent page holds: magnet links, the download
  // managers' own links, and plain web and file-transfer addresses.
  const std::string scheme = LowerScheme(text);
  for (const char* allowed : {"magnet", "thunder", "ed2k", "http", "https",
                              "ftp", "flashget", "qqdl"}) {
    if (scheme == allowed) return true;
  }
  return false;
}

}  // namespace velk::platform
