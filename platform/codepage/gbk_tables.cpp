// The run-time part of the code page 936 tables: the tables themselves are
// generated source (gbk_table_gen.cpp), this looks up compositions in them.
#include "platform/codepage/gbk_tables.h"

#include <algorithm>

namespace velk::platform::codecs {

int32_t ComposePair(char16_t base, char16_t mark) {
  const Composition* end = kGbkCompositions + kGbkCompositionCount;
  const Composition* found = std::lower_bound(
      kGbkCompositions, end, Composition{base, mark, 0},
      [](const Composition& a, const Composition& b) {
        return a.base != b.base ? a.base < b.base : a.mark < b.mark;
      });
  if (found == end || found->base != base || found->mark != mark) return -1;
  return found->composed;
}

}  // namespace velk::platform::codecs
