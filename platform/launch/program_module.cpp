#include "platform/launch/program_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <thread>

namespace {

std::thread gReading;
std::once_flag gReadingEnded;

// Fontconfig reads dozens of XML files the first time anything asks for a
// font. The program file does not link it: it is opened by the name the
// widget library links it by, so that the library later finds this very
// copy loaded and its configuration read. Without it (a widget library
// built without fontconfig) there is nothing to begin.
void BeginReadingFontConfiguration() {
  void* fontconfig = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (fontconfig == nullptr) return;
  using InitFunction = int (*)();
  auto init = reinterpret_cast<InitFunction>(dlsym(fontconfig, "FcInit"));
  if (init == nullptr) return;
  gReading = std::thread([init] { init(); });
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void
velk_await_font_configuration() {
  std::call_once(gReadingEnded, [] {
    if (gReading.joinable()) gReading.join();
  });
}

namespace velk::platform {

int RunProgramModule(const std::string& path) {
  BeginReadingFontConfiguration();
  const std::string file =
      path.starts_with('/') ? path : ProgramFolder() + path;
  // Lazy, as the program file's own libraries are bound; local, as the
  // module's symbols serve only its entry.
  void* module = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
  ProgramModuleEntry entry = module == nullptr
                                 ? nullptr
                                 : reinterpret_cast<ProgramModuleEntry>(
                                       dlsym(module, kProgramModuleEntry));
  int result = 1;
  if (entry != nullptr) {
    result = entry();
  } else {
    std::fprintf(
        stderr, "%s\n",
        module == nullptr ? dlerror() : "the program module has no entry");
  }
  // The thread must have ended before the program does.
  velk_await_font_configuration();
  return result;
}

}  // namespace velk::platform
