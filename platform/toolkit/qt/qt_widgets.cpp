#include "platform/toolkit/qt/qt_widgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "platform/toolkit/qt/cell_preparer.h"
#include "platform/toolkit/qt/cell_text.h"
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

// --- CellDelegate ---

namespace {

// Whether the style draws an item view's cells as the common style does
// (the panel, the text, the focus frame), which CellDelegate repeats.
bool DrawsCellsAsCommonStyle(const QStyle* style) {
  return style->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) ==
         0;
}

}  // namespace

void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QWidget* widget = opt.widget;
  const QStyle* style =
      (widget != nullptr ? widget->style() : QApplication::style())->proxy();
  constexpr QStyleOptionViewItem::ViewItemFeatures kNotPlainText =
      QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator |
      QStyleOptionViewItem::HasDecoration;
  if ((opt.features & kNotPlainText) || !opt.showDecorationSelected ||
      opt.direction != Qt::LeftToRight ||
      (opt.textElideMode != Qt::ElideRight &&
       opt.textElideMode != Qt::ElideNone) ||
      (opt.state & QStyle::State_Editing) ||
      opt.decorationPosition != QStyleOptionViewItem::Left ||
      !DrawsCellsAsCommonStyle(style)) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }

  // The text takes the whole cell less a margin at each side, on one line,
  // placed as the cell's alignment says.
  const int margin = CellTextMargin(style, widget);
  if (preparer_ != nullptr) {
    const auto* view = qobject_cast<const QAbstractItemView*>(widget);
    if (view != nullptr &&
        preparer_->DrawPrepared(painter, opt, index.row(), index.column(),
                                margin, CellBackdrop(view))) {
      return;
    }
  }
  CellText text;
  if (!text.LayOut(opt.text, opt.font, opt.rect.adjusted(margin, 0, -margin, 0),
                   opt.direction, opt.displayAlignment, opt.textElideMode)) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }

  painter->save();
  painter->setClipRect(
      opt.rect, painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
  painter->setPen(CellTextColor(opt));
  text.Draw(painter);
  if (opt.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect focus;
    focus.QStyleOption::operator=(opt);
    focus.rect =
        style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, widget);
    focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
    const QPalette::ColorGroup focusGroup = (opt.state & QStyle::State_Enabled)
                                                ? QPalette::Normal
                                                : QPalette::Disabled;
    focus.backgroundColor = opt.palette.color(
        focusGroup, (opt.state & QStyle::State_Selected) ? QPalette::Highlight
                                                         : QPalette::Window);
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
  }
  painter->restore();
}

// --- ListHeader ---

ListHeader::ListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  // As the table's own header starts.
  setSectionsClickable(true);
  setHighlightSections(true);
}

bool ListHeader::SectionsArePlainLines(const QFontMetrics& bold) const {
  const QAbstractItemModel* titles = model();
  if (titles == nullptr || count() == 0 || hiddenSectionCount() > 0 ||
      isSortIndicatorShown()) {
    return false;
  }
  for (int section = 0; section < count(); ++section) {
    for (int role : {Qt::SizeHintRole, Qt::FontRole, Qt::DecorationRole}) {
      if (titles->headerData(section, orientation(), role).isValid()) {
        return false;
      }
    }
    const QString text =
        titles->headerData(section, orientation(), Qt::DisplayRole).toString();
    // A character the font lacks comes from another font, whose line may
    // be taller.
    for (char32_t c : text.toUcs4()) {
      if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator ||
          c == QChar::ParagraphSeparator || !bold.inFontUcs4(c)) {
        return false;
      }
    }
  }
  return true;
}

QSize ListHeader::sizeHint() const {
  if (orientation() != Qt::Horizontal) return QHeaderView::sizeHint();
  ensurePolished();
  QFont bold = font();
  bold.setBold(true);
  const QFontMetrics boldMetrics(bold);
  if (!SectionsArePlainLines(boldMetrics)) return QHeaderView::sizeHint();
  QStyleOptionHeader option;
  initStyleOption(&option);
  option.fontMetrics = boldMetrics;
  const int height =
      style()
          ->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this)
          .height();
  return QSize(length(), height);
}

// --- ListWidget ---

ListWidget::ListWidget(std::vector<QString> titles, QWidget* parent)
    : QTableView(parent), rows_(new ListModel(std::move(titles), this)) {
  setHorizontalHeader(new ListHeader(this));
  setModel(rows_);
  setItemDelegate(new CellDelegate(&preparer_, this));
  rows_->onRowsHeld = [this] { scheduleDelayedItemsLayout(); };
}

