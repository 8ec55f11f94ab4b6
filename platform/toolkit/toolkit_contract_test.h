// The toolkit contract (toolkit.h) as one set of typed tests that every
// backend runs. A backend's test file includes this header, defines a
// backend type and instantiates the suite with it:
//
//   struct MyBackend {
//     MyBackend();                          // a fresh toolkit, no window
//     Toolkit& toolkit();
//     // What the window shows in a status part (the interface has no
//     // getter for it).
//     std::string PartText(ControlId bar, int part);
//     // A click on the button, delivered at the next pump or by the loop.
//     void QueueClick(ControlId button);
//     // The close box, pressed now (its effect may wait for a pump).
//     void PressCloseBox();
//     // The user selects `row` of the list (-1: the empty area below).
//     void SelectRow(ControlId list, int row);
//     // The timer's period passes once while no event is handled.
//     void LetPeriodPassUnhandled(ControlId timer, int milliseconds);
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(My, ToolkitContract,
//                                  ::testing::Types<MyBackend>);
#ifndef VELK_PLATFORM_TOOLKIT_TOOLKIT_CONTRACT_TEST_H_
#define VELK_PLATFORM_TOOLKIT_TOOLKIT_CONTRACT_TEST_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/toolkit/toolkit.h"
#include "platform/toolkit/toolkit_test_ids.h"

namespace velk::platform::contract {

template <typename Backend>
class ToolkitContract : public ::testing::Test {
 protected:
  Toolkit& toolkit() { return backend_.toolkit(); }
  int Count(const std::string& event) const {
    return static_cast<int>(std::count(events_.begin(), events_.end(), event));
  }

  // One control of each kind; every handler notes its event.
  WindowTable Table() {
    WindowTable table;
    table.id = kWindow;
    table.caption = std::string("VELK") + kZhongWen;
    table.outerWidth = 646;
    table.outerHeight = 498;
    table.clientWidth = 640;
    table.clientHeight = 469;
    table.onCreated = [this] {
      // Every control exists by now.
      events_.push_back("created " + std::to_string(toolkit().RowCount(kList)) +
                        " " + toolkit().ControlText(kEdit));
    };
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
    add(kEdit, "edit", ControlKind::kEdit, {96, 9, 136, 23}).text = "start";
    add(kButton, "button", ControlKind::kButton, {248, 8, 88, 24}).onClick =
        [this] { OnClick(); };
    ControlEntry& list =
        add(kList, "list", ControlKind::kList, {0, 48, 640, 408});
    list.columns = {{"a", 100}, {"b", 80}, {kZhongWen, 450}};
    list.onDoubleClick = [this] { events_.push_back("double"); };
    add(kBar, "bar", ControlKind::kStatusBar, {0, 449, 640, 20}).parts = {
        {100, kCount}, {180, "b"}, {360, "c"}};
    add(kProgress, "progress", ControlKind::kProgressBar, {314, 455, 312, 10});
    add(kTimer, "timer", ControlKind::kTimer, {}).onElapsed = [this] {
      events_.push_back("tick");
    };
    add(kBox, "box", ControlKind::kTextBox, {648, 424, 48, 24}).hidden = true;
    return table;
  }
  void Create() { ASSERT_TRUE(toolkit().CreateMainWindow(Table())); }

  // What the button does; a test may replace it.
  std::function<void()> onClick_;
  void OnClick() {
    events_.push_back("click");
    if (onClick_) onClick_();
  }

  Backend backend_;
  std::vector<std::string> events_;
};

TYPED_TEST_SUITE_P(ToolkitContract);

TYPED_TEST_P(ToolkitContract,
             CreatesOnceAndRefusesAControlIdTwiceOrASecondWindow) {
  WindowTable twice = this->Table();
  twice.controls.push_back(twice.controls.front());
  EXPECT_FALSE(this->toolkit().CreateMainWindow(twice));
  WindowTable windowIdTwice = this->Table();
  windowIdTwice.controls.back().id = kWindow;
  EXPECT_FALSE(this->toolkit().CreateMainWindow(windowIdTwice));
  // Nothing was created by the refused tables.
  EXPECT_TRUE(this->events_.empty());
  EXPECT_EQ(this->toolkit().ControlText(kEdit), "");

  this->Create();
  EXPECT_EQ(this->events_, std::vector<std::string>{"created 0 start"});
  EXPECT_FALSE(this->toolkit().CreateMainWindow(this->Table()));
  EXPECT_EQ(this->events_.size(), 1u);
  EXPECT_EQ(this->backend_.PartText(kBar, 0), kCount);
}

TYPED_TEST_P(ToolkitContract, TextsReadBackAsTheyWereGiven) {
  this->Create();
  Toolkit& tk = this->toolkit();
  const std::pair<const char*, std::string> kCases[] = {
      {"empty", ""},
      {"ascii", "ABC-123"},
      {"chinese", kZhongWen},
      {"mixed with full-width colon", kCount},
      {"euro sign byte", "\x80"},
  };
  for (const auto& [name, text] : kCases) {
    SCOPED_TRACE(name);
    tk.SetControlText(kEdit, text);
    EXPECT_EQ(tk.ControlText(kEdit), text);
    tk.SetControlText(kBox, text);
    EXPECT_EQ(tk.ControlText(kBox), text);
    EXPECT_EQ(*tk.SharedControlText(kBox), text);
    EXPECT_EQ(*tk.SharedControlText(kEdit), text);
    tk.SetPartText(kBar, 1, text);
    EXPECT_EQ(this->backend_.PartText(kBar, 1), text);
    int row = tk.AppendRow(kList);
    tk.SetCellText(kList, row, 1, text);
    EXPECT_EQ(tk.CellText(kList, row, 1), text);
  }
  // A text box keeps a long text with markup whole, as text.
  std::string big;
  for (int i = 0; i < 20000; ++i) big += std::string(kZhongWen) + "<td>&amp;";
  tk.SetControlText(kBox, big);
  EXPECT_EQ(tk.ControlText(kBox), big);
  // A shared read keeps the text it got when the box is given another.
  const std::shared_ptr<const std::string> held = tk.SharedControlText(kBox);
  tk.SetControlText(kBox, "ABC-123");
  EXPECT_EQ(*held, big);
  EXPECT_EQ(*tk.SharedControlText(kBox), "ABC-123");
  EXPECT_EQ(tk.ControlText(kBox), "ABC-123");
}

TYPED_TEST_P(ToolkitContract, ListRowsAndCellsKeepTheirEdges) {
  this->Create();
  Toolkit& tk = this->toolkit();
  EXPECT_EQ(tk.RowCount(kList), 0);
  EXPECT_EQ(tk.AppendRow(kList), 0);
  EXPECT_EQ(tk.AppendRow(kList), 1);
  EXPECT_EQ(tk.RowCount(kList), 2);
  // A new row's cells are empty; cells outside the list read empty and
  // cannot be set.
  EXPECT_EQ(tk.CellText(kList, 1, 0), "");
  tk.SetCellText(kList, 0, 0, "x");
  tk.SetCellText(kList, 0, 0, "y");
  EXPECT_EQ(tk.CellText(kList, 0, 0), "y");
  for (auto [row, column] : {std::pair{-1, 0}, {2, 0}, {0, 3}, {0, -1}}) {
    SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
    tk.SetCellText(kList, row, column, "z");
    EXPECT_EQ(tk.CellText(kList, row, column), "");
  }
  EXPECT_EQ(tk.RowCount(kList), 2);

  // Cells set again and again, with longer, shorter and empty texts, keep
  // the last text each was given, and their neighbours keep theirs.
  const std::string kTexts[] = {"", "ab", std::string(kZhongWen) + "x",
                                std::string(5000, 'L'), "c"};
  std::string expected[2][3];
  for (int round = 0; round < 40; ++round) {
    for (int cell = 0; cell < 6; ++cell) {
      const std::string& text = kTexts[(round * 7 + cell * 3) % 5];
      tk.SetCellText(kList, cell / 3, cell % 3, text);
      expected[cell / 3][cell % 3] = text;
    }
    for (int cell = 0; cell < 6; ++cell) {
      SCOPED_TRACE("round " + std::to_string(round) + ", cell " +
                   std::to_string(cell));
      EXPECT_EQ(tk.CellText(kList, cell / 3, cell % 3),
                expected[cell / 3][cell % 3]);
    }
  }

  // The user's choice of row, and none once the rows are gone.
  EXPECT_EQ(tk.SelectedRow(kList), -1);
  this->backend_.SelectRow(kList, 1);
  EXPECT_EQ(tk.SelectedRow(kList), 1);
  this->backend_.SelectRow(kList, -1);
  EXPECT_EQ(tk.SelectedRow(kList), -1);
  this->backend_.SelectRow(kList, 0);
  tk.ClearRows(kList);
  EXPECT_EQ(tk.RowCount(kList), 0);
  EXPECT_EQ(tk.SelectedRow(kList), -1);
  EXPECT_EQ(tk.CellText(kList, 0, 0), "");
}

TYPED_TEST_P(ToolkitContract, StatusPartsOutsideTheBarChangeNothing) {
  this->Create();
  Toolkit& tk = this->toolkit();
  tk.SetPartText(kBar, 3, "x");
  tk.SetPartText(kBar, -1, "x");
  EXPECT_EQ(this->backend_.PartText(kBar, 0), kCount);
  EXPECT_EQ(this->backend_.PartText(kBar, 1), "b");
  EXPECT_EQ(this->backend_.PartText(kBar, 2), "c");
}

TYPED_TEST_P(ToolkitContract, ProgressStoresTheValueCutInto0To32767) {
  this->Create();
  Toolkit& tk = this->toolkit();
  EXPECT_EQ(tk.ProgressPosition(kProgress), 0);
  const std::pair<int, int> kCases[] = {
      {50, 50},       {-5, 0},      {101, 101},       {32767, 32767},
      {40000, 32767}, {INT_MIN, 0}, {INT_MAX, 32767},
  };
  for (auto [set, stored] : kCases) {
    SCOPED_TRACE(set);
    tk.SetProgressPosition(kProgress, set);
    EXPECT_EQ(tk.ProgressPosition(kProgress), stored);
  }
}

TYPED_TEST_P(ToolkitContract,
             AnIdOfAnotherKindOrOfNoControlGivesTheEmptyValue) {
  this->Create();
  Toolkit& tk = this->toolkit();
  for (ControlId id : {ControlId{kLabel}, ControlId{kButton}, ControlId{kBar},
                       ControlId{99}}) {
    SCOPED_TRACE(id);
    tk.SetControlText(id, "x");
    EXPECT_EQ(tk.ControlText(id), "");
    EXPECT_EQ(tk.AppendRow(id), -1);
    EXPECT_EQ(tk.RowCount(id), 0);
    EXPECT_EQ(tk.SelectedRow(id), -1);
    EXPECT_EQ(tk.CellText(id, 0, 0), "");
    tk.SetProgressPosition(id, 7);
    EXPECT_EQ(tk.ProgressPosition(id), 0);
    tk.SetTimerPeriod(id, 10);
    tk.ClearRows(id);
  }
  EXPECT_EQ(tk.ControlText(kList), "");
  tk.SetPartText(kEdit, 0, "x");
  EXPECT_EQ(tk.ControlText(kEdit), "start");
  EXPECT_EQ(this->Count("tick"), 0);
}

TYPED_TEST_P(ToolkitContract,
             PumpRunsQueuedClicksInOrderAndLeavesAQuitPending) {
  this->Create();
  Toolkit& tk = this->toolkit();
  this->backend_.QueueClick(kButton);
  this->backend_.QueueClick(kButton);
  EXPECT_EQ(this->Count("click"), 0);
  tk.PumpEvents();
  EXPECT_EQ(this->Count("click"), 2);

  // In the loop, a click whose handler presses the close box and pumps:
  // the handler goes on after the pump, and the loop ends once it returns.
  this->onClick_ = [this, &tk] {
    this->onClick_ = nullptr;
    this->backend_.PressCloseBox();
    tk.PumpEvents();
    this->events_.push_back("after pump");
  };
  this->backend_.QueueClick(kButton);
  EXPECT_EQ(tk.RunEventLoop(), 0);
  EXPECT_EQ(this->events_.back(), "after pump");
  // A closed window runs no loop.
  EXPECT_EQ(tk.RunEventLoop(), 0);
}

TYPED_TEST_P(ToolkitContract, TimerElapsesWhileEventsAreHandledAndStopsAtZero) {
  this->Create();
  Toolkit& tk = this->toolkit();
  // Stopped at start: a period passing brings nothing.
  this->backend_.LetPeriodPassUnhandled(kTimer, 10);
  tk.PumpEvents();
  EXPECT_EQ(this->Count("tick"), 0);

  tk.SetTimerPeriod(kTimer, 10);
  this->backend_.LetPeriodPassUnhandled(kTimer, 10);
  EXPECT_EQ(this->Count("tick"), 0);  // nothing without event handling
  tk.PumpEvents();
  EXPECT_GE(this->Count("tick"), 1);

  // Stopped with an elapse already due: it is not delivered.
  this->backend_.LetPeriodPassUnhandled(kTimer, 10);
  tk.SetTimerPeriod(kTimer, 0);
  int ticks = this->Count("tick");
  tk.PumpEvents();
  this->backend_.LetPeriodPassUnhandled(kTimer, 10);
  tk.PumpEvents();
  EXPECT_EQ(this->Count("tick"), ticks);
}

REGISTER_TYPED_TEST_SUITE_P(ToolkitContract,
                            CreatesOnceAndRefusesAControlIdTwiceOrASecondWindow,
                            TextsReadBackAsTheyWereGiven,
                            ListRowsAndCellsKeepTheirEdges,
                            StatusPartsOutsideTheBarChangeNothing,
                            ProgressStoresTheValueCutInto0To32767,
                            AnIdOfAnotherKindOrOfNoControlGivesTheEmptyValue,
                            PumpRunsQueuedClicksInOrderAndLeavesAQuitPending,
                            TimerElapsesWhileEventsAreHandledAndStopsAtZero);

}  // namespace velk::platform::contract

#endif  // VELK_PLATFORM_TOOLKIT_TOOLKIT_CONTRACT_TEST_H_
