#include "text/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

namespace velk {
namespace {

constexpr unsigned char kSpace = 0x20;
constexpr unsigned char kFullWidthLead = 0xA1;  // 0xA1 0xA1 is the full-width
                                                // space
bool IsLead(unsigned char c) { return c >= 0x80; }

// The character walk of every character-aware routine, as one rule: the
// number of bytes of the character that begins at 0-based `offset`. A byte
// below 0x80 is a character of its own (1); a lead byte takes the byte
// after it (2), unless it is the text's last byte: then it is a truncated
// character (0), which ends the walk, and each routine says what becomes of
// that byte. REQUIRES: 0 <= offset < length.
int CharacterLength(const unsigned char* text, int length, int offset) {
  if (!IsLead(text[offset])) return 1;
  return offset + 1 < length ? 2 : 0;
}

// The 0-based offset where a region given by a 1-based `start` begins or
// ends: start - 1, in a wider type so that no int start overflows (the
// difference is exact, as position arithmetic asks).
int64_t OffsetBefore(int start) { return int64_t{start} - 1; }

// The 0-based offset where a forward search from `start` begins: start - 1,
// at least 0; 0 without a start. May lie at or past the end (an empty
// region).
int64_t SearchOffset(std::optional<int> start) {
  return start ? std::max<int64_t>(OffsetBefore(*start), 0) : 0;
}

unsigned char FoldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

const unsigned char* Data(const Text& text) {
  return reinterpret_cast<const unsigned char*>(text.c_str());
}

// Whether `sought` equals the bytes of `text` at `offset`. REQUIRES: the
// bytes are there.
bool MatchAt(const unsigned char* text, int offset, const unsigned char* sought,
             int soughtLength, bool ignoreCase) {
  const unsigned char* p = text + offset;
  if (!ignoreCase) return std::memcmp(p, sought, soughtLength) == 0;
  for (int i = 0; i < soughtLength; ++i) {
    if (FoldAscii(p[i]) != FoldAscii(sought[i])) return false;
  }
  return true;
}

// Whether 0-based `offset` starts a character when the walk started at
// `known`, a character start at or before it. The byte after any byte below
// 0x80 starts a character (that byte was either a character of its own or
// the second byte of one), so only the run of lead-range bytes directly
// before `offset` decides: they pair up from the start of the run.
bool StartsCharacter(const unsigned char* text, int known, int offset) {
  int p = offset;
  while (p > known && IsLead(text[p - 1])) --p;
  return (offset - p) % 2 == 0;
}

// Next offset >= `from` where the bytes of `sought` occur exactly, or -1.
// Ignores character boundaries.
int NextExactCandidate(const unsigned char* text, int length, int from,
                       const unsigned char* sought, int soughtLength) {
  if (length - from < soughtLength) return -1;
  const void* hit = memmem(text + from, static_cast<size_t>(length - from),
                           sought, static_cast<size_t>(soughtLength));
  return hit == nullptr
             ? -1
             : static_cast<int>(static_cast<const unsigned char*>(hit) - text);
}

// One character as a number: a one-byte character is its byte, a two-byte
// character 0x10000 | first << 8 | second. With `ignoreCase` ASCII capitals
// fold, in either byte, as the byte-wise comparison folds them.
uint32_t CharacterCode(unsigned char first, unsigned char second, int bytes,
                       bool ignoreCase) {
  if (ignoreCase) {
    first = FoldAscii(first);
    second = FoldAscii(second);
  }
  if (bytes != 2) return first;
  return 0x10000u | uint32_t{first} << 8 | second;
}

// The first match at a character start of the walk that begins at `from`
// (a character start), as a 0-based offset, or -1; in time linear in the
// text and the sought text, whatever their bytes (Knuth-Morris-Pratt over
// characters).
//
// Both texts are cut into characters by the same rule, so a match at a
// character start is a run of whole characters of the text equal to the
// characters of the sought text, except that a lead byte ending the sought
// text matches the first byte of a character.
int WalkFind(const unsigned char* text, int length, int from,
             const unsigned char* sought, int soughtLength, bool ignoreCase) {
  std::vector<uint32_t> chars;  // the sought text's characters
  int lastAt = 0;               // byte offset of its last character
  bool endsInLead = false;      // a lead byte with nothing after it
  for (int i = 0; i < soughtLength;) {
    const int bytes = CharacterLength(sought, soughtLength, i);
    lastAt = i;
    if (bytes == 0) {
      endsInLead = true;
      chars.push_back(sought[i]);
      break;
    }
    chars.push_back(CharacterCode(sought[i], bytes == 2 ? sought[i + 1] : 0,
                                  bytes, ignoreCase));
    i += bytes;
  }
  const int count = static_cast<int>(chars.size());
  // border[q]: the length of the longest proper prefix of the first q
  // characters that is also their suffix.
  std::vector<int> border(static_cast<size_t>(count), 0);
  for (int q = 1, b = 0; q + 1 < count; ++q) {
    while (b > 0 && chars[q] != chars[b]) b = border[b];
    if (chars[q] == chars[b]) ++b;
    border[q + 1] = b;
  }

  // The first byte of the first character, to skip quickly over the
  // characters that cannot begin a match.
  const unsigned char first =
      chars[0] > 0xFFFF ? (chars[0] >> 8) & 0xFF : chars[0] & 0xFF;
  int matched = 0;
  for (int i = from; i < length;) {
    // Between partial matches, characters that cannot begin one are
    // passed over on their first byte.
    while (matched == 0 &&
           (ignoreCase ? FoldAscii(text[i]) : text[i]) != first) {
      const int bytes = CharacterLength(text, length, i);
      if (bytes == 0 || i + bytes >= length) return -1;
      i += bytes;
    }
    const int bytes = CharacterLength(text, length, i);
    const uint32_t c =
        CharacterCode(text[i], bytes == 2 ? text[i + 1] : 0, bytes, ignoreCase);
    for (;;) {
      const bool equal = (endsInLead && matched == count - 1)
                             ? text[i] == chars[matched]
                             : c == chars[matched];
      if (equal) {
        ++matched;
        break;
      }
      if (matched == 0) break;
      matched = border[matched];
    }
    if (matched == count) return i - lastAt;
    if (bytes == 0) break;  // truncated final character
    i += bytes;
  }
  return -1;
}

// 1-based position of a 0-based offset from a search, -1 staying -1.
int Found(int offset) { return offset < 0 ? -1 : offset + 1; }

bool IsBlankAt(const unsigned char* text, int length, int offset) {
  if (text[offset] == kSpace) return true;
  return text[offset] == kFullWidthLead && offset + 1 < length &&
         text[offset + 1] == kFullWidthLead;
}

void PrintEscaped(std::ostream& out, std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out << ch;
    } else {
      out << "\\x" << kHex[c >> 4] << kHex[c & 0xF];
    }
  }
}

}  // namespace

