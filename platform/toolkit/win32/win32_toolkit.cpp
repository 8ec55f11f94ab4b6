#include "platform/toolkit/win32/win32_toolkit.h"

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/codepage/strings.h"
#include "platform/toolkit/win32/win32_internal.h"

namespace velk::platform {
namespace {

constexpr wchar_t kClassName[] = L"VelkSeedFinderWindow";
// A tool-window title bar with the caption and a close box; a frame that
// cannot be resized, no minimise or maximise box. The window keeps a
// taskbar button all the same, so the user finds it again.
constexpr DWORD kWindowStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_TOOLWINDOW | WS_EX_APPWINDOW;
// Every control clips its siblings, so that a later control (the progress
// bar over the status bar) is drawn above an earlier one.
constexpr DWORD kChildStyle = WS_CHILD | WS_CLIPSIBLINGS;
// PumpEvents goes on until no message is pending; the bound keeps a source
// that never rests from holding the pump for ever.
constexpr int kMaxPumpMessages = 100000;
// A cell or text longer than this reads back cut (a page's magnet link is a
// few hundred characters).
constexpr size_t kMaxCellUnits = size_t{1} << 20;
// Posted to the window with a list's id: the list draws again.
constexpr UINT kResumeRedraw = WM_APP + 1;

const wchar_t* AsWide(const std::wstring& text) { return text.c_str(); }

bool RegisterWindowClass(HINSTANCE instance) {
  static const bool registered = [instance] {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = 0;
    windowClass.lpfnWndProc = &Win32Toolkit::Impl::WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The dialog background.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    // The program's own icon when it has one (tests have none).
    windowClass.hIcon = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(kProgramIconResource), IMAGE_ICON,
                   0, 0, LR_DEFAULTSIZE | LR_SHARED));
    windowClass.hIconSm = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(kProgramIconResource), IMAGE_ICON,
                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                   LR_SHARED));
    if (windowClass.hIcon == nullptr) {
      windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    }
    return RegisterClassExW(&windowClass) != 0;
  }();
  return registered;
}

// The system's message font at `dpi`: the font Windows uses for dialog
// text, which shows Chinese on every language through font linking.
HFONT MessageFont(UINT dpi) {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics,
                                  &metrics, 0, dpi)) {
    return nullptr;
  }
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

void SetStatusParts(HWND bar, const std::vector<StatusPart>& parts,
                    const std::function<int(int)>& scale) {
  // The parts follow each other from the left edge; each is given by its
  // right edge.
  std::vector<int> edges;
  int right = 0;
  for (const StatusPart& part : parts) {
    right += part.width;
    edges.push_back(scale(right));
  }
  SendMessageW(bar, SB_SETPARTS, edges.size(),
               reinterpret_cast<LPARAM>(edges.data()));
}

void SetTextBoxText(HWND box, std::string_view text) {
  std::wstring wide = WideFromGbk(text);
  SETTEXTEX how = {ST_DEFAULT, 1200};  // UTF-16
  SendMessageW(box, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how),
               reinterpret_cast<LPARAM>(AsWide(wide)));
}

std::string TextBoxText(HWND box) {
  // Line ends come back as CR LF, as the box gives its text to any reader.
  GETTEXTLENGTHEX size = {GTL_NUMCHARS | GTL_PRECISE | GTL_USECRLF, 1200};
  LRESULT units =
      SendMessageW(box, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&size), 0);
  if (units <= 0) return {};
  std::wstring wide(static_cast<size_t>(units) + 1, L'\0');
  GETTEXTEX how = {};
  how.cb = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
  how.flags = GT_USECRLF;
  how.codepage = 1200;
  LRESULT copied =
      SendMessageW(box, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&how),
                   reinterpret_cast<LPARAM>(wide.data()));
  wide.resize(static_cast<size_t>(std::max<LRESULT>(copied, 0)));
  return GbkFromWide(wide);
}

