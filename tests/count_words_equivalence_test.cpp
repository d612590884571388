// Equivalence of the counting engine with the literal counting algorithm.
//
// CountWordsWith must agree with LiteralCountWords on every automaton: the same
// count, or a failure of the same class with the same message. This file checks
// that on every automaton of at most 2 states over at most 2 letters, on seeded
// random automata of many shapes with word lengths around the first overflow of
// one-, two- and eleven-limb numbers (where the engine changes its strategy),
// against closed forms at lengths the literal algorithm cannot reach, and on a
// table of known overflow boundaries.
//
// Environment of the random run (all optional):
//   LEXCOUNT_SEED        seed of the run (printed; DefaultSeed when unset)
//   LEXCOUNT_CASES       number of random automata
//   LEXCOUNT_FIRST_CASE  index of the first automaton, to replay one case
//   LEXCOUNT_REF_BUDGET  work allowed to one literal run, in limb additions
// Every automaton draws from its own generator seeded by (seed, index), so one
// failing case replays alone with LEXCOUNT_FIRST_CASE=index LEXCOUNT_CASES=1.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "automaton.h"
#include "count_words.h"
#include "input_writer.h"
#include "pass_through.h"
#include "reference/literal_count.h"
#include "rt/errors.h"
#include "support/outcome.h"
#include "support/run_settings.h"
#include "types.h"

