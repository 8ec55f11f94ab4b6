// Whole-string conversions over the code page service, for the platform's
// own callers (the toolkit, the shell, the automation layer, tools): one
// call each way instead of the sizing call and the conversion call every
// caller would otherwise write around the service.
//
// Code pages: 0 and 936 (code page 936) and 65001 (UTF-8), the ones the
// service knows. Ill-formed input converts as the service converts it
// (U+FFFD when decoding, "?" when encoding to 936). An empty input gives the
// empty result.
#ifndef VELK_PLATFORM_CODEPAGE_STRINGS_H_
#define VELK_PLATFORM_CODEPAGE_STRINGS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace velk::platform {

// The UTF-16 form of `bytes` under `codePage`.
std::u16string ToWide(int codePage, std::string_view bytes);
// The same into `output`, which must have room for bytes.size() units:
// every byte of these code pages gives at most one unit. Returns the number
// of units written. For callers with a string type of their own.
size_t ToWide(int codePage, std::string_view bytes, char16_t* output);

// The `codePage` form of the UTF-16 units `wide`.
std::string FromWide(int codePage, std::u16string_view wide);
// The same into `bytes`, reusing its storage (for callers that convert many
// short texts).
void FromWide(int codePage, std::u16string_view wide, std::string& bytes);

}  // namespace velk::platform

#endif  // VELK_PLATFORM_CODEPAGE_STRINGS_H_
