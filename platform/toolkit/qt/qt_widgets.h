// The widgets behind the Qt toolkit's controls, and the program's icon. For
// the backend's own files only (the toolkit, its test driver and their
// tests); the program never sees a Qt type.
#ifndef VELK_PLATFORM_TOOLKIT_QT_QT_WIDGETS_H_
#define VELK_PLATFORM_TOOLKIT_QT_QT_WIDGETS_H_

#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QPlainTextEdit>
#include <QPoint>
#include <QProgressBar>
#include <QString>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit/qt/cell_preparer.h"
#include "platform/toolkit/toolkit.h"

namespace velk::platform {

// The program's icon, drawn at `size` x `size` in 32-bit colour. It draws
// on an image only, so any thread may call it.
QImage DrawAppIcon(int size);
// The icon's 32 x 32 and 48 x 48 images, as AppIcon takes them.
std::vector<QImage> DrawAppIconImages();
// The icon made of those images (on the widget library's thread).
QIcon AppIcon(const std::vector<QImage>& images);

// The top-level window. A press of the left button on its own background
// (not on a control) moves it as a grab of the title bar would; closing it
// ends the event loop.
class WindowWidget : public QWidget {
 public:
  WindowWidget();
  bool closed() const { return closed_; }
  // Whether the window has been painted, and what runs, from the event
  // loop, once it first is.
  bool painted() const { return painted_; }
  std::vector<std::function<void()>> afterFirstPaint;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool dragging_ = false;
  QPoint grabOffset_;
  bool closed_ = false;
  bool painted_ = false;
};

// The rows of a list: each cell keeps the 936 text it was given and is
// converted for display only when the view asks for it, so filling
// thousands of rows converts only the few on screen.
//
// Rows appended in a row are announced to the views together: an appended
// row is held back until anything asks the model how many rows it has (a
// view, assistive technology, the toolkit) or the view lays itself out,
// which it does when the event loop next runs at the latest. Whoever asks
// therefore always sees every row appended so far, and a search that fills
// thousands of rows tells the views once instead of once per row and per
// cell.
class ListModel : public QAbstractTableModel {
 public:
  ListModel(std::vector<QString> titles, QObject* parent);

  // Announces the rows held back first (see above).
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  void Clear();
  int Append();
  // Every row appended so far, announced or not; announces nothing.
  int AppendedRows() const { return rowCount_ + heldRows_; }
  // Rows appended but not announced yet.
  int HeldRows() const { return heldRows_; }
  // REQUIRES: the cell exists (row < AppendedRows()).
  void Set(int row, int column, std::string_view text);
  // REQUIRES: the cell exists. Valid until the list next changes.
  std::string_view Get(int row, int column) const;
  // Tells the views of the rows held back, if any.
  void AnnounceHeldRows();
  // Runs when a row is held back while none was: the view schedules its
  // layout, which announces the rows.
  std::function<void()> onRowsHeld;

 private:
  std::vector<QString> titles_;
  // Where a cell's text lies: in blocks_[block], from offset on.
  struct Cell {
    uint32_t block = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
  };
  // Room for `size` more bytes at the end of the last block.
  std::string& BlockWithRoom(size_t size);
  // Makes the blocks hold only the cells' texts again, in cell order.
  void Compact();

  // The cells row by row, titles_.size() to a row, and their texts one
  // after another in blocks of kBlockSize bytes (a longer text has a block
  // of its own): a search fills tens of thousands of cells, and a string
  // per cell would take more memory than the texts themselves. Blocks are
  // never moved, so a growing list never holds its texts twice.
  static constexpr size_t kBlockSize = 64 * 1024;
  std::vector<Cell> cells_;
  std::vector<std::string> blocks_;
  size_t used_ = 0;    // bytes the blocks hold
  size_t unused_ = 0;  // of those, bytes no cell refers to any more
  int rowCount_ = 0;   // rows the views know of; a list may have no columns
  int heldRows_ = 0;   // appended after those, not announced yet
  bool announcing_ = false;
};

// Draws the list's cells as the style draws a cell of one line of text (its
// background, its text elided with an ellipsis at the right where the cell is
// too narrow, its focus frame), pixel for pixel, with less work. The style
// lays a cell's text out and shapes it three times, four when it is elided
// (for the cell's size, for the elision test, for the elision itself and to
// draw it); a search paints dozens of cells. This lays the text out once and
// draws an elided text from that same layout: the glyphs that fit, then the
// ellipsis where they end. A cell that is anything but plain text in a
// left-to-right view, a text the font must elide itself (marks, joining or
// right-to-left letters, controls), or a style that may draw cells otherwise
// is left to the style.
// A cell that `preparer` (if any) drew ahead is copied from its image.
class CellDelegate : public QStyledItemDelegate {
 public:
  CellDelegate(CellPreparer* preparer, QObject* parent)
      : QStyledItemDelegate(parent), preparer_(preparer) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 private:
  CellPreparer* preparer_;
};

// The list's column header. Its height is the one the widget library gives
// it: a section's title on one line in the header's font made bold (so that
// a highlighted section still fits), between the style's margins. The
// library finds it by laying out every title in that bold font, which loads
// and hints every glyph of the titles in a synthetic bold that the header
// never draws with: the largest part of creating the window. The height of
// one line of text in one font does not depend on the text, so the header
// asks the style for a section of one empty line instead. Where a section
// is more than one line of plain text in that font (a line break, a
// character the font lacks, an icon, a font or a size of its own, a sort
// indicator) the library measures it. The width of the
// hint, which a table does not use for its column header, is the header's
// length; a section's own size hint (what a double-click on its edge fits
// the column to) is still the library's.
class ListHeader : public QHeaderView {
 public:
  explicit ListHeader(QWidget* parent);
  QSize sizeHint() const override;

