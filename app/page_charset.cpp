// The Content-Type charset follows the MIME type's parameter syntax; the
// <meta> scan follows the way HTML prescans the first bytes of a page,
// which skips comments and the attributes of other tags so that "<meta"
// inside them is not taken for an element.
#include "app/page_charset.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velk {
namespace {

constexpr size_t kPrescanBytes = 1024;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// True when `text` at `at` begins with `lowered`, letters in any case.
bool StartsWithAnyCase(std::string_view text, size_t at,
                       std::string_view lowered) {
  if (text.size() - at < lowered.size()) return false;
  for (size_t i = 0; i < lowered.size(); ++i) {
    if (Lower(text[at + i]) != lowered[i]) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The charset parameter of a MIME type ("text/html; charset=gbk"), quoted
// or not; the first one counts.
std::optional<std::string_view> MimeCharset(std::string_view type) {
  size_t semicolon = type.find(';');
  while (semicolon != std::string_view::npos) {
    std::string_view rest = type.substr(semicolon + 1);
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    size_t equals = rest.find_first_of("=;");
    if (equals != std::string_view::npos && rest[equals] == '=' &&
        StartsWithAnyCase(rest, 0, "charset") && equals == 7) {
      std::string_view value = rest.substr(equals + 1);
      if (!value.empty() && value.front() == '"') {
        value.remove_prefix(1);
        return value.substr(0, value.find('"'));
      }
      return TrimBlanks(value.substr(0, value.find(';')));
    }
    semicolon = type.find(';', semicolon + 1);
  }
  return std::nullopt;
}

// The value of the last Content-Type line of a header block.
std::optional<std::string_view> ContentType(std::string_view headers) {
  std::optional<std::string_view> found;
  while (!headers.empty()) {
    size_t end = headers.find("\r\n");
    std::string_view line = headers.substr(0, end);
    headers.remove_prefix(end == std::string_view::npos ? headers.size()
                                                        : end + 2);
    if (!StartsWithAnyCase(line, 0, "content-type")) continue;
    std::string_view rest = line.substr(12);
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    if (rest.empty() || rest.front() != ':') continue;
    found = rest.substr(1);
  }
  return found;
}

// The charset named in a <meta> element's content attribute: "charset",
// blanks, "=", blanks, then a quoted value or one up to a blank or ";".
std::optional<std::string_view> MetaContentCharset(std::string_view content) {
  size_t at = 0;
  for (;;) {
    size_t found = std::string_view::npos;
    for (size_t i = at; i + 7 <= content.size(); ++i) {
      if (StartsWithAnyCase(content, i, "charset")) {
        found = i;
        break;
      }
    }
    if (found == std::string_view::npos) return std::nullopt;
    at = found + 7;
    while (at < content.size() && IsBlank(content[at])) ++at;
    if (at == content.size()) return std::nullopt;
    if (content[at] != '=') continue;
    ++at;
    while (at < content.size() && IsBlank(content[at])) ++at;
    if (at == content.size()) return std::nullopt;
    char quote = content[at];
    if (quote == '"' || quote == '\'') {
      size_t close = content.find(quote, at + 1);
      if (close == std::string_view::npos) return std::nullopt;
      return content.substr(at + 1, close - at - 1);
    }
    size_t end = at;
    while (end < content.size() && !IsBlank(content[end]) &&
           content[end] != ';') {
      ++end;
    }
    return content.substr(at, end - at);
  }
}

struct Attribute {
  std::string name;  // lower case
  std::string value;
};

// Reads the next attribute of a tag from `at`, as HTML's prescan does:
// names lower-cased, values quoted or not. Nothing at the tag's ">" or at
// the end of the bytes (`ended` then tells which).
std::optional<Attribute> NextAttribute(std::string_view bytes, size_t& at,
                                       bool& ended) {
  while (at < bytes.size() && (IsBlank(bytes[at]) || bytes[at] == '/')) ++at;
  if (at == bytes.size()) {
    ended = true;
    return std::nullopt;
  }
  if (bytes[at] == '>') return std::nullopt;
  Attribute attribute;
  // The name: up to "=", a blank, "/" or ">"; an "=" in first place belongs
  // to it.
  for (;; ++at) {
    if (at == bytes.size()) {
      ended = true;
      return std::nullopt;
    }
    char c = bytes[at];
    if (c == '=' && !attribute.name.empty()) break;
    if (IsBlank(c)) {
      while (at < bytes.size() && IsBlank(bytes[at])) ++at;
      if (at == bytes.size() || bytes[at] != '=') return attribute;
      break;
    }
    if (c == '/' || c == '>') return attribute;
    attribute.name.push_back(Lower(c));
  }
  ++at;  // the "="
  while (at < bytes.size() && IsBlank(bytes[at])) ++at;
  if (at == bytes.size()) {
    ended = true;
    return std::nullopt;
  }
  char quote = bytes[at];
  if (quote == '"' || quote == '\'') {
    for (++at; at < bytes.size(); ++at) {
      if (bytes[at] == quote) {
        ++at;
        return attribute;
      }
      attribute.value.push_back(Lower(bytes[at]));
    }
    ended = true;
    return std::nullopt;
  }
  if (quote == '>') return attribute;
  for (; at < bytes.size(); ++at) {
    if (IsBlank(bytes[at]) || bytes[at] == '>') return attribute;
    attribute.value.push_back(Lower(bytes[at]));
  }
  ended = true;
  return std::nullopt;
}

// A page whose bytes hold a readable <meta> cannot be UTF-16, whatever it
// says; such a label is read as UTF-8.
PageCharset CharsetOfMetaLabel(std::string_view label) {
  std::string lowered;
  for (char c : TrimBlanks(label)) lowered.push_back(Lower(c));
  for (const char* utf16 :
       {"utf-16", "utf-16le", "utf-16be", "unicode", "csunicode",
        "iso-10646-ucs-2", "ucs-2", "unicodefffe", "unicodefeff"}) {
    if (lowered == utf16) return PageCharset::kUtf8;
  }
  return CharsetOfLabel(lowered);
}

// The charset a <meta> element declares, its attributes read from `at`;
// kNone when it declares none the program reads.
PageCharset MetaCharset(std::string_view bytes, size_t& at, bool& ended) {
  std::set<std::string> seen;
  bool gotPragma = false;
  std::optional<bool> needPragma;
  PageCharset charset = PageCharset::kNone;
  while (std::optional<Attribute> attribute = NextAttribute(bytes, at, ended)) {
    if (!seen.insert(attribute->name).second) continue;
    if (attribute->name == "http-equiv") {
      gotPragma = attribute->value == "content-type";
    } else if (attribute->name == "content" && !needPragma.has_value()) {
      if (std::optional<std::string_view> label =
              MetaContentCharset(attribute->value)) {
        charset = CharsetOfMetaLabel(*label);
        needPragma = true;
      }
    } else if (attribute->name == "charset") {
      charset = CharsetOfMetaLabel(attribute->value);
      needPragma = false;
    }
  }
  if (ended || !needPragma.has_value() || (*needPragma && !gotPragma)) {
    return PageCharset::kNone;
  }
  return charset;
}

PageCharset PrescanCharset(std::string_view bytes) {
  size_t at = 0;
  bool ended = false;
  while (at < bytes.size() && !ended) {
    if (bytes.compare(at, 4, "<!--") == 0) {
      // A comment ends at the first "-->", which may share its dashes
      // with the opening "<!--".
      size_t close = bytes.find("-->", at + 2);
      if (close == std::string_view::npos) break;
      at = close + 3;
    } else if (StartsWithAnyCase(bytes, at, "<meta") && at + 5 < bytes.size() &&
               (IsBlank(bytes[at + 5]) || bytes[at + 5] == '/')) {
      at += 5;
      PageCharset charset = MetaCharset(bytes, at, ended);
      if (charset != PageCharset::kNone) return charset;
    } else if (bytes[at] == '<' && at + 1 < bytes.size() &&
               (IsLetter(bytes[at + 1]) ||
                (bytes[at + 1] == '/' && at + 2 < bytes.size() &&
                 IsLetter(bytes[at + 2])))) {
      // Another tag: its name, then its attributes, so that a "<meta"
      // inside an attribute value is never taken for an element.
      while (at < bytes.size() && !IsBlank(bytes[at]) && bytes[at] != '>') ++at;
      while (NextAttribute(bytes, at, ended)) {
      }
    } else if (bytes.compare(at, 2, "<!") == 0 ||
               bytes.compare(at, 2, "</") == 0 ||
               bytes.compare(at, 2, "<?") == 0) {
      size_t close = bytes.find('>', at + 2);
      if (close == std::string_view::npos) break;
      at = close + 1;
    } else {
      ++at;
    }
  }
  return PageCharset::kNone;
}

}  // namespace

PageCharset CharsetOfLabel(std::string_view label) {
  std::string lowered;
  for (char c : TrimBlanks(label)) lowered.push_back(Lower(c));
  static const std::set<std::string, std::less<>> kUtf8 = {
      "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8",
      "x-unicode20utf8",
  };
  static const std::set<std::string, std::less<>> kGbk = {
      "chinese",    "csgb2312", "csiso58gb231280", "gb2312",      "gb_2312",
      "gb_2312-80", "gbk",      "iso-ir-58",       "x-gbk",       "gb18030",
      "936",        "cp936",    "ms936",           "windows-936",
  };
  if (kUtf8.count(lowered) != 0) return PageCharset::kUtf8;
  if (kGbk.count(lowered) != 0) return PageCharset::kGbk;
  return PageCharset::kNone;
}

PageCharset DeclaredPageCharset(const Text& rawHeaders, const Bytes& body) {
  if (std::optional<std::string_view> type = ContentType(rawHeaders.view())) {
    if (std::optional<std::string_view> label = MimeCharset(*type)) {
      PageCharset charset = CharsetOfLabel(*label);
      if (charset != PageCharset::kNone) return charset;
    }
  }
  return PrescanCharset(body.view().substr(0, kPrescanBytes));
}

}  // namespace velk
