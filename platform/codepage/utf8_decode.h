// Decoding of one UTF-8 character that does not start with an ASCII byte,
// shared by the UTF-8 decoder (utf8_codec.cpp) and the direct UTF-8 to 936
// converter (utf8_gbk_codec.cpp), so that both give the same units for the
// same bytes. Internal to the code page service.
#ifndef VELK_PLATFORM_CODEPAGE_UTF8_DECODE_H_
#define VELK_PLATFORM_CODEPAGE_UTF8_DECODE_H_

#include <cstddef>
#include <cstdint>

namespace velk::platform::codecs {

inline constexpr uint32_t kUtf8Replacement = 0xFFFD;
// Not a code point: what DecodeNonAsciiOrInvalid gives for an ill-formed
// subsequence.
inline constexpr uint32_t kUtf8Invalid = 0x110000;

// The code point of the character at input[at], whose first byte is 0x80 or
// above (REQUIRES: at < length), and in `next` the offset after it; or
// kUtf8Invalid for a maximal ill-formed subsequence: the lead and the
// continuation bytes that were valid so far, and the byte that broke it is
// read afresh.
inline uint32_t DecodeNonAsciiOrInvalid(const unsigned char* input, size_t at,
                                        size_t length, size_t& next) {
  const unsigned lead = input[at];
  // The common three-byte form (U+1000..U+CFFF, U+E000..U+FFFF), whose
  // continuation bytes need no range check beyond 0x80..0xBF.
  if (lead >= 0xE1 && lead != 0xED && lead <= 0xEF && length - at >= 3) {
    const unsigned second = input[at + 1];
    const unsigned third = input[at + 2];
    if ((second & 0xC0) == 0x80 && (third & 0xC0) == 0x80) {
      next = at + 3;
      return (lead & 0x0F) << 12 | (second & 0x3F) << 6 | (third & 0x3F);
    }
  }
  // The first continuation byte's range depends on the lead byte; this is
  // what excludes overlong forms, surrogates and values above U+10FFFF.
  size_t trailCount;
  uint32_t codePoint;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailCount = 1;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailCount = 2;
    codePoint = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailCount = 3;
    codePoint = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // A continuation byte without a lead, C0, C1 or F5..FF.
    next = at + 1;
    return kUtf8Invalid;
  }
  size_t after = at + 1;
  size_t taken = 0;
  while (taken < trailCount && after < length) {
    const unsigned trail = input[after];
    if (trail < low || trail > high) break;
    codePoint = (codePoint << 6) | (trail & 0x3F);
    low = 0x80;
    high = 0xBF;
    ++taken;
    ++after;
  }
  next = after;
  return taken < trailCount ? kUtf8Invalid : codePoint;
}

// The same with U+FFFD for an ill-formed subsequence, as decoding writes it.
inline uint32_t DecodeNonAscii(const unsigned char* input, size_t at,
                               size_t length, size_t& next) {
  const uint32_t codePoint = DecodeNonAsciiOrInvalid(input, at, length, next);
  return codePoint == kUtf8Invalid ? kUtf8Replacement : codePoint;
}

}  // namespace velk::platform::codecs

#endif  // VELK_PLATFORM_CODEPAGE_UTF8_DECODE_H_
