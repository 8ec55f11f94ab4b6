#include "platform/toolkit/qt/qt_toolkit.h"

#include <dlfcn.h>

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <future>
#include <vector>

#include "platform/launch/program_module.h"
#include "platform/memory/large_block.h"
#include "platform/toolkit/qt/font_hinting.h"
#include "platform/toolkit/qt/qt_internal.h"
#include "platform/toolkit/qt/qt_text.h"

namespace velk::platform {
namespace {

// PumpEvents goes round until a round finds nothing to do; the bound keeps
// an event source that never rests from holding the pump for ever.
constexpr int kMaxPumpRounds = 64;
constexpr const char* kFontFamily = "WenQuanYi Micro Hei";

// The widget library wants a program name; the program takes no arguments.
int gArgc = 1;
char gProgramName[] = "velk-seed-finder";
char* gArgv[] = {gProgramName, nullptr};

void UseCjkFont() {
  // Without a CJK font every Chinese character is drawn as a box. Naming
  // the family, rather than listing every family first, keeps start-up
  // quick; without it the font matcher picks the nearest font.
  QFont font = QApplication::font();
  font.setFamilies({kFontFamily});
  font.setPixelSize(12);
  QApplication::setFont(font);
}

}  // namespace

// --- Reading the font configuration ---

// Fontconfig reads the system's font configuration (dozens of XML files)
// the first time anything asks for a font, which the widget library does
// when it lays out its first text: the largest single part of start-up, and
// one that needs nothing of the widget library. The program file begins it
// before it loads the widget library (platform/launch/program_module.h) and
// exports the function that waits for it; in any other program the toolkit
// begins it on a thread of its own before the widget library starts. The
// widget library has loaded fontconfig already; without it (a build without
// fontconfig) there is nothing to begin.
void QtToolkit::Impl::FontConfigurationReading::Begin() {
  awaitProgramFile = reinterpret_cast<AwaitFontConfiguration>(
      dlsym(RTLD_DEFAULT, kAwaitFontConfiguration));
  if (awaitProgramFile != nullptr) return;
  using InitFunction = int (*)();
  auto init = reinterpret_cast<InitFunction>(dlsym(RTLD_DEFAULT, "FcInit"));
  if (init == nullptr) return;
  thread = std::thread([init] { init(); });
}

void QtToolkit::Impl::FontConfigurationReading::Await() {
  if (thread.joinable()) thread.join();
  if (awaitProgramFile != nullptr) awaitProgramFile();
}

// --- QtToolkit ---

QtToolkit::Impl::Control* QtToolkit::Impl::Find(ControlId id,
                                                ControlKind kind) {
  // A search asks for the list four times a row, thousands of times: the
  // control found last is kept (the map's entries stay where they are
  // until the toolkit ends).
  if (found == nullptr || foundId != id) {
    auto it = controls.find(id);
    if (it == controls.end()) return nullptr;
    found = &it->second;
    foundId = id;
  }
  return found->entry.kind == kind ? found : nullptr;
}

QtToolkit::QtToolkit() : impl_(std::make_unique<Impl>()) {
  // The program's allocator set up for the pages a search holds.
  SetUpAllocatorForPages();
  if (QCoreApplication::instance() == nullptr) {
    impl_->fontConfiguration.Begin();
    impl_->application = std::make_unique<QApplication>(gArgc, gArgv);
  }
  UseCjkFont();
}

QtToolkit::~QtToolkit() {
  impl_->found = nullptr;
  impl_->fontConfiguration.Await();
  impl_->controls.clear();
  impl_->window.reset();
  impl_->application.reset();
}

namespace {

QWidget* MakeControl(const ControlEntry& entry, QWidget* parent,
                     QtToolkit::Impl::Control& control) {
  QWidget* widget = nullptr;
  switch (entry.kind) {
    case ControlKind::kLabel: {
      auto* label = new QLabel(FromGbk(entry.text), parent);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setContentsMargins(0, 6, 0, 0);
      widget = label;
      break;
    }
    case ControlKind::kEdit: {
      auto* edit = new QLineEdit(FromGbk(entry.text), parent);
      widget = edit;
      break;
    }
    case ControlKind::kButton: {
      auto* button = new QPushButton(FromGbk(entry.text), parent);
      button->setAutoDefault(false);
      button->setDefault(false);
      if (entry.onClick) {
        Handler handler = entry.onClick;
        QObject::connect(button, &QPushButton::clicked,
                         [handler] { handler(); });
      }
      widget = button;
      break;
    }
    case ControlKind::kList: {
      int columns = static_cast<int>(entry.columns.size());
      std::vector<QString> titles;
      for (const ListColumn& column : entry.columns) {
        titles.push_back(FromGbk(column.title));
      }
      auto* list = new ListWidget(std::move(titles), parent);
      for (int i = 0; i < columns; ++i) {
        list->setColumnWidth(i, entry.columns[static_cast<size_t>(i)].width);
      }
      QHeaderView* header = list->horizontalHeader();
      header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      header->setSectionsClickable(false);
      header->setHighlightSections(false);
      header->setSortIndicatorShown(false);
      header->setStretchLastSection(false);
      list->verticalHeader()->hide();
      list->verticalHeader()->setDefaultSectionSize(18);
      list->setSortingEnabled(false);
      list->setShowGrid(true);
      list->setSelectionBehavior(QAbstractItemView::SelectRows);
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      list->setEditTriggers(QAbstractItemView::NoEditTriggers);
      // Long magnet links stay on one line instead of making tall rows.
      list->setWordWrap(false);
      list->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
      QPalette palette = list->palette();
      palette.setColor(QPalette::Base, Qt::white);
      palette.setColor(QPalette::Text, Qt::black);
      list->setPalette(palette);
      list->onDoubleClick = entry.onDoubleClick;
      widget = list;
      break;
    }
    case ControlKind::kStatusBar: {
      auto* bar = new QWidget(parent);
      int left = 0;
      for (const StatusPart& part : entry.parts) {
        auto* label = new QLabel(FromGbk(part.text), bar);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setContentsMargins(2, 0, 2, 0);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setGeometry(left, 0, part.width, entry.rect.height);
        left += part.width;
        control.parts.push_back(label);
      }
      widget = bar;
      break;
    }
    case ControlKind::kProgressBar: {
      // Smooth fill, no border, as thin as its box.
      auto* bar = new ProgressBarWidget(parent);
      bar->setOrientation(Qt::Horizontal);
      bar->setRange(entry.rangeMin, entry.rangeMax);
      bar->setValue(entry.rangeMin);
      control.stored = StoredProgressPosition(entry.rangeMin);
      widget = bar;
      break;
    }
    case ControlKind::kTimer: {
      auto* timer = new QTimer(parent);
      timer->setTimerType(Qt::CoarseTimer);
      if (entry.onElapsed) {
        Handler handler = entry.onElapsed;
        QObject::connect(timer, &QTimer::timeout, [handler] { handler(); });
      }
      control.timer = timer;
      return nullptr;
    }
    case ControlKind::kTextBox: {
      auto* box = new TextBoxWidget(parent);
      box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      box->setMaximumBlockCount(0);  // no limit of its own
      box->SetText(entry.text);
      widget = box;
      break;
    }
  }
  widget->setObjectName(QString::fromStdString(entry.name));
  widget->setGeometry(entry.rect.left, entry.rect.top, entry.rect.width,
                      entry.rect.height);
  if (entry.hidden) widget->hide();
  return widget;
}

}  // namespace

bool QtToolkit::CreateMainWindow(const WindowTable& table) {
  if (impl_->window != nullptr || !ControlIdsAreUnique(table)) return false;

  // The icon's images are drawn on a thread of their own while the
  // controls are made: drawing on an image needs nothing of the widgets.
  std::future<std::vector<QImage>> iconImages =
      std::async(std::launch::async, DrawAppIconImages);
  auto window = std::make_unique<WindowWidget>();
  window->setWindowTitle(FromGbk(table.caption));
  // The controls lay out their texts, each font hinted as the font
  // configuration sets it. The widget library drops its configuration with
  // its application object, so the rule goes into the one it reads now.
  impl_->fontConfiguration.Await();
  MakeHintStyleFollowHinting();
  window->setFixedSize(table.clientWidth, table.clientHeight);
  impl_->windowId = table.id;
  // Later controls lie above earlier ones, in the order of the table.
  QWidget* firstEdit = nullptr;
  QLabel* prompt = nullptr;  // a label right before an edit box names it
  for (const ControlEntry& c : table.controls) {
    Impl::Control control;
    control.entry = c;
    control.widget = MakeControl(c, window.get(), control);
    if (c.kind == ControlKind::kEdit) {
      if (firstEdit == nullptr) firstEdit = control.widget;
      // Assistive technology names the edit box by its prompt.
      if (prompt != nullptr) prompt->setBuddy(control.widget);
    }
    prompt = c.kind == ControlKind::kLabel
                 ? static_cast<QLabel*>(control.widget)
                 : nullptr;
    impl_->controls.emplace(c.id, std::move(control));
  }
  window->setWindowIcon(AppIcon(iconImages.get()));
  window->afterFirstPaint = std::move(impl_->afterFirstPaint);
  impl_->window = std::move(window);
  if (table.onCreated) table.onCreated();

  // Centred by the size the window takes with its frame.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    impl_->window->move(area.x() + (area.width() - table.outerWidth) / 2,
                        area.y() + (area.height() - table.outerHeight) / 2);
  }
  impl_->window->show();
  if (firstEdit != nullptr) firstEdit->setFocus();
  return true;
}

