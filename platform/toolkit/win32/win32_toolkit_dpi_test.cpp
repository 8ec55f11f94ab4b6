// The window on a screen at 150 % (144 DPI): the table's 96-DPI layout
// scaled by 1.5, the frame around the scaled client area, and the message
// font of that DPI, so that nothing is drawn small or blurred.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include "platform/toolkit/toolkit.h"
#include "platform/toolkit/win32/win32_driver.h"
#include "platform/toolkit/win32/win32_internal.h"
#include "platform/toolkit/win32/win32_toolkit.h"

namespace velk::platform {
namespace {

TEST(Win32ToolkitDpiTest, LayoutAndFontScaleWithTheWindowsDpi) {
  Win32Toolkit toolkit;
  Win32Driver driver(toolkit);
  WindowTable table;
  table.id = 1;
  table.caption = "VELK";
  table.clientWidth = 640;
  table.clientHeight = 469;
  ControlEntry& list = table.controls.emplace_back();
  list.id = 2;
  list.kind = ControlKind::kList;
  list.rect = {0, 48, 640, 408};
  list.columns = {{"a", 100}, {"b", 80}, {"c", 450}};
  ControlEntry& bar = table.controls.emplace_back();
  bar.id = 3;
  bar.kind = ControlKind::kStatusBar;
  bar.rect = {0, 449, 640, 20};
  bar.parts = {{100, "x"}, {180, "y"}, {360, "z"}};
  ASSERT_TRUE(toolkit.CreateMainWindow(table));
  HWND window = toolkit.impl().window;
  ASSERT_EQ(GetDpiForWindow(window), 144u)
      << "the screen is not at 144 DPI (tools/wine-window-run.sh sets it)";

  // In the screen's pixels: everything half as large again.
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 960);
  EXPECT_EQ(client.bottom, 704);  // 469 * 1.5, rounded
  HWND listWindow = toolkit.impl().controls.at(2).hwnd;
  RECT r;
  GetWindowRect(listWindow, &r);
  MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 72);
  EXPECT_EQ(r.right - r.left, 960);
  EXPECT_EQ(r.bottom - r.top, 612);
  EXPECT_EQ(SendMessageW(listWindow, LVM_GETCOLUMNWIDTH, 2, 0), 675);
  RECT part;
  SendMessageW(toolkit.impl().controls.at(3).hwnd, SB_GETRECT, 1,
               reinterpret_cast<LPARAM>(&part));
  EXPECT_EQ(part.right, 420);
  // In the table's units, the layout is the table's.
  EXPECT_EQ(driver.ClientWidth(), 640);
  EXPECT_EQ(driver.ControlRect(2), (Rect{0, 48, 640, 408}));
  EXPECT_EQ(driver.ColumnWidth(2, 2), 450);

  // The font is the message font of this DPI, not the 96-DPI one.
  NONCLIENTMETRICSW at144 = {};
  at144.cbSize = sizeof at144;
  ASSERT_TRUE(SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof at144,
                                         &at144, 0, 144));
  NONCLIENTMETRICSW at96 = at144;
  ASSERT_TRUE(SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof at96,
                                         &at96, 0, 96));
  auto font =
      reinterpret_cast<HFONT>(SendMessageW(listWindow, WM_GETFONT, 0, 0));
  LOGFONTW used = {};
  ASSERT_NE(GetObjectW(font, sizeof used, &used), 0);
  EXPECT_EQ(used.lfHeight, at144.lfMessageFont.lfHeight);
  EXPECT_NE(used.lfHeight, at96.lfMessageFont.lfHeight);
}

}  // namespace
}  // namespace velk::platform
