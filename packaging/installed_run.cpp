// A user for the installed program, loaded into it with LD_PRELOAD by the
// package check (packaging/check.sh): once the window is up it types a
// catalogue code, presses the search button, writes what the window then
// shows into the file VELK_RUN_REPORT names, and closes the window.
//
//   VELK_RUN_KEYWORD  the code to search for
//   VELK_RUN_REPORT   the report: "rows=<n>", then one line per status part
//
// It finds the controls by their object names, as the program's widgets
// carry them, and works through the widget library only, so the program
// under test is exactly the installed one. If no window turns up within
// 20 s it ends the program with exit code 3.
#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int kPollMs = 50;
constexpr int kMaxPolls = 400;  // 20 s

QWidget* FindWindow() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->isVisible() && top->findChild<QLineEdit*>("keywordEdit")) {
      return top;
    }
  }
  return nullptr;
}

void Report(QWidget* window) {
  QString report;
  auto* list = window->findChild<QTableView*>("resultList");
  report += QString("rows=%1\n").arg(list ? list->model()->rowCount() : -1);
  if (QWidget* bar = window->findChild<QWidget*>("statusBar")) {
    // The parts in their order along the bar.
    QList<QLabel*> parts = bar->findChildren<QLabel*>();
    std::sort(parts.begin(), parts.end(),
              [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
    for (QLabel* part : parts) report += part->text() + "\n";
  }
  QFile out(qEnvironmentVariable("VELK_RUN_REPORT"));
  if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    out.write(report.toUtf8());
  }
}

void Poll(int round) {
  QWidget* window = FindWindow();
  if (window == nullptr) {
    if (round >= kMaxPolls) {
      QCoreApplication::exit(3);
      return;
    }
    QTimer::singleShot(kPollMs, [round] { Poll(round + 1); });
    return;
  }
  auto* edit = window->findChild<QLineEdit*>("keywordEdit");
  auto* button = window->findChild<QPushButton*>("searchButton");
  if (button == nullptr) {
    QCoreApplication::exit(3);
    return;
  }
  edit->setFocus();
  QTest::keyClicks(edit, qEnvironmentVariable("VELK_RUN_KEYWORD"));
  // The search runs inside the click, to its end.
  QTest::mouseClick(button, Qt::LeftButton);
  Report(window);
  window->close();
}

void Start() {
  // Runs as the application object is made; the first poll waits for the
  // event loop.
  QTimer::singleShot(0, [] { Poll(0); });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
