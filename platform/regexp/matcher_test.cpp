// The matcher's two engines: the hand-over from the backtracking engine to
// the linear one on patterns and subjects that make backtracking explode,
// and the same spans from both on patterns of every construct.
#include "platform/regexp/matcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace velk::platform::regexp {
namespace {

// One global run of `pattern` over `subject` on each engine: the fast
// (backtracking first) engine's spans, the linear engine's, and how often
// the fast engine handed over; fallbacks stays -1 when either engine
// refuses the pattern.
struct BothEngines {
  std::vector<int> fast;
  std::vector<int> slow;
  int fallbacks = -1;
};

// One global search of `subject` into `spans` by `pattern` compiled with
// `choice` and `halvesFromUnits`; the matcher, for its counts, or null
// when it refuses the pattern (and `spans` stays empty).
std::unique_ptr<Matcher> Searched(const std::u16string& pattern,
                                  bool ignoreCase, bool multiline,
                                  EngineChoice choice, size_t halvesFromUnits,
                                  const std::u16string& subject,
                                  std::vector<int>& spans) {
  auto matcher =
      Matcher::Compile(pattern, ignoreCase, multiline, choice, halvesFromUnits);
  if (matcher) matcher->Execute(subject, true, spans);
  return matcher;
}

BothEngines RunBoth(const std::u16string& pattern, bool ignoreCase,
                    bool multiline, const std::u16string& subject) {
  BothEngines run;
  auto hybrid = Searched(pattern, ignoreCase, multiline, EngineChoice::kHybrid,
                         kHalvesFromUnits, subject, run.fast);
  auto linear = Searched(pattern, ignoreCase, multiline,
                         EngineChoice::kLinearOnly, 0, subject, run.slow);
  if (hybrid && linear) run.fallbacks = hybrid->fallbacks();
  return run;
}

// The row pattern's shape over a subject that makes backtracking explode:
// good rows and long broken fragments in turn. At each fragment the fast
// engine gives up, the linear engine finds the next row, the fast engine
// goes on after it, and no row is lost.
TEST(MatcherTest, FallbackLosesNoRows) {
  const std::u16string pattern =
      u"<tr><td>(.*?)</td><td>(.*?)<(.*?)Detail</a><a href=\"(.*?)\" title=";
  auto row = [](int i) {
    std::u16string n = u"\x4E2D" + std::u16string(1, u'0' + i % 10);
    return u"<tr><td>" + n + u"</td><td>1 GB</td><td>x</td>Detail</a><a " +
           u"href=\"magnet:?" + n + u"\" title=\"t\"></tr>";
  };
  std::u16string fragment;
  for (int i = 0; i < 3000; ++i) fragment += u"<tr><td>a</td><td>b</td><td>";
  std::u16string subject;
  for (int i = 0; i < 60; ++i) {
    subject += row(i);
    if (i % 20 == 19 && i < 59) subject += fragment + u"\n";
  }

  const BothEngines run = RunBoth(pattern, true, true, subject);
  ASSERT_GE(run.fallbacks, 0);
  EXPECT_EQ(run.fallbacks, 2);  // once per fragment
  EXPECT_EQ(run.fast.size(), 60u * 10u);
  EXPECT_EQ(run.fast, run.slow);
}

// One match that spans a long line of broken rows and ends in a good one:
// the fast engine gives up at its start, the linear engine finds its span,
// and the groups (the third runs over the whole line) are the linear
// engine's, with the rows before and after found as usual.
TEST(MatcherTest, MatchSpanningALineKeepsItsGroups) {
  const std::u16string pattern =
      u"<tr><td>(.*?)</td><td>(.*?)<(.*?)Detail</a><a href=\"(.*?)\" title=";
  const std::u16string row =
      u"<tr><td>\x4E2D</td><td>1 GB</td><td>x</td>Detail</a><a "
      u"href=\"magnet:?1\" title=\"t\"></tr>";
  std::u16string subject = row + u"\n";
  for (int i = 0; i < 20000; ++i) subject += u"<tr><td>a</td><td>b</td><td>";
  subject += row + u"\n" + row;

  const BothEngines run = RunBoth(pattern, true, true, subject);
  ASSERT_GE(run.fallbacks, 0);
  EXPECT_EQ(run.fallbacks, 1);
  ASSERT_EQ(run.fast.size(), 3u * 10u);
  EXPECT_EQ(run.fast[10], static_cast<int>(row.size()) + 1);  // the long match
  const size_t lineRow = subject.size() - 2 * row.size() - 1;
  EXPECT_EQ(run.fast[11], static_cast<int>(lineRow + row.find(u"title=") + 6));
  EXPECT_EQ(run.fast, run.slow);
}

// Patterns whose backtracking explodes, over subjects long enough that the
// fast engine runs out of budget: it hands over to the linear engine, which
// finishes with the same matches. (Without the budget each of these takes
// seconds or more.)
TEST(MatcherTest, ExplodingBacktrackingHandsOver) {
  struct Case {
    const char* name;
    const char16_t* pattern;
    std::u16string subject;
  };
  std::u16string commas;
  for (int i = 0; i < 20000; ++i) commas += u"abc";
  commas += u",\n=";
  const Case kCases[] = {
      {"two greedy stars", u".*.*=", commas},
      {"lazy star inside a lazy group", u"(?:.*?,)*?=", commas},
      {"nested plus", u"(x+x+)+y", std::u16string(50000, u'x') + u"\ny"},
      {"alternation under a star", u"(a|aa)*b",
       std::u16string(50000, u'a') + u"\nb"},
      {"bounded repeats", u".{0,100}.{0,100}=", commas},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const BothEngines run = RunBoth(c.pattern, false, false, c.subject);
    ASSERT_GE(run.fallbacks, 0);
    EXPECT_EQ(run.fallbacks, 1);
    EXPECT_EQ(run.fast, run.slow);
  }
}

// Both engines give the same spans on patterns of every construct.
TEST(MatcherTest, EnginesAgree) {
  const char16_t* kPatterns[] = {
      u"a|b+?",
      u"(a)|(b)",
      u"^\\w+$",
      u"(\\d{1,3}?)(\\d*)",
      u"[^\\s]+",
      u"x*",
      u"\\b.",
      u"(?:a(b)?)+",
      u"$",
      u"[\\u4E00-\\u9FFF]+(.)?",
      // Repeated groups that can match empty: the backtracking library
      // would take a last empty iteration and report other groups.
      u"(ab|)*",
      u"(a?)+",
      u"(?:a|())*",
  };
  const std::u16string subject =
      u"ab 123456\r\nb\x4E2D\x4E8C"
      u"a\xD83D\xDE00"
      u"aab\x2028z";
  for (const char16_t* pattern : kPatterns) {
    for (bool multiline : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "pattern "
                   << testing::PrintToString(std::u16string(pattern))
                   << " multiline " << multiline);
      const BothEngines run = RunBoth(pattern, true, multiline, subject);
      ASSERT_GE(run.fallbacks, 0);
      EXPECT_EQ(run.fallbacks, 0);
      EXPECT_EQ(run.fast, run.slow);
    }
  }
}

