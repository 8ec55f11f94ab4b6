#include "platform/toolkit/qt/qt_widgets.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <algorithm>

#include "platform/toolkit/qt/qt_text.h"

namespace velk::platform {

// --- WindowWidget ---

// A normal top-level window, so that the desktop gives it a taskbar button
// and a place in the Alt+Tab list (a tool window gets neither and is lost
// behind other windows). Its title bar carries the caption and the close
// box only: no minimise or maximise box, and the size is fixed. The title
// bar's height is the window manager's to choose: on these desktops only
// utility windows get a narrow one, and those are the ones it keeps out of
// the taskbar and Alt+Tab.
WindowWidget::WindowWidget()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  // The standard dialog colour of the style, behind every control.
  setBackgroundRole(QPalette::Window);
  setAutoFillBackground(true);
}

void WindowWidget::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (painted_) return;
  painted_ = true;
  // Queued, so that the tasks run after this paint has reached the screen.
  QTimer::singleShot(0, this, [this] {
    std::vector<std::function<void()>> tasks = std::move(afterFirstPaint);
    for (const std::function<void()>& task : tasks) task();
  });
}

void WindowWidget::mousePressEvent(QMouseEvent* event) {
  // A press a control left unhandled (the status bar's, the progress
  // bar's) arrives here too; only the window's own background is a grip.
  if (event->button() != Qt::LeftButton ||
      childAt(event->position().toPoint()) != nullptr) {
    QWidget::mousePressEvent(event);
    return;
  }
  // The desktop moves the window itself where it can; otherwise (no window
  // manager, the offscreen platform) the window follows the mouse.
  if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
  dragging_ = true;
  grabOffset_ = event->globalPosition().toPoint() - pos();
}

void WindowWidget::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && (event->buttons() & Qt::LeftButton)) {
    move(event->globalPosition().toPoint() - grabOffset_);
  }
}

void WindowWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
}

void WindowWidget::closeEvent(QCloseEvent* event) {
  closed_ = true;
  event->accept();
  // Closing ends the loop whatever other windows (a tooltip) exist. Inside
  // a pump the request stays pending until the loop runs again.
  QCoreApplication::quit();
}

// --- ListModel ---

ListModel::ListModel(std::vector<QString> titles, QObject* parent)
    : QAbstractTableModel(parent), titles_(std::move(titles)) {}

int ListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // Whoever asks sees every row appended so far. While the views are being
  // told, they see the count that the announcement stands at.
  if (heldRows_ > 0 && !announcing_) {
    const_cast<ListModel*>(this)->AnnounceHeldRows();
  }
  return rowCount_;
}

int ListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  return FromGbk(Get(index.row(), index.column()));
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation,
                               int role) const {
  if (orientation != Qt::Horizontal || section < 0 ||
      section >= static_cast<int>(titles_.size())) {
    return {};
  }
  if (role == Qt::DisplayRole) return titles_[static_cast<size_t>(section)];
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  }
  return {};
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                         : Qt::NoItemFlags;
}

void ListModel::Clear() {
  beginResetModel();
  // The storage goes too: a large result should not stay behind it.
  std::vector<Cell>().swap(cells_);
  std::vector<std::string>().swap(blocks_);
  used_ = 0;
  unused_ = 0;
  rowCount_ = 0;
  heldRows_ = 0;
  endResetModel();
}

int ListModel::Append() {
  const int row = AppendedRows();
  cells_.resize(cells_.size() + titles_.size());
  if (++heldRows_ == 1 && onRowsHeld) onRowsHeld();
  return row;
}

void ListModel::AnnounceHeldRows() {
  if (heldRows_ == 0 || announcing_) return;
  announcing_ = true;
  beginInsertRows(QModelIndex(), rowCount_, rowCount_ + heldRows_ - 1);
  rowCount_ += heldRows_;
  heldRows_ = 0;
  endInsertRows();
  announcing_ = false;
}

void ListModel::Set(int row, int column, std::string_view text) {
  Cell& cell = cells_[static_cast<size_t>(row) * titles_.size() +
                      static_cast<size_t>(column)];
  if (text.size() <= cell.length) {
    // In place: a text no longer than the one it replaces (a cell never
    // set has no block to copy into, and takes only the empty text here).
    if (!text.empty()) {
      text.copy(blocks_[cell.block].data() + cell.offset, text.size());
    }
    unused_ += cell.length - text.size();
    cell.length = static_cast<uint32_t>(text.size());
  } else {
    unused_ += cell.length;
    cell.length = 0;
    // Replaced texts are dropped once they take more room than the rest.
    if (unused_ > used_ / 2 && unused_ > kBlockSize) Compact();
    // A cell holds less than 4 GiB; a longer text reads empty.
    if (text.size() >= UINT32_MAX) text = {};
    std::string& block = BlockWithRoom(text.size());
    cell.block = static_cast<uint32_t>(blocks_.size() - 1);
    cell.offset = static_cast<uint32_t>(block.size());
    cell.length = static_cast<uint32_t>(text.size());
    block.append(text);
    used_ += text.size();
  }
  // A row held back is read by the views when it is announced.
  if (row >= rowCount_) return;
  // Made once: a list of roles built for every cell is an allocation per
  // cell, thousands per search.
  static const QList<int> kDisplayRole = {Qt::DisplayRole};
  QModelIndex changed = index(row, column);
  emit dataChanged(changed, changed, kDisplayRole);
}

