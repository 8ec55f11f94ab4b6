// For tests: reads and drives the program's window from another process,
// the way an assistive tool does, and prints what it finds as UTF-8.
//
//   velk_window_reader [--timeout-ms N] COMMAND...
//
// The window is the top-level window that holds an edit box, a list view
// and a status bar. The commands run in order; each prints one line, a JSON
// object with the window's state after it:
//
//   wait          waits until the window exists (and prints its state)
//   state         prints the state
//   search CODE   types CODE into the edit box, clicks the button and waits
//                 until the search has ended; its state has "searchMs", the
//                 time from the click to the end
//   dblclick ROW  double-clicks row ROW of the list (0-based; -1: the empty
//                 area below the rows) and waits until the click has been
//                 handled
//   close         closes the window and waits until it is gone
//   sleep MS      waits MS milliseconds (prints nothing)
//   shell-open T  hands T to the shell's "open" verb itself, as a control
//                 for what the shell does with it (prints nothing)
//
// The state: {"caption", "acp" (this process's ANSI code page), "edit",
// "status" (the status bar's parts), "progress" (the progress bar's
// position), "columns", "rows" (the cells of every row), "selected" (the
// selected row or -1), "pageBufferVisible"}.
//
// Texts of the common controls are read through memory lent in the
// program's own process (VirtualAllocEx, ReadProcessMemory): their messages
// carry pointers, which the system does not carry across processes.
// Mouse clicks are posted to the list as the mouse would send them. Every
// wait is bounded by the time-out (default 30 s); a failure prints a
// message and ends the program with exit code 1.
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <fcntl.h>
#include <io.h>
#include <objbase.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int timeoutMs = 30000;

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "velk_window_reader: %s\n", message.c_str());
  std::exit(1);
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(),
                                  static_cast<int>(wide.size()), nullptr, 0,
                                  nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                      out.data(), bytes, nullptr, nullptr);
  return out;
}

std::string Json(const std::wstring& text) {
  std::string out = "\"";
  for (char c : Utf8(text)) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256];
  int length = GetClassNameW(window, name, 256);
  return std::wstring(name, length > 0 ? static_cast<size_t>(length) : 0);
}

// A message to a window of the program, bounded: a program that does not
// answer in time fails the command.
LRESULT Send(HWND window, UINT message, WPARAM w, LPARAM l,
             int milliseconds = 5000) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, w, l, SMTO_NORMAL,
                           static_cast<UINT>(milliseconds), &result)) {
    Fail("the window did not answer message " + std::to_string(message));
  }
  return static_cast<LRESULT>(result);
}

struct Window {
  HWND main = nullptr;
  HWND edit = nullptr;
  HWND button = nullptr;
  HWND list = nullptr;
  HWND status = nullptr;
  HWND progress = nullptr;
  HWND pageBuffer = nullptr;
};

BOOL CALLBACK CollectChild(HWND child, LPARAM data) {
  auto* window = reinterpret_cast<Window*>(data);
  std::wstring kind = ClassOf(child);
  for (auto& c : kind) c = static_cast<wchar_t>(towlower(c));
  if (kind == L"edit" && window->edit == nullptr) window->edit = child;
  if (kind == L"button" && window->button == nullptr) window->button = child;
  if (kind == L"syslistview32") window->list = child;
  if (kind == L"msctls_statusbar32") window->status = child;
  if (kind == L"msctls_progress32") window->progress = child;
  if (kind.rfind(L"richedit", 0) == 0) window->pageBuffer = child;
  return TRUE;
}

BOOL CALLBACK FindMain(HWND top, LPARAM data) {
  Window candidate;
  candidate.main = top;
  EnumChildWindows(top, CollectChild, reinterpret_cast<LPARAM>(&candidate));
  if (candidate.edit && candidate.list && candidate.status) {
    *reinterpret_cast<Window*>(data) = candidate;
    return FALSE;
  }
  return TRUE;
}

