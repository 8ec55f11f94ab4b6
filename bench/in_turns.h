// Two things timed against each other in turns: each run of one is next to
// a run of the other, so that both meet the same state of a machine shared
// with other work, and each goes first in every other pair (A B, B A,
// A B ...), so that neither always follows the other.
#ifndef VELK_BENCH_IN_TURNS_H_
#define VELK_BENCH_IN_TURNS_H_

namespace velk::bench {

// Calls `first` and `second` `pairs` times each, in turns. Each returns
// whether its run went right; the turns stop at the first that did not,
// and then the result is false.
template <typename First, typename Second>
bool InTurns(int pairs, First first, Second second) {
  for (int pair = 0; pair < pairs; ++pair) {
    const bool ran = pair % 2 == 0 ? first() && second() : second() && first();
    if (!ran) return false;
  }
  return true;
}

}  // namespace velk::bench

#endif  // VELK_BENCH_IN_TURNS_H_
