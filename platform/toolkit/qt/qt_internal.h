// The Qt toolkit's state: its widgets by control id. For the backend's own
// files only (the toolkit, its test driver and their tests); the program
// never sees a Qt type.
#ifndef VELK_PLATFORM_TOOLKIT_QT_QT_INTERNAL_H_
#define VELK_PLATFORM_TOOLKIT_QT_QT_INTERNAL_H_

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "platform/toolkit/qt/qt_text.h"
#include "platform/toolkit/qt/qt_toolkit.h"
#include "platform/toolkit/qt/qt_widgets.h"
#include "platform/toolkit/toolkit.h"

class QLabel;

namespace velk::platform {

struct QtToolkit::Impl {
  struct Control {
    ControlEntry entry;
    QWidget* widget = nullptr;   // owned by the window
    std::vector<QLabel*> parts;  // status bar
    QTimer* timer = nullptr;     // owned by the window
    int stored = 0;              // progress bar
  };

  Control* Find(ControlId id, ControlKind kind);

  // The system's font configuration, read while the widget library starts
  // (see QtToolkit::QtToolkit): by a thread of this toolkit's, or by the
  // program file before it loaded the widget library. Awaited before the
  // first control exists.
  struct FontConfigurationReading {
    std::thread thread;
    void (*awaitProgramFile)() = nullptr;
    void Begin();
    void Await();
  };
  FontConfigurationReading fontConfiguration;
  std::unique_ptr<QApplication> application;  // when this toolkit started it
  std::unique_ptr<WindowWidget> window;
  ControlId windowId = 0;
  std::map<ControlId, Control> controls;
  Control* found = nullptr;  // what Find found last, for foundId
  ControlId foundId = 0;
  // Given before the window exists; the window takes them over.
  std::vector<std::function<void()>> afterFirstPaint;
};

}  // namespace velk::platform

#endif  // VELK_PLATFORM_TOOLKIT_QT_QT_INTERNAL_H_
