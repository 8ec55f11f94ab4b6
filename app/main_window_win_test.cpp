// The program's window on the Windows common controls, driven as a user
// would drive it, searching the bundled demo site (its host comes in
// VELK_DEMO_HOST, tools/wine-window-run.sh) or a loopback test server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <winsock2.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/search_pipeline.h"
#include "app/window_search_test_util.h"
#include "app/window_texts_test_util.h"
#include "platform/inet/testing/http_server.h"
#include "platform/toolkit/win32/win32_driver.h"
#include "platform/toolkit/win32/win32_toolkit.h"

namespace velk {
namespace {

using platform::Rect;
using platform::Win32Driver;
using platform::Win32Key;
using platform::Win32Toolkit;
using ::testing::ElementsAre;

// Passes every step on to a real pipeline and notes the stored progress
// position on both sides of the fetch, while the thread is blocked in it.
class ObservedSearch : public SearchSteps {
 public:
  // The toolkit passed here must be the one that owns the searched window, because FetchSearchPage
  // reads that toolkit's progressBar position; the ticker test gives its second window its own
  // toolkit for this reason.
  ObservedSearch(SearchSteps& inner, platform::Toolkit& toolkit)
      : inner_(inner), toolkit_(toolkit) {}
  std::unique_ptr<Matcher> NewMatcher() override { return inner_.NewMatcher(); }
  Text BuildSearchUrl(const Text& keyword) override {
    return inner_.BuildSearchUrl(keyword);
  }
  Text FetchSearchPage(const Text& url) override {
    // Two entries are appended per fetch, one before and one after it, so a test that runs one
    // search expects exactly two; equal values show that no tick moved the bar while the fetch
    // blocked.
    positions.push_back(toolkit_.ProgressPosition(progressBar));
    Text page = inner_.FetchSearchPage(url);
    positions.push_back(toolkit_.ProgressPosition(progressBar));
    return page;
  }
  SearchOutcome ExtractRows(Matcher& matcher, const Text& page,
                            std::vector<ResultRow>& rows) override {
    return inner_.ExtractRows(matcher, page, rows);
  }
  // Public so tests can read it after a search; it grows by two with every fetch and is never
  // cleared.
  std::vector<int> positions;

