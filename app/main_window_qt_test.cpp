// The program's window on real widgets (offscreen), driven as a user would
// drive it, searching the bundled demo site or a loopback test server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/demo_site.h"
#include "app/main_window.h"
#include "app/search_pipeline.h"
#include "app/window_search_test_util.h"
#include "app/window_texts_test_util.h"
#include "platform/inet/testing/http_server.h"
#include "platform/shell/shell.h"
#include "platform/shell/stub_opener.h"
#include "platform/toolkit/qt/qt_driver.h"
#include "platform/toolkit/qt/qt_toolkit.h"

namespace velk {
namespace {

using platform::Key;
using platform::QtDriver;
using platform::QtToolkit;
using platform::Rect;
using ::testing::ElementsAre;

// Passes every step on to a real pipeline and notes the stored progress
// position on both sides of the fetch, while the thread is blocked in it.
class ObservedSearch : public SearchSteps {
 public:
  // Keeps both references, which must outlive this object; the toolkit must be the one the
  // observed window uses, so that the positions read are that window's bar.
  ObservedSearch(SearchSteps& inner, platform::Toolkit& toolkit)
      : inner_(inner), toolkit_(toolkit) {}
  // Every step but the fetch is passed straight to the inner pipeline, so the window gets the real
  // pipeline's results.
  std::unique_ptr<Matcher> NewMatcher() override { return inner_.NewMatcher(); }
  Text BuildSearchUrl(const Text& keyword) override {
    return inner_.BuildSearchUrl(keyword);
  }
  // Reads the stored position just before and just after the blocking fetch. The two entries
  // differ only if a tick ran while the thread was inside the fetch.
  Text FetchSearchPage(const Text& url) override {
    positions.push_back(toolkit_.ProgressPosition(progressBar));
    Text page = inner_.FetchSearchPage(url);
    positions.push_back(toolkit_.ProgressPosition(progressBar));
    return page;
  }
  // Passes the matching on to the inner pipeline unchanged.
  SearchOutcome ExtractRows(Matcher& matcher, const Text& page,
                            std::vector<ResultRow>& rows) override {
    return inner_.ExtractRows(matcher, page, rows);
  }
  // Stored positions in call order, two per fetch: before, then after.
  std::vector<int> positions;

 private:
  SearchSteps& inner_;
  platform::Toolkit& toolkit_;
};

// One demo site serves every test in the suite. Each test gets its own toolkit, and only Start
// makes the window and driver, so a test that builds its own window leaves them empty.
class WindowTest : public ::testing::Test {
 protected:
  // Made once before the first test and deleted after the last. The pointer is reset to null after
  // the delete.
  static void SetUpTestSuite() { site_ = new loopback::DemoSite; }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }

  // The window's opener passes the text to the real shell call. Tests that check what was opened
  // make a StubOpener first and read its recorded calls. The driver is attached only once the
  // window exists.
  void Start(SearchSteps& search) {
    window_ = std::make_unique<MainWindow>(
        toolkit_, search,
        [](const Text& text) { platform::OpenWithShell(text.view()); });
    ASSERT_TRUE(toolkit_.CreateMainWindow(window_->Table()));
    driver_.emplace(toolkit_);
  }
  // Types the keyword and clicks. Tests read the rows right after this returns, because the
  // click's handler runs the whole search.
  void Search(const char* keyword) {
    driver_->Type(keywordEdit, keyword);
    driver_->Click(searchButton);
  }
  // Host and port of the shared demo site, used as the base a pipeline searches.
  Text DemoHost() const { return Text(site_->HostPort()); }

