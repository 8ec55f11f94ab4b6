// The shell service: hands a text to the desktop, which opens it with the
// program registered for its kind (a torrent client for "magnet:" links).
#ifndef VELK_PLATFORM_SHELL_SHELL_H_
#define VELK_PLATFORM_SHELL_SHELL_H_

#include <string_view>

namespace velk::platform {

// Opens `text` (code page 936) with the desktop's handler. On Linux: starts
// xdg-open, found on PATH, with the text converted to UTF-8 as its one
// argument; the program is started detached, never through a shell, and
// not waited for. On Windows: the shell's "open" verb (ShellExecuteW, normal
// window) with the text converted from 936 explicitly, so the machine's
// ANSI page does not matter; there a path or the scheme of any installed
// program would start a program. Nothing is reported, whatever happens.
//
// Only a text that OpensAsUrl accepts is handed over. Any other text (the
// empty text, a path, a "file:", "smb:" or "javascript:" URL) opens
// nothing, so a page cannot make a double-click open a local file, a share
// or a program, or run script in the user's browser.
void OpenWithShell(std::string_view text);

// True when `text` is an absolute URL whose scheme (in any case) is one a
// torrent page legitimately links to: "magnet", "thunder", "ed2k", "http",
// "https", "ftp", "flashget" or "qqdl"; followed by a colon, with no
// control character anywhere.
bool OpensAsUrl(std::string_view text);

}  // namespace velk::platform

#endif  // VELK_PLATFORM_SHELL_SHELL_H_
