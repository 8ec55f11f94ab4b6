/*
 * Drives a Win32Toolkit the way a user and a test would: it sends or posts the messages that a
 * click, a key, typing or a close produce, and it reads back what the native controls show. Most
 * actions first find the control's window through the toolkit's control table, so an unknown id
 * makes an action do nothing and a read give an empty or zero value. Lengths read back are scaled
 * from the toolkit's DPI to 96-DPI units. Actions whose effects must be handled before they return
 * pump the toolkit's events themselves. CloseLater and its timer callback share one global.
 */
#include "platform/toolkit/win32/win32_driver.h"

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/toolkit/win32/win32_internal.h"

namespace velk::platform {
namespace {

// Looks the id up in the toolkit's own control table and gives nullptr for an id it never created,
// which each caller treats as nothing to do.
HWND ControlWindow(Win32Toolkit& toolkit, ControlId id) {
  Win32Toolkit::Impl& impl = toolkit.impl();
  auto it = impl.controls.find(id);
  return it == impl.controls.end() ? nullptr : it->second.hwnd;
}

// Turns a length at the toolkit's DPI into 96-DPI units, with rounding: at 144 DPI, 150 becomes
// 150 * 96 / 144 = 100.
int Unscale(Win32Toolkit& toolkit, int length) {
  return MulDiv(length, USER_DEFAULT_SCREEN_DPI,
                static_cast<int>(toolkit.impl().dpi));
}

// The centre of `row` of the list, or a point below the last row.
POINT RowPoint(HWND list, int row) {
  RECT r = {};
  // LVM_GETITEMRECT reads from r.left which part of the row to measure, so r.left must hold
  // LVIR_BOUNDS before the send.
  if (row >= 0) {
    r.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&r));
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // For row -1, a point 20 pixels in from the left and 4 up from the bottom of the client area,
  // which lies below the last row while the rows do not fill the list.
  GetClientRect(list, &r);
  return {r.left + 20, r.bottom - 4};
}

WPARAM VirtualKey(Win32Key key) {
  // Any key other than Enter becomes Escape.
  return key == Win32Key::kEnter ? VK_RETURN : VK_ESCAPE;
}

// The key's scan code in bits 16..23 of a key message's lParam, repeat
// count 1; `up` sets the previous-state and transition bits.
LPARAM KeyData(WPARAM key, bool up) {
  UINT scan = MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
  // Bits 0..15 hold a repeat count of 1; 0xC0000000 sets bit 30 (the key was down) and bit 31 (the
  // key is being released).
  LPARAM data = 1 | static_cast<LPARAM>(scan << 16);
  if (up) data |= static_cast<LPARAM>(0xC0000000u);
  return data;
}

// The toolkit that CloseWhenDue closes, shared by every pending CloseLater timer: the last call
// decides which toolkit is closed, and the first timer to fire clears it.
Win32Toolkit* gCloseLater = nullptr;

// Kills its own thread timer so it fires once, then posts the close-box command for the event loop
// to handle; a window already destroyed is skipped.
void CALLBACK CloseWhenDue(HWND, UINT, UINT_PTR event, DWORD) {
  KillTimer(nullptr, event);
  if (gCloseLater != nullptr && gCloseLater->impl().window != nullptr) {
    PostMessageW(gCloseLater->impl().window, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  gCloseLater = nullptr;
}

}  // namespace

void Win32Driver::Click(ControlId button) {
  if (HWND hwnd = ControlWindow(toolkit_, button)) {
    // Sent, so the button handles the click before Click returns; PostClick leaves it for the next
    // pump or for the loop.
    SendMessageW(hwnd, BM_CLICK, 0, 0);
  }
}

void Win32Driver::PostClick(ControlId button) {
  if (HWND hwnd = ControlWindow(toolkit_, button)) {
    PostMessageW(hwnd, BM_CLICK, 0, 0);
  }
}

void Win32Driver::SelectRow(ControlId list, int row) {
  HWND hwnd = ControlWindow(toolkit_, list);
  if (hwnd == nullptr) return;
  LVITEMW state = {};
  // With state left 0, the mask clears both selection and focus, and a wParam of -1 applies this
  // to every row.
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  // Every row loses the selection, then the picked one gets it.
  SendMessageW(hwnd, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
               reinterpret_cast<LPARAM>(&state));
  // Row -1 stops after the clearing, which leaves no row selected.
  if (row >= 0) {
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(hwnd, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&state));
  }
}

void Win32Driver::DoubleClickRow(ControlId list, int row) {
  HWND hwnd = ControlWindow(toolkit_, list);
  if (hwnd == nullptr) return;
  // Selects the row first, as the first press of a real double-click would.
  SelectRow(list, row);
  POINT at = RowPoint(hwnd, row);
  LPARAM where = MAKELPARAM(at.x, at.y);
  // Sent straight to the list at the row's centre (or below the rows for -1) and followed by the
  // button release; the pump then handles what the two messages left queued.
  SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, where);
  SendMessageW(hwnd, WM_LBUTTONUP, 0, where);
  toolkit_.PumpEvents();
}

