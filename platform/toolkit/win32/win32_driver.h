// A simulated user for the Windows toolkit's window, and read-back of what
// the window shows, for tests of the program's window on the real controls
// and for the screenshot tool. Input arrives as the messages the controls
// get from a user's mouse and keyboard; read-back asks the controls
// themselves, as any other program could.
#ifndef VELK_PLATFORM_TOOLKIT_WIN32_WIN32_DRIVER_H_
#define VELK_PLATFORM_TOOLKIT_WIN32_WIN32_DRIVER_H_

#include <string>
#include <string_view>

#include "platform/toolkit/toolkit.h"
#include "platform/toolkit/win32/win32_toolkit.h"

namespace velk::platform {

enum class Win32Key { kEnter, kEscape };

class Win32Driver {
 public:
  // The window may be created after the driver.
  explicit Win32Driver(Win32Toolkit& toolkit) : toolkit_(toolkit) {}

  // --- Input, handled before the call returns ---

  // A click on a button.
  void Click(ControlId button);
  // The user picks `row` of the list; -1 leaves no row selected (a click on
  // the empty area below the rows).
  void SelectRow(ControlId list, int row);
  // A double-click on `row` of the list, or with -1 on the empty area below
  // the rows (the first click selects, as a user's would).
  void DoubleClickRow(ControlId list, int row);
  // Replaces the edit box's text by typing `text` (936) character by
  // character.
  void Type(ControlId edit, std::string_view text);
  // A key pressed on `control`, or on the window for its own id.
  void PressKey(ControlId control, Win32Key key);
  // Presses the window's close box.
  void Close();
  // Presses it once `milliseconds` have passed with events handled,
  // whatever window this toolkit has then.
  void CloseLater(int milliseconds);

  // --- Input queued for the next pump or the event loop ---

  void PostClick(ControlId button);

  // Handles events for `milliseconds`.
  void RunFor(int milliseconds);

  // --- What the window shows ---

  bool WindowVisible();
  std::string Caption();
  std::string PartText(ControlId bar, int part);
  // The part's place in the bar, in the bar's 96-DPI coordinates.
  Rect PartRect(ControlId bar, int part);
  std::string ColumnTitle(ControlId list, int column);
  int ColumnWidth(ControlId list, int column);  // 96-DPI pixels
  // The position the bar draws, inside its range.
  int ShownProgress(ControlId bar);
  bool TimerRunning(ControlId timer);
  // Whether the control is shown, and where, in 96-DPI client coordinates.
  bool ControlVisible(ControlId control);
  Rect ControlRect(ControlId control);
  // The window class of the control ("SysListView32", ...).
  std::string ClassName(ControlId control);
  // The client area's size in 96-DPI pixels, and the window's DPI.
  int ClientWidth();
  int ClientHeight();
  unsigned Dpi();
  // Saves a picture of the window, frame included, as it is on the screen,
  // as a 24-bit BMP file.
  bool SaveScreenshot(const std::string& path);

 private:
  Win32Toolkit& toolkit_;
};

}  // namespace velk::platform

#endif  // VELK_PLATFORM_TOOLKIT_WIN32_WIN32_DRIVER_H_
