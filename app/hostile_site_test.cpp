// The program's window on real widgets (offscreen) searching sites that are
// slow, dead, huge, malformed or written to hurt, each played by a scripted
// loopback server. Every search must end in one of the final states within
// the (shortened) platform limits, with memory that stays bounded, and the
// next ordinary search must show its rows.
//
// With VELK_HOSTILE_TABLE naming a file, the test writes there a Markdown
// table of what the user saw in each scenario (it prints it in any case).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/demo_site.h"
#include "app/main_window.h"
#include "app/search_pipeline.h"
#include "platform/inet/inet_testing.h"
#include "platform/inet/testing/http_server.h"
#include "platform/shell/shell.h"
#include "platform/shell/stub_opener.h"
#include "platform/toolkit/qt/qt_driver.h"
#include "platform/toolkit/qt/qt_toolkit.h"
#include "text/codepage.h"

namespace velk {
namespace {

using loopback::Reply;
using loopback::ReplyStep;
using loopback::TestCertificates;
using platform::InetLimits;
using platform::QtDriver;
using platform::QtToolkit;
using std::chrono::milliseconds;

constexpr size_t kMiB = 1024 * 1024;

// --- Pages ---

std::string Row(const std::string& name, const std::string& size,
                const std::string& link) {
  return "<tr><td class=\"name\">" + name + "</td><td class=\"size\">" + size +
         "</td><td><a href=\"/detail/1\">Detail</a><a href=\"" + link +
         "\" title=\"get\">get</a></td></tr>";
}

std::string Page(const std::string& rows, bool declareUtf8 = true) {
  return std::string("<html><head>") +
         (declareUtf8 ? "<meta http-equiv=\"Content-Type\" "
                        "content=\"text/html; charset=utf-8\">"
                      : "") +
         "</head><body><table>\n" + rows + "</table></body></html>\n";
}

const char kHtml[] = "HTTP/1.1 200 OK\r\nContent-Type: text/html";

// The ordinary search that follows every scenario: three rows, one name in
// Chinese (UTF-8 on the wire, 936 in the window).
const char kGoodKeyword[] = "OK-1";
std::string GoodPage() {
  return Page(Row("OK-1 first", "1.1 GB", "magnet:?xt=urn:btih:1") + "\n" +
              Row("OK-1 \xE4\xB8\xAD\xE6\x96\x87", "2.2 GB",  // 中文
                  "magnet:?xt=urn:btih:2") +
              "\n" + Row("OK-1 third", "3.3 GB", "magnet:?xt=urn:btih:3") +
              "\n");
}

// `count` numbered rows "<prefix>-<i>", each on a line of its own unless
// `oneLine`.
std::string NumberedRows(const std::string& prefix, int count,
                         bool oneLine = false) {
  std::string rows;
  for (int i = 1; i <= count; ++i) {
    rows += Row(prefix + "-" + std::to_string(i), std::to_string(i) + " MB",
                "magnet:?xt=urn:btih:" + std::to_string(i));
    if (!oneLine) rows += '\n';
  }
  return rows;
}

// Header lines that make a block of at least `bytes` bytes.
std::string PaddingLines(size_t bytes) {
  std::string lines;
  const std::string value(990, 'p');
  for (int i = 0; lines.size() < bytes; ++i) {
    lines += "\r\nX-Pad-" + std::to_string(i) + ": " + value;
  }
  return lines;
}

// --- What the process holds ---

// Resident bytes of this process, after handing free heap back to the
// system so that what remains is what is held.
int64_t Resident() {
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// The highest resident size seen while it runs, read every 2 ms.
class PeakSampler {
 public:
  PeakSampler() {
    Sample();
    thread_ = std::thread([this] {
      while (!stop_) {
        Sample();
        std::this_thread::sleep_for(milliseconds(2));
      }
    });
  }
  ~PeakSampler() { Stop(); }
  int64_t Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    Sample();
    return peak_;
  }

 private:
  void Sample() {
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    peak_ = std::max(peak_.load(), resident * sysconf(_SC_PAGESIZE));
  }
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> peak_{0};
  std::thread thread_;
};

// --- The window and the sites ---

// The steps of a real pipeline, pointed at one host or another between
// searches.
class RoutedSearch final : public SearchSteps {
 public:
  explicit RoutedSearch(SearchPipeline* current) : current_(current) {}
  void Use(SearchPipeline* pipeline) { current_ = pipeline; }
  std::unique_ptr<Matcher> NewMatcher() override {
    return current_->NewMatcher();
  }
  Text BuildSearchUrl(const Text& keyword) override {
    return current_->BuildSearchUrl(keyword);
  }
  Text FetchSearchPage(const Text& url) override {
    return current_->FetchSearchPage(url);
  }
  SearchOutcome ExtractRows(Matcher& matcher, const Text& page,
                            std::vector<ResultRow>& rows) override {
    return current_->ExtractRows(matcher, page, rows);
  }

