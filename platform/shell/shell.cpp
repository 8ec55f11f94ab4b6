#include "platform/shell/shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/codepage/strings.h"

extern char** environ;

namespace velk::platform {
namespace {

constexpr char kOpener[] = "xdg-open";

// The first executable "xdg-open" on PATH; empty when there is none.
std::string FindOpener() {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string candidate(dirs.substr(0, colon));
    if (candidate.empty()) candidate.push_back('.');
    candidate.append("/").append(kOpener);
    struct stat info;
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) return {};
    dirs.remove_prefix(colon + 1);
  }
}

}  // namespace

void OpenWithShell(std::string_view text) {
  if (!OpensAsUrl(text)) return;
  std::string argument = FromWide(kCodePageUtf8, ToWide(kCodePageAnsi, text));
  std::string opener = FindOpener();
  if (argument.empty() || opener.empty()) return;

  // Everything the children need is made before the fork: between fork and
  // exec only async-signal-safe calls are allowed.
  std::vector<char*> argv = {const_cast<char*>(kOpener), argument.data(),
                             nullptr};
  pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    // The middle process starts the opener in a session of its own and
    // leaves at once, so the opener belongs to init and never becomes a
    // zombie of this program.
    setsid();
    pid_t grandchild = fork();
    if (grandchild == 0) {
      int devNull = open("/dev/null", O_RDONLY);
      if (devNull >= 0) {
        dup2(devNull, STDIN_FILENO);
        if (devNull != STDIN_FILENO) close(devNull);
      }
      // No descriptor of this program (sockets, the display) reaches it.
      close_range(3, ~0U, 0);
      execve(opener.c_str(), argv.data(), environ);
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace velk::platform
