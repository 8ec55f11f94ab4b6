// Tests of the five code page conversions through the real code page
// service: results, and the cuts and paddings that come from the sizing
// rules (codepage_repertoire_test.cpp has the whole 936 repertoire).
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include "platform/codepage/codepage.h"
#include "text/text.h"

namespace velk {
namespace {

Bytes B(std::string_view bytes) { return Bytes(bytes); }

// UTF-16 units as little-endian Bytes.
Bytes W(std::u16string_view units) {
  Bytes bytes;
  for (char16_t unit : units) {
    const char pair[2] = {static_cast<char>(unit & 0xFF),
                          static_cast<char>(unit >> 8)};
    bytes.Append(pair, 2);
  }
  return bytes;
}

using namespace std::string_view_literals;

TEST(Utf8BytesToWide, AllUnitsOfTheWholeInputWithoutTerminator) {
  struct Case {
    const char* name;
    Bytes utf8;
    Bytes wide;
  };
  const Case kCases[] = {
      {"empty", Bytes(), Bytes()},
      {"A and U+4E2D", B("A\xE4\xB8\xAD"), B("\x41\x00\x2D\x4E"sv)},
      {"NUL bytes stay", B("a\0b"sv), W(u"a\0b"sv)},
      {"lone 0xFF", B("\xFF"), W(u"\uFFFD")},
      {"four-byte form", B("\xF0\x9F\x98\x80"), W(u"\U0001F600")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8BytesToWide(c.utf8), c.wide);
  }
}

TEST(Utf8BytesToGbk, FullEncodingLengthZeroFilledAfterANul) {
  struct Case {
    const char* name;
    Bytes utf8;
    Bytes gbk;
  };
  const Case kCases[] = {
      {"empty", Bytes(), Bytes()},
      {"中文", B("\xE4\xB8\xAD\xE6\x96\x87"), B("\xD6\xD0\xCE\xC4")},
      {"ASCII body byte for byte", B("<html>\r\n<p>x</p>\t"),
       B("<html>\r\n<p>x</p>\t")},
      // The full encoding is 2 + 1 + 2 + 1 bytes; everything from the NUL on
      // is zero, the 中 after it included.
      {"NUL in the middle",
       B("ab\0\xE4\xB8\xAD"
         "c"sv),
       B("ab\0\0\0\0"sv)},
      {"NUL first", B("\0\xE4\xB8\xAD"sv), B("\0\0\0"sv)},
      {"character 936 lacks",
       B("a\xE0\xB8\x81"
         "b"),
       B("a?b")},  // U+0E01
      {"emoji: one ? per unit", B("\xF0\x9F\x98\x80"), B("??")},
      {"lone 0xFF", B("x\xFFy"), B("x?y")},
      {"best fit", B("\xC2\xA5"), B("\xA3\xA4")},          // ¥ gives ￥
      {"composite check", B("e\xCC\x81"), B("\xA8\xA6")},  // e + U+0301: é
      {"zero-width space",
       B("a\xE2\x80\x8B"
         "b"),
       B("a?b")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8BytesToGbk(c.utf8), c.gbk);
  }
}

TEST(TextToWide, SizedByTheAnsiCountOfTheText) {
  struct Case {
    const char* name;
    Text text;
    std::optional<int> codePage;
    Bytes wide;
  };
  const Case kCases[] = {
      {"empty: one U+0000 unit", Text(), std::nullopt, W(u"\0"sv)},
      {"ASCII and terminator", "ab", std::nullopt, W(u"ab\0"sv)},
      // Under 936 the three bytes of 中 are one character and a lead byte
      // before the NUL: three units with the terminator. UTF-8 needs two,
      // and the third stays zero.
      {"UTF-8 padded with zero units", "\xE4\xB8\xAD", std::nullopt,
       W(u"\u4E2D\0\0"sv)},
      {"65001 given is the default", "\xE4\xB8\xAD", 65001, W(u"\u4E2D\0\0"sv)},
      // 中A in 936: three units with the terminator. As UTF-8 they are
      // U+FFFD U+FFFD A and the terminator, four: cut after three.
      {"cut, no terminator",
       "\xD6\xD0"
       "A",
       std::nullopt, W(u"\uFFFD\uFFFDA")},
      {"936 given",
       "\xD6\xD0"
       "A",
       936, W(u"\u4E2DA\0"sv)},
      {"0 given is the ANSI page",
       "\xD6\xD0"
       "A",
       0, W(u"\u4E2DA\0"sv)},
      {"a page the service lacks leaves zeros", "ab", 1252, W(u"\0\0\0"sv)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextToWide(c.text, c.codePage), c.wide);
  }
}

TEST(WideToText, EncodesUpToTheFirstU0000) {
  struct Case {
    const char* name;
    Bytes wide;
    std::optional<int> codePage;
    Text text;
  };
  const Case kCases[] = {
      {"empty", Bytes(), std::nullopt, Text()},
      {"one U+0000 unit", W(u"\0"sv), std::nullopt, Text()},
      {"default is the ANSI page", W(u"\u4E2DA"), std::nullopt,
       "\xD6\xD0"
       "A"},
      {"936 given", W(u"\u4E2DA\0"sv), 936,
       "\xD6\xD0"
       "A"},
      {"65001 given", W(u"\u4E2DA"), 65001,
       "\xE4\xB8\xAD"
       "A"},
      {"stops at U+0000", W(u"a\0b"sv), std::nullopt, "a"},
      {"odd last byte is not a unit", B("a\0b"sv), std::nullopt, "a"},
      {"no terminator: to the end", W(u"xyz"), 936, "xyz"},
      {"what 936 lacks", W(u"\uFFFD\uFFFDA"), 936, "??A"},
      // UTF-8 needs three bytes for what the ANSI page writes as one '?':
      // the buffer of twice the ANSI size takes two, the rest stays blank.
      {"chosen page needs more than the buffer", W(u"\xD800\xD800\xD800"),
       65001, "\xEF\xBF\xBD\xEF\xBF\xBD  "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WideToText(c.wide, c.codePage), c.text);
  }
}

TEST(Utf8TextToGbk, WellFormedUtf8BecomesItsGbkForm) {
  struct Case {
    const char* name;
    Text utf8;
    Text gbk;
  };
  const Case kCases[] = {
      {"empty", Text(), Text()},
      {"中文", "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},
      {"ASCII", "<td>a b</td>", "<td>a b</td>"},
      // Text that is already 936: cut after the ANSI count of units.
      {"936 text is cut",
       "\xD6\xD0"
       "A",
       "??A"},
      {"lone 0xFF",
       "a\xFF"
       "b",
       "a?b"},
      // No composite check on this road: the mark is encoded by itself.
      {"e + U+0301", "e\xCC\x81", "e?"},
      {"best fit", "\xC2\xB5", "\xA6\xCC"},  // µ gives μ
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8TextToGbk(c.utf8), c.gbk);
  }
}

// The two entry points convert straight from UTF-8 to 936; they must give
// exactly what their two steps give through the building blocks, including
// the cuts, the zero fill after a NUL and the compositions. The inputs are
// pieces that stress each rule, strung together at random so that ASCII
// runs of every length meet marks, surrogate pairs, ill-formed bytes and
// NULs at every offset.
TEST(DirectConversion, SameBytesAsTheTwoSteps) {
  const std::string_view kPieces[] = {
      "a",
      "xyz",
      "0123456789abcdefghijklmnopqrstuvwxyz<td class=\"name\">",
      "\xE4\xB8\xAD",              // 中
      "e\xCC\x81",                 // e + U+0301: é in 936
      "\xCC\x88",                  // U+0308 alone, or after the piece before
      "\xCC\x81\xCC\x80",          // two marks
      "\xE3\x81\x8B\xE3\x82\x99",  // か + U+3099: が
      "\xF0\x9F\x98\x80",          // a surrogate pair
      "\xFF",                      // ill-formed
      "\xD6\xD0",                  // 中 in 936: ill-formed as UTF-8
      "\xE4\xB8",                  // truncated
      "\xC2\xB5",                  // µ: best fit
      "\xE2\x80\x8B",              // U+200B: no form
      "\xE2\x82\xAC",              // €: 0x80
      std::string_view("\0", 1),   // NUL (not in a Text)
  };
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string utf8;
    const uint32_t pieces = 1 + next() % 24;
    for (uint32_t i = 0; i < pieces; ++i) {
      utf8 += kPieces[next() % std::size(kPieces)];
    }
    SCOPED_TRACE(::testing::PrintToString(Bytes(utf8)));

    // Utf8BytesToGbk's two steps: all units, sized over all of them with
    // the composite check, converted as terminated data into m zero bytes.
    const Bytes wide = Utf8BytesToWide(Bytes(utf8));
    const auto* units = reinterpret_cast<const char16_t*>(wide.data());
    const int n = wide.length() / 2;
    const int m = platform::WideToMultiByte(platform::kCodePageGbk,
                                            platform::kCompositeCheck, units, n,
                                            nullptr, 0);
    std::u16string terminated(units, static_cast<size_t>(n));
    std::string expected(static_cast<size_t>(m), '\0');
    platform::WideToMultiByte(platform::kCodePageGbk, platform::kCompositeCheck,
                              terminated.c_str(), -1, expected.data(), m);
    ASSERT_EQ(Utf8BytesToGbk(Bytes(utf8)), Bytes(expected));

    const Text text(utf8);  // up to the first NUL
    ASSERT_EQ(Utf8TextToGbk(text), WideToText(TextToWide(text), 936));
  }
}

TEST(IsWellFormedUtf8, AcceptsUtf8AndRejects936AndBrokenSequences) {
  struct Case {
    const char* name;
    const char* text;
    bool wellFormed;
    bool withTruncatedEnd;  // with truncatedEndAllowed
  };
  const Case kCases[] = {
      {"empty", "", true, true},
      {"ascii", "<tr>abc</tr>", true, true},
      {"two, three and four bytes", "\xC2\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80",
       true, true},
      {"highest code point", "\xF4\x8F\xBF\xBF", true, true},
      {"936 text", "\xD6\xD0\xCE\xC4", false, false},  // 中文
      // 一小学 in 936 happens to be well-formed UTF-8.
      {"936 text that reads as UTF-8", "\xD2\xBB\xD0\xA1\xD1\xA7", true, true},
      {"stray continuation byte", "a\x80", false, false},
      {"overlong two bytes", "\xC0\xAF", false, false},
      {"overlong three bytes", "\xE0\x80\xAF", false, false},
      {"surrogate", "\xED\xA0\x80", false, false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, false},
      {"lead byte F5", "\xF5\x80\x80\x80", false, false},
      // Cut short by the end of the text: one, two and three bytes of it.
      {"truncated at the end after one byte", "a\xE4", false, true},
      {"truncated at the end after two bytes", "a\xE4\xB8", false, true},
      {"truncated four-byte form", "a\xF0\x9F\x98", false, true},
      {"truncated after E0, whose next byte is A0 or above", "a\xE0\xA0", false,
       true},
      {"truncated after ED, whose next byte is 9F or below", "a\xED\x9F", false,
       true},
      {"truncated after F4, whose next byte is 8F or below", "a\xF4\x8F", false,
       true},
      // Not the beginning of any sequence, even at the end.
      {"overlong start at the end", "a\xE0\x80", false, false},
      {"surrogate start at the end", "a\xED\xA0", false, false},
      {"no lead byte at the end", "a\xC0", false, false},
      {"F5 at the end", "a\xF5", false, false},
      {"lone 0xFF at the end", "a\xFF", false, false},
      {"stray continuation bytes at the end", "a\x80\x80", false, false},
      {"complete sequence and one byte too many", "a\xE4\xB8\xAD\xAD", false,
       false},
      // The rest must be well-formed too.
      {"truncated end after 936 text", "\xD6\xD0\xE4\xB8", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsWellFormedUtf8(c.text), c.wellFormed);
    EXPECT_EQ(IsWellFormedUtf8(c.text, /*truncatedEndAllowed=*/true),
              c.withTruncatedEnd);
  }
}

}  // namespace
}  // namespace velk
