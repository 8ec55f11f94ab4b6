// The code page service on Windows: the two calls are the system's own
// MultiByteToWideChar and WideCharToMultiByte. Code page 0 stands for the
// ANSI page of this program, which is 936 whatever page the machine runs
// with (1252 or 65001 would turn every Chinese text into question marks),
// so it is passed to Windows as 936.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/codepage/codepage.h"

namespace velk::platform {
namespace {

// The page Windows is asked for, or 0 for a page the service does not
// convert (as on Linux, only 65001, 936 and the ANSI page).
UINT WindowsPage(int codePage) {
  switch (codePage) {
    case kCodePageAnsi:
    case kCodePageGbk:
      return kCodePageGbk;
    case kCodePageUtf8:
      return CP_UTF8;
    default:
      return 0;
  }
}

}  // namespace

int MultiByteToWide(int codePage, unsigned flags, const char* input, int length,
                    char16_t* output, int capacity) {
  UINT page = WindowsPage(codePage);
  // The argument rules of the service's contract, which Wine does not
  // check as Windows does (it reads a length of -2 as -1).
  if (page == 0 || input == nullptr || length == 0 || length < -1 ||
      capacity < 0) {
    return 0;
  }
  // The service sizes with a null output whatever the capacity says;
  // Windows wants capacity 0 for that.
  if (output == nullptr) capacity = 0;
  return MultiByteToWideChar(page, flags, input, length,
                             reinterpret_cast<wchar_t*>(output), capacity);
}

int WideToMultiByte(int codePage, unsigned flags, const char16_t* input,
                    int length, char* output, int capacity) {
  UINT page = WindowsPage(codePage);
  if (page == 0 || input == nullptr || length == 0 || length < -1 ||
      capacity < 0) {
    return 0;
  }
  if (output == nullptr) capacity = 0;
  // No default character and no "was it used" flag: Windows writes its
  // best-fit character, or the page's default ("?" for 936).
  return WideCharToMultiByte(page, flags,
                             reinterpret_cast<const wchar_t*>(input), length,
                             output, capacity, nullptr, nullptr);
}

// Windows has no single call for it: the UTF-16 units of the input, as
// many as the caller's unit buffer would hold, then their 936 form. A
// 936 form is never longer than its UTF-8 input, so `length` bytes of
// output suffice.
int Utf8ToGbk(unsigned flags, const char* input, int length, int maxUnits,
              char* output) {
  if (input == nullptr || output == nullptr || length <= 0 || maxUnits < -1) {
    return 0;
  }
  if ((flags & ~kCompositeCheck) != 0 || maxUnits == 0) return 0;
  const int all = MultiByteToWide(kCodePageUtf8, 0, input, length, nullptr, 0);
  if (all <= 0) return 0;
  std::u16string units(static_cast<size_t>(all), u'\0');
  if (MultiByteToWide(kCodePageUtf8, 0, input, length, units.data(), all) !=
      all) {
    return 0;
  }
  const int kept = maxUnits == -1 ? all : std::min(all, maxUnits);
  return WideToMultiByte(kCodePageGbk, flags, units.data(), kept, output,
                         length);
}

}  // namespace velk::platform
