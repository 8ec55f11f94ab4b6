// UTF-8 straight to code page 936 for the code page service: one pass over
// the input that gives the bytes of decoding to UTF-16 and encoding the
// units, without writing or reading the UTF-16 form. A page is mostly ASCII
// runs, which come out unchanged, and three-byte characters, which take one
// table lookup each.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/codepage/codecs.h"
#include "platform/codepage/gbk_tables.h"
#include "platform/codepage/utf8_decode.h"

namespace velk::platform::codecs {
namespace {

// The number of ASCII bytes at the start of `input`, at most `limit`. With
// `output` it also copies them there; the copy may write up to 15 bytes
// more (never beyond `limit`), which the caller overwrites or ignores.
inline size_t CopyAscii(const unsigned char* __restrict input, size_t limit,
                        unsigned char* __restrict output) {
  size_t at = 0;
#if defined(__SSE2__)
  while (limit - at >= 16) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + at), v);
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (high != 0) return at + static_cast<size_t>(std::countr_zero(high));
    at += 16;
  }
#endif
  while (at < limit && input[at] < 0x80) {
    output[at] = input[at];
    ++at;
  }
  return at;
}

// Writes one 936 form: one byte below 0x100, else lead and trail byte.
inline void PutForm(uint16_t form, unsigned char* __restrict output,
                    size_t& used) {
  if (form < 0x100) {
    output[used++] = static_cast<unsigned char>(form);
  } else {
    output[used] = static_cast<unsigned char>(form >> 8);
    output[used + 1] = static_cast<unsigned char>(form & 0xFF);
    used += 2;
  }
}

// Encodes units one at a time, each as EncodeGbk would. Without the
// composite check a unit goes out at once; with it, each character waits as
// the pending one until the next unit is known, exactly as in EncodeGbk's
// composing encoder (gbk_codec.cpp): a nonspacing mark that composes with
// it into a character 936 holds replaces it, anything else sends it out.
template <bool kCompose>
class Encoder {
 public:
  Encoder(const Tables& tables, unsigned char* output)
      : tables_(tables), isMark_(tables), output_(output) {}

  void Unit(char16_t unit) {
    const uint16_t form = tables_.encode[unit];
    if (!kCompose) {
      PutForm(form, output_, used_);
      return;
    }
    if (waiting_ && (form == kQuestionMark || !tables_.marksAreQuestionMarks) &&
        isMark_(unit)) {
      const int32_t composed = ComposePair(pendingUnit_, unit);
      if (composed >= 0 && composed <= 0xFFFF &&
          IsRoundTrip(tables_, static_cast<uint32_t>(composed))) {
        pendingUnit_ = static_cast<char16_t>(composed);
        pendingForm_ = tables_.encode[composed];
        return;
      }
    }
    if (waiting_) PutForm(pendingForm_, output_, used_);
    pendingForm_ = form;
    pendingUnit_ = unit;
    waiting_ = true;
  }

  // Copies up to `limit` ASCII bytes (each its own 936 form and never a
  // mark) and returns how many there were.
  size_t Ascii(const unsigned char* input, size_t limit) {
    if (!kCompose) {
      const size_t run = CopyAscii(input, limit, output_ + used_);
      used_ += run;
      return run;
    }
    if (waiting_) {
      PutForm(pendingForm_, output_, used_);
      waiting_ = false;
    }
    const size_t run = CopyAscii(input, limit, output_ + used_);
    if (run > 0) {
      // The last one waits for what follows: a mark may compose with it.
      used_ += run - 1;
      pendingUnit_ = input[run - 1];
      pendingForm_ = pendingUnit_;
      waiting_ = true;
    }
    return run;
  }

  size_t Finish() {
    if (kCompose && waiting_) PutForm(pendingForm_, output_, used_);
    waiting_ = false;
    return used_;
  }

 private:
  const Tables& tables_;
  const MarkTest isMark_;
  unsigned char* __restrict output_;
  size_t used_ = 0;
  bool waiting_ = false;
  uint16_t pendingForm_ = 0;
  char16_t pendingUnit_ = 0;
};

// The output never outgrows the input: an ASCII byte gives one byte, every
// other character at least two input bytes and at most two output bytes
// per unit, except four-byte ones (two units, two '?') and ill-formed
// bytes (one U+FFFD, one '?'); a composition takes in a mark of at least
// two bytes and writes no more than the base did. So the converter writes
// at most as many bytes as it has read, and CopyAscii's overrun stays
// inside the input's length.
template <bool kCompose>
size_t Convert(const Tables& tables, const unsigned char* __restrict input,
               size_t length, size_t maxUnits,
               unsigned char* __restrict output) {
  Encoder<kCompose> encoder(tables, output);
  size_t at = 0;
  size_t units = 0;
  while (at < length) {
    if (input[at] < 0x80) {
      const size_t limit = std::min(length - at, maxUnits - units);
      if (limit == 0) break;
      const size_t run = encoder.Ascii(input + at, limit);
      at += run;
      units += run;
      continue;
    }
    size_t next;
    const uint32_t codePoint = DecodeNonAscii(input, at, length, next);
    // As when decoding into a buffer of maxUnits units: the first
    // character that does not fit whole ends the decoding.
    if (codePoint < 0x10000) {
      if (units == maxUnits) break;
      encoder.Unit(static_cast<char16_t>(codePoint));
      ++units;
    } else {
      if (maxUnits - units < 2) break;
      const uint32_t offset = codePoint - 0x10000;
      encoder.Unit(static_cast<char16_t>(0xD800 + (offset >> 10)));
      encoder.Unit(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
      units += 2;
    }
    at = next;
  }
  return encoder.Finish();
}

}  // namespace

size_t ConvertUtf8ToGbk(const unsigned char* input, size_t length,
                        size_t maxUnits, unsigned char* output,
                        bool compositeCheck) {
  const Tables& tables = GetTables();
  return compositeCheck
             ? Convert<true>(tables, input, length, maxUnits, output)
             : Convert<false>(tables, input, length, maxUnits, output);
}

}  // namespace velk::platform::codecs
