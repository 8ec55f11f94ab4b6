/*
 * Hands a list's soon-visible cells to a worker thread that draws each onto an image, and lets the
 * paint copy such an image instead of drawing the cell. Prepare queues a Job under mutex_ and
 * wakes or starts the thread; Run takes it, draws cells with the lock released, and files each
 * result in prepared_ only while generation_ still matches the value it started under. Drop,
 * Prepare and the destructor bump generation_, so stale work is discarded after the cell in hand.
 * Images the paint has copied, or that went unused, collect in spent_ and go back to the thread as
 * spares with the next Job.
 */
#include "platform/toolkit/qt/cell_preparer.h"

#include <QAbstractItemView>
#include <QBrush>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPalette>
#include <QRect>
#include <QStyle>
#include <QTransform>
#include <QWidget>
#include <cmath>
#include <utility>

#include "platform/toolkit/qt/cell_text.h"
#include "platform/toolkit/qt/qt_text.h"

namespace velk::platform {

// Only an opaque solid brush on an auto-filling viewport gives one colour to prepare against; a
// gradient or translucent colour would blend with what lies beneath.
std::optional<QColor> CellBackdrop(const QAbstractItemView* view) {
  const QWidget* port = view->viewport();
  if (port == nullptr || !port->autoFillBackground()) return std::nullopt;
  const QBrush brush = port->palette().brush(port->backgroundRole());
  if (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255) {
    return std::nullopt;
  }
  return brush.color();
}

namespace {

// One of `spare` of that size and format, taken from it, else a new image.
QImage SpareImage(std::vector<QImage>& spare, const QSize& size,
                  QImage::Format format) {
  // A match is removed by moving the last image into its slot and popping the back, so the order
  // of spare is not kept.
  for (QImage& image : spare) {
    if (image.size() == size && image.format() == format) {
      QImage taken = std::move(image);
      image = std::move(spare.back());
      spare.pop_back();
      return taken;
    }
  }
  return QImage(size, format);
}

}  // namespace

CellPreparer::CellPreparer() = default;

// Bumping generation_ makes a thread mid-job stop after its current cell; stopping_ makes it
// return instead of waiting for another job.
CellPreparer::~CellPreparer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    ++generation_;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void CellPreparer::Prepare(const Look& look, std::vector<Cell> cells) {
  // Drop clears look_ first, so if the font check below fails, DrawPrepared finds no look and
  // copies nothing.
  Drop();
  // A thread told to end takes no further job: it is let end, and another
  // started.
  bool ended = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended = ending_;
  }
  // Run returns on ending_ only once it has no job, so this join waits for the job in hand;
  // clearing ending_ afterwards keeps the new thread from ending at once.
  if (ended) {
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = false;
  }
  Job job{look, std::move(cells), format_, hints_, std::move(spent_)};
  spent_.clear();
  // The thread draws with a font of its own (see UnsharedFont); the one
  // kept here is compared with the cells' fonts when they are painted.
  job.look.font = UnsharedFont(look.font);
  // When the thread's copy of the font does not compare equal to the look's font, nothing is
  // prepared.
  if (!(job.look.font == look.font)) return;
  look_ = look;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = std::move(job);
  }
  if (!thread_.joinable()) {
    thread_ = std::thread([this] { Run(); });
  } else {
    wake_.notify_all();
  }
}

void CellPreparer::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
}

void CellPreparer::Drop() {
  look_.reset();
  std::lock_guard<std::mutex> lock(mutex_);
  // A running thread sees the new generation after its current cell and keeps nothing more; images
  // already prepared become spares.
  ++generation_;
  job_.reset();
  for (Prepared& unused : prepared_) spent_.push_back(std::move(unused.image));
  prepared_.clear();
}

void CellPreparer::AwaitPrepared() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return !job_.has_value() && !busy_; });
}