namespace lexcount {
namespace {

// The default number of random automata keeps the test within about half a
// minute in every build: optimised, sanitized, and unoptimised.
#if defined(__SANITIZE_ADDRESS__)
constexpr int64_t DefaultCases = 1500;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int64_t DefaultCases = 1500;
#elif defined(NDEBUG)
constexpr int64_t DefaultCases = 6000;
#else
constexpr int64_t DefaultCases = 800;
#endif
#elif defined(NDEBUG)
constexpr int64_t DefaultCases = 6000;
#else
constexpr int64_t DefaultCases = 800;
#endif

// Other seeds than DefaultSeed widen the search (bench/run_equivalence_shards.sh).

constexpr int32_t MaxLength = std::numeric_limits<int32_t>::max();
constexpr std::array<int, 3> AllLimbs = {1, 2, 11};

int64_t EnvInt(const char* name, int64_t fallback) {
  return static_cast<int64_t>(EnvNumber(name, static_cast<uint64_t>(fallback)));
}

// ---------------------------------------------------------------------------
// Outcomes: what a run shows to the outside, as comparable text.

template <std::size_t Limbs>
std::string Describe(const TBigNumOf<Limbs>& value) {
  // A limb outside 0..BigBase-1 would print like a valid value; show the raw
  // limbs then, so it can never compare equal to a correct result.
  for (int32_t limb : value) {
    if (limb < 0 || limb >= BigBase) {
      std::string raw = "bad limbs";
      for (int32_t l : value) raw += " " + std::to_string(l);
      return raw;
    }
  }
  return testing::Decimal(value);
}

template <std::size_t Limbs, typename Count>
std::string Outcome(Count count, const TAutomaton& automaton) {
  try {
    return Describe<Limbs>(count(automaton));
  } catch (const rt::EException& failure) {
    return testing::Outcome(failure);
  } catch (const std::exception& failure) {
    return std::string("std::exception: ") + failure.what();
  }
}

// The engine as the program runs it, and with the evaluation of long words
// forced wherever it applies (polynomial growth, word length at least the slot
// count), so that every case reaches it; both must agree.
// How often the forced evaluation decided by itself (Fits, Overflow) or left
// the answer to stepping (Undecided): it must always decide.
std::array<int64_t, 3> Evaluated{};
// The same for the evaluation in exponential growth, which the forced run
// takes wherever the graph grows and the word is below the certain overflow.
std::array<int64_t, 3> Grown{};
// How often the forced evaluation went through the dead state's lengths.
int64_t Swept = 0;

std::string EngineOutcome(int limbs, const TAutomaton& a, const engine::TThresholds& thresholds,
                          engine::TTrace* trace) {
  switch (limbs) {
    case 1:
      return Outcome<1>(
          [&](const TAutomaton& x) { return CountWordsWith<1>(x, thresholds, trace); }, a);
    case 2:
      return Outcome<2>(
          [&](const TAutomaton& x) { return CountWordsWith<2>(x, thresholds, trace); }, a);
    default:
      return Outcome<11>(
          [&](const TAutomaton& x) { return CountWordsWith<11>(x, thresholds, trace); }, a);
  }
}

// The engine as the program runs it, and with the evaluation of long words
// forced wherever it applies (polynomial growth, word length at least the slot
// count), so that every case reaches it, and the stepping path always on the
// lumped graph; both must agree. The forced runs take turns: as the program
// sets them; on a word short enough to step, a window of only two lengths of
// the dead state's period, so that the search over the first cycles'
// residues decides; and primes with one bit above the capacity and no
// stepping in floating point past the slot count, so that the growth bound's
// slack leaves the counts past its length to the doubling with wider primes,
// while the dead state's search branches on every residue instead of listing
// the classes. Every evaluated word short enough to step is decided once
// more with that window and the search giving up at once (no classes
// listed), so that the dead state's lengths decide.
std::string EngineOutcome(int limbs, const TAutomaton& a) {
  std::string usual = EngineOutcome(limbs, a, {}, nullptr);
  static int turn = 0;
  turn = (turn + 1) % 3;
  engine::TThresholds forced{.StepWork = 0, .LumpWork = 0, .GrowWeight = 0};
  if (turn == 1 && a.WordLength <= 100'000) forced.DeadWindow = 2;
  if (turn == 2) {
    forced.PrimeMargin = 1;
    forced.ClassWork = 0;
    forced.SteppedWork = 0;
  }
  engine::TTrace trace;
  trace.Path = engine::TPath::Step;
  const std::string evaluated = EngineOutcome(limbs, a, forced, &trace);
  if (trace.Path == engine::TPath::Evaluate) ++Evaluated[static_cast<std::size_t>(trace.Evaluated)];
  if (trace.Path == engine::TPath::Grow) ++Grown[static_cast<std::size_t>(trace.Evaluated)];
  if (usual != evaluated) return "usual " + usual + ", evaluated " + evaluated;
  if (trace.Path == engine::TPath::Evaluate && a.WordLength <= 100'000) {
    const engine::TThresholds given_up{
        .StepWork = 0, .DeadWindow = 2, .LumpWork = 0, .ClassWork = 0, .SearchWork = 0};
    const std::string swept = EngineOutcome(limbs, a, given_up, &trace);
    ++Evaluated[static_cast<std::size_t>(trace.Evaluated)];
    Swept += trace.Swept ? 1 : 0;
    if (usual != swept) return "usual " + usual + ", swept " + swept;
  }
  return usual;
}

std::string LiteralOutcome(int limbs, const TAutomaton& a) {
  switch (limbs) {
    case 1: return Outcome<1>([](const TAutomaton& x) { return LiteralCountWords<1>(x); }, a);
    case 2: return Outcome<2>([](const TAutomaton& x) { return LiteralCountWords<2>(x); }, a);
    default: return Outcome<11>([](const TAutomaton& x) { return LiteralCountWords<11>(x); }, a);
  }
}

const std::string AssertionText = "EAssertionFailed: Assertion failure (lexcount, line 49)";
const std::string RangeText = "ERangeError: Range check error";

// ---------------------------------------------------------------------------
// An automaton as the input describes it, before resolution.

struct TCase {
  int32_t LetterCount = 0;
  int32_t StateCount = 0;
  int32_t StartState = 1;
  std::vector<int32_t> Finals;  // the accepting-state list, each in 1..MaxStates
  std::vector<int32_t> Trans;   // StateCount x LetterCount, row by row
  std::vector<uint8_t> Pass;

  TCase() = default;
  TCase(int32_t states, int32_t letters) : LetterCount(letters), StateCount(states) {
    const std::size_t n = Entries();
    Trans.assign(n, 0);
    Pass.assign(n, 0);
  }
  std::size_t Entries() const {
    if (StateCount <= 0 || LetterCount <= 0) return 0;
    return static_cast<std::size_t>(StateCount) * static_cast<std::size_t>(LetterCount);
  }
  int32_t& T(int32_t state, int32_t letter) { return Trans[Index(state, letter)]; }
  uint8_t& P(int32_t state, int32_t letter) { return Pass[Index(state, letter)]; }
  std::size_t Index(int32_t state, int32_t letter) const {
    return static_cast<std::size_t>(state - 1) * static_cast<std::size_t>(LetterCount) +
           static_cast<std::size_t>(letter - 1);
  }
};

// The automaton as the reader leaves it: only rows 1..StateCount and letters
// 1..LetterCount filled, everything else zero.
std::unique_ptr<TAutomaton> Build(const TCase& c) {
  auto a = std::make_unique<TAutomaton>();
  a->LetterCount = c.LetterCount;
  a->StateCount = c.StateCount;
  a->StartState = c.StartState;
  a->FinalCount = static_cast<int32_t>(c.Finals.size());
  for (int32_t f : c.Finals) a->IsFinal[f] = true;
  if (c.Entries() > 0) {
    for (int32_t i = 1; i <= c.StateCount; ++i) {
      for (int32_t j = 1; j <= c.LetterCount; ++j) {
        a->Trans[i][j] = c.Trans[c.Index(i, j)];
        a->Pass[i][j] = c.Pass[c.Index(i, j)] != 0;
      }
    }
  }
  return a;
}

// The case as an input file of the program (readable, and replayable with the
// real executable when limbs is 11).
std::string InputText(const TCase& c, int32_t length) {
  std::unique_ptr<TAutomaton> a = Build(c);
  a->WordLength = length;
  return lexcount::InputText(*a);
}

// Resolves pass-through moves; false when resolution itself fails (the same
// failure for the engine and the literal algorithm, which both run after it).
bool Resolve(TAutomaton& a) {
  try {
    ResolvePassThrough(a);
    return true;
  } catch (const rt::EException&) {
    return false;
  }
}

// Compares engine and literal algorithm on a resolved automaton at one length.
struct TComparison {
  bool Equal;
  std::string Engine;
  std::string Literal;
};

TComparison Compare(TAutomaton& resolved, int32_t length, int limbs) {
  resolved.WordLength = length;
  TComparison r{false, EngineOutcome(limbs, resolved), LiteralOutcome(limbs, resolved)};
  r.Equal = r.Engine == r.Literal;
  return r;
}

bool Mismatches(const TCase& c, int32_t length, int limbs) {
  auto a = Build(c);
  if (!Resolve(*a)) return false;
  return !Compare(*a, length, limbs).Equal;
}

// Makes a failing case smaller while it keeps failing: shorter word, fewer
// states and letters, targets sent to the dead state, flags cleared.
std::pair<TCase, int32_t> Shrink(TCase c, int32_t length, int limbs) {
  bool progress = true;
  int attempts = 0;
  auto attempt = [&](const TCase& candidate, int32_t candidate_length) {
    if (++attempts > 4000 || !Mismatches(candidate, candidate_length, limbs)) return false;
    c = candidate;
    length = candidate_length;
    return progress = true;
  };
  while (progress && attempts <= 4000) {
    progress = false;
    for (int32_t step = std::max(length / 2, 1); step > 0 && length > 0; step /= 2)
      while (length - step >= 0 && attempt(c, length - step)) {
      }
    while (c.StateCount > 1) {
      TCase smaller(c.StateCount - 1, c.LetterCount);
      smaller.StartState = c.StartState;
      for (int32_t f : c.Finals)
        if (f != c.StateCount) smaller.Finals.push_back(f);
      for (int32_t i = 1; i <= smaller.StateCount; ++i)
        for (int32_t j = 1; j <= c.LetterCount; ++j) {
          smaller.T(i, j) = c.T(i, j);
          smaller.P(i, j) = c.P(i, j);
        }
      if (!attempt(smaller, length)) break;
    }
    while (c.LetterCount > 1) {
      TCase fewer(c.StateCount, c.LetterCount - 1);
      fewer.StartState = c.StartState;
      fewer.Finals = c.Finals;
      for (int32_t i = 1; i <= c.StateCount; ++i)
        for (int32_t j = 1; j <= fewer.LetterCount; ++j) {
          fewer.T(i, j) = c.T(i, j);
          fewer.P(i, j) = c.P(i, j);
        }
      if (!attempt(fewer, length)) break;
    }
    for (std::size_t k = 0; k < c.Entries(); ++k) {
      if (c.Pass[k] != 0) {
        TCase t = c;
        t.Pass[k] = 0;
        attempt(t, length);
      }
      if (c.Trans[k] != 0) {
        TCase t = c;
        t.Trans[k] = 0;
        attempt(t, length);
      }
    }
    for (std::size_t k = 0; k < c.Finals.size(); ++k) {
      TCase t = c;
      t.Finals.erase(t.Finals.begin() + static_cast<std::ptrdiff_t>(k));
      if (attempt(t, length)) break;
    }
  }
  return {c, length};
}

std::string Report(const TCase& c, int32_t length, int limbs, const TComparison& r) {
  return "limbs " + std::to_string(limbs) + ", input:\n" + InputText(c, length) +
         "engine:  " + r.Engine + "\nliteral: " + r.Literal + "\n";
}

// ---------------------------------------------------------------------------
// Every automaton with at most 2 states over at most 2 letters.

TEST(CountWordsEquivalence, EveryAutomatonUpToTwoStatesAndTwoLetters) {
  int64_t automata = 0;
  int64_t resolution_failures = 0;
  int64_t comparisons = 0;
  int64_t mismatches = 0;
  for (int32_t states = 0; states <= 2; ++states) {
    for (int32_t letters = 0; letters <= 2; ++letters) {
      TCase shape(states, letters);
      const std::size_t entries = shape.Entries();
      const int64_t targets = states + 2;  // 0..StateCount+1
      int64_t tables = 1;
      for (std::size_t k = 0; k < entries; ++k) tables *= targets;
      const int64_t flag_sets = int64_t{1} << entries;
      const int64_t starts = states + 2;
      const int64_t final_sets = int64_t{1} << (states + 1);  // subsets of 1..StateCount+1

      // Start state and accepting states do not take part in resolution, and
      // many tables resolve alike: count each distinct resolved table once.
      std::set<std::vector<int32_t>> resolved_tables;
      for (int64_t code = 0; code < tables; ++code) {
        for (int64_t flags = 0; flags < flag_sets; ++flags) {
          automata += starts * final_sets;
          TCase c = shape;
          int64_t rest = code;
          for (std::size_t k = 0; k < entries; ++k) {
            c.Trans[k] = static_cast<int32_t>(rest % targets);
            rest /= targets;
            c.Pass[k] = static_cast<uint8_t>((flags >> k) & 1);
          }
          auto a = Build(c);
          if (!Resolve(*a)) {
            resolution_failures += starts * final_sets;
            continue;
          }
          std::vector<int32_t> table;
          for (int32_t i = 1; i <= states; ++i)
            for (int32_t j = 1; j <= letters; ++j) table.push_back(a->Trans[i][j]);
          resolved_tables.insert(table);
        }
      }

      for (const std::vector<int32_t>& table : resolved_tables) {
        TCase c = shape;
        std::copy(table.begin(), table.end(), c.Trans.begin());
        for (int32_t start = 0; start <= states + 1; ++start) {
          for (int64_t mask = 0; mask < final_sets; ++mask) {
            c.StartState = start;
            c.Finals.clear();
            for (int32_t f = 1; f <= states + 1; ++f)
              if (((mask >> (f - 1)) & 1) != 0) c.Finals.push_back(f);
            auto a = Build(c);
            for (int32_t length = 0; length <= 12; ++length) {
              for (int limbs : AllLimbs) {
                ++comparisons;
                const TComparison r = Compare(*a, length, limbs);
                if (!r.Equal && ++mismatches <= 5) ADD_FAILURE() << Report(c, length, limbs, r);
              }
            }
          }
        }
      }
    }
  }
  std::printf("exhaustive: %" PRId64 " automata (%" PRId64 " fail in resolution), %" PRId64
              " comparisons of distinct resolved automata, %" PRId64 " mismatches\n",
              automata, resolution_failures, comparisons, mismatches);
  EXPECT_EQ(mismatches, 0);
}

// ---------------------------------------------------------------------------
// Seeded random automata.

using TRng = std::mt19937_64;

uint64_t SplitMix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

int32_t Rand(TRng& rng, int64_t lo, int64_t hi) {
  return static_cast<int32_t>(std::uniform_int_distribution<int64_t>(lo, hi)(rng));
}
bool Chance(TRng& rng, double p) { return std::bernoulli_distribution(p)(rng); }

// Mostly small, sometimes large: small automata keep the literal algorithm fast
// and reach every structure; large ones exercise the tables' full range.
int32_t PickStateCount(TRng& rng) {
  const double r = std::uniform_real_distribution<double>(0, 1)(rng);
  if (r < 0.55) return Rand(rng, 1, 4);
  if (r < 0.85) return Rand(rng, 5, 12);
  if (r < 0.97) return Rand(rng, 13, 60);
  return Rand(rng, 61, MaxStates);
}

int32_t PickLetterCount(TRng& rng) {
  const double r = std::uniform_real_distribution<double>(0, 1)(rng);
  if (r < 0.6) return Rand(rng, 1, 3);
  if (r < 0.9) return Rand(rng, 4, 8);
  return Rand(rng, 9, MaxLetters);
}

// A target above StateCount, mostly near it, sometimes anywhere up to MaxStates.
int32_t AboveTarget(TRng& rng, int32_t states) {
  if (states >= MaxStates) return 0;
  if (Chance(rng, 0.7)) return Rand(rng, states + 1, std::min(states + 3, MaxStates));
  return Rand(rng, states + 1, MaxStates);
}

void PickStartAndFinals(TRng& rng, TCase& c, int32_t natural_start) {
  const double r = std::uniform_real_distribution<double>(0, 1)(rng);
  if (r < 0.86) {
    c.StartState = natural_start;
  } else if (r < 0.9) {
    c.StartState = c.StateCount >= 1 ? Rand(rng, 1, c.StateCount) : 0;
  } else if (r < 0.93) {
    c.StartState = 0;
  } else if (r < 0.99) {
    c.StartState = AboveTarget(rng, c.StateCount);
  } else {
    c.StartState = Chance(rng, 0.5) ? -1 : MaxStates + 1;
  }
  const double density = std::array<double, 4>{0.1, 0.3, 0.6, 1.0}[Rand(rng, 0, 3)];
  c.Finals.clear();
  for (int32_t i = 1; i <= c.StateCount; ++i)
    if (Chance(rng, density)) c.Finals.push_back(i);
  if (Chance(rng, 0.15) && c.StateCount < MaxStates)
    c.Finals.push_back(AboveTarget(rng, c.StateCount));
  std::shuffle(c.Finals.begin(), c.Finals.end(), rng);
}

// Renumbers states 1..n at random, so no structure depends on numbering.
void Renumber(TRng& rng, TCase& c, int32_t& start) {
  const int32_t n = c.StateCount;
  std::vector<int32_t> perm(static_cast<std::size_t>(n) + 1);
  std::iota(perm.begin(), perm.end(), 0);
  std::shuffle(perm.begin() + 1, perm.end(), rng);
  auto renamed = [&](int32_t s) {
    return s >= 1 && s <= n ? perm[static_cast<std::size_t>(s)] : s;
  };
  TCase r(n, c.LetterCount);
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= c.LetterCount; ++j) {
      r.T(renamed(i), j) = renamed(c.T(i, j));
      r.P(renamed(i), j) = c.P(i, j);
    }
  c.Trans = r.Trans;
  c.Pass = r.Pass;
  start = renamed(start);
}

// Letters outside the structure of a case: mostly dead, sometimes above
// StateCount, where counts accumulate over all lengths.
int32_t SpareTarget(TRng& rng, int32_t states, double above) {
  return Chance(rng, above) ? AboveTarget(rng, states) : 0;
}

enum class EFamily {
  Uniform,
  PassThrough,
  DeadTraffic,
  AboveStateCount,
  SelfLoopChain,
  CoprimeCycles,
  NearCycle,
  Permutation,
  Blocks,
  CycleChain,
  CoprimePeaks,
  ParallelRoutes,
  FanOut,
  DelayChains,
  DeepChain,
  ChainedPeaks,
  EvenPeaks,
  Collectors,
  SpreadPeaks,
  HubPeaks,
  Count
};

const char* FamilyName(EFamily f) {
  switch (f) {
    case EFamily::Uniform: return "uniform";
    case EFamily::PassThrough: return "pass-through";
    case EFamily::DeadTraffic: return "dead-traffic";
    case EFamily::AboveStateCount: return "above-state-count";
    case EFamily::SelfLoopChain: return "self-loop-chain";
    case EFamily::CoprimeCycles: return "coprime-cycles";
    case EFamily::NearCycle: return "near-cycle";
    case EFamily::Permutation: return "permutation";
    case EFamily::Blocks: return "blocks";
    case EFamily::CycleChain: return "cycle-chain";
    case EFamily::CoprimePeaks: return "coprime-peaks";
    case EFamily::ParallelRoutes: return "parallel-routes";
    case EFamily::FanOut: return "fan-out";
    case EFamily::DelayChains: return "delay-chains";
    case EFamily::DeepChain: return "deep-chain";
    case EFamily::ChainedPeaks: return "chained-peaks";
    case EFamily::EvenPeaks: return "even-peaks";
    case EFamily::Collectors: return "collectors";
    case EFamily::SpreadPeaks: return "spread-peaks";
    case EFamily::HubPeaks: return "hub-peaks";
    case EFamily::Count: break;
  }
  return "?";
}

// Uniform tables: targets 0..StateCount+1 and beyond, pass flags, and now and
// then one target outside 0..MaxStates.
TCase GenUniform(TRng& rng, double dead, double above, double pass) {
  TCase c(PickStateCount(rng), PickLetterCount(rng));
  for (std::size_t k = 0; k < c.Entries(); ++k) {
    if (Chance(rng, dead)) {
      c.Trans[k] = 0;
    } else if (Chance(rng, above)) {
      c.Trans[k] = AboveTarget(rng, c.StateCount);
    } else {
      c.Trans[k] = Rand(rng, 1, c.StateCount);
    }
    c.Pass[k] = Chance(rng, pass) ? 1 : 0;
  }
  if (c.Entries() > 0 && Chance(rng, 0.03)) {
    constexpr std::array<int32_t, 5> Outside = {-1, MaxStates + 1, 1 << 20, INT32_MIN, INT32_MAX};
    c.Trans[static_cast<std::size_t>(Rand(rng, 0, static_cast<int64_t>(c.Entries()) - 1))] =
        Outside[static_cast<std::size_t>(Rand(rng, 0, 4))];
  }
  PickStartAndFinals(rng, c, 1);
  return c;
}

// Dense pass-through flags over small tables: chains of passes, chains that end
// in cycles, and passes into rows above StateCount.
TCase GenPassThrough(TRng& rng) {
  TCase c(Rand(rng, 1, 12), Rand(rng, 1, 4));
  const double pass = std::uniform_real_distribution<double>(0.3, 0.95)(rng);
  for (std::size_t k = 0; k < c.Entries(); ++k) {
    c.Trans[k] = Chance(rng, 0.9) ? Rand(rng, 1, c.StateCount) : AboveTarget(rng, c.StateCount);
    c.Pass[k] = Chance(rng, pass) ? 1 : 0;
    if (c.Pass[k] == 0 && Chance(rng, 0.2)) c.Trans[k] = 0;
  }
  if (c.Entries() > 0 && Chance(rng, 0.05)) {  // a pass into the dead state fails resolution
    const auto k = static_cast<std::size_t>(Rand(rng, 0, static_cast<int64_t>(c.Entries()) - 1));
    c.Trans[k] = 0;
    c.Pass[k] = 1;
  }
  PickStartAndFinals(rng, c, 1);
  return c;
}

// a*b*c*...: state i loops on its own letter and moves forward on later ones.
// Polynomial growth, unless a spare letter doubles a loop.
TCase GenSelfLoopChain(TRng& rng) {
  const int32_t k = Rand(rng, 1, 12);
  const int32_t letters = std::min(k + Rand(rng, 0, 2), MaxLetters);
  TCase c(k, letters);
  std::vector<int32_t> letter_of(static_cast<std::size_t>(letters));
  std::iota(letter_of.begin(), letter_of.end(), 1);
  std::shuffle(letter_of.begin(), letter_of.end(), rng);
  const double forward = std::uniform_real_distribution<double>(0.3, 1.0)(rng);
  const double above = Chance(rng, 0.2) ? 0.2 : 0.0;
  for (int32_t i = 1; i <= k; ++i) {
    for (int32_t m = 1; m <= letters; ++m) {
      const int32_t j = letter_of[static_cast<std::size_t>(m - 1)];
      if (m == i) {
        c.T(i, j) = i;
      } else if (m > i && m <= k && Chance(rng, forward)) {
        c.T(i, j) = m;
      } else if (m > k && Chance(rng, 0.4)) {
        c.T(i, j) = Chance(rng, 0.15) ? i : Rand(rng, i, k);  // a loop of weight 2 is exponential
      } else {
        c.T(i, j) = SpareTarget(rng, k, above);
      }
    }
  }
  int32_t start = 1;
  Renumber(rng, c, start);
  PickStartAndFinals(rng, c, start);
  return c;
}

// Simple cycles of coprime lengths, connected forward by single edges: the
// counts grow polynomially with a period that is the product of the lengths.
TCase GenCoprimeCycles(TRng& rng) {
  constexpr std::array<int32_t, 10> Lengths = {1, 2, 3, 4, 5, 7, 9, 11, 13, 16};
  const int32_t cycles = Rand(rng, 1, 4);
  std::vector<int32_t> first(1, 1);
  for (int32_t m = 0; m < cycles; ++m)
    first.push_back(first.back() + Lengths[static_cast<std::size_t>(Rand(rng, 0, 9))]);
  const int32_t tail = Rand(rng, 0, 2);  // a path into the first cycle
  const int32_t states = first.back() - 1 + tail;
  TCase c(states, Rand(rng, 2, 4));
  auto cycle_of = [&](int32_t s) {
    int32_t m = 0;
    while (first[static_cast<std::size_t>(m) + 1] <= s) ++m;
    return m;
  };
  const double above = Chance(rng, 0.2) ? 0.3 : 0.0;
  const double link = std::uniform_real_distribution<double>(0.05, 0.5)(rng);
  for (int32_t s = 1; s <= states; ++s) {
    for (int32_t j = 1; j <= c.LetterCount; ++j) c.T(s, j) = SpareTarget(rng, states, above);
    if (s > first.back() - 1) {  // tail state
      c.T(s, 1) = s == states ? 1 : s + 1;
      continue;
    }
    const int32_t m = cycle_of(s);
    const int32_t lo = first[static_cast<std::size_t>(m)];
    const int32_t hi = first[static_cast<std::size_t>(m) + 1] - 1;
    c.T(s, 1) = s == hi ? lo : s + 1;
    if (m + 1 < cycles) {
      for (int32_t j = 2; j <= c.LetterCount; ++j)
        if (Chance(rng, link))
          c.T(s, j) = Rand(rng, first[static_cast<std::size_t>(m) + 1], first.back() - 1);
    }
  }
  int32_t start = tail > 0 ? first.back() : 1;
  Renumber(rng, c, start);
  PickStartAndFinals(rng, c, start);
  return c;
}

// One simple cycle plus a single chord: one group with one letter-edge more than
// states, the slowest exponential growth; optional paths before and after.
TCase GenNearCycle(TRng& rng) {
  const int32_t length = Rand(rng, 1, 40);
  const int32_t before = Rand(rng, 0, 3);
  const int32_t after = Rand(rng, 0, 3);
  const int32_t states = before + length + after;
  TCase c(states, Rand(rng, 2, 3));
  const double above = Chance(rng, 0.2) ? 0.3 : 0.0;
  for (int32_t s = 1; s <= states; ++s)
    for (int32_t j = 1; j <= c.LetterCount; ++j) c.T(s, j) = SpareTarget(rng, states, above);
  for (int32_t s = 1; s <= before; ++s) c.T(s, 1) = s + 1;
  const int32_t lo = before + 1;
  const int32_t hi = before + length;
  for (int32_t s = lo; s <= hi; ++s) c.T(s, 1) = s == hi ? lo : s + 1;
  c.T(Rand(rng, lo, hi), 2) = Rand(rng, lo, hi);
  for (int32_t s = hi + 1; s <= states; ++s) c.T(s, 1) = s;  // exits loop on themselves
  if (after > 0) c.T(Rand(rng, lo, hi), c.LetterCount) = hi + 1;
  for (int32_t s = hi + 1; s < states; ++s) c.T(s, 2) = s + 1;
  int32_t start = 1;
  Renumber(rng, c, start);
  PickStartAndFinals(rng, c, start);
  return c;
}

// Every letter a permutation of the states (one letter: polynomial; more:
// exponential), some entries sent to the dead state.
TCase GenPermutation(TRng& rng) {
  TCase c(Chance(rng, 0.9) ? Rand(rng, 1, 30) : Rand(rng, 31, MaxStates), Rand(rng, 1, 3));
  const double dead = Chance(rng, 0.5) ? 0.0 : 0.2;
  for (int32_t j = 1; j <= c.LetterCount; ++j) {
    std::vector<int32_t> perm(static_cast<std::size_t>(c.StateCount));
    std::iota(perm.begin(), perm.end(), 1);
    std::shuffle(perm.begin(), perm.end(), rng);
    for (int32_t i = 1; i <= c.StateCount; ++i)
      c.T(i, j) = Chance(rng, dead) ? 0 : perm[static_cast<std::size_t>(i - 1)];
  }
  PickStartAndFinals(rng, c, Rand(rng, 1, c.StateCount));
  return c;
}

// A chain of strongly connected groups of every kind (single states with and
// without loops, loops of weight 2, simple cycles, dense groups), joined by
// forward edges of random weight.
TCase GenBlocks(TRng& rng) {
  const int32_t blocks = Rand(rng, 1, 5);
  std::vector<std::vector<std::pair<int32_t, int32_t>>> edges;  // per state: (target, weight)
  std::vector<int32_t> block_first;
  for (int32_t b = 0; b < blocks; ++b) {
    const int32_t base = static_cast<int32_t>(edges.size()) + 1;
    block_first.push_back(base);
    const int32_t kind = Rand(rng, 0, 4);
    if (kind == 0) {  // single state, no loop
      edges.emplace_back();
    } else if (kind == 1 || kind == 2) {  // loop of weight 1 or 2
      edges.push_back({{base, kind}});
    } else if (kind == 3) {  // simple cycle
      const int32_t n = Rand(rng, 2, 8);
      for (int32_t s = 0; s < n; ++s) edges.push_back({{base + (s + 1) % n, 1}});
    } else {  // dense: a cycle plus extra internal edges
      const int32_t n = Rand(rng, 2, 4);
      for (int32_t s = 0; s < n; ++s) edges.push_back({{base + (s + 1) % n, 1}});
      const int32_t extra = Rand(rng, 1, n);
      for (int32_t e = 0; e < extra; ++e) {
        // Source before target: the order in which the generator is drawn.
        const int32_t source = base - 1 + Rand(rng, 0, n - 1);
        edges[static_cast<std::size_t>(source)].emplace_back(base + Rand(rng, 0, n - 1), 1);
      }
    }
  }
  const auto states = static_cast<int32_t>(edges.size());
  block_first.push_back(states + 1);
  for (int32_t b = 0; b + 1 < blocks; ++b) {
    const int32_t links = Rand(rng, 1, 3);
    for (int32_t l = 0; l < links; ++l) {
      const int32_t from = Rand(rng, block_first[static_cast<std::size_t>(b)],
                                block_first[static_cast<std::size_t>(b) + 1] - 1);
      const int32_t to = Rand(rng, block_first[static_cast<std::size_t>(b) + 1], states);
      edges[static_cast<std::size_t>(from - 1)].push_back({to, Rand(rng, 1, 3)});
    }
  }
  std::size_t needed = 1;
  for (const auto& out : edges) {
    std::size_t n = 0;
    for (const auto& e : out) n += static_cast<std::size_t>(e.second);
    needed = std::max(needed, n);
  }
  const int32_t letters = std::min(MaxLetters, static_cast<int32_t>(needed) + Rand(rng, 0, 2));
  TCase c(states, letters);
  const double above = Chance(rng, 0.2) ? 0.3 : 0.0;
  for (int32_t s = 1; s <= states; ++s) {
    std::vector<int32_t> row;
    for (const auto& e : edges[static_cast<std::size_t>(s - 1)])
      for (int32_t w = 0; w < e.second; ++w) row.push_back(e.first);
    row.resize(std::min(row.size(), static_cast<std::size_t>(letters)));
    while (row.size() < static_cast<std::size_t>(letters))
      row.push_back(SpareTarget(rng, states, above));
    std::shuffle(row.begin(), row.end(), rng);
    for (int32_t j = 1; j <= letters; ++j) c.T(s, j) = row[static_cast<std::size_t>(j - 1)];
  }
  int32_t start = 1;
  Renumber(rng, c, start);
  PickStartAndFinals(rng, c, start);
  return c;
}

// A deep chain of cycles of distinct lengths, each left once into the next,
// with dead traffic from random slots and sometimes an accumulating target at
// the end: one route, a quasi-polynomial of high degree.
TCase GenCycleChain(TRng& rng) {
  std::vector<int32_t> lengths = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  std::shuffle(lengths.begin(), lengths.end(), rng);
  lengths.resize(static_cast<std::size_t>(Rand(rng, 3, 7)));
  int32_t states = 0;
  for (int32_t c : lengths) states += c;
  TCase c(states, Rand(rng, 2, 4));
  const bool accumulate = Chance(rng, 0.3);
  int32_t base = 1;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    const int32_t len = lengths[i];
    const bool last = i + 1 == lengths.size();
    for (int32_t k = 0; k < len; ++k) {
      const int32_t s = base + k;
      c.T(s, 1) = base + (k + 1) % len;
      for (int32_t j = 2; j <= c.LetterCount; ++j)
        c.T(s, j) = last && accumulate && Chance(rng, 0.3) ? states + 1 : 0;
    }
    if (!last) c.T(base + Rand(rng, 0, len - 1), 2) = base + len + Rand(rng, 0, lengths[i + 1] - 1);
    base += len;
  }
  int32_t start = 1;
  Renumber(rng, c, start);
  PickStartAndFinals(rng, c, start);
  return c;
}

// More cycles on one chain than the growth bound keeps degrees for (17), each
// of 1 to 4 slots, left from one slot or from every slot, with dead letters:
// at a word length far past the first overflow the bound is much too high
// there unless computed for that length, and the evaluation must still find
// the overflow.
TCase GenDeepChain(TRng& rng) {
  std::vector<int32_t> lengths(static_cast<std::size_t>(Rand(rng, 18, 30)));
  for (int32_t& len : lengths) len = Rand(rng, 1, 4);
  int32_t states = 0;
  for (int32_t len : lengths) states += len;
  TCase c(states, Rand(rng, 2, 3));
  const bool every_slot = Chance(rng, 0.3);
  int32_t base = 1;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    const int32_t len = lengths[i];
    const bool last = i + 1 == lengths.size();
    for (int32_t k = 0; k < len; ++k) {
      c.T(base + k, 1) = base + (k + 1) % len;
      if (!last && (every_slot || k + 1 == len)) c.T(base + k, 2) = base + len;
    }
    base += len;
  }
  int32_t start = 1;
  Renumber(rng, c, start);
  PickStartAndFinals(rng, c, start);
  return c;
}

