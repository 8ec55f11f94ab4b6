// The "VBScript.RegExp" class through the automation service, driven the
// way its callers drive it (DriveRegExp). The dialect table is checked in
// three ways: each row's whole matches and every group against the
// expected ones, the matcher's two engines against each other, and the
// rows against an independent ECMAScript engine (the JavaScript runtime),
// with each known difference written beside its row.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/automation.h"
#include "platform/automation/regexp_drive.h"
#include "platform/regexp/matcher.h"

#ifndef VELK_REGEXP_REFERENCE_SCRIPT
#error "VELK_REGEXP_REFERENCE_SCRIPT must name regexp_reference.js"
#endif

namespace velk::platform {
namespace {

using Groups = std::vector<std::optional<std::u16string>>;

// One expected match: where it starts, its text and its groups (nullopt:
// the group took no part).
struct Expected {
  int index;
  std::u16string value;
  Groups groups = {};

  friend bool operator==(const Expected&, const Expected&) = default;
};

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

// A row of the dialect table: the pattern with `flags` (any of i, m, g)
// over `subject`, and every match it must give.
struct Row {
  const char* name;
  const char* flags;
  std::u16string pattern;
  std::u16string subject;
  std::vector<Expected> matches;
  // How the ECMAScript reference differs on this row; null when it agrees.
  const char* ecmaScriptDiffers = nullptr;
};

// A pattern outside the dialect: Execute fails on it.
struct Rejected {
  const char* name;
  std::u16string pattern;
  const char* ecmaScriptDiffers = nullptr;
};

// ECMAScript reads a letter escape without a meaning as the letter itself.
constexpr char kLetterEscape[] =
    "ECMAScript takes an unknown escape as the character itself";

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

bool Has(const char* flags, char flag) {
  return std::string_view(flags).find(flag) != std::string_view::npos;
}

// The spans one engine of the matcher gives for a row; {-1} when the
// pattern does not compile.
std::vector<int> Spans(const char* flags, const std::u16string& pattern,
                       const std::u16string& subject,
                       regexp::EngineChoice choice) {
  auto matcher = regexp::Matcher::Compile(pattern, Has(flags, 'i'),
                                          Has(flags, 'm'), choice);
  if (matcher == nullptr) return {-1};
  std::vector<int> spans;
  matcher->Execute(subject, Has(flags, 'g'), spans);
  return spans;
}

TEST(RegExpDialect, Table) {
  for (const Row& row : Table()) {
    SCOPED_TRACE(row.name);
    const DrivenRun run =
        DriveRegExp(row.flags, row.pattern, row.subject, std::nullopt);
    EXPECT_TRUE(run.executed);
    EXPECT_EQ(Found(run), row.matches);
    // The backtracking engine runs the row first; the linear engine alone
    // must give the same spans.
    EXPECT_EQ(Spans(row.flags, row.pattern, row.subject,
                    regexp::EngineChoice::kHybrid),
              Spans(row.flags, row.pattern, row.subject,
                    regexp::EngineChoice::kLinearOnly));
  }
}

TEST(RegExpDialect, RejectedPatterns) {
  for (const Rejected& rejected : RejectedPatterns()) {
    SCOPED_TRACE(rejected.name);
    const DrivenRun run = DriveRegExp("g", rejected.pattern, u"a", u"x");
    EXPECT_FALSE(run.executed);
    EXPECT_FALSE(run.replaced);
    for (auto choice :
         {regexp::EngineChoice::kHybrid, regexp::EngineChoice::kLinearOnly}) {
      EXPECT_EQ(
          regexp::Matcher::Compile(rejected.pattern, false, false, choice),
          nullptr);
    }
  }
}

// A run in the reference script's format (see regexp_reference.js).
std::string Hex(std::u16string_view text) {
  std::string hex;
  for (char16_t unit : text) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04x", unsigned{unit});
    hex += digits;
  }
  return hex;
}

std::string Format(const DrivenRun& run) {
  if (!run.executed) return "fails";
  std::string out;
  for (const DrivenMatch& match : run.matches) {
    if (!out.empty()) out += ';';
    out += std::to_string(match.firstIndex) + ":" + Hex(match.value);
    for (const auto& group : match.groups) {
      out += ' ';
      out += group ? Hex(*group) : "-";
    }
  }
  return out;
}

// A JSON string literal of `text`, every unit outside printable ASCII
// escaped, so lone surrogates cross unchanged.
std::string JsonString(std::u16string_view text) {
  std::string json = "\"";
  for (char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F && unit != u'"' && unit != u'\\') {
      json += static_cast<char>(unit);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", unsigned{unit});
      json += escape;
    }
  }
  return json + "\"";
}

