// The Qt toolkit on real widgets under the offscreen platform: what the
// widgets show for each operation, the window's frame and controls, event
// delivery and what assistive technology reads. The operations' contract,
// shared with every backend, is in qt_toolkit_contract_test.cpp.
#include "platform/toolkit/qt/qt_toolkit.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTest>
#include <QToolTip>
#include <QWindow>
#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/toolkit/qt/qt_driver.h"
#include "platform/toolkit/qt/qt_internal.h"
#include "platform/toolkit/toolkit_test_ids.h"

namespace velk::platform {
namespace {

// The ids and texts every toolkit test shares.
using namespace contract;

constexpr char kSearch[] = "\xCB\xD1\xCB\xF7";  // 搜索

class QtToolkitTest : public ::testing::Test {
 protected:
  QtToolkitTest() : driver_(toolkit_) {}

  WindowTable Table() {
    WindowTable table;
    table.id = kWindow;
    table.caption = std::string("VELK") + kZhongWen;
    table.outerWidth = 646;
    table.outerHeight = 498;
    table.clientWidth = 640;
    table.clientHeight = 469;
    table.onCreated = [this] { events_.push_back("created"); };
    auto add = [&table](ControlId id, const char* name, ControlKind kind,
                        Rect rect) -> ControlEntry& {
      ControlEntry& c = table.controls.emplace_back();
      c.id = id;
      c.name = name;
      c.kind = kind;
      c.rect = rect;
      return c;
    };
    add(kLabel, "label", ControlKind::kLabel, {16, 8, 80, 32}).text = kZhongWen;
    add(kEdit, "edit", ControlKind::kEdit, {96, 9, 136, 23});
    ControlEntry& button =
        add(kButton, "button", ControlKind::kButton, {248, 8, 88, 24});
    button.text = kSearch;
    button.onClick = [this] { events_.push_back("click"); };
    ControlEntry& list =
        add(kList, "list", ControlKind::kList, {0, 48, 640, 408});
    list.columns = {{"a", 100}, {"b", 80}, {kZhongWen, 450}};
    list.onDoubleClick = [this] {
      events_.push_back("double " +
                        std::to_string(toolkit_.SelectedRow(kList)));
    };
    add(kBar, "bar", ControlKind::kStatusBar, {0, 449, 640, 20}).parts = {
        {100, kCount}, {180, "b"}, {360, "c"}};
    add(kProgress, "progress", ControlKind::kProgressBar, {314, 455, 312, 10});
    add(kTimer, "timer", ControlKind::kTimer, {}).onElapsed = [this] {
      events_.push_back("tick");
    };
    add(kBox, "box", ControlKind::kTextBox, {648, 424, 48, 24}).hidden = true;
    return table;
  }

