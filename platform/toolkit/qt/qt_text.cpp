#include "platform/toolkit/qt/qt_text.h"

#include <algorithm>

#include "platform/codepage/codepage.h"

namespace velk::platform {

// Each 936 character (one byte or two) gives one UTF-16 unit, and each unit
// at most two bytes, so one call into a buffer of that size converts a text
// whole; the sizing call is made only should that ever fall short. Pages
// of a megabyte cross here, so the second pass matters.
QString FromGbk(std::string_view text) {
  if (text.empty()) return {};
  int length = static_cast<int>(text.size());
  QString wide(length, QChar());
  int written =
      MultiByteToWide(kCodePageAnsi, 0, text.data(), length,
                      reinterpret_cast<char16_t*>(wide.data()), length);
  if (written <= 0) {
    int units =
        MultiByteToWide(kCodePageAnsi, 0, text.data(), length, nullptr, 0);
    if (units <= 0) return {};
    wide.resize(units);
    written = MultiByteToWide(kCodePageAnsi, 0, text.data(), length,
                              reinterpret_cast<char16_t*>(wide.data()), units);
  }
  wide.truncate(std::max(written, 0));
  return wide;
}

std::string ToGbk(const QString& text) {
  if (text.isEmpty()) return {};
  const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
  int length = static_cast<int>(text.size());
  std::string out(static_cast<size_t>(length) * 2, '\0');
  int written =
      WideToMultiByte(kCodePageAnsi, 0, units, length, out.data(), length * 2);
  if (written <= 0) {
    int bytes = WideToMultiByte(kCodePageAnsi, 0, units, length, nullptr, 0);
    if (bytes <= 0) return {};
    out.resize(static_cast<size_t>(bytes));
    written =
        WideToMultiByte(kCodePageAnsi, 0, units, length, out.data(), bytes);
  }
  out.resize(static_cast<size_t>(std::max(written, 0)));
  return out;
}

}  // namespace velk::platform