void CellPreparer::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock,
               [this] { return stopping_ || ending_ || job_.has_value(); });
    // With ending_ set and a job queued, the job is still taken; the thread returns on a later
    // pass, once job_ is empty.
    if (stopping_ || !job_.has_value()) return;
    Job job = std::move(*job_);
    job_.reset();
    // Read under the lock, so each finished cell can be checked against a Prepare or Drop that
    // came while drawing was unlocked.
    const uint64_t generation = generation_;
    busy_ = true;
    lock.unlock();
    for (const Cell& cell : job.cells) {
      Prepared prepared{cell.row, cell.column, FromGbk(cell.text),
                        SpareImage(job.spare, cell.size, job.format),
                        job.hints};
      CellText text;
      const QRect textRect =
          QRect(QPoint(0, 0), cell.size)
              .adjusted(job.look.margin, 0, -job.look.margin, 0);
      // A null image, as QImage gives when it cannot allocate, also leaves the cell unprepared.
      if (prepared.image.isNull() ||
          !text.LayOut(prepared.text, job.look.font, textRect,
                       job.look.direction, job.look.alignment,
                       job.look.elideMode)) {
        continue;  // the style draws it
      }
      prepared.image.fill(job.look.backdrop);
      {
        QPainter painter(&prepared.image);
        // All hints are cleared and only the paint's recorded ones set, so the pixels match what
        // the paint's painter would produce.
        painter.setRenderHints(~QPainter::RenderHints(), false);
        painter.setRenderHints(job.hints, true);
        painter.setPen(job.look.textColor);
        text.Draw(&painter);
      }
      lock.lock();
      const bool current = generation == generation_;
      if (current) prepared_.push_back(std::move(prepared));
      lock.unlock();
      if (!current) break;
    }
    lock.lock();
    busy_ = false;
    idle_.notify_all();
  }
}

bool CellPreparer::PaintsAsPrepared(QPainter* painter) {
  const QPaintEngine* engine = painter->paintEngine();
  // Only a raster engine drawing into a QImage can be compared; format_ and hints_ are noted only
  // past these checks, for the next Job.
  if (engine == nullptr || engine->type() != QPaintEngine::Raster) return false;
  const QPaintDevice* device = engine->paintDevice();
  if (device == nullptr || device->devType() != QInternal::Image) return false;
  const auto* image = static_cast<const QImage*>(device);
  format_ = image->format();
  hints_ = painter->renderHints();
  // Pixels land one for one: no scaling, and a whole-pixel offset, under
  // which text is laid on the pixel grid as it is at the image's corner.
  const QTransform transform = painter->deviceTransform();
  // For example a device offset of (12, 40) passes, while (12.5, 40), any scale or a rotation
  // fails.
  return image->devicePixelRatio() == 1.0 &&
         transform.type() <= QTransform::TxTranslate &&
         transform.dx() == std::floor(transform.dx()) &&
         transform.dy() == std::floor(transform.dy()) &&
         painter->opacity() == 1.0 &&
         painter->compositionMode() == QPainter::CompositionMode_SourceOver;
}

bool CellPreparer::DrawPrepared(QPainter* painter,
                                const QStyleOptionViewItem& option, int row,
                                int column, int margin,
                                const std::optional<QColor>& backdrop) {
  if (!look_.has_value()) return false;
  const Look& look = *look_;
  constexpr QStyle::State kDrawnOver =
      QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver;
  // Any state the prepared image does not hold (selection, focus, hover, alternate rows, a cell
  // brush) or any change in the look since Prepare sends the caller to draw the cell itself.
  if ((option.state & kDrawnOver) ||
      (option.features & QStyleOptionViewItem::Alternate) ||
      option.backgroundBrush.style() != Qt::NoBrush ||
      backdrop != look.backdrop || margin != look.margin ||
      option.direction != look.direction ||
      option.displayAlignment != look.alignment ||
      option.textElideMode != look.elideMode ||
      CellTextColor(option) != look.textColor || !(option.font == look.font) ||
      !PaintsAsPrepared(painter)) {
    return false;
  }
  QImage image;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first entry for this row and column is removed whether it matches or not, so each
    // prepared cell is looked at once; a mismatched image becomes a spare.
    for (auto it = prepared_.begin(); it != prepared_.end(); ++it) {
      if (it->row != row || it->column != column) continue;
      if (it->text == option.text && it->image.size() == option.rect.size() &&
          it->image.format() == format_ && it->hints == hints_) {
        image = std::move(it->image);
      } else {
        spent_.push_back(std::move(it->image));
      }
      prepared_.erase(it);
      break;
    }
  }
  if (image.isNull()) return false;
  painter->drawImage(option.rect.topLeft(), image);
  // The copied image is kept as a spare for the next Job rather than freed during the paint.
  spent_.push_back(std::move(image));
  ++drawnPrepared_;
  return true;
}

}  // namespace velk::platform
