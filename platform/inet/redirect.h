// Redirects the internet client service follows itself: which answers are
// redirects, where they point, and how the request continues there. Only
// the service's own files include this.
#ifndef VELK_PLATFORM_INET_REDIRECT_H_
#define VELK_PLATFORM_INET_REDIRECT_H_

#include <string>

#include "platform/inet/exchange.h"

namespace velk::platform::inet {

// Redirects the service follows in a row before it reports one as final.
inline constexpr int kMaxRedirects = 10;

// The value of the block's last Location line; empty without one.
std::string LocationOf(const std::string& headerBlock);
// 301, 302, 303, 307 and 308.
bool IsRedirect(int status);
// Points `hop` at `location` resolved against the hop's own address. False
// when the target cannot or may not be followed (http to https without
// kInetFlagIgnoreRedirectToHttps, https to http, another scheme).
bool Redirect(Hop& hop, unsigned flags, const std::string& location);
// The verb and body `hop` continues with after a redirect of `status`, as
// browsers do: 303, and 301 or 302 after a POST, fetch the new address
// with GET (HEAD stays HEAD) and no body; 307 and 308 repeat the request.
void ContinueAfterRedirect(int status, Hop& hop);

}  // namespace velk::platform::inet

#endif  // VELK_PLATFORM_INET_REDIRECT_H_