 private:
  SearchPipeline* current_;
};

// How many times slower than a normal build this build may run the
// matching: VELK_TEST_TIME_SCALE (default 1; the sanitizer run sets more).
// It widens only the bound on how long a search may take, never the
// network limits under test.
int TimeScale() {
  const char* scale = std::getenv("VELK_TEST_TIME_SCALE");
  int value = scale == nullptr ? 1 : std::atoi(scale);
  return value < 1 ? 1 : value;
}

// The platform limits, shortened for the test.
InetLimits ShortLimits() {
  InetLimits limits;
  limits.connectTimeout = milliseconds(1000);
  limits.idleTimeout = milliseconds(1000);
  limits.transferTimeout = milliseconds(10000);
  limits.maxBodyBytes = 16 * kMiB;
  return limits;
}

// 936 text as UTF-8, for the table.
std::string ToUtf8(const Text& text) {
  return WideToText(TextToWide(text, 936), 65001).str();
}

// A cell for a Markdown table from a 936 text: at most `limit`
// characters, in UTF-8, with the characters Markdown would act on escaped
// and controls and private-use characters (what 936 maps its unassigned
// bytes to) written as U+XXXX, so that the table shows what is there.
std::string MarkdownCell(const Text& text, size_t limit = 40) {
  Bytes wide = TextToWide(text, 936);
  std::string out;
  size_t units = static_cast<size_t>(BytesLength(wide)) / 2;
  // The conversion counts the terminator.
  if (units > 0 && wide.data()[2 * units - 2] == 0 &&
      wide.data()[2 * units - 1] == 0) {
    --units;
  }
  size_t i = 0;
  for (; i < units && i < limit; ++i) {
    auto unit = static_cast<uint16_t>(
        static_cast<unsigned char>(wide.data()[2 * i]) |
        (static_cast<unsigned char>(wide.data()[2 * i + 1]) << 8));
    if (unit < 0x20 || unit == 0x7F || (unit >= 0xE000 && unit <= 0xF8FF)) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", unit);
      out += code;
    } else if (unit == '|') {
      out += "\\|";
    } else if (unit == '<') {
      out += "&lt;";
    } else if (unit == '`' || unit == '*' || unit == '_' || unit == '\\') {
      out += '\\';
      out += static_cast<char>(unit);
    } else {
      std::string one(reinterpret_cast<const char*>(wide.data()) + 2 * i, 2);
      out += WideToText(Bytes(one), 65001).str();
    }
  }
  if (i < units) out += "...";
  return out;
}

// --- The scenarios ---

// What a scenario's reply may need to know of the sites.
struct Sites {
  int port;     // The scripted site's.
  int tlsPort;  // A site whose certificate does not verify.
};

// What a search left behind, for a scenario's own checks.
struct Seen {
  QtToolkit& toolkit;
  QtDriver& driver;
  platform::StubOpener& opener;
  // The requests the site received during the search, in order.
  std::vector<std::string> requests;
};

struct Scenario {
  const char* id;    // The test's name.
  const char* name;  // The table's words.
  // The server's answer to every request of the scenario's search.
  std::function<Reply(const Sites&, const std::string& request)> reply;
  // The limits the scenario runs under.
  InetLimits limits = ShortLimits();
  bool refused = false;  // Searches a port that refuses connections.
  const char* state;
  int rows;
  // Further checks of what the window shows and the site received.
  std::function<void(const Seen&)> check = nullptr;
  // What the table says of the rows; the first row's name by default.
  std::function<std::string(QtToolkit&)> describe = nullptr;
  // How far the resident size may rise during the search.
  int64_t peakBound = 32 * kMiB;
};

// For a site that sends a byte a second: a 2 s whole-transfer time-out,
// and an idle time-out the drip stays well within, so that the transfer
// time-out is what ends the search. With both the drip and the idle
// time-out at one second, a byte that came a little late (a busy machine)
// let the idle time-out end the first answer early, and a 301 was then
// followed within the time left.
InetLimits DrippingLimits() {
  InetLimits limits = ShortLimits();
  limits.transferTimeout = milliseconds(2000);
  limits.idleTimeout = milliseconds(1500);
  return limits;
}

InetLimits WithBodyCap(int64_t bytes) {
  InetLimits limits = ShortLimits();
  limits.maxBodyBytes = bytes;
  return limits;
}

Reply Html(const std::string& page) { return loopback::Respond(kHtml, page); }

// A body of `size` bytes of `row`s, streamed so that the server never holds
// it whole; with or without a Content-Length line.
Reply StreamedRows(const std::string& head, const std::string& row, size_t size,
                   bool withLength) {
  size_t times = size / row.size();
  std::string lengthLine =
      withLength ? "\r\nContent-Length: " + std::to_string(times * row.size())
                 : "";
  return {ReplyStep::Send(head + lengthLine + "\r\n\r\n"),
          ReplyStep::Repeat(row, times)};
}

const std::string& TenRows() {
  static const std::string page = Page(NumberedRows("CUT", 10));
  return page;
}

// The head of TenRows() and five whole rows with half of the sixth.
std::string CutOffReply() {
  const std::string& page = TenRows();
  return std::string(kHtml) +
         "\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" +
         page.substr(0, page.find("CUT-6") + 10);
}

// Rows of about 190 bytes on one line, until the page passes 10 MB.
int BigCount() {
  static const int count = [] {
    int n = 0;
    size_t size = 0;
    while (size < 10 * 1000 * 1000) {
      ++n;
      size += Row("BIG-" + std::to_string(n), "700 MB",
                  "magnet:?xt=urn:btih:" + std::to_string(n))
                  .size();
    }
    return n;
  }();
  return count;
}

const std::string& BigPage() {
  static const std::string page = Page(NumberedRows("BIG", BigCount(), true));
  return page;
}

// Lines of broken row fragments between good rows: every fragment opens a
// row and a size cell, and none ever reaches "Detail</a>".
const std::string& FragmentPage() {
  static const std::string page = [] {
    std::string fragments;
    for (int i = 0; i < 400; ++i) {
      fragments +=
          "<tr><td class=\"name\">x</td><td class=\"size\">1<b>a</b></td>";
    }
    std::string rows;
    for (int i = 1; i <= 40; ++i) {
      rows += fragments + "\n" +
              Row("FRAG-" + std::to_string(i), "1 GB",
                  "magnet:?xt=urn:btih:" + std::to_string(i)) +
              "\n";
    }
    return Page(rows);
  }();
  return page;
}

const char* const kBadUtf8[] = {
    "U8-1 \xC3\x28 stray lead",    "U8-2 \xED\xA0\x80 surrogate",
    "U8-3 \xF0\x9F\x98 truncated", "U8-4 \xFF\xFE not UTF-8",
    "U8-5 \xC0\xAF overlong",      "U8-6 \xE4\xB8\xAD well-formed",
};
const char* const kBad936[] = {
    "GB-1 lone lead \xD6",        "GB-2 \xD6\x30 bad trail",
    "GB-3 \xFF not a lead",       "GB-4 \x80 single byte",
    "GB-5 \xA1\x7F delete trail", "GB-6 \xD6\xD0 well-formed",
};

// One row per name, all with the same size and link.
std::string NamedRows(const char* const* names, size_t count,
                      const std::string& link) {
  std::string rows;
  for (size_t i = 0; i < count; ++i) {
    rows += Row(names[i], "1 GB", link) + "\n";
  }
  return rows;
}

const char* const kLinks[] = {
    "file:///etc/passwd",
    "../../../etc/passwd",
    "/usr/bin/xterm",
    "javascript:alert(document.cookie)",
    "vbscript:msgbox(1)",
    "data:text/html,&lt;script&gt;alert(1)&lt;/script&gt;",
    "",
    "magnet:?xt=urn:btih:safe",
};

std::string LinkRows() {
  std::string rows;
  for (size_t i = 0; i < std::size(kLinks); ++i) {
    rows += Row("LINK-" + std::to_string(i + 1), "1 GB", kLinks[i]) + "\n";
  }
  return rows;
}

const std::string kLongName = "LONG-" + std::string(100 * 1024 - 5, 'n');

std::string FirstName(QtToolkit& toolkit) {
  if (toolkit.RowCount(resultList) == 0) return "-";
  return MarkdownCell(Text(toolkit.CellText(resultList, 0, 0)));
}

std::string AllNames(QtToolkit& toolkit) {
  std::string out;
  for (int row = 0; row < toolkit.RowCount(resultList); ++row) {
    if (row > 0) out += ", ";
    out += MarkdownCell(Text(toolkit.CellText(resultList, row, 0)));
  }
  return out;
}

// Every name is the prefix-numbered name of its row.
std::function<void(const Seen&)> Numbered(const std::string& prefix) {
  return [prefix](const Seen& seen) {
    for (int row = 0; row < seen.toolkit.RowCount(resultList); ++row) {
      EXPECT_EQ(seen.toolkit.CellText(resultList, row, 0),
                prefix + "-" + std::to_string(row + 1));
      EXPECT_EQ(seen.toolkit.CellText(resultList, row, 2),
                "magnet:?xt=urn:btih:" + std::to_string(row + 1));
    }
  };
}

// Each row keeps its own name: the text on both sides of the ill-formed
// bytes is intact, so nothing of one row or cell spilled into another.
std::function<void(const Seen&)> IntactNames(const char* const* names,
                                             size_t count) {
  return [names, count](const Seen& seen) {
    ASSERT_EQ(static_cast<size_t>(seen.toolkit.RowCount(resultList)), count);
    for (size_t row = 0; row < count; ++row) {
      std::string page = names[row];
      std::string name =
          seen.toolkit.CellText(resultList, static_cast<int>(row), 0);
      SCOPED_TRACE(page);
      std::string head = page.substr(0, page.find(' ') + 1);
      // The ASCII text after the last ill-formed byte.
      size_t last = page.size();
      while (last > 0 && static_cast<unsigned char>(page[last - 1]) < 0x80) {
        --last;
      }
      std::string tail = page.substr(last);
      EXPECT_EQ(name.find('<'), std::string::npos) << name;
      EXPECT_EQ(name.rfind(head, 0), 0u) << name;
      ASSERT_GE(name.size(), tail.size());
      EXPECT_EQ(name.substr(name.size() - tail.size()), tail) << name;
      EXPECT_EQ(seen.toolkit.CellText(resultList, static_cast<int>(row), 1),
                "1 GB");
    }
  };
}

// The value of the request's Cookie line; empty without one.
std::string CookieLine(const std::string& request) {
  size_t at = request.find("\r\nCookie: ");
  if (at == std::string::npos) return "";
  at += 10;
  return request.substr(at, request.find("\r\n", at) - at);
}

// A 301 back to the same address, as an absolute Location.
std::string MovedToItself(const Sites& sites) {
  return "HTTP/1.1 301 Moved Permanently\r\nLocation: http://127.0.0.1:" +
         std::to_string(sites.port);
}

const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> scenarios = {
      {.id = "ConnectionRefused",
       .name = "connection refused",
       .reply = nullptr,
       .refused = true,
       .state = kStateNothing,
       .rows = 0},
      {.id = "NeverAnswers",
       .name = "accepts and never answers",
       .reply =
           [](const Sites&, const std::string&) {
             return Reply{ReplyStep::Hold(milliseconds(8000))};
           },
       .state = kStateNothing,
       .rows = 0},
      {.id = "DrippingBody",
       .name = "headers, then the body at one byte a second",
       .reply =
           [](const Sites&, const std::string&) {
             const std::string& page = TenRows();
             return Reply{
                 ReplyStep::Send(std::string(kHtml) + "\r\nContent-Length: " +
                                 std::to_string(page.size()) + "\r\n\r\n"),
                 ReplyStep::Drip(page, milliseconds(1000))};
           },
       .limits = DrippingLimits(),
       .state = kStateNothing,
       .rows = 0},
      {.id = "MovedChainDripping",
       .name = "301 to itself, each body at one byte a second",
       .reply =
           [](const Sites& sites, const std::string&) {
             return Reply{
                 ReplyStep::Send(MovedToItself(sites) +
                                 "\r\nContent-Length: 100\r\n\r\n"),
                 ReplyStep::Drip(std::string(100, 'd'), milliseconds(1000))};
           },
       .limits = DrippingLimits(),
       .state = kStateNothing,
       .rows = 0,
       // The one deadline of the search ended it during the first answer.
       .check = [](const Seen& seen) { EXPECT_EQ(seen.requests.size(), 1u); }},
      {.id = "HugeBody",
       .name = "a 256 MiB body of rows, over a 1 MiB cap",
       .reply =
           [](const Sites&, const std::string&) {
             return StreamedRows(
                 kHtml, Row("HUGE", "1 GB", "magnet:?xt=urn:btih:huge") + "\n",
                 256 * kMiB, true);
           },
       .limits = WithBodyCap(1 * kMiB),
       .state = kStateNothing,
       .rows = 0},
      {.id = "HugeBodyNoLength",
       .name = "the same without a Content-Length",
       .reply =
           [](const Sites&, const std::string&) {
             return StreamedRows(
                 kHtml, Row("HUGE", "1 GB", "magnet:?xt=urn:btih:huge") + "\n",
                 256 * kMiB, false);
           },
       .limits = WithBodyCap(1 * kMiB),
       .state = kStateNothing,
       .rows = 0},
      {.id = "MovedChainOfLargeBodies",
       .name = "301 to itself, each answer with a 6 MiB body",
       .reply =
           [](const Sites& sites, const std::string&) {
             return StreamedRows(MovedToItself(sites),
                                 std::string(64 * 1024, 'm'), 6 * kMiB, true);
           },
       .state = kStateNothing,
       .rows = 0,
       // One level's body at a time (the fetch's copy and the service's)
       // and the search's work on the last: about 37 MiB, 51 MiB under the
       // sanitizers. Held per level, the chain rose by 80 MiB.
       .peakBound = 64 * kMiB},
      {.id = "CutOff",
       .name = "body cut off after 5 of 10 rows (connection closed)",
       .reply =
           [](const Sites&, const std::string&) {
             return Reply{ReplyStep::Send(CutOffReply())};
           },
       .state = kStateDone,
       .rows = 5,
       .check = Numbered("CUT")},
      {.id = "Reset",
       .name = "connection reset after 5 of 10 rows",
       .reply =
           [](const Sites&, const std::string&) {
             return Reply{ReplyStep::Send(CutOffReply()),
                          ReplyStep::Pause(milliseconds(100)),
                          ReplyStep::Reset()};
           },
       .state = kStateDone,
       .rows = 5,
       .check = Numbered("CUT")},
      {.id = "LargeHeaderBlock",
       .name = "header block of 200 KB, then 3 rows",
       .reply =
           [](const Sites&, const std::string&) {
             return loopback::Respond(std::string(kHtml) + PaddingLines(200000),
                                      Page(NumberedRows("PAD", 3)));
           },
       .state = kStateDone,
       .rows = 3,
       .check = Numbered("PAD")},
      {.id = "HeaderBlockOverTheCap",
       .name = "header block of 1 MB, then 3 rows",
       .reply =
           [](const Sites&, const std::string&) {
             return loopback::Respond(
                 std::string(kHtml) + PaddingLines(1000 * 1000),
                 Page(NumberedRows("PAD", 3)));
           },
       .state = kStateNothing,
       .rows = 0},
      {.id = "NotHttp",
       .name = "status line that is not HTTP",
       .reply =
           [](const Sites&, const std::string&) {
             return Reply{ReplyStep::Send("SSH-2.0-OpenSSH_9.2\r\n" +
                                          Page(NumberedRows("SSH", 3)))};
           },
       .state = kStateNothing,
       .rows = 0},
      {.id = "MovedLoop",
       .name = "301 loop (to itself, absolute Location)",
       .reply =
           [](const Sites& sites, const std::string&) {
             return loopback::Respond(MovedToItself(sites) + "/loop",
                                      "<p>moved</p>");
           },
       .state = kStateNothing,
       .rows = 0},
      {.id = "FoundLoop",
       .name = "302 loop (relative Location)",
       .reply =
           [](const Sites&, const std::string&) {
             return loopback::Respond(
                 "HTTP/1.1 302 Found\r\nLocation: /search/LOOP-302/",
                 "<p>found</p>");
           },
       .state = kStateNothing,
       .rows = 0},
      {.id = "RedirectToAnotherHost",
       .name = "cookie set, then 302 to another host name",
       .reply =
           [](const Sites& sites, const std::string& request) {
             if (request.find("\r\nHost: localhost:") != std::string::npos) {
               return Html(Page(NumberedRows("AWAY", 3)));
             }
             return loopback::Respond(
                 "HTTP/1.1 302 Found\r\nSet-Cookie: sid=secret\r\n"
                 "Location: http://localhost:" +
                     std::to_string(sites.port) + "/search/AWAY/",
                 "<p>found</p>");
           },
       .state = kStateDone,
       .rows = 3,
       .check =
           [](const Seen& seen) {
             Numbered("AWAY")(seen);
             ASSERT_EQ(seen.requests.size(), 2u);
             // The other host gets nothing the first one set.
             EXPECT_EQ(seen.requests[1].find("Cookie"), std::string::npos)
                 << seen.requests[1];
           }},
      {.id = "RedirectToHttps",
       .name = "redirect to https, certificate does not verify",
       .reply =
           [](const Sites& sites, const std::string&) {
             return loopback::Respond(
                 "HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1:" +
                     std::to_string(sites.tlsPort) + "/search/TLS/",
                 "<p>found</p>");
           },
       .state = kStateNothing,
       .rows = 0},
      {.id = "CookieFlood",
       .name = "8,000 new cookie names with every answer",
       .reply =
           [](const Sites&, const std::string& request) {
             // New names for every request, so each answer adds 8,000,
             // for every path of the site.
             static std::atomic<int> answer{0};
             std::string head = kHtml;
             std::string prefix = "f" + std::to_string(answer++) + "n";
             for (int i = 0; i < 8000; ++i) {
               head += "\r\nSet-Cookie: " + prefix + std::to_string(i) +
                       "=1; Path=/";
             }
             (void)request;
             return loopback::Respond(head, Page(NumberedRows("FLOOD", 3)));
           },
       .state = kStateDone,
       .rows = 3,
       .check =
           [](const Seen& seen) {
             Numbered("FLOOD")(seen);
             ASSERT_EQ(seen.requests.size(), 1u);
             // What the site set before: at most 50 of its cookies.
             std::string line = CookieLine(seen.requests[0]);
             EXPECT_LE(std::count(line.begin(), line.end(), '='), 50)
                 << line.size() << " bytes of cookies";
           },
       .describe =
           [](QtToolkit& toolkit) {
             return "3; first: " + FirstName(toolkit) +
                    "; the next request carries at most 50 of them";
           }},
      {.id = "ControlByteCookie",
       .name = "cookie holding a CR and a header line, then a 302",
       .reply =
           [](const Sites&, const std::string& request) {
             if (request.starts_with("GET /search/CR/ ")) {
               return Html(Page(NumberedRows("CR", 3)));
             }
             return loopback::Respond(
                 "HTTP/1.1 302 Found\r\nSet-Cookie: a=1\rX-Injected: yes; "
                 "Path=/\r\nSet-Cookie: b=\x01; Path=/\r\nLocation: "
                 "/search/CR/",
                 "<p>found</p>");
           },
       .state = kStateDone,
       .rows = 3,
       .check =
           [](const Seen& seen) {
             Numbered("CR")(seen);
             ASSERT_EQ(seen.requests.size(), 2u);
             const std::string& next = seen.requests[1];
             EXPECT_EQ(next.find("X-Injected"), std::string::npos) << next;
             EXPECT_EQ(next.find('\x01'), std::string::npos) << next;
             EXPECT_EQ(next.find("\r\n\r\n"), next.size() - 4) << next;
           }},
      {.id = "BrokenChunk",
       .name = "chunked body, broken chunk size after 2 rows",
       .reply =
           [](const Sites&, const std::string&) {
             std::string first = Page(NumberedRows("CHUNK", 2));
             std::string second = NumberedRows("LATE", 2);
             char size[32];
             std::snprintf(size, sizeof size, "%zx", first.size());
             return Reply{ReplyStep::Send(
                 std::string(kHtml) + "\r\nTransfer-Encoding: chunked\r\n\r\n" +
                 size + "\r\n" + first + "\r\nzz\r\n" + second +
                 "\r\n0\r\n\r\n")};
           },
       .state = kStateDone,
       .rows = 2,
       .check = Numbered("CHUNK")},
      {.id = "BigPageOneLine",
       .name = "10 MB page of rows on a single line",
       .reply = [](const Sites&,
                   const std::string&) { return Html(BigPage()); },
       .state = kStateDone,
       .rows = BigCount(),
       .check = Numbered("BIG"),
       .peakBound = 160 * int64_t{kMiB}},
      {.id = "BacktrackingFragments",
       .name = "row fragments that make a backtracking engine explode",
       .reply = [](const Sites&,
                   const std::string&) { return Html(FragmentPage()); },
       .state = kStateDone,
       .rows = 40,
       .check = Numbered("FRAG")},
      {.id = "IllFormedUtf8",
       .name = "names in ill-formed UTF-8 (page declares UTF-8)",
       .reply =
           [](const Sites&, const std::string&) {
             return Html(Page(NamedRows(kBadUtf8, std::size(kBadUtf8),
                                        "magnet:?xt=urn:btih:u8")));
           },
       .state = kStateDone,
       .rows = 6,
       .check = IntactNames(kBadUtf8, std::size(kBadUtf8)),
       .describe = AllNames},
      {.id = "IllFormed936",
       .name = "names in ill-formed 936 (no charset)",
       .reply =
           [](const Sites&, const std::string&) {
             return Html(Page(NamedRows(kBad936, std::size(kBad936),
                                        "magnet:?xt=urn:btih:gb"),
                              false));
           },
       .state = kStateDone,
       .rows = 6,
       .check = IntactNames(kBad936, std::size(kBad936)),
       .describe = AllNames},
      {.id = "Links",
       .name = "links: file:, relative, absolute path, javascript:, "
               "vbscript:, data:, empty, magnet:",
       .reply = [](const Sites&,
                   const std::string&) { return Html(Page(LinkRows())); },
       .state = kStateDone,
       .rows = static_cast<int>(std::size(kLinks)),
       .check =
           [](const Seen& seen) {
             size_t before = seen.opener.Calls().size();
             for (int row = 0; row < seen.toolkit.RowCount(resultList); ++row) {
               EXPECT_EQ(seen.toolkit.CellText(resultList, row, 2),
                         kLinks[row]);
               seen.driver.DoubleClickRow(resultList, row);
               EXPECT_EQ(seen.toolkit.SelectedRow(resultList), row);
             }
             // Only the magnet link reaches the desktop.
             seen.opener.WaitForCalls(before + 1, 5000);
             seen.driver.RunFor(300);
             auto calls = seen.opener.Calls();
             ASSERT_EQ(calls.size(), before + 1);
             EXPECT_THAT(calls.back(),
                         ::testing::ElementsAre("magnet:?xt=urn:btih:safe"));
           },
       .describe =
           [](QtToolkit& toolkit) {
             return std::to_string(toolkit.RowCount(resultList)) +
                    " rows shown; double-clicking each hands only the "
                    "magnet: link to the desktop";
           }},
      {.id = "LongName",
       .name = "a name of 100 KB",
       .reply =
           [](const Sites&, const std::string&) {
             return Html(
                 Page(Row(kLongName, "1 GB", "magnet:?xt=urn:btih:long") +
                      "\n" + NumberedRows("AFTER", 1)));
           },
       .state = kStateDone,
       .rows = 2,
       .check =
           [](const Seen& seen) {
             EXPECT_EQ(seen.toolkit.CellText(resultList, 0, 0), kLongName);
             EXPECT_EQ(seen.toolkit.CellText(resultList, 1, 0), "AFTER-1");
           },
       .describe =
           [](QtToolkit& toolkit) {
             return "first name " +
                    std::to_string(toolkit.CellText(resultList, 0, 0).size()) +
                    " bytes, whole; second AFTER-1";
           }},
  };
  return scenarios;
}