  static loopback::DemoSite* site_;
  // The window and the driver both refer to this toolkit. It is declared before them, so it is
  // destroyed after them.
  QtToolkit toolkit_;
  std::unique_ptr<MainWindow> window_;
  std::optional<QtDriver> driver_;
};

loopback::DemoSite* WindowTest::site_ = nullptr;

// Maps a control to the rectangle Table gives it, with its name for the trace.
struct Placement {
  const char* name;
  platform::ControlId id;
  Rect rect;
};
// The same numbers as MainWindow::Table, written out so the layout is checked against literal
// values. The timer has no place and is left out.
const Placement kLayout[] = {
    {"promptLabel", promptLabel, {16, 8, 80, 32}},
    {"keywordEdit", keywordEdit, {96, 9, 136, 23}},
    {"searchButton", searchButton, {248, 8, 88, 24}},
    {"resultList", resultList, {0, 48, 640, 408}},
    {"statusBar", statusBar, {0, 449, 640, 20}},
    {"progressBar", progressBar, {314, 455, 312, 10}},
    {"pageBuffer", pageBuffer, {648, 424, 48, 24}},
};

TEST_F(WindowTest, StateRightAfterStart) {
  SearchPipeline search(DemoHost());
  Start(search);
  EXPECT_TRUE(driver_->WindowVisible());
  EXPECT_EQ(driver_->Caption(), expected::kCaption);
  EXPECT_EQ(driver_->PartText(statusBar, 0), expected::kCountAtStart);
  EXPECT_EQ(driver_->PartText(statusBar, 1), expected::kStateIdle);
  EXPECT_EQ(driver_->PartText(statusBar, 2), expected::kProgressPart);
  EXPECT_EQ(toolkit_.RowCount(resultList), 0);
  EXPECT_EQ(driver_->ColumnTitle(resultList, 0), expected::kNameTitle);
  EXPECT_EQ(driver_->ColumnTitle(resultList, 1), expected::kSizeTitle);
  EXPECT_EQ(driver_->ColumnTitle(resultList, 2), expected::kLinkTitle);
  EXPECT_EQ(driver_->ColumnWidth(resultList, 0), 100);
  EXPECT_EQ(driver_->ColumnWidth(resultList, 1), 80);
  EXPECT_EQ(driver_->ColumnWidth(resultList, 2), 450);
  EXPECT_EQ(driver_->ShownProgress(progressBar), 0);
  EXPECT_EQ(toolkit_.ProgressPosition(progressBar), 0);
  EXPECT_FALSE(driver_->TimerRunning(progressTimer));
  EXPECT_FALSE(driver_->ControlVisible(pageBuffer));
  // Both start empty: the edit has no start text in the table, and the buffer is filled only by a
  // search.
  EXPECT_EQ(toolkit_.ControlText(keywordEdit), "");
  EXPECT_EQ(toolkit_.ControlText(pageBuffer), "");
  // Fixed frame: the client area stays 640 wide and cannot be resized.
  EXPECT_EQ(driver_->ClientWidth(), 640);
  EXPECT_EQ(driver_->ClientHeight(), 469);
  EXPECT_FALSE(driver_->Resizable());
  // Each part starts where the previous one ends, using the table's widths 100, 180 and 360. That
  // gives left edges 0, 100 and 100 + 180 = 280, and 280 + 360 = 640 fills the client width.
  EXPECT_EQ(driver_->PartRect(statusBar, 0), (Rect{0, 0, 100, 20}));
  EXPECT_EQ(driver_->PartRect(statusBar, 1), (Rect{100, 0, 180, 20}));
  EXPECT_EQ(driver_->PartRect(statusBar, 2), (Rect{280, 0, 360, 20}));
  for (const Placement& p : kLayout) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(driver_->ControlRect(p.id), p.rect);
  }
}

// The RefusingPort lives for this whole scope. Its host is passed as the second host, for a search
// whose fetch cannot connect.
TEST_F(WindowTest, SearchShowsRowsCountAndStateForEachOutcome) {
  const loopback::RefusingPort refusing;
  ExpectEachSearchOutcome<QtToolkit, QtDriver>(DemoHost(),
                                               Text(refusing.HostPort()));
}

TEST_F(WindowTest, NamesShowUndecodedAsThePageHasThem) {
  SearchPipeline search(DemoHost());
  Start(search);
  Search("ENT-001");
  // The demo site answers this keyword with two rows.
  ASSERT_EQ(toolkit_.RowCount(resultList), 2);
  // ENT-001 &amp; 朋友 &lt;导演剪辑版&gt;
  EXPECT_EQ(
      toolkit_.CellText(resultList, 0, 0),
      "ENT-001 &amp; \xC5\xF3\xD3\xD1 &lt;\xB5\xBC\xD1\xDD\xBC\xF4\xBC\xAD"
      "\xB0\xE6&gt;");
  // The page text went through the hidden buffer.
  EXPECT_NE(toolkit_.ControlText(pageBuffer).find("ENT-001"),
            std::string::npos);
}