// Cycles of small coprime lengths side by side, entered from a short prefix
// at random offsets; each sends a spike through a chain of doubling states
// into the dead state once per turn, so the dead state's largest count comes
// where the spikes line up, late. Chained, the spikes are near 10^9 (two
// reach it) and some cycles also lead into a second cycle of 2 to 4 states
// whose slots die on the second letter: the dead state then grows between
// the spikes, and its peaks are no longer periodic. Even, the cycles have 2 to
// 12 states, an even number, and spikes near 10^9: two spikes can meet only
// when their residues agree modulo the gcd of the lengths, at least in their
// parity. Spread, 3 to 5 cycles of lengths that share factors with some
// others and not with the rest (2 to 15 states) send their spikes of 2^27 to
// 2^29 from many of their slots: the sums of the parts' largest values pass
// 10^9 on lengths that no residues of the cycles meet on.
// Peaks tied by shared primes: cycles of powers of three distinct primes and
// a hub whose length is their product, entered from a prefix of four states
// on letter 2. Where its place is not a multiple of its prime, a slot of a
// prime power's cycle sends letter 2 into one shared chain of 28 doubling
// states (2^28 words each: four such spikes reach 10^9, three do not), and so
// does a hub's slot whose place shares a prime with the hub, sometimes one
// other too; every other letter 2 dies. Entered in phase, the four never send
// at one length (the search over residues has to go through the prime
// powers' choices); out of phase, or with that other slot, they meet.
TCase GenHubPeaks(TRng& rng) {
  std::array<int32_t, 4> primes = {2, 3, 5, 7};
  std::shuffle(primes.begin(), primes.end(), rng);
  std::array<int32_t, 4> lengths{};  // the prime powers, then the hub
  lengths[3] = 1;
  for (std::size_t i = 0; i < 3; ++i) {
    const int32_t p = primes[i];
    lengths[i] = p <= 3 && Chance(rng, 0.5) ? p * p : p;
    lengths[3] *= p;
  }
  constexpr int32_t Doubling = 28;
  const bool in_phase = Chance(rng, 0.6);
  const int32_t extra = Chance(rng, 0.2) ? 1 : -1;  // the hub's other sending place
  int32_t states = 4 + Doubling;
  for (const int32_t len : lengths) states += len;
  TCase c(states, 2);
  const int32_t chain = 5;
  for (int32_t d = 0; d < Doubling; ++d)
    c.T(chain + d, 1) = c.T(chain + d, 2) = d + 1 < Doubling ? chain + d + 1 : 0;
  int32_t base = chain + Doubling;
  for (int32_t i = 1; i <= 4; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    const int32_t len = lengths[k];
    c.T(i, 1) = i < 4 ? i + 1 : 0;
    // Entered at length i: slot (entry + L - i) mod len at length L.
    const int32_t entry = in_phase ? i % len : Rand(rng, 0, len - 1);
    c.T(i, 2) = base + entry;
    for (int32_t x = 0; x < len; ++x) {
      c.T(base + x, 1) = base + (x + 1) % len;
      const bool sends = i < 4 ? x % primes[k] != 0 : std::gcd(x, len) > 1 || x == extra;
      if (sends) c.T(base + x, 2) = chain;
    }
    base += len;
  }
  int32_t start = 1;
  Renumber(rng, c, start);
  PickStartAndFinals(rng, c, start);
  return c;
}

