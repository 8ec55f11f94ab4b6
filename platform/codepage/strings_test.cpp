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

// A long text converts through a small buffer piece by piece, each piece
// ending after a byte below 0x40. Characters and ill-formed sequences that
// straddle where a piece could end, and a stretch without such a byte, come
// out as the service converts the whole text in one call.
TEST(StringConversion, LongTextsConvertAsInOneCall) {
  struct Case {
    const char* name;
    int codePage;
    std::string bytes;
  };
  auto around = [](size_t at, const std::string& inner) {
    std::string text(20000, 'x');
    for (size_t i = 0; i < text.size(); i += 97) text[i] = '<';
    text.replace(at, inner.size(), inner);
    return text;
  };
  std::string noBoundary(30000, '\xD6');  // pairs of 0xD6 0xD6 throughout
  noBoundary += "<tail>";
  std::string chinese;
  for (int i = 0; i < 9000; ++i) chinese += (i % 50 == 0) ? "> " : "\xD6\xD0";
  const Case kCases[] = {
      {"936 pair across the first piece's end", kCodePageGbk,
       around(8190, "\xD6\xD0\xD6\xD0")},
      {"936 lead byte then a byte below 0x40 at the piece's end", kCodePageGbk,
       around(8191, "\xD6<")},
      {"936 text without a byte below 0x40 for a whole piece", kCodePageGbk,
       noBoundary},
      {"936 mostly Chinese", kCodePageAnsi, chinese},
      {"UTF-8 character across the first piece's end", kCodePageUtf8,
       around(8190, "\xE4\xB8\xAD\xE4\xB8\xAD")},
      {"UTF-8 cut sequence before a byte below 0x40", kCodePageUtf8,
       around(8189, "\xE4\xB8<")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Units whole(c.bytes.size(), u'#');
    whole.resize(ToWide(c.codePage, c.bytes, whole.data()));
    ASSERT_FALSE(whole.empty());
    EXPECT_TRUE(ToWide(c.codePage, c.bytes) == whole);
  }
}

// Short texts are narrowed and checked in one pass; a unit beyond ASCII
// anywhere in them, inside or after the first sixteen units, sends the
// text to the service instead.
TEST(StringConversion, ShortTextsWithAUnitBeyondAsciiAnywhere) {
  for (size_t length : {1, 3, 4, 15, 16, 17, 31, 32, 33, 256}) {
    for (size_t at = 0; at < length; at += (length > 40 ? 37 : 1)) {
      for (char16_t unit : {u'\u4E2D', u'\u0080', u'\u0100', u'\uFF21'}) {
        Units wide(length, u'k');
        wide[at] = unit;
        std::string want = std::string(at, 'k');
        want += FromWide(kCodePageGbk, Units(1, unit));
        want += std::string(length - at - 1, 'k');
        SCOPED_TRACE(std::to_string(length) + " units, beyond ASCII at " +
                     std::to_string(at));
        EXPECT_EQ(Hex(FromWide(kCodePageAnsi, wide)), Hex(want));
        EXPECT_EQ(
            Hex(FromWide(kCodePageUtf8, wide)),
            Hex(std::string(at, 'k') + FromWide(kCodePageUtf8, Units(1, unit)) +
                std::string(length - at - 1, 'k')));
      }
    }
  }
}

}  // namespace
}  // namespace velk::platform