Text::Text(const char* s) : bytes_(s == nullptr ? "" : s) {}

Text::Text(std::string_view s) : bytes_(s.substr(0, s.find('\0'))) {}

Text::Text(std::string&& s) : bytes_(std::move(s)) {
  const size_t nul = bytes_.find('\0');
  if (nul != std::string::npos) bytes_.resize(nul);
}

Text::Text(std::shared_ptr<const std::string> shared) {
  if (shared == nullptr) return;
  if (shared->find('\0') == std::string::npos) {
    shared_ = std::move(shared);
  } else {
    bytes_ = std::string_view(*shared).substr(0, shared->find('\0'));
  }
}

std::ostream& operator<<(std::ostream& out, const Text& text) {
  out << '\'';
  PrintEscaped(out, text.view());
  return out << '\'';
}

std::ostream& operator<<(std::ostream& out, const Bytes& bytes) {
  out << "Bytes[" << bytes.length() << "]'";
  PrintEscaped(out, bytes.view());
  return out << '\'';
}

std::ostream& operator<<(std::ostream& out, const TextArray& array) {
  out << '{';
  for (int i = 1; i <= array.count(); ++i) {
    if (i > 1) out << ", ";
    out << array[i];
  }
  return out << '}';
}

int TextLength(const Text& text) { return text.length(); }

