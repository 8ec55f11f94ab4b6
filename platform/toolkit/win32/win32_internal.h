// The Windows toolkit's state: its windows by control id. For the backend's
// own files only (the toolkit, its test driver and their tests); the
// program never sees a Windows type.
#ifndef VELK_PLATFORM_TOOLKIT_WIN32_WIN32_INTERNAL_H_
#define VELK_PLATFORM_TOOLKIT_WIN32_WIN32_INTERNAL_H_

#include <windows.h>

#include <map>
#include <string>
#include <string_view>

#include "platform/toolkit/toolkit.h"
#include "platform/toolkit/win32/win32_toolkit.h"

namespace velk::platform {

// Texts between code page 936 and the controls' UTF-16.
std::wstring WideFromGbk(std::string_view text);
std::string GbkFromWide(std::wstring_view text);

struct Win32Toolkit::Impl {
  struct Control {
    ControlEntry entry;       // as the table gave it (96-DPI rectangle)
    HWND hwnd = nullptr;      // none for a timer
    int stored = 0;           // progress bar: the stored position
    int period = 0;           // timer: the running period, 0 when stopped
    std::string held;         // hidden text box: its text (936), as given
    bool redrawHeld = false;  // list: drawing waits for the event loop
    UINT_PTR timerEvent = 0;
  };

  // The control `id` when it is of `kind` and the window is open.
  Control* Find(ControlId id, ControlKind kind);
  // A pixel length of the 96-DPI layout at the window's DPI.
  int Scale(int length) const;
  // Places every control, sets the fonts, column widths and status parts
  // for `dpi`.
  void Layout(UINT newDpi);
  // Hands a message to its window, except the keys that have no meaning
  // here (Enter and Esc typed into an edit box).
  void Dispatch(const MSG& message);
  // Holds the list's drawing until the event loop (or a pump) next runs:
  // rows added in one go are then drawn once, not once each.
  void HoldRedraw(Control& list);

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                     LPARAM lParam);
  LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  HWND window = nullptr;  // while it is open
  bool created = false;   // a window was made (and may be closed again)
  ControlId windowId = 0;
  int clientWidth = 0;  // 96-DPI pixels
  int clientHeight = 0;
  UINT dpi = 96;
  HFONT font = nullptr;
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  std::map<ControlId, Control> controls;
};

}  // namespace velk::platform

#endif  // VELK_PLATFORM_TOOLKIT_WIN32_WIN32_INTERNAL_H_