enum class TPeaks { Coprime, Chained, Even, Spread };

TCase GenPeaks(TRng& rng, TPeaks kind) {
  const bool chained = kind == TPeaks::Chained;
  constexpr std::array<int32_t, 6> Lengths = {2, 3, 5, 7, 9, 11};
  const bool spread = kind == TPeaks::Spread;
  const int32_t cycles = spread ? Rand(rng, 3, 5) : Rand(rng, 2, kind == TPeaks::Even ? 4 : 3);
  std::vector<int32_t> lengths;
  while (static_cast<int32_t>(lengths.size()) < cycles) {
    if (kind == TPeaks::Even) {
      lengths.push_back(2 * Rand(rng, 1, 6));
      continue;
    }
    if (spread) {
      constexpr std::array<int32_t, 12> Shared = {2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 15};
      const int32_t len = Shared[static_cast<std::size_t>(Rand(rng, 0, 11))];
      if (std::find(lengths.begin(), lengths.end(), len) == lengths.end()) lengths.push_back(len);
      continue;
    }
    const int32_t len = Lengths[static_cast<std::size_t>(Rand(rng, 0, 5))];
    if (std::all_of(lengths.begin(), lengths.end(),
                    [&](int32_t o) { return std::gcd(o, len) == 1; }))
      lengths.push_back(len);
  }
  // A spike of 2^29 from 29 doubling states: two reach 10^9.
  const int32_t doubling = kind == TPeaks::Coprime ? Rand(rng, 2, 12)
                           : spread                ? Rand(rng, 27, 29)
                                                   : 29;
  std::vector<int32_t> second(lengths.size(), 0);
  if (chained)
    for (int32_t& c : second) c = Chance(rng, 0.6) ? Rand(rng, 2, 4) : 0;
  int32_t states = cycles;  // the prefix
  for (std::size_t i = 0; i < lengths.size(); ++i) states += lengths[i] + doubling + second[i];
  TCase c(states, 2);
  int32_t base = cycles + 1;
  for (int32_t i = 1; i <= cycles; ++i) {
    const int32_t len = lengths[static_cast<std::size_t>(i - 1)];
    c.T(i, 1) = i < cycles ? i + 1 : 0;
    c.T(i, 2) = base + Rand(rng, 0, len - 1);
    for (int32_t k = 0; k < len; ++k) c.T(base + k, 1) = base + (k + 1) % len;
    const int32_t chain = base + len;
    c.T(base, 2) = chain;
    for (int32_t k = 1; spread && k < len; ++k)
      if (Chance(rng, 0.5)) c.T(base + k, 2) = chain;
    for (int32_t d = 0; d < doubling; ++d)
      c.T(chain + d, 1) = c.T(chain + d, 2) = d + 1 < doubling ? chain + d + 1 : 0;
    base = chain + doubling;
    const int32_t next = second[static_cast<std::size_t>(i - 1)];
    if (next > 0) {
      c.T(chain - len + (len > 1 ? 1 : 0), 2) = base;
      for (int32_t k = 0; k < next; ++k) c.T(base + k, 1) = base + (k + 1) % next;
      base += next;
    }
  }
  int32_t start = 1;
  Renumber(rng, c, start);
  PickStartAndFinals(rng, c, start);
  return c;
}