  void Create() {
    ASSERT_TRUE(toolkit_.CreateMainWindow(Table()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(toolkit_.impl().window.get()));
  }
  template <typename W>
  W* Widget(ControlId id) {
    return static_cast<W*>(toolkit_.impl().controls.at(id).widget);
  }
  void FillRows(int count) {
    for (int i = 0; i < count; ++i) {
      int row = toolkit_.AppendRow(kList);
      toolkit_.SetCellText(kList, row, 2, "link" + std::to_string(i));
    }
  }
  // Clears the list, as a search does, and fills `rows` rows, each cell
  // with text(row, column).
  void RefillList(int rows, const std::function<std::string(int, int)>& text) {
    toolkit_.ClearRows(kList);
    for (int row = 0; row < rows; ++row) {
      ASSERT_EQ(toolkit_.AppendRow(kList), row);
      for (int column = 0; column < 3; ++column) {
        toolkit_.SetCellText(kList, row, column, text(row, column));
      }
    }
  }
  // The rows a list shows from its top, the last perhaps in part.
  static int RowsShown(const ListWidget* list) {
    const int height = list->verticalHeader()->defaultSectionSize();
    return (list->viewport()->height() + height - 1) / height;
  }
  // The list drawn onto an image of `format` (filled red first, so that
  // whatever the list leaves undrawn shows).
  static QImage Rendered(ListWidget* list,
                         QImage::Format format = QImage::Format_RGB32) {
    QImage image(list->size(), format);
    image.fill(Qt::red);
    list->render(&image);
    return image;
  }

  QtToolkit toolkit_;
  QtDriver driver_;
  std::vector<std::string> events_;
};

// Work given for after the first paint waits for it, whether given before
// the window exists or after, runs once and in order; work given later runs
// from the next pump, never inside the call.
TEST_F(QtToolkitTest, WorkAfterTheFirstPaintWaitsForItAndRunsOnce) {
  auto record = [this](const char* name) {
    return [this, name] {
      events_.push_back(std::string(name) + (toolkit_.impl().window->painted()
                                                 ? " after paint"
                                                 : " before paint"));
    };
  };
  toolkit_.RunAfterFirstPaint(record("early"));
  ASSERT_TRUE(toolkit_.CreateMainWindow(Table()));
  toolkit_.RunAfterFirstPaint(record("second"));
  EXPECT_EQ(events_, std::vector<std::string>{"created"});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(toolkit_.impl().window.get()));
  toolkit_.PumpEvents();
  EXPECT_EQ(events_, (std::vector<std::string>{"created", "early after paint",
                                               "second after paint"}));
  toolkit_.RunAfterFirstPaint(record("late"));
  EXPECT_EQ(events_.size(), 3u);
  toolkit_.PumpEvents();
  toolkit_.PumpEvents();
  EXPECT_EQ(events_, (std::vector<std::string>{"created", "early after paint",
                                               "second after paint",
                                               "late after paint"}));
}

TEST_F(QtToolkitTest, CreatesEveryControlAtItsPlaceThenRunsCreatedOnce) {
  Create();
  EXPECT_EQ(events_, std::vector<std::string>{"created"});
  for (const ControlEntry& c : Table().controls) {
    if (c.kind == ControlKind::kTimer) continue;
    SCOPED_TRACE(c.name);
    EXPECT_EQ(driver_.ControlRect(c.id), c.rect);
    EXPECT_EQ(driver_.ControlVisible(c.id), !c.hidden);
  }
  EXPECT_FALSE(driver_.TimerRunning(kTimer));
  // The progress bar lies above the status bar.
  QWidget* window = toolkit_.impl().window.get();
  EXPECT_EQ(window->childAt(320, 460), Widget<QWidget>(kProgress));
  // A second window is refused.
  EXPECT_FALSE(toolkit_.CreateMainWindow(Table()));
}

TEST_F(QtToolkitTest, WindowHasAFixedFrameWithOnlyACloseBoxCentred) {
  Create();
  QWidget* window = toolkit_.impl().window.get();
  Qt::WindowFlags flags = window->windowFlags();
  // A normal top-level window, owned by no other (a tool window or a
  // transient one gets no taskbar button and no place in Alt+Tab), which
  // assistive technology names by its caption.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);
  ASSERT_NE(window->windowHandle(), nullptr);
  EXPECT_EQ(window->windowHandle()->type(), Qt::Window);
  EXPECT_EQ(window->windowHandle()->transientParent(), nullptr);
  QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(window);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->text(QAccessible::Name), QString::fromUtf8("VELK中文"));
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(driver_.ClientWidth(), 640);
  EXPECT_EQ(driver_.ClientHeight(), 469);
  EXPECT_FALSE(driver_.Resizable());
  window->resize(800, 600);
  EXPECT_EQ(window->size(), QSize(640, 469));
  QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(driver_.WindowX(), area.x() + (area.width() - 646) / 2);
  EXPECT_EQ(driver_.WindowY(), area.y() + (area.height() - 498) / 2);
  EXPECT_EQ(window->backgroundRole(), QPalette::Window);
  EXPECT_TRUE(window->autoFillBackground());
}

TEST_F(QtToolkitTest, IconHas32And48ImagesIn32BitColour) {
  Create();
  QIcon icon = toolkit_.impl().window->windowIcon();
  QList<QSize> sizes = icon.availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(32, 32)));
  EXPECT_TRUE(sizes.contains(QSize(48, 48)));
  for (int size : {32, 48}) {
    SCOPED_TRACE(size);
    QImage image = DrawAppIcon(size);
    EXPECT_EQ(image.size(), QSize(size, size));
    EXPECT_EQ(image.depth(), 32);
    EXPECT_TRUE(image.hasAlphaChannel());
    // Drawn, not blank: the corner is clear and the middle is not.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_GT(qAlpha(image.pixel(size / 2, size / 2)), 0);
    // The window's image is that picture, pixel for pixel (the window's
    // images are drawn on another thread while its controls are made). A
    // pixmap keeps its colours premultiplied.
    EXPECT_EQ(icon.pixmap(size, size)
                  .toImage()
                  .convertToFormat(QImage::Format_ARGB32_Premultiplied),
              image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }
}

TEST_F(QtToolkitTest, FontDrawsEveryChineseCharacterOfTheWindow) {
  Create();
  QFont font = Widget<QLabel>(kLabel)->font();
  QRawFont raw = QRawFont::fromFont(font);
  ASSERT_TRUE(raw.isValid());
  // 请输入番号搜索名称大小磁性链接迅雷下载双击打开数量状态进度待中完成无资源或者重新严错误种子器群
  const QString chinese = QString::fromUtf8(
      "\xE8\xAF\xB7\xE8\xBE\x93\xE5\x85\xA5\xE7\x95\xAA\xE5\x8F\xB7\xE6\x90\x9C"
      "\xE7\xB4\xA2\xE5\x90\x8D\xE7\xA7\xB0\xE5\xA4\xA7\xE5\xB0\x8F\xE7\xA3\x81"
      "\xE6\x80\xA7\xE9\x93\xBE\xE6\x8E\xA5\xE8\xBF\x85\xE9\x9B\xB7\xE4\xB8\x8B"
      "\xE8\xBD\xBD\xE5\x8F\x8C\xE5\x87\xBB\xE6\x89\x93\xE5\xBC\x80\xE6\x95\xB0"
      "\xE9\x87\x8F\xE7\x8A\xB6\xE6\x80\x81\xE8\xBF\x9B\xE5\xBA\xA6\xE5\xBE\x85"
      "\xE4\xB8\xAD\xE5\xAE\x8C\xE6\x88\x90\xE6\x97\xA0\xE8\xB5\x84\xE6\xBA\x90"
      "\xE6\x88\x96\xE8\x80\x85\xE9\x87\x8D\xE6\x96\xB0\xE4\xB8\xA5\xE9\x94\x99"
      "\xE8\xAF\xAF\xE7\xA7\x8D\xE5\xAD\x90\xE5\x99\xA8\xE7\xBE\xA4\xEF\xBC"
      "\x9A");
  for (QChar ch : chinese) {
    EXPECT_TRUE(raw.supportsCharacter(ch))
        << "U+" << std::hex << static_cast<int>(ch.unicode());
  }
}

