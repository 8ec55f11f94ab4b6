#include "platform/regexp/dialect.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/regexp/set_syntax.h"
#include "platform/regexp/unit_set.h"

namespace velk::platform::regexp {
namespace {

// Deeper nesting is rejected; the linear library refuses much deeper
// patterns anyway, and this keeps the recursive parser's stack small.
constexpr int kMaxDepth = 200;
// The linear library's repetition limit; larger counts cannot be compiled.
constexpr int kMaxRepeat = 1000;

bool IsAsciiLetter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}
bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
int HexValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
  return -1;
}

class Parser {
 public:
  Parser(std::u16string_view pattern, bool ignoreCase, bool multiline,
         TranslatedPattern& out)
      : pattern_(pattern),
        ignoreCase_(ignoreCase),
        multiline_(multiline),
        out_(out) {}

  bool Run() {
    out_ = TranslatedPattern();
    bool nullable;
    if (!Disjunction(0, nullable)) return false;
    if (pos_ != pattern_.size()) return false;  // a stray ")" stops early
    if (!topLevelAlternation_) out_.prefix = LiteralPrefix();
    return true;
  }

 private:
  // The literal text every match starts with: the pattern's leading
  // literal units outside any group, up to the first other term, less a
  // last unit that is repeated. Reads the pattern again from its start, so
  // it relies on the pattern having parsed.
  std::vector<PrefixUnit> LiteralPrefix() {
    std::vector<PrefixUnit> prefix;
    pos_ = 0;
    while (!AtEnd()) {
      char32_t unit = Peek();
      if (unit == U'\\') {
        ++pos_;
        // Assertions and class escapes are no escapes of one unit.
        if (!CharacterEscape(unit)) break;
      } else if (std::u16string_view(u"^$.([|)*+?")
                     .find(static_cast<char16_t>(unit)) !=
                 std::u16string_view::npos) {
        break;
      } else {
        ++pos_;  // a "{" here starts no repetition: it is a literal
      }
      if (StartsQuantifier()) break;
      prefix.push_back(
          {static_cast<char16_t>(unit), ignoreCase_ && IsAsciiLetter(unit)});
    }
    return prefix;
  }

  bool AtEnd() const { return pos_ >= pattern_.size(); }
  char32_t Peek(size_t ahead = 0) const {
    return pos_ + ahead < pattern_.size() ? pattern_[pos_ + ahead] : 0;
  }
  bool Has(size_t ahead) const { return pos_ + ahead < pattern_.size(); }

  void Emit(std::string_view linear, std::string_view backtracking) {
    out_.linear += linear;
    out_.backtracking += backtracking;
  }

  // Each parse step also tells whether what it read can match the empty
  // text (`nullable`).
  bool Disjunction(int depth, bool& nullable) {
    if (depth > kMaxDepth) return false;
    if (!Alternative(depth, nullable)) return false;
    while (!AtEnd() && Peek() == U'|') {
      ++pos_;
      Emit("|", "|");
      if (depth == 0) topLevelAlternation_ = true;
      bool more;
      if (!Alternative(depth, more)) return false;
      nullable = nullable || more;
    }
    return true;
  }

  bool Alternative(int depth, bool& nullable) {
    nullable = true;
    while (!AtEnd() && Peek() != U'|' && Peek() != U')') {
      bool term;
      if (!Term(depth, term)) return false;
      nullable = nullable && term;
    }
    return true;
  }

  // Reads a braced repetition at the current position without consuming it.
  // Returns the length of the "{...}" text, or 0 when it is not one.
  size_t BracedRepetition(int& min, int& max) const {
    size_t i = pos_;
    if (i >= pattern_.size() || pattern_[i] != u'{') return 0;
    ++i;
    auto number = [&](int& value) {
      size_t start = i;
      long long n = 0;
      while (i < pattern_.size() && IsDigit(pattern_[i])) {
        n = std::min<long long>(n * 10 + (pattern_[i] - u'0'), 1 << 30);
        ++i;
      }
      value = static_cast<int>(n);
      return i > start;
    };
    if (!number(min)) return 0;
    max = min;
    if (i < pattern_.size() && pattern_[i] == u',') {
      ++i;
      if (!number(max)) max = -1;
    }
    if (i >= pattern_.size() || pattern_[i] != u'}') return 0;
    return i + 1 - pos_;
  }

  bool StartsQuantifier() const {
    if (AtEnd()) return false;
    char32_t c = Peek();
    if (c == U'*' || c == U'+' || c == U'?') return true;
    int min, max;
    return BracedRepetition(min, max) > 0;
  }

