/*
 * Spells a normalized set of UTF-16 units as one atom for each matching library. The linear form
 * shifts surrogate-block units with MappedUnit and gives each line terminator in the set its own
 * alternative, \x{A} mark \x{A}; the backtracking form writes the ranges unchanged.
 */
#include "platform/regexp/set_syntax.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/regexp/dialect.h"

namespace velk::platform::regexp {
namespace {

// Callers keep lo and hi inside one block (below, in or above the surrogates), so the mapped ends
// stay in order.
void AppendMappedRange(std::string& out, char32_t lo, char32_t hi) {
  AppendHex(out, MappedUnit(lo));
  if (hi != lo) {
    out += '-';
    AppendHex(out, MappedUnit(hi));
  }
}

}  // namespace

void AppendHex(std::string& out, char32_t c) {
  char buffer[16];
  // "%X" gives upper-case hex without padding, so 10 becomes \x{A} and 0x2028 becomes \x{2028}.
  std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(c));
  out += buffer;
}

char32_t MappedUnit(char32_t unit) {
  if (unit >= 0xD800 && unit <= 0xDFFF) return kSurrogateBase + (unit - 0xD800);
  return unit;
}

std::string LinearSet(const UnitSet& set) {
  // Line terminators become alternatives of their own; the rest is one
  // class, cut at the surrogate block, which maps to a range of its own.
  UnitSet without = set.Complement();
  without.AddSet(TerminatorSet());
  without.Normalize();
  without = without.Complement();
  std::string ranges;
  for (auto [lo, hi] : without.ranges()) {
    // A range that misses a block gives a piece with a > b, which is skipped.
    for (auto [a, b] :
         {std::pair<char32_t, char32_t>{lo, std::min<char32_t>(hi, 0xD7FF)},
          {std::max<char32_t>(lo, 0xD800), std::min<char32_t>(hi, 0xDFFF)},
          {std::max<char32_t>(lo, 0xE000), hi}}) {
      if (a <= b) AppendMappedRange(ranges, a, b);
    }
  }
  std::vector<std::string> alternatives;
  if (!ranges.empty()) alternatives.push_back("[" + ranges + "]");
  for (char16_t terminator : {u'\n', u'\r', u'\x2028', u'\x2029'}) {
    if (set.Contains(terminator)) {
      std::string sequence = "\\x{A}";
      AppendHex(sequence,
                kTerminatorMarkBase +
                    static_cast<char32_t>(TerminatorIndex(terminator)));
      sequence += "\\x{A}";
      alternatives.push_back(sequence);
    }
  }
  // No ranges and no terminators give a class that no code point matches.
  if (alternatives.empty()) return "[^\\x{0}-\\x{10FFFF}]";
  // A lone terminator sequence is still wrapped in (?:...).
  if (alternatives.size() == 1 && !ranges.empty()) return alternatives[0];
  std::string out = "(?:";
  for (size_t i = 0; i < alternatives.size(); ++i) {
    if (i > 0) out += '|';
    out += alternatives[i];
  }
  out += ')';
  return out;
}

std::string BacktrackingSet(const UnitSet& set) {
  // An empty set becomes a lookahead that never matches.
  if (set.ranges().empty()) return "(?!)";
  std::string out = "[";
  for (auto [lo, hi] : set.ranges()) {
    AppendHex(out, lo);
    if (hi != lo) {
      out += '-';
      AppendHex(out, hi);
    }
  }
  out += ']';
  return out;
}

}  // namespace velk::platform::regexp
