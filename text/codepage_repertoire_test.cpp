// The code page 936 repertoire, taken from glibc's iconv, through the five
// code page conversions and the real code page service.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "text/codepage.h"
#include "text/text.h"

namespace velk {
namespace {

// Every double-byte character of glibc's CP936 written as one UTF-8 body:
// Utf8BytesToGbk must give back exactly the pairs, and decoding those pairs
// under 936 exactly the UTF-16 of the body.
TEST(Repertoire, WholeTableRoundTripsThroughTheRoutines) {
  iconv_t toUtf8 = iconv_open("UTF-8", "CP936");
  ASSERT_NE(toUtf8, reinterpret_cast<iconv_t>(-1));
  std::string utf8;
  std::string gbk;
  int characters = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      char out[8];
      char* in = pair;
      size_t inLeft = 2;
      char* outAt = out;
      size_t outLeft = sizeof out;
      iconv(toUtf8, nullptr, nullptr, nullptr, nullptr);
      if (iconv(toUtf8, &in, &inLeft, &outAt, &outLeft) ==
          static_cast<size_t>(-1)) {
        continue;  // a user-defined cell; the service test covers those
      }
      utf8.append(out, sizeof out - outLeft);
      gbk.append(pair, 2);
      ++characters;
    }
  }
  iconv_close(toUtf8);
  EXPECT_EQ(characters, 21791);

  EXPECT_EQ(Utf8BytesToGbk(Bytes(utf8)), Bytes(gbk));
  EXPECT_EQ(Utf8TextToGbk(Text(utf8)), Text(gbk));
  Bytes wide = Utf8BytesToWide(Bytes(utf8));
  Bytes decoded = TextToWide(Text(gbk), 936);
  // The 936 decoding fills the buffer sized by the 936 count and ends in
  // the terminator unit.
  ASSERT_EQ(decoded.length(), wide.length() + 2);
  EXPECT_EQ(BytesLeft(decoded, wide.length()), wide);
  EXPECT_EQ(WideToText(wide, 936), Text(gbk));
}

}  // namespace
}  // namespace velk
