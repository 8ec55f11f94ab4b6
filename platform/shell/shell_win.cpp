// The shell service on Windows: the shell's "open" verb.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

#include "platform/codepage/codepage.h"
#include "platform/shell/shell.h"

namespace velk::platform {
namespace {

// The UTF-16 form of 936 text, converted as 936 whatever the machine's ANSI
// page is; empty on failure.
std::wstring WideFrom936(std::string_view text) {
  int length = static_cast<int>(text.size());
  int units =
      MultiByteToWideChar(kCodePageGbk, 0, text.data(), length, nullptr, 0);
  if (units <= 0) return {};
  std::wstring wide(static_cast<size_t>(units), L'\0');
  units = MultiByteToWideChar(kCodePageGbk, 0, text.data(), length, wide.data(),
                              units);
  if (units <= 0) return {};
  wide.resize(static_cast<size_t>(units));
  return wide;
}

}  // namespace

void OpenWithShell(std::string_view text) {
  // A path ("C:\...", "\\server\share", a bare program name) or the scheme
  // of any installed program would start a program here, so only the link
  // kinds of a torrent page go to the shell.
  if (!OpensAsUrl(text)) return;
  std::wstring link = WideFrom936(text);
  if (link.empty()) return;
  ShellExecuteW(nullptr, L"open", link.c_str(), nullptr, nullptr,
                SW_SHOWNORMAL);
}

}  // namespace velk::platform
