// The Windows shell service against a stub program registered, for the
// current user, as the handler of a few link schemes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/shell.h"
#include "platform/testing/host.h"

namespace velk::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// The folder of this test program, where the stub handler is built too.
std::wstring OwnFolder() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring own(path, length);
  return own.substr(0, own.find_last_of(L"\\/") + 1);
}

std::string Narrow(const std::wstring& wide) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0,
                                  nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out.data(), bytes, nullptr,
                      nullptr);
  out.resize(out.size() - 1);
  return out;
}

// Registers the stub as the "open" command of each scheme for the current
// user (HKEY_CURRENT_USER\Software\Classes), and removes the keys again.
// Wine does not merge the user's classes into HKEY_CLASSES_ROOT, so there
// the stub is registered in HKEY_CLASSES_ROOT itself.
class StubHandler {
 public:
  explicit StubHandler(std::vector<std::wstring> schemes)
      : schemes_(std::move(schemes)) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    record_ = std::wstring(folder) + L"velk_shell_record_" +
              std::to_wstring(GetCurrentProcessId()) + L".txt";
    DeleteFileW(record_.c_str());
    SetEnvironmentVariableW(L"VELK_SHELL_RECORD", record_.c_str());
    std::wstring command = L"\"" + StubPath() + L"\" \"%1\"";
    for (const std::wstring& scheme : schemes_) {
      std::wstring key = ClassesKey() + scheme;
      SetValue(key, L"", L"URL:" + scheme);
      SetValue(key, L"URL Protocol", L"");
      SetValue(key + L"\\shell\\open\\command", L"", command);
    }
  }
  ~StubHandler() {
    for (const std::wstring& scheme : schemes_) {
      RegDeleteTreeW(ClassesRoot(), (ClassesKey() + scheme).c_str());
    }
    DeleteFileW(record_.c_str());
  }
  StubHandler(const StubHandler&) = delete;
  StubHandler& operator=(const StubHandler&) = delete;

  static std::wstring StubPath() {
    return OwnFolder() + L"shell_stub_handler.exe";
  }

  // Every line recorded so far.
  std::vector<std::string> Lines() const {
    std::ifstream file(record_.c_str(), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }
  // Waits up to `milliseconds` for `count` lines, then gives them all.
  std::vector<std::string> WaitForLines(size_t count, int milliseconds) const {
    auto end = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(milliseconds);
    while (Lines().size() < count && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Lines();
  }

 private:
  static HKEY ClassesRoot() {
    return RunningUnderWine() ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER;
  }
  static std::wstring ClassesKey() {
    return RunningUnderWine() ? L"" : L"Software\\Classes\\";
  }
  static void SetValue(const std::wstring& key, const wchar_t* name,
                       const std::wstring& value) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(ClassesRoot(), key.c_str(), 0, nullptr, 0,
                              KEY_WRITE, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(handle, name, 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
  }

  std::vector<std::wstring> schemes_;
  std::wstring record_;
};

TEST(OpenWithShellTest, HandsTheLinkToItsHandlerConvertedFrom936) {
  StubHandler stub({L"magnet", L"thunder"});
  OpenWithShell("magnet:?xt=urn:btih:1&dn=\xD6\xD0\xCE\xC4");  // 中文
  OpenWithShell("THUNDER://QUFodHRwOi8v");
  EXPECT_THAT(
      stub.WaitForLines(2, 10000),
      UnorderedElementsAre("magnet:?xt=urn:btih:1&dn=\xE4\xB8\xAD\xE6\x96\x87",
                           "THUNDER://QUFodHRwOi8v"));
}

TEST(OpenWithShellTest, PathsAndOtherSchemesStartNothing) {
  // The stub is registered for a scheme outside the allow-list too, so a
  // refusal below is the service's and not a missing handler.
  StubHandler stub({L"magnet", L"velktest"});
  const std::string program = Narrow(StubHandler::StubPath());
  for (const std::string& text : {
           program,                                // C:\...\stub.exe (Z: here)
           std::string("shell_stub_handler.exe"),  // a relative name
           "file:///" + program,
           std::string("velktest:run"),  // a registered scheme
           std::string("\\\\127.0.0.1\\share\\setup.exe"),
           std::string("javascript:alert(1)"),
           std::string(""),
       }) {
    SCOPED_TRACE(text);
    OpenWithShell(text);
  }
  // A link afterwards shows that the stub works and that it is the only
  // call.
  OpenWithShell("magnet:?xt=1");
  stub.WaitForLines(1, 10000);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_THAT(stub.Lines(), ElementsAre("magnet:?xt=1"));
}

}  // namespace
}  // namespace velk::platform