std::string WindowText(HWND hwnd) {
  int units = GetWindowTextLengthW(hwnd);
  if (units <= 0) return {};
  std::wstring wide(static_cast<size_t>(units) + 1, L'\0');
  int copied = GetWindowTextW(hwnd, wide.data(), units + 1);
  wide.resize(static_cast<size_t>(std::max(copied, 0)));
  return GbkFromWide(wide);
}

HWND MakeControl(const ControlEntry& entry, HWND parent, HINSTANCE instance,
                 Win32Toolkit::Impl::Control& control) {
  DWORD visible = entry.hidden ? 0 : WS_VISIBLE;
  HMENU id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(entry.id));
  std::wstring text = WideFromGbk(entry.text);
  auto make = [&](DWORD exStyle, const wchar_t* className, DWORD style,
                  const wchar_t* windowText) {
    const Rect& r = entry.rect;
    return CreateWindowExW(exStyle, className, windowText,
                           kChildStyle | visible | style, r.left, r.top,
                           r.width, r.height, parent, id, instance, nullptr);
  };
  switch (entry.kind) {
    case ControlKind::kLabel:
      // One line of text, centred in the label's height beside the edit
      // box; "&" is shown, not taken as a keyboard mnemonic.
      return make(0, L"Static", SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE,
                  AsWide(text));
    case ControlKind::kEdit:
      return make(WS_EX_CLIENTEDGE, L"Edit",
                  WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, AsWide(text));
    case ControlKind::kButton:
      // An ordinary push button, never the default one.
      return make(0, L"Button", WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER,
                  AsWide(text));
    case ControlKind::kList: {
      HWND list = make(WS_EX_CLIENTEDGE, WC_LISTVIEWW,
                       WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL |
                           LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                       L"");
      if (list == nullptr) return nullptr;
      DWORD extended = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES;
      SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
      SendMessageW(list, LVM_SETBKCOLOR, 0, RGB(255, 255, 255));
      SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, RGB(255, 255, 255));
      SendMessageW(list, LVM_SETTEXTCOLOR, 0, RGB(0, 0, 0));
      int index = 0;
      for (const ListColumn& c : entry.columns) {
        std::wstring title = WideFromGbk(c.title);
        LVCOLUMNW column = {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.cx = c.width;
        column.pszText = title.data();
        column.iSubItem = index;
        SendMessageW(list, LVM_INSERTCOLUMNW, index,
                     reinterpret_cast<LPARAM>(&column));
        ++index;
      }
      return list;
    }
    case ControlKind::kStatusBar: {
      // Placed by the table, not along the parent's edge by itself.
      HWND bar = make(0, STATUSCLASSNAMEW,
                      CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER, L"");
      if (bar == nullptr) return nullptr;
      SetStatusParts(bar, entry.parts, [](int x) { return x; });
      for (size_t i = 0; i < entry.parts.size(); ++i) {
        std::wstring part = WideFromGbk(entry.parts[i].text);
        SendMessageW(bar, SB_SETTEXTW, i,
                     reinterpret_cast<LPARAM>(part.data()));
      }
      return bar;
    }
    case ControlKind::kProgressBar: {
      // Smooth fill and no border.
      HWND bar = make(0, PROGRESS_CLASSW, PBS_SMOOTH, L"");
      if (bar == nullptr) return nullptr;
      SendMessageW(bar, PBM_SETRANGE32, static_cast<WPARAM>(entry.rangeMin),
                   entry.rangeMax);
      SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(entry.rangeMin), 0);
      control.stored = StoredProgressPosition(entry.rangeMin);
      return bar;
    }
    case ControlKind::kTimer:
      return nullptr;
    case ControlKind::kTextBox: {
      // A rich edit box in plain-text mode that wraps lines (no horizontal
      // scrolling), keeps no undo and has no length limit of its own. A box
      // that is never shown keeps its text as it came (936) instead: laying
      // out a page of a megabyte costs the box more than the whole search
      // that fetched and matched it, and nobody sees the result. Its text
      // reads back the same either way.
      HWND box = make(WS_EX_CLIENTEDGE, MSFTEDIT_CLASS,
                      ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, L"");
      if (box == nullptr) return nullptr;
      SendMessageW(box, EM_SETTEXTMODE, TM_PLAINTEXT, 0);
      SendMessageW(box, EM_SETUNDOLIMIT, 0, 0);
      SendMessageW(box, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
      if (entry.hidden) {
        control.held = entry.text;
      } else if (!entry.text.empty()) {
        SetTextBoxText(box, entry.text);
      }
      return box;
    }
  }
  return nullptr;
}

}  // namespace