void ListWidget::Clear() {
  preparer_.Drop();
  rows_->Clear();
  // The view keeps its scroll offset through a reset; the next rows would
  // show scrolled as far as the old ones were.
  scrollToTop();
  // Rows of the default height from the top, the last one perhaps in part.
  // A larger count than the view shows only prepares cells nobody paints.
  constexpr int kMostRows = 128;
  const int height = verticalHeader()->defaultSectionSize();
  rowsToPrepare_ =
      isVisible() && height > 0
          ? std::min((viewport()->height() + height - 1) / height, kMostRows)
          : 0;
}

void ListWidget::SetCell(int row, int column, std::string_view text) {
  rows_->Set(row, column, text);
  if (column != rows_->columnCount() - 1) return;
  if (row == rowsToPrepare_ - 1) {
    rowsToPrepare_ = 0;
    BeginPreparing(row + 1);
  } else if (row == kRowsOfALargeSearch - 1) {
    // The largest moment of a search that fills this many rows comes at
    // its end, with its page, the page's matching form and the rows all
    // held; the preparer's fonts need not add to it.
    preparer_.Release();
  }
}

void ListWidget::BeginPreparing(int rows) {
  const std::optional<QColor> backdrop = CellBackdrop(this);
  if (!backdrop.has_value()) return;
  // The cells as this view will paint them when nothing is selected:
  // their option before the delegate adds what the model says.
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  CellPreparer::Look look;
  look.font = option.font;
  look.direction = option.direction;
  look.alignment = option.displayAlignment;
  look.elideMode = option.textElideMode;
  look.textColor = CellTextColor(option);
  look.backdrop = *backdrop;
  look.margin = CellTextMargin(style()->proxy(), this);
  // A cell leaves its right and bottom line to the grid.
  const int grid = showGrid() ? 1 : 0;
  const int height = verticalHeader()->defaultSectionSize() - grid;
  const int portWidth = viewport()->width();
  // From the last row up: the paint draws from the top, so a paint that
  // comes before the thread is done draws the top cells itself while the
  // thread finishes the lower ones, instead of both drawing the same cells.
  std::vector<CellPreparer::Cell> cells;
  for (int row = rows - 1; row >= 0; --row) {
    for (int column = 0; column < rows_->columnCount(); ++column) {
      const int x = columnViewportPosition(column);
      const int width = columnWidth(column) - grid;
      if (isColumnHidden(column) || width <= 0 || height <= 0 ||
          x >= portWidth || x + width <= 0) {
        continue;
      }
      cells.push_back({row, column, std::string(rows_->Get(row, column)),
                       QSize(width, height)});
    }
  }
  preparer_.Prepare(look, std::move(cells));
}

void ListWidget::ShowAppendedRows() {
  if (rows_->HeldRows() == 0) return;
  rows_->AnnounceHeldRows();
  executeDelayedItemsLayout();
}

void ListWidget::doItemsLayout() {
  rows_->AnnounceHeldRows();
  QTableView::doItemsLayout();
}

ListWidget::Geometry ListWidget::CurrentGeometry() const {
  const QHeaderView* rows = verticalHeader();
  const QHeaderView* columns = horizontalHeader();
  const QRect port = viewport()->geometry();
  const QSize room = maximumViewportSize();
  // A hidden header's size is not laid out (and finding it would measure
  // every row number).
  const int heading = columns->isHidden() ? 0 : columns->sizeHint().height();
  const int side = rows->isHidden() ? 0 : rows->sizeHint().width();
  return {rows->count(),
          columns->count(),
          rows->length(),
          columns->length(),
          width(),
          height(),
          port.x(),
          port.y(),
          port.width(),
          port.height(),
          room.width(),
          room.height(),
          heading,
          side,
          (rows->isHidden() ? 1 : 0) | (columns->isHidden() ? 2 : 0) |
              (isRightToLeft() ? 4 : 0),
          verticalScrollBar()->value(),
          horizontalScrollBar()->value(),
          rows->hiddenSectionCount()};
}

void ListWidget::updateGeometries() {
  if (laidOut_.has_value() && *laidOut_ == CurrentGeometry()) return;
  QTableView::updateGeometries();
  laidOut_ = CurrentGeometry();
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
  const int margin = CellTextMargin(style(), this);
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

// --- ProgressBarWidget ---

ProgressBarWidget::ProgressBarWidget(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
}

void ProgressBarWidget::paintEvent(QPaintEvent* /*event*/) {
  // The share of the range reached, of the box's width, rounded down.
  const qint64 steps = qint64{maximum()} - minimum();
  const qint64 reached =
      std::clamp(qint64{value()}, qint64{minimum()}, qint64{maximum()}) -
      minimum();
  if (steps <= 0 || reached <= 0) return;
  const int fill = static_cast<int>(width() * reached / steps);
  QRect chunk(0, 0, fill, height());
  if (layoutDirection() == Qt::RightToLeft) chunk.moveRight(width() - 1);
  QPainter painter(this);
  painter.fillRect(chunk, QColor::fromRgb(kFill));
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
