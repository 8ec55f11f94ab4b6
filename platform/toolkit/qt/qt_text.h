// Texts between the program's code page 936 and the widgets' UTF-16, for
// the Qt backend's own files.
#ifndef VELK_PLATFORM_TOOLKIT_QT_QT_TEXT_H_
#define VELK_PLATFORM_TOOLKIT_QT_QT_TEXT_H_

#include <QString>
#include <string>
#include <string_view>

namespace velk::platform {

// 936 bytes to UTF-16 and back, through the code page service (the ANSI
// page, which is 936).
QString FromGbk(std::string_view text);
std::string ToGbk(const QString& text);

}  // namespace velk::platform

#endif  // VELK_PLATFORM_TOOLKIT_QT_QT_TEXT_H_
