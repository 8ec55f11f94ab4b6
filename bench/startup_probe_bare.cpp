// The baseline of window_bench's start-up figure: a program that links only
// the widget library, shows one empty window of the main window's size and
// ends once it is painted.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget widget;
  widget.resize(640, 469);
  widget.show();
  QCoreApplication::processEvents();
  return 0;
}