int BytesLength(const Bytes& bytes) { return bytes.length(); }

Text TextLeft(const Text& text, int n) {
  if (n <= 0) return Text();
  return Text(text.view().substr(0, static_cast<size_t>(n)));
}

Text TextRight(const Text& text, int n) {
  if (n <= 0) return Text();
  if (n >= text.length()) return text;
  return Text(text.view().substr(static_cast<size_t>(text.length() - n)));
}

Text TextMid(const Text& text, int start, int n) {
  if (start < 1 || start > text.length() || n <= 0) return Text();
  return Text(text.view().substr(static_cast<size_t>(start - 1),
                                 static_cast<size_t>(n)));
}

Text CharFromCode(int code) {
  if (code == 0) return Text();
  const char byte = static_cast<char>(code & 0xFF);
  return Text(std::string_view(&byte, 1));
}

int FindText(const Text& text, const Text& sought, std::optional<int> start,
             bool ignoreCase) {
  const int length = text.length();
  const int64_t region = SearchOffset(start);
  if (region >= length) return -1;
  const int from = static_cast<int>(region);
  const int soughtLength = sought.length();
  if (soughtLength == 0) return 1;

  const unsigned char* p = Data(text);
  const unsigned char* s = Data(sought);
  if (ignoreCase)
    return Found(WalkFind(p, length, from, s, soughtLength, true));

  // Candidates come from a fast byte search; each one is then checked to
  // start a character of the walk that begins at `from`. `known` is always
  // a character start, and moves forward, so the checks together read each
  // byte at most once. A candidate at a second byte has cost the byte
  // search a comparison of the whole sought text and a call, so a text
  // where the sought bytes recur at second bytes throughout would cost
  // length times sought length: once the rejected candidates have cost a
  // quarter of reading the region, the walk (linear whatever the bytes)
  // takes over from `known`. Normal text rarely rejects a candidate.
  int64_t budget = (length - from) / 4;
  int known = from;
  int candidate = from;
  while ((candidate =
              NextExactCandidate(p, length, candidate, s, soughtLength)) >= 0) {
    if (StartsCharacter(p, known, candidate)) return candidate + 1;
    // `candidate` is the second byte of a character, so the next byte
    // starts one.
    known = candidate + 1;
    candidate = known;
    // The comparison, and the call's set-up counted as 64 bytes.
    budget -= soughtLength + 64;
    if (budget < 0) {
      return Found(WalkFind(p, length, known, s, soughtLength, false));
    }
  }
  return -1;
}

int FindTextReverse(const Text& text, const Text& sought,
                    std::optional<int> start, bool ignoreCase) {
  const int length = text.length();
  const int64_t region =
      start ? std::min<int64_t>(OffsetBefore(*start), length) : length;
  if (region <= 0) return -1;
  const int end = static_cast<int>(region);
  const int soughtLength = sought.length();
  if (soughtLength == 0) return 1;

  const unsigned char* p = Data(text);
  const unsigned char* s = Data(sought);
  int found = -1;
  for (int i = 0; i + soughtLength <= end;) {
    if (MatchAt(p, i, s, soughtLength, ignoreCase)) found = i + 1;
    const int bytes = CharacterLength(p, length, i);
    if (bytes == 0) break;  // truncated final character: the walk ends
    i += bytes;
  }
  return found;
}

int FindBytes(const Bytes& bytes, const Bytes& sought,
              std::optional<int> start) {
  const int length = bytes.length();
  const int soughtLength = sought.length();
  if (soughtLength == 0) return -1;
  const int64_t region = SearchOffset(start);
  if (region >= length) return -1;
  const int from = static_cast<int>(region);
  if (length - from < soughtLength) return -1;
  const void* hit =
      memmem(bytes.data() + from, static_cast<size_t>(length - from),
             sought.data(), static_cast<size_t>(soughtLength));
  if (hit == nullptr) return -1;
  return static_cast<int>(static_cast<const unsigned char*>(hit) -
                          bytes.data()) +
         1;
}