TEST_F(QtToolkitTest, FontIsDrawnUnhintedAsItsConfigurationSets) {
  Create();
  // The CJK font's package turns its hinting off (font_hinting_test.cpp).
  // The window's texts are drawn as with no hinting asked for, and not as
  // with the style the configuration would otherwise give (slight, which
  // the widget library draws as vertical hinting).
  auto drawn = [](QFont font, QFont::HintingPreference preference) {
    font.setHintingPreference(preference);
    QImage image(240, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // 中文 with Latin letters and digits, as the status bar shows them.
    painter.drawText(image.rect(), Qt::AlignCenter,
                     QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87 Ag 1.2 GB"));
    return image;
  };
  const QFont font = Widget<QLabel>(kLabel)->font();
  const QImage asShown = drawn(font, QFont::PreferDefaultHinting);
  EXPECT_EQ(asShown, drawn(font, QFont::PreferNoHinting));
  EXPECT_NE(asShown, drawn(font, QFont::PreferVerticalHinting));
}

TEST_F(QtToolkitTest, TextsCrossAs936BothWays) {
  Create();
  toolkit_.SetCaption(kWindow, kZhongWen);
  EXPECT_EQ(toolkit_.impl().window->windowTitle(), QString::fromUtf8("中文"));
  EXPECT_EQ(Widget<QLabel>(kLabel)->text(), QString::fromUtf8("中文"));
  EXPECT_EQ(Widget<QPushButton>(kButton)->text(), QString::fromUtf8("搜索"));
  EXPECT_EQ(driver_.PartText(kBar, 0), kCount);
  EXPECT_EQ(driver_.ColumnTitle(kList, 2), kZhongWen);

  struct Case {
    const char* name;
    std::string text;
  };
  const Case kCases[] = {
      {"empty", ""},
      {"ascii", "ABC-123"},
      {"chinese", kZhongWen},
      {"mixed with full-width colon", kCount},
      {"euro sign byte", "\x80"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    toolkit_.SetControlText(kEdit, c.text);
    EXPECT_EQ(toolkit_.ControlText(kEdit), c.text);
    toolkit_.SetControlText(kBox, c.text);
    EXPECT_EQ(toolkit_.ControlText(kBox), c.text);
    toolkit_.SetPartText(kBar, 1, c.text);
    EXPECT_EQ(driver_.PartText(kBar, 1), c.text);
    int row = toolkit_.AppendRow(kList);
    toolkit_.SetCellText(kList, row, 1, c.text);
    EXPECT_EQ(toolkit_.CellText(kList, row, 1), c.text);
  }
  EXPECT_EQ(Widget<QLineEdit>(kEdit)->text(),
            QString::fromUtf8("\xE2\x82\xAC"));
}

TEST_F(QtToolkitTest, TextBoxIsHiddenPlainTextAndKeepsLongTexts) {
  Create();
  auto* box = Widget<QPlainTextEdit>(kBox);
  EXPECT_FALSE(box->isVisible());
  EXPECT_EQ(box->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  // Beyond the right edge of the client area as well.
  EXPECT_GE(box->x(), driver_.ClientWidth());
  std::string big;
  for (int i = 0; i < 20000; ++i) big += std::string(kZhongWen) + "<td>";
  toolkit_.SetControlText(kBox, big);
  EXPECT_EQ(toolkit_.ControlText(kBox), big);
  // Markup is kept as text, never interpreted.
  toolkit_.SetControlText(kBox, "<b>x</b>&amp;");
  EXPECT_EQ(toolkit_.ControlText(kBox), "<b>x</b>&amp;");

  // Shown, the box holds the text in its document; set while shown, the
  // document takes it at once; either way the text reads back.
  std::string lines = std::string(kZhongWen) + "\n<tr>\nend";
  toolkit_.SetControlText(kBox, lines);
  box->show();
  EXPECT_EQ(box->toPlainText(), QString::fromUtf8("中文\n<tr>\nend"));
  EXPECT_EQ(toolkit_.ControlText(kBox), lines);
  toolkit_.SetControlText(kBox, kZhongWen);
  EXPECT_EQ(box->toPlainText(), QString::fromUtf8("中文"));
  EXPECT_EQ(toolkit_.ControlText(kBox), kZhongWen);
  box->hide();
  toolkit_.SetControlText(kBox, "");
  EXPECT_EQ(toolkit_.ControlText(kBox), "");
}

TEST_F(QtToolkitTest, ListIsAnUnsortedSingleRowReportWithAFixedHeader) {
  Create();
  auto* list = Widget<QTableView>(kList);
  EXPECT_TRUE(list->showGrid());
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_FALSE(list->isSortingEnabled());
  EXPECT_FALSE(list->wordWrap());
  EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_FALSE(list->verticalHeader()->isVisible());
  EXPECT_TRUE(list->horizontalHeader()->isVisible());
  EXPECT_FALSE(list->horizontalHeader()->sectionsClickable());
  for (auto [column, width] : {std::pair{0, 100}, {1, 80}, {2, 450}}) {
    EXPECT_EQ(driver_.ColumnWidth(kList, column), width);
  }
  EXPECT_EQ(list->palette().color(QPalette::Base), QColor(Qt::white));
  EXPECT_EQ(list->palette().color(QPalette::Text), QColor(Qt::black));

  // Clicking a header leaves the rows in their order.
  for (const char* link : {"b", "c", "a"}) {
    toolkit_.SetCellText(kList, toolkit_.AppendRow(kList), 0, link);
  }
  QHeaderView* header = list->horizontalHeader();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionPosition(0) + 10, 5));
  EXPECT_EQ(toolkit_.CellText(kList, 0, 0), "b");
  EXPECT_EQ(toolkit_.CellText(kList, 2, 0), "a");
  // A long cell stays on one row.
  toolkit_.SetCellText(kList, 0, 2, std::string(2000, 'm'));
  EXPECT_EQ(list->rowHeight(0), list->rowHeight(1));
}

// The column header is as tall as the widget library's own measure makes it
// (its titles in bold, between the style's margins), whatever the font; a
// title of two lines makes it taller, and so may one with a character the
// font lacks (drawn from another font).
TEST_F(QtToolkitTest, ColumnHeaderIsAsTallAsTheLibraryMeasuresIt) {
  Create();
  QHeaderView* header = Widget<QTableView>(kList)->horizontalHeader();
  EXPECT_EQ(header->height(), header->QHeaderView::sizeHint().height());
  ListWidget twoLines({"a", QString::fromUtf8("名称\n大小")}, nullptr);
  QHeaderView* tall = twoLines.horizontalHeader();
  ListWidget otherFont({"a", QString::fromUtf8("大小 \u0e01\u2603\U0001d11e")},
                       nullptr);
  const QFont base = header->font();
  for (int pixels : {0, 9, 20, 31}) {
    for (QHeaderView* h : {header, tall, otherFont.horizontalHeader()}) {
      QFont font = base;
      if (pixels > 0) font.setPixelSize(pixels);
      h->setFont(font);
      SCOPED_TRACE(pixels);
      EXPECT_EQ(h->sizeHint().height(), h->QHeaderView::sizeHint().height());
    }
  }
  EXPECT_GT(tall->sizeHint().height(), header->sizeHint().height());
}

TEST_F(QtToolkitTest, StatusPartsFollowEachOtherAndIgnoreOtherNumbers) {
  Create();
  EXPECT_EQ(driver_.PartRect(kBar, 0), (Rect{0, 0, 100, 20}));
  EXPECT_EQ(driver_.PartRect(kBar, 1), (Rect{100, 0, 180, 20}));
  EXPECT_EQ(driver_.PartRect(kBar, 2), (Rect{280, 0, 360, 20}));
  toolkit_.SetPartText(kBar, 3, "x");
  toolkit_.SetPartText(kBar, -1, "x");
  EXPECT_EQ(driver_.PartText(kBar, 0), kCount);
  EXPECT_EQ(driver_.PartText(kBar, 1), "b");
  EXPECT_EQ(driver_.PartText(kBar, 2), "c");
}

TEST_F(QtToolkitTest, ProgressStoresUpTo32767AndShowsWithinItsRange) {
  Create();
  struct Case {
    const char* name;
    int set;
    int stored;
    int shown;
  };
  const Case kCases[] = {
      {"inside", 50, 50, 50},
      {"below", -5, 0, 0},
      {"past the range", 101, 101, 100},
      {"ceiling", 32767, 32767, 100},
      {"past the ceiling", 40000, 32767, 100},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    toolkit_.SetProgressPosition(kProgress, c.set);
    EXPECT_EQ(toolkit_.ProgressPosition(kProgress), c.stored);
    EXPECT_EQ(driver_.ShownProgress(kProgress), c.shown);
  }
  auto* bar = Widget<QProgressBar>(kProgress);
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 100);
  EXPECT_FALSE(bar->isTextVisible());
}

// The progress bar looks, pixel for pixel, as the widget library draws a bar
// with the style sheet it stands for (a green fill, no border, no
// background, no text): over the whole range, in ranges whose shares round,
// and in a right-to-left window.
TEST_F(QtToolkitTest, ProgressBarLooksAsItsStyleSheetDraws) {
  QWidget host;
  host.resize(330, 20);
  host.setAutoFillBackground(true);
  QPalette palette = host.palette();
  palette.setColor(QPalette::Window, QColor(0x40, 0x80, 0xc0));
  host.setPalette(palette);
  ProgressBarWidget ours(&host);
  QProgressBar sheet(&host);
  sheet.setTextVisible(false);
  sheet.setStyleSheet(
      "QProgressBar { border: none; background: transparent; }"
      "QProgressBar::chunk { background-color: #06b025; }");
  for (QProgressBar* bar : {static_cast<QProgressBar*>(&ours), &sheet}) {
    bar->setGeometry(9, 5, 312, 10);
  }
  auto picture = [&host](QProgressBar* shown, QProgressBar* hidden) {
    hidden->hide();
    shown->show();
    return host.grab().toImage();
  };
  struct Range {
    int low, high;
  };
  for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    host.setLayoutDirection(direction);
    for (Range range : {Range{0, 100}, Range{0, 7}, Range{-3, 1000}}) {
      for (int value = range.low; value <= range.high;
           value += range.high > 100 ? 97 : 1) {
        for (QProgressBar* bar : {static_cast<QProgressBar*>(&ours), &sheet}) {
          bar->setRange(range.low, range.high);
          bar->setValue(value);
        }
        SCOPED_TRACE(testing::Message() << direction << " " << range.low << ".."
                                        << range.high << ": " << value);
        ASSERT_TRUE(picture(&ours, &sheet) == picture(&sheet, &ours));
      }
    }
  }
}

