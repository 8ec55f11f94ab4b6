// The ANSI boundary of the automation service, kept apart so that a program
// that drives objects in UTF-16 only needs no code page service.
#include <string>
#include <string_view>

#include "platform/automation/automation.h"
#include "platform/codepage/codepage.h"
#include "platform/codepage/strings.h"

namespace velk::platform {

std::u16string AnsiToWide(std::string_view ansi) {
  return ToWide(kCodePageAnsi, ansi);
}

void WideToAnsi(std::u16string_view wide, std::string& ansi) {
  FromWide(kCodePageAnsi, wide, ansi);
}

std::string WideToAnsi(std::u16string_view wide) {
  return FromWide(kCodePageAnsi, wide);
}

}  // namespace velk::platform
