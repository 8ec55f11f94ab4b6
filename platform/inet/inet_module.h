// The internet client service as a loadable module. The service's
// implementation (inet.cpp and what it uses) links libcurl, whose library
// and its dependencies would otherwise be mapped and relocated when the
// program starts; built as a module, it is opened by the loader
// (inet_loader.cpp) only when the first search calls the service. The
// module's one exported symbol, kInetModuleEntry, gives this table of the
// service's calls.
#ifndef VELK_PLATFORM_INET_INET_MODULE_H_
#define VELK_PLATFORM_INET_INET_MODULE_H_

#include <cstddef>

#include "platform/inet/inet.h"
#include "platform/inet/inet_testing.h"

namespace velk::platform {

struct InetModule {
  // sizeof(InetModule) of the module's build: a loader refuses a module
  // whose table does not have its own layout.
  size_t size;
  decltype(&PrepareInet) prepare;
  decltype(&OpenInetSession) openSession;
  decltype(&ConnectInet) connect;
  decltype(&OpenInetRequest) openRequest;
  decltype(&SendInetRequest) sendRequest;
  decltype(&SetInetRequestTimeout) setRequestTimeout;
  decltype(&ReadInetResponse) readResponse;
  decltype(&QueryInetDataAvailable) queryDataAvailable;
  decltype(&QueryInetRawHeaders) queryRawHeaders;
  decltype(&CloseInetHandle) closeHandle;
  decltype(&DefaultInetLimits) defaultLimits;
  decltype(&CurrentInetLimits) currentLimits;
  decltype(&SetInetLimitsForTesting) setLimits;
  decltype(&SetInetCaFileForTesting) setCaFile;
  decltype(&ClearInetCookiesForTesting) clearCookies;
};

// The module's entry: extern "C" const InetModule* velk_inet_module().
inline constexpr char kInetModuleEntry[] = "velk_inet_module";
using InetModuleEntry = const InetModule* (*)();

}  // namespace velk::platform

#endif  // VELK_PLATFORM_INET_INET_MODULE_H_