TEST_F(QtToolkitTest, TimerElapsesOnlyWhileEventsAreHandled) {
  Create();
  toolkit_.SetTimerPeriod(kTimer, 10);
  EXPECT_TRUE(driver_.TimerRunning(kTimer));
  // The thread is busy: periods pass, but nothing is delivered.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_TRUE(events_.size() == 1);  // "created"
  toolkit_.PumpEvents();
  EXPECT_GE(std::count(events_.begin(), events_.end(), "tick"), 1);
  driver_.RunFor(60);
  size_t ticks = std::count(events_.begin(), events_.end(), "tick");
  EXPECT_GE(ticks, 2u);
  toolkit_.SetTimerPeriod(kTimer, 0);
  EXPECT_FALSE(driver_.TimerRunning(kTimer));
  driver_.RunFor(60);
  EXPECT_EQ(
      static_cast<size_t>(std::count(events_.begin(), events_.end(), "tick")),
      ticks);
}

TEST_F(QtToolkitTest, ClosingTheWindowEndsTheLoopWithZero) {
  Create();
  QTimer::singleShot(20, [this] { driver_.Close(); });
  // Bounded: should the close not end the loop, this quits it anyway.
  bool timedOut = false;
  QTimer::singleShot(5000, [&timedOut] {
    timedOut = true;
    QCoreApplication::quit();
  });
  EXPECT_EQ(toolkit_.RunEventLoop(), 0);
  EXPECT_FALSE(timedOut);
  // A closed window runs no loop at all.
  EXPECT_EQ(toolkit_.RunEventLoop(), 0);
}

