#include "regex/regex_object.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/automation/automation.h"
#include "text/extract.h"

namespace velk {
namespace {

using platform::ObjectRef;
using platform::Variant;

Variant TextVariant(const Text& text) {
  return Variant::FromText(platform::AnsiToWide(text.view()));
}

Text AnsiText(std::u16string_view wide) {
  // Converted straight into the storage the text takes over: the search
  // reads thousands of short group texts in a row.
  std::string ansi;
  platform::WideToAnsi(wide, ansi);
  // The conversion sizes its output for the widest characters; a long text
  // gives back what it did not use.
  if (ansi.capacity() - ansi.size() > 4096) ansi.shrink_to_fit();
  return Text(std::move(ansi));
}

// A variant as text; a text variant gives up its own storage.
bool ToText(Variant& value, std::u16string& text) {
  if (value.kind == Variant::Kind::kText) {
    text = std::move(value.text);
    return true;
  }
  return platform::VariantToText(value, text);
}

// A failed write changes nothing and is not reported.
void PutBoolean(const ObjectRef& object, std::u16string_view name, bool value) {
  platform::PutProperty(object, name, Variant::Boolean(value));
}

// Property `name` read as text; the empty text on failure.
Text ReadText(const ObjectRef& object, std::u16string_view name) {
  Variant value;
  std::u16string wide;
  if (!platform::GetProperty(object, name, {}, value) || !ToText(value, wide)) {
    return Text();
  }
  return AnsiText(wide);
}

// Property `name` read as a number and truncated toward zero; 0 on failure.
int ReadInteger(const ObjectRef& object, std::u16string_view name) {
  Variant value;
  double number = 0;
  if (!platform::GetProperty(object, name, {}, value) ||
      !platform::VariantToDouble(value, number) || !std::isfinite(number)) {
    return 0;
  }
  return static_cast<int>(std::trunc(number));
}

// Property `name` with an optional argument, read as an object; an empty
// holder on failure.
ObjectRef ReadObject(const ObjectRef& object, std::u16string_view name,
                     const Variant* argument = nullptr) {
  Variant value;
  const std::span<const Variant> arguments =
      argument == nullptr ? std::span<const Variant>()
                          : std::span<const Variant>(argument, 1);
  if (!platform::GetProperty(object, name, arguments, value) ||
      value.kind != Variant::Kind::kObject) {
    return ObjectRef();
  }
  return std::move(value.object);
}

// The collection's "Item" for a 1-based number, which the engine counts
// from 0; the index goes as a double.
ObjectRef MatchItem(const ObjectRef& matches, int matchIndex) {
  const Variant index = Variant::Double(static_cast<double>(matchIndex) - 1);
  return ReadObject(matches, u"Item", &index);
}

// The 0-based byte position of `sought` in `subject`, searched from
// `match`'s FirstIndex + 1 with the engine's IgnoreCase.
int PositionOf(const ObjectRef& engine, const Text& subject, const Text& sought,
               const ObjectRef& match) {
  const int firstIndex = ReadInteger(match, u"FirstIndex");
  const bool ignoreCase = ReadText(engine, u"IgnoreCase") != Text("0");
  return FindText(subject, sought, firstIndex + 1, ignoreCase) - 1;
}

}  // namespace

struct RegexObject::Objects {
  ObjectRef engine;
  ObjectRef matches;
  // Match `heldIndex` (from 1) and its SubMatches, read once for the
  // several group reads of one row: the last match read stays held until
  // another is read or the objects are released.
  int heldIndex = 0;  // 0: none held
  ObjectRef heldMatch;
  ObjectRef heldGroups;  // read on first need
  // The value every group read lands in: its text storage serves the next
  // read, so that a short group text costs no allocation of its own.
  Variant groupItem;

  const ObjectRef& Match(int matchIndex) {
    if (matchIndex != heldIndex || heldIndex == 0) {
      // Let go of the match before reading the next, so that the collection
      // may serve the read with the objects it handed out last.
      heldGroups.Reset();
      heldMatch.Reset();
      heldMatch = MatchItem(matches, matchIndex);
      heldIndex = matchIndex;
    }
    return heldMatch;
  }

