#include "platform/codepage/strings.h"

#include <climits>
#include <type_traits>

#include "platform/codepage/codepage.h"

namespace velk::platform {
namespace {

// ASCII is itself in code page 936, in UTF-8 and in UTF-16; short ASCII
// texts, such as most group texts of a page, skip the service call.
constexpr size_t kShortText = 256;

// True when every element is below 0x80; a branch-free loop the compiler
// vectorises.
template <typename Unit>
bool IsAscii(std::basic_string_view<Unit> text) {
  unsigned bits = 0;
  for (Unit c : text) bits |= static_cast<std::make_unsigned_t<Unit>>(c);
  return bits < 0x80;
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
  std::u16string wide(bytes.size(), u'\0');
  wide.resize(ToWide(codePage, bytes, wide.data()));
  return wide;
}

void FromWide(int codePage, std::u16string_view wide, std::string& bytes) {
  bytes.clear();
  if (wide.empty()) return;
  if (wide.size() <= kShortText && IsAscii(wide)) {
    bytes.assign(wide.begin(), wide.end());
    return;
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
