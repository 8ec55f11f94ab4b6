// The dialect table of "VBScript.RegExp" (see regexp_dialect.h).
#include "platform/automation/regexp_dialect.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace velk::platform::dialect {

// A text for failure messages: printable ASCII as it is, other units as
// \uXXXX.
std::string Show(std::u16string_view text) {
  std::string shown;
  for (char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F && unit != u'\\') {
      shown += static_cast<char>(unit);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", unsigned{unit});
      shown += escape;
    }
  }
  return shown;
}

void PrintTo(const Expected& match, std::ostream* out) {
  *out << "{" << match.index << " \"" << Show(match.value) << "\"";
  for (const auto& group : match.groups) {
    *out << (group ? " \"" + Show(*group) + "\"" : std::string(" none"));
  }
  *out << "}";
}

namespace {

// ECMAScript reads a letter escape without a meaning as the letter itself.
constexpr char kLetterEscape[] =
    "ECMAScript takes an unknown escape as the character itself";

}  // namespace

const std::vector<Row>& Table() {
  static const std::vector<Row> kRows = {
      {"dot skips LF",
       "g",
       u"a.b",
       u"a\nb a\x01"
       u"b",
       {{4,
         u"a\x01"
         u"b"}}},
      {"dot skips CR", "g", u".", u"\r", {}},
      {"dot skips U+2028 and U+2029", "g", u".", u"\x2028\x2029x", {{2, u"x"}}},
      {"dot is one unit",
       "g",
       u".",
       u"\xD83D\xDE00",
       {{0, u"\xD83D"}, {1, u"\xDE00"}}},
      {"[\\s\\S] takes anything",
       "g",
       u"[\\s\\S]",
       u"\n\r\x2028",
       {{0, u"\n"}, {1, u"\r"}, {2, u"\x2028"}}},
      {"[^] takes anything, [] nothing", "g", u"[^][]|x", u"\nx", {{1, u"x"}}},
      {"^ only at start", "g", u"^b", u"b\nb", {{0, u"b"}}},
      {"^ after LF with Multiline",
       "gm",
       u"^b",
       u"b\nb",
       {{0, u"b"}, {2, u"b"}}},
      {"^ after CR with Multiline", "gm", u"^b", u"a\rb", {{2, u"b"}}},
      {"^ after U+2028 with Multiline",
       "gm",
       u"^b",
       u"a\x2028"
       u"b",
       {{2, u"b"}}},
      {"^ between CR and LF",
       "gm",
       u"^",
       u"a\r\nb",
       {{0, u""}, {2, u""}, {3, u""}}},
      {"$ only at end", "g", u"a$", u"a\na", {{2, u"a"}}},
      {"$ before CR and LF with Multiline",
       "gm",
       u"a$",
       u"a\ra\na",
       {{0, u"a"}, {2, u"a"}, {4, u"a"}}},
      {"$ alone with Multiline",
       "gm",
       u"$",
       u"\r\n",
       {{0, u""}, {1, u""}, {2, u""}}},
      {"empty pattern on ab", "g", u"", u"ab", {{0, u""}, {1, u""}, {2, u""}}},
      {"empty then longer match",
       "g",
       u"a*",
       u"baa",
       {{0, u""}, {1, u"aa"}, {3, u""}}},
      {"empty match inside a pair",
       "g",
       u"x*",
       u"\xD83D\xDE00",
       {{0, u""}, {1, u""}, {2, u""}}},
      {"without Global only the first", "", u"a", u"aaa", {{0, u"a"}}},
      {"IgnoreCase folds ASCII",
       "gi",
       u"k[a-c]",
       u"KB kb Kd",
       {{0, u"KB"}, {3, u"kb"}}},
      {"IgnoreCase leaves Kelvin sign", "gi", u"k", u"\x212A", {}},
      {"IgnoreCase leaves Latin-1",
       "gi",
       u"\xE9",
       u"\xC9\xE9",
       {{1, u"\xE9"}},
       "ECMAScript folds every letter with a one-unit upper case"},
      {"negated class with IgnoreCase", "gi", u"[^a]", u"aAb", {{2, u"b"}}},
      {"case counts without IgnoreCase", "g", u"k", u"Kk", {{1, u"k"}}},
      {"\\w is ASCII",
       "g",
       u"\\w",
       u"a\xE9_\x4E2D"
       u"9",
       {{0, u"a"}, {2, u"_"}, {4, u"9"}}},
      {"\\d is ASCII", "g", u"\\d", u"1\x0663", {{0, u"1"}}},
      {"\\b is ASCII",
       "g",
       u"\\b",
       u"\xE9"
       u"a\xE9",
       {{1, u""}, {2, u""}}},
      {"\\B inside words and between others",
       "g",
       u"\\B",
       u"ab \x4E2D",
       {{1, u""}, {3, u""}, {4, u""}}},
      // The classic set [ \f\n\r\t\v]: U+3000, the ideographic space of
      // Chinese text, is no white space here.
      {"\\s is the classic set",
       "g",
       u"\\s",
       u"\xA0\x3000\x85\xFEFF\x2028\t\n\v\f\r ",
       {{5, u"\t"}, {6, u"\n"}, {7, u"\v"}, {8, u"\f"}, {9, u"\r"}, {10, u" "}},
       "ECMAScript's \\s adds U+00A0, U+3000, U+FEFF, U+2028 and the other "
       "Unicode spaces"},
      {"\\S takes the Unicode spaces",
       "g",
       u"\\S+",
       u"\xA0\x3000x y",
       {{0, u"\xA0\x3000x"}, {4, u"y"}},
       "ECMAScript's \\s adds U+00A0 and U+3000"},
      {"\\u and \\x escapes",
       "g",
       u"\\u4E2D\\x41",
       u"\x4E2D"
       u"A",
       {{0,
         u"\x4E2D"
         u"A"}}},
      {"astral literal",
       "g",
       u"\xD83D\xDE00",
       u"a\xD83D\xDE00",
       {{1, u"\xD83D\xDE00"}}},
      {"lone surrogate class",
       "g",
       u"[\\uD800-\\uDBFF]",
       u"a\xD83D\xDE00",
       {{1, u"\xD83D"}}},
      {"escaped punctuation", "g", u"\\.\\*\\/\\-", u"x.*/-", {{1, u".*/-"}}},
      {"control escapes",
       "g",
       u"\\t\\n\\v\\f\\r\\0\\cJ",
       std::u16string(u"\t\n\v\f\r\0\n", 7),
       {{0, std::u16string(u"\t\n\v\f\r\0\n", 7)}}},
      {"lazy group takes the least",
       "g",
       u"a(.*?)b",
       u"a1b2b",
       {{0, u"a1b", {u"1"}}}},
      {"greedy group takes the most",
       "g",
       u"a(.*)b",
       u"a1b2b",
       {{0, u"a1b2b", {u"1b2"}}}},
      {"alternation takes the first that fits, not the longest",
       "g",
       u"(a|ab)(c|bcd)",
       u"abcd",
       {{0, u"abcd", {u"a", u"bcd"}}}},
      {"group that took no part",
       "g",
       u"b(.)(x)?(y*)",
       u"bcbd",
       {{0, u"bc", {u"c", std::nullopt, u""}},
        {2, u"bd", {u"d", std::nullopt, u""}}}},
      {"non-capturing group", "g", u"(?:ab)+", u"ababx", {{0, u"abab"}}},
      {"brace repetition", "g", u"a{2}", u"aaaaa", {{0, u"aa"}, {2, u"aa"}}},
      {"open-ended brace repetition", "g", u"a{2,}", u"aaaaa", {{0, u"aaaaa"}}},
      {"lone brace is literal", "g", u"a{", u"a{", {{0, u"a{"}}},
      {"brace without number is literal",
       "g",
       u"a{,2}",
       u"a{,2}",
       {{0, u"a{,2}"}}},
      {"brace with letters is literal", "g", u"x{a}", u"x{a}", {{0, u"x{a}"}}},
      {"closing brace and bracket are literal",
       "g",
       u"}]",
       u"}]",
       {{0, u"}]"}}},
      {"range with a class escape", "g", u"[\\d-z]+", u"1-z", {{0, u"1-z"}}},
      {"\\b in a class is backspace", "g", u"[\\b]", u"\b", {{0, u"\b"}}},
      // A repeated group that can match empty follows the linear library's
      // rule: an iteration that matches the empty text is taken and ends
      // the repetition. The dialect's own rule fails such an iteration and
      // backtracks into the group.
      {"empty iteration ends a repetition",
       "g",
       u"(|a)*",
       u"aa",
       {{0, u"", {u""}}, {1, u"", {u""}}, {2, u"", {u""}}},
       "ECMAScript fails the empty iteration and backtracks: \"aa\" with "
       "group \"a\", then \"\" with no group"},
      {"empty iteration after a required one",
       "g",
       u"(a?)+",
       u"aa",
       {{0, u"aa", {u"a"}}, {2, u"", {u""}}}},
      {"empty iteration sets its group",
       "g",
       u"(?:a|())*",
       u"aa",
       {{0, u"aa", {std::nullopt}}, {2, u"", {u""}}},
       "ECMAScript fails the empty iteration, so the final empty match has "
       "no group"},
      // A group inside a repetition keeps the text of the last iteration
      // that set it, as both matching libraries report it; the dialect's
      // own rule clears it at every iteration. Kept: clearing would need a
      // pass of our own over every repetition, and the search's row
      // pattern repeats no group.
      {"a group keeps its text from an earlier iteration",
       "g",
       u"(?:(a)|b)+",
       u"ab",
       {{0, u"ab", {u"a"}}},
       "ECMAScript clears the group at each iteration: no group"},
  };
  return kRows;
}

