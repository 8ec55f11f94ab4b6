// The code page 936 tables of the code page service, read from ICU's
// `windows-936` converter with fallbacks on (the platform's table with its
// best-fit mappings) and corrected to the platform where ICU differs. They
// are read when the service is built (gbk_table_gen.cpp writes them as
// source), so the program carries them as constant data and never loads ICU.
// Internal to the service; the converters in gbk_codec.cpp work on these
// tables alone.
#ifndef VELK_PLATFORM_CODEPAGE_GBK_TABLES_H_
#define VELK_PLATFORM_CODEPAGE_GBK_TABLES_H_

#include <cstddef>
#include <cstdint>

namespace velk::platform::codecs {

inline constexpr char16_t kReplacement = 0xFFFD;
inline constexpr uint16_t kQuestionMark = 0x3F;
inline constexpr int kLeadFirst = 0x81;
inline constexpr int kLeadLast = 0xFE;
// In Tables::single: the byte is a lead byte. Not a character, so never the
// mapping of a byte.
inline constexpr char16_t kLead = 0xFFFF;

struct Tables {
  // The 936 form of every UTF-16 unit: a value below 0x100 is one byte, any
  // other value is a lead byte (high) and a trail byte (low). Surrogates and
  // characters without a form hold '?'.
  uint16_t encode[0x10000];
  // The unit of every single byte; kLead marks the lead bytes.
  char16_t single[0x100];
  // The unit of every lead byte and following byte; 0 where the second byte
  // cannot trail that lead.
  char16_t pair[kLeadLast - kLeadFirst + 1][0x100];
  // For counting: the lead bytes, and the bytes that can trail every lead
  // byte, when that set is the same for all of them (`uniformTrails`).
  unsigned char lead[0x100] = {};
  unsigned char trail[0x100] = {};
  bool uniformTrails = false;
  // True when the lead bytes are 0x81..0xFE and the trail bytes 0x40..0x7E
  // and 0x80..0xFE, which lets counting test many bytes at once.
  bool standardBytes = false;
  // Characters with a round-trip 936 form (no best fit), the only ones a
  // composition may produce, and the nonspacing marks (Mn).
  // Bit sets over the BMP: bit (unit % 64) of word (unit / 64).
  uint64_t roundTrip[0x10000 / 64] = {};
  uint64_t nonspacing[0x10000 / 64] = {};
  // Units that need no look at `nonspacing`: those below the first mark,
  // and the stretch [markFreeFirst, markFreeEnd) around the unified
  // ideographs, which holds no mark.
  uint32_t firstMark = 0x10000;
  uint32_t markFreeFirst = 0;
  uint32_t markFreeEnd = 0;
  // True when every nonspacing mark has the form '?'.
  bool marksAreQuestionMarks = false;
  // True when all of the above could be read from ICU.
  bool ready = false;
};

inline bool InSet(const uint64_t* set, uint32_t unit) {
  return (set[unit / 64] >> (unit % 64) & 1) != 0;
}
inline bool IsRoundTrip(const Tables& tables, uint32_t unit) {
  return InSet(tables.roundTrip, unit);
}
inline bool IsNonspacing(const Tables& tables, uint32_t unit) {
  return InSet(tables.nonspacing, unit);
}

// Tells the nonspacing marks, with cheap tests first for the units that
// cannot be one.
class MarkTest {
 public:
  explicit MarkTest(const Tables& tables)
      : tables_(tables),
        firstMark_(tables.firstMark),
        freeFirst_(tables.markFreeFirst),
        freeSize_(tables.markFreeEnd - tables.markFreeFirst) {}
  bool operator()(uint32_t unit) const {
    return unit >= firstMark_ && unit - freeFirst_ >= freeSize_ &&
           IsNonspacing(tables_, unit);
  }

 private:
  const Tables& tables_;
  uint32_t firstMark_;
  uint32_t freeFirst_;
  uint32_t freeSize_;
};

// One canonical composition whose result has a round-trip 936 form: `base`
// followed by the nonspacing mark `mark` composes into `composed`.
struct Composition {
  char16_t base;
  char16_t mark;
  char16_t composed;
};

// The generated tables (gbk_tables_data.cpp in the build folder), and the
// compositions sorted by base and then mark.
extern const Tables kGbkTables;
extern const Composition kGbkCompositions[];
extern const size_t kGbkCompositionCount;

// The tables. When `ready` is false the 936 converters must not be used.
inline const Tables& GetTables() { return kGbkTables; }

// The character with a round-trip 936 form that `base` followed by the
// nonspacing mark `mark` composes into (canonical composition), or -1 when
// there is none.
int32_t ComposePair(char16_t base, char16_t mark);

}  // namespace velk::platform::codecs

#endif  // VELK_PLATFORM_CODEPAGE_GBK_TABLES_H_
