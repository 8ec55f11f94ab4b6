#include "platform/regexp/matcher.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/memory/large_block.h"
#include "platform/regexp/backtracking.h"
#include "platform/regexp/dialect.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velk::platform::regexp {
namespace {

// Writes the UTF-8 form of `c` at `out`; returns the end.
char* PutUtf8(char* out, char32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The most bytes one unit takes in the mapped subject: a line terminator's
// LF, four-byte mark, LF.
constexpr size_t kMostBytesPerUnit = 6;

// Bytes of the mapped unit that starts with `lead`.
size_t MappedLength(unsigned char lead) {
  if (lead == '\n') return kMostBytesPerUnit;
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// A position in the mapped subject that lies on a unit boundary.
struct Cursor {
  size_t byte = 0;
  size_t unit = 0;
};

// The subject as the linear engine sees it (see dialect.h): every unit one
// UTF-8 character, line terminators as LF, mark, LF. Beside it, where every
// kCheckpointUnits-th unit starts, so that a unit's position and a byte's
// are found from the nearest checkpoint instead of by a walk from the
// start: a match that spans a page would otherwise walk the whole page
// again unit by unit.
class MappedSubject {
 public:
  static constexpr size_t kCheckpointUnits = 512;

  explicit MappedSubject(std::u16string_view subject) : units_(subject.size()) {
    // Room for three bytes a unit, as for a subject of Chinese text; what
    // is not written is never touched. Many line ends grow the block.
    capacity_ = subject.size() * 3 + 64;
    bytes_.reset(new char[capacity_]);
    AdviseLargeBlock(bytes_.get(), capacity_);
    checkpoints_.reserve(subject.size() / kCheckpointUnits + 1);
    const char16_t* in = subject.data();
    size_t written = 0;
    for (size_t chunk = 0; chunk < subject.size(); chunk += kCheckpointUnits) {
      checkpoints_.push_back(written);
      const size_t chunkEnd =
          std::min(subject.size(), chunk + kCheckpointUnits);
      Reserve(written, (chunkEnd - chunk) * kMostBytesPerUnit);
      char* out = bytes_.get() + written;
      size_t i = chunk;
#if defined(__SSE2__)
      // Eight units at a time while they are ASCII other than LF and CR,
      // as most of a page is; the first other unit goes one by one.
      const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
      const __m128i lf = _mm_set1_epi16(u'\n');
      const __m128i cr = _mm_set1_epi16(u'\r');
      const __m128i zero = _mm_setzero_si128();
      while (i + 8 <= chunkEnd) {
        const __m128i units =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, high), zero);
        const __m128i lineEnd = _mm_or_si128(_mm_cmpeq_epi16(units, lf),
                                             _mm_cmpeq_epi16(units, cr));
        const int plain = _mm_movemask_epi8(_mm_andnot_si128(lineEnd, ascii));
        // The block goes out whole; lanes after the first other unit are
        // written over by what follows (the chunk's room allows it).
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                         _mm_packus_epi16(units, units));
        if (plain == 0xFFFF) {
          out += 8;
          i += 8;
          continue;
        }
        // The ASCII lanes before the first other unit are written already.
        const int lanes = __builtin_ctz(~plain) / 2;
        out += lanes;
        i += lanes;
        out = PutUnit(out, in[i++]);
      }
#endif
      for (; i < chunkEnd; ++i) out = PutUnit(out, in[i]);
      written = static_cast<size_t>(out - bytes_.get());
    }
    size_ = written;
  }

  std::string_view view() const { return {bytes_.get(), size_}; }
  size_t size() const { return size_; }
  size_t units() const { return units_; }

  // Moves `cursor` forward to the first boundary at or after byte `target`.
  // Returns true when `target` itself is a boundary.
  bool Advance(Cursor& cursor, size_t target) const {
    // A target nearer than a checkpoint's distance (at least
    // kCheckpointUnits bytes) is reached faster by walking.
    if (target > cursor.byte + kCheckpointUnits) {
      // The last checkpoint at or before the target.
      const auto after =
          std::upper_bound(checkpoints_.begin(), checkpoints_.end(), target);
      JumpAhead(cursor, static_cast<size_t>(after - checkpoints_.begin()) - 1);
    }
    while (cursor.byte < target) Step(cursor);
    return cursor.byte == target;
  }