// Many routes: layers of single states, each letter forward to a random later
// layer or into one of two cycles in a row, with dead traffic.
TCase GenParallelRoutes(TRng& rng) {
  const int32_t layers = Rand(rng, 3, 12);
  const int32_t first = Rand(rng, 1, 6);
  const int32_t second = Rand(rng, 1, 6);
  const int32_t states = layers + first + second;
  TCase c(states, Rand(rng, 2, 5));
  const int32_t a0 = layers + 1;
  const int32_t b0 = a0 + first;
  for (int32_t i = 1; i <= layers; ++i)
    for (int32_t j = 1; j <= c.LetterCount; ++j)
      c.T(i, j) = Chance(rng, 0.2)                 ? 0
                  : i < layers && Chance(rng, 0.6) ? Rand(rng, i + 1, layers)
                                                   : Rand(rng, a0, states);
  for (int32_t k = 0; k < first; ++k) {
    c.T(a0 + k, 1) = a0 + (k + 1) % first;
    for (int32_t j = 2; j <= c.LetterCount; ++j)
      c.T(a0 + k, j) = Chance(rng, 0.4) ? Rand(rng, b0, states) : 0;
  }
  for (int32_t k = 0; k < second; ++k) c.T(b0 + k, 1) = b0 + (k + 1) % second;
  int32_t start = 1;
  Renumber(rng, c, start);
  PickStartAndFinals(rng, c, start);
  return c;
}

// Slow growth with wide fan-out: a near-cycle (a cycle and one chord) whose
// other letters fan out to many states that only die (at once or along runs
// of such states), pass their counts on to states above StateCount, loop
// on themselves or go round in cycles of 2 to 10 of them.
TCase GenFanOut(TRng& rng) {
  const int32_t length = Rand(rng, 2, 40);
  const int32_t fans = Rand(rng, 1, 40);
  const int32_t states = length + fans;
  TCase c(states, Rand(rng, 3, 8));
  const double fan = std::uniform_real_distribution<double>(0.3, 1.0)(rng);
  const double above = Chance(rng, 0.3) ? 0.3 : 0.0;
  const double loop = Chance(rng, 0.3) ? 0.2 : 0.0;
  const double onward = Chance(rng, 0.5) ? 0.2 : 0.8;
  for (int32_t s = 1; s <= length; ++s) {
    c.T(s, 1) = s % length + 1;
    for (int32_t j = 3; j <= c.LetterCount; ++j)
      c.T(s, j) = Chance(rng, fan) ? Rand(rng, length + 1, states) : 0;
  }
  c.T(Rand(rng, 1, length), 2) = Rand(rng, 1, length);
  for (int32_t s = length + 1; s <= states; ++s) {
    for (int32_t j = 1; j <= c.LetterCount; ++j) c.T(s, j) = SpareTarget(rng, states, above);
    if (Chance(rng, loop)) c.T(s, 1) = s;
    if (s < states && Chance(rng, onward))  // dies later, after a run of such states
      c.T(s, 2) = Chance(rng, 0.7) ? s + 1 : Rand(rng, s + 1, states);
  }
  // Some go round in short cycles of such states instead.
  const double cycles = Chance(rng, 0.3) ? 0.3 : 0.0;
  for (int32_t s = length + 1; s <= states; ++s) {
    const int32_t size = Rand(rng, 2, 10);
    if (s + size - 1 > states || !Chance(rng, cycles)) continue;
    for (int32_t k = 0; k < size; ++k) c.T(s + k, 1) = s + (k + 1) % size;
    s += size - 1;
  }
  int32_t start = 1;
  Renumber(rng, c, start);
  PickStartAndFinals(rng, c, start);
  return c;
}

// Long chains of states with one way in and one way out on a single letter
// (delays), hanging from a small growing core: they run back into the core
// (long junction delays), branch into trees, end in cycles of their own or at
// the dead state.
TCase GenDelayChains(TRng& rng) {
  const int32_t core = Rand(rng, 1, 3);
  const int32_t chains = Rand(rng, 1, 4);
  std::vector<int32_t> lengths;
  int32_t states = core;
  for (int32_t k = 0; k < chains; ++k) {
    lengths.push_back(Chance(rng, 0.3) ? Rand(rng, 40, 150) : Rand(rng, 1, 20));
    states += lengths.back();
  }
  TCase c(states, Rand(rng, 2, 3));
  for (int32_t s = 1; s <= core; ++s) {
    c.T(s, 1) = s % core + 1;
    c.T(s, 2) = Chance(rng, 0.5) ? Rand(rng, 1, core) : 0;  // growth in the core, or none
  }
  int32_t next = core + 1;
  for (int32_t k = 0; k < chains; ++k) {
    const int32_t first = next;
    const int32_t last = next + lengths[static_cast<std::size_t>(k)] - 1;
    next = last + 1;
    // Entered from the core, or branching off an earlier chain.
    const int32_t from =
        first > core + 1 && Chance(rng, 0.3) ? Rand(rng, core + 1, first - 1) : Rand(rng, 1, core);
    c.T(from, c.LetterCount) = first;
    for (int32_t s = first; s < last; ++s) c.T(s, 1) = s + 1;
    const int32_t end = Rand(rng, 0, 3);
    if (end == 0) c.T(last, 1) = Rand(rng, 1, core);  // back into the core
    if (end == 1) c.T(last, 1) = first;               // a cycle of its own
    if (end == 2) c.T(last, 1) = AboveTarget(rng, states);
  }
  int32_t start = 1;
  Renumber(rng, c, start);
  PickStartAndFinals(rng, c, start);
  return c;
}

// Slow growth read alike by many: a near-cycle whose other letters each go
// to one of a few collectors, every slot sending one letter to each (so
// that they hold equal counts), to the first half alike and to the others
// at random, or all at random; the collectors go on to one state on one
// letter, or on several into a loop (weights too large for sums), and from
// there along a chain to the dead state; they may loop themselves, or lie
// above StateCount, where their counts accumulate.
TCase GenCollectors(TRng& rng) {
  const int32_t length = Rand(rng, 2, 40);
  const int32_t collectors = Rand(rng, 2, 12);
  const int32_t chain = Rand(rng, 0, 6);
  const int32_t states = length + collectors + 1 + chain;
  TCase c(states, collectors + 2);
  const int32_t alike = Rand(rng, 0, 2);  // all, the first half, none
  const bool above = Chance(rng, 0.15);
  const int32_t first = above ? states + 1 : length + 1;  // the first collector
  for (int32_t s = 1; s <= length; ++s) {
    c.T(s, 1) = s % length + 1;
    for (int32_t k = 1; k <= collectors; ++k) {
      const bool same = alike == 0 || (alike == 1 && 2 * k <= collectors);
      c.T(s, k + 2) = first + (same ? k - 1 : Rand(rng, 0, collectors - 1));
    }
  }
  c.T(Rand(rng, 1, length), 2) = Rand(rng, 1, length);
  const int32_t sink = length + collectors + 1;
  const bool heavy = Chance(rng, 0.3);
  const bool loops = Chance(rng, 0.2);
  for (int32_t k = length + 1; k < sink && !above; ++k) {
    for (int32_t j = 1; j <= (heavy ? std::min(4, c.LetterCount) : 1); ++j) c.T(k, j) = sink;
    if (loops) c.T(k, c.LetterCount) = k;
  }
  if (heavy) c.T(sink, 1) = sink;
  if (chain > 0) c.T(sink, 2) = sink + 1;
  for (int32_t s = sink + 1; s < states; ++s) c.T(s, 1) = s + 1;
  int32_t start = 1;
  Renumber(rng, c, start);
  PickStartAndFinals(rng, c, start);
  return c;
}