  bool Term(int depth, bool& nullable) {
    const char32_t c = Peek();
    nullable = true;  // assertions
    // Assertions take no quantifier.
    if (c == U'^' || c == U'$') {
      ++pos_;
      static constexpr char kBefore[] =
          "(?<![^\\x{A}\\x{D}\\x{2028}\\x{2029}])";
      static constexpr char kAfter[] = "(?![^\\x{A}\\x{D}\\x{2028}\\x{2029}])";
      if (c == U'^') {
        Emit(multiline_ ? "(?m:^)" : "\\A", multiline_ ? kBefore : "\\A");
      } else {
        Emit(multiline_ ? "(?m:$)" : "\\z", multiline_ ? kAfter : "\\z");
      }
      return !StartsQuantifier();
    }
    if (c == U'\\' && (Peek(1) == U'b' || Peek(1) == U'B')) {
      pos_ += 2;
      const char* boundary = pattern_[pos_ - 1] == u'b' ? "\\b" : "\\B";
      Emit(boundary, boundary);
      return !StartsQuantifier();
    }
    if (StartsQuantifier()) return false;  // nothing to repeat
    const size_t atomStart = out_.backtracking.size();
    const bool group = c == U'(';
    bool atomNullable = false;
    if (!Atom(depth, atomNullable)) return false;
    if (!group && StartsQuantifier()) {
      // The backtracking library counts its work budget per group
      // iteration, not per character of a repeated single character or
      // class, so a repeated atom goes in a group: otherwise its backtracking
      // could run uncounted and the budget would not bound the time.
      UnitSet stop;
      if (Peek() == U'*' && Peek(1) == U'?' && NextUnitAfterLazy(stop)) {
        UnrollLazyLoop(atomStart, stop);
      } else {
        out_.backtracking.insert(atomStart, "(?:");
        out_.backtracking += ')';
      }
    }
    const bool repeated = StartsQuantifier();
    if (group && repeated && atomNullable) {
      // An iteration that matches the empty text ends the repetition, by
      // the linear library's rule (see dialect.h); the backtracking library
      // goes on differently after such an iteration and reports other
      // groups, so the pattern runs on the linear engine alone.
      out_.backtrackingSafe = false;
    }
    int min = 1;
    if (!Quantifier(min)) return false;
    nullable = atomNullable || (repeated && min == 0);
    return true;
  }

  // For a lazy "*?" at the current position that ends a group, as in
  // "(.*?)</td>": when what follows the group (and any further group ends,
  // none of them quantified) must start with one literal unit, the units
  // that unit matches, into `stop`. False when the loop does not end a
  // group, or the continuation may start otherwise (an alternative, an
  // anchor, an escape, a class, a quantified unit, the end of the pattern).
  bool NextUnitAfterLazy(UnitSet& stop) const {
    size_t i = pos_ + 2;
    auto quantifierAt = [&](size_t at) {
      if (at >= pattern_.size()) return false;
      const char16_t c = pattern_[at];
      return c == u'*' || c == u'+' || c == u'?' || c == u'{';
    };
    if (quantifierAt(i)) return false;  // "*??" and the like
    const size_t loopEnd = i;
    while (i < pattern_.size() && pattern_[i] == u')') {
      ++i;
      if (quantifierAt(i)) return false;
    }
    if (i == loopEnd || i >= pattern_.size()) return false;
    const char16_t unit = pattern_[i];
    if (std::u16string_view(u"\\^$.([|)*+?{}]").find(unit) !=
        std::u16string_view::npos) {
      return false;
    }
    if (quantifierAt(i + 1)) return false;
    stop = UnitSet();
    stop.Add(unit);
    stop.Normalize();
    if (ignoreCase_ && IsAsciiLetter(unit)) stop.FoldAscii();
    return true;
  }

  // Writes the backtracking form of the lazily repeated single-unit atom
  // emitted from `atomStart` (its set in atomSet_), whose continuation
  // starts with a unit of `stop`. "S*?" is the same as "(?:T++|U)*?", where
  // U holds the units of S that can start the continuation and T the
  // others: the lazy loop still stops, in the same order, at every place
  // where the continuation can begin (before each unit of U, and where S
  // ends), and skips only the places inside a run of T, where it fails at
  // once. The library then iterates once per run of T instead of once per
  // unit, and a run, taken whole, needs no backtracking.
  void UnrollLazyLoop(size_t atomStart, const UnitSet& stop) {
    const UnitSet others = Intersection(atomSet_, stop.Complement());
    const UnitSet starts = Intersection(atomSet_, stop);
    std::string loop = "(?:";
    if (others.ranges().empty()) {
      loop += BacktrackingSet(starts);
    } else {
      loop += BacktrackingSet(others);
      loop += "++";
      if (!starts.ranges().empty()) {
        loop += '|';
        loop += BacktrackingSet(starts);
      }
    }
    loop += ')';
    out_.backtracking.replace(atomStart, std::string::npos, loop);
  }

