// Writes the code page 936 tables of the code page service as C++ source,
// read out of ICU when the service is built, so that the program needs
// neither ICU nor the time to read the tables when it starts. Every UTF-16
// unit gets one fixed 936 form and every byte pair one fixed unit, so that
// the converters can count and write with direct lookups and stop exactly
// after the last whole character that fits. This is also where ICU's
// behaviour is corrected to the platform's (see BuildEncodeTable).
//
// Usage: gbk_table_gen OUTPUT.cpp. Exits non-zero, writing nothing, when
// ICU cannot give the tables, so a build without them fails.
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/uset.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage/gbk_tables.h"

namespace velk::platform::codecs {
namespace {

void SetBit(uint64_t* set, uint32_t unit) {
  set[unit / 64] |= uint64_t{1} << (unit % 64);
}

struct IcuConverter {
  explicit IcuConverter(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    converter = ucnv_open(name, &status);
    if (U_FAILURE(status)) converter = nullptr;
  }
  ~IcuConverter() {
    if (converter != nullptr) ucnv_close(converter);
  }
  IcuConverter(const IcuConverter&) = delete;
  IcuConverter& operator=(const IcuConverter&) = delete;
  UConverter* converter = nullptr;
};

// The BMP units other than surrogates in one of the converter's sets, in
// order; empty when ICU cannot give the set.
std::vector<UChar> BmpUnits(UConverter* converter, UConverterUnicodeSet which) {
  std::vector<UChar> units;
  USet* set = uset_openEmpty();
  UErrorCode status = U_ZERO_ERROR;
  ucnv_getUnicodeSet(converter, set, which, &status);
  if (U_SUCCESS(status)) {
    units.reserve(static_cast<size_t>(uset_size(set)));
    const int32_t ranges = uset_getItemCount(set);
    for (int32_t i = 0; i < ranges; ++i) {
      UChar32 first = 0;
      UChar32 last = 0;
      status = U_ZERO_ERROR;
      // Ranges have no string part (length 0); strings are skipped.
      if (uset_getItem(set, i, &first, &last, nullptr, 0, &status) != 0) {
        continue;
      }
      for (UChar32 unit = first; unit <= last && unit < 0x10000; ++unit) {
        if (unit < 0xD800 || unit > 0xDFFF) {
          units.push_back(static_cast<UChar>(unit));
        }
      }
    }
  }
  uset_close(set);
  return units;
}

bool BuildEncodeTable(Tables& tables) {
  IcuConverter icu("windows-936");
  if (icu.converter == nullptr) return false;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setFallback(icu.converter, true);
  // Skip instead of substituting, so that every character without a form
  // writes nothing and keeps the platform's '?'.
  ucnv_setFromUCallBack(icu.converter, UCNV_FROM_U_CALLBACK_SKIP, nullptr,
                        nullptr, nullptr, &status);
  if (U_FAILURE(status)) return false;
  for (uint32_t unit = 0; unit < 0x10000; ++unit) {
    tables.encode[unit] = kQuestionMark;
  }
  // Only the units ICU has a form for (round trip or fallback) go through
  // it, all in one pass; the offsets tell which unit wrote which bytes. A
  // unit that writes nothing keeps '?': ICU drops default-ignorable
  // characters that 936 lacks (U+200B, U+FEFF, variation selectors ...)
  // silently, and the platform writes '?' for each.
  std::vector<UChar> units =
      BmpUnits(icu.converter, UCNV_ROUNDTRIP_AND_FALLBACK_SET);
  if (units.empty()) return false;
  std::vector<char> bytes(units.size() * 4);
  std::vector<int32_t> offsets(bytes.size());
  char* target = bytes.data();
  const UChar* source = units.data();
  status = U_ZERO_ERROR;
  ucnv_fromUnicode(icu.converter, &target, bytes.data() + bytes.size(), &source,
                   units.data() + units.size(), offsets.data(), true, &status);
  if (U_FAILURE(status) || source != units.data() + units.size()) {
    return false;
  }
  const size_t written = static_cast<size_t>(target - bytes.data());
  for (size_t at = 0; at < written;) {
    size_t end = at + 1;
    while (end < written && offsets[end] == offsets[at]) ++end;
    const uint32_t unit = units[static_cast<size_t>(offsets[at])];
    auto byte0 = static_cast<unsigned char>(bytes[at]);
    if (end - at == 1) {
      // ICU maps a few symbols (U+FFE9..U+FFEC, U+FFEE) to control bytes;
      // the platform gives '?' for them. A character never becomes a
      // control byte other than its own.
      if (unit < 0x80 || byte0 >= 0x20) tables.encode[unit] = byte0;
    } else if (end - at == 2) {
      auto byte1 = static_cast<unsigned char>(bytes[at + 1]);
      tables.encode[unit] = static_cast<uint16_t>(byte0 << 8 | byte1);
    }
    at = end;
  }

  for (UChar unit : BmpUnits(icu.converter, UCNV_ROUNDTRIP_SET)) {
    SetBit(tables.roundTrip, unit);
  }
  for (uint32_t unit = 0; unit < 0x10000; ++unit) {
    if (u_charType(static_cast<UChar32>(unit)) == U_NON_SPACING_MARK) {
      SetBit(tables.nonspacing, unit);
    }
    if (IsNonspacing(tables, unit) && unit < tables.firstMark) {
      tables.firstMark = unit;
    }
  }
  tables.marksAreQuestionMarks = true;
  for (uint32_t unit = 0; unit < 0x10000; ++unit) {
    if (IsNonspacing(tables, unit) && tables.encode[unit] != kQuestionMark) {
      tables.marksAreQuestionMarks = false;
    }
  }
  constexpr uint32_t kIdeographs = 0x4E00;
  if (!IsNonspacing(tables, kIdeographs)) {
    tables.markFreeFirst = kIdeographs;
    while (tables.markFreeFirst > 0 &&
           !IsNonspacing(tables, tables.markFreeFirst - 1)) {
      --tables.markFreeFirst;
    }
    tables.markFreeEnd = kIdeographs;
    while (tables.markFreeEnd < 0x10000 &&
           !IsNonspacing(tables, tables.markFreeEnd)) {
      ++tables.markFreeEnd;
    }
  }
  status = U_ZERO_ERROR;
  return unorm2_getNFCInstance(&status) != nullptr && U_SUCCESS(status);
}

// Decodes `size` bytes with ICU. Returns the one unit they give, kLead when
// they are an incomplete character, or kReplacement when they are not one
// character.
char16_t DecodeWithIcu(UConverter* converter, const char* bytes, int size) {
  UChar units[4];
  UErrorCode status = U_ZERO_ERROR;
  ucnv_resetToUnicode(converter);
  const char* source = bytes;
  UChar* target = units;
  // flush=false: an incomplete character stays pending instead of becoming
  // an error, which is how lead bytes are told apart.
  ucnv_toUnicode(converter, &target, units + 4, &source, bytes + size, nullptr,
                 false, &status);
  if (U_FAILURE(status)) return kReplacement;
  if (target == units && source == bytes + size) return kLead;
  if (target - units != 1 || source != bytes + size) return kReplacement;
  return units[0];
}

bool BuildDecodeTables(Tables& tables) {
  IcuConverter icu("windows-936");
  if (icu.converter == nullptr) return false;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(icu.converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr,
                      nullptr, &status);
  if (U_FAILURE(status)) return false;
  for (int byte = 0; byte < 0x100; ++byte) {
    char source = static_cast<char>(byte);
    tables.single[byte] = DecodeWithIcu(icu.converter, &source, 1);
  }
  // Every lead byte with every following byte, all in one pass, skipping
  // what ICU cannot decode; the offsets tell which pair wrote which unit. A
  // pair is one character when it wrote exactly one unit at its first byte
  // and nothing at its second. Where the second byte cannot trail, ICU
  // reads it again on its own: such a byte is never a lead byte (checked
  // below), so it cannot take in the next pair.
  constexpr int kLeads = kLeadLast - kLeadFirst + 1;
  std::vector<char> pairs;
  pairs.reserve(kLeads * 0x100 * 2);
  for (int lead = kLeadFirst; lead <= kLeadLast; ++lead) {
    // The table layout assumes ICU's lead bytes are exactly 0x81..0xFE.
    if (tables.single[lead] != kLead) return false;
    for (int trail = 0; trail < 0x100; ++trail) {
      pairs.push_back(static_cast<char>(lead));
      pairs.push_back(static_cast<char>(trail));
    }
  }
  status = U_ZERO_ERROR;
  ucnv_setToUCallBack(icu.converter, UCNV_TO_U_CALLBACK_SKIP, nullptr, nullptr,
                      nullptr, &status);
  if (U_FAILURE(status)) return false;
  std::vector<UChar> units(pairs.size());
  std::vector<int32_t> offsets(units.size());
  UChar* target = units.data();
  const char* source = pairs.data();
  ucnv_resetToUnicode(icu.converter);
  ucnv_toUnicode(icu.converter, &target, units.data() + units.size(), &source,
                 pairs.data() + pairs.size(), offsets.data(), true, &status);
  if (U_FAILURE(status) || source != pairs.data() + pairs.size()) return false;
  std::vector<int> wrote(pairs.size(), 0);
  std::vector<char16_t> first(pairs.size(), 0);
  for (UChar* unit = units.data(); unit < target; ++unit) {
    const auto at = static_cast<size_t>(offsets[unit - units.data()]);
    if (at >= pairs.size()) return false;
    if (at % 2 == 1 &&
        tables.single[static_cast<unsigned char>(pairs[at])] == kLead) {
      return false;
    }
    ++wrote[at];
    first[at] = *unit;
  }
  for (size_t pair = 0; pair < pairs.size() / 2; ++pair) {
    char16_t unit =
        wrote[2 * pair] == 1 && wrote[2 * pair + 1] == 0 ? first[2 * pair] : 0;
    tables.pair[pair / 0x100][pair % 0x100] =
        unit == kReplacement || unit == kLead ? 0 : unit;
  }
  for (int byte = 0; byte < 0x100; ++byte) {
    tables.lead[byte] = byte >= kLeadFirst && byte <= kLeadLast;
    if (!tables.lead[byte] && tables.single[byte] == kLead) return false;
    tables.trail[byte] = tables.pair[0][byte] != 0;
  }
  tables.uniformTrails = true;
  for (int lead = kLeadFirst; lead <= kLeadLast; ++lead) {
    for (int trail = 0; trail < 0x100; ++trail) {
      if ((tables.pair[lead - kLeadFirst][trail] != 0) != tables.trail[trail]) {
        tables.uniformTrails = false;
      }
    }
  }
  tables.standardBytes = tables.uniformTrails;
  for (int byte = 0; byte < 0x100; ++byte) {
    bool trail = byte >= 0x40 && byte != 0x7F && byte != 0xFF;
    if (tables.trail[byte] != trail) tables.standardBytes = false;
  }
  return true;
}

// Every canonical composition of a BMP character and a nonspacing mark
// (the only pairs the converters ask about) into a BMP character with a
// round-trip 936 form, sorted by base and mark. All pairs are tried, which
// takes well under a second and gives exactly what asking ICU would.
bool BuildCompositions(const Tables& tables,
                       std::vector<Composition>& compositions) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status) || nfc == nullptr) return false;
  std::vector<uint32_t> marks;
  for (uint32_t mark = 0; mark < 0x10000; ++mark) {
    if (IsNonspacing(tables, mark)) marks.push_back(mark);
  }
  for (uint32_t base = 0; base < 0x10000; ++base) {
    if (base >= 0xD800 && base <= 0xDFFF) continue;
    for (uint32_t mark : marks) {
      const UChar32 composed = unorm2_composePair(
          nfc, static_cast<UChar32>(base), static_cast<UChar32>(mark));
      if (composed >= 0 && composed <= 0xFFFF &&
          IsRoundTrip(tables, static_cast<uint32_t>(composed))) {
        compositions.push_back({static_cast<char16_t>(base),
                                static_cast<char16_t>(mark),
                                static_cast<char16_t>(composed)});
      }
    }
  }
  return true;
}

