// The Windows toolkit's own promises, beyond the contract every backend
// keeps: the frame, the control classes and styles, the font, and the
// events as the controls deliver them.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>
#include <richedit.h>

#include <string>
#include <vector>

#include "platform/toolkit/toolkit.h"
#include "platform/toolkit/toolkit_test_ids.h"
#include "platform/toolkit/win32/win32_driver.h"
#include "platform/toolkit/win32/win32_internal.h"
#include "platform/toolkit/win32/win32_toolkit.h"

namespace velk::platform {
namespace {

// The ids and texts every toolkit test shares.
using namespace contract;

class Win32ToolkitTest : public ::testing::Test {
 protected:
  WindowTable Table() {
    WindowTable table;
    table.id = kWindow;
    table.caption = "VELK";
    table.outerWidth = 646;
    table.outerHeight = 498;
    table.clientWidth = 640;
    table.clientHeight = 469;
    auto add = [&table](ControlId id, ControlKind kind,
                        Rect rect) -> ControlEntry& {
      ControlEntry& c = table.controls.emplace_back();
      c.id = id;
      c.kind = kind;
      c.rect = rect;
      return c;
    };
    add(kLabel, ControlKind::kLabel, {16, 8, 80, 32}).text = "a&b";
    add(kEdit, ControlKind::kEdit, {96, 9, 136, 23});
    add(kButton, ControlKind::kButton, {248, 8, 88, 24}).onClick = [this] {
      events_.push_back("click");
    };
    ControlEntry& list = add(kList, ControlKind::kList, {0, 48, 640, 408});
    list.columns = {{"a", 100}, {"b", 80}, {"c", 450}};
    list.onDoubleClick = [this] {
      events_.push_back("double " + std::to_string(tk_.SelectedRow(kList)));
    };
    add(kBar, ControlKind::kStatusBar, {0, 449, 640, 20}).parts = {
        {100, "x"}, {180, "y"}, {360, "z"}};
    add(kProgress, ControlKind::kProgressBar, {314, 455, 312, 10});
    add(kTimer, ControlKind::kTimer, {});
    add(kBox, ControlKind::kTextBox, {648, 424, 48, 24}).hidden = true;
    return table;
  }
  void Create() { ASSERT_TRUE(tk_.CreateMainWindow(Table())); }
  HWND Window() { return tk_.impl().window; }
  HWND Control(ControlId id) { return tk_.impl().controls.at(id).hwnd; }
  LONG_PTR Style(ControlId id) {
    return GetWindowLongPtrW(Control(id), GWL_STYLE);
  }
  LONG_PTR ExStyle(ControlId id) {
    return GetWindowLongPtrW(Control(id), GWL_EXSTYLE);
  }

