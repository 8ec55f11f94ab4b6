// The "VBScript.RegExp" class through the automation service, driven the
// way its callers drive it (DriveRegExp), on every platform: the dialect
// table (regexp_dialect.h) with every match and group, the refused
// patterns, and the members the system relies on. On Windows the engine is
// the platform's own; the patterns it takes that the table refuses are
// written here with the reason, and rows that Wine's engine is known to
// answer otherwise than Windows' are skipped under Wine with theirs.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/automation.h"
#include "platform/automation/regexp_dialect.h"
#include "platform/automation/regexp_drive.h"
#include "platform/testing/host.h"

namespace velk::platform {
namespace {

using dialect::Expected;
using dialect::Found;
using dialect::Rejected;
using dialect::RejectedPatterns;
using dialect::Row;
using dialect::Table;

// A new engine with Global set and `pattern`; empty when a step fails.
ObjectRef GlobalEngine(const std::u16string& pattern) {
  ObjectRef engine;
  if (!CreateObjectByProgId(u"VBScript.RegExp", engine) ||
      !PutProperty(engine, u"Global", Variant::Boolean(true)) ||
      !PutProperty(engine, u"Pattern", Variant::FromText(pattern))) {
    return ObjectRef();
  }
  return engine;
}

// Rows whose results Wine's script engine is known not to share with
// Windows', each with the reason; under Wine they are skipped and named in
// the output.
constexpr KnownWineGap kWineGaps[] = {
    // Wine's engine does not step past an empty match in a global search in
    // these cases and never ends.
    {"^ between CR and LF",
     "never ends: an empty Multiline match at a CR LF does not move on"},
    {"$ alone with Multiline",
     "never ends: an empty Multiline match at a CR LF does not move on"},
    {"empty then longer match",
     "never ends: an empty match before a longer one does not move on"},
    {"empty and longer matches",
     "never ends: an empty match before a longer one does not move on"},
    {"empty match inside a pair",
     "never ends: a quantified empty match does not move on"},
    {"\\b is ASCII",
     "never ends: an empty match at a word boundary does not move on"},
    {"\\B inside words and between others",
     "never ends: an empty match inside a word does not move on"},
    {"empty iteration ends a repetition",
     "never ends: a repetition of an empty alternative does not move on"},
    {"empty iteration after a required one",
     "never ends: an empty match after a longer one does not move on"},
    {"empty iteration sets its group",
     "never ends: an empty match after a longer one does not move on"},
    // Wine's \s and \S take the Unicode spaces; Windows' take the classic
    // set, as the table does.
    {"\\s is the classic set",
     "Wine's \\s takes U+00A0, U+3000, U+0085 and U+2028 too"},
    {"\\S takes the Unicode spaces", "Wine's \\S leaves out U+00A0 and U+3000"},
    {"a group keeps its text from an earlier iteration",
     "Wine's engine clears a group at every iteration of its repetition; "
     "Windows' keeps the text of the last iteration that set it"},
    {"control escapes",
     "Wine's match Value ends at a NUL character (its Length counts on)"},
};

// Patterns the table's rejected list names that the Windows engine takes,
// by its documented syntax: lookahead and backreferences exist, and a
// backslash before a character that has no escape of its own stands for
// that character. The Linux engine refuses what it cannot run in linear
// time and the escapes it does not know. Over the subject "a" none of them
// matches.
struct WindowsAccepted {
  const char* row;
  const char* reason;
};
constexpr WindowsAccepted kWindowsAccepted[] = {
    {"lookahead", "the engine has lookahead"},
    {"backreference", "the engine has backreferences"},
    {"\\A", "\\A stands for the letter A"},
    {"\\z", "\\z stands for the letter z"},
    {"\\pL", "\\p stands for the letter p"},
    {"\\p{L}", "\\p stands for the letter p"},
    {"\\x without digits", "\\x without hex digits stands for x"},
};

TEST(RegExpDialect, Table) {
  for (const Row& row : Table()) {
    SCOPED_TRACE(row.name);
    if (SkippedUnderWine(row.name, kWineGaps)) continue;
    const DrivenRun run =
        DriveRegExp(row.flags, row.pattern, row.subject, std::nullopt);
    EXPECT_TRUE(run.executed);
    EXPECT_EQ(Found(run), row.matches);
  }
}

TEST(RegExpDialect, RejectedPatterns) {
  for (const Rejected& rejected : RejectedPatterns()) {
    SCOPED_TRACE(rejected.name);
    bool accepted = false;
    if (RunningOnWindows()) {
      for (const WindowsAccepted& windows : kWindowsAccepted) {
        if (std::string_view(rejected.name) == windows.row) accepted = true;
      }
    }
    const DrivenRun run = DriveRegExp("g", rejected.pattern, u"a", u"x");
    EXPECT_EQ(run.executed, accepted);
    EXPECT_TRUE(run.matches.empty());
    EXPECT_EQ(run.replaced, accepted);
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
    const ObjectRef engine = GlobalEngine(u"b+");
    ASSERT_FALSE(engine.IsEmpty());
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

// A match read from the collection, and its SubMatches, stay readable after
// the caller has let go of the collection and the engine; two reads of one
// index answer alike.
TEST(RegExpClass, MatchesOutliveTheirCollectionAndEngine) {
  AutomationInitialize();
  {
    ObjectRef match;
    ObjectRef groups;
    {
      const ObjectRef engine = GlobalEngine(u"b(.)");
      ASSERT_FALSE(engine.IsEmpty());
      const Variant subject = Variant::FromText(u"abcbd");
      Variant result;
      ASSERT_TRUE(
          CallMethod(engine, u"Execute", std::span(&subject, 1), result));
      ASSERT_EQ(result.kind, Variant::Kind::kObject);
      const ObjectRef matches = std::move(result.object);
      const Variant second = Variant::Double(1);
      Variant again;
      ASSERT_TRUE(GetProperty(matches, u"Item", std::span(&second, 1), result));
      ASSERT_TRUE(GetProperty(matches, u"Item", std::span(&second, 1), again));
      Variant firstIndex;
      double number = -1;
      ASSERT_TRUE(GetProperty(again.object, u"FirstIndex", {}, firstIndex));
      ASSERT_TRUE(VariantToDouble(firstIndex, number));
      EXPECT_EQ(number, 3);
      match = std::move(result.object);
      ASSERT_TRUE(GetProperty(match, u"SubMatches", {}, result));
      groups = std::move(result.object);
    }
    Variant value;
    ASSERT_TRUE(GetProperty(match, u"Value", {}, value));
    EXPECT_EQ(value.text, u"bd");
    const Variant first = Variant::Double(0);
    ASSERT_TRUE(GetProperty(groups, u"Item", std::span(&first, 1), value));
    EXPECT_EQ(value.text, u"d");
    match.Reset();
    ASSERT_TRUE(GetProperty(groups, u"Count", {}, value));
    double count = 0;
    ASSERT_TRUE(VariantToDouble(value, count));
    EXPECT_EQ(count, 1);
  }
  AutomationUninitialize();
}

// Matches read one after another, some let go and some still held, with
// SubMatches kept past their match: each answers for its own match.
TEST(RegExpClass, HeldMatchesAndGroupsKeepTheirAnswers) {
  AutomationInitialize();
  {
    const ObjectRef engine = GlobalEngine(u"b(.)");
    ASSERT_FALSE(engine.IsEmpty());
    const Variant subject = Variant::FromText(u"abcbdbe");
    Variant result;
    ASSERT_TRUE(CallMethod(engine, u"Execute", std::span(&subject, 1), result));
    const ObjectRef matches = std::move(result.object);
    auto read = [](const ObjectRef& object, std::u16string_view name,
                   std::optional<double> index) {
      Variant argument = Variant::Double(index.value_or(0));
      Variant value;
      EXPECT_TRUE(GetProperty(object, name,
                              index ? std::span<const Variant>(&argument, 1)
                                    : std::span<const Variant>(),
                              value));
      return value;
    };
    auto item = [&](int i) { return read(matches, u"Item", i).object; };
    auto groups = [&](const ObjectRef& m) {
      return read(m, u"SubMatches", std::nullopt).object;
    };
    auto group = [&](const ObjectRef& g) { return read(g, u"Item", 0).text; };
    auto value = [&](const ObjectRef& m) {
      return read(m, u"Value", std::nullopt).text;
    };

    // A walk that lets go of each match before reading the next.
    const std::u16string kGroups[] = {u"c", u"d", u"e"};
    for (int i = 0; i < 3; ++i) {
      const ObjectRef match = item(i);
      EXPECT_EQ(group(groups(match)), kGroups[i]);
    }
    ObjectRef kept;  // the SubMatches of match 0, whose match is let go
    {
      const ObjectRef first = item(0);
      kept = groups(first);
    }
    ObjectRef second = item(1);
    const ObjectRef secondGroups = groups(second);
    const ObjectRef third = item(2);  // while match 1 is held
    EXPECT_EQ(value(second), u"bd");
    EXPECT_EQ(value(third), u"be");
    EXPECT_EQ(group(groups(third)), u"e");
    EXPECT_EQ(group(secondGroups), u"d");
    EXPECT_EQ(group(kept), u"c");
    second.Reset();
    const ObjectRef again = item(0);
    EXPECT_EQ(value(again), u"bc");
    EXPECT_EQ(group(groups(again)), u"c");
    EXPECT_EQ(group(secondGroups), u"d");
    EXPECT_EQ(value(third), u"be");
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
    if (SkippedUnderWine(c.name, kWineGaps)) continue;
    const DrivenRun run = DriveRegExp(c.flags, c.pattern, c.subject,
                                      std::u16string(c.replacement));
    ASSERT_TRUE(run.replaced);
    EXPECT_EQ(run.replacement, c.result);
  }
}

}  // namespace
}  // namespace velk::platform