// A lazy loop that ends a group and is followed by a literal, as in the
// row pattern's "(.*?)</td>", runs on the fast engine in a faster form;
// the spans stay those of the linear engine wherever the literal appears
// where the rest fails, in either case, across line ends, and after any
// kind of repeated unit.
TEST(MatcherTest, LazyLoopBeforeALiteralKeepsItsSpans) {
  const char16_t* kPatterns[] = {
      u"<(.*?)>",      u"<td>(.*?)</td><td>(.*?)<(.*?)Detail</a>(.*?)\"",
      u"((a.*?))b",    u"(x(.*?))\n",
      u"([^<]*?)<b",   u"(\\w*?)d",
      u"(a*?)ab",      u"(.*?)\n",
      u"(?:y|(.*?))z", u"(.*?)dd?",
      u"(.*?)(d)",
  };
  const std::u16string subject =
      u"<td>a<b>D</td><td>1 GB</td><td>x</td>detail</a>DETAIL</a>\"q\" "
      u"<td>\x4E2D</td><td>2</td>Detail\nx</a>\"\r\n"
      u"aab aaab xd\x2028"
      u"d<>< b z yz dd <td>c</td><td>d<Detail</a>\"";
  for (const char16_t* pattern : kPatterns) {
    for (bool ignoreCase : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "pattern "
                   << testing::PrintToString(std::u16string(pattern))
                   << " ignoreCase " << ignoreCase);
      const BothEngines run = RunBoth(pattern, ignoreCase, true, subject);
      ASSERT_GE(run.fallbacks, 0);
      EXPECT_EQ(run.fallbacks, 0);
      EXPECT_FALSE(run.slow.empty());
      EXPECT_EQ(run.fast, run.slow);
    }
  }
}

