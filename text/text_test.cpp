/*
 * Tests the text primitives against fixed cases and against a plain reference walk. Each table
 * test builds a list of cases, names each one with SCOPED_TRACE and checks one routine, so a
 * failure reports the case by name. FindText is also checked in two other ways: on long texts
 * built so that its byte search gives way to the character walk, and on twenty thousand random
 * small texts compared with WalkReference. String literals reach the routines through the implicit
 * Text(const char*) constructor, while Bytes values are always built explicitly.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace velk {
namespace {

using std::nullopt;

// The types must not mix: a Bytes value is no Text and the other way round.
static_assert(!std::is_convertible_v<Bytes, Text>);
// Every Bytes constructor is explicit, so no Text value can turn into Bytes by itself.
static_assert(!std::is_convertible_v<Text, Bytes>);
// Text(const char*) is implicit but Bytes(const char*) is explicit, so a literal can stand for a
// Text argument and never for a Bytes one.
static_assert(!std::is_convertible_v<const char*, Bytes>);

TEST(TextTypes, AbsentAndEmptyAreOneValue) {
  // nullptr picks the const char* constructor, which reads null as the empty text.
  EXPECT_EQ(Text(nullptr), Text(""));
  EXPECT_EQ(Text(), Text(""));
  EXPECT_EQ(TextLength(Text(nullptr)), 0);
  EXPECT_EQ(Bytes(), Bytes(std::string_view()));
  EXPECT_EQ(MemberCount(TextArray()), 0);
  // A Text never holds a NUL: its bytes end at the first one.
  EXPECT_EQ(Text(std::string_view("a\0b", 3)), Text("a"));
  EXPECT_EQ(Text(std::string("a\0b", 3)), Text("a"));
  // The NUL is the first byte, so the moved string is resized to zero bytes.
  EXPECT_EQ(Text(std::string("\0b", 2)), Text());
  // The shared string holds a NUL, so its prefix is copied into bytes_ and the pointer is not
  // kept.
  EXPECT_EQ(Text(std::make_shared<const std::string>("a\0b", 3)), Text("a"));
  // A null pointer returns from the constructor early, which leaves both bytes_ and shared_ empty.
  EXPECT_EQ(Text(std::shared_ptr<const std::string>()), Text());
}

TEST(TextTypes, SharedStorageReadsAsItsOwnBytes) {
  const auto page = std::make_shared<const std::string>("<tr>\xD6\xD0</tr>");
  const Text shared(page);
  // Copying a Text copies shared_, so both values point at the one string held by `page`.
  const Text copy = shared;
  EXPECT_EQ(shared, Text("<tr>\xD6\xD0</tr>"));
  EXPECT_EQ(copy.view().data(), page->data());  // no copy of the bytes
  // Four ASCII bytes, one two-byte character and five more ASCII bytes make 4 + 2 + 5 = 11.
  EXPECT_EQ(TextLength(copy), 11);
  // at() takes a 0-based offset, so offset 4 is the lead byte of the two-byte character.
  EXPECT_EQ(copy.at(4), 0xD6);
  // The walk takes offsets 0 to 3 singly and offsets 4 and 5 as one pair, so "</tr>" starts at
  // offset 6, which is position 7.
  EXPECT_EQ(FindText(copy, "</tr>", nullopt, false), 7);
  EXPECT_STREQ(copy.c_str(), page->c_str());
}

// One case shape serves the tables of both FindText and FindTextReverse.
struct FindCase {
  const char* name;
  const char* text;
  const char* sought;
  std::optional<int> start;
  bool ignoreCase;
  int expected;
};

TEST(FindText, Cases) {
  const FindCase kCases[] = {
      {"empty sought in text", "abc", "", nullopt, false, 1},
      {"empty sought in empty text", "", "", nullopt, false, -1},
      {"empty sought gives 1 whatever the start", "abc", "", 3, false, 1},
      {"empty sought past the end", "abc", "", 4, false, -1},
      {"start inside", "a:b:c", ":", 3, false, 4},
      {"start 0 is the first byte", "a:b", ":", 0, false, 2},
      {"start -1 is the first byte", "a:b", ":", -1, false, 2},
      {"start past the end", "a:b", ":", 9, false, -1},
      {"position counts from the text, not the start", "xxabab", "ab", 5, false,
       5},
      {"ignore case folds ASCII", "User-agent: x", "User-Agent:", nullopt, true,
       1},
      {"exact case", "User-agent: x", "User-Agent:", nullopt, false, -1},
      // 0xA3 0xC1 is the full-width A: never equal to an ASCII letter.
      {"full-width letter is not ASCII", "\xA3\xC1", "A", nullopt, true, -1},
      {"bytes above 0x80 never fold", "\xC4\xE3", "\xE4\xE3", nullopt, true,
       -1},
      {"no match at a second byte", "\x81\x41", "A", nullopt, false, -1},
      {"match after a two-byte character", "\x81\x41\x41", "A", nullopt, false,
       3},
      {"second-byte hit, then a hit at a character start",
       "\xB0\xA1\xB0\xA1\xA1\xB0\xA1", "\xA1\xB0", nullopt, false, 5},
      {"odd run before an ASCII byte", "\xB0\xA1\xB0\x41\x41", "A", nullopt,
       false, 5},
      {"start on a second byte walks from there", "\x81\x41", "A", 2, false, 2},
      {"sought longer than the rest", "abc", "bcd", nullopt, false, -1},
      {"match reaching the very end", "abcd", "cd", nullopt, false, 3},
      {"Chinese text sought in Chinese", "\xD6\xD0\xCE\xC4",  // 中文
       "\xCE\xC4", nullopt, false, 3},
      {"a lone lead byte at the end can still be found", "ab\x81", "\x81",
       nullopt, false, 3},
      {"match after a run of ASCII following Chinese", "\xD6\xD0:\xD6\xD0x:y",
       "x:", nullopt, false, 6},
  };
  for (const FindCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindText(c.text, c.sought, c.start, c.ignoreCase), c.expected);
  }
}

// In the exact search, the region gives a budget of 8002 / 4 = 2000, and each rejected candidate
// costs 2 + 64 = 66. After 31 rejections the budget is 2000 - 2046 = -46, so WalkFind finishes the
// search.
TEST(FindText, LongRunOfTwoByteCharactersWithSecondByteHits) {
  // 4000 characters 0xB0 0xA1: the bytes "\xA1\xB0" occur at every second
  // byte, never at a character start; the sought text is at the end.
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "\xB0\xA1";
  text += "\xA1\xB0";
  // The 4000 pairs fill offsets 0 to 7999, so the appended bytes begin at offset 8000, which is
  // position 8001.
  const int expected = 8001;
  EXPECT_EQ(FindText(Text(text), "\xA1\xB0", nullopt, false), expected);
  // Start 2 makes the walk begin at offset 1, so the bytes A1 B0 found there count as a character
  // start.
  EXPECT_EQ(FindText(Text(text), "\xA1\xB0", 2, false), 2);
  // Start 3 is offset 2, a real character start. The lowercase hex escapes give the same bytes.
  EXPECT_EQ(FindText(Text(text), "\xa1\xb0", 3, false), expected);
}

// The walk the character-aware search is defined by, written the obvious
// way: a test at every character start from the region start.
int WalkReference(const std::string& text, const std::string& sought, int from,
                  bool ignoreCase) {
  // The same ASCII-only fold as FoldAscii, so bytes of 0x80 and above never fold.
  const auto fold = [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
  };
  const int length = static_cast<int>(text.size());
  const int soughtLength = static_cast<int>(sought.size());
  for (int i = from; i < length;) {
    // A match needs the whole sought text to fit before the end.
    bool equal = length - i >= soughtLength;
    for (int k = 0; equal && k < soughtLength; ++k) {
      const auto a =
          static_cast<unsigned char>(text[static_cast<size_t>(i + k)]);
      const auto b = static_cast<unsigned char>(sought[static_cast<size_t>(k)]);
      equal = ignoreCase ? fold(a) == fold(b) : a == b;
    }
    // The test comes before the step, so a lone lead byte at the last offset is still compared
    // with the sought text.
    if (equal) return i + 1;
    if (static_cast<unsigned char>(text[static_cast<size_t>(i)]) >= 0x80) {
      // A lead byte with nothing after it ends the walk, as CharacterLength's 0 does.
      if (i + 1 >= length) break;
      i += 2;
    } else {
      ++i;
    }
  }
  return -1;
}

TEST(FindText, SoughtBytesRecurringAtSecondBytes) {
  // Texts where the sought bytes occur at many second bytes, so that the
  // search gives up on its byte search and walks the characters.
  auto repeat = [](const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
  };
  // Three hundred pairs make 600 bytes, with each 'A' at an odd offset, which is a second byte.
  const std::string run = repeat(
      "\x81"
      "A",
      300);  // sought at odd offsets
  // The sought text begins with 'A', so the exact byte search first finds it at offset 1, inside
  // the run.
  const std::string sought = repeat("A\x81", 20) + "A";  // 41 bytes
  struct Case {
    const char* name;
    std::string text;
    std::string sought;
    bool ignoreCase;
    int expected;
  };
  // Text length is 600 + 1 + 41 = 642, so the budget is 160. Each rejection costs 41 + 64 = 105,
  // so the second rejection, at offset 3, sends the search into WalkFind from offset 4. The match
  // at offset 601 gives position 602.
  const Case kCases[] = {
      {"match at the end", run + "z" + sought, sought, false, 602},
      {"no match at a character start", run + "zA", sought, false, -1},
      {"match at the end, case ignored", run + "z" + sought,
       "a" + sought.substr(1), true, 602},
      {"folded second bytes",
       repeat("\x81"
              "a",
              300) +
           "z" + sought,
       sought, true, 602},
      // "\x81" "A" "\x81" ends in a lead byte: it matches the first byte of
      // the character "\x81" "B".
      {"sought ending in a lead byte",
       run + "\x81"
             "A"
             "\x81"
             "B",
       "\x81"
       "A"
       "\x81",
       false, 1},
      {"lead byte at the end, after second-byte hits",
       run + "zA\x81"
             "B",
       "A\x81", false, 602},
      // The sought characters A A (81 A) A (81 A) recur at the second bytes
      // of (81 A) A; the end holds A A (81 A) A, then the whole sought text
      // from its second character on: the match begins inside the failed
      // partial one.
      {"match inside a failed partial match",
       repeat("\x81"
              "AA",
              200) +
           "zAA\x81"
           "AAA\x81"
           "AA\x81"
           "A",
       "AA\x81"
       "AA\x81"
       "A",
       false, 606},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The expected values are checked against the reference too, so each table entry agrees with
    // the walk's definition.
    EXPECT_EQ(WalkReference(c.text, c.sought, 0, c.ignoreCase), c.expected);
    EXPECT_EQ(FindText(Text(c.text), Text(c.sought), nullopt, c.ignoreCase),
              c.expected);
  }
}

TEST(FindText, AgreesWithTheCharacterWalk) {
  // Small texts over a few bytes that pair up in every way (ASCII letters of
  // both cases, lead bytes), so that matches at second bytes, overlapping
  // matches and truncated final characters all occur; each search must
  // give what the plain walk gives.
  const char kAlphabet[] = {'a', 'A', 'b', '\x81', '\xA1'};
  // The seed is fixed, so each run draws the same 20000 cases.
  uint32_t seed = 7;
  auto next = [&seed](int below) {
    // A linear congruential step. Only the bits from bit 16 upward feed the draw.
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(below));
  };
  auto draw = [&](int maxLength) {
    // The length is drawn from 0 to maxLength inclusive, so empty texts occur.
    std::string out(static_cast<size_t>(next(maxLength + 1)), 'a');
    for (char& c : out) c = kAlphabet[next(5)];
    return out;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string text = draw(48);
    std::string sought = draw(6);
    // An empty sought text would make FindText give 1 but the reference give from + 1, so it is
    // replaced.
    if (sought.empty()) sought = "a";
    const bool ignoreCase = next(2) == 1;
    // Starts range from -2 to 5, which covers negative starts, zero and starts past the end of
    // short texts.
    const int start = next(8) - 2;
    SCOPED_TRACE(testing::PrintToString(Text(text)) + " sought " +
                 testing::PrintToString(Text(sought)) + " from " +
                 std::to_string(start));
    ASSERT_EQ(FindText(Text(text), Text(sought), start, ignoreCase),
              WalkReference(text, sought, std::max(start - 1, 0), ignoreCase));
  }
}

TEST(Positions, StartsAtTheEndsOfTheIntRange) {
  // Start positions are read as start - 1 without overflow: the smallest
  // int is a start before the text like any other negative start, the
  // largest one a start past its end.
  constexpr int kMin = std::numeric_limits<int>::min();
  constexpr int kMax = std::numeric_limits<int>::max();
  struct Case {
    int start;
    int find;              // FindText of "a:b:" for ":"
    int findReverse;       // FindTextReverse of "a:b:" for ":"
    int findBytes;         // FindBytes of "a:b:" for ":"
    const char* replaced;  // ReplaceText of "a:b:", ":" by "+"
  };
  // With kMin, start - 1 is computed in int64_t, so it becomes a negative offset: forward searches
  // begin at byte 0 and the reverse region is empty. With kMax, the forward offset lies past the
  // end, while the reverse region is min(kMax - 1, 4) = 4, the whole text.
  const Case kCases[] = {
      {kMin, 2, -1, 2, "a+b+"},  {kMin + 1, 2, -1, 2, "a+b+"},
      {-1, 2, -1, 2, "a+b+"},    {1, 2, -1, 2, "a+b+"},
      {3, 4, 2, 4, "a:b+"},      {kMax - 1, -1, 4, -1, "a:b:"},
      {kMax, -1, 4, -1, "a:b:"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(FindText("a:b:", ":", c.start, false), c.find);
    // ignoreCase true sends FindText straight to WalkFind, so both of its paths face each start.
    EXPECT_EQ(FindText("a:b:", ":", c.start, true), c.find);
    EXPECT_EQ(FindTextReverse("a:b:", ":", c.start, false), c.findReverse);
    EXPECT_EQ(FindBytes(Bytes("a:b:"), Bytes(":"), c.start), c.findBytes);
    EXPECT_EQ(ReplaceText("a:b:", ":", Text("+"), c.start, nullopt, true),
              Text(c.replaced));
  }
}

TEST(FindTextReverse, Cases) {
  // "aaa" holds "aa" at offsets 0 and 1, and the later one, position 2, is kept. Start 4 leaves a
  // region of three bytes "a:b", so the colon at position 2 is the answer. In "a\x81:" the colon
  // is the second byte of a pair.
  const FindCase kCases[] = {
      {"last colon", "host:8080:1", ":", nullopt, false, 10},
      {"none", "abc", ":", nullopt, false, -1},
      {"overlapping matches", "aaa", "aa", nullopt, false, 2},
      {"region ends before start", "a:b:c", ":", 4, false, 2},
      {"start 1 is an empty region", "a:b", ":", 1, false, -1},
      {"start beyond the length is the whole text", "a:b", ":", 50, false, 2},
      {"empty sought", "abc", "", nullopt, false, 1},
      {"empty sought in empty region", "abc", "", 1, false, -1},
      {"never at a second byte", "a\x81:", ":", nullopt, false, -1},
      {"ignore case", "xAbab", "AB", nullopt, true, 4},
  };
  for (const FindCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindTextReverse(c.text, c.sought, c.start, c.ignoreCase),
              c.expected);
  }
}

TEST(FindBytes, Cases) {
  // Bytes keeps the NUL in the middle, so the value is 6 bytes long.
  const Bytes body(std::string_view("ab\0cab", 6));
  EXPECT_EQ(FindBytes(body, Bytes(std::string_view("\0c", 2))), 3);
  EXPECT_EQ(FindBytes(body, Bytes("ab")), 1);
  // Start 2 is offset 1, and the next "ab" begins at offset 4, which is position 5.
  EXPECT_EQ(FindBytes(body, Bytes("ab"), 2), 5);
  EXPECT_EQ(FindBytes(body, Bytes("ab"), -3), 1);
  // Start 7 is offset 6, which equals the length, so the region is empty.
  EXPECT_EQ(FindBytes(body, Bytes("ab"), 7), -1);
  EXPECT_EQ(FindBytes(body, Bytes("abc")), -1);
  // Unlike FindText, an empty sought value finds nothing.
  EXPECT_EQ(FindBytes(body, Bytes()), -1);
  // Plain bytes: a second byte is a candidate like any other.
  EXPECT_EQ(FindBytes(Bytes("\x81\x41"), Bytes("A")), 2);
}

TEST(Cuts, LeftRightMid) {
  EXPECT_EQ(TextLeft("abc", 0), Text());
  EXPECT_EQ(TextLeft("abc", -2), Text());
  EXPECT_EQ(TextLeft("abc", 10), Text("abc"));
  EXPECT_EQ(TextLeft("abc", 2), Text("ab"));
  EXPECT_EQ(TextRight("abc", -1), Text());
  EXPECT_EQ(TextRight("abcdef", 2), Text("ef"));
  EXPECT_EQ(TextRight("abc", 3), Text("abc"));
  EXPECT_EQ(TextMid("abcdef", 2, 3), Text("bcd"));
  // substr stops at the end, so asking for 10 bytes from position 5 gives the last two.
  EXPECT_EQ(TextMid("abcdef", 5, 10), Text("ef"));
  EXPECT_EQ(TextMid("abcdef", 0, 3), Text());
  // Start 7 is past the 6-byte length.
  EXPECT_EQ(TextMid("abcdef", 7, 1), Text());
  EXPECT_EQ(TextMid("abcdef", 6, 0), Text());
  // Plain byte counts may cut a two-byte character in half.
  EXPECT_EQ(TextLeft("\xD6\xD0", 1), Text("\xD6"));
  // A failed search minus one, used as a count, gives nothing.
  EXPECT_EQ(TextLeft("abc", -1 - 1), Text());
  EXPECT_EQ(BytesLeft(Bytes("abc"), 2), Bytes("ab"));
  EXPECT_EQ(BytesLeft(Bytes("abc"), 9), Bytes("abc"));
  EXPECT_EQ(BytesLeft(Bytes("abc"), -1), Bytes());
}

TEST(ToLower, FoldsAsciiOnly) {
  EXPECT_EQ(ToLower("HTTPS://Srv.Example/"), Text("https://srv.example/"));
  // The second byte 0x41 of 0x81 0x41 stays a capital.
  EXPECT_EQ(ToLower("\x81\x41Z"), Text("\x81\x41z"));
  // Full-width capitals are not ASCII.
  EXPECT_EQ(ToLower("\xA3\xC1"), Text("\xA3\xC1"));
  // A truncated final character stays in place.
  EXPECT_EQ(ToLower("A\xB0"), Text("a\xB0"));
  EXPECT_EQ(ToLower(""), Text());
}

TEST(ToInteger, Cases) {
  struct Case {
    const char* name;
    const char* text;
    int expected;
  };
  // ToInteger maps a full-width pair 0xA3 d to the byte d - 0x80, so 0xA3 0xB8 becomes 0x38, the
  // digit 8. Only one sign is read, so "+-" leaves '-' where a digit must be. 2147483648 is 2^31
  // in uint32_t and turns into the smallest int. 4294967297 is 2^32 + 1, which wraps to 1.
  const Case kCases[] = {
      {"plain", "8080", 8080},
      {"white space, sign, trailing junk", " -12abc", -12},
      {"plus sign", "\t+7", 7},
      {"empty", "", 0},
      {"no digits", "abc", 0},
      {"no hexadecimal form", "0x1F", 0},
      {"full-width digits", "\xA3\xB8\xA3\xB0", 80},                   // ８０
      {"full-width minus and space", "\xA1\xA1\xA3\xAD\xA3\xB5", -5},  // －５
      {"sign alone", "-", 0},
      {"two signs", "+-3", 0},
      {"other two-byte character ends the digits",
       "12\xD6\xD0"
       "3",
       12},
      {"truncated final character dropped", "42\xB0", 42},
      {"wraps above the maximum", "2147483648",
       std::numeric_limits<int>::min()},
      {"wraps modulo 2^32", "4294967297", 1},
      {"minimum", "-2147483648", std::numeric_limits<int>::min()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToInteger(c.text), c.expected);
  }
}

TEST(Blanks, TrimBothAndRemoveAllSpaces) {
  struct Case {
    const char* name;
    const char* text;
    const char* trimmed;
    const char* removed;
  };
  // B0 A1 is one character, so only the following A1 A1 counts as a blank. In " \xA1", A1 is the
  // last byte, so IsBlankAt is false for it and the trim stops there. The walk then drops that
  // byte, which leaves nothing.
  const Case kCases[] = {
      {"ASCII and full-width mixed", " \xA1\xA1 a b\xA1\xA1 ", "a b", "ab"},
      {"only blanks", "   ", "", ""},
      {"tab CR LF are no blanks", "\t a\r\n", "\t a\r\n", "\ta\r\n"},
      {"full-width inside",
       "a b\xA1\xA1"
       "c",
       "a b\xA1\xA1"
       "c",
       "abc"},
      {"second byte A1 is no blank", "\xB0\xA1\xA1\xA1", "\xB0\xA1",
       "\xB0\xA1"},
      {"truncated end: only that byte goes", "a  \xB0", "a  ", "a"},
      {"lone A1 at the end", " \xA1", "", ""},
      {"empty", "", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TrimBoth(c.text), Text(c.trimmed));
    EXPECT_EQ(RemoveAllSpaces(c.text), Text(c.removed));
  }
}

TEST(ReplaceText, Cases) {
  struct Case {
    const char* name;
    const char* text;
    const char* sought;
    std::optional<Text> replacement;
    std::optional<int> start;
    std::optional<int> count;
    bool caseSensitive;
    const char* expected;
  };
  const char* kQuote = "#\xD2\xFD\xBA\xC5";  // #引号
  const std::string quoted =
      std::string("x") + kQuote + "y" + kQuote;  // x#引号y#引号
  // In "aaa" the match at offset 0 moves i to 2, and the one byte left is shorter than "aa", so it
  // is copied as "a". In "abc\xB0" the rest becomes shorter than "xyz" at offset 2 and is copied
  // whole, truncated byte included. With "-" as the sought text, the truncated byte is reached by
  // the walk and dropped.
  const Case kCases[] = {
      {"placeholder to quote", quoted.c_str(), kQuote, Text("\""), nullopt,
       nullopt, true, "x\"y\""},
      {"replacement holding the sought text is not searched again", "aa", "a",
       Text("aa"), nullopt, nullopt, true, "aaaa"},
      {"no overlap", "aaa", "aa", Text("b"), nullopt, nullopt, true, "ba"},
      {"default replacement is empty", "a-b-c", "-", nullopt, nullopt, nullopt,
       true, "abc"},
      {"start copies the head", "a-b-c", "-", Text("+"), 3, nullopt, true,
       "a-b+c"},
      {"count limits", "a-b-c", "-", Text("+"), nullopt, 1, true, "a+b-c"},
      {"count 0 changes nothing", "a-b", "-", Text("+"), nullopt, 0, true,
       "a-b"},
      {"negative count is no limit", "a-b-c", "-", Text("+"), nullopt, -1, true,
       "a+b+c"},
      {"case-insensitive", "aAa", "A", Text("x"), nullopt, nullopt, false,
       "xxx"},
      {"case-sensitive", "aAa", "A", Text("x"), nullopt, nullopt, true, "axa"},
      {"never at a second byte",
       "\x81\x41"
       "A",
       "A", Text("x"), nullopt, nullopt, true, "\x81\x41x"},
      {"start past the end", "abc", "c", Text("x"), 4, nullopt, true, "abc"},
      {"empty sought", "abc", "", Text("x"), nullopt, nullopt, true, "abc"},
      {"truncated final character dropped", "a-\xB0", "-", Text("+"), nullopt,
       nullopt, true, "a+"},
      {"rest shorter than sought copied", "abc\xB0", "xyz", Text("+"), nullopt,
       nullopt, true, "abc\xB0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReplaceText(c.text, c.sought, c.replacement, c.start, c.count,
                          c.caseSensitive),
              Text(c.expected));
  }
}

TEST(SplitText, Cases) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<Text> delimiter;
    std::optional<int> limit;
    TextArray expected;
  };
  // In "\x81;;b" the first ';' is the second byte of a pair, so only the second ';' splits. A lone
  // ";" gives one empty member, and since begin then equals the length, no last member follows.
  // The limit returns as soon as the second member is appended.
  const Case kCases[] = {
      {"trailing delimiter gives no empty member",
       "a;b;",
       Text(";"),
       nullopt,
       {"a", "b"}},
      {"leading delimiter", ";a", Text(";"), nullopt, {"", "a"}},
      {"doubled delimiter", "a;;b", Text(";"), nullopt, {"a", "", "b"}},
      {"delimiter alone", ";", Text(";"), nullopt, {""}},
      {"empty text", "", Text(";"), nullopt, {}},
      {"empty delimiter", "abc", Text(""), nullopt, {"abc"}},
      {"CR LF", "x\r\ny", Text("\r\n"), nullopt, {"x", "y"}},
      {"default delimiter is a comma", "a,b", nullopt, nullopt, {"a", "b"}},
      {"limit drops the rest", "a;b;c", Text(";"), 2, {"a", "b"}},
      {"limit 0", "a;b", Text(";"), 0, {}},
      {"negative limit counts as 0", "a;b", Text(";"), -3, {}},
      {"limit above the count", "a;b", Text(";"), 5, {"a", "b"}},
      {"exact comparison", "aXbxc", Text("x"), nullopt, {"aXb", "c"}},
      {"never at a second byte", "\x81;;b", Text(";"), nullopt, {"\x81;", "b"}},
      {"truncated final character kept in the last member",
       "a;b\xB0",
       Text(";"),
       nullopt,
       {"a", "b\xB0"}},
      {"no delimiter gives the text", "abc", Text(";"), nullopt, {"abc"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitText(c.text, c.delimiter, c.limit), c.expected);
  }
}

TEST(Conversions, BytesTextNumbersBlanks) {
  EXPECT_EQ(BytesToText(Bytes(std::string_view("a\0b", 3))), Text("a"));
  EXPECT_EQ(BytesToText(Bytes(std::string_view("\0b", 2))), Text());
  EXPECT_EQ(BytesToText(Bytes("\xD6\xD0")), Text("\xD6\xD0"));
  // A value still in use is copied, not taken.
  const Bytes kept(std::string_view("a\0b", 3));
  // A const lvalue binds to the const Bytes& overload, so the storage of `kept` is not taken.
  EXPECT_EQ(BytesToText(kept), Text("a"));
  EXPECT_EQ(kept, Bytes(std::string_view("a\0b", 3)));
  EXPECT_EQ(TextToBytes(""), Bytes());
  EXPECT_EQ(TextToBytes("ab"), Bytes("ab"));
  EXPECT_EQ(NumberToText(-7), Text("-7"));
  EXPECT_EQ(NumberToText(0), Text("0"));
  // std::to_string gives the smallest int in full, without overflow.
  EXPECT_EQ(NumberToText(std::numeric_limits<int>::min()), Text("-2147483648"));
  EXPECT_EQ(BlankText(3), Text("   "));
  EXPECT_EQ(BlankText(0), Text());
  EXPECT_EQ(BlankBytes(2), Bytes(std::string_view("\0\0", 2)));
  EXPECT_EQ(BlankBytes(-1), Bytes());
  EXPECT_EQ(CharFromCode(0), Text());
  EXPECT_EQ(TextLength(CharFromCode(0)), 0);
  EXPECT_EQ(CharFromCode(0x41), Text("A"));
}

TEST(Comparison, TextAndBytes) {
  EXPECT_EQ(CompareText(Text(nullptr), ""), 0);
  EXPECT_GT(CompareText("a", "B"), 0);  // never folds case
  EXPECT_LT(CompareText("ab", "abc"), 0);
  EXPECT_LT(CompareText("", "a"), 0);
  // strcmp compares bytes as unsigned char, so 0xB0 sorts after 'a'.
  EXPECT_GT(CompareText("\xB0", "a"), 0);  // unsigned bytes
  EXPECT_EQ(CompareBytes(Bytes(), Bytes()), 0);
  // Equal bytes with different lengths still differ, because Bytes equality compares whole
  // strings.
  EXPECT_NE(CompareBytes(Bytes("a"), Bytes(std::string_view("a\0", 2))), 0);
}

TEST(Composition, ConcatBitOrMembers) {
  EXPECT_EQ(ConcatText("a", Text(), "", "b"), Text("ab"));
  EXPECT_EQ(ConcatText(""), Text());
  EXPECT_EQ(ConcatBytes(Bytes("a"), Bytes(std::string_view("\0", 1))),
            Bytes(std::string_view("a\0", 2)));
  // Only the rest of the arguments must be exactly int. The first one is a plain int parameter, so
  // the unsigned literal converts into it.
  EXPECT_EQ(BitOr(0x80000000 | 0, 0x10, 0x4000), static_cast<int>(0x80004010u));
  EXPECT_EQ(BitOr(5), 5);
  TextArray array;
  AppendMember(array, "x");
  AppendMember(array, "");
  EXPECT_EQ(MemberCount(array), 2);
  // Indexing is 1-based, so [2] is the second member, the empty one.
  EXPECT_EQ(array[2], Text());
}

}  // namespace
}  // namespace velk
