#include "regex/regex_object.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "text/extract.h"

namespace velk {
namespace {

using platform::ObjectRef;
using platform::Variant;

Variant TextVariant(const Text& text) {
  return Variant::FromText(platform::AnsiToWide(text.view()));
}

Text AnsiText(const std::u16string& wide) {
  // One buffer per thread for the conversion: the search reads thousands
  // of short group texts in a row.
  thread_local std::string ansi;
  platform::WideToAnsi(wide, ansi);
  Text text{std::string_view(ansi)};
  if (ansi.capacity() > 4096) std::string().swap(ansi);  // keep it small
  return text;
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

}  // namespace

RegexObject::RegexObject() : initialized_(platform::AutomationInitialize()) {}

RegexObject::~RegexObject() { Release(); }

RegexObject::RegexObject(RegexObject&& other) noexcept
    : engine_(std::move(other.engine_)),
      matches_(std::move(other.matches_)),
      subject_(std::exchange(other.subject_, Text())),
      heldIndex_(std::exchange(other.heldIndex_, 0)),
      heldMatch_(std::move(other.heldMatch_)),
      heldGroups_(std::move(other.heldGroups_)),
      initialized_(std::exchange(other.initialized_, false)) {}

RegexObject& RegexObject::operator=(RegexObject&& other) noexcept {
  if (this != &other) {
    Release();
    engine_ = std::move(other.engine_);
    matches_ = std::move(other.matches_);
    subject_ = std::exchange(other.subject_, Text());
    heldIndex_ = std::exchange(other.heldIndex_, 0);
    heldMatch_ = std::move(other.heldMatch_);
    heldGroups_ = std::move(other.heldGroups_);
    initialized_ = std::exchange(other.initialized_, false);
  }
  return *this;
}

void RegexObject::Release() {
  // The engine objects go before the service is uninitialised.
  heldIndex_ = 0;
  heldMatch_.Reset();
  heldGroups_.Reset();
  engine_.Reset();
  matches_.Reset();
  subject_ = Text();
  if (initialized_) {
    platform::AutomationUninitialize();
    initialized_ = false;
  }
}

bool RegexObject::Create(const Text& pattern, const Text& subject,
                         std::optional<bool> caseSensitive,
                         std::optional<bool> multiline,
                         std::optional<bool> global,
                         std::optional<bool> replaceQuotePlaceholder) {
  heldIndex_ = 0;
  heldMatch_.Reset();
  heldGroups_.Reset();
  engine_.Reset();
  matches_.Reset();
  platform::CreateObjectByProgId(u"VBScript.RegExp", engine_);

  PutBoolean(engine_, u"IgnoreCase", !caseSensitive.value_or(false));
  PutBoolean(engine_, u"Multiline", multiline.value_or(true));
  // The engine has no such property; the write fails and changes nothing.
  PutBoolean(engine_, u"Singleline", true);
  PutBoolean(engine_, u"Global", global.value_or(true));

  const Text patternText =
      replaceQuotePlaceholder.value_or(false)
          ? ReplaceText(pattern, QuotePlaceholder, Text("\""), std::nullopt,
                        std::nullopt, true)
          : pattern;
  platform::PutProperty(engine_, u"Pattern", TextVariant(patternText));

  std::vector<Variant> arguments;
  arguments.push_back(TextVariant(subject));
  Variant result;
  if (platform::CallMethodWithValues(engine_, u"Execute", std::move(arguments),
                                     result) &&
      result.kind == Variant::Kind::kObject) {
    matches_ = std::move(result.object);
  }
  subject_ = subject;
  return !matches_.IsEmpty();
}

Text RegexObject::GetPattern() {
  if (engine_.IsEmpty()) return Text();
  return ReadText(engine_, u"Pattern");
}

Text RegexObject::Replace(const Text& replacement) {
  std::vector<Variant> arguments;
  arguments.push_back(TextVariant(subject_));
  arguments.push_back(TextVariant(replacement));
  Variant result;
  std::u16string wide;
  if (!platform::CallMethodWithValues(engine_, u"Replace", std::move(arguments),
                                      result) ||
      !ToText(result, wide)) {
    return Text();
  }
  return AnsiText(wide);
}

int RegexObject::MatchCount() { return ReadInteger(matches_, u"Count"); }

Text RegexObject::MatchText(int matchIndex, int* position) {
  const ObjectRef& match = Match(matchIndex);
  Text text = ReadText(match, u"Value");
  if (position != nullptr) *position = PositionOf(text, match);
  return text;
}

Text RegexObject::SubmatchText(int matchIndex, int submatchIndex,
                               int* position) {
  const ObjectRef& groups = MatchGroups(matchIndex);
  const Variant index = Variant::Double(static_cast<double>(submatchIndex) - 1);
  Variant item;
  std::u16string wide;
  Text text;
  // A group that took no part is the empty variant, which reads as "".
  if (platform::GetProperty(groups, u"Item", std::span(&index, 1), item) &&
      ToText(item, wide)) {
    text = AnsiText(wide);
  }
  // The group is looked for from the start of its match.
  if (position != nullptr) *position = PositionOf(text, Match(matchIndex));
  return text;
}

const ObjectRef& RegexObject::Match(int matchIndex) {
  if (matchIndex != heldIndex_ || heldIndex_ == 0) {
    heldMatch_ = MatchItem(matches_, matchIndex);
    heldGroups_.Reset();
    heldIndex_ = matchIndex;
  }
  return heldMatch_;
}

const ObjectRef& RegexObject::MatchGroups(int matchIndex) {
  const ObjectRef& match = Match(matchIndex);
  if (heldGroups_.IsEmpty()) heldGroups_ = ReadObject(match, u"SubMatches");
  return heldGroups_;
}

int RegexObject::SubmatchCount() {
  const Variant first = Variant::Integer(0);
  ObjectRef match = ReadObject(matches_, u"Item", &first);
  return ReadInteger(ReadObject(match, u"SubMatches"), u"Count");
}

RegexObject RegexObject::Copy() const {
  RegexObject copy{CopyTag()};
  copy.engine_ = engine_;
  copy.matches_ = matches_;
  copy.subject_ = subject_;
  copy.initialized_ = platform::AutomationInitialize();
  return copy;
}

int RegexObject::PositionOf(const Text& sought, const ObjectRef& match) {
  const int firstIndex = ReadInteger(match, u"FirstIndex");
  const bool ignoreCase = ReadText(engine_, u"IgnoreCase") != Text("0");
  return FindText(subject_, sought, firstIndex + 1, ignoreCase) - 1;
}

}  // namespace velk
