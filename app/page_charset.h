// What a page says about its own encoding, read as a browser reads it: the
// charset of the response's Content-Type line, or else of a <meta> element
// near the top of the page.
#ifndef VELK_APP_PAGE_CHARSET_H_
#define VELK_APP_PAGE_CHARSET_H_

#include "text/text.h"

namespace velk {

enum class PageCharset {
  kNone,  // nothing declared, or a charset the program cannot read
  kUtf8,  // UTF-8 (or, in a <meta>, UTF-16, which a page in bytes cannot be)
  kGbk,   // code page 936 or a charset it reads: GBK, GB2312, GB18030
};

// The charset a label names, case and surrounding blanks ignored: "utf-8"
// and its aliases, "gbk", "gb2312", "gb18030", "936" and their aliases.
// kNone for every other label.
PageCharset CharsetOfLabel(std::string_view label);

// The charset the page declares: the last Content-Type line of `rawHeaders`
// when its charset parameter names one the program reads; otherwise the
// first <meta charset> or <meta http-equiv="Content-Type" content="...">
// among the first 1,024 bytes of `body` that does, attribute names and
// values read case-insensitively and comments skipped. kNone when neither
// declares one.
PageCharset DeclaredPageCharset(const Text& rawHeaders, const Bytes& body);

}  // namespace velk

#endif  // VELK_APP_PAGE_CHARSET_H_