  Win32Toolkit tk_;
  Win32Driver driver_{tk_};
  std::vector<std::string> events_;
};

TEST_F(Win32ToolkitTest, FrameIsAFixedToolWindowCentredOnTheWorkArea) {
  Create();
  LONG_PTR style = GetWindowLongPtrW(Window(), GWL_STYLE);
  LONG_PTR exStyle = GetWindowLongPtrW(Window(), GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);  // the close box
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
  EXPECT_EQ(GetClassLongPtrW(Window(), GCLP_HBRBACKGROUND),
            static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
  EXPECT_TRUE(IsWindowVisible(Window()));

  // The outer size comes from the client size, so the client area is the
  // table's whatever the frame measures.
  EXPECT_EQ(driver_.ClientWidth(), 640);
  EXPECT_EQ(driver_.ClientHeight(), 469);
  RECT outer;
  GetWindowRect(Window(), &outer);
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_NEAR((outer.left + outer.right) / 2, (work.left + work.right) / 2, 1);
  EXPECT_NEAR((outer.top + outer.bottom) / 2, (work.top + work.bottom) / 2, 1);
}

TEST_F(Win32ToolkitTest, ControlsAreTheCommonControlsWithTheirStyles) {
  Create();
  struct Case {
    ControlId id;
    const char* className;
    LONG_PTR wanted;
    LONG_PTR unwanted;
  };
  const Case kCases[] = {
      {kLabel, "Static", SS_NOPREFIX, 0},
      {kEdit, "Edit", ES_AUTOHSCROLL, ES_MULTILINE},
      {kButton, "Button", BS_PUSHBUTTON, BS_DEFPUSHBUTTON},
      {kList, "SysListView32",
       LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER | LVS_SHOWSELALWAYS,
       LVS_NOCOLUMNHEADER},
      {kBar, "msctls_statusbar32", 0, SBARS_SIZEGRIP},
      {kProgress, "msctls_progress32", PBS_SMOOTH, WS_BORDER | PBS_VERTICAL},
      {kBox, "RICHEDIT50W", ES_MULTILINE, ES_AUTOHSCROLL | WS_HSCROLL},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.className);
    // Class names are matched without regard to case.
    EXPECT_EQ(lstrcmpiA(driver_.ClassName(c.id).c_str(), c.className), 0)
        << driver_.ClassName(c.id);
    EXPECT_EQ(Style(c.id) & c.wanted, c.wanted);
    EXPECT_EQ(Style(c.id) & c.unwanted, 0);
  }
  EXPECT_TRUE(ExStyle(kList) & WS_EX_CLIENTEDGE);  // sunken border
  EXPECT_FALSE(ExStyle(kProgress) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
  DWORD extended = static_cast<DWORD>(
      SendMessageW(Control(kList), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
  EXPECT_EQ(extended & (LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES),
            static_cast<DWORD>(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES));
  // The hidden text box: plain text, no limit short of a whole page.
  EXPECT_FALSE(driver_.ControlVisible(kBox));
  EXPECT_TRUE(SendMessageW(Control(kBox), EM_GETTEXTMODE, 0, 0) & TM_PLAINTEXT);
  EXPECT_GE(SendMessageW(Control(kBox), EM_GETLIMITTEXT, 0, 0), 64 << 20);
  // Every control sits where the table puts it.
  EXPECT_EQ(driver_.ControlRect(kList), (Rect{0, 48, 640, 408}));
  EXPECT_EQ(driver_.ControlRect(kBar), (Rect{0, 449, 640, 20}));
  EXPECT_EQ(driver_.ControlRect(kProgress), (Rect{314, 455, 312, 10}));
  // Each part ends where the table's widths put its right edge (the bar
  // keeps a small gap at the left of every part after the first).
  const int kRightEdge[] = {100, 280, 640};
  for (int part = 0; part < 3; ++part) {
    SCOPED_TRACE(part);
    Rect r = driver_.PartRect(kBar, part);
    EXPECT_EQ(r.left + r.width, kRightEdge[part]);
    EXPECT_GE(r.left, part == 0 ? 0 : kRightEdge[part - 1]);
    EXPECT_LE(r.left, part == 0 ? 0 : kRightEdge[part - 1] + 4);
  }
  EXPECT_EQ(driver_.ColumnWidth(kList, 2), 450);
}

TEST_F(Win32ToolkitTest, LaterControlsLieAboveAndUseTheMessageFont) {
  Create();
  // The progress bar, after the status bar in the table, is drawn above it.
  std::vector<HWND> topToBottom;
  for (HWND child = GetWindow(Window(), GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    topToBottom.push_back(child);
  }
  auto place = [&topToBottom](HWND hwnd) {
    for (size_t i = 0; i < topToBottom.size(); ++i) {
      if (topToBottom[i] == hwnd) return static_cast<int>(i);
    }
    return -1;
  };
  ASSERT_GE(place(Control(kBar)), 0);
  EXPECT_LT(place(Control(kProgress)), place(Control(kBar)));

  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoForDpi(
      SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, driver_.Dpi()));
  for (ControlId id : {kLabel, kEdit, kButton, kList, kBar}) {
    SCOPED_TRACE(id);
    auto font =
        reinterpret_cast<HFONT>(SendMessageW(Control(id), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW used = {};
    GetObjectW(font, sizeof used, &used);
    EXPECT_EQ(std::wstring(used.lfFaceName),
              std::wstring(metrics.lfMessageFont.lfFaceName));
    EXPECT_EQ(used.lfHeight, metrics.lfMessageFont.lfHeight);
  }
}

TEST_F(Win32ToolkitTest, ProgressBarShowsTheStoredPositionCutIntoItsRange) {
  Create();
  const std::pair<int, int> kCases[] = {
      {50, 50}, {150, 100}, {-3, 0}, {40000, 100}};
  for (auto [set, shown] : kCases) {
    SCOPED_TRACE(set);
    tk_.SetProgressPosition(kProgress, set);
    EXPECT_EQ(driver_.ShownProgress(kProgress), shown);
  }
}

TEST_F(Win32ToolkitTest, ListDeliversDoubleClicksAndEnterOnASelectedRow) {
  Create();
  for (int i = 0; i < 3; ++i) tk_.AppendRow(kList);
  driver_.DoubleClickRow(kList, 1);
  // Below the rows: nothing is selected, and the handler runs all the same.
  driver_.DoubleClickRow(kList, -1);
  driver_.SelectRow(kList, 2);
  driver_.PressKey(kList, Win32Key::kEnter);
  // Enter with no row selected is no double-click.
  driver_.SelectRow(kList, -1);
  driver_.PressKey(kList, Win32Key::kEnter);
  EXPECT_EQ(events_,
            (std::vector<std::string>{"double 1", "double -1", "double 2"}));
}

TEST_F(Win32ToolkitTest,
       EnterAndEscapeDoNothingAndTheBackgroundMovesTheWindow) {
  Create();
  tk_.SetControlText(kEdit, "ABC-1");
  for (ControlId at : {kEdit, kWindow, kButton}) {
    SCOPED_TRACE(at);
    driver_.PressKey(at, Win32Key::kEnter);
    driver_.PressKey(at, Win32Key::kEscape);
  }
  driver_.RunFor(50);
  EXPECT_TRUE(driver_.WindowVisible());
  EXPECT_EQ(tk_.ControlText(kEdit), "ABC-1");
  EXPECT_TRUE(events_.empty());

  // A press on the background grabs the window as its title bar would; a
  // press on a control stays the control's.
  POINT background = {400, 20};  // right of the button
  ClientToScreen(Window(), &background);
  EXPECT_EQ(SendMessageW(Window(), WM_NCHITTEST, 0,
                         MAKELPARAM(background.x, background.y)),
            HTCAPTION);
  POINT onButton = {260, 16};
  ClientToScreen(Window(), &onButton);
  EXPECT_EQ(WindowFromPoint(onButton), Control(kButton));
}

TEST_F(Win32ToolkitTest, AShownTextBoxKeepsItsTextInTheRichEditBox) {
  WindowTable table = Table();
  table.controls.back().hidden = false;
  table.controls.back().rect = {0, 48, 300, 200};
  table.controls.back().text = "\xD6\xD0";  // 中
  ASSERT_TRUE(tk_.CreateMainWindow(table));
  EXPECT_EQ(tk_.ControlText(kBox), "\xD6\xD0");
  // Lines, Chinese and markup go in and come back whole, and the box itself
  // holds them (any reader of the window sees them).
  const std::string text = "<tr>\r\n\xD6\xD0\xCE\xC4&amp;\r\n</tr>";
  tk_.SetControlText(kBox, text);
  EXPECT_EQ(tk_.ControlText(kBox), text);
  EXPECT_EQ(GetWindowTextLengthW(Control(kBox)), 20);
}

TEST_F(Win32ToolkitTest, ALeftoverQuitDoesNotEndTheNextWindowsLoop) {
  {
    Win32Toolkit first;
    ASSERT_TRUE(first.CreateMainWindow(Table()));
    Win32Driver(first).Close();  // its quit is never taken by a loop
  }
  Create();
  driver_.CloseLater(200);
  auto start = GetTickCount64();
  EXPECT_EQ(tk_.RunEventLoop(), 0);
  EXPECT_GE(GetTickCount64() - start, 150u);
  EXPECT_FALSE(driver_.WindowVisible());
}

}  // namespace
}  // namespace velk::platform
