// The Linux shell service against a stand-in xdg-open first on PATH.
#include "platform/shell/shell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/shell/stub_opener.h"

namespace velk::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

TEST(OpenWithShellTest, HandsTheTextOverAsOneUtf8ArgumentWithoutAShell) {
  StubOpener stub;
  // Shell syntax that would do something if a shell saw it.
  const std::string hostile =
      "magnet:?xt=urn:btih:1&dn=a b;$(touch x)`id` 'q\" |>y";
  OpenWithShell(hostile);
  OpenWithShell("magnet:?dn=\xD6\xD0");  // 中
  auto calls = stub.WaitForCalls(2, 5000);
  // The two run independently; either may record first.
  EXPECT_THAT(calls,
              UnorderedElementsAre(ElementsAre(hostile),
                                   ElementsAre("magnet:?dn=\xE4\xB8\xAD")));
}

TEST(OpenWithShellTest, OpensNothingForTextsThatAreNoUrl) {
  StubOpener stub;
  for (const char* text : {"", "file:///etc/passwd", "/bin/sh", "a b",
                           "javascript:alert(1)", "data:text/html,x"}) {
    OpenWithShell(text);
  }
  // A URL afterwards shows that the stub works and that it is the only
  // call.
  OpenWithShell("http://127.0.0.1/");
  auto calls = stub.WaitForCalls(1, 5000);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  calls = stub.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_THAT(calls[0], ElementsAre("http://127.0.0.1/"));
}

TEST(OpenWithShellTest, LeavesNoChildBehindAndSurvivesAMissingOpener) {
  {
    StubOpener stub;
    OpenWithShell("magnet:?xt=1");
    EXPECT_EQ(stub.WaitForCalls(1, 5000).size(), 1u);
  }
  // The process started is no child of ours: nothing is left to reap.
  int status;
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  // With no xdg-open on PATH, nothing happens and nothing is reported.
  const char* old = std::getenv("PATH");
  std::string saved = old != nullptr ? old : "";
  setenv("PATH", "", 1);
  OpenWithShell("magnet:?xt=1");
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
}

}  // namespace
}  // namespace velk::platform
