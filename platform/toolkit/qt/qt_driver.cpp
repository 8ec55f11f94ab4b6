/*
 * Plays a user against the Qt toolkit's window and reads back what it shows, for tests. Each
 * method looks its control up by id in the toolkit's Impl, through Find, WidgetOf or ListOf, and
 * does nothing, or returns an empty string, zero, false or an empty Rect, when the id is unknown
 * or of the wrong kind. Input is sent through Qt Test or as events built here, and texts read back
 * are converted to 936 with ToGbk. The driver holds the toolkit by reference, so the toolkit must
 * outlive it.
 */
#include "platform/toolkit/qt/qt_driver.h"

#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTest>
#include <algorithm>

#include "platform/toolkit/qt/qt_internal.h"

namespace velk::platform {
namespace {

// Searches the control map directly rather than through Impl::Find, so the control that Impl::Find
// keeps as found last is left as it was; null when the id is absent.
QtToolkit::Impl::Control* Find(QtToolkit& toolkit, ControlId id) {
  auto& controls = toolkit.impl().controls;
  auto it = controls.find(id);
  return it == controls.end() ? nullptr : &it->second;
}

// The window's own id is not in the control map, so it is checked first. A timer's entry has a
// null widget, so a timer id gives null.
QWidget* WidgetOf(QtToolkit& toolkit, ControlId id) {
  if (id == toolkit.impl().windowId) return toolkit.impl().window.get();
  QtToolkit::Impl::Control* c = Find(toolkit, id);
  return c == nullptr ? nullptr : c->widget;
}

// Null unless the entry is a list, so the static_cast only ever meets a widget that MakeControl
// built as a ListWidget.
ListWidget* ListOf(QtToolkit& toolkit, ControlId id) {
  QtToolkit::Impl::Control* c = Find(toolkit, id);
  if (c == nullptr || c->entry.kind != ControlKind::kList) return nullptr;
  return static_cast<ListWidget*>(c->widget);
}

// The point of the list's viewport that a user would click for `row`: the
// middle of its first cell, or below the last row for -1.
QPoint RowPoint(ListWidget* list, int row) {
  if (row >= 0) {
    return list->visualRect(list->model()->index(row, 0)).center();
  }
  // A fixed point 10 from the left and 4 above the bottom: for a viewport 200 high it is (10,
  // 196).
  return QPoint(10, list->viewport()->height() - 4);
}

Rect ToRect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

}  // namespace

void QtDriver::Click(ControlId button) {
  if (QWidget* w = WidgetOf(toolkit_, button)) {
    // With no position given, Qt Test clicks the widget's centre.
    QTest::mouseClick(w, Qt::LeftButton);
  }
}

void QtDriver::ClickRow(ControlId list, int row) {
  if (ListWidget* l = ListOf(toolkit_, list)) {
    // The view receives its mouse events on the viewport, and RowPoint gives viewport coordinates.
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, RowPoint(l, row));
  }
}

void QtDriver::DoubleClickRow(ControlId list, int row, Button button) {
  if (ListWidget* l = ListOf(toolkit_, list)) {
    QPoint at = RowPoint(l, row);
    // Any value other than kLeft becomes the right button.
    Qt::MouseButton which =
        button == Button::kLeft ? Qt::LeftButton : Qt::RightButton;
    QTest::mouseClick(l->viewport(), which, {}, at);
    QTest::mouseDClick(l->viewport(), which, {}, at);
  }
}

void QtDriver::Type(ControlId edit, std::string_view text) {
  QtToolkit::Impl::Control* c = Find(toolkit_, edit);
  if (c == nullptr || c->entry.kind != ControlKind::kEdit) return;
  auto* box = static_cast<QLineEdit*>(c->widget);
  // Focus first, so the keys reach the box; select all and Delete then clear the old text, so the
  // typed text replaces it.
  box->setFocus();
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Delete);
  // ASCII bytes read the same in 936 and Latin-1, so fromLatin1 below gives the right characters
  // only when every byte is below 0x80.
  bool ascii = std::all_of(text.begin(), text.end(), [](char ch) {
    return static_cast<unsigned char>(ch) < 0x80;
  });
  if (ascii) {
    QTest::keyClicks(
        box,
        QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    return;
  }
  // Keys cannot produce Chinese; an input method commits it instead.
  QInputMethodEvent commit;
  // The whole text, ASCII included, arrives in this one commit into the box cleared above.
  commit.setCommitString(FromGbk(text));
  QCoreApplication::sendEvent(box, &commit);
}

void QtDriver::PressKey(ControlId control, Key key) {
  if (QWidget* w = WidgetOf(toolkit_, control)) {
    QTest::keyClick(w, key == Key::kEnter ? Qt::Key_Return : Qt::Key_Escape);
  }
}

void QtDriver::Drag(int x, int y, int dx, int dy) {
  QWidget* window = toolkit_.impl().window.get();
  if (window == nullptr) return;
  QPoint from(x, y);
  QPoint to(x + dx, y + dy);
  // The press reaches the control under the point first, and the window
  // only when the control leaves it unhandled, as a user's press would.
  QWidget* pressed = window->childAt(from);
  if (pressed == nullptr) pressed = window;
  QTest::mousePress(pressed, Qt::LeftButton, {},
                    pressed->mapFrom(window, from));
  // QTest's move sends no button state; a real drag carries the button.
  QPoint global = window->mapToGlobal(to);
  // The move goes to the window, with no button changing and the left button held.
  QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(global),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &move);
  // Mapping the global point back returns `to`: with the window at (100, 50) and `to` at (30, 20),
  // global is (130, 70) and `after` is (30, 20).
  QPoint after = window->mapFromGlobal(global);
  QTest::mouseRelease(window, Qt::LeftButton, {}, after);
}

