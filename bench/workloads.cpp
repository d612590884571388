// The benchmark workloads; see workloads.h.
#include "workloads.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <utility>

#include "count_words.h"
#include "input_writer.h"
#include "pass_through.h"
#include "rt/errors.h"
#include "support/fan_out.h"
#include "support/hex_spelling.h"
#include "support/polynomial_families.h"
#include "types.h"

namespace lexcount::bench {
namespace {

constexpr int32_t LongestWord = 2147483647;

// 1000 states x 26 letters, every target drawn from 1..1000, every other
// state accepting: counts grow by about 26 per length.
void RandomTable(TAutomaton& a) {
  // A fixed seed: every run times the same workload.
  std::mt19937 rng(20261218);  // NOLINT(cert-msc51-cpp)
  std::uniform_int_distribution<int32_t> target(1, MaxStates);
  a.LetterCount = MaxLetters;
  a.StateCount = MaxStates;
  a.StartState = 1;
  for (int32_t i = 1; i <= MaxStates; ++i) {
    a.IsFinal[i] = i % 2 == 1;
    for (int32_t j = 1; j <= MaxLetters; ++j) a.Trans[i][j] = target(rng);
  }
  a.FinalCount = MaxStates / 2;
}

// The first length at which counting a fails, found with the engine (each
// try steps only a few dozen lengths on the workloads that use it).
int32_t FirstOverflow(TAutomaton& a) {
  for (int32_t length = 1;; ++length) {
    a.WordLength = length;
    try {
      CountWords(a);
    } catch (const rt::EAssertionFailed&) {
      return length;
    }
  }
}

int32_t RandomTableFirstOverflow() {
  static const int32_t first = [] {
    auto a = std::make_unique<TAutomaton>();
    RandomTable(*a);
    return FirstOverflow(*a);
  }();
  return first;
}

// A cycle through all 1000 states on the first letter, one chord on the
// second (1000 to 998, closing a 3-cycle inside), every other entry dead.
// The group has one edge more than it has states: the slowest exponential
// growth there is at this size.
void NearCycle(TAutomaton& a) {
  a.LetterCount = MaxLetters;
  a.StateCount = MaxStates;
  a.StartState = 1;
  for (int32_t i = 1; i <= MaxStates; ++i) {
    a.IsFinal[i] = true;
    a.Trans[i][1] = i % MaxStates + 1;
  }
  a.Trans[MaxStates][2] = MaxStates - 2;
  a.FinalCount = MaxStates;
}
// Found once with the engine and checked by the benchmark on every run (the
// length below must count, this one must fail).
constexpr int32_t NearCycleFirstOverflow = 52094;

// A 1000-cycle on the first letter with a chord from state 1000 back to state
// 2 on the second: a 999-cycle sharing all but one state with the 1000-cycle,
// the slowest growth there is at this size; every other entry dead.
void NearCycleToTwo(TAutomaton& a) {
  NearCycle(a);
  a.Trans[MaxStates][2] = 2;
}
constexpr int32_t NearCycleToTwoFirstOverflow = 324830;

// What the states fanned out to do: die on every letter, stay on the
// first (counts that only add up), stay on the first and, every other one,
// go on to the next on the second (counts that add up and are read again),
// swap in pairs on the first (cycles of two), go round in tens, go round
// in cycles of 2, 3, ..., 13 states in turn (more lengths than a state keeps
// sums for), or stay on the first and go on to the next on the second in
// chains of five, in threes swap in a pair on the first, the second also
// going on the second to the third, which stays (a cycle read by a looping
// state), in tens swap in five pairs, each pair's second going on the
// second to the next pair (cycles read by cycles), go round in cycles of 2
// to 18 (more lengths than a state keeps rings for), pass on in chains of
// ten to a state that stays (relays), in threes pass on to a pair that
// swaps, in fives swap in a pair whose second goes on to a cycle of three,
// or (half the fanned-out letters) go to one state that passes on to a
// staying state on four letters (a weight too large for a sum).
enum class TFans {
  Die,
  Loop,
  LoopInPairs,
  SwapInPairs,
  RoundInTens,
  DistinctCycles,
  LoopInFives,
  SwapFeedingLoop,
  SwapChains,
  DistinctCyclesTo18,
  RelayChains,
  RelayIntoSwap,
  SwapIntoThree,
  HeavyRelay
};

// States first.. go round in cycles of 2, 3, ..., last states in turn, the
// last cycle cut short at MaxStates.
void RoundInCycles(TAutomaton& a, int32_t first, int32_t last) {
  for (int32_t c = 2; first <= MaxStates; first += c, c = c % last + 1) {
    c = std::max(c, 2);
    const int32_t size = std::min(c, MaxStates - first + 1);
    for (int32_t k = 0; k < size; ++k) a.Trans[first + k][1] = first + (k + 1) % size;
  }
}

// A cycle of `cycle` states with a chord back to state 2; the other 24
// letters of each cycle state fan out to the states above it: slow growth
// over 24 weighted edges per cycle state (12,000 for a 500-cycle).
void FanOut(TAutomaton& a, TFans fans, int32_t cycle = MaxStates / 2) {
  FanOutCycle(a, cycle);
  if (fans == TFans::DistinctCycles || fans == TFans::DistinctCyclesTo18) {
    RoundInCycles(a, cycle + 1, fans == TFans::DistinctCycles ? 13 : 18);
    return;
  }
  if (fans == TFans::RelayChains) {
    int32_t i = cycle + 1;
    for (; i + 10 <= MaxStates; i += 11) {
      for (int32_t k = 0; k < 10; ++k) a.Trans[i + k][1] = i + k + 1;
      a.Trans[i + 10][1] = i + 10;
    }
    for (; i <= MaxStates; ++i) a.Trans[i][1] = i;
    return;
  }
  if (fans == TFans::RelayIntoSwap) {
    for (int32_t i = cycle + 1; i + 2 <= MaxStates; i += 3) {
      a.Trans[i][1] = a.Trans[i + 2][1] = i + 1;
      a.Trans[i + 1][1] = i + 2;
    }
    return;
  }
  if (fans == TFans::SwapIntoThree) {
    int32_t i = cycle + 1;
    for (; i + 4 <= MaxStates; i += 5) {
      a.Trans[i][1] = i + 1;
      a.Trans[i + 1][1] = i;
      a.Trans[i + 1][2] = a.Trans[i + 4][1] = i + 2;
      a.Trans[i + 2][1] = i + 3;
      a.Trans[i + 3][1] = i + 4;
    }
    for (; i <= MaxStates; ++i) a.Trans[i][1] = i;
    return;
  }
  if (fans == TFans::HeavyRelay) {
    const int32_t relay = cycle + 1;
    for (int32_t i = 1; i <= cycle; ++i)
      for (int32_t j = 4; j <= MaxLetters; j += 2) a.Trans[i][j] = relay;
    for (int32_t j = 1; j <= 4; ++j) a.Trans[relay][j] = relay + 1;
    for (int32_t i = relay + 1; i <= MaxStates; ++i) a.Trans[i][1] = i;
    return;
  }
  if (fans == TFans::SwapFeedingLoop) {
    int32_t i = cycle + 1;
    for (; i + 2 <= MaxStates; i += 3) {
      a.Trans[i][1] = i + 1;
      a.Trans[i + 1][1] = i;
      a.Trans[i + 1][2] = a.Trans[i + 2][1] = i + 2;
    }
    for (; i <= MaxStates; ++i) a.Trans[i][1] = i;
    return;
  }
  if (fans == TFans::SwapChains) {
    int32_t i = cycle + 1;
    for (; i + 9 <= MaxStates; i += 10) {
      for (int32_t k = 0; k < 10; k += 2) {
        a.Trans[i + k][1] = i + k + 1;
        a.Trans[i + k + 1][1] = i + k;
        if (k < 8) a.Trans[i + k + 1][2] = i + k + 2;
      }
    }
    for (; i <= MaxStates; ++i) a.Trans[i][1] = i;
    return;
  }
  if (fans == TFans::LoopInFives) {
    for (int32_t i = cycle + 1; i <= MaxStates; ++i) {
      a.Trans[i][1] = i;
      if ((i - cycle - 1) % 5 != 4 && i < MaxStates) a.Trans[i][2] = i + 1;
    }
    return;
  }
  for (int32_t i = cycle + 1; i <= MaxStates && fans != TFans::Die; ++i) {
    const bool first = (i - cycle) % 2 == 1;
    a.Trans[i][1] = fans == TFans::SwapInPairs   ? (first ? i + 1 : i - 1)
                    : fans == TFans::RoundInTens ? ((i - cycle) % 10 == 0 ? i - 9 : i + 1)
                                                 : i;
    if (fans == TFans::LoopInPairs && first) a.Trans[i][2] = i + 1;
  }
}
// Found once with the engine, like the near-cycle's.
constexpr int32_t FanOutFirstOverflow = 159842;
constexpr int32_t FanOutLoopsFirstOverflow = 155147;
constexpr int32_t FanOutPairsFirstOverflow = 150915;
constexpr int32_t WideFanOutPairsFirstOverflow = 270237;
constexpr int32_t WideFanOutSwapsFirstOverflow = 278646;
constexpr int32_t WideFanOutTensFirstOverflow = 278646;
constexpr int32_t WideFanOutDistinctFirstOverflow = 278646;
constexpr int32_t WideFanOutFivesFirstOverflow = 243521;
constexpr int32_t WideFanOutSwapFeedingLoopFirstOverflow = 270777;
constexpr int32_t WideFanOutSwapChainsFirstOverflow = 247118;
constexpr int32_t FanOut800DistinctFirstOverflow = 247844;
constexpr int32_t WideFanOutRelaysFirstOverflow = 278646;
constexpr int32_t WideFanOutRelaySwapsFirstOverflow = 278662;
constexpr int32_t WideFanOutSwapThreesFirstOverflow = 271420;
constexpr int32_t WideFanOutHeavyFirstOverflow = 277428;

// Non-decreasing words over 12 letters (a*b*c*...l*): state i loops on letter
// i, moves to state j on every later letter and dies on earlier ones.
// Polynomial growth of degree 11.
void SortedWords(TAutomaton& a) {
  constexpr int32_t Letters = 12;
  a.LetterCount = Letters;
  a.StateCount = Letters;
  a.StartState = 1;
  for (int32_t i = 1; i <= Letters; ++i) {
    a.IsFinal[i] = true;
    for (int32_t j = 1; j <= Letters; ++j) a.Trans[i][j] = j < i ? 0 : j;
  }
  a.FinalCount = Letters;
  a.WordLength = LongestWord;
}

// One letter permuting all 1000 states at random; the start's orbit is a
// single cycle, so the count is 0 or 1 at every length.
void Permutation(TAutomaton& a) {
  // A fixed seed: every run times the same workload.
  std::mt19937 rng(1000);  // NOLINT(cert-msc51-cpp)
  std::vector<int32_t> perm(MaxStates);
  std::iota(perm.begin(), perm.end(), 1);
  std::shuffle(perm.begin(), perm.end(), rng);
  a.LetterCount = 1;
  a.StateCount = MaxStates;
  a.StartState = 1;
  for (int32_t i = 1; i <= MaxStates; ++i) {
    a.IsFinal[i] = i % 3 == 0;
    a.Trans[i][1] = perm[static_cast<std::size_t>(i - 1)];
  }
  a.FinalCount = MaxStates / 3;
  a.WordLength = LongestWord;
}

// Every one of the 1000 x 26 entries passes on to the next state; only state
// 1000 has ordinary transitions (letter 1 to state 1, the rest dead). Each
// chain runs up to the end, the longest resolution there is without a cycle.
void PassChains(TAutomaton& a) {
  a.LetterCount = MaxLetters;
  a.StateCount = MaxStates;
  a.StartState = 1;
  a.IsFinal[1] = true;
  a.FinalCount = 1;
  for (int32_t i = 1; i <= MaxStates; ++i) {
    for (int32_t j = 1; j <= MaxLetters; ++j) {
      a.Trans[i][j] = i < MaxStates ? i + 1 : (j == 1 ? 1 : 0);
      a.Pass[i][j] = i < MaxStates;
    }
  }
  a.WordLength = LongestWord;
}

// Every entry passes on to the next state, round the whole table: every chain
// is a cycle, followed for StateCount moves before its letter goes dead.
void PassCycles(TAutomaton& a) {
  a.LetterCount = MaxLetters;
  a.StateCount = MaxStates;
  a.StartState = 1;
  for (int32_t i = 1; i <= MaxStates; ++i) {
    a.IsFinal[i] = true;
    for (int32_t j = 1; j <= MaxLetters; ++j) {
      a.Trans[i][j] = i % MaxStates + 1;
      a.Pass[i][j] = true;
    }
  }
  a.FinalCount = MaxStates;
  a.WordLength = LongestWord;
}

// The largest input there is: 1000 states x 26 letters, every state listed as
// accepting, every target and flag given (targets from 1..1000, half of the
// flags set, so resolution follows chains and cycles), the longest word.
void LargestFile(TAutomaton& a) {
  // A fixed seed: every run times the same workload.
  std::mt19937 rng(26000);  // NOLINT(cert-msc51-cpp)
  std::uniform_int_distribution<int32_t> target(1, MaxStates);
  std::bernoulli_distribution pass(0.5);
  a.LetterCount = MaxLetters;
  a.StateCount = MaxStates;
  a.StartState = 1;
  for (int32_t i = 1; i <= MaxStates; ++i) {
    a.IsFinal[i] = true;
    for (int32_t j = 1; j <= MaxLetters; ++j) {
      a.Trans[i][j] = target(rng);
      a.Pass[i][j] = pass(rng);
    }
  }
  a.FinalCount = MaxStates;
  a.WordLength = LongestWord;
}

// The first overflow of the largest file, after resolution (few dozen lengths).
int64_t LargestFileFirstOverflow() {
  static const int32_t first = [] {
    auto a = std::make_unique<TAutomaton>();
    LargestFile(*a);
    ResolvePassThrough(*a);
    return FirstOverflow(*a);
  }();
  return first;
}

int64_t Longest() { return LongestWord; }

std::vector<int32_t> Lengths(int32_t from, int32_t to) {
  std::vector<int32_t> v;
  for (int32_t c = from; c <= to; ++c) v.push_back(c);
  return v;
}

const std::vector<int32_t> FirstPrimes = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47};

}  // namespace

