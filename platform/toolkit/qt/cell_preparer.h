// Draws the cells a list is about to show on a thread of its own, while the
// widget library's thread is still busy filling the list. For the Qt
// backend's own files.
#ifndef VELK_PLATFORM_TOOLKIT_QT_CELL_PREPARER_H_
#define VELK_PLATFORM_TOOLKIT_QT_CELL_PREPARER_H_

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>
#include <QStyleOptionViewItem>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QAbstractItemView;

namespace velk::platform {

// What the view paints under a cell before the cell itself, when that is
// one opaque colour: its viewport's background. Nothing otherwise.
std::optional<QColor> CellBackdrop(const QAbstractItemView* view);

// A search fills thousands of rows, then the list is painted once; drawing
// its few dozen visible cells is most of what the window adds to a search.
// As soon as the rows the list shows first have their texts, the list hands
// them to a preparer, which draws each cell on its own thread as the cell
// delegate would: the cell's backdrop, then its text (CellText). The paint
// then copies a prepared cell instead of drawing it, when it was prepared
// from exactly what the paint would draw it from: the same text, size,
// font, alignment, elision and colours, on the same backdrop, unselected
// and without focus, onto an image of the same format through a plain
// translation. Anything else is drawn as before, so a prepared cell is
// never wrong, only unused.
//
// The thread stays between preparations, so that the fonts and glyphs it
// loaded stay loaded: a fresh thread takes about three times as long, and
// would often finish after the paint. Those fonts take memory of their own
// (the widget library keeps fonts per thread, and maps the font file again
// for each), about 4 MB; the list ends the thread when a search grows large
// (see Release).
class CellPreparer {
 public:
  // What every cell of one preparation is drawn from besides its text.
  struct Look {
    QFont font;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    Qt::Alignment alignment;
    Qt::TextElideMode elideMode = Qt::ElideRight;
    QColor textColor;
    QColor backdrop;
    int margin = 0;  // left free at each side of the text
  };
  struct Cell {
    int row = 0;
    int column = 0;
    std::string text;  // 936, as the list keeps it
    QSize size;
  };

  CellPreparer();
  ~CellPreparer();
  CellPreparer(const CellPreparer&) = delete;
  CellPreparer& operator=(const CellPreparer&) = delete;

  // Drops what was prepared before and begins preparing `cells`.
  void Prepare(const Look& look, std::vector<Cell> cells);
  // Drops what was prepared and stops the preparation under way.
  void Drop();
  // Ends the thread once it has finished the preparation under way,
  // which gives its fonts' memory back; the next Prepare starts another.
  void Release();
  // Draws the cell at `row` and `column`, which `option` describes (its
  // style option, complete), on `backdrop` from its prepared image, if it
  // has one that matches (see above). False when it has none: the caller
  // draws the cell. A prepared cell is drawn once.
  bool DrawPrepared(QPainter* painter, const QStyleOptionViewItem& option,
                    int row, int column, int margin,
                    const std::optional<QColor>& backdrop);

  // For tests: waits until the preparation under way has finished, and
  // counts the cells drawn from prepared images.
  void AwaitPrepared();
  int drawnPrepared() const { return drawnPrepared_; }

 private:
  struct Job {
    Look look;
    std::vector<Cell> cells;
    QImage::Format format;
    QPainter::RenderHints hints;
    // Images of cells copied before, drawn on again where a cell has the
    // same size and format: no fresh memory to fault in on the thread, and
    // none freed on the widget library's thread during the paint.
    std::vector<QImage> spare;
  };
  struct Prepared {
    int row;
    int column;
    QString text;
    QImage image;
    QPainter::RenderHints hints;  // drawn with
  };
  void Run();
  // Whether a cell drawn through `painter` would come out as the prepared
  // image's pixels would; notes the device's format and the hints.
  bool PaintsAsPrepared(QPainter* painter);

  // Read and written on the widget library's thread only, as is thread_.
  std::optional<Look> look_;  // of the preparation under way, font shared
  // The format and hints of the last image a cell was drawn on: a
  // preparation draws on the same.
  QImage::Format format_ = QImage::Format_RGB32;
  QPainter::RenderHints hints_ = QPainter::TextAntialiasing;
  int drawnPrepared_ = 0;
  std::vector<QImage> spent_;  // copied by the paint, for the next Job

  // Started with the first preparation, and again with the first after
  // Release; joined on the widget library's thread.
  std::thread thread_;

  // Guards the members below, which both threads use.
  std::mutex mutex_;
  std::condition_variable wake_;  // a job, or stopping or ending
  std::condition_variable idle_;  // the thread took no job or finished one
  std::optional<Job> job_;
  bool busy_ = false;
  bool stopping_ = false;    // the preparer is going
  bool ending_ = false;      // the thread ends when it has no job
  uint64_t generation_ = 0;  // one more at each Prepare and Drop
  std::vector<Prepared> prepared_;
};

}  // namespace velk::platform

#endif  // VELK_PLATFORM_TOOLKIT_QT_CELL_PREPARER_H_