  const ObjectRef& MatchGroups(int matchIndex) {
    const ObjectRef& match = Match(matchIndex);
    if (heldGroups.IsEmpty()) heldGroups = ReadObject(match, u"SubMatches");
    return heldGroups;
  }
};

RegexObject::RegexObject() : initialized_(platform::AutomationInitialize()) {}

RegexObject::RegexObject(CopyTag) {}

RegexObject::~RegexObject() { Release(); }

RegexObject::RegexObject(RegexObject&& other) noexcept
    : objects_(std::move(other.objects_)),
      subject_(std::exchange(other.subject_, Text())),
      initialized_(std::exchange(other.initialized_, false)) {}

RegexObject& RegexObject::operator=(RegexObject&& other) noexcept {
  if (this != &other) {
    Release();
    objects_ = std::move(other.objects_);
    subject_ = std::exchange(other.subject_, Text());
    initialized_ = std::exchange(other.initialized_, false);
  }
  return *this;
}

void RegexObject::Release() {
  // The engine objects go before the service is uninitialised.
  objects_.reset();
  subject_ = Text();
  if (initialized_) {
    platform::AutomationUninitialize();
    initialized_ = false;
  }
}

bool RegexObject::Create(const Text& pattern, Text subject,
                         std::optional<bool> caseSensitive,
                         std::optional<bool> multiline,
                         std::optional<bool> global,
                         std::optional<bool> replaceQuotePlaceholder) {
  Objects& held = Held();
  held = Objects();
  ObjectRef& engine = held.engine;
  ObjectRef& matches = held.matches;
  platform::CreateObjectByProgId(u"VBScript.RegExp", engine);

  PutBoolean(engine, u"IgnoreCase", !caseSensitive.value_or(false));
  PutBoolean(engine, u"Multiline", multiline.value_or(true));
  // The engine has no such property; the write fails and changes nothing.
  PutBoolean(engine, u"Singleline", true);
  PutBoolean(engine, u"Global", global.value_or(true));

  const Text patternText =
      replaceQuotePlaceholder.value_or(false)
          ? ReplaceText(pattern, QuotePlaceholder, Text("\""), std::nullopt,
                        std::nullopt, true)
          : pattern;
  platform::PutProperty(engine, u"Pattern", TextVariant(patternText));

  std::vector<Variant> arguments;
  arguments.push_back(TextVariant(subject));
  Variant result;
  if (platform::CallMethodWithValues(engine, u"Execute", std::move(arguments),
                                     result) &&
      result.kind == Variant::Kind::kObject) {
    matches = std::move(result.object);
  }
  subject_ = std::move(subject);
  return !matches.IsEmpty();
}

Text RegexObject::GetPattern() {
  const ObjectRef& engine = Held().engine;
  if (engine.IsEmpty()) return Text();
  return ReadText(engine, u"Pattern");
}

Text RegexObject::Replace(const Text& replacement) {
  std::vector<Variant> arguments;
  arguments.push_back(TextVariant(subject_));
  arguments.push_back(TextVariant(replacement));
  Variant result;
  std::u16string wide;
  if (!platform::CallMethodWithValues(Held().engine, u"Replace",
                                      std::move(arguments), result) ||
      !ToText(result, wide)) {
    return Text();
  }
  return AnsiText(wide);
}

int RegexObject::MatchCount() { return ReadInteger(Held().matches, u"Count"); }

Text RegexObject::MatchText(int matchIndex, int* position) {
  const ObjectRef& match = Held().Match(matchIndex);
  Text text = ReadText(match, u"Value");
  if (position != nullptr) {
    *position = PositionOf(Held().engine, subject_, text, match);
  }
  return text;
}

Text RegexObject::SubmatchText(int matchIndex, int submatchIndex,
                               int* position) {
  Objects& held = Held();
  const ObjectRef& groups = held.MatchGroups(matchIndex);
  const Variant index = Variant::Double(static_cast<double>(submatchIndex) - 1);
  Variant& item = held.groupItem;
  Text text;
  // A group that took no part is the empty variant, which reads as "".
  if (platform::GetProperty(groups, u"Item", std::span(&index, 1), item)) {
    std::u16string wide;
    if (item.kind == Variant::Kind::kText) {
      text = AnsiText(item.text);
    } else if (ToText(item, wide)) {
      text = AnsiText(wide);
    }
    // A long group's storage is not kept for the next read.
    if (item.text.capacity() > 4096) item = Variant();
  }
  // The group is looked for from the start of its match.
  if (position != nullptr) {
    *position =
        PositionOf(Held().engine, subject_, text, Held().Match(matchIndex));
  }
  return text;
}

int RegexObject::SubmatchCount() {
  const Variant first = Variant::Integer(0);
  ObjectRef match = ReadObject(Held().matches, u"Item", &first);
  return ReadInteger(ReadObject(match, u"SubMatches"), u"Count");
}

RegexObject RegexObject::Copy() const {
  RegexObject copy{CopyTag()};
  if (objects_) {
    copy.Held().engine = objects_->engine;
    copy.Held().matches = objects_->matches;
  }
  copy.subject_ = subject_;
  copy.initialized_ = platform::AutomationInitialize();
  return copy;
}

RegexObject::Objects& RegexObject::Held() {
  if (!objects_) objects_ = std::make_unique<Objects>();
  return *objects_;
}

}  // namespace velk
