// The internet client service as the program links it: each call opens the
// service's module (inet_module.h) on first use and forwards to it. The
// module lies at a fixed place relative to the program's own file, the
// same in the build folder and in the installed tree
// (VELK_INET_MODULE_FROM_PROGRAM, made by CMake). When it cannot be opened
// the service fails as it does for any other reason: null handles, false,
// counts of 0; the reason is written once to standard error.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/inet/inet.h"
#include "platform/inet/inet_module.h"
#include "platform/inet/inet_testing.h"
#include "platform/launch/program_module.h"

#ifndef VELK_INET_MODULE_FROM_PROGRAM
#error "VELK_INET_MODULE_FROM_PROGRAM must name the module's path"
#endif

namespace velk::platform {
namespace {

const InetModule* OpenModule() {
  const std::string path = ProgramFolder() + VELK_INET_MODULE_FROM_PROGRAM;
  // RTLD_LOCAL: the module's symbols serve only the table below.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "internet client: %s\n", dlerror());
    return nullptr;
  }
  auto entry =
      reinterpret_cast<InetModuleEntry>(dlsym(library, kInetModuleEntry));
  const InetModule* module = entry == nullptr ? nullptr : entry();
  if (module == nullptr || module->size != sizeof(InetModule)) {
    std::fprintf(stderr, "internet client: %s is not this build's module\n",
                 path.c_str());
    return nullptr;
  }
  // Never closed: handles and the cookie store live in it until the
  // process ends.
  return module;
}

// Opened on the first call from any thread (thread-safe static).
const InetModule* Module() {
  static const InetModule* const module = OpenModule();
  return module;
}

}  // namespace

InetHandle* OpenInetSession(const char* agent, InetAccess access,
                            const char* proxyList, const char* proxyBypass,
                            unsigned flags) {
  const InetModule* m = Module();
  return m == nullptr
             ? nullptr
             : m->openSession(agent, access, proxyList, proxyBypass, flags);
}

InetHandle* ConnectInet(InetHandle* session, const char* serverName, int port) {
  const InetModule* m = Module();
  return m == nullptr ? nullptr : m->connect(session, serverName, port);
}

InetHandle* OpenInetRequest(InetHandle* connection, const char* verb,
                            const char* objectName, const char* version,
                            unsigned flags) {
  const InetModule* m = Module();
  return m == nullptr
             ? nullptr
             : m->openRequest(connection, verb, objectName, version, flags);
}

bool SendInetRequest(InetHandle* request, const char* headers,
                     int headersLength, const void* body, int bodyLength) {
  const InetModule* m = Module();
  return m != nullptr &&
         m->sendRequest(request, headers, headersLength, body, bodyLength);
}

bool SetInetRequestTimeout(InetHandle* request, int64_t milliseconds) {
  const InetModule* m = Module();
  return m != nullptr && m->setRequestTimeout(request, milliseconds);
}

bool ReadInetResponse(InetHandle* request, void* buffer, int capacity,
                      int* bytesRead) {
  const InetModule* m = Module();
  if (m == nullptr) {
    if (bytesRead != nullptr) *bytesRead = 0;
    return false;
  }
  return m->readResponse(request, buffer, capacity, bytesRead);
}

bool QueryInetDataAvailable(InetHandle* request, int* bytesAvailable) {
  const InetModule* m = Module();
  if (m == nullptr) {
    if (bytesAvailable != nullptr) *bytesAvailable = 0;
    return false;
  }
  return m->queryDataAvailable(request, bytesAvailable);
}

bool QueryInetRawHeaders(InetHandle* request, char* buffer, int* length) {
  const InetModule* m = Module();
  if (m == nullptr) {
    if (length != nullptr) *length = 0;
    return false;
  }
  return m->queryRawHeaders(request, buffer, length);
}

bool CloseInetHandle(InetHandle* handle) {
  const InetModule* m = Module();
  return m != nullptr && m->closeHandle(handle);
}

InetLimits DefaultInetLimits() {
  const InetModule* m = Module();
  return m == nullptr ? InetLimits{} : m->defaultLimits();
}

InetLimits CurrentInetLimits() {
  const InetModule* m = Module();
  return m == nullptr ? InetLimits{} : m->currentLimits();
}

void SetInetLimitsForTesting(const InetLimits& limits) {
  if (const InetModule* m = Module()) m->setLimits(limits);
}

void SetInetCaFileForTesting(const std::string& caFile) {
  if (const InetModule* m = Module()) m->setCaFile(caFile);
}

void ClearInetCookiesForTesting() {
  if (const InetModule* m = Module()) m->clearCookies();
}

void PrepareInet() {
  if (const InetModule* m = Module()) m->prepare();
}

}  // namespace velk::platform