void QtDriver::Close() {
  if (QWidget* window = toolkit_.impl().window.get()) window->close();
}

void QtDriver::CloseLater(int milliseconds) {
  QtToolkit* toolkit = &toolkit_;
  // The toolkit's address is captured, not the window, so the window is looked up when the timer
  // fires; the toolkit must still exist by then.
  QTimer::singleShot(milliseconds, [toolkit] {
    if (QWidget* window = toolkit->impl().window.get()) window->close();
  });
}

void QtDriver::PostClick(ControlId button) {
  QWidget* w = WidgetOf(toolkit_, button);
  if (w == nullptr) return;
  // The centre in the widget's own coordinates: a 75 by 23 button gives (37.5, 11.5).
  QPointF at(w->width() / 2.0, w->height() / 2.0);
  QPointF global = QPointF(w->mapToGlobal(at.toPoint()));
  // The queue takes the events and delivers them only once events are processed, by RunFor,
  // PumpEvents or the event loop. The press carries the left button as held; the release carries
  // none.
  QCoreApplication::postEvent(
      w, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(
      w, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                         Qt::NoButton, Qt::NoModifier));
}

// qWait goes on processing events for the whole wait.
void QtDriver::RunFor(int milliseconds) { QTest::qWait(milliseconds); }

bool QtDriver::WindowVisible() {
  QWidget* window = toolkit_.impl().window.get();
  return window != nullptr && window->isVisible();
}

std::string QtDriver::Caption() {
  QWidget* window = toolkit_.impl().window.get();
  return window == nullptr ? std::string() : ToGbk(window->windowTitle());
}

std::string QtDriver::PartText(ControlId bar, int part) {
  QtToolkit::Impl::Control* c = Find(toolkit_, bar);
  // Find here does not check the kind, but only a status bar's entry has parts, so any other
  // control gives an empty text.
  if (c == nullptr || part < 0 || part >= static_cast<int>(c->parts.size())) {
    return {};
  }
  return ToGbk(c->parts[static_cast<size_t>(part)]->text());
}

Rect QtDriver::PartRect(ControlId bar, int part) {
  QtToolkit::Impl::Control* c = Find(toolkit_, bar);
  if (c == nullptr || part < 0 || part >= static_cast<int>(c->parts.size())) {
    return {};
  }
  // A part's geometry is relative to the bar, the parent its label was made in.
  return ToRect(c->parts[static_cast<size_t>(part)]->geometry());
}

std::string QtDriver::ColumnTitle(ControlId list, int column) {
  ListWidget* l = ListOf(toolkit_, list);
  if (l == nullptr) return {};
  return ToGbk(l->model()
                   ->headerData(column, Qt::Horizontal, Qt::DisplayRole)
                   .toString());
}

int QtDriver::ColumnWidth(ControlId list, int column) {
  ListWidget* l = ListOf(toolkit_, list);
  return l == nullptr ? 0 : l->columnWidth(column);
}

int QtDriver::ShownProgress(ControlId bar) {
  QtToolkit::Impl::Control* c = Find(toolkit_, bar);
  if (c == nullptr || c->entry.kind != ControlKind::kProgressBar) return 0;
  // The widget's value, which SetProgressPosition clamps to the bar's range; it can differ from
  // the unclamped position ProgressPosition returns.
  return static_cast<QProgressBar*>(c->widget)->value();
}

bool QtDriver::TimerRunning(ControlId timer) {
  QtToolkit::Impl::Control* c = Find(toolkit_, timer);
  // Only a timer's entry has a timer.
  return c != nullptr && c->timer != nullptr && c->timer->isActive();
}

bool QtDriver::ControlVisible(ControlId control) {
  QWidget* w = WidgetOf(toolkit_, control);
  return w != nullptr && w->isVisible();
}

Rect QtDriver::ControlRect(ControlId control) {
  QWidget* w = WidgetOf(toolkit_, control);
  // Controls are made as children of the window, so their geometry is in client coordinates.
  return w == nullptr ? Rect{} : ToRect(w->geometry());
}

int QtDriver::ClientWidth() {
  QWidget* window = toolkit_.impl().window.get();
  return window == nullptr ? 0 : window->width();
}

int QtDriver::ClientHeight() {
  QWidget* window = toolkit_.impl().window.get();
  return window == nullptr ? 0 : window->height();
}

bool QtDriver::Resizable() {
  QWidget* window = toolkit_.impl().window.get();
  // CreateMainWindow gives the window a fixed size, which makes the minimum equal the maximum, so
  // its window reads as not resizable.
  return window != nullptr && window->minimumSize() != window->maximumSize();
}

int QtDriver::WindowX() {
  QWidget* window = toolkit_.impl().window.get();
  return window == nullptr ? 0 : window->pos().x();
}

int QtDriver::WindowY() {
  QWidget* window = toolkit_.impl().window.get();
  return window == nullptr ? 0 : window->pos().y();
}

bool QtDriver::SaveScreenshot(const std::string& path) {
  QWidget* window = toolkit_.impl().window.get();
  // False both when there is no window and when the file cannot be written.
  return window != nullptr &&
         window->grab().save(QString::fromStdString(path), "PNG");
}

}  // namespace velk::platform