  // Moves `cursor` forward to the boundary before unit `unit` (at most the
  // subject's length).
  void AdvanceToUnit(Cursor& cursor, size_t unit) const {
    const size_t index = unit / kCheckpointUnits;
    if (index < checkpoints_.size()) JumpAhead(cursor, index);
    while (cursor.unit < unit) Step(cursor);
  }

 private:
  // Moves `cursor` to checkpoint `index` when that lies ahead of it.
  void JumpAhead(Cursor& cursor, size_t index) const {
    if (index * kCheckpointUnits > cursor.unit) {
      cursor.byte = checkpoints_[index];
      cursor.unit = index * kCheckpointUnits;
    }
  }

  // Moves `cursor` over one unit.
  void Step(Cursor& cursor) const {
    cursor.byte +=
        MappedLength(static_cast<unsigned char>(bytes_[cursor.byte]));
    ++cursor.unit;
  }

  // Makes room for `more` bytes after the first `written`.
  void Reserve(size_t written, size_t more) {
    if (written + more <= capacity_) return;
    const size_t capacity = std::max(capacity_ * 2, written + more);
    std::unique_ptr<char[]> bytes(new char[capacity]);
    AdviseLargeBlock(bytes.get(), capacity);
    std::memcpy(bytes.get(), bytes_.get(), written);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }

  static char* PutUnit(char* out, char16_t unit) {
    if (unit < 0x80 && unit != u'\n' && unit != u'\r') {
      *out++ = static_cast<char>(unit);
      return out;
    }
    const int terminator = TerminatorIndex(unit);
    if (terminator >= 0) {
      *out++ = '\n';
      out =
          PutUtf8(out, kTerminatorMarkBase + static_cast<char32_t>(terminator));
      *out++ = '\n';
      return out;
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      return PutUtf8(out, kSurrogateBase + (unit - 0xD800));
    }
    return PutUtf8(out, unit);
  }

  std::unique_ptr<char[]> bytes_;
  size_t capacity_ = 0;
  size_t size_ = 0;
  size_t units_ = 0;
  std::vector<size_t> checkpoints_;  // byte of unit i * kCheckpointUnits
};

// One search of the linear engine through a subject, from start positions
// that only move forward; the mapped subject is made once.
class LinearScan {
 public:
  LinearScan(const RE2& re, std::u16string_view subject)
      : re_(re),
        mapped_(subject),
        found_(static_cast<size_t>(re.NumberOfCapturingGroups()) + 1) {}

  // Finds the first match that starts at or after unit `startUnit` (not
  // before an earlier call's) and appends its spans; `nextUnit` is where
  // the next search starts (one unit on after an empty match). False when
  // there is none.
  bool Next(size_t startUnit, std::vector<int>& spans, size_t& nextUnit) {
    Cursor at;
    if (!Find(startUnit, static_cast<int>(found_.size()), at)) return false;
    const char* base = mapped_.view().data();
    const size_t start = static_cast<size_t>(found_[0].data() - base);
    const size_t end = start + found_[0].size();
    // Every offset of the match lies on a boundary in [start, end]; one
    // walk over the match converts them all.
    offsets_.clear();
    for (const re2::StringPiece& piece : found_) {
      if (piece.data() == nullptr) continue;
      const size_t a = static_cast<size_t>(piece.data() - base);
      offsets_.emplace_back(a, -1);
      offsets_.emplace_back(a + piece.size(), -1);
    }
    std::sort(offsets_.begin(), offsets_.end());
    Cursor walk = at;
    for (auto& [byte, unit] : offsets_) {
      mapped_.Advance(walk, byte);
      unit = static_cast<int>(walk.unit);
    }
    auto unitOf = [&](size_t byte) {
      return std::lower_bound(offsets_.begin(), offsets_.end(),
                              std::pair<size_t, int>(byte, -1))
          ->second;
    };
    for (const re2::StringPiece& piece : found_) {
      if (piece.data() == nullptr) {
        spans.push_back(-1);
        spans.push_back(-1);
        continue;
      }
      const size_t a = static_cast<size_t>(piece.data() - base);
      spans.push_back(unitOf(a));
      spans.push_back(unitOf(a + piece.size()));
    }
    const int endUnit = unitOf(end);
    nextUnit = static_cast<size_t>(endUnit) + (end == start ? 1 : 0);
    return true;
  }