std::string Capture(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  pclose(pipe);
  return output;
}

struct ReferenceRow {
  std::string name;
  const char* flags;
  std::u16string pattern;
  std::u16string subject;
  const char* ecmaScriptDiffers;
};

TEST(RegExpDialect, EcmaScriptReference) {
  std::string node = Capture("command -v node || command -v nodejs");
  while (!node.empty() && (node.back() == '\n' || node.back() == '\r')) {
    node.pop_back();
  }
  if (node.empty()) {
    GTEST_SKIP() << "no JavaScript runtime (nodejs) on PATH; "
                    "tools/install-deps.sh installs it";
  }
  std::vector<ReferenceRow> rows;
  for (const Row& row : Table()) {
    rows.push_back(
        {row.name, row.flags, row.pattern, row.subject, row.ecmaScriptDiffers});
  }
  for (const Rejected& rejected : RejectedPatterns()) {
    rows.push_back({rejected.name, "g", rejected.pattern, u"a",
                    rejected.ecmaScriptDiffers});
  }

  const std::filesystem::path input =
      std::filesystem::temp_directory_path() /
      ("velk_regexp_reference_" + std::to_string(getpid()) + ".json");
  {
    std::ofstream out(input);
    out << "[\n";
    for (size_t i = 0; i < rows.size(); ++i) {
      out << "[" << JsonString(rows[i].pattern) << ", \"" << rows[i].flags
          << "\", " << JsonString(rows[i].subject) << "]"
          << (i + 1 < rows.size() ? ",\n" : "\n");
    }
    out << "]\n";
  }
  const std::string output =
      Capture("'" + node + "' '" + VELK_REGEXP_REFERENCE_SCRIPT + "' '" +
              input.string() + "'");
  std::filesystem::remove(input);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = output.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(output.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), rows.size()) << output;

  for (size_t i = 0; i < rows.size(); ++i) {
    const ReferenceRow& row = rows[i];
    SCOPED_TRACE(row.name);
    const std::string ours =
        Format(DriveRegExp(row.flags, row.pattern, row.subject, std::nullopt));
    if (row.ecmaScriptDiffers == nullptr) {
      EXPECT_EQ(ours, lines[i]);
    } else {
      // A listed difference that no longer holds is a stale row.
      EXPECT_NE(ours, lines[i])
          << "listed difference: " << row.ecmaScriptDiffers;
    }
  }
}

TEST(RegExpClass, MatchFields) {
  // FirstIndex and Length count UTF-16 units: one for a BMP character, two
  // for an astral one.
  DrivenRun run = DriveRegExp("g", u"b(.)(x)?(y*)",
                              u"\x4E2D\xD83D\xDE00"
                              u"bcbd",
                              std::nullopt);
  ASSERT_TRUE(run.executed);
  const std::vector<Expected> expected = {
      {3, u"bc", {u"c", std::nullopt, u""}},
      {5, u"bd", {u"d", std::nullopt, u""}},
  };
  EXPECT_EQ(Found(run), expected);

  // Group text lifted from an astral character splits it.
  run = DriveRegExp("", u"(.)", u"\xD83D\xDE00", std::nullopt);
  ASSERT_EQ(run.matches.size(), 1u);
  EXPECT_EQ(run.matches[0].groups[0], std::u16string(u"\xD83D"));
}