// --- The test ---

class HostileSiteTest : public ::testing::TestWithParam<size_t> {
 protected:
  static void SetUpTestSuite() {
    certificates_ = new TestCertificates();
    // The large pages are made now, not by the site while a search waits
    // on it: under the sanitizers making the 10 MB page takes longer than
    // the idle time-out.
    BigPage();
    FragmentPage();
    TenRows();
  }
  static void TearDownTestSuite() {
    delete certificates_;
    certificates_ = nullptr;
    // The table of every scenario that ran, in the table's order.
    std::ostringstream table;
    table << "| scenario | state shown | count shown | rows shown | requests "
             "| ended after |\n|---|---|---|---|---|---|\n";
    for (const auto& [index, row] : TableRows()) table << row;
    std::cout << table.str();
    if (const char* path = std::getenv("VELK_HOSTILE_TABLE")) {
      std::ofstream(path) << table.str();
    }
  }
  static std::map<size_t, std::string>& TableRows() {
    static std::map<size_t, std::string> rows;
    return rows;
  }

  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    ASSERT_TRUE(certificates_->ok());
    ASSERT_TRUE(tlsServer_.ok());
    platform::ClearInetCookiesForTesting();
    server_.SetHandler([this](const std::string& request) {
      if (request.rfind(std::string("GET /search/") + kGoodKeyword + "/ ", 0) ==
          0) {
        return loopback::Respond(kHtml, GoodPage());
      }
      const Scenario& s = Scenarios()[GetParam()];
      return s.reply ? s.reply(sites_, request) : Html(Page(""));
    });
    tlsServer_.SetHandler(
        [](const std::string&) { return Html(Page(NumberedRows("TLS", 3))); });
    ASSERT_TRUE(toolkit_.CreateMainWindow(window_.Table()));
    driver_.emplace(toolkit_);
  }
  void TearDown() override {
    platform::SetInetLimitsForTesting(platform::DefaultInetLimits());
    platform::ClearInetCookiesForTesting();
    // No request ever reached the server whose certificate does not verify.
    EXPECT_EQ(tlsServer_.Requests().size(), 0u);
  }

  // Types `keyword`, clicks the button; returns the time the search took.
  milliseconds Search(const char* keyword) {
    driver_->Type(keywordEdit, keyword);
    auto start = std::chrono::steady_clock::now();
    driver_->Click(searchButton);
    return std::chrono::duration_cast<milliseconds>(
        std::chrono::steady_clock::now() - start);
  }

  // The ordinary search works and shows its three rows.
  void ExpectGoodSearch() {
    search_.Use(&pipeline_);
    platform::SetInetLimitsForTesting(ShortLimits());
    Search(kGoodKeyword);
    EXPECT_EQ(driver_->PartText(statusBar, 1), kStateDone);
    EXPECT_EQ(driver_->PartText(statusBar, 0),
              ConcatText(kCountPrefix, "3").str());
    ASSERT_EQ(toolkit_.RowCount(resultList), 3);
    EXPECT_EQ(toolkit_.CellText(resultList, 0, 0), "OK-1 first");
    EXPECT_EQ(toolkit_.CellText(resultList, 1, 0),
              "OK-1 \xD6\xD0\xCE\xC4");  // 中文
    EXPECT_EQ(toolkit_.CellText(resultList, 2, 2), "magnet:?xt=urn:btih:3");
  }

  static TestCertificates* certificates_;
  loopback::TestHttpServer server_;
  // Presents a self-signed certificate, which does not verify.
  loopback::TestHttpServer tlsServer_{certificates_->selfSignedServer()};
  Sites sites_{server_.port(), tlsServer_.port()};
  loopback::RefusingPort refusing_;
  platform::StubOpener opener_;

  SearchPipeline pipeline_{Text(server_.HostPort())};
  SearchPipeline refusedPipeline_{Text(refusing_.HostPort())};
  RoutedSearch search_{&pipeline_};
  QtToolkit toolkit_;
  MainWindow window_{toolkit_, search_, [](const Text& text) {
                       platform::OpenWithShell(text.view());
                     }};
  std::optional<QtDriver> driver_;
};
TestCertificates* HostileSiteTest::certificates_ = nullptr;