Text ToLower(const Text& text) {
  std::string out(text.view());
  const unsigned char* p = Data(text);
  const int length = text.length();
  for (int i = 0; i < length;) {
    const int bytes = CharacterLength(p, length, i);
    if (bytes == 0) break;  // truncated final character: it stays
    // Both bytes of a two-byte character stay as they are.
    if (bytes == 1)
      out[static_cast<size_t>(i)] = static_cast<char>(FoldAscii(p[i]));
    i += bytes;
  }
  return Text(out);
}

int ToInteger(const Text& text) {
  // Full-width digits, signs and letters become ASCII first.
  std::string ascii;
  ascii.reserve(static_cast<size_t>(text.length()));
  const unsigned char* p = Data(text);
  const int length = text.length();
  for (int i = 0; i < length;) {
    const int bytes = CharacterLength(p, length, i);
    if (bytes == 0) break;  // truncated final character: dropped
    const unsigned char c = p[i];
    if (bytes == 1) {
      ascii.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    const unsigned char d = p[i + 1];
    if (c == 0xA3 && d >= 0xA1 && d <= 0xFE) {
      ascii.push_back(static_cast<char>(d - 0x80));
    } else if (c == 0xA1 && d == 0xA1) {
      ascii.push_back(' ');
    } else if (c == 0xA1 && d == 0xAB) {
      ascii.push_back('~');
    } else if (c == 0xA1 && (d == 0xEE || d == 0xEF)) {
      ascii.push_back('*');
    } else {
      ascii.push_back(static_cast<char>(c));
      ascii.push_back(static_cast<char>(d));
    }
    i += 2;
  }

  size_t i = 0;
  while (i < ascii.size() && std::strchr(" \t\n\v\f\r", ascii[i]) != nullptr &&
         ascii[i] != '\0') {
    ++i;
  }
  bool negative = false;
  if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-')) {
    negative = ascii[i] == '-';
    ++i;
  }
  // Digits accumulate modulo 2^32, as 32-bit arithmetic wraps.
  uint32_t value = 0;
  for (; i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9'; ++i) {
    value = value * 10u + static_cast<uint32_t>(ascii[i] - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

Text TrimBoth(const Text& text) {
  const unsigned char* p = Data(text);
  const int length = text.length();
  int begin = 0;
  while (begin < length && IsBlankAt(p, length, begin)) {
    begin += p[begin] == kSpace ? 1 : 2;
  }
  // Walk the rest by characters; `end` follows the last non-blank one.
  int end = begin;
  for (int i = begin; i < length;) {
    const int bytes = CharacterLength(p, length, i);
    if (bytes == 0) {
      // Truncated final character: only that byte goes, and no blank
      // before it.
      end = i;
      break;
    }
    const bool blank = IsBlankAt(p, length, i);
    i += bytes;
    if (!blank) end = i;
  }
  return Text(text.view().substr(static_cast<size_t>(begin),
                                 static_cast<size_t>(end - begin)));
}

Text RemoveAllSpaces(const Text& text) {
  const unsigned char* p = Data(text);
  const int length = text.length();
  std::string out;
  out.reserve(static_cast<size_t>(length));
  for (int i = 0; i < length;) {
    const int bytes = CharacterLength(p, length, i);
    if (bytes == 0) break;  // truncated final character: dropped
    if (!IsBlankAt(p, length, i)) {
      out.append(text.c_str() + i, static_cast<size_t>(bytes));
    }
    i += bytes;
  }
  return Text(out);
}

Text ReplaceText(const Text& text, const Text& sought,
                 std::optional<Text> replacement, std::optional<int> start,
                 std::optional<int> count, bool caseSensitive) {
  const int length = text.length();
  const int soughtLength = sought.length();
  const int64_t region = SearchOffset(start);
  if (length == 0 || soughtLength == 0 || region >= length ||
      (count && *count == 0)) {
    return text;
  }
  const int from = static_cast<int>(region);
  const std::string_view with =
      replacement ? replacement->view() : std::string_view();
  int remaining = (count && *count > 0) ? *count : -1;

  const unsigned char* p = Data(text);
  const unsigned char* s = Data(sought);
  std::string out(text.view().substr(0, static_cast<size_t>(from)));
  out.reserve(static_cast<size_t>(length));
  int i = from;
  while (i < length) {
    if (length - i < soughtLength) {
      out.append(text.c_str() + i, static_cast<size_t>(length - i));
      break;
    }
    if (MatchAt(p, i, s, soughtLength, !caseSensitive)) {
      out.append(with);
      i += soughtLength;
      if (remaining > 0 && --remaining == 0) {
        out.append(text.c_str() + i, static_cast<size_t>(length - i));
        break;
      }
      continue;
    }
    const int bytes = CharacterLength(p, length, i);
    if (bytes == 0) break;  // truncated final character: dropped
    out.append(text.c_str() + i, static_cast<size_t>(bytes));
    i += bytes;
  }
  return Text(out);
}

TextArray SplitText(const Text& text, std::optional<Text> delimiter,
                    std::optional<int> limit) {
  TextArray members;
  const int maxMembers = limit ? std::max(*limit, 0) : -1;
  if (text.empty() || maxMembers == 0) return members;
  const Text delim = delimiter ? *delimiter : Text(",");
  if (delim.empty()) {
    members.Append(text);
    return members;
  }

  const unsigned char* p = Data(text);
  const unsigned char* d = Data(delim);
  const int length = text.length();
  const int delimLength = delim.length();
  int begin = 0;
  int i = 0;
  while (i < length && length - i >= delimLength) {
    if (MatchAt(p, i, d, delimLength, false)) {
      members.Append(Text(text.view().substr(static_cast<size_t>(begin),
                                             static_cast<size_t>(i - begin))));
      i += delimLength;
      begin = i;
      if (members.count() == maxMembers) return members;
      continue;
    }
    const int bytes = CharacterLength(p, length, i);
    // Truncated final character: the walk ends, and the byte stays in the
    // last member.
    if (bytes == 0) break;
    i += bytes;
  }
  if (length > begin) {
    members.Append(Text(text.view().substr(static_cast<size_t>(begin))));
  }
  return members;
}

Bytes TextToBytes(const Text& text) { return Bytes(text.view()); }

Text BytesToText(const Bytes& bytes) { return Text(bytes.view()); }

Text BytesToText(Bytes&& bytes) { return Text(bytes.TakeData()); }

Text NumberToText(int number) { return Text(std::to_string(number)); }

Text BlankText(int n) {
  if (n <= 0) return Text();
  return Text(std::string(static_cast<size_t>(n), ' '));
}

Bytes BlankBytes(int n) {
  if (n <= 0) return Bytes();
  return Bytes(std::string(static_cast<size_t>(n), '\0'));
}

Bytes BytesLeft(const Bytes& bytes, int n) {
  if (n <= 0) return Bytes();
  return Bytes(bytes.view().substr(0, static_cast<size_t>(n)));
}

int CompareText(const Text& a, const Text& b) {
  return std::strcmp(a.c_str(), b.c_str());
}

int CompareBytes(const Bytes& a, const Bytes& b) { return a == b ? 0 : 1; }

int MemberCount(const TextArray& array) { return array.count(); }

void AppendMember(TextArray& array, const Text& text) { array.Append(text); }

Text ConcatTextList(std::initializer_list<Text> parts) {
  size_t total = 0;
  for (const Text& part : parts) total += part.str().size();
  std::string out;
  out.reserve(total);
  for (const Text& part : parts) out += part.str();
  return Text(out);
}

Bytes ConcatBytesList(std::initializer_list<Bytes> parts) {
  std::string out;
  for (const Bytes& part : parts) out += part.str();
  return Bytes(std::move(out));
}

}  // namespace velk