// The linear engine reads a copy of the subject in which every unit is one
// character, made eight units at a time where they are plain ASCII, and
// finds a unit's place in it from checkpoints along it. Units of every
// kind at every offset of those blocks, over subjects long enough for many
// checkpoints, give the spans of the backtracking engine, which reads the
// subject itself; so does a subject of line ends only, whose copy takes
// twice the room first set aside for it.
TEST(MatcherTest, LinearEngineFindsUnitsOfEveryKindAtEveryOffset) {
  const char16_t* kPatterns[] = {
      u"(.)(.)?", u"^.*$", u"[^a]+", u"\\n|\\r|\u2028", u"[\u4E00-\u9FFF](.)",
  };
  const std::u16string kinds =
      u"ab\ncd\r\n\x4E2D\xD83D\xDE00"
      u"e\xD800"
      u"f\x2028g\x2029h" +
      std::u16string(1, u'\0') + u"i\xE9\x7FFj\xDC00";
  std::vector<std::u16string> subjects;
  for (size_t offset = 0; offset < 17; ++offset) {
    std::u16string subject(offset, u'a');
    for (int i = 0; i < 100; ++i) subject += kinds;
    subjects.push_back(subject);
  }
  std::u16string lineEnds;
  for (int i = 0; i < 3000; ++i) lineEnds += u"\r\n\x2028";
  subjects.push_back(lineEnds);
  for (const char16_t* pattern : kPatterns) {
    for (size_t s = 0; s < subjects.size(); ++s) {
      SCOPED_TRACE(testing::Message()
                   << "pattern "
                   << testing::PrintToString(std::u16string(pattern))
                   << " subject " << s);
      const BothEngines run = RunBoth(pattern, false, true, subjects[s]);
      ASSERT_GE(run.fallbacks, 0);
      EXPECT_EQ(run.fallbacks, 0);
      EXPECT_EQ(run.fast, run.slow);
    }
  }
}

// A pattern that starts with a literal is looked for by its first two
// units, several positions at a time: the literal at every offset across
// those blocks and up to the subject's end, behind decoys that share its
// first unit or differ from it in case, gives the linear engine's spans.
TEST(MatcherTest, LiteralStartFoundAtEveryOffset) {
  const char16_t* kPatterns[] = {u"<tR>(.?)", u"ab(c)", u"<\u4E2D(.)"};
  for (const char16_t* pattern : kPatterns) {
    for (bool ignoreCase : {false, true}) {
      for (size_t offset = 0; offset <= 20; ++offset) {
        std::u16string subject = u"<<t<T <tx<Ab<\u4E2Da<";
        subject.resize(offset, u'<');
        subject += u"<tr>x ab(c <TR>y abc <\u4E2D\u4E2D <\u4E2Dz";
        for (size_t end = 0; end < 12; ++end) {
          SCOPED_TRACE(testing::Message()
                       << "pattern "
                       << testing::PrintToString(std::u16string(pattern))
                       << " ignoreCase " << ignoreCase << " offset " << offset
                       << " end " << end);
          const std::u16string cut = subject.substr(0, subject.size() - end);
          const BothEngines run = RunBoth(pattern, ignoreCase, true, cut);
          ASSERT_GE(run.fallbacks, 0);
          EXPECT_EQ(run.fast, run.slow);
        }
      }
    }
  }
}

// The row pattern, a good row and a broken one, for the searches in halves.
constexpr char16_t kRowPattern[] =
    u"<tr><td>(.*?)</td><td>(.*?)<(.*?)Detail</a><a href=\"(.*?)\" title=";
const std::u16string kGoodRow =
    u"<tr><td>\x4E2D</td><td>1 GB</td><td>x</td>Detail</a><a "
    u"href=\"magnet:?1\" title=\"t\"></tr>\n";
const std::u16string kBrokenRow = u"<tr><td>a</td><td>b</td><td>";

// One global search of `subject` searched in halves (every subject long
// enough) and in one pass; the spans must be the same.
struct InHalves {
  std::vector<int> halves;
  std::vector<int> onePass;
  int fromSecondHalf = -1;
};

InHalves SearchBothWays(const std::u16string& pattern, bool ignoreCase,
                        const std::u16string& subject) {
  InHalves run;
  auto halves = Searched(pattern, ignoreCase, true, EngineChoice::kHybrid, 1,
                         subject, run.halves);
  auto onePass = Searched(pattern, ignoreCase, true, EngineChoice::kHybrid, 0,
                          subject, run.onePass);
  if (halves && onePass) run.fromSecondHalf = halves->fromSecondHalf();
  return run;
}

