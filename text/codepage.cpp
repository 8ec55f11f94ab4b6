// The five conversions between UTF-8, UTF-16 and code page 936. Each of the
// three building blocks makes a sizing call and a conversion call to the
// code page service and returns its buffer as the conversion left it; the
// two calls do not always agree on code page or input length, and those
// differences are kept on purpose (see TextToWide and Utf8BytesToGbk). The
// two entry points give the bytes that their two steps give, but convert
// straight from UTF-8 to 936 in one pass, since whole pages go through them.
#include "text/codepage.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/codepage/codepage.h"

namespace velk {
namespace {

using platform::kCodePageAnsi;
using platform::kCodePageGbk;
using platform::kCodePageUtf8;
using platform::kCompositeCheck;
using platform::kFailOnInvalid;

// UTF-16 in Bytes is little-endian, and the service reads and writes the
// units in place.
static_assert(std::endian::native == std::endian::little);

// The units of a Bytes value; null for the empty value, which holds none.
const char16_t* UnitsOf(const Bytes& wide) {
  return wide.empty() ? nullptr
                      : reinterpret_cast<const char16_t*>(wide.data());
}

char16_t* UnitsOf(Bytes& wide) {
  return wide.empty() ? nullptr
                      : reinterpret_cast<char16_t*>(wide.mutable_data());
}

// A zero-filled buffer of `units` UTF-16 units, as BlankBytes gives it. A
// count whose bytes would not fit a Bytes length is held to the most that
// does; callers pass the buffer's own unit count as the capacity.
Bytes WideBuffer(int units) {
  if (units <= 0) return Bytes();
  units = std::min(units, INT_MAX / 2);
  return Bytes(std::string(2 * static_cast<size_t>(units), '\0'));
}

// Offset of the first U+0000 among `count` units, or `count`. Four units
// at a time: the expression is non-zero exactly when some 16-bit lane of
// `word` is zero, and the unit-by-unit loop then finds which.
size_t FindTerminator(const char16_t* units, size_t count) {
  size_t at = 0;
  for (; at + 4 <= count; at += 4) {
    uint64_t word;
    std::memcpy(&word, units + at, sizeof word);
    if (((word - 0x0001000100010001u) & ~word & 0x8000800080008000u) != 0) {
      break;
    }
  }
  while (at < count && units[at] != u'\0') ++at;
  return at;
}

// Twice a count, as an int buffer size.
int Twice(int count) {
  return static_cast<int>(std::min<int64_t>(int64_t{2} * count, INT_MAX));
}

// UTF-16 for a call with input length -1, which reads up to the first
// U+0000 unit. Used in place when the value holds one; otherwise a copy with
// a terminator, so that the read ends at the end of the value.
class TerminatedUnits {
 public:
  explicit TerminatedUnits(const Bytes& wide) {
    const char16_t* units = UnitsOf(wide);
    if (units == nullptr) return;
    size_t count = static_cast<size_t>(wide.length()) / 2;
    if (FindTerminator(units, count) < count) {
      units_ = units;
    } else {
      copy_.assign(units, count);
      units_ = copy_.c_str();
    }
  }
  // Null for an empty value: the call then has no input and fails.
  const char16_t* get() const { return units_; }

 private:
  const char16_t* units_ = nullptr;
  std::u16string copy_;
};

// Where the direct conversions write before they copy the result out. Up
// to kKeptScratch bytes it is memory of this thread kept for all calls, so
// that the pages it needs are mapped and written once instead of fresh
// zero-filled ones each time; a larger conversion (a page of several
// megabytes) has memory of its own, given back on return, so that no copy
// of a large page stays behind it. Uninitialised on purpose: the conversion
// writes what is read back. One slice of a fetched body (see
// kConversionSlice) or a page of a megabyte fits; more would stay resident
// beside every page of the search for nothing.
constexpr size_t kKeptScratch = size_t{1} << 20;

class Scratch {
 public:
  explicit Scratch(size_t size) {
    if (size > kKeptScratch) {
      own_.reset(new char[size]);
      data_ = own_.get();
      return;
    }
    thread_local std::unique_ptr<char[]> kept(new char[kKeptScratch]);
    data_ = kept.get();
  }
  char* data() const { return data_; }

