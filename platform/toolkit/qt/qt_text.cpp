#include "platform/toolkit/qt/qt_text.h"

#include "platform/codepage/codepage.h"
#include "platform/codepage/strings.h"

namespace velk::platform {

// One conversion call each way: each 936 byte gives at most one UTF-16
// unit, so the string is sized before the call and cut after it. Pages of a
// megabyte cross here.
QString FromGbk(std::string_view text) {
  QString wide(static_cast<qsizetype>(text.size()), QChar());
  wide.truncate(static_cast<qsizetype>(
      ToWide(kCodePageAnsi, text, reinterpret_cast<char16_t*>(wide.data()))));
  return wide;
}

std::string ToGbk(const QString& text) {
  return FromWide(
      kCodePageAnsi,
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<size_t>(text.size())));
}

}  // namespace velk::platform