TCase Generate(TRng& rng, EFamily family) {
  switch (family) {
    case EFamily::Uniform: return GenUniform(rng, 0.1, 0.1, Chance(rng, 0.5) ? 0.0 : 0.2);
    case EFamily::PassThrough: return GenPassThrough(rng);
    case EFamily::DeadTraffic: return GenUniform(rng, 0.5, 0.05, 0.1);
    case EFamily::AboveStateCount: return GenUniform(rng, 0.1, 0.35, 0.1);
    case EFamily::SelfLoopChain: return GenSelfLoopChain(rng);
    case EFamily::CoprimeCycles: return GenCoprimeCycles(rng);
    case EFamily::NearCycle: return GenNearCycle(rng);
    case EFamily::Permutation: return GenPermutation(rng);
    case EFamily::Blocks: return GenBlocks(rng);
    case EFamily::CycleChain: return GenCycleChain(rng);
    case EFamily::CoprimePeaks: return GenPeaks(rng, TPeaks::Coprime);
    case EFamily::ParallelRoutes: return GenParallelRoutes(rng);
    case EFamily::FanOut: return GenFanOut(rng);
    case EFamily::DelayChains: return GenDelayChains(rng);
    case EFamily::DeepChain: return GenDeepChain(rng);
    case EFamily::ChainedPeaks: return GenPeaks(rng, TPeaks::Chained);
    case EFamily::EvenPeaks: return GenPeaks(rng, TPeaks::Even);
    case EFamily::Collectors: return GenCollectors(rng);
    case EFamily::SpreadPeaks: return GenPeaks(rng, TPeaks::Spread);
    case EFamily::HubPeaks: return GenHubPeaks(rng);
    case EFamily::Count: break;
  }
  return {};
}

// First failing word length for 10^9, 10^18 and 10^99, found by following the
// literal algorithm in floating point (0 where none comes up to max_length).
// Rounding may move a boundary by a length; the probes around it do not care.
std::array<int32_t, 3> FirstOverflows(const TAutomaton& a, int32_t max_length) {
  std::array<int32_t, 3> first{};
  constexpr std::array<double, 3> Capacity = {1e9, 1e18, 1e99};
  if (a.StartState < 0 || a.StartState > MaxStates || a.StateCount > MaxStates) return first;
  for (int32_t i = 1; i <= a.StateCount; ++i)
    for (int32_t j = 1; j <= a.LetterCount; ++j)
      if (a.Trans[i][j] < 0 || a.Trans[i][j] > MaxStates) return first;
  std::vector<double> cur(MaxStates + 1, 0.0);
  std::vector<double> prev(static_cast<std::size_t>(std::max(a.StateCount, 0)) + 1);
  cur[static_cast<std::size_t>(a.StartState)] = 1;
  double largest = 0;
  for (int32_t length = 1; length <= max_length; ++length) {
    std::copy(cur.begin(), cur.begin() + static_cast<std::ptrdiff_t>(prev.size()), prev.begin());
    for (int32_t x = 0; x <= a.StateCount; ++x) cur[static_cast<std::size_t>(x)] = 0;
    for (int32_t i = 1; i <= a.StateCount; ++i) {
      const double p = prev[static_cast<std::size_t>(i)];
      if (p == 0) continue;
      for (int32_t j = 1; j <= a.LetterCount; ++j) {
        double& t = cur[static_cast<std::size_t>(a.Trans[i][j])];
        t += p;
        largest = std::max(largest, t);
      }
    }
    double total = 0;
    for (int32_t i = 1; i <= a.StateCount; ++i)
      if (a.IsFinal[i]) total += cur[static_cast<std::size_t>(i)];
    bool all = true;
    for (std::size_t k = 0; k < 3; ++k) {
      if (first[k] == 0 && (largest >= Capacity[k] || total >= Capacity[k])) first[k] = length;
      all = all && first[k] != 0;
    }
    if (all) break;
  }
  return first;
}

struct TStats {
  int64_t Cases = 0;
  int64_t ResolutionFailures = 0;
  int64_t Comparisons = 0;
  int64_t Values = 0;
  int64_t Overflows = 0;
  int64_t RangeErrors = 0;
  int64_t BoundaryProbes = 0;
  int64_t LongRuns = 0;
  int64_t Mismatches = 0;
  std::array<int64_t, static_cast<std::size_t>(EFamily::Count)> PerFamily{};
};

TEST(CountWordsEquivalence, SeededRandomAutomataAgainstLiteral) {
  const auto seed = EnvNumber("LEXCOUNT_SEED", DefaultSeed);
  const int64_t cases = EnvInt("LEXCOUNT_CASES", DefaultCases);
  const int64_t first_case = EnvInt("LEXCOUNT_FIRST_CASE", 0);
  const int64_t budget = EnvInt("LEXCOUNT_REF_BUDGET", 2000000);
  std::printf("random run: LEXCOUNT_SEED=%" PRIu64 " LEXCOUNT_CASES=%" PRId64
              " LEXCOUNT_FIRST_CASE=%" PRId64 " LEXCOUNT_REF_BUDGET=%" PRId64 "\n",
              seed, cases, first_case, budget);
  std::fflush(stdout);
  ::testing::Test::RecordProperty("seed", std::to_string(seed));

  TStats stats;
  for (int64_t index = first_case; index < first_case + cases; ++index) {
    TRng rng(SplitMix(seed ^ SplitMix(static_cast<uint64_t>(index))));
    const auto family =
        static_cast<EFamily>(Rand(rng, 0, static_cast<int64_t>(EFamily::Count) - 1));
    const TCase c = Generate(rng, family);
    ++stats.Cases;
    ++stats.PerFamily[static_cast<std::size_t>(family)];
    auto a = Build(c);
    if (!Resolve(*a)) {
      ++stats.ResolutionFailures;
      continue;
    }

    // The literal algorithm's work per length: one copy of every count, one
    // addition per state and letter.
    const int64_t per_length =
        std::max<int64_t>(c.StateCount, 0) * std::max<int64_t>(c.LetterCount, 0) + 64;
    auto affordable = [&](int limbs) {
      return static_cast<int32_t>(std::min<int64_t>(budget / (per_length * limbs), MaxLength));
    };
    const std::array<int32_t, 3> first = FirstOverflows(*a, affordable(1));

    std::vector<std::pair<int32_t, int>> probes;  // (length, limbs)
    for (std::size_t k = 0; k < 3; ++k) {
      const int limbs = AllLimbs[k];
      if (first[k] == 0 || first[k] > affordable(limbs)) continue;
      for (int32_t d = -2; d <= 1; ++d)
        if (first[k] + d >= 0 && (d >= -1 || Chance(rng, 0.3)))
          probes.emplace_back(first[k] + d, limbs);
      stats.BoundaryProbes += 1;
    }
    {
      // Named so that the length is drawn before the limbs, as in a braced list.
      const int32_t length = Rand(rng, 0, std::min(12, affordable(11)));
      probes.emplace_back(length, AllLimbs[static_cast<std::size_t>(Rand(rng, 0, 2))]);
    }
    {
      const int limbs = AllLimbs[static_cast<std::size_t>(Rand(rng, 0, 2))];
      probes.emplace_back(Rand(rng, 0, std::min(affordable(limbs), 400)), limbs);
    }
    if (Chance(rng, 0.2)) {  // as long as the literal algorithm can afford: long words, periods
      const int limbs = AllLimbs[static_cast<std::size_t>(Rand(rng, 0, 2))];
      probes.emplace_back(Rand(rng, std::min(affordable(limbs), 400), affordable(limbs)), limbs);
    }
    if (Chance(rng, 0.03)) probes.emplace_back(Chance(rng, 0.5) ? -1 : INT32_MIN, 11);
    // A word far past the first overflow, which the literal algorithm reaches
    // and stops at.
    for (std::size_t k = 0; k < 2; ++k)
      if (first[k] != 0 && first[k] + 2 <= affordable(AllLimbs[k]) && Chance(rng, 0.5))
        probes.emplace_back(Chance(rng, 0.5) ? MaxLength : Rand(rng, first[k], MaxLength),
                            AllLimbs[k]);

    for (const auto& [length, limbs] : probes) {
      ++stats.Comparisons;
      const TComparison r = Compare(*a, length, limbs);
      if (r.Literal == AssertionText) {
        ++stats.Overflows;
      } else if (r.Literal == RangeText) {
        ++stats.RangeErrors;
      } else {
        ++stats.Values;
      }
      if (!r.Equal && ++stats.Mismatches <= 3) {
        const auto [small, small_length] = Shrink(c, length, limbs);
        auto b = Build(small);
        Resolve(*b);
        ADD_FAILURE() << "seed " << seed << ", case " << index << " (" << FamilyName(family)
                      << "): " << Report(c, length, limbs, r) << "shrunk to: "
                      << Report(small, small_length, limbs, Compare(*b, small_length, limbs));
      }
    }

    // Long words, where the literal algorithm cannot follow: a count that fits
    // with fewer limbs is the same count with more, and a failure with more
    // limbs is a failure with fewer.
    if (Chance(rng, 0.05) && c.StateCount <= 60) {
      ++stats.LongRuns;
      const int32_t length = Chance(rng, 0.5) ? MaxLength : Rand(rng, 100000, MaxLength);
      a->WordLength = length;
      std::array<std::string, 3> outcome;
      for (std::size_t k = 0; k < 3; ++k) outcome[k] = EngineOutcome(AllLimbs[k], *a);
      for (std::size_t k = 0; k + 1 < 3; ++k) {
        const bool fits = outcome[k] != AssertionText;
        if ((fits && outcome[k + 1] != outcome[k]) || (!fits && outcome[k + 1] == RangeText)) {
          ++stats.Mismatches;
          ADD_FAILURE() << "seed " << seed << ", case " << index << " (" << FamilyName(family)
                        << "), limbs " << AllLimbs[k] << " vs " << AllLimbs[k + 1] << ": "
                        << outcome[k] << " vs " << outcome[k + 1] << "\n"
                        << InputText(c, length);
        }
      }
    }
  }

  std::printf(
      "random run: %" PRId64 " automata (%" PRId64 " fail in resolution), %" PRId64
      " comparisons (%" PRId64 " values, %" PRId64 " overflows, %" PRId64 " range errors), %" PRId64
      " boundaries probed, %" PRId64 " long-word runs, %" PRId64 " mismatches\n",
      stats.Cases, stats.ResolutionFailures, stats.Comparisons, stats.Values, stats.Overflows,
      stats.RangeErrors, stats.BoundaryProbes, stats.LongRuns, stats.Mismatches);
  std::printf("random run by family:");
  for (std::size_t f = 0; f < stats.PerFamily.size(); ++f)
    std::printf(" %s %" PRId64, FamilyName(static_cast<EFamily>(f)), stats.PerFamily[f]);
  std::printf("\n");
  std::printf("long words evaluated: %" PRId64 " fit, %" PRId64 " overflow, %" PRId64
              " undecided (then stepped)\n",
              Evaluated[0], Evaluated[1], Evaluated[2]);
  std::printf("dead state's lengths gone through: %" PRId64 "\n", Swept);
  std::printf("growing words evaluated: %" PRId64 " fit, %" PRId64 " overflow, %" PRId64
              " undecided (then stepped)\n",
              Grown[0], Grown[1], Grown[2]);
  EXPECT_EQ(stats.Mismatches, 0) << "replay with LEXCOUNT_SEED=" << seed;
  EXPECT_GT(Evaluated[0], 0) << "the evaluation never fitted";
  EXPECT_GT(Evaluated[1], 0) << "the evaluation never overflowed";
  EXPECT_EQ(Evaluated[2], 0) << "the evaluation left answers to stepping";
  EXPECT_GT(Swept, 0) << "the dead state's lengths were never gone through";
}