TEST_F(QtToolkitTest, LeftDoubleClickAnywhereInTheListRunsTheHandler) {
  Create();
  FillRows(3);
  driver_.DoubleClickRow(kList, 1);
  // On the empty area below the rows: no row stays selected.
  driver_.DoubleClickRow(kList, -1);
  // Another button opens nothing, on a row or below the rows.
  driver_.DoubleClickRow(kList, 2, Button::kRight);
  driver_.DoubleClickRow(kList, -1, Button::kRight);
  EXPECT_EQ(events_,
            (std::vector<std::string>{"created", "double 1", "double -1"}));
  driver_.ClickRow(kList, 2);
  EXPECT_EQ(toolkit_.SelectedRow(kList), 2);
  driver_.ClickRow(kList, -1);
  EXPECT_EQ(toolkit_.SelectedRow(kList), -1);
}

TEST_F(QtToolkitTest, EnterOnTheSelectedRowRunsTheListHandler) {
  Create();
  FillRows(3);
  // No row selected: Enter opens nothing.
  driver_.PressKey(kList, Key::kEnter);
  driver_.ClickRow(kList, 2);
  driver_.PressKey(kList, Key::kEnter);
  driver_.PressKey(kList, Key::kEscape);
  EXPECT_EQ(events_, (std::vector<std::string>{"created", "double 2"}));
}

TEST_F(QtToolkitTest, ClearedListShowsItsNextRowsFromTheTop) {
  Create();
  auto* list = Widget<QTableView>(kList);
  FillRows(200);
  list->scrollToBottom();
  driver_.RunFor(10);
  ASSERT_GT(list->rowAt(0), 0);
  toolkit_.ClearRows(kList);
  FillRows(50);
  driver_.RunFor(10);
  EXPECT_EQ(list->rowAt(0), 0);
  EXPECT_EQ(list->verticalScrollBar()->value(), 0);
}

// The scroll bars follow the rows whether the list is laid out anew or
// finds nothing changed: the same rows again leave them as they were.
TEST_F(QtToolkitTest, ScrollBarsFollowTheRowsThroughClearsAndRefills) {
  Create();
  auto* list = Widget<QTableView>(kList);
  QScrollBar* rows = list->verticalScrollBar();
  QScrollBar* columns = list->horizontalScrollBar();
  auto fill = [&](int count) {
    toolkit_.ClearRows(kList);
    FillRows(count);
    EXPECT_EQ(toolkit_.RowCount(kList), count);
    driver_.RunFor(10);
  };
  fill(100);
  const int hundred = rows->maximum();
  const int across = columns->maximum();
  EXPECT_GT(hundred, 0);
  fill(100);
  EXPECT_EQ(rows->maximum(), hundred);
  fill(10);
  EXPECT_EQ(rows->maximum(), 0);
  fill(200);
  EXPECT_EQ(rows->maximum(), hundred + 100);
  EXPECT_EQ(columns->maximum(), across);
  // Taller rows with the same count: fewer of them fit, more to scroll.
  const int shown = 200 - rows->maximum();
  list->verticalHeader()->setDefaultSectionSize(36);
  driver_.RunFor(10);
  EXPECT_EQ(rows->maximum(), 200 - shown / 2);
}

