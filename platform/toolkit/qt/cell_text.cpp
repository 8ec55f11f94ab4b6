#include "platform/toolkit/qt/cell_text.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QList>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>
#include <vector>

namespace velk::platform {

namespace {

Ellipsis EllipsisOf(const QFont& font) {
  Ellipsis ellipsis;
  ellipsis.face = QRawFont::fromFont(font);
  if (!ellipsis.face.isValid()) return ellipsis;
  QList<quint32> glyphs =
      ellipsis.face.glyphIndexesForString(QString(QChar(0x2026)));
  if (glyphs.size() != 1 || glyphs[0] == 0) return ellipsis;
  QList<QPointF> advances = ellipsis.face.advancesForGlyphIndexes(glyphs);
  if (advances.size() != 1) return ellipsis;
  ellipsis.glyph = glyphs[0];
  ellipsis.advance = advances[0].x();
  return ellipsis;
}

// Whether a text elides by plain widths: left to right, and no tabs,
// controls, format characters, marks or joining letters (whose elision
// adds or keeps characters of its own).
bool ElidesByWidths(const QString& text) {
  for (QChar c : text) {
    switch (c.category()) {
      case QChar::Mark_NonSpacing:
      case QChar::Mark_SpacingCombining:
      case QChar::Mark_Enclosing:
      case QChar::Other_Control:
      case QChar::Other_Format:
      case QChar::Other_Surrogate:
      case QChar::Other_PrivateUse:
      case QChar::Other_NotAssigned:
        return false;
      default:
        break;
    }
    switch (c.direction()) {
      case QChar::DirL:
      case QChar::DirEN:
      case QChar::DirES:
      case QChar::DirET:
      case QChar::DirCS:
      case QChar::DirWS:
      case QChar::DirON:
        break;
      default:
        return false;
    }
    if (c.joiningType() != QChar::Joining_None) return false;
  }
  return true;
}

// How many characters of the text on `line` an elision at the right to
// `width` keeps before the ellipsis, measured on that line instead of laying
// the text out again: whole graphemes while their widths stay below the
// width less the ellipsis's; the grapheme that reaches it goes, and so does
// everything after it. The widths only grow along a left-to-right line, so
// the grapheme is found by halving. -1 when the font's own elision is
// needed.
int ElidedLength(const QString& text, const QTextLine& line, int width,
                 const Ellipsis& ellipsis) {
  const qreal available = width - ellipsis.advance;
  if (ellipsis.glyph == 0 || available < 0 || !ElidesByWidths(text)) {
    return -1;
  }
  // The ends of the graphemes, the last one the end of the text.
  std::vector<int> ends;
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  for (qsizetype end; (end = graphemes.toNextBoundary()) > 0;) {
    ends.push_back(static_cast<int>(end));
  }
  if (ends.empty() || ends.back() != text.size()) return -1;
  // The first grapheme whose end reaches the available width, else the last.
  // Each position on the line costs a walk along it, so the search starts
  // where the line's average width puts that grapheme, which is at most a
  // few graphemes off, and halves only what its neighbours leave open.
  const qreal start = line.cursorToX(0);
  auto reaches = [&](size_t grapheme) {
    return line.cursorToX(ends[grapheme]) - start >= available;
  };
  const size_t last = ends.size() - 1;
  const qreal natural = line.naturalTextWidth();
  size_t guess =
      natural > 0 ? static_cast<size_t>(ends.size() * available / natural) : 0;
  guess = std::min(guess, last);
  size_t low = 0;
  size_t high = last;
  if (guess < last && reaches(guess)) {
    high = guess;
    if (guess > 0 && !reaches(guess - 1)) low = guess;
  } else if (guess < last) {
    low = guess + 1;
    if (low < last && reaches(low)) high = low;
  }
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    if (reaches(middle)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low == 0 ? 0 : ends[low - 1];
}

}  // namespace

int CellTextMargin(const QStyle* style, const QWidget* widget) {
  return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}

QColor CellTextColor(const QStyleOptionViewItem& option) {
  QPalette::ColorGroup group = (option.state & QStyle::State_Enabled)
                                   ? QPalette::Normal
                                   : QPalette::Disabled;
  if (group == QPalette::Normal && !(option.state & QStyle::State_Active)) {
    group = QPalette::Inactive;
  }
  return option.palette.color(group, (option.state & QStyle::State_Selected)
                                         ? QPalette::HighlightedText
                                         : QPalette::Text);
}

bool CellText::LayOut(const QString& text, const QFont& font,
                      const QRect& textRect, Qt::LayoutDirection direction,
                      Qt::Alignment alignment, Qt::TextElideMode elideMode) {
  empty_ = text.isEmpty();
  if (empty_) return true;
  QTextOption textOption;
  textOption.setWrapMode(QTextOption::ManualWrap);
  textOption.setTextDirection(direction);
  textOption.setAlignment(QStyle::visualAlignment(direction, alignment));
  auto layOut = [&textOption, &textRect](QTextLayout& layout) {
    // The glyphs stay shaped after the layout ends: the elision's
    // positions, the glyph runs and the drawing below all read them, and a
    // layout that keeps none shapes its text again for each.
    layout.setCacheEnabled(true);
    layout.setTextOption(textOption);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
      line.setLineWidth(textRect.width());
      line.setPosition(QPointF(0, 0));
    }
    const bool oneLine = line.isValid() && !layout.createLine().isValid();
    layout.endLayout();
    return oneLine ? line : QTextLine();
  };

