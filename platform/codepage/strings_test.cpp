// The whole-string conversions: both directions under both code pages, the
// short ASCII path and the service path, and results that fill the room the
// conversions reserve exactly.
#include "platform/codepage/strings.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage/codepage.h"
#include "platform/codepage/codepage_test_util.h"

namespace velk::platform {
namespace {

using test_util::Hex;
using test_util::Units;

TEST(StringConversion, ConvertsWholeStringsBothWays) {
  struct Case {
    const char* name;
    int codePage;
    std::string bytes;
    Units wide;
  };
  const std::string longAscii(1000, 'a');
  std::string longChinese;  // 3 bytes a unit, the most UTF-8 takes
  Units longChineseWide;
  for (int i = 0; i < 300; ++i) {
    longChinese += "\xE4\xB8\xAD";  // 中
    longChineseWide += u'\u4E2D';
  }
  const Case kCases[] = {
      {"empty", kCodePageAnsi, "", u""},
      {"short ascii", kCodePageAnsi, "ABC-123", u"ABC-123"},
      {"long ascii fills its room", kCodePageGbk, longAscii,
       Units(longAscii.begin(), longAscii.end())},
      {"936", kCodePageAnsi, "A\xD6\xD0\xCE\xC4", u"A\u4E2D\u6587"},  // 中文
      {"936 as 936", kCodePageGbk, "\xD6\xD0", u"\u4E2D"},            // 中
      {"utf-8", kCodePageUtf8, "A\xE4\xB8\xAD", u"A\u4E2D"},
      {"utf-8, a surrogate pair", kCodePageUtf8, "\xF0\x9F\x98\x80",
       u"\U0001F600"},
      {"utf-8, three bytes a unit throughout", kCodePageUtf8, longChinese,
       longChineseWide},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(ToWide(c.codePage, c.bytes)), Hex(c.wide));
    EXPECT_EQ(Hex(FromWide(c.codePage, c.wide)), Hex(c.bytes));
    // Into a buffer of exactly the room the call asks for.
    Units room(c.bytes.size(), u'#');
    ASSERT_EQ(ToWide(c.codePage, c.bytes, room.data()), c.wide.size());
    EXPECT_EQ(Hex(room.substr(0, c.wide.size())), Hex(c.wide));
  }
}

TEST(StringConversion, IllFormedTextConvertsAsTheServiceConvertsIt) {
  // UTF-8 that is not: one U+FFFD per maximal ill-formed part.
  EXPECT_EQ(Hex(ToWide(kCodePageUtf8, "a\xFF\xE4\xB8")),
            Hex(Units(u"a\uFFFD\uFFFD")));
  // 936 lacks the emoji: "?" for each of its two units.
  EXPECT_EQ(FromWide(kCodePageAnsi, u"a\U0001F600"), "a??");
  // A lone surrogate becomes U+FFFD in UTF-8, three bytes for one unit.
  EXPECT_EQ(Hex(FromWide(kCodePageUtf8, Units(1, char16_t{0xD800}))), "EFBFBD");
  // Reusing a string's storage replaces what it held.
  std::string bytes = "old text";
  FromWide(kCodePageAnsi, u"\u4E2D", bytes);
  EXPECT_EQ(bytes, "\xD6\xD0");
  FromWide(kCodePageAnsi, u"", bytes);
  EXPECT_EQ(bytes, "");
}

}  // namespace
}  // namespace velk::platform
