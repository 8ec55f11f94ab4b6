// Helpers shared by the code page service's tests.
#ifndef VELK_PLATFORM_CODEPAGE_CODEPAGE_TEST_UTIL_H_
#define VELK_PLATFORM_CODEPAGE_CODEPAGE_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/codepage/codepage.h"

namespace velk::platform::test_util {

using Units = std::u16string;

// Sizing call, then the conversion into a buffer of exactly that size.
inline Units Decode(int codePage, const std::string& bytes) {
  int length = static_cast<int>(bytes.size());
  // A null output asks only for the count of units the conversion would write. Empty input returns
  // 0, so both calls give 0 and the result is an empty string.
  int size = MultiByteToWide(codePage, 0, bytes.data(), length, nullptr, 0);
  Units units(static_cast<size_t>(size), u'\0');
  int written =
      MultiByteToWide(codePage, 0, bytes.data(), length, units.data(), size);
  // The buffer holds exactly the sized count. If the sizing walk counts fewer units than the
  // conversion needs, the full buffer makes the conversion fail and return 0, and this check
  // reports it.
  EXPECT_EQ(written, size);
  return units;
}

inline std::string Encode(int codePage, const Units& units,
                          unsigned flags = 0) {
  int length = static_cast<int>(units.size());
  // The flags go to both calls, so the sizing and the conversion apply the same composite rule.
  int size = WideToMultiByte(codePage, flags, units.data(), length, nullptr, 0);
  std::string bytes(static_cast<size_t>(size), '\0');
  int written = WideToMultiByte(codePage, flags, units.data(), length,
                                bytes.data(), size);
  EXPECT_EQ(written, size);
  return bytes;
}

inline std::string Hex(const std::string& bytes) {
  std::string text;
  char piece[4];
  for (unsigned char byte : bytes) {
    // Each byte becomes two hex digits with no separator, so "\xD6\xD0" gives "D6D0".
    std::snprintf(piece, sizeof piece, "%02X", byte);
    text += piece;
  }
  return text;
}

inline std::string Hex(const Units& units) {
  std::string text;
  char piece[8];
  for (char16_t unit : units) {
    std::snprintf(piece, sizeof piece, "%04X ", static_cast<unsigned>(unit));
    text += piece;
  }
  return text;
}

// One UTF-16 unit as little-endian bytes.
inline std::string Utf16Le(char16_t unit) {
  // Low byte first: U+4E2D gives the bytes 2D 4E.
  return std::string{static_cast<char>(unit & 0xFF),
                     static_cast<char>(unit >> 8)};
}

}  // namespace velk::platform::test_util

#endif  // VELK_PLATFORM_CODEPAGE_CODEPAGE_TEST_UTIL_H_