int QtToolkit::RunEventLoop() {
  if (impl_->window == nullptr || impl_->window->closed()) return 0;
  QApplication::exec();
  return 0;
}

void QtToolkit::SetCaption(ControlId window, std::string_view text) {
  if (impl_->window != nullptr && window == impl_->windowId) {
    impl_->window->setWindowTitle(FromGbk(text));
  }
}

void QtToolkit::SetPartText(ControlId bar, int part, std::string_view text) {
  Impl::Control* c = impl_->Find(bar, ControlKind::kStatusBar);
  if (c == nullptr || part < 0 || part >= static_cast<int>(c->parts.size())) {
    return;
  }
  c->parts[static_cast<size_t>(part)]->setText(FromGbk(text));
}

std::string QtToolkit::ControlText(ControlId control) {
  if (Impl::Control* c = impl_->Find(control, ControlKind::kEdit)) {
    return ToGbk(static_cast<QLineEdit*>(c->widget)->text());
  }
  if (Impl::Control* c = impl_->Find(control, ControlKind::kTextBox)) {
    return static_cast<TextBoxWidget*>(c->widget)->Text();
  }
  return {};
}

std::shared_ptr<const std::string> QtToolkit::SharedControlText(
    ControlId control) {
  if (Impl::Control* c = impl_->Find(control, ControlKind::kTextBox)) {
    return static_cast<TextBoxWidget*>(c->widget)->SharedText();
  }
  return Toolkit::SharedControlText(control);
}

