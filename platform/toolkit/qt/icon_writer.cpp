// Writes the program's icon as PNG files for the desktop's icon theme, at
// every size a panel, a menu or a software centre asks for:
//   icon_writer <folder>  ->  <folder>/<n>x<n>/apps/velk-seed-finder.png
// for n = 16, 22, 24, 32, 48, 64, 128 and 256. The window draws the same
// picture at run time; app/velk-seed-finder.svg is its scalable form.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

#include "platform/toolkit/qt/qt_widgets.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    QString folder =
        QString("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
    if (!QDir().mkpath(folder)) return 1;
    QImage image = velk::platform::DrawAppIcon(size);
    if (!image.save(folder + "/velk-seed-finder.png", "PNG")) return 1;
  }
  return 0;
}