// A fan-out graph at the longest word that fits: one below its first
// overflow (found once with the engine, checked by the benchmark).
TWorkload FanOutBelow(std::string name, std::string description, TFans fans, int32_t cycle,
                      int32_t first_overflow) {
  return {std::move(name),
          std::move(description),
          [=](TAutomaton& a) {
            FanOut(a, fans, cycle);
            a.WordLength = first_overflow - 1;
          },
          [=] { return int64_t{first_overflow} - 1; },
          1000,
          false};
}

// A heavy fan-in graph (FanInCollectors) at its longest word that fits.
TWorkload FanInBelow(std::string name, std::string description, bool heavy, bool distinct,
                     int32_t fits) {
  return {std::move(name),
          std::move(description),
          [=](TAutomaton& a) {
            FanInCollectors(a, heavy, distinct);
            a.WordLength = fits;
          },
          [=] { return int64_t{fits}; },
          1000,
          false};
}

const std::vector<TWorkload>& Workloads() {
  static const std::vector<TWorkload> workloads = {
      {"random-1000x26-below", "1000 x 26 random targets, longest word that fits",
       [](TAutomaton& a) {
         RandomTable(a);
         a.WordLength = RandomTableFirstOverflow() - 1;
       },
       [] { return int64_t{RandomTableFirstOverflow()} - 1; }, 0, false},
      {"random-1000x26-past", "1000 x 26 random targets, word length 2147483647",
       [](TAutomaton& a) {
         RandomTable(a);
         a.WordLength = LongestWord;
       },
       [] { return int64_t{RandomTableFirstOverflow()}; }, 0, true},
      {"near-cycle-below", "1000-cycle + one chord, 26 letters, longest word that fits",
       [](TAutomaton& a) {
         NearCycle(a);
         a.WordLength = NearCycleFirstOverflow - 1;
       },
       [] { return int64_t{NearCycleFirstOverflow} - 1; }, 1000, false},
      {"near-cycle-past", "1000-cycle + one chord, 26 letters, word length 2147483647",
       [](TAutomaton& a) {
         NearCycle(a);
         a.WordLength = LongestWord;
       },
       [] { return int64_t{NearCycleFirstOverflow}; }, 1000, true},
      {"near-cycle-2-below", "1000-cycle + chord 1000 -> 2, 26 letters, longest word that fits",
       [](TAutomaton& a) {
         NearCycleToTwo(a);
         a.WordLength = NearCycleToTwoFirstOverflow - 1;
       },
       [] { return int64_t{NearCycleToTwoFirstOverflow} - 1; }, 1000, false},
      {"near-cycle-2-past", "1000-cycle + chord 1000 -> 2, 26 letters, first length that fails",
       [](TAutomaton& a) {
         NearCycleToTwo(a);
         a.WordLength = NearCycleToTwoFirstOverflow;
       },
       [] { return int64_t{NearCycleToTwoFirstOverflow}; }, 1000, true},
      FanOutBelow(
          "fan-out-500-below",
          "500-cycle + chord, 24 letters fanning out to 500 dying states, longest word that fits",
          TFans::Die, MaxStates / 2, FanOutFirstOverflow),
      FanOutBelow("fan-out-500-loops",
                  "the same, the 500 states looping instead of dying, longest word that fits",
                  TFans::Loop, MaxStates / 2, FanOutLoopsFirstOverflow),
      FanOutBelow(
          "fan-out-500-pairs",
          "the same, every other looping state also passing on to the next, longest word that fits",
          TFans::LoopInPairs, MaxStates / 2, FanOutPairsFirstOverflow),
      FanOutBelow("fan-out-900-pairs",
                  "900-cycle + chord, 24 letters fanning out to 100 states looping in pairs "
                  "(21,600 edges), longest word that fits",
                  TFans::LoopInPairs, 900, WideFanOutPairsFirstOverflow),
      FanOutBelow(
          "fan-out-900-swaps",
          "the same, the 100 states swapping in pairs (cycles of two), longest word that fits",
          TFans::SwapInPairs, 900, WideFanOutSwapsFirstOverflow),
      FanOutBelow("fan-out-900-tens",
                  "the same, the 100 states going round in cycles of ten, longest word that fits",
                  TFans::RoundInTens, 900, WideFanOutTensFirstOverflow),
      FanOutBelow("fan-out-900-distinct",
                  "the same, the 100 states going round in cycles of 2, 3, ..., 13 states, longest "
                  "word that fits",
                  TFans::DistinctCycles, 900, WideFanOutDistinctFirstOverflow),
      FanOutBelow("fan-out-900-fives",
                  "the same, the 100 states looping in chains of five, longest word that fits",
                  TFans::LoopInFives, 900, WideFanOutFivesFirstOverflow),
      FanOutBelow("fan-out-900-swap-loops",
                  "the same, the 100 states in threes: a pair swapping, its second also going on "
                  "to a looping third, longest word that fits",
                  TFans::SwapFeedingLoop, 900, WideFanOutSwapFeedingLoopFirstOverflow),
      FanOutBelow("fan-out-900-swap-chains",
                  "the same, the 100 states in tens: five pairs swapping, each read by the next, "
                  "longest word that fits",
                  TFans::SwapChains, 900, WideFanOutSwapChainsFirstOverflow),
      FanOutBelow("fan-out-800-distinct",
                  "800-cycle + chord, 24 letters fanning out to 200 states going round in cycles "
                  "of 2 to 18, longest word that fits",
                  TFans::DistinctCyclesTo18, 800, FanOut800DistinctFirstOverflow),
      FanOutBelow("fan-out-900-relays",
                  "900-cycle + chord, the 100 states in elevens: ten passing on, the last staying, "
                  "longest word that fits",
                  TFans::RelayChains, 900, WideFanOutRelaysFirstOverflow),
      FanOutBelow("fan-out-900-relay-swaps",
                  "the same, the 100 states in threes: one passing on to a swapping pair, longest "
                  "word that fits",
                  TFans::RelayIntoSwap, 900, WideFanOutRelaySwapsFirstOverflow),
      FanOutBelow("fan-out-900-swap-threes",
                  "the same, the 100 states in fives: a swapping pair going on to a cycle of "
                  "three, longest word that fits",
                  TFans::SwapIntoThree, 900, WideFanOutSwapThreesFirstOverflow),
      FanOutBelow("fan-out-900-heavy",
                  "the same, half the fanned-out letters into one state passing on to a staying "
                  "state on four letters, longest word that fits",
                  TFans::HeavyRelay, 900, WideFanOutHeavyFirstOverflow),
      FanInBelow("fan-in-971-below",
                 "971-cycle + chord 971 -> 2, every state one letter to each of 24 collectors "
                 "into a chain, longest word that fits",
                 false, false, FanInFits),
      FanInBelow("fan-in-971-heavy",
                 "the same, the collectors into a loop on four letters, longest word that fits",
                 true, false, FanInHeavyFits),
      FanInBelow("fan-in-971-distinct",
                 "the same into a chain, letter 26 as letter 3: no two collectors alike, "
                 "longest word that fits",
                 false, true, FanInFits),
      FanInBelow("fan-in-971-distinct-heavy",
                 "the same into a loop on four letters, no two collectors alike, "
                 "longest word that fits",
                 true, true, FanInHeavyFits),
      {"entry-cycles-below",
       "start into a 600-cycle + chord feeding 25 collectors in 25 patterns, and cycles of 101, "
       "103, 107: entry period past the window, longest word that fits",
       [](TAutomaton& a) {
         EntryCycles(a);
         a.WordLength = EntryCyclesFits;
       },
       [] { return int64_t{EntryCyclesFits}; }, 1000, false},
      {"entry-cycles-past", "entry-cycles-below, first length that fails",
       [](TAutomaton& a) {
         EntryCycles(a);
         a.WordLength = EntryCyclesFits + 1;
       },
       [] { return int64_t{EntryCyclesFits} + 1; }, 1000, true},
      {"entry-peaks-apart",
       "entry-cycles' slow growth beside a 21- and a 14-cycle whose peaks (0.60 and 0.52 of the "
       "capacity) never meet, and an 11-cycle: entry period past the window, word length 150000",
       [](TAutomaton& a) {
         EntryPeaks(a);
         a.WordLength = 150000;
       },
       [] { return int64_t{150000}; }, 1000, false},
      {"fan-in-971-past", "fan-in-971-below, first length that fails",
       [](TAutomaton& a) {
         FanInCollectors(a, false);
         a.WordLength = FanInFits + 1;
       },
       [] { return int64_t{FanInFits} + 1; }, 1000, true},
      {"sorted-12-letters", "a*b*...l* (12 self-loop chain), word length 2147483647", SortedWords,
       Longest, 200000, false},
      {"permutation-1000", "one letter permuting 1000 states, word length 2147483647", Permutation,
       Longest, 20000, false},
      {"pass-chains", "all 1000 x 26 entries pass along a chain, word length 2147483647",
       PassChains, Longest, 1000, false},
      {"pass-cycles", "all 1000 x 26 entries pass round a cycle, word length 2147483647",
       PassCycles, Longest, 1000, false},
      {"largest-file", "1000 x 26, every number given, half the flags set, length 2147483647",
       LargestFile, LargestFileFirstOverflow, 0, true},
      {"largest-file-spelled",
       "the largest file, every number spelled with leading zeros to 27 bytes", LargestFile,
       LargestFileFirstOverflow, 0, true, 27},
      {"largest-file-hex",
       "the same in hexadecimal, prefixes $ x 0x X 0X by turns, blanks and tabs between",
       LargestFile, LargestFileFirstOverflow, 0, true, 27, true},
      {"deep-chain", "chain of 14 cycles of 64..77 states, word length 2147483647",
       [](TAutomaton& a) {
         a = SimpleChain(Lengths(64, 77));
         a.WordLength = LongestWord;
       },
       Longest, 20000, false},
      {"prime-chain-past", "chain of 15 prime cycles 2..47, word length 2147483647",
       [](TAutomaton& a) {
         a = SimpleChain(FirstPrimes);
         a.WordLength = LongestWord;
       },
       Longest, 20000, true},
      {"prime-chain-95-digits", "chain of 15 prime cycles 2..47, word length 600000000",
       [](TAutomaton& a) {
         a = SimpleChain(FirstPrimes);
         a.WordLength = 600000000;
       },
       [] { return int64_t{600000000}; }, 20000, false},
      {"all-exits-chain", "14 cycles 64..77 left from every slot, 26 letters, length 2147483647",
       [](TAutomaton& a) {
         // Routes from every slot, dead traffic at every length, far past 99 digits.
         a = SimpleChain(Lengths(64, 77), MaxLetters, true);
         a.WordLength = LongestWord;
       },
       Longest, 2000, true},
      {"coprime-spikes-below", "4 coprime cycles near 220, longest word before their peaks meet",
       [](TAutomaton& a) {
         a = CoprimeSpikes();
         a.WordLength = CoprimeSpikesMeet - 1;
       },
       [] { return int64_t{CoprimeSpikesMeet} - 1; }, 2000, false},
      {"coprime-spikes-meet",
       "4 coprime cycles near 220, the one length below 2^31 where they meet",
       [](TAutomaton& a) {
         a = CoprimeSpikes();
         a.WordLength = CoprimeSpikesMeet;
       },
       [] { return int64_t{CoprimeSpikesMeet}; }, 2000, true},
      {"chained-spikes-below",
       "4 coprime cycles near 220 and a 5-cycle into a 2-cycle, longest word before the peaks meet",
       [](TAutomaton& a) {
         a = CoprimeSpikes(true);
         a.WordLength = CoprimeSpikesMeet - 1;
       },
       [] { return int64_t{CoprimeSpikesMeet} - 1; }, 2000, false},
      {"chained-spikes-meet",
       "4 coprime cycles near 220 and a 5-cycle into a 2-cycle, the length where they meet",
       [](TAutomaton& a) {
         a = CoprimeSpikes(true);
         a.WordLength = CoprimeSpikesMeet;
       },
       [] { return int64_t{CoprimeSpikesMeet}; }, 2000, true},
      {"chained-spikes-past",
       "4 coprime cycles near 220 and a 5-cycle into a 2-cycle, word length 2147483647",
       [](TAutomaton& a) {
         a = CoprimeSpikes(true);
         a.WordLength = LongestWord;
       },
       [] { return int64_t{CoprimeSpikesMeet}; }, 2000, true},
      {"parity-peaks",
       "a 4-cycle peaking at even lengths, 8 cycles of 2p at odd ones, word length 2147483647",
       [](TAutomaton& a) {
         a = ParityPeaks();
         a.WordLength = LongestWord;
       },
       Longest, 2000, false},
      {"parity-peaks-long", "parity-peaks and a 401-cycle: the period past W / 2",
       [](TAutomaton& a) {
         a = ParityPeaks(true);
         a.WordLength = LongestWord;
       },
       Longest, 2000, false},
      {"peaked-parts",
       "cycles of 27, 31, 35 (every slot a peak), 58 and 778 (peaks of opposite parity), W 2^31-1",
       [](TAutomaton& a) {
         a = PeakedParts();
         a.WordLength = LongestWord;
       },
       Longest, 2000, false},
      {"peaked-parts-sparse", "peaked-parts with the 35-cycle peaking at one slot",
       [](TAutomaton& a) {
         a = PeakedParts(false);
         a.WordLength = LongestWord;
       },
       Longest, 2000, false},
      {"prime-hub-peaks",
       "cycles of 2^8, 3^4, 5^3, 7^2 and a 210-hub whose peaks exclude each other, W 2^31-1",
       [](TAutomaton& a) {
         a = PrimeHubPeaks();
         a.WordLength = LongestWord;
       },
       Longest, 2000, false},
      {"prime-hub-peaks-chained", "prime-hub-peaks and a 5-cycle into a 2-cycle (two on a chain)",
       [](TAutomaton& a) {
         a = PrimeHubPeaks(true);
         a.WordLength = LongestWord;
       },
       Longest, 2000, false},
      {"prime-hub-peaks-long",
       "prime-hub-peaks and a 17-cycle: the first cycles' lcm past 2^31, every length its own",
       [](TAutomaton& a) {
         a = PrimeHubPeaks(false, true);
         a.WordLength = LongestWord;
       },
       Longest, 2000, false},
      {"prime-hub-peaks-chained-long",
       "prime-hub-peaks with both the 2-cycle chain and the 17-cycle",
       [](TAutomaton& a) {
         a = PrimeHubPeaks(true, true);
         a.WordLength = LongestWord;
       },
       Longest, 2000, false},
      {"prime-hub-meet", "prime-hub-peaks-long with the hub's slot 1 sending too: all five meet",
       [](TAutomaton& a) {
         a = PrimeHubPeaks(false, true, true);
         a.WordLength = LongestWord;
       },
       [] { return int64_t{PrimeHubMeet}; }, 0, true},
      {"ten-primes-below",
       "cycles of the primes 23..61 whose peaks meet first at 1916411723, the length before",
       [](TAutomaton& a) {
         a = TenPrimesPeaks();
         a.WordLength = TenPrimesMeet - 1;
       },
       [] { return int64_t{TenPrimesMeet} - 1; }, 2000, false},
      {"ten-primes-meet", "cycles of the primes 23..61, the length where their peaks meet",
       [](TAutomaton& a) {
         a = TenPrimesPeaks();
         a.WordLength = TenPrimesMeet;
       },
       [] { return int64_t{TenPrimesMeet}; }, 2000, true},
      {"short-cycles-chain",
       "200 cycles of 4 on a chain (the bound fails below the slot count), length 2147483647",
       [](TAutomaton& a) {
         a = SimpleChain(std::vector<int32_t>(200, 4));
         a.WordLength = LongestWord;
       },
       [] { return int64_t{1317}; }, 0, true},
      {"nine-cycles-chain",
       "100 cycles of 9 on a chain (the length doubled past the bound's), length 2147483647",
       [](TAutomaton& a) {
         a = SimpleChain(std::vector<int32_t>(100, 9));
         a.WordLength = LongestWord;
       },
       [] { return int64_t{3826}; }, 0, true},
      {"slack-chain", "25 cycles of 40 on a chain, word length 2147483647 (fails near 5.2e6)",
       [](TAutomaton& a) {
         a = SlackChain(false);
         a.WordLength = LongestWord;
       },
       [] { return int64_t{SlackChainFits} + 1; }, 20000, true},
      {"slack-chain-collectors",
       "25 cycles of 38 on a chain feeding 24 collectors, word length 2147483647",
       [](TAutomaton& a) {
         a = SlackChain(true);
         a.WordLength = LongestWord;
       },
       [] { return int64_t{SlackChainCollectorsFits} + 1; }, 2000, true},
      {"lead-in-loops",
       "60 self-loops on a chain behind 900 states feeding 24 collectors (the length doubled "
       "past the bound's), word length 2147483647",
       [](TAutomaton& a) {
         a = LeadInLoops();
         a.WordLength = LongestWord;
       },
       [] { return int64_t{LeadInLoopsFits} + 1; }, 0, true},
  };
  return workloads;
}

std::string InputFile(const TWorkload& workload, const TAutomaton& built) {
  if (workload.Hexadecimal) return testing::HexSpelled(InputText(built), workload.SpelledWidth);
  return InputText(built, workload.SpelledWidth);
}

}  // namespace lexcount::bench