void QtToolkit::SetControlText(ControlId control, std::string_view text) {
  if (Impl::Control* c = impl_->Find(control, ControlKind::kEdit)) {
    static_cast<QLineEdit*>(c->widget)->setText(FromGbk(text));
  }
  if (Impl::Control* c = impl_->Find(control, ControlKind::kTextBox)) {
    static_cast<TextBoxWidget*>(c->widget)->SetText(text);
  }
}

void QtToolkit::ClearRows(ControlId list) {
  if (Impl::Control* c = impl_->Find(list, ControlKind::kList)) {
    static_cast<ListWidget*>(c->widget)->Clear();
  }
}

int QtToolkit::RowCount(ControlId list) {
  Impl::Control* c = impl_->Find(list, ControlKind::kList);
  if (c == nullptr) return 0;
  auto* widget = static_cast<ListWidget*>(c->widget);
  // A count is read once rows are added: the view takes them in now.
  widget->ShowAppendedRows();
  return widget->rows()->rowCount();
}

int QtToolkit::AppendRow(ControlId list) {
  Impl::Control* c = impl_->Find(list, ControlKind::kList);
  if (c == nullptr) return -1;
  return static_cast<ListWidget*>(c->widget)->rows()->Append();
}

void QtToolkit::SetCellText(ControlId list, int row, int column,
                            std::string_view text) {
  Impl::Control* c = impl_->Find(list, ControlKind::kList);
  if (c == nullptr) return;
  auto* widget = static_cast<ListWidget*>(c->widget);
  const ListModel* rows = widget->rows();
  // Against the rows appended so far: asking the views' count would
  // announce every row as it is filled.
  if (row < 0 || row >= rows->AppendedRows() || column < 0 ||
      column >= rows->columnCount()) {
    return;
  }
  widget->SetCell(row, column, text);
}

