/*
 * Reads the target of a redirect answer and moves a request to it. LocationOf pulls the Location
 * value from a header block, and IsRedirect picks the statuses that carry one. Redirect resolves
 * that value against the Hop's current address with libcurl's URL parser and rewrites the Hop's
 * address fields. ContinueAfterRedirect then adjusts the Hop's verb and body. Both mutate the same
 * Hop in place.
 */
#include "platform/inet/redirect.h"

#include <curl/curl.h>

#include <memory>
#include <string_view>

#include "platform/inet/header_text.h"
#include "platform/inet/inet.h"
#include "platform/inet/request_text.h"

namespace velk::platform::inet {
namespace {

// Lets unique_ptr release the CURLU handle with curl_url_cleanup on every return path of Redirect.
struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

}  // namespace

std::string LocationOf(const std::string& headerBlock) {
  std::string location;
  CrLfLines each(headerBlock);
  // Every match overwrites `location`, so the last Location line wins.
  for (std::string_view line, value; each.Next(line);) {
    if (IsHeader(line, "Location", value)) location = std::string(value);
  }
  return location;
}

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 ||
         status == 308;
}

bool Redirect(Hop& hop, unsigned flags, const std::string& location) {
  // The fragment is not sent; the rest may hold bytes a URL may not, which
  // are encoded as in a request-target (scheme and host are unaffected).
  std::string encoded =
      PercentEncode(std::string_view(location).substr(0, location.find('#')));
  std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
  if (!url) return false;
  std::string current = std::string(hop.secure ? "https://" : "http://") +
                        hop.server + ":" + std::to_string(hop.port) +
                        hop.target;
  if (curl_url_set(url.get(), CURLUPART_URL, current.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, encoded.c_str(), 0) != CURLUE_OK) {
    return false;
  }
  // Gives an empty string when the part is absent or cannot be read.
  auto part = [&url](CURLUPart which, unsigned partFlags) {
    char* value = nullptr;
    std::string out;
    if (curl_url_get(url.get(), which, &value, partFlags) == CURLUE_OK &&
        value) {
      out = value;
    }
    curl_free(value);
    return out;
  };
  std::string scheme = Lower(part(CURLUPART_SCHEME, 0));
  bool secure;
  if (scheme == "https") {
    secure = true;
  } else if (scheme == "http") {
    secure = false;
  } else {
    return false;
  }
  // http to https only with the flag; https never falls back to http.
  if (secure && !hop.secure && !(flags & kInetFlagIgnoreRedirectToHttps)) {
    return false;
  }
  if (!secure && hop.secure) return false;
  std::string server = Lower(part(CURLUPART_HOST, 0));
  // CURLU_DEFAULT_PORT fills in the scheme's port when the URL names none, for example "443" for
  // https.
  std::string port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  std::string path = part(CURLUPART_PATH, 0);
  std::string query = part(CURLUPART_QUERY, 0);
  // Every refusal comes before the first assignment, so a false return leaves `hop` unchanged.
  if (!IsPlainServerName(server) || port.empty()) return false;
  hop.secure = secure;
  hop.server = server;
  hop.port = std::stoi(port);
  // PercentEncode leaves '%' alone, so bytes libcurl already encoded pass through unchanged.
  hop.target = EncodeTarget(query.empty() ? path : path + "?" + query);
  return true;
}

void ContinueAfterRedirect(int status, Hop& hop) {
  if (status == 303 ||
      ((status == 301 || status == 302) && hop.verb == "POST")) {
    // HEAD keeps its verb, but it still loses any body.
    if (hop.verb != "HEAD") hop.verb = "GET";
    hop.sendBody = false;
    hop.body = {};
  }
}

}  // namespace velk::platform::inet
