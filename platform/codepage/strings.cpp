#include "platform/codepage/strings.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/codepage/codepage.h"
#include "platform/memory/large_block.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velk::platform {
namespace {

// ASCII is itself in code page 936, in UTF-8 and in UTF-16; short ASCII
// texts, such as most group texts of a page, skip the service call.
constexpr size_t kShortText = 256;

// Units converted at a time into a buffer on the stack (see ToWide).
constexpr size_t kPiece = 8192;

// True when every element is below 0x80; a branch-free loop the compiler
// vectorises.
template <typename Unit>
bool IsAscii(std::basic_string_view<Unit> text) {
  unsigned bits = 0;
  for (Unit c : text) bits |= static_cast<std::make_unsigned_t<Unit>>(c);
  return bits < 0x80;
}

// Writes the low byte of every unit of `wide` to `out`; true when every
// unit was below 0x80, so that the bytes are the text's form in every code
// page the service knows. Four units at a time, read as one word.
bool NarrowAscii(std::u16string_view wide, char* out) {
  const char16_t* in = wide.data();
  const size_t size = wide.size();
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen units at a time; the first block with a unit beyond ASCII ends
  // the pass. The last units of a text of sixteen or more go in one more
  // block that ends at the text's end, overlapping units already written
  // with equal bytes.
  const __m128i zero = _mm_setzero_si128();
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  auto block = [&](size_t at) {
    const auto* units = reinterpret_cast<const __m128i*>(in + at);
    const __m128i a = _mm_loadu_si128(units);
    const __m128i b = _mm_loadu_si128(units + 1);
    const __m128i beyond = _mm_and_si128(_mm_or_si128(a, b), high);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(beyond, zero)) != 0xFFFF) {
      return false;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                     _mm_packus_epi16(a, b));
    return true;
  };
  for (; i + 16 <= size; i += 16) {
    if (!block(i)) return false;
  }
  if (i < size && size >= 16) return block(size - 16);
#endif
  uint64_t bits = 0;
  for (; i + 4 <= size; i += 4) {
    uint64_t word;
    std::memcpy(&word, in + i, sizeof word);
    bits |= word;
    out[i] = static_cast<char>(word);
    out[i + 1] = static_cast<char>(word >> 16);
    out[i + 2] = static_cast<char>(word >> 32);
    out[i + 3] = static_cast<char>(word >> 48);
  }
  for (; i < size; ++i) {
    bits |= in[i];
    out[i] = static_cast<char>(in[i]);
  }
  return (bits & 0xFF80FF80FF80FF80u) == 0;
}

// The most bytes one UTF-16 unit takes under `codePage`: three in UTF-8
// (a pair of surrogates takes four for two units), two in code page 936.
size_t BytesPerUnit(int codePage) { return codePage == kCodePageUtf8 ? 3 : 2; }

}  // namespace

size_t ToWide(int codePage, std::string_view bytes, char16_t* output) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return 0;
  if (bytes.size() <= kShortText && IsAscii(bytes)) {
    for (size_t i = 0; i < bytes.size(); ++i) output[i] = bytes[i];
    return bytes.size();
  }
  // The buffer is large enough for the whole result, so one conversion
  // call does it, without a sizing call first.
  const int length = static_cast<int>(bytes.size());
  int written =
      MultiByteToWide(codePage, 0, bytes.data(), length, output, length);
  return written > 0 ? static_cast<size_t>(written) : 0;
}

std::u16string ToWide(int codePage, std::string_view bytes) {
  std::u16string wide;
  if (bytes.size() <= kPiece || bytes.size() > static_cast<size_t>(INT_MAX)) {
    wide.resize(bytes.size());
    wide.resize(ToWide(codePage, bytes, wide.data()));
    return wide;
  }
  // A long text is converted piece by piece through a small buffer that
  // stays in the cache, and appended: the result's storage is written once,
  // instead of being zero-filled first and then overwritten. A byte below
  // 0x40 is a character of its own in every code page the service knows
  // (no lead byte, no trail byte, no part of a UTF-8 sequence), so a piece
  // that ends after one converts exactly as it does inside the whole text.
  wide.reserve(bytes.size());
  AdviseLargeBlock(wide.data(), wide.capacity() * sizeof(char16_t));
  char16_t piece[kPiece];
  while (!bytes.empty()) {
    size_t take = bytes.size();
    if (take > kPiece) {
      take = kPiece;
      while (take > 0 && static_cast<unsigned char>(bytes[take - 1]) >= 0x40) {
        --take;
      }
      if (take == 0) {
        // No such byte in a whole piece: the rest in one call.
        const size_t done = wide.size();
        wide.resize(done + bytes.size());
        const size_t written = ToWide(codePage, bytes, wide.data() + done);
        if (written == 0) return std::u16string();
        wide.resize(done + written);
        return wide;
      }
    }
    const size_t written = ToWide(codePage, bytes.substr(0, take), piece);
    if (written == 0) return std::u16string();
    wide.append(piece, written);
    bytes.remove_prefix(take);
  }
  return wide;
}

void FromWide(int codePage, std::u16string_view wide, std::string& bytes) {
  bytes.clear();
  if (wide.empty()) return;
  if (wide.size() <= kShortText) {
    // Narrowed and checked in one pass on the stack; only an ASCII text is
    // then copied out, so that the result is allocated once either way.
    char narrow[kShortText];
    if (NarrowAscii(wide, narrow)) {
      bytes.assign(narrow, wide.size());
      return;
    }
  }
  const size_t room = wide.size() * BytesPerUnit(codePage);
  if (room > static_cast<size_t>(INT_MAX)) return;
  bytes.resize(room);
  int written =
      WideToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                      bytes.data(), static_cast<int>(room));
  bytes.resize(written > 0 ? static_cast<size_t>(written) : 0);
}

std::string FromWide(int codePage, std::u16string_view wide) {
  std::string bytes;
  FromWide(codePage, wide, bytes);
  return bytes;
}

}  // namespace velk::platform