  // Finds, like Next, the first match at or after `startUnit` but only its
  // span, in units [start, end): the library then needs no group work.
  bool NextSpan(size_t startUnit, size_t& start, size_t& end) {
    Cursor at;
    if (!Find(startUnit, 1, at)) return false;
    const size_t startByte =
        static_cast<size_t>(found_[0].data() - mapped_.view().data());
    Cursor walk = at;
    mapped_.Advance(walk, startByte + found_[0].size());
    start = at.unit;
    end = walk.unit;
    return true;
  }

 private:
  // Runs the library from `startUnit` (not before an earlier call's start)
  // with `n` submatches into found_; `at` is the match's start. False when
  // there is no match.
  bool Find(size_t startUnit, int n, Cursor& at) {
    if (startUnit > mapped_.units()) return false;
    mapped_.AdvanceToUnit(cursor_, startUnit);
    const re2::StringPiece text(mapped_.view().data(), mapped_.size());
    while (cursor_.byte <= mapped_.size()) {
      if (!re_.Match(text, cursor_.byte, mapped_.size(), RE2::UNANCHORED,
                     found_.data(), n)) {
        return false;
      }
      const size_t start =
          static_cast<size_t>(found_[0].data() - mapped_.view().data());
      at = cursor_;
      if (!mapped_.Advance(at, start)) {
        // Only an empty match can lie inside a line terminator's three
        // characters; it is no match of the subject, whose next boundary is
        // where the search goes on.
        cursor_ = at;
        continue;
      }
      cursor_ = at;
      return true;
    }
    return false;
  }

  const RE2& re_;
  const MappedSubject mapped_;
  std::vector<re2::StringPiece> found_;
  std::vector<std::pair<size_t, int>> offsets_;  // byte, unit
  Cursor cursor_;
};

class LinearEngine {
 public:
  explicit LinearEngine(const std::string& pattern) : re_(pattern, Options()) {}

  bool ok() const { return re_.ok(); }
  int GroupCount() const { return re_.NumberOfCapturingGroups(); }
  const RE2& re() const { return re_; }

 private:
  static RE2::Options Options() {
    RE2::Options options;
    options.set_log_errors(false);
    options.set_max_mem(64 << 20);
    return options;
  }

  RE2 re_;
};

// The two engines behind one Matcher: the backtracking engine first, the
// linear engine where it gives up.
//
// A long subject is searched in two halves at once. The second half's
// thread runs the backtracking engine from the middle unit; this thread
// runs it from the start, leaving out matches that start at or after the
// middle. Where the first half's search would go on, say at unit p, the
// two join: the leftmost match at or after p is the first of the second
// half's matches that starts at or after p, provided that the second
// half's own search passed through a unit at or before p on its way there
// (it found no match starting between that unit and this one). From there
// on both searches are the same search, so the second half's matches
// follow. Where a match of the second half's spans p, or where either half
// needed the linear engine, the second half's matches are dropped and this
// thread goes on alone from p: the matches are always those of one pass.
class HybridMatcher : public Matcher {
 public:
  HybridMatcher(const TranslatedPattern& pattern, EngineChoice choice,
                size_t halvesFromUnits)
      : linear_(pattern.linear),
        groupCount_(pattern.groupCount),
        halvesFromUnits_(halvesFromUnits) {
    if (choice == EngineChoice::kHybrid && pattern.backtrackingSafe) {
      backtracking_ =
          BacktrackingEngine::Compile(pattern.backtracking, pattern.prefix);
    }
  }

  bool ok() const {
    return linear_.ok() && linear_.GroupCount() == groupCount_;
  }

  int GroupCount() const override { return groupCount_; }

  void Execute(std::u16string_view subject, bool global,
               std::vector<int>& spans) const override {
    fallbacks_ = 0;
    fromSecondHalf_ = 0;
    size_t position = 0;
    if (global && backtracking_ != nullptr && halvesFromUnits_ > 0 &&
        subject.size() >= halvesFromUnits_ &&
        std::thread::hardware_concurrency() > 1 &&
        SearchInHalves(subject, spans, position)) {
      return;
    }
    ExecuteFrom(subject, position, global, spans);
  }

  int fallbacks() const override { return fallbacks_; }
  int fromSecondHalf() const override { return fromSecondHalf_; }

