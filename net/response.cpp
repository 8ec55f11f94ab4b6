#include "net/response.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "net/cookies.h"
#include "net/url.h"
#include "text/codepage.h"
#include "text/extract.h"

namespace velk {
namespace {

// A page counts as UTF-8 when its body declares it in the first bytes (a
// match starting below position 500) or its header block does anywhere.
bool DeclaresUtf8(const Bytes& body, const Text& rawHeaders) {
  const Text marker = "charset=utf-8";
  // Only a match starting below 500 counts, so the rest of a long body
  // need not be searched.
  int position = FindBytes(BytesLeft(body, 499 + TextLength(marker) - 1),
                           TextToBytes(marker));
  if (position >= 1 && position < 500) return true;
  return FindText(rawHeaders, marker, std::nullopt, false) > 0;
}

}  // namespace

Bytes Utf8BodyToGbk(const Bytes& body, size_t slice) {
  std::string_view in = body.view();
  std::string out;
  // The 936 form is never longer than the UTF-8 one, so every slice is
  // converted straight into the room after the slices before it.
  out.resize(in.size());
  size_t at = 0;
  bool afterNul = false;
  for (size_t start = 0; start < in.size();) {
    size_t end = std::min(in.size(), start + std::max<size_t>(slice, 1));
    // A slice ends before an ASCII byte: no UTF-8 sequence, well-formed or
    // not, and no character with the mark that composes with it spans
    // such a cut, so the slices convert as the whole body would.
    while (end < in.size() && static_cast<unsigned char>(in[end]) >= 0x80) {
      ++end;
    }
    std::string_view piece = in.substr(start, end - start);
    const size_t written = Utf8BytesToGbkInto(piece, out.data() + at);
    // The whole body's encoding is zero after its first NUL.
    if (afterNul) std::fill_n(out.data() + at, written, '\0');
    at += written;
    if (piece.find('\0') != std::string_view::npos) afterNul = true;
    start = end;
  }
  out.resize(at);
  return Bytes(std::move(out));
}

ResponseOutcome InterpretResponse(const Text& url, FetchRequest& request,
                                  FetchResult& result, Bytes body,
                                  bool mayFollow) {
  TextArray lines = SplitText(result.rawHeaders, Text("\r\n"));
  result.returnedCookies = Text();
  for (int i = 1; i <= MemberCount(lines); ++i) {
    const Text& line = lines[i];
    // Both tests are plain exact-case substring tests, so a Content-Location
    // line counts and a lower-case set-cookie line does not.
    if (FindText(line, "Location:", std::nullopt, false) > 0) {
      result.location = HeaderValue(line);
    }
    if (FindText(line, "Set-Cookie", std::nullopt, false) > 0) {
      Text item = TrimBoth(TextBetween(line, "Set-Cookie:", ";"));
      result.returnedCookies = ConcatText(result.returnedCookies, item, "; ");
    }
  }
  if (request.cookiesGiven) {
    MergeCookies(request.cookies, result.returnedCookies);
  }
  if (result.location.empty()) result.location = result.rawHeaders;

  ResponseOutcome outcome;
  Text status = TextBetween(result.rawHeaders, "HTTP/1.1 ", " Moved");
  if (mayFollow && CompareText(status, "301") == 0) {
    // The current path and query go after the location whatever it holds.
    outcome.followUp = true;
    outcome.nextUrl = ConcatText(result.location, UrlPath(url));
    result.location = Text();
    result.bodyConverted = false;
    return outcome;
  }
  result.bodyConverted = DeclaresUtf8(body, result.rawHeaders);
  outcome.body = result.bodyConverted ? Utf8BodyToGbk(body, kConversionSlice)
                                      : std::move(body);
  return outcome;
}

}  // namespace velk