// Neither key is bound on the edit or the window. RunFor(50) gives any queued event time to run,
// and afterwards the state is still idle, no row exists and the window is still open.
TEST_F(WindowTest, EnterAndEscapeStartNothingAndCloseNothing) {
  SearchPipeline search(DemoHost());
  Start(search);
  driver_->Type(keywordEdit, "ABC-123");
  driver_->PressKey(keywordEdit, Key::kEnter);
  driver_->PressKey(keywordEdit, Key::kEscape);
  driver_->PressKey(mainWindow, Key::kEscape);
  driver_->PressKey(mainWindow, Key::kEnter);
  driver_->RunFor(50);
  EXPECT_TRUE(driver_->WindowVisible());
  EXPECT_EQ(driver_->PartText(statusBar, 1), expected::kStateIdle);
  EXPECT_EQ(toolkit_.RowCount(resultList), 0);
}

TEST_F(WindowTest, TickerAdvancesOnlyWhileEventsAreHandled) {
  SearchPipeline inner(DemoHost());
  ObservedSearch search(inner, toolkit_);
  Start(search);

  // Idle in the event loop with the timer running, the bar fills.
  toolkit_.SetTimerPeriod(progressTimer, kTickPeriod);
  // 3 × 200 + 100 = 700 ms, which is room for three ticks at the 200 ms period.
  driver_->RunFor(3 * kTickPeriod + 100);
  int idle = toolkit_.ProgressPosition(progressBar);
  // Only one tick is required, because timing may let fewer than three run.
  EXPECT_GE(idle, 1);
  EXPECT_EQ(driver_->ShownProgress(progressBar), idle);
  toolkit_.SetTimerPeriod(progressTimer, 0);

  // A fetch that takes several periods: nothing ticks while it blocks.
  loopback::TestHttpServer slow;
  ASSERT_TRUE(slow.ok());
  // The reply waits 700 ms before it is sent, so the fetch blocks for more than three timer
  // periods.
  slow.Enqueue({loopback::ReplyStep::Pause(
                    std::chrono::milliseconds(3 * kTickPeriod + 100)),
                loopback::ReplyStep::Send(loopback::HttpResponse(
                    "HTTP/1.1 200 OK\r\nContent-Type: text/html", "none"))});
  SearchPipeline slowInner(Text(slow.HostPort()));
  // A separate toolkit and window, bound to the slow server. The fixture's toolkit is left idle.
  QtToolkit toolkit;
  ObservedSearch observed(slowInner, toolkit);
  MainWindow window(toolkit, observed, [](const Text&) {});
  ASSERT_TRUE(toolkit.CreateMainWindow(window.Table()));
  QtDriver driver(toolkit);
  driver.Click(searchButton);
  ASSERT_EQ(observed.positions.size(), 2u);
  // Both readings are 0: the handler reset the bar before its pump, and no tick ran while the
  // fetch blocked.
  EXPECT_EQ(observed.positions[0], 0);
  EXPECT_EQ(observed.positions[1], 0);
  // At the end the timer is stopped, and no tick follows.
  EXPECT_FALSE(driver.TimerRunning(progressTimer));
  // 2 × 200 + 100 = 500 ms, room for two ticks had the timer kept running. The position stays at
  // the 0 that the nothing-found ending set.
  driver.RunFor(2 * kTickPeriod + 100);
  EXPECT_EQ(toolkit.ProgressPosition(progressBar), 0);
  EXPECT_EQ(driver.PartText(statusBar, 1), expected::kStateNothing);
}

TEST_F(WindowTest, DoubleClickHandsExactlyThatRowsLinkToTheDesktop) {
  // Made before any link is opened; the test reads the openings from it.
  platform::StubOpener stub;
  SearchPipeline search(DemoHost());
  Start(search);
  Search("ABC-123");
  ASSERT_EQ(toolkit_.RowCount(resultList), 3);
  std::string link = toolkit_.CellText(resultList, 1, 2);

  driver_->DoubleClickRow(resultList, 1);
  // Below the rows: no row is selected, the empty text opens nothing.
  driver_->DoubleClickRow(resultList, -1);
  EXPECT_EQ(toolkit_.SelectedRow(resultList), -1);

  // Waits up to 5000 ms for the first call. RunFor(200) then gives a second opening time to arrive
  // before the count is taken, so exactly one call is checked.
  auto calls = stub.WaitForCalls(1, 5000);
  driver_->RunFor(200);
  calls = stub.Calls();
  ASSERT_EQ(calls.size(), 1u);
  // The single call carries row 1's link and nothing else.
  EXPECT_THAT(calls[0], ElementsAre(link));
}