  // The units in both normalized sets, normalized.
  static UnitSet Intersection(const UnitSet& a, const UnitSet& b) {
    UnitSet both;
    for (auto [aLo, aHi] : a.ranges()) {
      for (auto [bLo, bHi] : b.ranges()) {
        const char32_t lo = std::max(aLo, bLo);
        const char32_t hi = std::min(aHi, bHi);
        if (lo <= hi) both.Add(lo, hi);
      }
    }
    both.Normalize();
    return both;
  }

  // Reads an optional quantifier; `min` is its least count.
  bool Quantifier(int& min) {
    if (AtEnd()) return true;
    std::string text;
    char32_t c = Peek();
    int max = 0;
    if (c == U'*' || c == U'+' || c == U'?') {
      text = static_cast<char>(c);
      min = c == U'+' ? 1 : 0;
      ++pos_;
    } else if (size_t length = BracedRepetition(min, max); length > 0) {
      if (min > kMaxRepeat || max > kMaxRepeat) return false;
      if (max >= 0 && max < min) return false;
      // Appended piece by piece: g++ 12 at -O3 warns (falsely) about
      // overlapping copies in a chain of string operator+.
      text = "{";
      text += std::to_string(min);
      text += ",";
      if (max >= 0) text += std::to_string(max);
      text += "}";
      pos_ += length;
    } else {
      return true;
    }
    if (!AtEnd() && Peek() == U'?') {
      text += '?';
      ++pos_;
    }
    Emit(text, text);
    return !StartsQuantifier();  // "a**" and "a{2}{3}" are errors
  }

  bool Atom(int depth, bool& nullable) {
    const char32_t c = Peek();
    nullable = false;
    switch (c) {
      case U'.': {
        ++pos_;
        UnitSet dot = TerminatorSet();
        dot.Normalize();
        EmitSet(dot.Complement());
        return true;
      }
      case U'(':
        return Group(depth, nullable);
      case U'[':
        return Class();
      case U'\\':
        return AtomEscape();
      default:
        ++pos_;
        EmitUnit(c);
        return true;
    }
  }

  bool Group(int depth, bool& nullable) {
    ++pos_;
    if (!AtEnd() && Peek() == U'?') {
      // Only (?:...) is in the dialect; lookahead needs an engine with
      // backtracking, and every other (?...) form belongs to wider syntaxes.
      if (Peek(1) != U':') return false;
      pos_ += 2;
      Emit("(?:", "(?:");
    } else {
      ++out_.groupCount;
      Emit("(", "(");
    }
    if (!Disjunction(depth + 1, nullable)) return false;
    if (AtEnd() || Peek() != U')') return false;
    ++pos_;
    Emit(")", ")");
    return true;
  }

  // Reads the escapes shared by atoms and classes after the backslash:
  // control and numeric escapes, and escaped punctuation. Returns false for
  // a letter or digit escape that is not one of these.
  bool CharacterEscape(char32_t& unit) {
    if (AtEnd()) return false;
    const char32_t c = Peek();
    ++pos_;
    switch (c) {
      case U't':
        unit = 0x09;
        return true;
      case U'n':
        unit = 0x0A;
        return true;
      case U'v':
        unit = 0x0B;
        return true;
      case U'f':
        unit = 0x0C;
        return true;
      case U'r':
        unit = 0x0D;
        return true;
      case U'0':
        if (!AtEnd() && IsDigit(Peek())) return false;  // octal escapes
        unit = 0;
        return true;
      case U'c':
        if (AtEnd() || !IsAsciiLetter(Peek())) return false;
        unit = Peek() % 32;
        ++pos_;
        return true;
      case U'x':
      case U'u': {
        const int digits = c == U'x' ? 2 : 4;
        char32_t value = 0;
        for (int i = 0; i < digits; ++i) {
          const int hex = HexValue(Peek(static_cast<size_t>(i)));
          if (!Has(static_cast<size_t>(i)) || hex < 0) return false;
          value = value * 16 + static_cast<char32_t>(hex);
        }
        pos_ += static_cast<size_t>(digits);
        unit = value;
        return true;
      }
      default:
        if (IsAsciiLetter(c) || IsDigit(c)) return false;
        unit = c;
        return true;
    }
  }

