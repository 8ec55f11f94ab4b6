// The toolkit service on the Windows common controls. Every control is made
// with the UTF-16 ("W") window functions, and texts are converted between
// code page 936 and UTF-16 by the code page service, never through the
// machine's ANSI page: the window shows Chinese on a Windows set to any
// language.
//
// The window is laid out in 96-DPI pixels, as the table gives them, scaled
// by the DPI of the monitor it is on (and again when it moves to another).
// The program's icon is its icon resource kProgramIconResource, when the
// program has one.
#ifndef VELK_PLATFORM_TOOLKIT_WIN32_WIN32_TOOLKIT_H_
#define VELK_PLATFORM_TOOLKIT_WIN32_WIN32_TOOLKIT_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/toolkit/toolkit.h"

namespace velk::platform {

// The resource number of the program's icon in its resource script.
inline constexpr int kProgramIconResource = 1;

class Win32Toolkit final : public Toolkit {
 public:
  Win32Toolkit();
  ~Win32Toolkit() override;
  Win32Toolkit(const Win32Toolkit&) = delete;
  Win32Toolkit& operator=(const Win32Toolkit&) = delete;

  bool CreateMainWindow(const WindowTable& table) override;
  int RunEventLoop() override;
  void SetCaption(ControlId window, std::string_view text) override;
  void SetPartText(ControlId bar, int part, std::string_view text) override;
  std::string ControlText(ControlId control) override;
  void SetControlText(ControlId control, std::string_view text) override;
  void ClearRows(ControlId list) override;
  int RowCount(ControlId list) override;
  int AppendRow(ControlId list) override;
  void SetCellText(ControlId list, int row, int column,
                   std::string_view text) override;
  std::string CellText(ControlId list, int row, int column) override;
  int SelectedRow(ControlId list) override;
  void SetProgressPosition(ControlId bar, int position) override;
  int ProgressPosition(ControlId bar) override;
  void SetTimerPeriod(ControlId timer, int milliseconds) override;
  void PumpEvents() override;

  // The windows behind the controls, for the backend's own parts (the test
  // driver, the backend's tests); defined in win32_internal.h.
  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace velk::platform

#endif  // VELK_PLATFORM_TOOLKIT_WIN32_WIN32_TOOLKIT_H_