Window FindWindowBounded() {
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    Window window;
    EnumWindows(FindMain, reinterpret_cast<LPARAM>(&window));
    if (window.main != nullptr && IsWindowVisible(window.main)) return window;
    if (Clock::now() > end)
      Fail("no window with an edit box, list and status bar");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Memory lent in the program's process for the messages that carry
// pointers: a block for the message's structure and one for its text.
class Remote {
  static constexpr size_t kSize = 4096 + 2 * 65536;

 public:
  explicit Remote(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ |
                               PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
                           FALSE, pid);
    if (process_ == nullptr) Fail("cannot open the program's process");
    block_ = static_cast<char*>(VirtualAllocEx(
        process_, nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (block_ == nullptr) Fail("cannot lend memory in the program's process");
  }
  ~Remote() {
    VirtualFreeEx(process_, block_, 0, MEM_RELEASE);
    CloseHandle(process_);
  }
  Remote(const Remote&) = delete;
  Remote& operator=(const Remote&) = delete;

  // The structure's place and the text's place in the program's process.
  void* Struct() const { return block_; }
  wchar_t* Text() const { return reinterpret_cast<wchar_t*>(block_ + 4096); }
  static constexpr int kTextChars = (kSize - 4096) / 2 - 1;

  void Write(const void* data, size_t size) {
    SIZE_T written = 0;
    if (!WriteProcessMemory(process_, block_, data, size, &written) ||
        written != size) {
      Fail("cannot write into the program's process");
    }
  }
  void ReadStruct(void* data, size_t size) const {
    SIZE_T read = 0;
    if (!ReadProcessMemory(process_, block_, data, size, &read) ||
        read != size) {
      Fail("cannot read from the program's process");
    }
  }
  std::wstring ReadText(size_t chars) const {
    if (chars > static_cast<size_t>(kTextChars)) chars = kTextChars;
    std::wstring text(chars, L'\0');
    SIZE_T read = 0;
    if (chars > 0 && !ReadProcessMemory(process_, Text(), text.data(),
                                        chars * sizeof(wchar_t), &read)) {
      Fail("cannot read a text from the program's process");
    }
    return text;
  }
  // Clears the text block, so a message that writes nothing reads empty.
  void ClearText() {
    wchar_t zero = 0;
    WriteProcessMemory(process_, Text(), &zero, sizeof zero, nullptr);
  }

 private:
  HANDLE process_ = nullptr;
  char* block_ = nullptr;
};

std::wstring WindowText(HWND window) {
  // WM_GETTEXT is carried across processes by the system itself.
  auto length = static_cast<size_t>(Send(window, WM_GETTEXTLENGTH, 0, 0));
  std::wstring text(length + 1, L'\0');
  auto copied = static_cast<size_t>(Send(
      window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data())));
  text.resize(copied);
  return text;
}

std::wstring CellText(Remote& remote, HWND list, int row, int column) {
  LVITEMW item = {};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = column;
  item.pszText = remote.Text();
  item.cchTextMax = Remote::kTextChars;
  remote.Write(&item, sizeof item);
  remote.ClearText();
  auto chars = Send(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                    reinterpret_cast<LPARAM>(remote.Struct()));
  return remote.ReadText(static_cast<size_t>(chars));
}

std::vector<std::wstring> Columns(Remote& remote, HWND list) {
  auto header = reinterpret_cast<HWND>(Send(list, LVM_GETHEADER, 0, 0));
  int count =
      header ? static_cast<int>(Send(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
  std::vector<std::wstring> titles;
  for (int i = 0; i < count; ++i) {
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT;
    column.pszText = remote.Text();
    column.cchTextMax = Remote::kTextChars;
    remote.Write(&column, sizeof column);
    remote.ClearText();
    Send(list, LVM_GETCOLUMNW, static_cast<WPARAM>(i),
         reinterpret_cast<LPARAM>(remote.Struct()));
    std::wstring text = remote.ReadText(Remote::kTextChars);
    text.resize(wcsnlen(text.c_str(), text.size()));
    titles.push_back(text);
  }
  return titles;
}

std::vector<std::wstring> StatusParts(Remote& remote, HWND status) {
  int count = static_cast<int>(Send(status, SB_GETPARTS, 256,
                                    reinterpret_cast<LPARAM>(remote.Struct())));
  std::vector<std::wstring> parts;
  for (int i = 0; i < count; ++i) {
    auto length =
        LOWORD(Send(status, SB_GETTEXTLENGTHW, static_cast<WPARAM>(i), 0));
    remote.ClearText();
    Send(status, SB_GETTEXTW, static_cast<WPARAM>(i),
         reinterpret_cast<LPARAM>(remote.Text()));
    parts.push_back(remote.ReadText(length));
  }
  return parts;
}

int SelectedRow(HWND list) {
  return static_cast<int>(
      Send(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// The state as one JSON object; `extra` holds further members, each
// preceded by a comma.
std::string State(const Window& window, const std::string& extra = {}) {
  Remote remote(window.list);
  std::string out = "{\"caption\":" + Json(WindowText(window.main)) + extra;
  out += ",\"acp\":" + std::to_string(GetACP());
  out += ",\"edit\":" + Json(WindowText(window.edit));
  out += ",\"status\":[";
  std::vector<std::wstring> parts = StatusParts(remote, window.status);
  for (size_t i = 0; i < parts.size(); ++i) {
    out += (i ? "," : "") + Json(parts[i]);
  }
  out += "],\"progress\":";
  out += window.progress
             ? std::to_string(Send(window.progress, PBM_GETPOS, 0, 0))
             : "null";
  out += ",\"columns\":[";
  std::vector<std::wstring> columns = Columns(remote, window.list);
  for (size_t i = 0; i < columns.size(); ++i) {
    out += (i ? "," : "") + Json(columns[i]);
  }
  out += "],\"rows\":[";
  int rows = static_cast<int>(Send(window.list, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < rows; ++row) {
    out += row ? ",[" : "[";
    for (size_t column = 0; column < columns.size(); ++column) {
      out += (column ? "," : "") +
             Json(CellText(remote, window.list, row, static_cast<int>(column)));
    }
    out += "]";
  }
  out += "],\"selected\":" + std::to_string(SelectedRow(window.list));
  out += ",\"pageBufferVisible\":";
  out += window.pageBuffer && IsWindowVisible(window.pageBuffer) ? "true"
                                                                 : "false";
  return out + "}";
}

std::wstring Wide(const char* utf8) {
  int chars = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(chars > 0 ? chars : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), chars);
  out.resize(out.size() - 1);
  return out;
}

// The status part that tells the search's state.
std::wstring SearchState(const Window& window) {
  Remote remote(window.list);
  std::vector<std::wstring> parts = StatusParts(remote, window.status);
  return parts.size() > 1 ? parts[1] : std::wstring();
}

// Returns the search's time in milliseconds, from the click to its end.
long long Search(const Window& window, const std::wstring& code) {
  if (window.button == nullptr) Fail("the window has no button");
  Send(window.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(code.c_str()));
  if (WindowText(window.edit) != code)
    Fail("the edit box did not take the code");
  // The click runs the whole search inside the button's handling of it,
  // so the message returns when the search has ended.
  auto start = Clock::now();
  Send(window.button, BM_CLICK, 0, 0, timeoutMs);
  // "状态:搜索中", the state while a search runs.
  const std::wstring searching = L"\u72b6\u6001:\u641c\u7d22\u4e2d";
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (SearchState(window) == searching) {
    if (Clock::now() > end) Fail("the search did not end in time");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                               start)
      .count();
}

void DoubleClick(const Window& window, int row) {
  Remote remote(window.list);
  int rows = static_cast<int>(Send(window.list, LVM_GETITEMCOUNT, 0, 0));
  if (row >= rows) Fail("no row " + std::to_string(row));
  RECT client;
  GetClientRect(window.list, &client);
  POINT point;
  if (row >= 0) {
    Send(window.list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    RECT bounds = {};
    bounds.left = LVIR_BOUNDS;
    remote.Write(&bounds, sizeof bounds);
    if (!Send(window.list, LVM_GETITEMRECT, static_cast<WPARAM>(row),
              reinterpret_cast<LPARAM>(remote.Struct()))) {
      Fail("no place for row " + std::to_string(row));
    }
    remote.ReadStruct(&bounds, sizeof bounds);
    point = {bounds.left + 20, (bounds.top + bounds.bottom) / 2};
  } else {
    // Below the last row, or below the column header of an empty list.
    int below = 0;
    if (rows > 0) {
      RECT last = {};
      last.left = LVIR_BOUNDS;
      remote.Write(&last, sizeof last);
      Send(window.list, LVM_GETITEMRECT, static_cast<WPARAM>(rows - 1),
           reinterpret_cast<LPARAM>(remote.Struct()));
      remote.ReadStruct(&last, sizeof last);
      below = last.bottom;
    } else {
      RECT header = {};
      GetWindowRect(
          reinterpret_cast<HWND>(Send(window.list, LVM_GETHEADER, 0, 0)),
          &header);
      below = header.bottom - header.top;
    }
    point = {20, below + 20};
    if (point.y >= client.bottom) Fail("no empty area below the rows");
  }
  LPARAM at = MAKELPARAM(point.x, point.y);
  PostMessageW(window.list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(window.list, WM_LBUTTONUP, 0, at);
  PostMessageW(window.list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  PostMessageW(window.list, WM_LBUTTONUP, 0, at);
  // The click selects the row (or, below the rows, no row); the double
  // click is handled in the same go, after it.
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (SelectedRow(window.list) != row) {
    if (Clock::now() > end)
      Fail("the click did not select row " + std::to_string(row));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The double click follows the click in the program's queue; waiting a
  // little and then for the program to answer lets it be handled (the
  // test waits for its effect, bounded, all the same).
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Send(window.main, WM_NULL, 0, 0, timeoutMs);
}

void Close(const Window& window) {
  PostMessageW(window.main, WM_CLOSE, 0, 0);
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (IsWindow(window.main)) {
    if (Clock::now() > end) Fail("the window did not close");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

int main() {
  _setmode(_fileno(stdout), _O_BINARY);
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8(arguments[i]));
  LocalFree(arguments);

  size_t i = 0;
  if (i + 1 < args.size() && args[i] == "--timeout-ms") {
    timeoutMs = std::atoi(args[i + 1].c_str());
    i += 2;
  }
  if (i >= args.size())
    Fail("usage: velk_window_reader [--timeout-ms N] COMMAND...");
  Window window;
  for (; i < args.size(); ++i) {
    const std::string& command = args[i];
    if (command == "sleep" && i + 1 < args.size()) {
      std::this_thread::sleep_for(
          std::chrono::milliseconds(std::atoi(args[++i].c_str())));
      continue;
    }
    if (command == "shell-open" && i + 1 < args.size()) {
      std::wstring text = Wide(args[++i].c_str());
      // As the shell asks of every program that opens links.
      CoInitializeEx(nullptr,
                     COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
      ShellExecuteW(nullptr, L"open", text.c_str(), nullptr, nullptr,
                    SW_SHOWNORMAL);
      continue;
    }
    if (window.main == nullptr || !IsWindow(window.main)) {
      window = FindWindowBounded();
    }
    if (command == "wait" || command == "state") {
    } else if (command == "search" && i + 1 < args.size()) {
      long long ms = Search(window, Wide(args[++i].c_str()));
      std::printf("%s\n",
                  State(window, ",\"searchMs\":" + std::to_string(ms)).c_str());
      std::fflush(stdout);
      continue;
    } else if (command == "dblclick" && i + 1 < args.size()) {
      DoubleClick(window, std::atoi(args[++i].c_str()));
    } else if (command == "close") {
      Close(window);
      std::printf("{\"closed\":true}\n");
      std::fflush(stdout);
      continue;
    } else {
      Fail("unknown command: " + command);
    }
    std::printf("%s\n", State(window).c_str());
    std::fflush(stdout);
  }
  return 0;
}