TEST(RegExpClass, TestAndFailingPattern) {
  AutomationInitialize();
  {
    ObjectRef engine;
    ASSERT_TRUE(CreateObjectByProgId(u"VBScript.RegExp", engine));
    ASSERT_TRUE(PutProperty(engine, u"Global", Variant::Boolean(true)));
    ASSERT_TRUE(PutProperty(engine, u"Pattern", Variant::FromText(u"b+")));
    const Variant subject = Variant::FromText(u"abbb");
    Variant result;
    ASSERT_TRUE(CallMethod(engine, u"Test", std::span(&subject, 1), result));
    EXPECT_EQ(result.kind, Variant::Kind::kBoolean);
    EXPECT_TRUE(result.boolean);

    ASSERT_TRUE(PutProperty(engine, u"Pattern", Variant::FromText(u"(")));
    Variant untouched = Variant::FromText(u"keep");
    const Variant both[] = {subject, Variant::FromText(u"x")};
    EXPECT_FALSE(
        CallMethod(engine, u"Test", std::span(&subject, 1), untouched));
    EXPECT_FALSE(
        CallMethod(engine, u"Execute", std::span(&subject, 1), untouched));
    EXPECT_FALSE(CallMethod(engine, u"Replace", both, untouched));
    EXPECT_EQ(untouched.text, u"keep");

    // A good pattern again works; so does a change of options after a run.
    ASSERT_TRUE(PutProperty(engine, u"Pattern", Variant::FromText(u"B")));
    ASSERT_TRUE(CallMethod(engine, u"Test", std::span(&subject, 1), result));
    EXPECT_FALSE(result.boolean);
    ASSERT_TRUE(PutProperty(engine, u"IgnoreCase", Variant::Boolean(true)));
    ASSERT_TRUE(CallMethod(engine, u"Test", std::span(&subject, 1), result));
    EXPECT_TRUE(result.boolean);
  }
  AutomationUninitialize();
}

TEST(RegExpClass, ReplaceSpecials) {
  struct Case {
    const char* name;
    const char* flags;
    const char16_t* pattern;
    const char16_t* subject;
    const char16_t* replacement;
    const char16_t* result;
  };
  const Case kCases[] = {
      {"only the first without Global", "", u"o", u"foo", u"0", u"f0o"},
      {"every match with Global", "g", u"o", u"foo", u"0", u"f00"},
      {"dollar dollar", "g", u"b", u"abc", u"$$", u"a$c"},
      {"whole match", "g", u"b", u"abc", u"[$&]", u"a[b]c"},
      {"text before", "g", u"b", u"abc", u"[$`]", u"a[a]c"},
      {"text after", "g", u"b", u"abc", u"[$']", u"a[c]c"},
      {"groups", "g", u"(a)(b)", u"ab", u"$2$1", u"ba"},
      {"leading zero", "g", u"(a)", u"a", u"$01", u"a"},
      {"two digits when the group exists", "g",
       u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", u"abcdefghij", u"$10", u"j"},
      {"one digit when two do not name a group", "g", u"(a)", u"a", u"$10",
       u"a0"},
      {"$0 stays", "g", u"a", u"a", u"$0", u"$0"},
      {"missing group stays", "g", u"(a)", u"a", u"$2", u"$2"},
      {"final lone dollar stays", "g", u"a", u"a", u"x$", u"x$"},
      {"dollar before other text stays", "g", u"a", u"a", u"$x", u"$x"},
      {"group that took no part is empty", "g", u"(x)?a", u"a", u"[$1]", u"[]"},
      {"empty matches everywhere", "g", u"", u"ab", u"-", u"-a-b-"},
      {"empty and longer matches", "g", u"a*", u"baa", u"-", u"-b--"},
      {"units of astral text", "g", u".", u"\xD83D\xDE00", u"<$&>",
       u"<\xD83D><\xDE00>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const DrivenRun run = DriveRegExp(c.flags, c.pattern, c.subject,
                                      std::u16string(c.replacement));
    ASSERT_TRUE(run.replaced);
    EXPECT_EQ(run.replacement, c.result);
  }
}

}  // namespace
}  // namespace velk::platform