void Win32Driver::Type(ControlId edit, std::string_view text) {
  HWND hwnd = ControlWindow(toolkit_, edit);
  if (hwnd == nullptr) return;
  SetFocus(hwnd);
  // Selecting all and then clearing empties the box, so the typed text replaces the old text
  // rather than adding to it.
  SendMessageW(hwnd, EM_SETSEL, 0, -1);
  SendMessageW(hwnd, WM_CLEAR, 0, 0);
  // Each UTF-16 unit of the converted text goes as one WM_CHAR, with lParam 1 as a repeat count of
  // one.
  for (wchar_t unit : WideFromGbk(text)) {
    SendMessageW(hwnd, WM_CHAR, unit, 1);
  }
  toolkit_.PumpEvents();
}

void Win32Driver::PressKey(ControlId control, Win32Key key) {
  Win32Toolkit::Impl& impl = toolkit_.impl();
  // The window's own id picks the top-level window, which keeps its focus; any other id is a
  // control, which gets the focus so that the keys reach it.
  HWND hwnd =
      control == impl.windowId ? impl.window : ControlWindow(toolkit_, control);
  if (hwnd == nullptr) return;
  if (hwnd != impl.window) SetFocus(hwnd);
  // As the keyboard delivers it: through the queue, so that the event
  // loop's own handling (its translation into a character) takes part.
  WPARAM vk = VirtualKey(key);
  PostMessageW(hwnd, WM_KEYDOWN, vk, KeyData(vk, false));
  PostMessageW(hwnd, WM_KEYUP, vk, KeyData(vk, true));
  // Handles the two posted key messages before returning.
  toolkit_.PumpEvents();
}

void Win32Driver::Close() {
  if (HWND hwnd = toolkit_.impl().window) {
    // Sent rather than posted, so the window handles the close-box command before Close returns;
    // CloseLater posts the same command later.
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
}

void Win32Driver::CloseLater(int milliseconds) {
  // Meant for ending a RunEventLoop that the caller is about to enter: a thread timer fires only
  // while messages are being dispatched.
  gCloseLater = &toolkit_;
  SetTimer(nullptr, 0, static_cast<UINT>(milliseconds), &CloseWhenDue);
}

void Win32Driver::RunFor(int milliseconds) {
  auto end = std::chrono::steady_clock::now() +
             std::chrono::milliseconds(milliseconds);
  // Pumps at least once, even for 0 ms, then sleeps until input arrives or the time runs out;
  // RunFor(50) with nothing queued pumps, waits about 50 ms, pumps again and returns.
  for (;;) {
    toolkit_.PumpEvents();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE,
                              static_cast<DWORD>(left.count()), QS_ALLINPUT);
  }
}

bool Win32Driver::WindowVisible() {
  HWND hwnd = toolkit_.impl().window;
  return hwnd != nullptr && IsWindowVisible(hwnd);
}

std::string Win32Driver::Caption() {
  HWND hwnd = toolkit_.impl().window;
  if (hwnd == nullptr) return {};
  // A title longer than 511 UTF-16 units comes back cut to that length.
  wchar_t text[512];
  int length = GetWindowTextW(hwnd, text, 512);
  return GbkFromWide(std::wstring_view(text, static_cast<size_t>(length)));
}

std::string Win32Driver::PartText(ControlId bar, int part) {
  HWND hwnd = ControlWindow(toolkit_, bar);
  if (hwnd == nullptr) return {};
  LRESULT info =
      SendMessageW(hwnd, SB_GETTEXTLENGTHW, static_cast<WPARAM>(part), 0);
  // The low word is the part's length in UTF-16 units; one more unit holds the terminator that
  // SB_GETTEXTW writes, and the resize then drops it.
  std::wstring text(static_cast<size_t>(LOWORD(info)) + 1, L'\0');
  SendMessageW(hwnd, SB_GETTEXTW, static_cast<WPARAM>(part),
               reinterpret_cast<LPARAM>(text.data()));
  text.resize(LOWORD(info));
  return GbkFromWide(text);
}

Rect Win32Driver::PartRect(ControlId bar, int part) {
  HWND hwnd = ControlWindow(toolkit_, bar);
  RECT r = {};
  // SB_GETRECT fails for a part the bar lacks, which gives the empty Rect.
  if (hwnd == nullptr ||
      !SendMessageW(hwnd, SB_GETRECT, static_cast<WPARAM>(part),
                    reinterpret_cast<LPARAM>(&r))) {
    return {};
  }
  return {Unscale(toolkit_, r.left), Unscale(toolkit_, r.top),
          Unscale(toolkit_, r.right - r.left),
          Unscale(toolkit_, r.bottom - r.top)};
}

std::string Win32Driver::ColumnTitle(ControlId list, int column) {
  HWND hwnd = ControlWindow(toolkit_, list);
  if (hwnd == nullptr) return {};
  wchar_t text[256] = {};
  LVCOLUMNW c = {};
  c.mask = LVCF_TEXT;
  c.pszText = text;
  c.cchTextMax = 256;
  // Fails for a column the list lacks; a title is cut to 255 units.
  if (!SendMessageW(hwnd, LVM_GETCOLUMNW, static_cast<WPARAM>(column),
                    reinterpret_cast<LPARAM>(&c))) {
    return {};
  }
  return GbkFromWide(text);
}