// The two halves join where the first half's search goes on: after a row
// that spans the middle, after an empty match at it, before a row that
// starts right at it. Where a match of the second half spans the place
// where the first half goes on, or where a half needs the linear engine,
// the first half's thread goes on alone. Either way the matches are those
// of one pass.
TEST(MatcherTest, SearchInHalvesFindsTheMatchesOfOnePass) {
  if (std::thread::hardware_concurrency() < 2) {
    GTEST_SKIP() << "one core: every subject is searched in one pass";
  }
  std::u16string rows;
  for (int i = 0; i < 41; ++i) rows += kGoodRow;
  std::u16string evenRows;
  for (int i = 0; i < 40; ++i) evenRows += kGoodRow;
  std::u16string brokenLine;
  for (int i = 0; i < 2000; ++i) brokenLine += kBrokenRow;
  brokenLine += u"\n";
  struct Case {
    const char* what;
    const char16_t* pattern;
    std::u16string subject;
    bool fromSecondHalf;  // whether matches of the second half are kept
  };
  const Case kCases[] = {
      {"a row spans the middle", kRowPattern, rows, true},
      {"a row starts at the middle", kRowPattern, evenRows, true},
      {"empty matches at the middle", u"x*", u"xxxyyyyxyx", true},
      {"a match of the second half spans where the first goes on", u"x{6}",
       std::u16string(26, u'x'), false},
      {"a lazy match from before the middle to the end", u"<(.*?)>$",
       u"<" + std::u16string(50, u'a') + u"<b>", false},
      {"the second half needs the linear engine", kRowPattern,
       rows + brokenLine + brokenLine + kGoodRow, false},
      {"the first half needs the linear engine", kRowPattern,
       kGoodRow + brokenLine + brokenLine + rows + rows, false},
      {"no match in the second half", kRowPattern,
       rows + std::u16string(rows.size() + 10, u'-'), false},
      {"no match in the first half", kRowPattern,
       std::u16string(rows.size() + 10, u'-') + rows, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const InHalves run = SearchBothWays(c.pattern, true, c.subject);
    ASSERT_GE(run.fromSecondHalf, 0);
    EXPECT_FALSE(run.onePass.empty());
    EXPECT_EQ(run.halves, run.onePass);
    EXPECT_EQ(run.fromSecondHalf > 0, c.fromSecondHalf);
  }
}

// Subjects cut at random from rows, broken rows, line ends and text the
// patterns mostly skip, over patterns of several kinds: searched in halves
// they give the matches of one pass, and the two halves join in most.
TEST(MatcherTest, SearchInHalvesAgreesOnRandomSubjects) {
  if (std::thread::hardware_concurrency() < 2) {
    GTEST_SKIP() << "one core: every subject is searched in one pass";
  }
  const char16_t* kPatterns[] = {kRowPattern, u"x*",   u"(\\d{1,3}?)(\\d*)",
                                 u"<(.*?)>",  u"^.*$", u"a|b+?",
                                 u"\\w{3}"};
  const std::u16string kPieces[] = {kGoodRow,
                                    kBrokenRow,
                                    u"\n",
                                    u"xx",
                                    u"12345",
                                    u"<b>",
                                    u"\x4E2D"
                                    u"ab",
                                    u"\r\n"};
  std::mt19937 random(20261213);
  int joined = 0;
  int runs = 0;
  for (const char16_t* pattern : kPatterns) {
    for (int i = 0; i < 60; ++i) {
      std::u16string subject;
      const int pieces = 1 + static_cast<int>(random() % 40);
      for (int k = 0; k < pieces; ++k) {
        subject += kPieces[random() % std::size(kPieces)];
      }
      SCOPED_TRACE(testing::Message()
                   << "pattern "
                   << testing::PrintToString(std::u16string(pattern))
                   << " subject " << testing::PrintToString(subject));
      const InHalves run = SearchBothWays(pattern, i % 2 == 0, subject);
      ASSERT_GE(run.fromSecondHalf, 0);
      EXPECT_EQ(run.halves, run.onePass);
      ++runs;
      if (run.fromSecondHalf > 0) ++joined;
    }
  }
  EXPECT_GT(joined, runs / 2);
}

}  // namespace
}  // namespace velk::platform::regexp
