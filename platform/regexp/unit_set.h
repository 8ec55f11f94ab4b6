// Sets of UTF-16 units, the building block of the dialect's classes: "."
// and the class escapes are fixed sets, a bracketed class is built member
// by member, and the set writers (set_syntax.h) spell any set in each
// matching library's syntax.
#ifndef VELK_PLATFORM_REGEXP_UNIT_SET_H_
#define VELK_PLATFORM_REGEXP_UNIT_SET_H_

#include <utility>
#include <vector>

namespace velk::platform::regexp {

// A set of UTF-16 units kept as ranges. Add and AddSet only append;
// Normalize sorts and merges the ranges into disjoint, non-adjacent ones,
// which Complement needs and which FoldAscii leaves behind.
class UnitSet {
 public:
  using Range = std::pair<char32_t, char32_t>;  // first, last (inclusive)

  void Add(char32_t lo, char32_t hi) { ranges_.emplace_back(lo, hi); }
  void Add(char32_t unit) { Add(unit, unit); }
  void AddSet(const UnitSet& other);

  void Normalize();
  // Adds the other case of every ASCII letter in the set, normalized.
  void FoldAscii();
  // Every unit of 0..0xFFFF not in the set. REQUIRES: normalized.
  UnitSet Complement() const;
  bool Contains(char32_t unit) const;

  const std::vector<Range>& ranges() const { return ranges_; }

 private:
  std::vector<Range> ranges_;
};

// The dialect's fixed sets, normalized.
UnitSet DigitSet();       // \d: 0-9
UnitSet WordSet();        // \w: ASCII letters, digits and "_"
UnitSet SpaceSet();       // \s: [ \f\n\r\t\v]
UnitSet TerminatorSet();  // LF, CR, U+2028, U+2029: what "." skips

}  // namespace velk::platform::regexp

#endif  // VELK_PLATFORM_REGEXP_UNIT_SET_H_