std::string QtToolkit::CellText(ControlId list, int row, int column) {
  Impl::Control* c = impl_->Find(list, ControlKind::kList);
  if (c == nullptr) return {};
  ListModel* rows = static_cast<ListWidget*>(c->widget)->rows();
  if (row < 0 || row >= rows->rowCount() || column < 0 ||
      column >= rows->columnCount()) {
    return {};
  }
  // What the cell shows, in 936: the text through the display conversion.
  return ToGbk(FromGbk(rows->Get(row, column)));
}

int QtToolkit::SelectedRow(ControlId list) {
  Impl::Control* c = impl_->Find(list, ControlKind::kList);
  if (c == nullptr) return -1;
  QModelIndexList rows =
      static_cast<ListWidget*>(c->widget)->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void QtToolkit::SetProgressPosition(ControlId bar, int position) {
  Impl::Control* c = impl_->Find(bar, ControlKind::kProgressBar);
  if (c == nullptr) return;
  c->stored = StoredProgressPosition(position);
  auto* widget = static_cast<QProgressBar*>(c->widget);
  // The bar is drawn with the next paint, like every other control, rather
  // than at once: drawing it at once draws every other change made so far
  // in the window with it (a list just filled, say), and again when the
  // event loop next paints whatever changed after it.
  widget->setUpdatesEnabled(false);
  widget->setValue(std::clamp(c->stored, widget->minimum(), widget->maximum()));
  widget->setUpdatesEnabled(true);
}

int QtToolkit::ProgressPosition(ControlId bar) {
  Impl::Control* c = impl_->Find(bar, ControlKind::kProgressBar);
  return c == nullptr ? 0 : c->stored;
}

void QtToolkit::SetTimerPeriod(ControlId timer, int milliseconds) {
  Impl::Control* c = impl_->Find(timer, ControlKind::kTimer);
  if (c == nullptr) return;
  if (milliseconds > 0) {
    c->timer->start(milliseconds);
  } else {
    c->timer->stop();
  }
}

void QtToolkit::RunAfterFirstPaint(std::function<void()> task) {
  WindowWidget* window = impl_->window.get();
  if (window == nullptr) {
    impl_->afterFirstPaint.push_back(std::move(task));
  } else if (!window->painted()) {
    window->afterFirstPaint.push_back(std::move(task));
  } else {
    QTimer::singleShot(0, window, std::move(task));
  }
}

void QtToolkit::PumpEvents() {
  QAbstractEventDispatcher* dispatcher =
      QThread::currentThread()->eventDispatcher();
  if (dispatcher == nullptr) return;
  // One round handles what is pending when it starts; events that handling
  // posts (a repaint, say) are pending too, so go round until a round finds
  // nothing. A quit requested meanwhile is only recorded by the loop.
  for (int round = 0; round < kMaxPumpRounds; ++round) {
    if (!dispatcher->processEvents(QEventLoop::AllEvents)) break;
  }
}

}  // namespace velk::platform
