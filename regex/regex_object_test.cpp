/*
 * Tests of RegexObject, whose Create compiles a pattern, runs it over a subject and keeps that one
 * run's results for MatchCount, MatchText, SubmatchText, SubmatchCount, Replace and GetPattern to
 * read. The optional arguments after the subject are, in order, case sensitivity, multiline,
 * global and the double-quote placeholder swap. Match and submatch indexes start at 1, and a read
 * outside the results gives empty text. The cases cover the defaults, two-byte characters before a
 * match, failed patterns, a second Create and an object never created. The last case checks that
 * automation initialisation stays balanced across copy, move and destruction.
 */
#include "regex/regex_object.h"

#include <gtest/gtest.h>

#include "platform/automation/automation.h"
#include "platform/testing/host.h"
#include "text/extract.h"

namespace velk {
namespace {

// The system's row pattern, with the placeholder for its double quotes.
const Text kRowPattern(
    "<tr><td class=#\xD2\xFD\xBA\xC5name#\xD2\xFD\xBA\xC5>(.*?)</td><td "
    "class=#\xD2\xFD\xBA\xC5size#\xD2\xFD\xBA\xC5>(.*?)<(.*?)Detail</a><a "
    "href=#\xD2\xFD\xBA\xC5(.*?)#\xD2\xFD\xBA\xC5 title=");

// Builds one row in the shape kRowPattern matches: the first, second and fourth groups capture
// name, size and link, and the third takes the markup between the size cell and "Detail".
Text Row(const Text& name, const Text& size, const Text& link) {
  return ConcatText("<tr><td class=\"name\">", name, "</td><td class=\"size\">",
                    size, "</td><td><a href=\"/d\">Detail</a><a href=\"", link,
                    "\" title=\"t\"></td></tr>\r\n");
}

TEST(RegexObjectTest, CreateDefaultsAndOptions) {
  RegexObject regex;
  // No options: IgnoreCase, Multiline and Global all true.
  EXPECT_TRUE(regex.Create("^b", "aB\nb\nB"));
  EXPECT_EQ(regex.MatchCount(), 2);
  EXPECT_EQ(regex.MatchText(1), Text("b"));
  EXPECT_EQ(regex.MatchText(2), Text("B"));

  EXPECT_TRUE(regex.Create("b", "aBb", /*caseSensitive=*/true));
  EXPECT_EQ(regex.MatchCount(), 1);
  // Without multiline, "^" matches only at the start of the subject, so only the first b of "b\nb"
  // counts.
  EXPECT_TRUE(regex.Create("^b", "b\nb", false, /*multiline=*/false));
  EXPECT_EQ(regex.MatchCount(), 1);
  EXPECT_TRUE(regex.Create("b", "bbb", false, true, /*global=*/false));
  EXPECT_EQ(regex.MatchCount(), 1);

  // "Singleline" is written but the engine has no such property: "." still
  // stops at a line feed.
  EXPECT_TRUE(regex.Create("a.b", "a\nb"));
  EXPECT_EQ(regex.MatchCount(), 0);
}

TEST(RegexObjectTest, QuotePlaceholder) {
  const Text pattern("href=#\xD2\xFD\xBA\xC5(.*?)#\xD2\xFD\xBA\xC5");  // #引号
  RegexObject regex;
  EXPECT_TRUE(regex.Create(pattern, "<a href=\"x\">"));
  EXPECT_EQ(regex.GetPattern(), pattern);  // left as it is by default
  EXPECT_EQ(regex.MatchCount(), 0);

  // The sixth argument swaps the placeholder for a double quote before compiling, as GetPattern
  // then shows; without it the pattern seeks the placeholder's own bytes and finds nothing.
  EXPECT_TRUE(regex.Create(pattern, "<a href=\"x\">", std::nullopt,
                           std::nullopt, std::nullopt, true));
  EXPECT_EQ(regex.GetPattern(), Text("href=\"(.*?)\""));
  EXPECT_EQ(regex.SubmatchText(1, 1), Text("x"));
}

TEST(RegexObjectTest, RowsWithChineseNames) {
  const Text name1("\xD6\xD0\xCE\xC4 A");  // 中文 A
  const Text name2("\xB2\xE2\xCA\xD4");    // 测试
  // The broken row lacks the size cell. Since "." stops at a line feed and each row ends in
  // "\r\n", no match can run from it into the next row, so only the two full rows match.
  const Text page = ConcatText("<html>\r\n", Row(name1, "1.2 GB", "magnet:?a"),
                               "<tr><td class=\"name\">broken</td></tr>\r\n",
                               Row(name2, "700 MB", "magnet:?b"), "</html>");
  RegexObject regex;
  ASSERT_TRUE(regex.Create(kRowPattern, page, false, true, true, true));
  ASSERT_EQ(regex.MatchCount(), 2);
  // One count for each group in the pattern, here four, whatever was captured.
  EXPECT_EQ(regex.SubmatchCount(), 4);
  EXPECT_EQ(regex.SubmatchText(1, 1), name1);
  EXPECT_EQ(regex.SubmatchText(1, 2), Text("1.2 GB"));
  EXPECT_EQ(regex.SubmatchText(1, 4), Text("magnet:?a"));
  EXPECT_EQ(regex.SubmatchText(2, 1), name2);
  EXPECT_EQ(regex.SubmatchText(2, 4), Text("magnet:?b"));
}

TEST(RegexObjectTest, Positions) {
  struct Case {
    const char* name;
    Text pattern;
    Text subject;
    std::optional<bool> caseSensitive;
    int matchIndex;
    int submatchIndex;  // 0: MatchText
    Text text;
    int position;
  };
  // Out-of-range indexes write position 0, and an empty subject writes -2, the value a fresh
  // object gives.
  const Case kCases[] = {
      {"second of three", "a", "aaa", std::nullopt, 2, 0, "a", 1},
      {"group searched from its match, exact case", "b(B)", "xbB", true, 1, 1,
       "B", 2},
      {"group searched ignoring case finds the b", "b(B)", "xbB", std::nullopt,
       1, 1, "B", 1},
      // 中文ab: FirstIndex 3 counts units; the search from byte 4 finds b.
      {"two-byte characters before the match", "b",
       "\xD6\xD0\xCE\xC4"
       "ab",
       std::nullopt, 1, 0, "b", 5},
      // 中中中aa: FirstIndex of the second a is 4, and the search from there
      // meets the first a at byte 6.
      {"earlier occurrence after two-byte characters", "a",
       "\xD6\xD0\xD6\xD0\xD6\xD0"
       "aa",
       std::nullopt, 2, 0, "a", 6},
      {"match index past the end", "a", "xa", std::nullopt, 2, 0, "", 0},
      {"submatch index past the end", "(a)", "xa", std::nullopt, 1, 2, "", 0},
      {"match index zero", "a", "xa", std::nullopt, 0, 0, "", 0},
      {"nothing to search in", "a", "", std::nullopt, 1, 0, "", -2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RegexObject regex;
    ASSERT_TRUE(regex.Create(c.pattern, c.subject, c.caseSensitive));
    // 99 is set first so each case shows that the position was written, even when it is 0.
    int position = 99;
    const Text text =
        c.submatchIndex == 0
            ? regex.MatchText(c.matchIndex, &position)
            : regex.SubmatchText(c.matchIndex, c.submatchIndex, &position);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(position, c.position);
  }
}

TEST(RegexObjectTest, GroupsThatMatchNothing) {
  RegexObject regex;
  // On "a", group 1 takes no part and group 2 matches zero y's. SubmatchText gives the same empty
  // text for both, so the two cases cannot be told apart.
  ASSERT_TRUE(regex.Create("(x)?(y*)a", "a"));
  EXPECT_EQ(regex.SubmatchCount(), 2);
  EXPECT_EQ(regex.SubmatchText(1, 1), Text());  // took no part
  EXPECT_EQ(regex.SubmatchText(1, 2), Text());  // matched nothing
}

TEST(RegexObjectTest, NoMatchAndBadPattern) {
  RegexObject regex;
  EXPECT_TRUE(regex.Create("zzz", "abc"));
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_EQ(regex.SubmatchCount(), 0);

  // "(a" is unbalanced, so Create fails. All reads then give zero or empty text, while GetPattern
  // still returns the pattern.
  EXPECT_FALSE(regex.Create("(a", "abc"));
  EXPECT_EQ(regex.GetPattern(), Text("(a"));  // the engine exists
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_EQ(regex.MatchText(1), Text());
  EXPECT_EQ(regex.Replace("x"), Text());
  EXPECT_EQ(regex.SubmatchCount(), 0);
  // Backreferences: the Windows engine has them, the Linux engine, which
  // runs every pattern in linear time, refuses them.
  EXPECT_EQ(regex.Create("(a)\\1", "aa"), platform::RunningOnWindows());
}

TEST(RegexObjectTest, CreateTwiceStartsOver) {
  RegexObject regex;
  ASSERT_TRUE(regex.Create("(a)(b)", "ab ab ab"));
  ASSERT_EQ(regex.MatchCount(), 3);
  EXPECT_EQ(regex.SubmatchText(1, 2), Text("b"));
  // The fifth argument false turns Global off. Every result of the first run must be gone after
  // this call.
  ASSERT_TRUE(regex.Create("c", "xcx", std::nullopt, std::nullopt, false));
  EXPECT_EQ(regex.MatchCount(), 1);
  // Nothing of the first run's match 1, read just before, is left.
  EXPECT_EQ(regex.MatchText(1), Text("c"));
  EXPECT_EQ(regex.SubmatchText(1, 1), Text());
  EXPECT_EQ(regex.SubmatchCount(), 0);
  EXPECT_EQ(regex.MatchText(2), Text());
  // "$&" inserts the whole match, so the one "c" becomes "[c]" between the untouched x's.
  EXPECT_EQ(regex.Replace("[$&]"), Text("x[c]x"));
  EXPECT_EQ(regex.GetPattern(), Text("c"));
}

TEST(RegexObjectTest, ReplaceWithChineseText) {
  RegexObject regex;
  // 价格: 12 -> 价格: [12元]
  ASSERT_TRUE(regex.Create("(\\d+)", "\xBC\xDB\xB8\xF1: 12"));
  // "$1" inserts the group's "12". The two-byte characters around it, in the subject and in the
  // replacement, come through unchanged.
  EXPECT_EQ(regex.Replace("[$1\xD4\xAA]"),
            Text("\xBC\xDB\xB8\xF1: [12\xD4\xAA]"));
}

TEST(RegexObjectTest, FreshObjectGivesEmptyResults) {
  RegexObject regex;
  int position = 99;
  EXPECT_EQ(regex.GetPattern(), Text());
  EXPECT_EQ(regex.Replace("x"), Text());
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_EQ(regex.MatchText(1, &position), Text());
  EXPECT_EQ(position, -2);
  EXPECT_EQ(regex.SubmatchText(1, 1), Text());
  EXPECT_EQ(regex.SubmatchCount(), 0);
}

// Each new object and each Copy adds one to the initialisation count; a move adds nothing.
// Destroying an object that still holds its state takes one away.
TEST(RegexObjectTest, InitialisationStaysBalanced) {
  const int before = platform::AutomationInitializeCount();
  {
    RegexObject regex;
    EXPECT_EQ(platform::AutomationInitializeCount(), before + 1);
    ASSERT_TRUE(regex.Create("(b)", "abc"));
    {
      RegexObject copy = regex.Copy();
      EXPECT_EQ(platform::AutomationInitializeCount(), before + 2);
      EXPECT_EQ(copy.SubmatchText(1, 1), Text("b"));
      EXPECT_EQ(copy.Replace("x"), Text("axc"));
      RegexObject moved = std::move(copy);
      EXPECT_EQ(platform::AutomationInitializeCount(), before + 2);
      EXPECT_EQ(moved.MatchCount(), 1);
    }
    // Both copy and moved went out of scope, yet only one release happened, since the moved-from
    // copy no longer held anything.
    EXPECT_EQ(platform::AutomationInitializeCount(), before + 1);
    // The copy's release left the original's objects alone.
    EXPECT_EQ(regex.MatchText(1), Text("b"));
    RegexObject other;
    // Move assignment releases other's own initialisation, bringing the count from before + 2 back
    // to before + 1.
    other = std::move(regex);
    EXPECT_EQ(platform::AutomationInitializeCount(), before + 1);
    EXPECT_EQ(other.MatchText(1), Text("b"));
  }
  EXPECT_EQ(platform::AutomationInitializeCount(), before);
}

}  // namespace
}  // namespace velk