 private:
  // The search from unit `position` on, in one pass.
  void ExecuteFrom(std::u16string_view subject, size_t position, bool global,
                   std::vector<int>& spans) const {
    std::optional<LinearScan> scan;
    size_t next = 0;
    if (backtracking_ != nullptr) {
      BacktrackingEngine::Budget budget(subject.size());
      while (true) {
        size_t resumeAt = 0;
        const auto outcome = backtracking_->Run(
            subject, position, global, groupCount_, spans, resumeAt, budget);
        if (outcome == BacktrackingEngine::Outcome::kFinished) return;
        ++fallbacks_;
        if (!scan) scan.emplace(linear_.re(), subject);
        position = resumeAt;
        if (outcome != BacktrackingEngine::Outcome::kPositionTooCostly) break;
        // One position needed more than a typical match: the linear engine
        // finds where the next match lies, the fast engine reads its groups
        // (a long match, such as one spanning a page of broken rows, costs
        // the linear engine far more there), and goes on after it.
        size_t start = 0, end = 0;
        if (!scan->NextSpan(position, start, end)) return;
        if (backtracking_->MatchAt(subject, start, end, groupCount_, spans)) {
          next = end + (end == start ? 1 : 0);
        } else if (!scan->Next(start, spans, next)) {
          return;
        }
        if (!global) return;
        position = next;
      }
    } else {
      scan.emplace(linear_.re(), subject);
    }
    // The rest of the subject on the linear engine.
    while (scan->Next(position, spans, next) && global) position = next;
  }

  // The global search in two halves (see the class comment). True when it
  // found every match; otherwise `spans` holds the matches before unit
  // `position`, where a search in one pass goes on.
  bool SearchInHalves(std::u16string_view subject, std::vector<int>& spans,
                      size_t& position) const {
    const size_t middle = subject.size() / 2;
    std::vector<int> later;
    bool laterComplete = false;
    {
      std::jthread secondHalf;
      try {
        secondHalf = std::jthread([&] {
          try {
            BacktrackingEngine::Budget budget(subject.size() - middle);
            size_t resumeAt = 0;
            laterComplete =
                backtracking_->Run(subject, middle, true, groupCount_, later,
                                   resumeAt, budget) ==
                BacktrackingEngine::Outcome::kFinished;
          } catch (const std::bad_alloc&) {
            laterComplete = false;
          }
        });
      } catch (const std::system_error&) {
        return false;  // no thread: one pass from the start
      }
      BacktrackingEngine::Budget budget(subject.size());
      size_t resumeAt = 0;
      const auto outcome = backtracking_->Run(subject, 0, true, groupCount_,
                                              spans, resumeAt, budget, middle);
      if (outcome != BacktrackingEngine::Outcome::kFinished) {
        // The first half needs the linear engine: this thread goes on alone
        // from there at once, instead of first waiting for a second half
        // whose matches it will not use.
        ExecuteFrom(subject, resumeAt, true, spans);
        return true;
      }
      // No match starts between resumeAt and the middle.
      position = std::max(resumeAt, middle);
    }
    if (!laterComplete) return false;
    const size_t stride = 2 * static_cast<size_t>(groupCount_ + 1);
    size_t passed = middle;  // a unit the second half's search went on from
    for (size_t at = 0; at < later.size(); at += stride) {
      const size_t start = static_cast<size_t>(later[at]);
      const size_t end = static_cast<size_t>(later[at + 1]);
      if (passed <= position && position <= start) {
        spans.insert(spans.end(), later.begin() + static_cast<ptrdiff_t>(at),
                     later.end());
        fromSecondHalf_ = static_cast<int>((later.size() - at) / stride);
        return true;
      }
      passed = end + (end == start ? 1 : 0);
    }
    // No match of the second half starts at or after `position`: none does,
    // unless its last match spans `position`.
    return passed <= position;
  }

  LinearEngine linear_;
  std::unique_ptr<BacktrackingEngine> backtracking_;
  int groupCount_;
  size_t halvesFromUnits_;
  mutable int fallbacks_ = 0;
  mutable int fromSecondHalf_ = 0;
};

}  // namespace

std::unique_ptr<Matcher> Matcher::Compile(std::u16string_view pattern,
                                          bool ignoreCase, bool multiline,
                                          EngineChoice choice,
                                          size_t halvesFromUnits) {
  TranslatedPattern translated;
  if (!TranslatePattern(pattern, ignoreCase, multiline, translated)) {
    return nullptr;
  }
  auto matcher =
      std::make_unique<HybridMatcher>(translated, choice, halvesFromUnits);
  if (!matcher->ok()) return nullptr;
  return matcher;
}

}  // namespace velk::platform::regexp