// ---------------------------------------------------------------------------
// Exact counts at any length, for shapes whose count has a closed form.

// An unbounded decimal number, base 10^9, least significant limb first: just
// enough arithmetic for binomial coefficients.
using TWide = std::vector<uint64_t>;
__extension__ using TU128 = unsigned __int128;

void MulSmall(TWide& x, uint64_t m) {
  uint64_t carry = 0;
  for (uint64_t& limb : x) {
    const TU128 p = static_cast<TU128>(limb) * m + carry;
    limb = static_cast<uint64_t>(p % BigBase);
    carry = static_cast<uint64_t>(p / BigBase);
  }
  while (carry != 0) {
    x.push_back(carry % BigBase);
    carry /= BigBase;
  }
}

void DivSmallExact(TWide& x, uint64_t d) {
  TU128 rest = 0;
  for (std::size_t k = x.size(); k-- > 0;) {
    const TU128 cur = rest * BigBase + x[k];
    x[k] = static_cast<uint64_t>(cur / d);
    rest = cur % d;
  }
  while (x.size() > 1 && x.back() == 0) x.pop_back();
}

void AddWide(TWide& x, const TWide& y) {
  x.resize(std::max(x.size(), y.size()), 0);
  uint64_t carry = 0;
  for (std::size_t k = 0; k < x.size(); ++k) {
    const uint64_t s = x[k] + (k < y.size() ? y[k] : 0) + carry;
    x[k] = s % BigBase;
    carry = s / BigBase;
  }
  if (carry != 0) x.push_back(carry);
}

TWide Binomial(int64_t n, int64_t r) {
  if (r < 0 || n < r) return {0};
  TWide c{1};
  for (int64_t i = 1; i <= r; ++i) {
    MulSmall(c, static_cast<uint64_t>(n - r + i));
    DivSmallExact(c, static_cast<uint64_t>(i));
  }
  return c;
}

bool FitsIn(const TWide& x, int limbs) {
  std::size_t top = x.size();
  while (top > 1 && x[top - 1] == 0) --top;
  return top <= static_cast<std::size_t>(limbs);
}

std::string Decimal(const TWide& x) {
  std::size_t top = x.size() - 1;
  while (top > 0 && x[top] == 0) --top;
  std::string text = std::to_string(x[top]);
  char group[16];
  for (std::size_t j = top; j-- > 0;) {
    std::snprintf(group, sizeof group, "%09" PRIu64, x[j]);
    text += group;
  }
  return text;
}

// Non-decreasing words over k letters: state i loops on letter i, moves to
// state j on every later letter j and to the dead state on earlier ones; every
// state accepts. The count is C(L+k-1, k-1). The largest counts that a run
// passes through are the total at L and the dead state's count at L, which is
// the sum of (i-1) x count_i(L-1) with count_i(m) = C(m+i-2, i-1).
TCase SortedWords(int32_t k) {
  TCase c(k, k);
  for (int32_t i = 1; i <= k; ++i)
    for (int32_t j = 1; j <= k; ++j) c.T(i, j) = j < i ? 0 : j;
  c.StartState = 1;
  for (int32_t i = 1; i <= k; ++i) c.Finals.push_back(i);
  return c;
}

std::string SortedWordsOutcome(int32_t k, int32_t length, int limbs) {
  if (length <= 0) return "1";
  const TWide total = Binomial(int64_t{length} + k - 1, k - 1);
  TWide dead{0};
  for (int32_t i = 2; i <= k; ++i) {
    TWide count = length - 1 == 0 ? TWide{0} : Binomial(int64_t{length} - 1 + i - 2, i - 1);
    MulSmall(count, static_cast<uint64_t>(i - 1));
    AddWide(dead, count);
  }
  if (!FitsIn(total, limbs) || !FitsIn(dead, limbs)) return AssertionText;
  return Decimal(total);
}

TEST(CountWordsEquivalence, SortedWordsMatchTheBinomialAtEveryLength) {
  const int64_t budget = EnvInt("LEXCOUNT_REF_BUDGET", 2000000);
  for (int32_t k = 1; k <= 12; ++k) {
    auto a = Build(SortedWords(k));
    for (int32_t length : {0,         1,         2,         3,          7,
                           20,        21,        22,        23,         166,
                           167,       1000,      31622,     31623,      65536,
                           123456789, 999999998, 999999999, 1000000000, MaxLength - 1,
                           MaxLength}) {
      for (int limbs : AllLimbs) {
        a->WordLength = length;
        const std::string expected = SortedWordsOutcome(k, length, limbs);
        EXPECT_EQ(EngineOutcome(limbs, *a), expected)
            << "k " << k << ", length " << length << ", limbs " << limbs;
        // The closed form itself, checked against the literal algorithm.
        if (int64_t{length} * (k * k + 64) * limbs <= budget) {
          EXPECT_EQ(LiteralOutcome(limbs, *a), expected) << "k " << k << ", length " << length;
        }
      }
    }
  }
}

// A simple cycle on the first letter, every other letter dead: one word, the
// power of the first letter, ending where the cycle puts it.
TEST(CountWordsEquivalence, CycleCountsOneWordOnItsResidue) {
  for (int32_t n : {1, 2, 3, 7, 10, 997, 1000}) {
    for (int32_t letters : {1, 26}) {
      TCase c(n, letters);
      for (int32_t s = 1; s <= n; ++s) c.T(s, 1) = s % n + 1;
      c.StartState = 1;
      const int32_t accepting = n > 2 ? 3 : n;
      c.Finals = {accepting};
      auto a = Build(c);
      for (int32_t length : {0, 1, 2, 5, 999, 1000, 1001, 123456789, MaxLength - 1, MaxLength}) {
        a->WordLength = length;
        const bool hit = length % n == (accepting - 1) % n;
        for (int limbs : {1, 11})
          EXPECT_EQ(EngineOutcome(limbs, *a), hit ? "1" : "0")
              << "cycle " << n << ", letters " << letters << ", length " << length;
      }
    }
  }
}

// A cycle of p states on the first letter whose state x leaves on the second
// letter into a cycle of q states, p and q coprime: the words a^m b a^n with
// m + 1 + n = L, m on x's residue mod p and n on the accepting state's mod q.
TEST(CountWordsEquivalence, TwoCoprimeCyclesCountByResidues) {
  struct TShape {
    int64_t P, Q, Exit, Accept;  // Exit in 0..P-1, Accept in 0..Q-1 (positions in the cycles)
  };
  for (const TShape& s : {TShape{2, 3, 1, 2}, TShape{3, 5, 0, 4}, TShape{7, 11, 6, 0},
                          TShape{13, 16, 5, 9}, TShape{1, 1, 0, 0}}) {
    const auto states = static_cast<int32_t>(s.P + s.Q);
    TCase c(states, 2);
    for (int32_t k = 0; k < s.P; ++k) c.T(k + 1, 1) = static_cast<int32_t>((k + 1) % s.P + 1);
    for (int32_t k = 0; k < s.Q; ++k)
      c.T(static_cast<int32_t>(s.P) + k + 1, 1) = static_cast<int32_t>(s.P + (k + 1) % s.Q + 1);
    c.T(static_cast<int32_t>(s.Exit) + 1, 2) = static_cast<int32_t>(s.P) + 1;
    c.StartState = 1;
    c.Finals = {static_cast<int32_t>(s.P + s.Accept + 1)};
    auto a = Build(c);
    for (int64_t length :
         {0LL, 1LL, 2LL, 30LL, 1000LL, 99999LL, 123456789LL, 2147483646LL, 2147483647LL}) {
      // Count m in 0..L-1 with m = Exit mod P and L-1-m = Accept mod Q.
      int64_t words = 0;
      for (int64_t m0 = 0; m0 < s.P * s.Q && m0 <= length - 1; ++m0) {
        if (m0 % s.P == s.Exit && ((length - 1 - m0) % s.Q + s.Q) % s.Q == s.Accept)
          words += (length - 1 - m0) / (s.P * s.Q) + 1;
      }
      a->WordLength = static_cast<int32_t>(length);
      // No count exceeds L/P + 2 (the second cycle's states and the dead
      // state together); with one limb only lengths below that bound are exact.
      for (int limbs : {1, 2, 11}) {
        if (limbs == 1 && length / s.P + 2 >= BigBase) continue;
        EXPECT_EQ(EngineOutcome(limbs, *a), std::to_string(words))
            << "cycles " << s.P << " and " << s.Q << ", length " << length << ", limbs " << limbs;
      }
    }
  }
}

