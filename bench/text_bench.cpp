// Searching a 5-byte marker in 1 MB of mostly Chinese text: FindText (which
// walks by characters) and FindBytes against glibc memmem over the same
// bytes. The marker sits at the very end, so every search reads the whole
// text. A second pair measures FindText's worst case, a long sought text
// that recurs at every second byte of the text, against the plain character
// walk (a test at every character start) over the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/ratio_reporter.h"
#include "text/extract.h"
#include "text/text.h"

namespace velk {
namespace {

constexpr int kSize = 1 << 20;

// Two-byte characters from the GBK range with an ASCII byte now and then,
// the marker last. `misaligned` puts the marker's bytes at second-byte
// offsets throughout, the worst case for the character check.
std::string MakeText(bool misaligned) {
  std::string text;
  text.reserve(kSize + 16);
  unsigned seed = 12345;
  const std::string marker = QuotePlaceholder;
  while (text.size() < kSize) {
    seed = seed * 1103515245u + 12345u;
    const unsigned r = (seed >> 16) & 0x7FFF;
    if (misaligned && r % 16 == 0) {
      text += '\xB0';  // lead byte: the marker that follows is its tail
      text += marker;
    } else if (r % 10 == 0) {
      text += static_cast<char>('a' + r % 26);
    } else {
      text += static_cast<char>(0xB0 + r % 0x40);
      text += static_cast<char>(0xA1 + (r >> 6) % 0x5E);
    }
  }
  if (misaligned && text.size() % 2 == 1) text += 'x';
  text += marker;
  return text;
}

const Text& Haystack(bool misaligned) {
  static const Text plain(MakeText(false));
  static const Text odd(MakeText(true));
  return misaligned ? odd : plain;
}

// 199 bytes "A \x81 A \x81 ... A": the second byte and the lead byte of the
// characters "\x81 A" in turn.
const Text& SecondByteSought() {
  static const Text sought([] {
    std::string s;
    for (int i = 0; i < 99; ++i) s += "A\x81";
    return s + "A";
  }());
  return sought;
}

// 1 MB of the character "\x81 A", so the sought text occurs at every second
// byte, then "z" and the sought text itself at a character start.
const Text& SecondByteHaystack() {
  static const Text text([] {
    std::string s;
    s.reserve(kSize + 256);
    while (s.size() < kSize)
      s += "\x81"
           "A";
    return s + "z" + SecondByteSought().str();
  }());
  return text;
}

// The plain character walk: at every character start, the first byte and
// then the rest of the sought text are compared.
int CharacterWalkFind(const Text& text, const Text& sought) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
  const auto* s = reinterpret_cast<const unsigned char*>(sought.c_str());
  const int length = text.length();
  const int last = length - sought.length();
  for (int i = 0; i <= last;) {
    if (p[i] == s[0] && std::memcmp(p + i, s, sought.str().size()) == 0) {
      return i + 1;
    }
    i += p[i] >= 0x80 ? 2 : 1;
  }
  return -1;
}

void BM_FindText(benchmark::State& state) {
  const Text& text = Haystack(state.range(0) != 0);
  const Text marker(QuotePlaceholder);
  int found = 0;
  for (auto _ : state) {
    found = FindText(text, marker, std::nullopt, false);
    benchmark::DoNotOptimize(found);
  }
  if (found != text.length() - marker.length() + 1) {
    state.SkipWithError("marker not found at the end");
  }
  state.SetBytesProcessed(state.iterations() * text.length());
}

// Arg 0: FindText; arg 1: the plain character walk.
void BM_SecondBytes(benchmark::State& state) {
  const Text& text = SecondByteHaystack();
  const Text& sought = SecondByteSought();
  const bool walk = state.range(0) != 0;
  int found = 0;
  for (auto _ : state) {
    found = walk ? CharacterWalkFind(text, sought)
                 : FindText(text, sought, std::nullopt, false);
    benchmark::DoNotOptimize(found);
  }
  if (found != text.length() - sought.length() + 1) {
    state.SkipWithError("sought text not found at the end");
  }
  state.SetBytesProcessed(state.iterations() * text.length());
}

void BM_FindBytes(benchmark::State& state) {
  const Bytes bytes = TextToBytes(Haystack(state.range(0) != 0));
  const Bytes marker(QuotePlaceholder);
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindBytes(bytes, marker));
  }
  state.SetBytesProcessed(state.iterations() * bytes.length());
}

void BM_Memmem(benchmark::State& state) {
  const Text& text = Haystack(state.range(0) != 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        memmem(text.c_str(), static_cast<size_t>(text.length()),
               QuotePlaceholder, std::strlen(QuotePlaceholder)));
  }
  state.SetBytesProcessed(state.iterations() * text.length());
}

BENCHMARK(BM_FindText)->Arg(0)->Arg(1);
BENCHMARK(BM_FindBytes)->Arg(0);
BENCHMARK(BM_Memmem)->Arg(0);
BENCHMARK(BM_SecondBytes)->Arg(0)->Arg(1);

}  // namespace
}  // namespace velk

int main(int argc, char** argv) {
  // Throughput as a share of memmem's is time(memmem) / time(ours).
  return velk::bench::RunWithRatios(
      argc, argv,
      {
          {"memmem / FindText (throughput share)", "BM_Memmem/0",
           "BM_FindText/0", ">= 0.25"},
          {"memmem / FindBytes (throughput share)", "BM_Memmem/0",
           "BM_FindBytes/0", ">= 0.25"},
          {"memmem / FindText, marker bytes at second bytes throughout",
           "BM_Memmem/0", "BM_FindText/1", "(worst case, no target)"},
          {"character walk / FindText, 199-byte sought text at every second "
           "byte",
           "BM_SecondBytes/1", "BM_SecondBytes/0", ">= 0.25"},
      });
}