int Win32Driver::ColumnWidth(ControlId list, int column) {
  HWND hwnd = ControlWindow(toolkit_, list);
  if (hwnd == nullptr) return 0;
  return Unscale(
      toolkit_, static_cast<int>(SendMessageW(hwnd, LVM_GETCOLUMNWIDTH,
                                              static_cast<WPARAM>(column), 0)));
}

// The native bar's own position, which the contract keeps within the bar's range, as opposed to
// the stored value that ProgressPosition returns.
int Win32Driver::ShownProgress(ControlId bar) {
  HWND hwnd = ControlWindow(toolkit_, bar);
  return hwnd == nullptr
             ? 0
             : static_cast<int>(SendMessageW(hwnd, PBM_GETPOS, 0, 0));
}

bool Win32Driver::TimerRunning(ControlId timer) {
  Win32Toolkit::Impl& impl = toolkit_.impl();
  auto it = impl.controls.find(timer);
  // Reads the toolkit's record of the period rather than asking Windows, so any period above 0
  // counts as running.
  return it != impl.controls.end() && it->second.period > 0;
}

bool Win32Driver::ControlVisible(ControlId control) {
  HWND hwnd = ControlWindow(toolkit_, control);
  if (hwnd == nullptr || !IsWindowVisible(hwnd)) return false;
  Rect r = ControlRect(control);
  // A control counts as visible only when it is shown and lies wholly inside the client area: the
  // test box at 648,424, sized 48 by 24, fails on a client 640 wide because 648 + 48 > 640.
  return r.left >= 0 && r.top >= 0 && r.left + r.width <= ClientWidth() &&
         r.top + r.height <= ClientHeight();
}

Rect Win32Driver::ControlRect(ControlId control) {
  HWND hwnd = ControlWindow(toolkit_, control);
  if (hwnd == nullptr) return {};
  RECT r;
  GetWindowRect(hwnd, &r);
  // GetWindowRect gives screen coordinates; mapping the rect's two corners into the parent gives
  // client coordinates, as in a table's Rect.
  MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&r),
                  2);
  return {Unscale(toolkit_, r.left), Unscale(toolkit_, r.top),
          Unscale(toolkit_, r.right - r.left),
          Unscale(toolkit_, r.bottom - r.top)};
}

std::string Win32Driver::ClassName(ControlId control) {
  HWND hwnd = ControlWindow(toolkit_, control);
  if (hwnd == nullptr) return {};
  char name[256];
  int length = GetClassNameA(hwnd, name, 256);
  // GetClassNameA returns 0 on failure, which gives an empty name.
  return std::string(name, static_cast<size_t>(length > 0 ? length : 0));
}

int Win32Driver::ClientWidth() {
  RECT r = {};
  if (HWND hwnd = toolkit_.impl().window) GetClientRect(hwnd, &r);
  // Gives 0 when no window exists, because r stays zeroed; a client rect's left and top are 0, so
  // its right and bottom are the size.
  return Unscale(toolkit_, r.right);
}

int Win32Driver::ClientHeight() {
  RECT r = {};
  if (HWND hwnd = toolkit_.impl().window) GetClientRect(hwnd, &r);
  return Unscale(toolkit_, r.bottom);
}

unsigned Win32Driver::Dpi() { return toolkit_.impl().dpi; }

bool Win32Driver::SaveScreenshot(const std::string& path) {
  HWND hwnd = toolkit_.impl().window;
  if (hwnd == nullptr) return false;
  // Forces the frame, the client area and the children to paint now, and RunFor(50) lets pending
  // paint work finish before the screen is copied.
  RedrawWindow(hwnd, nullptr, nullptr,
               RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  RunFor(50);
  RECT r;
  GetWindowRect(hwnd, &r);
  int width = r.right - r.left;
  int height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return false;

  // What the screen shows where the window is.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up, as BMP files store it
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap =
      CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = bitmap != nullptr;
  if (ok) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    // GdiFlush completes batched drawing into the section before its bits are written out.
    GdiFlush();
    SelectObject(memory, old);
  }
  // Each 24-bit row is padded to a multiple of 4 bytes: a width of 646 needs 1938 bytes per row,
  // stored as 1940.
  size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  size_t imageSize = stride * static_cast<size_t>(height);
  if (ok) {
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;  // "BM"
    // The pixels follow the 14-byte file header and the 40-byte info header, at offset 54.
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + imageSize);
    FILE* out = std::fopen(path.c_str(), "wb");
    ok = out != nullptr;
    if (ok) {
      ok = std::fwrite(&file, sizeof file, 1, out) == 1 &&
           std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
           std::fwrite(bits, 1, imageSize, out) == imageSize;
      // A failed close also fails the save, since buffered data may not have reached the file.
      ok = std::fclose(out) == 0 && ok;
    }
  }
  // Released on every path past the size check, whether or not the capture or the write succeeded.
  if (bitmap != nullptr) DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

}  // namespace velk::platform
