// For the Windows shell tests: a program registered as the handler of a
// link scheme. It appends its first argument, as UTF-8, and a line feed to
// the file that VELK_SHELL_RECORD names, instead of opening anything;
// started with no argument, it records "(started)".
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <string>

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  wchar_t record[MAX_PATH];
  if (arguments == nullptr ||
      GetEnvironmentVariableW(L"VELK_SHELL_RECORD", record, MAX_PATH) == 0) {
    return 1;
  }
  const wchar_t* argument = count >= 2 ? arguments[1] : L"(started)";
  int bytes = WideCharToMultiByte(CP_UTF8, 0, argument, -1, nullptr, 0, nullptr,
                                  nullptr);
  std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, argument, -1, utf8.data(), bytes, nullptr,
                      nullptr);
  utf8.resize(utf8.size() - 1);
  FILE* file = _wfopen(record, L"ab");
  if (file == nullptr) return 1;
  std::fprintf(file, "%s\n", utf8.c_str());
  std::fclose(file);
  LocalFree(arguments);
  return 0;
}