 private:
  // Whether every section is one line of plain text that the bold font
  // draws by itself (see above).
  bool SectionsArePlainLines(const QFontMetrics& bold) const;
};

// The report-style list. A double-click of the left button anywhere in it
// (on a row or the empty area below the rows) runs the handler, and so
// does Enter while a row is selected (so that a keyboard user can open a
// result); a press on the empty area leaves no row selected. A cell too narrow
// for its text shows the whole text as its tooltip.
class ListWidget : public QTableView {
 public:
  ListWidget(std::vector<QString> titles, QWidget* parent);
  ListModel* rows() const { return rows_; }
  Handler onDoubleClick;
  // Empties the list and shows its top. Once the rows the view then shows
  // all have their texts (the last cell of the last of them is set), their
  // cells are drawn ahead of the paint (see CellPreparer).
  void Clear();
  // Sets a cell's text (936). REQUIRES: the cell exists.
  void SetCell(int row, int column, std::string_view text);
  CellPreparer& preparer() { return preparer_; }
  // A list filled past this many rows ends the preparer's thread, which
  // gives back the memory of the fonts it keeps loaded.
  static constexpr int kRowsOfALargeSearch = 10000;
  // Announces the rows held back and lays the view out now, instead of on
  // the next run of the event loop: the next paint then shows them, and the
  // event loop has no second layout and paint of its own to do. With no rows
  // held back it does nothing: a list just cleared and about to be filled
  // again is laid out once, with its new rows, so that its scroll bars keep
  // their range instead of going to nothing and back (and being drawn anew).
  void ShowAppendedRows();
  // Announces the rows held back first.
  void doItemsLayout() override;
  // Lays out the headers and scroll bars unless nothing they depend on
  // changed since the last time (see Geometry).
  void updateGeometries() override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  // What the layout of the headers and scroll bars depends on: the rows and
  // columns and their lengths, the view's and viewport's sizes, the
  // headers' sizes and whether they show, the scroll positions. Laying the
  // view out again with all of these unchanged changes nothing, except that
  // the widget library raises both scroll bars above each other again and
  // so draws both anew, on every search.
  using Geometry = std::array<int, 18>;
  Geometry CurrentGeometry() const;
  // Hands the cells of the first `rows` rows the view shows to the preparer.
  void BeginPreparing(int rows);
  ListModel* rows_;  // owned by this view
  CellPreparer preparer_;
  // How many rows the view shows after the last Clear; 0 once they were
  // handed to the preparer, or when none are to be.
  int rowsToPrepare_ = 0;
  std::optional<Geometry> laidOut_;
};

// The progress bar: a smooth green fill from the left (the right in a
// right-to-left window) over a transparent box, without border or text. It
// draws what a style sheet of those three rules makes the widget library
// draw, without a style sheet: giving a widget one sets up the style
// sheet machinery for it (parsing, a style of its own, polishing), a
// noticeable part of creating the window.
class ProgressBarWidget : public QProgressBar {
 public:
  // The fill's colour.
  static constexpr QRgb kFill = 0xff06b025;
  explicit ProgressBarWidget(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The multi-line plain-text box. While it is hidden it keeps a text given to
// it as it came (936) and fills its document only when it is shown: a page
// of a megabyte costs its document more than the whole search that fetched
// and matched it, and a box nobody sees needs no document. Its text reads
// back the same either way.
class TextBoxWidget : public QPlainTextEdit {
 public:
  explicit TextBoxWidget(QWidget* parent);
  // Replaces the whole text (936).
  void SetText(std::string_view text);
  std::string Text() const;
  // The text in storage shared with the box while it is hidden (see
  // Toolkit::SharedControlText).
  std::shared_ptr<const std::string> SharedText() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The text while the document lags behind it; null once the document
  // holds the text. Never changed in place, since readers may share it.
  std::shared_ptr<const std::string> pending_;
};

}  // namespace velk::platform

#endif  // VELK_PLATFORM_TOOLKIT_QT_QT_WIDGETS_H_