// Rows are told to the view in batches; whatever looks at the list without
// a run of the event loop still sees every row with the cells set so far,
// and a cell set again after its row was shown shows the new text.
TEST_F(QtToolkitTest, AppendedRowsShowToWhateverLooksBeforeTheEventLoopRuns) {
  Create();
  auto* list = Widget<QTableView>(kList);
  FillRows(3);
  QAbstractItemModel* model = list->model();
  ASSERT_EQ(model->rowCount(), 3);
  EXPECT_EQ(model->data(model->index(2, 2)).toString(), QString("link2"));
  EXPECT_EQ(list->verticalHeader()->count(), 3);

  // A row added after the view was told, set before and after the count
  // is read through the toolkit.
  const int row = toolkit_.AppendRow(kList);
  toolkit_.SetCellText(kList, row, 0, kZhongWen);
  EXPECT_EQ(toolkit_.RowCount(kList), 4);
  EXPECT_EQ(list->verticalHeader()->count(), 4);
  toolkit_.SetCellText(kList, row, 2, "magnet:?xt=4");
  toolkit_.SetCellText(kList, 0, 2, "changed");
  EXPECT_EQ(model->data(model->index(row, 0)).toString(),
            QString::fromUtf8("中文"));
  EXPECT_EQ(model->data(model->index(row, 2)).toString(),
            QString("magnet:?xt=4"));
  EXPECT_EQ(model->data(model->index(0, 2)).toString(), QString("changed"));
  // Rows nobody asked about are shown once the event loop runs.
  FillRows(2);
  driver_.RunFor(10);
  EXPECT_EQ(list->verticalHeader()->count(), 6);
  toolkit_.ClearRows(kList);
  EXPECT_EQ(model->rowCount(), 0);
  EXPECT_EQ(toolkit_.RowCount(kList), 0);
}

TEST_F(QtToolkitTest, EnterAndEscapeDoNothing) {
  Create();
  driver_.Type(kEdit, "abc");
  driver_.PressKey(kEdit, Key::kEnter);
  driver_.PressKey(kEdit, Key::kEscape);
  driver_.PressKey(kWindow, Key::kEscape);
  driver_.PressKey(kWindow, Key::kEnter);
  driver_.RunFor(10);
  EXPECT_TRUE(driver_.WindowVisible());
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "click"), 0);
  EXPECT_EQ(toolkit_.ControlText(kEdit), "abc");
  // Typing Chinese arrives as the input method commits it.
  driver_.Type(kEdit, kZhongWen);
  EXPECT_EQ(toolkit_.ControlText(kEdit), kZhongWen);
}

TEST_F(QtToolkitTest, OnlyDraggingTheBackgroundMovesTheWindow) {
  struct Case {
    const char* name;
    int x, y;
    bool moves;
  };
  const Case kCases[] = {
      {"background between the button and the list", 400, 30, true},
      {"status bar part", 50, 459, false},
      {"progress bar over the status bar", 400, 460, false},
      {"label", 20, 20, false},
      {"list", 300, 200, false},
  };
  Create();
  QWidget* window = toolkit_.impl().window.get();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The point holds what the case names.
    EXPECT_EQ(window->childAt(c.x, c.y) == nullptr, c.moves);
    int x = driver_.WindowX();
    int y = driver_.WindowY();
    driver_.Drag(c.x, c.y, 25, 15);
    EXPECT_EQ(driver_.WindowX(), c.moves ? x + 25 : x);
    EXPECT_EQ(driver_.WindowY(), c.moves ? y + 15 : y);
  }
}

TEST_F(QtToolkitTest, ControlsExposeTheirTextsToAssistiveTechnology) {
  Create();
  int row = toolkit_.AppendRow(kList);
  toolkit_.SetCellText(kList, row, 0, kZhongWen);
  toolkit_.SetCellText(kList, row, 2, "magnet:?xt=1");

  // The edit box is named by the label before it.
  QAccessibleInterface* edit =
      QAccessible::queryAccessibleInterface(Widget<QWidget>(kEdit));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->role(), QAccessible::EditableText);
  EXPECT_EQ(edit->text(QAccessible::Name), QString::fromUtf8("中文"));

  QAccessibleInterface* button =
      QAccessible::queryAccessibleInterface(Widget<QWidget>(kButton));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->role(), QAccessible::Button);
  EXPECT_EQ(button->text(QAccessible::Name), QString::fromUtf8("搜索"));

  QtToolkit::Impl::Control& bar = toolkit_.impl().controls.at(kBar);
  QAccessibleInterface* part =
      QAccessible::queryAccessibleInterface(bar.parts[0]);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->text(QAccessible::Name), QString::fromUtf8("数量：0"));

  QAccessibleInterface* list =
      QAccessible::queryAccessibleInterface(Widget<QWidget>(kList));
  ASSERT_NE(list, nullptr);
  QAccessibleTableInterface* table = list->tableInterface();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->columnCount(), 3);
  QAccessibleInterface* name = table->cellAt(0, 0);
  QAccessibleInterface* link = table->cellAt(0, 2);
  ASSERT_NE(name, nullptr);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(name->text(QAccessible::Name), QString::fromUtf8("中文"));
  EXPECT_EQ(link->text(QAccessible::Name), QString("magnet:?xt=1"));
  QAccessibleTableCellInterface* cell = link->tableCellInterface();
  ASSERT_NE(cell, nullptr);
  // Qt hands header cells over without keeping a pointer to them; entering
  // them in its cache lets it delete them.
  const QList<QAccessibleInterface*> headers = cell->columnHeaderCells();
  QAccessibleInterface* title = headers.value(0);
  EXPECT_NE(title, nullptr);
  if (title != nullptr) {
    EXPECT_EQ(title->text(QAccessible::Name), QString::fromUtf8("中文"));
  }
  for (QAccessibleInterface* header : headers) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(header));
  }
}

}  // namespace
}  // namespace velk::platform