 private:
  SearchSteps& inner_;
  platform::Toolkit& toolkit_;
};

// A loopback port with a socket bound to it that does not listen:
// connecting to it is refused while the object lives.
class RefusingPort {
 public:
  // Binding to port 0 lets the system pick a free loopback port, and getsockname reads back which
  // one it picked. No listen call follows, so connections to it are refused. The return values of
  // these calls are not checked.
  RefusingPort() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    bind(socket_, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  // Closing the socket frees the port for any other program, so HostPort is meaningful only while
  // this object lives.
  ~RefusingPort() {
    closesocket(socket_);
    WSACleanup();
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  int port_ = 0;
};

// Empty when the variable is unset, and SetUp then fails every test in the fixture.
Text DemoHost() {
  const char* host = std::getenv("VELK_DEMO_HOST");
  return Text(host == nullptr ? "" : host);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(DemoHost().empty())
        << "no demo site: run under tools/wine-window-run.sh";
  }
  // The callback records each text the window hands to the shell, in order, so tests can compare
  // opened_ with an exact sequence. Start must run before the driver touches any control.
  void Start(SearchSteps& search) {
    window_ = std::make_unique<MainWindow>(
        toolkit_, search, [this](const Text& text) {
          opened_.push_back(std::string(text.view()));
        });
    ASSERT_TRUE(toolkit_.CreateMainWindow(window_->Table()));
  }
  // The tests read rows right after this returns, so Click returns only once the search it starts
  // has finished.
  void Search(const char* keyword) {
    driver_.Type(keywordEdit, keyword);
    driver_.Click(searchButton);
  }

  Win32Toolkit toolkit_;
  // Declared after toolkit_ because members are built in declaration order; the driver needs a
  // toolkit that already exists.
  Win32Driver driver_{toolkit_};
  std::unique_ptr<MainWindow> window_;
  std::vector<std::string> opened_;  // what the window handed to the shell
};

struct Placement {
  const char* name;
  platform::ControlId id;
  Rect rect;
};
// Expected client rectangles for each control. The statusBar's top of 449 plus its height of 20
// gives the 469 checked as the client height. pageBuffer starts at 648, past the 640-wide client
// area, and it is also the only control expected to be hidden.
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
  EXPECT_TRUE(driver_.WindowVisible());
  EXPECT_EQ(driver_.Caption(), expected::kCaption);
  EXPECT_EQ(driver_.PartText(statusBar, 0), expected::kCountAtStart);
  EXPECT_EQ(driver_.PartText(statusBar, 1), expected::kStateIdle);
  EXPECT_EQ(driver_.PartText(statusBar, 2), expected::kProgressPart);
  EXPECT_EQ(toolkit_.RowCount(resultList), 0);
  EXPECT_EQ(driver_.ColumnTitle(resultList, 0), expected::kNameTitle);
  EXPECT_EQ(driver_.ColumnTitle(resultList, 1), expected::kSizeTitle);
  EXPECT_EQ(driver_.ColumnTitle(resultList, 2), expected::kLinkTitle);
  EXPECT_EQ(driver_.ColumnWidth(resultList, 0), 100);
  EXPECT_EQ(driver_.ColumnWidth(resultList, 1), 80);
  EXPECT_EQ(driver_.ColumnWidth(resultList, 2), 450);
  EXPECT_EQ(driver_.ShownProgress(progressBar), 0);
  EXPECT_EQ(toolkit_.ProgressPosition(progressBar), 0);
  EXPECT_FALSE(driver_.TimerRunning(progressTimer));
  EXPECT_FALSE(driver_.ControlVisible(pageBuffer));
  EXPECT_EQ(toolkit_.ControlText(keywordEdit), "");
  EXPECT_EQ(toolkit_.ControlText(pageBuffer), "");
  EXPECT_EQ(driver_.ClientWidth(), 640);
  EXPECT_EQ(driver_.ClientHeight(), 469);
  // SCOPED_TRACE labels any failure inside the loop with the control's name.
  for (const Placement& p : kLayout) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(driver_.ControlRect(p.id), p.rect);
    EXPECT_EQ(driver_.ControlVisible(p.id), p.id != pageBuffer);
  }
}

TEST_F(WindowTest, SearchShowsRowsCountAndStateForEachOutcome) {
  // The port stays bound for the whole helper call, so the refused-connection outcome holds
  // throughout every search in it.
  const RefusingPort refusing;
  ExpectEachSearchOutcome<Win32Toolkit, Win32Driver>(DemoHost(),
                                                     Text(refusing.HostPort()));
}

TEST_F(WindowTest, NamesShowUndecodedAsThePageHasThem) {
  SearchPipeline search(DemoHost());
  Start(search);
  Search("ENT-001");
  // The name must arrive as the page's own bytes, with &amp;, &lt; and &gt; left as entities, so
  // no entity decoding happens between the page and the list cell.
  ASSERT_EQ(toolkit_.RowCount(resultList), 2);
  // ENT-001 &amp; 朋友 &lt;导演剪辑版&gt;
  EXPECT_EQ(
      toolkit_.CellText(resultList, 0, 0),
      "ENT-001 &amp; \xC5\xF3\xD3\xD1 &lt;\xB5\xBC\xD1\xDD\xBC\xF4\xBC\xAD"
      "\xB0\xE6&gt;");
  // The hidden pageBuffer holds the fetched page text, which is why it contains the keyword.
  EXPECT_NE(toolkit_.ControlText(pageBuffer).find("ENT-001"),
            std::string::npos);
}

// Enter and Escape go to both the edit and the window itself. RunFor(50) lets any posted messages
// be handled before checking that no search started, no row appeared and the window stayed open.
TEST_F(WindowTest, EnterAndEscapeStartNothingAndCloseNothing) {
  SearchPipeline search(DemoHost());
  Start(search);
  driver_.Type(keywordEdit, "ABC-123");
  driver_.PressKey(keywordEdit, Win32Key::kEnter);
  driver_.PressKey(keywordEdit, Win32Key::kEscape);
  driver_.PressKey(mainWindow, Win32Key::kEscape);
  driver_.PressKey(mainWindow, Win32Key::kEnter);
  driver_.RunFor(50);
  EXPECT_TRUE(driver_.WindowVisible());
  EXPECT_EQ(driver_.PartText(statusBar, 1), expected::kStateIdle);
  EXPECT_EQ(toolkit_.RowCount(resultList), 0);
  EXPECT_EQ(toolkit_.ControlText(keywordEdit), "ABC-123");
}

TEST_F(WindowTest, DoubleClickHandsExactlyThatRowsLinkToTheShell) {
  SearchPipeline search(DemoHost());
  Start(search);
  Search("ABC-123");
  ASSERT_EQ(toolkit_.RowCount(resultList), 3);
  // Column 2 is the link column, by the titles checked at start.
  std::string link = toolkit_.CellText(resultList, 1, 2);
  ASSERT_FALSE(link.empty());

  driver_.DoubleClickRow(resultList, 1);
  // Below the rows no row is selected: the empty text goes to the shell
  // service, which opens nothing for it.
  driver_.DoubleClickRow(resultList, -1);
  EXPECT_EQ(toolkit_.SelectedRow(resultList), -1);
  // Enter on a selected row opens it as a double-click does.
  driver_.SelectRow(resultList, 2);
  driver_.PressKey(resultList, Win32Key::kEnter);
  // The order matters: row 1's link, then the empty text from the miss, then row 2's link opened
  // by Enter.
  EXPECT_THAT(opened_,
              ElementsAre(link, "", toolkit_.CellText(resultList, 2, 2)));
}

TEST_F(WindowTest, TickerAdvancesOnlyWhileEventsAreHandled) {
  SearchPipeline inner(DemoHost());
  ObservedSearch search(inner, toolkit_);
  Start(search);

  // Idle in the event loop with the timer running, the bar fills.
  toolkit_.SetTimerPeriod(progressTimer, kTickPeriod);
  // Three periods plus a 100 ms margin let at least one tick land. ShownProgress must equal the
  // stored position, so each tick also updates the visible bar.
  driver_.RunFor(3 * kTickPeriod + 100);
  int idle = toolkit_.ProgressPosition(progressBar);
  EXPECT_GE(idle, 1);
  EXPECT_EQ(driver_.ShownProgress(progressBar), idle);
  // Period 0 stops the timer so that it does not keep ticking into the second half.
  toolkit_.SetTimerPeriod(progressTimer, 0);

  // A fetch that takes several periods: nothing ticks while it blocks.
  loopback::TestHttpServer slow;
  ASSERT_TRUE(slow.ok());
  // The reply waits three tick periods plus 100 ms, so the fetch blocks longer than several ticks
  // would take. The body holds no rows.
  slow.Enqueue({loopback::ReplyStep::Pause(
                    std::chrono::milliseconds(3 * kTickPeriod + 100)),
                loopback::ReplyStep::Send(loopback::HttpResponse(
                    "HTTP/1.1 200 OK\r\nContent-Type: text/html", "none"))});
  SearchPipeline slowInner(Text(slow.HostPort()));
  // A separate toolkit, window and driver keep this search apart from the first window and its
  // bar.
  Win32Toolkit toolkit;
  ObservedSearch observed(slowInner, toolkit);
  MainWindow window(toolkit, observed, [](const Text&) {});
  ASSERT_TRUE(toolkit.CreateMainWindow(window.Table()));
  Win32Driver driver(toolkit);
  driver.Click(searchButton);
  // Both positions being 0 shows that no tick ran during the blocking fetch, although its pause
  // outlasted three periods.
  ASSERT_EQ(observed.positions.size(), 2u);
  EXPECT_EQ(observed.positions[0], 0);
  EXPECT_EQ(observed.positions[1], 0);
  // At the end the timer is stopped, and no tick follows.
  EXPECT_FALSE(driver.TimerRunning(progressTimer));
  driver.RunFor(2 * kTickPeriod + 100);
  EXPECT_EQ(toolkit.ProgressPosition(progressBar), 0);
  EXPECT_EQ(driver.PartText(statusBar, 1), expected::kStateNothing);
}

TEST_F(WindowTest, ClickQueuedDuringTheSearchRunsNestedAtItsPump) {
  loopback::TestHttpServer server;
  ASSERT_TRUE(server.ok());
  server.SetHandler([](const std::string&) {
    return loopback::Respond("HTTP/1.1 200 OK\r\nContent-Type: text/html",
                             "<p>none</p>");
  });
  SearchPipeline search(Text(server.HostPort()));
  Start(search);
  driver_.Type(keywordEdit, "Q-1");
  // PostClick queues a click, while Click runs the search directly. The queued click is handled
  // when the running search pumps messages, so both requests arrive before Click returns.
  // RunFor(50) then shows that nothing was left queued.
  driver_.PostClick(searchButton);
  driver_.Click(searchButton);
  // Two searches ran, the queued one inside the first; nothing is left.
  EXPECT_EQ(server.Requests().size(), 2u);
  driver_.RunFor(50);
  EXPECT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(driver_.PartText(statusBar, 1), expected::kStateNothing);
}

TEST_F(WindowTest, ClosingTheWindowEndsStartUpWithZero) {
  SearchPipeline search(DemoHost());
  // RunMainWindow blocks in the event loop until the window closes, so the close is scheduled 100
  // ms ahead, before the call.
  driver_.CloseLater(100);
  EXPECT_EQ(RunMainWindow(toolkit_, search, [](const Text&) {}), 0);
  EXPECT_FALSE(driver_.WindowVisible());
}

}  // namespace
}  // namespace velk