 private:
  std::unique_ptr<char[]> own_;
  char* data_ = nullptr;
};

// True when the service decodes `bytes` as UTF-8 without meeting an
// ill-formed sequence; the empty text holds none.
bool DecodesStrictly(std::string_view bytes) {
  if (bytes.empty()) return true;
  return platform::MultiByteToWide(kCodePageUtf8, kFailOnInvalid, bytes.data(),
                                   static_cast<int>(bytes.size()), nullptr,
                                   0) > 0;
}

// True when `tail` (a lead byte and at most two more) is the beginning of a
// well-formed sequence: some completion makes it whole. The byte after the
// lead has a narrower range after E0, ED, F0 and F4 (A0.., ..9F, 90..,
// ..8F); one of 80, 90 and A0 lies in each, and 80 fits every later place.
bool IsCutSequence(std::string_view tail) {
  for (char next : {'\x80', '\x90', '\xA0'}) {
    std::string whole(tail);
    whole.push_back(next);
    while (whole.size() <= 4) {
      if (DecodesStrictly(whole)) return true;
      whole.push_back('\x80');
    }
  }
  return false;
}

}  // namespace

Bytes Utf8BytesToWide(const Bytes& utf8) {
  int cb = BytesLength(utf8);
  const char* input = reinterpret_cast<const char*>(utf8.data());
  int n = platform::MultiByteToWide(kCodePageUtf8, 0, input, cb, nullptr, 0);
  Bytes buffer = WideBuffer(n);
  platform::MultiByteToWide(kCodePageUtf8, 0, input, cb, UnitsOf(buffer),
                            BytesLength(buffer) / 2);
  return buffer;
}

// The two steps, UTF-8 to UTF-16 (all n units) and UTF-16 to 936 (sized
// over all n units, converted as terminated data into m zero bytes), give the
// full encoding of the input, cut at the first U+0000 unit and zero-filled
// to its full length m. A U+0000 unit comes only from a NUL byte and is the
// only unit whose 936 form is a 0 byte, and it ends any composition, so the
// direct conversion of all the input, zeroed after its first 0 byte, is the
// same m bytes.
Bytes Utf8BytesToGbk(const Bytes& utf8) {
  const int length = BytesLength(utf8);
  if (length == 0) return Bytes();
  const char* input = reinterpret_cast<const char*>(utf8.data());
  Scratch scratch(static_cast<size_t>(length));
  char* output = scratch.data();
  const int m = platform::Utf8ToGbk(kCompositeCheck, input, length, -1, output);
  if (m <= 0) return Bytes();
  const auto size = static_cast<size_t>(m);
  if (std::memchr(input, 0, static_cast<size_t>(length)) != nullptr) {
    auto* nul = static_cast<char*>(std::memchr(output, 0, size));
    if (nul != nullptr) std::memset(nul, 0, size - (nul - output));
  }
  return Bytes(output, size);
}

Bytes TextToWide(const Text& text, std::optional<int> codePage) {
  int chosen = codePage.value_or(kCodePageUtf8);
  // The buffer is sized by the ANSI decoding, whatever page is chosen. When
  // the chosen decoding needs more units (UTF-8 of bytes that are not
  // UTF-8), it is cut after n units and carries no terminator.
  int n =
      platform::MultiByteToWide(kCodePageAnsi, 0, text.c_str(), -1, nullptr, 0);
  Bytes buffer = WideBuffer(n);
  platform::MultiByteToWide(chosen, 0, text.c_str(), -1, UnitsOf(buffer),
                            BytesLength(buffer) / 2);
  return buffer;
}

Text WideToText(const Bytes& wide, std::optional<int> codePage) {
  int chosen = codePage.value_or(kCodePageAnsi);
  TerminatedUnits terminated(wide);
  int cb = platform::WideToMultiByte(kCodePageAnsi, 0, terminated.get(), -1,
                                     nullptr, 0);
  // A blank-filled buffer of twice the ANSI size: what the encoding does not
  // overwrite stays blank, and the result ends at the NUL it writes.
  std::string buffer(static_cast<size_t>(Twice(cb)), ' ');
  platform::WideToMultiByte(chosen, 0, terminated.get(), -1,
                            buffer.empty() ? nullptr : buffer.data(),
                            static_cast<int>(buffer.size()));
  return Text(std::string_view(buffer));
}

// The two steps, TextToWide with UTF-8 and WideToText with 936, encode the
// units that decoding the text as UTF-8 writes into n units, n being the
// units of the text under the ANSI page with its terminator: all of them,
// or the whole characters that fit in n. WideToText's room is always enough
// for 936, and the text holds no NUL, so no unit is U+0000. The direct
// conversion with n as its unit limit gives the same bytes.
Text Utf8TextToGbk(const Text& utf8) {
  const int length = utf8.length();
  if (length == 0) return Text();
  // The terminator is counted as the -1 input length would; the length is
  // given so that the count needs no search for it.
  const int counted = length < INT_MAX ? length + 1 : -1;
  const int n = platform::MultiByteToWide(kCodePageAnsi, 0, utf8.c_str(),
                                          counted, nullptr, 0);
  if (n <= 0) return Text();
  Scratch scratch(static_cast<size_t>(length));
  char* output = scratch.data();
  const int m = platform::Utf8ToGbk(0, utf8.c_str(), length, n, output);
  return Text(std::string_view(output, static_cast<size_t>(std::max(m, 0))));
}

bool IsWellFormedUtf8(const Text& text, bool truncatedEndAllowed) {
  std::string_view bytes = text.view();
  if (DecodesStrictly(bytes)) return true;
  if (!truncatedEndAllowed) return false;
  // A cut sequence is a lead byte (0xC0 or above) and at most two
  // continuation bytes (0x80 to 0xBF) at the very end.
  for (size_t k = 1; k <= 3 && k <= bytes.size(); ++k) {
    auto byte = static_cast<unsigned char>(bytes[bytes.size() - k]);
    if (byte < 0x80) return false;
    if (byte >= 0xC0) {
      return IsCutSequence(bytes.substr(bytes.size() - k)) &&
             DecodesStrictly(bytes.substr(0, bytes.size() - k));
    }
  }
  return false;
}

}  // namespace velk