namespace velk::platform {
namespace {

// The tooltip a user gets by resting the mouse on a cell, empty when none.
QString TooltipOf(ListWidget* list, int row, int column) {
  // A tip fades out only after a while; take the last one away at once.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() == "qtooltip_label") top->hide();
  }
  QRect cell = list->visualRect(list->model()->index(row, column));
  QHelpEvent help(QEvent::ToolTip, cell.center(),
                  list->viewport()->mapToGlobal(cell.center()));
  QCoreApplication::sendEvent(list->viewport(), &help);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

TEST_F(QtToolkitTest, CellTooNarrowForItsTextShowsItWholeAsATooltip) {
  Create();
  const std::string longName(60, 'N');  // far wider than column 0's 100 px
  int row = toolkit_.AppendRow(kList);
  toolkit_.SetCellText(kList, row, 0, longName);
  toolkit_.SetCellText(kList, row, 1, "1 GB");
  toolkit_.SetCellText(kList, row, 2, std::string(kZhongWen) + longName);
  auto* list = Widget<ListWidget>(kList);
  EXPECT_EQ(TooltipOf(list, row, 0), QString::fromStdString(longName));
  EXPECT_EQ(TooltipOf(list, row, 2),
            QString::fromUtf8("中文") + QString::fromStdString(longName));
  // A text that fits needs none, and an empty cell has none.
  EXPECT_EQ(TooltipOf(list, row, 1), QString());
  toolkit_.SetCellText(kList, row, 0, "");
  EXPECT_EQ(TooltipOf(list, row, 0), QString());
}

// Why the list's cells are drawn by the style itself rather than by the
// list (CellDelegate); empty when they are not.
std::string WhyTheStyleDrawsTheCells(const ListWidget* list) {
  if (list->style()->name().contains("fusion", Qt::CaseInsensitive)) return "";
  return "cells are drawn by the style itself under " +
         list->style()->name().toStdString();
}

// Cell texts that fit and that are elided at each column's width (Latin,
// Chinese, mixed, trailing spaces, a line break), and an empty cell.
std::vector<std::array<std::string, 3>> KnottyCellTexts() {
  const std::string zhong = kZhongWen;
  return {
      {"a", "1 GB", "magnet:?xt=urn:btih:0123456789abcdef"},
      {std::string(60, 'N'), "22.7 MB",
       "magnet:?xt=urn:btih:a43535cc8019b38ce15831607b8f820700587492"
       "&dn=BIG-4000-5&tr=udp://tracker.example:1337/announce"},
      {"BIG-4000 " + zhong + zhong + " " + zhong + "6", "",
       zhong + zhong + zhong + zhong + zhong + zhong + zhong + zhong + zhong +
           zhong + zhong + zhong + zhong + zhong + zhong + zhong + zhong +
           zhong + zhong + zhong + zhong + zhong + zhong + zhong + zhong +
           zhong + zhong + zhong + zhong + zhong + zhong + zhong + zhong},
      {"NNNNNNNNNNNN        ", "WWWWWWWWWWWWWWW", "two\nlines"},
      {zhong + zhong + zhong + zhong, "iiiiiiiiiiiiiiiiiiii",
       "ends in spaces" + std::string(100, ' ')},
      // Narrow letters then wide ones and the other way round: where the
      // ellipsis goes is far from where the average width puts it.
      {std::string(30, 'i') + std::string(30, 'W'), std::string(12, 'W'),
       std::string(150, 'i') + std::string(60, 'W')},
      {std::string(6, 'W') + std::string(40, 'i'), std::string(40, 'l'),
       std::string(20, 'W') + std::string(200, 'i') + zhong},
  };
}

// The list draws its cells itself (CellDelegate); they must look exactly as
// the style draws them, the selected row and the focused cell included.
TEST_F(QtToolkitTest, CellsLookExactlyAsTheStyleDrawsThem) {
  Create();
  auto* list = Widget<ListWidget>(kList);
  if (const std::string why = WhyTheStyleDrawsTheCells(list); !why.empty()) {
    GTEST_SKIP() << why;
  }
  for (const auto& texts : KnottyCellTexts()) {
    int row = toolkit_.AppendRow(kList);
    for (int column = 0; column < 3; ++column) {
      toolkit_.SetCellText(kList, row, column, texts[column]);
    }
  }
  list->setFocus();
  list->selectRow(1);
  list->selectionModel()->setCurrentIndex(list->model()->index(2, 2),
                                          QItemSelectionModel::NoUpdate);
  toolkit_.PumpEvents();
  const QImage ours = list->grab().toImage();
  list->setItemDelegate(new QStyledItemDelegate(list));
  const QImage style = list->grab().toImage();
  ASSERT_EQ(ours.size(), style.size());
  EXPECT_TRUE(ours == style) << "cells differ from the style's drawing";
}

// The cells the list shows first after it is cleared are drawn on another
// thread while it fills; copied into the paint they must look exactly as
// the style draws them, in either format a window's image may have, and a
// cell selected or focused after it was drawn ahead is drawn anew.
TEST_F(QtToolkitTest, CellsDrawnAheadLookExactlyAsTheStyleDrawsThem) {
  Create();
  auto* list = Widget<ListWidget>(kList);
  if (const std::string why = WhyTheStyleDrawsTheCells(list); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const std::vector<std::array<std::string, 3>> texts = KnottyCellTexts();
  // More rows than the list shows, so that its last row shows in part.
  constexpr int kRows = 40;
  const int rowsShown = RowsShown(list);
  ASSERT_LT(rowsShown, kRows);
  for (QImage::Format format :
       {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
    SCOPED_TRACE(static_cast<int>(format));
    list->setItemDelegate(new CellDelegate(&list->preparer(), list));
    // One paint, so that the cells are drawn ahead in the format it has.
    Rendered(list, format);
    RefillList(kRows, [&texts](int row, int column) {
      return texts[static_cast<size_t>(row) % texts.size()]
                  [static_cast<size_t>(column)];
    });
    list->preparer().AwaitPrepared();
    const int drawnBefore = list->preparer().drawnPrepared();
    const QImage ahead = Rendered(list, format);
    // Every cell shown, less the two with a line break, which the style
    // draws, and a prepared cell is drawn once.
    const int linesBroken = (rowsShown + 3) / 7;
    EXPECT_EQ(list->preparer().drawnPrepared() - drawnBefore,
              3 * rowsShown - linesBroken);
    const QImage again = Rendered(list, format);
    EXPECT_EQ(list->preparer().drawnPrepared() - drawnBefore,
              3 * rowsShown - linesBroken);
    EXPECT_TRUE(ahead == again) << "cells drawn ahead differ from the paint's";
    list->setItemDelegate(new QStyledItemDelegate(list));
    EXPECT_TRUE(ahead == Rendered(list, format))
        << "cells drawn ahead differ from the style's";

    // Drawn ahead, then selected and focused: those are drawn anew.
    list->setItemDelegate(new CellDelegate(&list->preparer(), list));
    RefillList(kRows, [](int, int) { return std::string("cell"); });
    list->preparer().AwaitPrepared();
    toolkit_.RowCount(kList);
    list->setFocus();
    list->selectRow(1);
    list->selectionModel()->setCurrentIndex(list->model()->index(2, 2),
                                            QItemSelectionModel::NoUpdate);
    // The current cell has focus only while the window is active, which a
    // display without a window manager may not make it.
    const int focused = list->hasFocus() ? 1 : 0;
    const int drawnBeforeSelection = list->preparer().drawnPrepared();
    const QImage selected = Rendered(list, format);
    EXPECT_EQ(list->preparer().drawnPrepared() - drawnBeforeSelection,
              3 * rowsShown - 3 - focused);
    list->setItemDelegate(new QStyledItemDelegate(list));
    EXPECT_TRUE(selected == Rendered(list, format))
        << "selected cells drawn ahead differ from the style's";
    list->clearFocus();
    list->clearSelection();
  }
}

// A list filled past a large search's rows ends the preparer's thread; the
// next fill starts another, which draws the cells ahead again, and so does
// the fill after it (one thread serves several).
TEST_F(QtToolkitTest, CellsAreDrawnAheadAgainAfterALargeSearch) {
  Create();
  auto* list = Widget<ListWidget>(kList);
  if (const std::string why = WhyTheStyleDrawsTheCells(list); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const int rowsShown = RowsShown(list);
  for (int rows : {ListWidget::kRowsOfALargeSearch + 1, 100, 100}) {
    SCOPED_TRACE(rows);
    RefillList(rows, [](int row, int) { return "row " + std::to_string(row); });
    toolkit_.RowCount(kList);
    list->preparer().AwaitPrepared();
    const int drawnBefore = list->preparer().drawnPrepared();
    Rendered(list);
    EXPECT_EQ(list->preparer().drawnPrepared() - drawnBefore, 3 * rowsShown);
  }
}

// Searches that follow each other before the preparer is done cut its work
// short, and a large one ends its thread as well; the cells of the last
// search are drawn ahead all the same, each from its own texts.
TEST_F(QtToolkitTest, CellsAreDrawnAheadAfterPreparationsCutShort) {
  Create();
  auto* list = Widget<ListWidget>(kList);
  if (const std::string why = WhyTheStyleDrawsTheCells(list); !why.empty()) {
    GTEST_SKIP() << why;
  }
  // A tall list, so that each preparation has a few hundred cells to draw
  // and the next search comes while it is still drawing them.
  list->resize(list->width(), 1800);
  const int rowsShown = RowsShown(list);
  ASSERT_GT(rowsShown, 90);
  auto fill = [this](int rows, const std::string& mark) {
    RefillList(rows, [&mark](int row, int) {
      return mark + " " + std::to_string(row);
    });
  };
  // The large search ends the thread; the next starts another, which the
  // searches after it find busy.
  fill(ListWidget::kRowsOfALargeSearch, "large");
  fill(rowsShown + 5, "after the large one");
  list->preparer().AwaitPrepared();
  for (int search = 0; search < 5; ++search) {
    fill(rowsShown + 5, "search " + std::to_string(search));
    // Time for the thread to take the search's cells up before the next
    // search drops them (it does not have to: the outcome is the same).
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  fill(rowsShown + 5, "last");
  list->preparer().AwaitPrepared();
  toolkit_.RowCount(kList);
  const int drawnBefore = list->preparer().drawnPrepared();
  const QImage ahead = Rendered(list);
  EXPECT_EQ(list->preparer().drawnPrepared() - drawnBefore, 3 * rowsShown);
  list->setItemDelegate(new QStyledItemDelegate(list));
  EXPECT_TRUE(ahead == Rendered(list))
      << "cells drawn ahead differ from the style's";
}

}  // namespace
}  // namespace velk::platform