// Writes `count` numbers as hexadecimal initialiser lines.
template <typename T>
void WriteNumbers(std::FILE* out, const T* values, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    std::fprintf(out, "%s0x%llx,", i % 12 == 0 ? "\n    " : " ",
                 static_cast<unsigned long long>(values[i]));
  }
  std::fprintf(out, "\n");
}

bool WriteSource(const Tables& tables,
                 const std::vector<Composition>& compositions, std::FILE* out) {
  std::fprintf(out,
               "// Generated by gbk_table_gen from ICU's windows-936 "
               "converter; do not edit.\n"
               "#include \"platform/codepage/gbk_tables.h\"\n\n"
               "namespace velk::platform::codecs {\n\n"
               "const Tables kGbkTables = {\n  {");
  WriteNumbers(out, tables.encode, 0x10000);
  std::fprintf(out, "  },\n  {");
  WriteNumbers(out, tables.single, 0x100);
  std::fprintf(out, "  },\n  {\n");
  for (const auto& row : tables.pair) {
    std::fprintf(out, "  {");
    WriteNumbers(out, row, 0x100);
    std::fprintf(out, "  },\n");
  }
  std::fprintf(out, "  },\n  {");
  WriteNumbers(out, tables.lead, 0x100);
  std::fprintf(out, "  },\n  {");
  WriteNumbers(out, tables.trail, 0x100);
  std::fprintf(out, "  },\n  %s,\n  %s,\n  {",
               tables.uniformTrails ? "true" : "false",
               tables.standardBytes ? "true" : "false");
  WriteNumbers(out, tables.roundTrip, 0x10000 / 64);
  std::fprintf(out, "  },\n  {");
  WriteNumbers(out, tables.nonspacing, 0x10000 / 64);
  std::fprintf(out, "  },\n  0x%x,\n  0x%x,\n  0x%x,\n  %s,\n  true,\n};\n\n",
               tables.firstMark, tables.markFreeFirst, tables.markFreeEnd,
               tables.marksAreQuestionMarks ? "true" : "false");
  std::fprintf(out, "const Composition kGbkCompositions[] = {\n");
  for (const Composition& c : compositions) {
    std::fprintf(out, "    {0x%x, 0x%x, 0x%x},\n", c.base, c.mark, c.composed);
  }
  std::fprintf(out,
               "};\n\nconst size_t kGbkCompositionCount = %zu;\n\n"
               "}  // namespace velk::platform::codecs\n",
               compositions.size());
  return std::ferror(out) == 0;
}

}  // namespace
}  // namespace velk::platform::codecs

int main(int argc, char** argv) {
  using namespace velk::platform::codecs;
  if (argc != 2) {
    std::fprintf(stderr, "usage: gbk_table_gen OUTPUT.cpp\n");
    return 2;
  }
  auto tables = std::make_unique<Tables>();
  std::vector<Composition> compositions;
  if (!BuildEncodeTable(*tables) || !BuildDecodeTables(*tables) ||
      !BuildCompositions(*tables, compositions) || compositions.empty()) {
    std::fprintf(stderr, "gbk_table_gen: ICU cannot give the 936 tables\n");
    return 1;
  }
  // Written beside the target and renamed, so that a failed run never
  // leaves half a source behind.
  const std::string temporary = std::string(argv[1]) + ".tmp";
  std::FILE* out = std::fopen(temporary.c_str(), "w");
  if (out == nullptr) return 1;
  const bool written = WriteSource(*tables, compositions, out);
  if (std::fclose(out) != 0 || !written ||
      std::rename(temporary.c_str(), argv[1]) != 0) {
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
