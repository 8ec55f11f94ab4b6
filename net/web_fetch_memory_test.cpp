// How much memory one WebFetch holds at its peak, over the real service and
// a loopback server that streams the page without holding it.
//
// The peak is the process's high-water resident size (VmHWM), reset before
// each fetch, less the resident size at the start: every page the fetch
// touched counts, however briefly. The figures are printed so that a run
// shows them beside the bounds.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>

#include "net/web_fetch.h"
#include "platform/inet/inet_testing.h"
#include "platform/inet/testing/http_server.h"

namespace velk {
namespace {

using loopback::Reply;
using loopback::ReplyStep;
using loopback::TestHttpServer;

constexpr int64_t kMiB = 1024 * 1024;

// A value of /proc/self/status in bytes ("VmRSS", "VmHWM"); -1 when absent.
int64_t StatusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == key + ":") {
      int64_t kib = -1;
      status >> kib;
      return kib * 1024;
    }
  }
  return -1;
}

// Starts a new high-water mark at the current resident size.
bool ResetPeak() {
  malloc_trim(0);
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return clear.good();
}

// A reply of `head`, a Content-Length line and `times` copies of `chunk`,
// streamed so that the server never holds the whole body.
Reply Streamed(const std::string& head, const std::string& chunk,
               size_t times) {
  return {ReplyStep::Send(head + "\r\nContent-Length: " +
                          std::to_string(chunk.size() * times) + "\r\n\r\n"),
          ReplyStep::Repeat(chunk, times)};
}

// Rows of mostly ASCII markup around a Chinese name: for a UTF-8 page the
// shape that widens most on its way through UTF-16.
std::string RowsChunk(const std::string& name) {
  std::string chunk;
  while (chunk.size() < 64 * 1024) {
    chunk += "<tr><td class=\"name\">" + name +
             " ABC-123</td><td class=\"size\">1.2 GB</td></tr>\n";
  }
  return chunk;
}

class WebFetchMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    if (!ResetPeak() || StatusBytes("VmHWM") < 0) {
      GTEST_SKIP() << "this kernel does not let a process reset its resident "
                      "high-water mark (/proc/self/clear_refs)";
    }
    platform::InetLimits limits;
    limits.connectTimeout = std::chrono::milliseconds(3000);
    limits.idleTimeout = std::chrono::milliseconds(3000);
    platform::SetInetLimitsForTesting(limits);
  }
  void TearDown() override {
    platform::SetInetLimitsForTesting(platform::DefaultInetLimits());
  }

  // Fetches `url` and returns how far the resident size rose at its peak;
  // `bodySize` receives the length of what the fetch returned.
  int64_t PeakRise(FetchRequest& request, int64_t& bodySize) {
    FetchResult result;
    ResetPeak();
    int64_t before = StatusBytes("VmRSS");
    {
      Bytes body = WebFetch(request, result);
      bodySize = BytesLength(body);
    }
    return StatusBytes("VmHWM") - before;
  }

  TestHttpServer server_;
};

TEST_F(WebFetchMemoryTest, APageIsHeldAtMostTwiceAnd3TimesWhenConverted) {
  struct Case {
    const char* name;
    std::string head;
    std::string chunk;
    double bound;  // Times the page, over a constant.
  };
  const Case kCases[] = {
      {"936 page", "HTTP/1.1 200 OK\r\nContent-Type: text/html",
       RowsChunk("\xD6\xD0\xCE\xC4"), 2},  // 中文
      {"page declared UTF-8",
       "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8",
       RowsChunk("\xE4\xB8\xAD\xE6\x96\x87"), 3},  // 中文
  };
  const int64_t page = 64 * kMiB;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.Enqueue(Streamed(c.head, c.chunk, page / c.chunk.size()));
    FetchRequest request;
    request.url = Text(server_.HostPort() + "/page");
    int64_t bodySize = 0;
    int64_t rise = PeakRise(request, bodySize);
    int64_t sent =
        static_cast<int64_t>(c.chunk.size() * (page / c.chunk.size()));
    ASSERT_GT(bodySize, sent / 2);  // The page arrived (converted or not).
    std::cout << c.name << ": " << sent / kMiB << " MiB page, peak +"
              << rise / kMiB << " MiB ("
              << static_cast<double>(rise) / static_cast<double>(sent)
              << " times the page)\n";
    EXPECT_LT(rise, static_cast<int64_t>(c.bound * static_cast<double>(sent)) +
                        16 * kMiB);
  }
}

TEST_F(WebFetchMemoryTest, MovedChainHoldsOneLevelsBodyAtATime) {
  // Every answer is a 301 back to the same address with a 24 MiB body, so
  // the fetch follows it ten times and reads the eleventh as the page.
  const std::string chunk(64 * 1024, 'm');
  const size_t times = 24 * kMiB / chunk.size();
  const std::string origin = "http://" + server_.HostPort();
  server_.SetHandler([&](const std::string&) {
    return Streamed("HTTP/1.1 301 Moved Permanently\r\nLocation: " + origin,
                    chunk, times);
  });
  FetchRequest request;
  request.url = Text(server_.HostPort() + "/chain");
  request.noRedirect = true;
  int64_t bodySize = 0;
  int64_t rise = PeakRise(request, bodySize);
  EXPECT_EQ(server_.Requests().size(), 11u);
  EXPECT_EQ(bodySize, static_cast<int64_t>(chunk.size() * times));
  std::cout << "301 chain of 11 answers of 24 MiB: peak +" << rise / kMiB
            << " MiB\n";
  EXPECT_LT(rise, 2 * 24 * kMiB + 16 * kMiB);
}

}  // namespace
}  // namespace velk