  // A class escape (\d \D \w \W \s \S) into `set`; false when the escape at
  // the current position is not one.
  bool ClassEscape(UnitSet& set) {
    UnitSet base;
    switch (Peek()) {
      case U'd':
      case U'D':
        base = DigitSet();
        break;
      case U'w':
      case U'W':
        base = WordSet();
        break;
      case U's':
      case U'S':
        base = SpaceSet();
        break;
      default:
        return false;
    }
    const bool negated = Peek() >= U'A' && Peek() <= U'Z';
    ++pos_;
    base.Normalize();
    set = negated ? base.Complement() : base;
    return true;
  }

  bool AtomEscape() {
    ++pos_;
    if (AtEnd()) return false;
    UnitSet set;
    if (ClassEscape(set)) {
      // Folding adds nothing to these sets or their complements.
      EmitSet(set, false);
      return true;
    }
    char32_t unit;
    if (!CharacterEscape(unit)) return false;
    EmitUnit(unit);
    return true;
  }

  // One class member: a unit, or a class escape into `set`.
  bool ClassAtom(char32_t& unit, UnitSet& set, bool& isSet) {
    isSet = false;
    if (Peek() != U'\\') {
      unit = Peek();
      ++pos_;
      return true;
    }
    ++pos_;
    if (AtEnd()) return false;
    if (ClassEscape(set)) {
      isSet = true;
      return true;
    }
    if (Peek() == U'b') {
      ++pos_;
      unit = 0x08;
      return true;
    }
    if (Peek() == U'-') {
      ++pos_;
      unit = U'-';
      return true;
    }
    return CharacterEscape(unit);
  }

  bool Class() {
    ++pos_;
    bool negated = false;
    if (!AtEnd() && Peek() == U'^') {
      negated = true;
      ++pos_;
    }
    UnitSet members;
    while (true) {
      if (AtEnd()) return false;
      if (Peek() == U']') {
        ++pos_;
        break;
      }
      char32_t first = 0;
      UnitSet firstSet;
      bool firstIsSet = false;
      if (!ClassAtom(first, firstSet, firstIsSet)) return false;
      if (!AtEnd() && Peek() == U'-' && Has(1) && Peek(1) != U']') {
        ++pos_;
        char32_t last = 0;
        UnitSet lastSet;
        bool lastIsSet = false;
        if (!ClassAtom(last, lastSet, lastIsSet)) return false;
        if (firstIsSet || lastIsSet) {
          // A class escape cannot bound a range: both members and the "-"
          // stand for themselves.
          firstIsSet ? members.AddSet(firstSet) : members.Add(first);
          lastIsSet ? members.AddSet(lastSet) : members.Add(last);
          members.Add(U'-');
        } else {
          if (last < first) return false;
          members.Add(first, last);
        }
        continue;
      }
      firstIsSet ? members.AddSet(firstSet) : members.Add(first);
    }
    members.Normalize();
    if (ignoreCase_) members.FoldAscii();
    EmitSet(negated ? members.Complement() : members, false);
    return true;
  }

  void EmitSet(const UnitSet& set, bool fold = true) {
    UnitSet folded = set;
    folded.Normalize();
    if (fold && ignoreCase_) folded.FoldAscii();
    Emit(LinearSet(folded), BacktrackingSet(folded));
    atomSet_ = folded;
  }

  void EmitUnit(char32_t unit) {
    if (ignoreCase_ && IsAsciiLetter(unit)) {
      UnitSet set;
      set.Add(unit);
      EmitSet(set);
      return;
    }
    atomSet_ = UnitSet();
    atomSet_.Add(unit);
    const bool plain = IsDigit(unit) || IsAsciiLetter(unit);
    std::string backtracking;
    if (plain) {
      backtracking = static_cast<char>(unit);
    } else {
      AppendHex(backtracking, unit);
    }
    if (TerminatorIndex(static_cast<char16_t>(unit)) >= 0) {
      UnitSet set;
      set.Add(unit);
      Emit(LinearSet(set), backtracking);
      return;
    }
    std::string linear;
    if (plain) {
      linear = static_cast<char>(unit);
    } else {
      AppendHex(linear, MappedUnit(unit));
    }
    Emit(linear, backtracking);
  }

  std::u16string_view pattern_;
  size_t pos_ = 0;
  bool ignoreCase_;
  bool multiline_;
  TranslatedPattern& out_;
  bool topLevelAlternation_ = false;
  // The units the last single-unit atom (a literal, "." or a class)
  // matches, as emitted.
  UnitSet atomSet_;
};

}  // namespace

bool TranslatePattern(std::u16string_view pattern, bool ignoreCase,
                      bool multiline, TranslatedPattern& result) {
  Parser parser(pattern, ignoreCase, multiline, result);
  return parser.Run();
}

}  // namespace velk::platform::regexp
