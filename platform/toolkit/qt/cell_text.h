// One cell's text as the list draws it: laid out once, on one line, in the
// cell's font, elided at the right where the cell is too narrow, and drawn
// from that one layout (see CellDelegate). For the Qt backend's own files.
#ifndef VELK_PLATFORM_TOOLKIT_QT_CELL_TEXT_H_
#define VELK_PLATFORM_TOOLKIT_QT_CELL_TEXT_H_

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <QString>
#include <QStyleOptionViewItem>
#include <QTextLayout>

class QPainter;
class QStyle;
class QWidget;

namespace velk::platform {

// The ellipsis of an elided text: the font's own elision takes it from the
// font's first face when that face has it (and writes three dots when not).
struct Ellipsis {
  QRawFont face;
  quint32 glyph = 0;  // 0: the face lacks it
  qreal advance = 0;
};

// The room a cell leaves free at each side of its text, as the style lays a
// cell out: its focus frame's margin and one pixel more.
int CellTextMargin(const QStyle* style, const QWidget* widget);

// The colour a cell's text is drawn in, as the style picks it from the
// cell's palette and state.
QColor CellTextColor(const QStyleOptionViewItem& option);

// Not copyable (a layout is not). Any thread may use one, with a font of its
// own (see UnsharedFont).
class CellText {
 public:
  CellText() = default;
  CellText(const CellText&) = delete;
  CellText& operator=(const CellText&) = delete;

  // Lays `text` out for `textRect`, the cell less its margins, placed as
  // `alignment` says and elided as `elideMode` says. False when the text is
  // not one line (a line break): the style must draw the cell. An empty
  // text draws nothing.
  bool LayOut(const QString& text, const QFont& font, const QRect& textRect,
              Qt::LayoutDirection direction, Qt::Alignment alignment,
              Qt::TextElideMode elideMode);
  // Draws the text in the painter's pen.
  void Draw(QPainter* painter) const;

 private:
  QTextLayout layout_;
  QTextLayout elidedLayout_;  // when the font's own elision is needed
  QPointF position_;
  Ellipsis ellipsis_;
  int kept_ = -1;  // characters drawn before the ellipsis
  bool empty_ = true;
};

// A copy of `font` that shares nothing with it. A font keeps the engine it
// was last drawn with in the private part its copies share, and drawing with
// a copy on another thread replaces that engine under the first thread's
// feet; a font of its own is safe there.
QFont UnsharedFont(const QFont& font);

}  // namespace velk::platform

#endif  // VELK_PLATFORM_TOOLKIT_QT_CELL_TEXT_H_