const std::vector<Rejected>& RejectedPatterns() {
  static const std::vector<Rejected> kRejected = {
      {"reversed range", u"[z-a]"},
      {"reversed repetition", u"a{2,1}"},
      {"repetition too large", u"a{100000}",
       "ECMAScript has no repetition limit; the linear library's is 1000"},
      {"named group (?P<>)", u"(?P<n>a)"},
      {"named group (?<>)", u"(?<n>a)", "ECMAScript has named groups"},
      {"inline flag", u"(?i)a"},
      {"lookahead", u"a(?=b)",
       "ECMAScript has lookahead; the linear engine has none"},
      {"lookbehind", u"(?<=a)b",
       "ECMAScript has lookbehind; the linear engine has none"},
      {"backreference", u"(a)\\1",
       "ECMAScript has backreferences; the linear engine has none"},
      {"\\A", u"\\Aa", kLetterEscape},
      {"\\z", u"a\\z", kLetterEscape},
      {"\\pL", u"\\pL", kLetterEscape},
      {"\\p{L}", u"\\p{L}", kLetterEscape},
      {"\\x without digits", u"\\xZ", kLetterEscape},
      {"quantifier on nothing", u"*a"},
      {"double quantifier", u"a**"},
      {"quantified anchor", u"^*"},
      {"braced quantifier on nothing", u"{2}"},
      {"unclosed group", u"(a"},
      {"stray parenthesis", u"a)"},
      {"unclosed class", u"[a"},
      {"trailing backslash", u"a\\"},
  };
  return kRejected;
}

// The matches of a run, checking that each Length is its text's length.
std::vector<Expected> Found(const DrivenRun& run) {
  std::vector<Expected> found;
  for (const DrivenMatch& match : run.matches) {
    EXPECT_EQ(static_cast<size_t>(match.length), match.value.size());
    found.push_back({match.firstIndex, match.value, match.groups});
  }
  return found;
}

}  // namespace velk::platform::dialect
