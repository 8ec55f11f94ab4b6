/*
 * Finds the folder of the running executable by reading the Linux /proc/self/exe link.
 */
#include <unistd.h>

#include <climits>

#include "platform/launch/program_module.h"

namespace velk::platform {

std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::string();
  std::string program(path, static_cast<size_t>(length));
  // Adding one to the last slash's index keeps that slash, so "/opt/app/bin/run" gives
  // "/opt/app/bin/".
  return program.substr(0, program.rfind('/') + 1);
}

}  // namespace velk::platform
