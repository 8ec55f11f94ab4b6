#include "platform/regexp/unit_set.h"

#include <algorithm>

namespace velk::platform::regexp {

void UnitSet::AddSet(const UnitSet& other) {
  ranges_.insert(ranges_.end(), other.ranges_.begin(), other.ranges_.end());
}

void UnitSet::Normalize() {
  std::sort(ranges_.begin(), ranges_.end());
  std::vector<Range> merged;
  for (const Range& range : ranges_) {
    if (!merged.empty() && range.first <= merged.back().second + 1) {
      merged.back().second = std::max(merged.back().second, range.second);
    } else {
      merged.push_back(range);
    }
  }
  ranges_ = std::move(merged);
}

void UnitSet::FoldAscii() {
  std::vector<Range> extra;
  struct Block {
    char32_t first, last;
    int shift;
  };
  constexpr Block kBlocks[] = {{U'A', U'Z', 32}, {U'a', U'z', -32}};
  for (const auto& [lo, hi] : ranges_) {
    for (const Block& block : kBlocks) {
      const char32_t a = std::max(lo, block.first);
      const char32_t b = std::min(hi, block.last);
      if (a <= b) {
        extra.emplace_back(
            static_cast<char32_t>(static_cast<int>(a) + block.shift),
            static_cast<char32_t>(static_cast<int>(b) + block.shift));
      }
    }
  }
  ranges_.insert(ranges_.end(), extra.begin(), extra.end());
  Normalize();
}

UnitSet UnitSet::Complement() const {
  UnitSet result;
  char32_t next = 0;
  for (const auto& [lo, hi] : ranges_) {
    if (lo > next) result.Add(next, lo - 1);
    next = hi + 1;
  }
  if (next <= 0xFFFF) result.Add(next, 0xFFFF);
  return result;
}

bool UnitSet::Contains(char32_t unit) const {
  for (const auto& [lo, hi] : ranges_) {
    if (unit >= lo && unit <= hi) return true;
  }
  return false;
}

UnitSet DigitSet() {
  UnitSet set;
  set.Add(U'0', U'9');
  return set;
}

UnitSet WordSet() {
  UnitSet set;
  set.Add(U'0', U'9');
  set.Add(U'A', U'Z');
  set.Add(U'_');
  set.Add(U'a', U'z');
  return set;
}

// The classic set [ \f\n\r\t\v]: no-break space, U+3000 and the other
// Unicode spaces that ECMAScript adds are not white space here, so a
// pattern's \s does not stop at the ideographic space of a Chinese name.
UnitSet SpaceSet() {
  UnitSet set;
  set.Add(0x09, 0x0D);  // tab, LF, vertical tab, form feed, CR
  set.Add(0x20);
  return set;
}

UnitSet TerminatorSet() {
  UnitSet set;
  set.Add(0x0A);
  set.Add(0x0D);
  set.Add(0x2028, 0x2029);
  return set;
}

}  // namespace velk::platform::regexp