TEST_F(WindowTest, EnterOnTheSelectedRowOpensItsLinkAsADoubleClickDoes) {
  platform::StubOpener stub;
  SearchPipeline search(DemoHost());
  Start(search);
  Search("ABC-123");
  ASSERT_EQ(toolkit_.RowCount(resultList), 3);
  // Selects row 2 first; Enter then acts on the selection as a double-click would.
  driver_->ClickRow(resultList, 2);
  driver_->PressKey(resultList, Key::kEnter);
  auto calls = stub.WaitForCalls(1, 5000);
  driver_->RunFor(200);
  calls = stub.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_THAT(calls[0], ElementsAre(toolkit_.CellText(resultList, 2, 2)));
}

TEST_F(WindowTest, ClickQueuedDuringTheSearchRunsNestedAtItsPump) {
  loopback::TestHttpServer server;
  ASSERT_TRUE(server.ok());
  // Every request gets a page with no results, so each search ends as nothing found.
  server.SetHandler([](const std::string&) {
    return loopback::Respond("HTTP/1.1 200 OK\r\nContent-Type: text/html",
                             "<p>none</p>");
  });
  SearchPipeline search(Text(server.HostPort()));
  Start(search);
  driver_->Type(keywordEdit, "Q-1");
  // The posted click waits in the queue. The direct Click starts the first search, whose one pump
  // then handles the posted click as a nested search.
  driver_->PostClick(searchButton);
  driver_->Click(searchButton);
  // Two searches ran, the queued one inside the first; nothing is left.
  EXPECT_EQ(server.Requests().size(), 2u);
  driver_->RunFor(50);
  // Still two after more event time: nothing was left queued.
  EXPECT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(driver_->PartText(statusBar, 1), expected::kStateNothing);
}

TEST_F(WindowTest, ClosingTheWindowEndsStartUpWithZero) {
  SearchPipeline search(DemoHost());
  QtDriver driver(toolkit_);
  // The driver is made before any window exists and asks for a close 100 ms later. RunMainWindow
  // then creates the window and returns 0 when the loop ends.
  driver.CloseLater(100);
  EXPECT_EQ(RunMainWindow(toolkit_, search, [](const Text&) {}), 0);
  EXPECT_FALSE(driver.WindowVisible());
}

// Width and height from a PNG file's header.
bool PngSize(const std::string& path, int& width, int& height) {
  std::ifstream in(path, std::ios::binary);
  // A PNG begins with an 8-byte signature, then the IHDR chunk's length and type. Width and height
  // are the big-endian 32-bit values at bytes 16 and 20, so 24 bytes hold both.
  unsigned char header[24];
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  // Bytes 1 to 3 of the signature are enough to reject a file that is not a PNG.
  if (header[1] != 'P' || header[2] != 'N' || header[3] != 'G') return false;
  // Builds a big-endian value, e.g. bytes 00 00 02 80 give 0x280 = 640.
  auto be = [&header](int at) {
    return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) |
           header[at + 3];
  };
  width = be(16);
  height = be(20);
  return true;
}

TEST_F(WindowTest, ScreenshotAfterADemoSearchHasTheExpectedLayout) {
  SearchPipeline search(DemoHost());
  Start(search);
  Search("ABC-123");
  // Lets the rows get painted before the shot is saved.
  driver_->RunFor(50);
  std::string path =
      (std::filesystem::temp_directory_path() / "velk-window-shot.png")
          .string();
  ASSERT_TRUE(driver_->SaveScreenshot(path));
  int width = 0, height = 0;
  ASSERT_TRUE(PngSize(path, width, height));
  // The file is removed before the checks, so a failed expectation leaves no file behind.
  std::filesystem::remove(path);
  // The picture is the client area, and every control sits in it as laid
  // out (the hidden buffer beyond its right edge).
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 469);
  for (const Placement& p : kLayout) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(driver_->ControlRect(p.id), p.rect);
    // True when the right and bottom edges fit in the picture. The bar ends at 314 + 312 = 626 and
    // fits; the buffer starts at 648, past 640.
    bool inside = p.rect.left + p.rect.width <= width &&
                  p.rect.top + p.rect.height <= height;
    EXPECT_EQ(inside, p.id != pageBuffer);
    EXPECT_EQ(driver_->ControlVisible(p.id), p.id != pageBuffer);
  }
  EXPECT_EQ(toolkit_.RowCount(resultList), 3);
}

}  // namespace
}  // namespace velk
