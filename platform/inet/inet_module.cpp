// The entry of the internet client module: the table of the service's calls
// as this module implements them. Everything else in the module is hidden
// (built with hidden visibility), so it never binds to the loader's
// functions of the same names in the program.
#include "platform/inet/inet_module.h"

extern "C" __attribute__((visibility("default")))
const velk::platform::InetModule*
velk_inet_module() {
  using namespace velk::platform;
  static const InetModule module = {
      sizeof(InetModule),       &PrepareInet,
      &OpenInetSession,         &ConnectInet,
      &OpenInetRequest,         &SendInetRequest,
      &SetInetRequestTimeout,   &ReadInetResponse,
      &QueryInetDataAvailable,  &QueryInetRawHeaders,
      &CloseInetHandle,         &DefaultInetLimits,
      &CurrentInetLimits,       &SetInetLimitsForTesting,
      &SetInetCaFileForTesting, &ClearInetCookiesForTesting,
  };
  return &module;
}