std::wstring WideFromGbk(std::string_view text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(
      ToWide(kCodePageGbk, text, reinterpret_cast<char16_t*>(wide.data())));
  return wide;
}

std::string GbkFromWide(std::wstring_view text) {
  return FromWide(
      kCodePageGbk,
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()),
                          text.size()));
}

// --- Impl ---

Win32Toolkit::Impl::Control* Win32Toolkit::Impl::Find(ControlId id,
                                                      ControlKind kind) {
  if (window == nullptr) return nullptr;
  auto it = controls.find(id);
  if (it == controls.end() || it->second.entry.kind != kind) return nullptr;
  return &it->second;
}

int Win32Toolkit::Impl::Scale(int length) const {
  return MulDiv(length, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

void Win32Toolkit::Impl::Layout(UINT newDpi) {
  dpi = newDpi == 0 ? USER_DEFAULT_SCREEN_DPI : newDpi;
  HFONT oldFont = font;
  font = MessageFont(dpi);
  for (auto& [id, c] : controls) {
    if (c.hwnd == nullptr) continue;
    const Rect& r = c.entry.rect;
    SetWindowPos(c.hwnd, nullptr, Scale(r.left), Scale(r.top), Scale(r.width),
                 Scale(r.height), SWP_NOZORDER | SWP_NOACTIVATE);
    if (font != nullptr) {
      SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    if (c.entry.kind == ControlKind::kList) {
      for (size_t i = 0; i < c.entry.columns.size(); ++i) {
        SendMessageW(c.hwnd, LVM_SETCOLUMNWIDTH, i,
                     Scale(c.entry.columns[i].width));
      }
    } else if (c.entry.kind == ControlKind::kStatusBar) {
      SetStatusParts(c.hwnd, c.entry.parts, [this](int x) { return Scale(x); });
    }
  }
  if (oldFont != nullptr) DeleteObject(oldFont);
}

void Win32Toolkit::Impl::HoldRedraw(Control& list) {
  if (list.redrawHeld) return;
  // Without this a list redraws itself (and its scroll bars) on every row
  // it is given, which makes a page of thousands of rows take a minute.
  SendMessageW(list.hwnd, WM_SETREDRAW, FALSE, 0);
  list.redrawHeld = true;
  PostMessageW(window, kResumeRedraw, static_cast<WPARAM>(list.entry.id), 0);
}

void Win32Toolkit::Impl::Dispatch(const MSG& message) {
  // Enter and Esc typed into an edit box have no meaning (and would only
  // make the box beep).
  if (message.message == WM_CHAR &&
      (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE ||
       message.wParam == L'\n')) {
    for (const auto& [id, c] : controls) {
      if (c.hwnd == message.hwnd && c.entry.kind == ControlKind::kEdit) return;
    }
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

LRESULT CALLBACK Win32Toolkit::Impl::WindowProc(HWND hwnd, UINT message,
                                                WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* impl = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (impl == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return impl->Handle(hwnd, message, wParam, lParam);
}

LRESULT Win32Toolkit::Impl::Handle(HWND hwnd, UINT message, WPARAM wParam,
                                   LPARAM lParam) {
  auto byWindow = [this](HWND child, ControlKind kind) -> Control* {
    for (auto& [id, c] : controls) {
      if (c.hwnd == child && c.entry.kind == kind) return &c;
    }
    return nullptr;
  };
  // A handler runs from a copy: it may pump, and so run other handlers.
  auto run = [](const Handler& handler) {
    if (!handler) return;
    Handler copy = handler;
    copy();
  };
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && lParam != 0) {
        if (Control* c = byWindow(reinterpret_cast<HWND>(lParam),
                                  ControlKind::kButton)) {
          run(c->entry.onClick);
          return 0;
        }
      }
      break;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      Control* c = byWindow(header->hwndFrom, ControlKind::kList);
      if (c == nullptr) break;
      // A double-click on a row or below them, or Enter on a selected row.
      if (header->code == static_cast<UINT>(NM_DBLCLK) ||
          (header->code == static_cast<UINT>(NM_RETURN) &&
           SendMessageW(c->hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                        LVNI_SELECTED) >= 0)) {
        run(c->entry.onDoubleClick);
        return 0;
      }
      break;
    }
    case WM_TIMER:
      for (auto& [id, c] : controls) {
        // A timer stopped with an elapse already due delivers nothing.
        if (c.entry.kind == ControlKind::kTimer && c.timerEvent == wParam) {
          if (c.period > 0) run(c.entry.onElapsed);
          return 0;
        }
      }
      break;
    case kResumeRedraw: {
      auto it = controls.find(static_cast<ControlId>(wParam));
      if (it != controls.end() && it->second.redrawHeld) {
        it->second.redrawHeld = false;
        SendMessageW(it->second.hwnd, WM_SETREDRAW, TRUE, 0);
        RedrawWindow(it->second.hwnd, nullptr, nullptr,
                     RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
      }
      return 0;
    }
    case WM_NCHITTEST: {
      // The window's own background moves the window like its title bar.
      LRESULT hit = DefWindowProcW(hwnd, message, wParam, lParam);
      return hit == HTCLIENT ? HTCAPTION : hit;
    }
    case WM_CLOSE:
      // The close box ends the event loop.
      DestroyWindow(hwnd);
      PostQuitMessage(0);
      return 0;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      Layout(HIWORD(wParam));
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left,
                   suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      window = nullptr;
      for (auto& [id, c] : controls) {
        c.hwnd = nullptr;
        c.period = 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// --- Win32Toolkit ---

Win32Toolkit::Win32Toolkit() : impl_(std::make_unique<Impl>()) {
  // The program's manifest asks for per-monitor DPI awareness; a program
  // without one (a test) gets it here, so the window is laid out the same.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  INITCOMMONCONTROLSEX classes = {};
  classes.dwSize = sizeof classes;
  classes.dwICC = ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES |
                  ICC_BAR_CLASSES | ICC_PROGRESS_CLASS;
  InitCommonControlsEx(&classes);
  // The rich edit box's class lives in its own system library, loaded once
  // and kept for the process.
  static const HMODULE richEdit = LoadLibraryW(L"Msftedit.dll");
  (void)richEdit;
}

Win32Toolkit::~Win32Toolkit() {
  if (impl_->window != nullptr) DestroyWindow(impl_->window);
  // A quit that the closed window left for a loop that never ran belongs to
  // this window: it must not end the next window's loop.
  MSG message;
  while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  if (impl_->font != nullptr) DeleteObject(impl_->font);
}

bool Win32Toolkit::CreateMainWindow(const WindowTable& table) {
  Impl& m = *impl_;
  if (m.created || !ControlIdsAreUnique(table)) return false;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!RegisterWindowClass(instance)) return false;
  std::wstring caption = WideFromGbk(table.caption);
  HWND hwnd =
      CreateWindowExW(kWindowExStyle, kClassName, AsWide(caption), kWindowStyle,
                      CW_USEDEFAULT, CW_USEDEFAULT, table.outerWidth,
                      table.outerHeight, nullptr, nullptr, instance, &m);
  if (hwnd == nullptr) return false;
  m.window = hwnd;
  m.windowId = table.id;
  m.clientWidth = table.clientWidth;
  m.clientHeight = table.clientHeight;
  m.dpi = GetDpiForWindow(hwnd);

  UINT_PTR nextTimer = 1;
  bool complete = true;
  std::vector<HWND> order;
  for (const ControlEntry& entry : table.controls) {
    Impl::Control control;
    control.entry = entry;
    control.hwnd = MakeControl(entry, hwnd, instance, control);
    if (entry.kind == ControlKind::kTimer) {
      control.timerEvent = nextTimer++;
    } else if (control.hwnd == nullptr) {
      complete = false;
    } else {
      order.push_back(control.hwnd);
    }
    m.controls.emplace(entry.id, std::move(control));
  }
  if (!complete) {
    // A control class the system lacks: no half-made window.
    DestroyWindow(hwnd);
    m.controls.clear();
    return false;
  }
  m.created = true;
  // Later controls lie above earlier ones, in the order of the table.
  for (HWND child : order) {
    SetWindowPos(child, HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  m.Layout(m.dpi);

  // The outer size is the client size at this DPI with the frame Windows
  // draws around it; centred on the work area of the window's monitor.
  RECT outer = {0, 0, m.Scale(table.clientWidth), m.Scale(table.clientHeight)};
  AdjustWindowRectExForDpi(&outer, kWindowStyle, FALSE, kWindowExStyle, m.dpi);
  int width = outer.right - outer.left;
  int height = outer.bottom - outer.top;
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  SetWindowPos(hwnd, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);

  if (table.onCreated) table.onCreated();
  if (m.window == nullptr) return true;  // closed by its own creation handler
  ShowWindow(hwnd, SW_SHOWNORMAL);
  UpdateWindow(hwnd);
  for (const ControlEntry& entry : table.controls) {
    if (entry.kind == ControlKind::kEdit) {
      SetFocus(m.controls[entry.id].hwnd);
      break;
    }
  }
  return true;
}

int Win32Toolkit::RunEventLoop() {
  if (impl_->window == nullptr) return 0;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) impl_->Dispatch(message);
  return 0;
}

void Win32Toolkit::SetCaption(ControlId window, std::string_view text) {
  if (impl_->window != nullptr && window == impl_->windowId) {
    SetWindowTextW(impl_->window, AsWide(WideFromGbk(text)));
  }
}

void Win32Toolkit::SetPartText(ControlId bar, int part, std::string_view text) {
  Impl::Control* c = impl_->Find(bar, ControlKind::kStatusBar);
  if (c == nullptr || part < 0 ||
      part >= static_cast<int>(c->entry.parts.size())) {
    return;
  }
  std::wstring wide = WideFromGbk(text);
  SendMessageW(c->hwnd, SB_SETTEXTW, static_cast<WPARAM>(part),
               reinterpret_cast<LPARAM>(wide.data()));
}

std::string Win32Toolkit::ControlText(ControlId control) {
  if (Impl::Control* c = impl_->Find(control, ControlKind::kEdit)) {
    return WindowText(c->hwnd);
  }
  if (Impl::Control* c = impl_->Find(control, ControlKind::kTextBox)) {
    return c->entry.hidden ? c->held : TextBoxText(c->hwnd);
  }
  return {};
}

void Win32Toolkit::SetControlText(ControlId control, std::string_view text) {
  if (Impl::Control* c = impl_->Find(control, ControlKind::kEdit)) {
    SetWindowTextW(c->hwnd, AsWide(WideFromGbk(text)));
  }
  if (Impl::Control* c = impl_->Find(control, ControlKind::kTextBox)) {
    if (c->entry.hidden) {
      c->held = text;
    } else {
      SetTextBoxText(c->hwnd, text);
    }
  }
}

void Win32Toolkit::ClearRows(ControlId list) {
  if (Impl::Control* c = impl_->Find(list, ControlKind::kList)) {
    impl_->HoldRedraw(*c);
    SendMessageW(c->hwnd, LVM_DELETEALLITEMS, 0, 0);
  }
}

int Win32Toolkit::RowCount(ControlId list) {
  Impl::Control* c = impl_->Find(list, ControlKind::kList);
  if (c == nullptr) return 0;
  return static_cast<int>(SendMessageW(c->hwnd, LVM_GETITEMCOUNT, 0, 0));
}

int Win32Toolkit::AppendRow(ControlId list) {
  Impl::Control* c = impl_->Find(list, ControlKind::kList);
  if (c == nullptr) return -1;
  impl_->HoldRedraw(*c);
  wchar_t empty[] = L"";
  LVITEMW item = {};
  item.mask = LVIF_TEXT;
  item.iItem = static_cast<int>(SendMessageW(c->hwnd, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = empty;
  return static_cast<int>(SendMessageW(c->hwnd, LVM_INSERTITEMW, 0,
                                       reinterpret_cast<LPARAM>(&item)));
}

namespace {

bool CellExists(HWND list, const Win32Toolkit::Impl::Control& c, int row,
                int column) {
  return row >= 0 &&
         row < static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) &&
         column >= 0 && column < static_cast<int>(c.entry.columns.size());
}

}  // namespace

void Win32Toolkit::SetCellText(ControlId list, int row, int column,
                               std::string_view text) {
  Impl::Control* c = impl_->Find(list, ControlKind::kList);
  if (c == nullptr || !CellExists(c->hwnd, *c, row, column)) return;
  std::wstring wide = WideFromGbk(text);
  LVITEMW item = {};
  item.iSubItem = column;
  item.pszText = wide.data();
  SendMessageW(c->hwnd, LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
               reinterpret_cast<LPARAM>(&item));
}

std::string Win32Toolkit::CellText(ControlId list, int row, int column) {
  Impl::Control* c = impl_->Find(list, ControlKind::kList);
  if (c == nullptr || !CellExists(c->hwnd, *c, row, column)) return {};
  // The list copies at most the room it is given: grow until the text fits
  // with room to spare.
  std::wstring wide(256, L'\0');
  for (;;) {
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = wide.data();
    item.cchTextMax = static_cast<int>(wide.size());
    auto copied = static_cast<size_t>(
        SendMessageW(c->hwnd, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&item)));
    if (copied + 1 < wide.size() || wide.size() >= kMaxCellUnits) {
      wide.resize(std::min(copied, wide.size()));
      break;
    }
    wide.assign(wide.size() * 2, L'\0');
  }
  return GbkFromWide(wide);
}

int Win32Toolkit::SelectedRow(ControlId list) {
  Impl::Control* c = impl_->Find(list, ControlKind::kList);
  if (c == nullptr) return -1;
  return static_cast<int>(SendMessageW(c->hwnd, LVM_GETNEXTITEM,
                                       static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void Win32Toolkit::SetProgressPosition(ControlId bar, int position) {
  Impl::Control* c = impl_->Find(bar, ControlKind::kProgressBar);
  if (c == nullptr) return;
  // The control clamps to its range by itself; the stored position is kept
  // here, beyond the range too.
  c->stored = StoredProgressPosition(position);
  int shown = std::clamp(c->stored, c->entry.rangeMin, c->entry.rangeMax);
  SendMessageW(c->hwnd, PBM_SETPOS, static_cast<WPARAM>(shown), 0);
}

int Win32Toolkit::ProgressPosition(ControlId bar) {
  Impl::Control* c = impl_->Find(bar, ControlKind::kProgressBar);
  return c == nullptr ? 0 : c->stored;
}

void Win32Toolkit::SetTimerPeriod(ControlId timer, int milliseconds) {
  Impl::Control* c = impl_->Find(timer, ControlKind::kTimer);
  if (c == nullptr) return;
  if (milliseconds > 0) {
    SetTimer(impl_->window, c->timerEvent, static_cast<UINT>(milliseconds),
             nullptr);
    c->period = milliseconds;
  } else {
    KillTimer(impl_->window, c->timerEvent);
    c->period = 0;
  }
}

void Win32Toolkit::PumpEvents() {
  MSG message;
  for (int handled = 0; handled < kMaxPumpMessages &&
                        PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
       ++handled) {
    if (message.message == WM_QUIT) {
      // Taking it off the queue would end no loop: put it back for the
      // event loop.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    impl_->Dispatch(message);
  }
}

}  // namespace velk::platform
