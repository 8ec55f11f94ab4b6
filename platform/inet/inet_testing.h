// Test-only controls of the internet client service. The program never calls
// these; tests use them to shorten the platform's limits, to trust a
// certificate authority they made, and to start from an empty cookie store.
#ifndef VELK_PLATFORM_INET_INET_TESTING_H_
#define VELK_PLATFORM_INET_INET_TESTING_H_

#include <string>

#include "platform/inet/inet.h"

namespace velk::platform {

// Replaces the limits for requests sent from now on.
void SetInetLimitsForTesting(const InetLimits& limits);

// Verifies TLS servers against the CA certificates in `caFile` (PEM)
// instead of the system's store; an empty path goes back to the system's.
void SetInetCaFileForTesting(const std::string& caFile);

// Forgets every cookie of the process store.
void ClearInetCookiesForTesting();

}  // namespace velk::platform

#endif  // VELK_PLATFORM_INET_INET_TESTING_H_