TEST_P(HostileSiteTest, SearchEndsBoundedAndTheNextSearchWorks) {
  const Scenario& s = Scenarios()[GetParam()];
  ExpectGoodSearch();
  // Twice: the first run may make one-time allocations (a bigger row
  // model, TLS set-up); what the second run adds to them is held for good.
  int64_t afterFirst = 0;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    int64_t before = Resident();
    size_t requestsBefore = server_.Requests().size();
    int connectionsBefore = server_.Connections();
    search_.Use(s.refused ? &refusedPipeline_ : &pipeline_);
    platform::SetInetLimitsForTesting(s.limits);
    PeakSampler sampler;
    milliseconds took = Search(("HOSTILE-" + std::to_string(run)).c_str());
    int64_t peak = sampler.Stop();
    int connections = server_.Connections() - connectionsBefore;
    std::vector<std::string> requests = server_.Requests();
    requests.erase(requests.begin(),
                   requests.begin() + static_cast<ptrdiff_t>(requestsBefore));

    std::string state = driver_->PartText(statusBar, 1);
    EXPECT_EQ(state, s.state);
    EXPECT_EQ(toolkit_.RowCount(resultList), s.rows);
    EXPECT_EQ(driver_->PartText(statusBar, 0),
              ConcatText(kCountPrefix, NumberToText(s.rows)).str());
    EXPECT_FALSE(driver_->TimerRunning(progressTimer));
    // Within the limits: the longest is the transfer time-out (2 s for the
    // dripping sites), plus the idle check's second.
    EXPECT_LT(took, milliseconds(5000) * TimeScale());
    EXPECT_LT(peak - before, s.peakBound)
        << "peak " << peak / kMiB << " MiB, before " << before / kMiB;
    if (s.check) s.check(Seen{toolkit_, *driver_, opener_, requests});
    if (run == 1) {
      // From what the list holds, not from what the scenario expects.
      int shown = toolkit_.RowCount(resultList);
      std::string rows = shown == 0   ? std::string("none")
                         : s.describe ? s.describe(toolkit_)
                                      : std::to_string(shown) +
                                            "; first: " + FirstName(toolkit_);
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.1f s",
                    static_cast<double>(took.count()) / 1000);
      std::ostringstream row;
      row << "| " << s.name << " | " << ToUtf8(Text(state)) << " | "
          << ToUtf8(Text(driver_->PartText(statusBar, 0))) << " | " << rows
          << " | " << connections << " | " << seconds << " |\n";
      TableRows()[GetParam()] = row.str();
    }
    ExpectGoodSearch();
    int64_t after = Resident();
    std::cout << s.name << " run " << run << ": before " << before / 1024
              << " KiB, peak +" << (peak - before) / 1024 << " KiB, after +"
              << (after - before) / 1024 << " KiB, " << took.count() << " ms, "
              << connections << " requests\n";
    if (run == 1) {
      afterFirst = after;
    } else {
      EXPECT_LT(after - afterFirst, int64_t{2 * kMiB})
          << "the second run kept " << (after - afterFirst) / 1024 << " KiB";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sites, HostileSiteTest,
                         ::testing::Range<size_t>(0, Scenarios().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(Scenarios()[info.param].id);
                         });

}  // namespace
}  // namespace velk
