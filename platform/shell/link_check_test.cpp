// Which texts the shell service hands over, on every platform.
#include <gtest/gtest.h>

#include "platform/shell/shell.h"

namespace velk::platform {
namespace {

// A table of texts, each with whether OpensAsUrl should accept it, covering upper-case schemes,
// 936 bytes after the colon, paths, drive letters and control characters.
TEST(OpensAsUrlTest, AcceptsAbsoluteUrlsOtherThanFile) {
  struct Case {
    const char* name;
    const char* text;
    bool opens;
  };
  // Each row carries a name so that a failing row can be found in the output.
  const Case kCases[] = {
      {"magnet", "magnet:?xt=urn:btih:0123456789abcdef", true},
      {"http", "http://srv.example/a?b=1", true},
      {"thunder", "thunder://QUFodHRwOi8v", true},
      {"scheme with digits and signs", "ed2k+x-1.y://file", true},
      {"upper-case scheme", "MAGNET:?xt=1", true},
      {"https", "https://srv.example/", true},
      {"ftp", "ftp://srv.example/a.torrent", true},
      {"ed2k", "ed2k://|file|a.avi|1|0123456789ABCDEF0123456789ABCDEF|/", true},
      {"936 bytes after the scheme", "magnet:?dn=\xD6\xD0", true},
      {"empty", "", false},
      {"no scheme", "www.example.com/a", false},
      {"relative path", "a/b:c", false},
      {"absolute path", "/usr/bin/xterm", false},
      {"file url", "file:///etc/passwd", false},
      {"file url in capitals", "FILE:/etc/passwd", false},
      {"javascript", "javascript:alert(document.cookie)", false},
      {"javascript in mixed case", "JavaScript:alert(1)", false},
      {"vbscript", "vbscript:msgbox(1)", false},
      {"data", "data:text/html;base64,PHNjcmlwdD4=", false},
      {"data in capitals", "DATA:text/html,<script>x</script>", false},
      {"drive letter", "c:\\windows\\system32\\calc.exe", false},
      {"leading dash", "-magnet:?xt=1", false},
      {"scheme starting with a digit", "1http://x", false},
      {"colon first", ":x", false},
      {"line feed inside", "magnet:?xt=1\nfile:///x", false},
      {"space in scheme", "mag net:?xt=1", false},
  };
  // SCOPED_TRACE adds the row's name to any failure inside the loop. EXPECT_EQ does not stop the
  // test, so one run reports every failing row rather than only the first.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OpensAsUrl(c.text), c.opens);
  }
}

// The rows pair a text with whether HasTorrentLinkScheme should allow it, including near-miss
// schemes such as "magnet2" and "httpx", Windows paths and shares.
TEST(HasTorrentLinkSchemeTest, OnlyTheLinkKindsOfATorrentPage) {
  struct Case {
    const char* text;
    bool allowed;
  };
  // These rows have no separate name, so the text itself labels each one.
  const Case kCases[] = {
      {"magnet:?xt=urn:btih:1", true},
      {"MAGNET:?xt=1", true},
      {"thunder://QUFodHRwOi8v", true},
      {"ed2k://|file|a.avi|1|0123|/", true},
      {"http://srv.example/", true},
      {"HTTPS://srv.example/", true},
      {"ftp://srv.example/a.torrent", true},
      {"flashget://W0ZMQVNIR0VUXQ==", true},
      {"qqdl://aHR0cDovL3g=", true},
      {"smb://server/share/setup.exe", false},
      {"sftp://host/x", false},
      {"ms-settings:", false},
      {"search-ms:query=x", false},
      {"magnet2:?xt=1", false},
      {"httpx://srv.example/", false},
      {"c:\\windows\\system32\\calc.exe", false},
      {"\\\\server\\share\\setup.exe", false},
      {"setup.exe", false},
      {"", false},
  };
  // Each failure is traced by its text, and every row is checked even after one fails.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HasTorrentLinkScheme(c.text), c.allowed);
  }
}

}  // namespace
}  // namespace velk::platform