  layout_.setText(text);
  layout_.setFont(font);
  QTextLine line = layOut(layout_);
  // A line break in the text: the style lays out the lines it shows.
  if (!line.isValid() || line.textLength() != text.size()) return false;
  const QRect layoutRect =
      QStyle::alignedRect(Qt::LayoutDirectionAuto, alignment,
                          layout_.boundingRect().size().toSize(), textRect);
  position_ = QPointF(textRect.x(), layoutRect.top());
  if (elideMode != Qt::ElideNone &&
      line.naturalTextWidth() > textRect.width()) {
    ellipsis_ = EllipsisOf(font);
    kept_ = ElidedLength(text, line, textRect.width(), ellipsis_);
    if (kept_ < 0) {
      elidedLayout_.setText(
          QFontMetrics(font).elidedText(text, elideMode, textRect.width()));
      elidedLayout_.setFont(font);
      layOut(elidedLayout_);
    }
  }
  return true;
}

void CellText::Draw(QPainter* painter) const {
  if (empty_) return;
  if (kept_ >= 0) {
    // The kept glyphs as laid out, then the ellipsis where they end.
    if (kept_ > 0) {
      for (const QGlyphRun& run : layout_.glyphRuns(0, kept_)) {
        painter->drawGlyphRun(position_, run);
      }
    }
    const QTextLine line = layout_.lineAt(0);
    QGlyphRun dots;
    dots.setRawFont(ellipsis_.face);
    dots.setGlyphIndexes({ellipsis_.glyph});
    dots.setPositions({QPointF(line.cursorToX(kept_), line.ascent())});
    painter->drawGlyphRun(position_, dots);
  } else if (elidedLayout_.lineCount() > 0) {
    elidedLayout_.draw(painter, position_);
  } else {
    layout_.draw(painter, position_);
  }
}

QFont UnsharedFont(const QFont& font) {
  QFont unshared = font;
  // Setting a different strategy detaches the copy into a private of its
  // own, which starts without an engine; setting the font's own strategy
  // back leaves it equal to the font.
  unshared.setStyleStrategy(
      QFont::StyleStrategy(font.styleStrategy() ^ QFont::NoAntialias));
  unshared.setStyleStrategy(font.styleStrategy());
  return unshared;
}

}  // namespace velk::platform