std::string_view ListModel::Get(int row, int column) const {
  const Cell& cell = cells_[static_cast<size_t>(row) * titles_.size() +
                            static_cast<size_t>(column)];
  if (cell.length == 0) return {};
  return std::string_view(blocks_[cell.block]).substr(cell.offset, cell.length);
}

std::string& ListModel::BlockWithRoom(size_t size) {
  if (blocks_.empty() ||
      blocks_.back().capacity() - blocks_.back().size() < size) {
    // Reserved whole, so that appending never moves a block.
    blocks_.emplace_back().reserve(std::max(size, kBlockSize));
  }
  return blocks_.back();
}

void ListModel::Compact() {
  std::vector<std::string> blocks = std::move(blocks_);
  blocks_.clear();
  used_ = 0;
  unused_ = 0;
  for (Cell& cell : cells_) {
    if (cell.length == 0) continue;
    const std::string_view text =
        std::string_view(blocks[cell.block]).substr(cell.offset, cell.length);
    std::string& block = BlockWithRoom(text.size());
    cell.block = static_cast<uint32_t>(blocks_.size() - 1);
    cell.offset = static_cast<uint32_t>(block.size());
    block.append(text);
    used_ += text.size();
  }
}

// --- ListWidget ---

ListWidget::ListWidget(std::vector<QString> titles, QWidget* parent)
    : QTableView(parent), rows_(new ListModel(std::move(titles), this)) {
  setModel(rows_);
  rows_->onRowsHeld = [this] { scheduleDelayedItemsLayout(); };
}

void ListWidget::ShowAppendedRows() {
  rows_->AnnounceHeldRows();
  executeDelayedItemsLayout();
}

void ListWidget::doItemsLayout() {
  rows_->AnnounceHeldRows();
  QTableView::doItemsLayout();
}

void ListWidget::mousePressEvent(QMouseEvent* event) {
  QTableView::mousePressEvent(event);
  if (!indexAt(event->position().toPoint()).isValid()) clearSelection();
}

void ListWidget::keyPressEvent(QKeyEvent* event) {
  bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!enter || !selectionModel()->hasSelection()) {
    QTableView::keyPressEvent(event);
    return;
  }
  event->accept();
  Handler handler = onDoubleClick;  // the handler may pump and reenter
  if (handler) handler();
}

bool ListWidget::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QTableView::viewportEvent(event);
  auto* help = static_cast<QHelpEvent*>(event);
  QModelIndex cell = indexAt(help->pos());
  QString text = cell.isValid() ? cell.data(Qt::DisplayRole).toString() : "";
  // The room the cell gives its text: the cell less the margins the style
  // draws the text within.
  QRect room = visualRect(cell);
  int margin =
      style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  if (text.isEmpty() ||
      fontMetrics().horizontalAdvance(text) <= room.width() - 2 * margin) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(help->globalPos(), text, viewport(), room);
  }
  return true;
}

void ListWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  if (!indexAt(event->position().toPoint()).isValid()) clearSelection();
  // Only the left button opens a link; the others have no meaning here.
  if (event->button() != Qt::LeftButton) return;
  Handler handler = onDoubleClick;  // the handler may pump and reenter
  if (handler) handler();
}

// --- TextBoxWidget ---

TextBoxWidget::TextBoxWidget(QWidget* parent) : QPlainTextEdit(parent) {}

void TextBoxWidget::SetText(std::string_view text) {
  if (isVisible()) {
    setPlainText(FromGbk(text));
    pending_.reset();
    return;
  }
  pending_ = std::make_shared<const std::string>(text);
}

std::string TextBoxWidget::Text() const {
  return pending_ ? *pending_ : ToGbk(toPlainText());
}

std::shared_ptr<const std::string> TextBoxWidget::SharedText() const {
  return pending_ ? pending_
                  : std::make_shared<const std::string>(ToGbk(toPlainText()));
}

void TextBoxWidget::showEvent(QShowEvent* event) {
  if (pending_) {
    setPlainText(FromGbk(*pending_));
    pending_.reset();
  }
  QPlainTextEdit::showEvent(event);
}

}  // namespace velk::platform