// One letter permuting all 1000 states: the start's orbit decides every length.
TEST(CountWordsEquivalence, PermutationFollowsTheStartStatesOrbit) {
  TRng rng(12345);  // NOLINT(cert-msc51-cpp): a fixed permutation, the same on every run
  std::vector<int32_t> perm(MaxStates);
  std::iota(perm.begin(), perm.end(), 1);
  std::shuffle(perm.begin(), perm.end(), rng);
  TCase c(MaxStates, 1);
  for (int32_t i = 1; i <= MaxStates; ++i) c.T(i, 1) = perm[static_cast<std::size_t>(i - 1)];
  c.StartState = 1;
  c.Finals = {1, 500, 1000};
  std::vector<int32_t> orbit = {1};
  while (c.T(orbit.back(), 1) != 1) orbit.push_back(c.T(orbit.back(), 1));
  auto a = Build(c);
  for (int32_t length : {0, 1, 999, 1000, 65537, 123456789, MaxLength}) {
    const int32_t at = orbit[static_cast<std::size_t>(length % static_cast<int32_t>(orbit.size()))];
    const bool accepted = at == 1 || at == 500 || at == 1000;
    a->WordLength = length;
    EXPECT_EQ(EngineOutcome(11, *a), accepted ? "1" : "0") << "length " << length;
  }
}

// ---------------------------------------------------------------------------
// Known overflow boundaries, one per way the first overflow can come: in a
// state, in the dead state, in an entry above StateCount, or in the total only;
// with exponential and with polynomial growth.

struct TBoundary {
  const char* Name;
  TCase Automaton;
  int Limbs;
  int32_t LastLength;     // the longest word that still fits
  const char* LastCount;  // its count
};

TCase OneStateLoops(int32_t letters, int32_t loops, int32_t other_target) {
  TCase c(1, letters);
  for (int32_t j = 1; j <= letters; ++j) c.T(1, j) = j <= loops ? 1 : other_target;
  c.Finals = {1};
  return c;
}

TCase TwoAcceptingStates() {  // each holds half of the 2^L words
  TCase c(2, 2);
  c.T(1, 1) = 1;
  c.T(1, 2) = 2;
  c.T(2, 1) = 1;
  c.T(2, 2) = 2;
  c.Finals = {1, 2};
  return c;
}

TCase SortedWordsAccepting(int32_t k, std::vector<int32_t> finals) {
  TCase c = SortedWords(k);
  c.Finals = std::move(finals);
  return c;
}

TCase NearCycle(int32_t n, int32_t from, int32_t to, int32_t accepting) {
  TCase c(n, 2);
  for (int32_t s = 1; s <= n; ++s) c.T(s, 1) = s % n + 1;
  c.T(from, 2) = to;
  c.Finals = {accepting};
  return c;
}

// Seven states in a row joined by all 26 letters, then a loop on the first
// letter: 26^L words until length 7, then 26^7 for ever (and 25 x 26^7 dead
// each length). Bounded growth, for which the engine need not step far.
TCase WideRowIntoLoop() {
  TCase c(8, MaxLetters);
  for (int32_t i = 1; i <= 7; ++i)
    for (int32_t j = 1; j <= MaxLetters; ++j) c.T(i, j) = i + 1;
  c.T(8, 1) = 8;
  c.Finals = {7, 8};
  return c;
}

std::vector<TBoundary> Boundaries() {
  return {
      // Exponential growth.
      {"2^L in the state", OneStateLoops(2, 2, 0), 1, 29, "536870912"},
      {"2^L in the state", OneStateLoops(2, 2, 0), 2, 59, "576460752303423488"},
      {"2^L in the state", OneStateLoops(2, 2, 0), 11, 328,
       "546812681195752981093125556779405341338292357723303109106442651602488249799843980805878294"
       "255763456"},
      {"2^L in the total only", TwoAcceptingStates(), 1, 29, "536870912"},
      {"2^L in the total only", TwoAcceptingStates(), 2, 59, "576460752303423488"},
      {"24 x 2^(L-1) in the dead state", OneStateLoops(26, 2, 0), 1, 26, "67108864"},
      {"24 x 2^(L-1) in the dead state", OneStateLoops(26, 2, 0), 2, 56, "72057594037927936"},
      {"24 x (2^L-1) above StateCount", OneStateLoops(26, 2, 2), 1, 25, "33554432"},
      {"24 x (2^L-1) above StateCount", OneStateLoops(26, 2, 2), 2, 55, "36028797018963968"},
      {"10-cycle with a chord", NearCycle(10, 5, 1, 1), 1, 215, "701408733"},
      {"10-cycle with a chord", NearCycle(10, 5, 1, 1), 2, 430, "679891637638612258"},
      {"10-cycle with a chord", NearCycle(10, 5, 1, 1), 11, 2370,
       "831082459908702935293955784701120993704369028200651613859972830080739980541065544674812034"
       "151699525"},
      {"7-cycle with a loop", NearCycle(7, 3, 3, 1), 1, 92, "112371609"},
      {"7-cycle with a loop", NearCycle(7, 3, 3, 1), 2, 184, "137828778005103311"},
      // Polynomial growth.
      {"a*b*: L+1 in the total only", SortedWords(2), 1, 999999998, "999999999"},
      {"a*b*: L in a state that does not accept", SortedWordsAccepting(2, {1}), 1, 999999999, "1"},
      {"a*b*c*: 2 x C(L,2) in the dead state", SortedWords(3), 1, 31622, "500022876"},
      {"a*b*c*: 2 x C(L,2) in the dead state", SortedWords(3), 2, 1000000000, "500000001500000001"},
      {"a*b*c*d*", SortedWords(4), 1, 1259, "334190220"},
      {"a*b*c*d*", SortedWords(4), 2, 1259920, "333334087432630921"},
      {"a*b*c*d*e*", SortedWords(5), 2, 49491, "250023841904582695"},
      {"12 sorted letters", SortedWords(12), 1, 21, "129024480"},
      {"12 sorted letters", SortedWords(12), 2, 166, "97465194186982440"},
      {"a* with L above StateCount", OneStateLoops(2, 1, 2), 1, 999999999, "1"},
      // Bounded growth.
      {"26^7 into a loop", WideRowIntoLoop(), 1, 6, "308915776"},
  };
}

TEST(CountWordsEquivalence, FirstOverflowComesExactlyAtTheKnownLength) {
  const int64_t budget = EnvInt("LEXCOUNT_REF_BUDGET", 2000000);
  for (const TBoundary& b : Boundaries()) {
    auto a = Build(b.Automaton);
    const int64_t per_length = int64_t{b.Automaton.StateCount} * b.Automaton.LetterCount + 64;
    for (int32_t length : {b.LastLength, b.LastLength + 1}) {
      a->WordLength = length;
      const std::string expected = length == b.LastLength ? b.LastCount : AssertionText;
      EXPECT_EQ(EngineOutcome(b.Limbs, *a), expected)
          << b.Name << ", limbs " << b.Limbs << ", length " << length;
      if (int64_t{length} * per_length * b.Limbs <= budget * 10) {
        EXPECT_EQ(LiteralOutcome(b.Limbs, *a), expected)
            << b.Name << ", limbs " << b.Limbs << ", length " << length;
      }
    }
  }
}

TEST(CountWordsEquivalence, BoundedCountHoldsAtTheLongestWord) {
  auto a = Build(WideRowIntoLoop());
  a->WordLength = MaxLength;
  EXPECT_EQ(EngineOutcome(1, *a), AssertionText);
  EXPECT_EQ(EngineOutcome(2, *a), "8031810176");
  EXPECT_EQ(EngineOutcome(11, *a), "8031810176");
}

// Degenerate counts and bounds, where a fast path might skip a check. Target
// goes to the last entry of the table, in a state the start cannot reach when
// there are two states; every other entry goes to state 1.
TEST(CountWordsEquivalence, DegenerateInputsFailOrCountAlike) {
  struct TRow {
    int32_t States, Letters, Start, Length, Target;
  };
  const TRow rows[] = {
      {0, 0, 0, 5, 0},         {0, 100, 1, 5, 0},       {0, 26, 1001, 0, 0},
      {-3, 2, 0, 7, 0},        {2, 0, 1, 3, 0},         {2, 0, 1, 0, 0},
      {2, 1, -1, 0, 1},        {2, 1, 1001, 3, 1},      {2, 1, 1000, 4, 1000},
      {2, 1, 3, 4, 3},         {2, 1, 1, -5, 1001},     {2, 1, 1, 0, -1},
      {2, 1, 1, 1, 1001},      {2, 1, 1, 1, -1},        {2, 2, 1, 1, INT32_MIN},
      {2, 1, 1, INT32_MIN, 1}, {2, 1, 1, MaxLength, 0}, {1000, 26, 1000, 3, 1},
      {1000, 26, 1, 1, 1001},
  };
  for (const TRow& row : rows) {
    TCase c(row.States, row.Letters);
    for (std::size_t k = 0; k < c.Entries(); ++k)
      c.Trans[k] = k + 1 == c.Entries() ? row.Target : 1;
    c.StartState = row.Start;
    if (row.States >= 1) c.Finals = {1, row.States};
    auto a = Build(c);
    a->WordLength = row.Length;
    for (int limbs : AllLimbs) {
      if (row.Length == MaxLength) {
        // Too long for the literal algorithm: state 1 loops on its only
        // letter and accepts, so exactly one word.
        EXPECT_EQ(EngineOutcome(limbs, *a), "1");
        continue;
      }
      EXPECT_EQ(EngineOutcome(limbs, *a), LiteralOutcome(limbs, *a))
          << "states " << row.States << ", letters " << row.Letters << ", start " << row.Start
          << ", length " << row.Length << ", target " << row.Target << ", limbs " << limbs;
    }
  }
}

}  // namespace
}  // namespace lexcount
