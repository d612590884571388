// The evaluation of long words: the growth bound against stepped counts, the
// evaluation against the literal algorithm at small capacities (where each of
// its outcomes is reached at small lengths) and against stepping and closed
// forms at far lengths, and the plan that chooses it.
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "automaton_from_rows.h"
#include "count_words.h"
#include "engine/dead_sweep.h"
#include "engine/growth_bound.h"
#include "engine/long_word.h"
#include "engine/plan.h"
#include "engine/slot_graph.h"
#include "engine/stepper.h"
#include "reference/literal_count.h"
#include "rt/errors.h"
#include "rt/sys.h"
#include "support/polynomial_families.h"

namespace lexcount::engine {
namespace {

constexpr int32_t Longest = 2147483647;
constexpr TThresholds ForceEvaluate{0};
constexpr TThresholds ForceStep{INT64_MAX};
// The evaluation with primes one bit above the capacity, and no stepping in
// floating point past the slot count: the growth bound's slack leaves the
// lengths past its own to the doubling with wider primes.
constexpr TThresholds NarrowPrimes{.StepWork = 0, .PrimeMargin = 1, .SteppedWork = 0};

// What the evaluation did, seen in its own tables.
struct TEvaluated {
  TOutcome Outcome;
  bool SteppedBelow;
  int Doublings;
  int64_t Listed;
  int64_t Nodes;
  bool Swept;
  int64_t Tried;
  int64_t Looked;
};

template <std::size_t Limbs>
TEvaluated Evaluate(const TAutomaton& a, const TThresholds& thresholds) {
  static TSlotGraph g;
  static TLongWordTables<Limbs> tables(MaxSlots, MaxEdges);
  BuildSlotGraph(a, g);
  TBigNumOf<Limbs> total{};
  const TOutcome o = EvaluateLongWord<Limbs>(g, tables, a.WordLength, thresholds, total);
  return {o,
          tables.SteppedBelow,
          tables.Doublings,
          tables.Peaks.Listed(),
          tables.Peaks.Nodes(),
          tables.Peaks.Swept(),
          tables.Peaks.Tried(),
          tables.Peaks.Looked()};
}

// Cycles of the given lengths one after the other over three letters: letter 1
// turns, letter 2 leaves from one slot of each cycle into the next (elsewhere
// it dies), letter 3 dies, except from the last cycle where it feeds an
// accumulating state above StateCount. The start enters the first cycle at two
// slots, once on two letters; later cycles are entered at their second slot.
// Each cycle accepts at its first slot, the last one everywhere.
TAutomaton CycleChain(const std::vector<int32_t>& lengths) {
  TAutomaton a{};
  a.LetterCount = 3;
  a.StartState = 1;
  std::vector<int32_t> base;
  int32_t next = 2;
  for (int32_t c : lengths) {
    base.push_back(next);
    next += c;
  }
  a.StateCount = next - 1;
  const int32_t accumulator = a.StateCount + 3;
  a.Trans[1][1] = a.Trans[1][2] = base[0];
  a.Trans[1][3] = base[0] + (lengths[0] > 1 ? 1 : 0);
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    const int32_t c = lengths[i];
    const int32_t b = base[i];
    const bool last = i + 1 == lengths.size();
    a.IsFinal[b] = true;
    for (int32_t k = 0; k < c; ++k) {
      a.Trans[b + k][1] = b + (k + 1) % c;
      a.Trans[b + k][2] = 0;
      a.Trans[b + k][3] = last ? accumulator : 0;
      if (last) a.IsFinal[b + k] = true;
    }
    if (!last) a.Trans[b + static_cast<int32_t>(i) % c][2] = base[i + 1] + 1 % lengths[i + 1];
  }
  return a;
}

// Cycles of 29 and 31 states side by side, entered at different offsets; each
// sends a spike of 2^(9+t) through a chain of t doubling states into the dead
// state once per turn. The spikes first coincide at length 10 + 870 + t + 1:
// only the dead state's largest count over all lengths shows it.
TAutomaton Spikes(int32_t t) {
  const int32_t m = 10;
  const int32_t la = 29;
  const int32_t lb = 31;
  const int32_t a0 = m + 1;
  const int32_t b0 = a0 + la;
  const int32_t za = b0 + lb;
  const int32_t zb = za + t;
  TAutomaton a{};
  a.StateCount = zb + t - 1;
  a.LetterCount = 2;
  a.StartState = 1;
  for (int32_t i = 1; i < m; ++i) a.Trans[i][1] = a.Trans[i][2] = i + 1;
  a.Trans[m][1] = a0;
  a.Trans[m][2] = b0 + 29;
  for (int32_t x = 0; x < la; ++x) a.Trans[a0 + x][1] = a0 + (x + 1) % la;
  for (int32_t x = 0; x < lb; ++x) a.Trans[b0 + x][1] = b0 + (x + 1) % lb;
  a.Trans[a0][2] = za;
  a.Trans[b0][2] = zb;
  for (int32_t i = 0; i < t; ++i) {
    a.Trans[za + i][1] = a.Trans[za + i][2] = i + 1 < t ? za + i + 1 : 0;
    a.Trans[zb + i][1] = a.Trans[zb + i][2] = i + 1 < t ? zb + i + 1 : 0;
  }
  a.IsFinal[za + t - 1] = a.IsFinal[b0] = true;
  return a;
}

std::vector<int32_t> Consecutive(int32_t from, int32_t to) {
  std::vector<int32_t> v;
  for (int32_t c = from; c <= to; ++c) v.push_back(c);
  return v;
}

std::string Describe(int limbs, const std::vector<int32_t>& value) {
  std::string s = std::to_string(limbs) + " limbs:";
  for (int32_t l : value) s += " " + std::to_string(l);
  return s;
}

// The result or the failure class, as text, for comparing two counts.
template <std::size_t Limbs, typename Count>
std::string Outcome(Count count) {
  try {
    const TBigNumOf<Limbs> v = count();
    return Describe(static_cast<int>(Limbs), std::vector<int32_t>(v.begin(), v.end()));
  } catch (const rt::EAssertionFailed&) {
    return "EAssertionFailed";
  } catch (const rt::ERangeError&) {
    return "ERangeError";
  }
}

// Evaluated (where the word is long enough) against the literal algorithm.
// Returns how many lengths the evaluation decided by itself.
template <std::size_t Limbs>
int CompareWithLiteral(TAutomaton a, const std::vector<int32_t>& lengths) {
  int decided = 0;
  for (int32_t w : lengths) {
    a.WordLength = w;
    TTrace trace;
    const std::string engine =
        Outcome<Limbs>([&] { return CountWordsWith<Limbs>(a, ForceEvaluate, &trace); });
    EXPECT_EQ(engine, Outcome<Limbs>([&] { return LiteralCountWords<Limbs>(a); }))
        << Limbs << " limbs, word length " << w;
    if (trace.Path == TPath::Evaluate && trace.Evaluated != TOutcome::Undecided) ++decided;
  }
  return decided;
}

struct TFixture {
  std::string Name;
  TAutomaton Automaton;
};

void PrintTo(const TFixture& f, std::ostream* os) { *os << f.Name; }

std::vector<TFixture> Fixtures() {
  return {{"ChainTwoThree", CycleChain({2, 3})},
          {"ChainOneFive", CycleChain({1, 5})},
          {"ChainThreeFourFive", CycleChain({3, 4, 5})},
          {"ChainSevenTwoNineFive", CycleChain({7, 2, 9, 5})},
          {"ChainFiveSevenElevenThirteen", CycleChain({5, 7, 11, 13})},
          {"SimpleChainTwoThreeFive", SimpleChain({2, 3, 5})},
          {"SpikesEighteen", Spikes(18)},
          {"SpikesTwenty", Spikes(20)}};
}

class LongWordTest : public testing::TestWithParam<TFixture> {};

TEST_P(LongWordTest, AgreesWithTheLiteralCountAtEveryCapacity) {
  TAutomaton a = GetParam().Automaton;
  static TSlotGraph g;
  BuildSlotGraph(a, g);
  ASSERT_FALSE(g.Exponential);
  const int32_t n = g.SlotCount;
  const std::vector<int32_t> lengths = {n, n + 1, n + 17, 2 * n + 7, 3 * n, 900, 1000, 1500};
  EXPECT_GT(CompareWithLiteral<1>(a, lengths), 0);
  CompareWithLiteral<2>(a, lengths);
  // Nothing comes near 10^99 here: the evaluation decides every long word.
  const auto long_words =
      std::count_if(lengths.begin(), lengths.end(), [&](int32_t w) { return w >= n; });
  EXPECT_EQ(CompareWithLiteral<11>(a, lengths), long_words);
}

// Far beyond the slot count the evaluation and stepping are independent.
TEST_P(LongWordTest, AgreesWithSteppingAtFarLengths) {
  TAutomaton a = GetParam().Automaton;
  for (int32_t w : {50'000, 123'457}) {
    a.WordLength = w;
    TTrace trace;
    const auto evaluated = CountWordsWith<11>(a, ForceEvaluate, &trace);
    EXPECT_EQ(trace.Path, TPath::Evaluate);
    EXPECT_EQ(trace.Evaluated, TOutcome::Fits);
    EXPECT_EQ(evaluated, CountWordsWith<11>(a, ForceStep)) << w;
  }
}

INSTANTIATE_TEST_SUITE_P(Graphs, LongWordTest, testing::ValuesIn(Fixtures()),
                         [](const testing::TestParamInfo<TFixture>& info) {
                           return info.param.Name;
                         });

// The dead state's peaks coincide only at one length: below it the
// evaluation proves the count fits, from it on that it overflows, both by
// itself (the dead state's period, 29 * 31, fits its window).
TEST(LongWordDeadStateTest, FindsTheOneLengthWherePeaksCoincide) {
  TAutomaton a = Spikes(20);
  const int32_t coincidence = 10 + 870 + 20 + 1;
  for (int32_t w : {coincidence - 1, coincidence, coincidence + 5000, Longest}) {
    a.WordLength = w;
    TTrace trace;
    const std::string engine =
        Outcome<1>([&] { return CountWordsWith<1>(a, ForceEvaluate, &trace); });
    EXPECT_EQ(engine == "EAssertionFailed", w >= coincidence) << w << ": " << engine;
    EXPECT_EQ(trace.Path, TPath::Evaluate);
    EXPECT_NE(trace.Evaluated, TOutcome::Undecided) << w;
  }
  // With a window shorter than the period, the search over the cycles'
  // residues decides.
  for (int32_t w : {coincidence - 1, coincidence}) {
    a.WordLength = w;
    TTrace trace;
    EXPECT_EQ(Outcome<1>([&] {
                return CountWordsWith<1>(a, TThresholds{0, 100}, &trace);
              }),
              Outcome<1>([&] { return LiteralCountWords<1>(a); }))
        << w;
    EXPECT_NE(trace.Evaluated, TOutcome::Undecided) << w;
  }
}

// At the word lengths from..to-1 in steps of `step`, the evaluation with a
// dead-state window of two lengths (so that the search over the first cycles'
// residues decides) gives the literal algorithm's outcome by itself, and some
// lengths fit and some fail.
void ExpectDecidedInAWindowOfTwo(TAutomaton& a, int32_t from, int32_t to, int32_t step) {
  int fits = 0;
  int overflows = 0;
  for (int32_t w = from; w < to; w += step) {
    a.WordLength = w;
    TTrace trace;
    const std::string engine = Outcome<1>([&] {
      return CountWordsWith<1>(a, TThresholds{0, 2}, &trace);
    });
    ASSERT_EQ(engine, Outcome<1>([&] { return LiteralCountWords<1>(a); })) << w;
    EXPECT_NE(trace.Evaluated, TOutcome::Undecided) << w;
    ++(engine == "EAssertionFailed" ? overflows : fits);
  }
  EXPECT_GT(fits, 0);
  EXPECT_GT(overflows, 0);
}

// Peaks that grow between their meetings: Spikes with chains of t and t - 1
// doubling states (the two spikes together stay below the capacity), and
// cycle a's slot 1 feeding a 2-cycle through `doublings` more doubling states,
// whose slots die on the second letter: the dead state grows at every length,
// and the spikes' meetings (every 899 lengths) reach the capacity from some
// length on. Two cycles lie on a chain.
TAutomaton GrowingSpikes(int32_t t, int32_t doublings) {
  TAutomaton a = Spikes(t);
  const int32_t zb = 11 + 29 + 31 + t;
  a.Trans[zb + t - 2][1] = a.Trans[zb + t - 2][2] = 0;  // a chain of t - 1
  const int32_t grow = zb + t - 1;
  a.Trans[12][2] = grow;
  for (int32_t i = 0; i < doublings; ++i)
    a.Trans[grow + i][1] = a.Trans[grow + i][2] = grow + i + 1;
  const int32_t pair = grow + doublings;
  a.Trans[pair][1] = pair + 1;
  a.Trans[pair + 1][1] = pair;
  a.StateCount = pair + 1;
  return a;
}

// GrowingSpikes at one limb, the dead state growing by about 18,000 per
// length: the meetings reach 10^9 from some length near 11,000 on. With a
// window of two lengths the search over the first cycles' residues decides,
// looking exactly at the last meeting up to the word length where its bound
// does not exclude it.
TEST(LongWordDeadStateTest, DecidesPeaksThatGrowBetweenTheirMeetings) {
  TAutomaton a = GrowingSpikes(20, 10);
  ExpectDecidedInAWindowOfTwo(a, a.StateCount + 32, 14000, 61);
}

// Where the search over the first cycles' residues gives up (at once, or after
// three choices), the lengths decide, against the literal algorithm at one
// and two limbs: on spikes that coincide once (the parts' sum is the dead
// state's count) and on spikes that grow between their meetings (a bound,
// looked at exactly where it reaches the capacity). Both outcomes, and the
// exact looks, are reached.
template <std::size_t Limbs>
void ExpectSweptAsLiteral(TAutomaton a, int32_t to, int32_t step, bool looks) {
  std::array<int, 2> outcomes{};
  int swept = 0;
  int64_t looked = 0;
  for (const int64_t search : {0, 3}) {
    const TThresholds given_up{.StepWork = 0, .DeadWindow = 2, .SearchWork = search};
    for (int32_t w = a.StateCount + 32; w < to; w += step) {
      a.WordLength = w;
      const TEvaluated e = Evaluate<Limbs>(a, given_up);
      ASSERT_NE(e.Outcome, TOutcome::Undecided) << w;
      swept += e.Swept ? 1 : 0;
      ++outcomes[static_cast<std::size_t>(e.Outcome)];
      looked += e.Looked;
      ASSERT_EQ(Outcome<Limbs>([&] { return CountWordsWith<Limbs>(a, given_up); }),
                Outcome<Limbs>([&] { return LiteralCountWords<Limbs>(a); }))
          << Limbs << " limbs, word length " << w;
    }
  }
  EXPECT_GT(outcomes[0], 0);
  EXPECT_GT(outcomes[1], 0);
  EXPECT_GT(swept, 0);
  EXPECT_EQ(looked > 0, looks);
}

TEST(LongWordDeadStateTest, GoesThroughTheLengthsWhereTheSearchGivesUp) {
  ExpectSweptAsLiteral<1>(Spikes(20), 3000, 151, false);
  ExpectSweptAsLiteral<2>(Spikes(50), 3000, 151, false);
  ExpectSweptAsLiteral<1>(GrowingSpikes(20, 10), 14000, 661, true);
  ExpectSweptAsLiteral<2>(GrowingSpikes(50, 40), 14000, 661, true);
}

// Ten first cycles, of 2 to 11 states, entered from the start on letters 1 to
// 10 at their slot 1; each slot 0 sends one letter (two from the cycles of 9
// to 11) into a chain of 8 states that pass all ten letters on, a spike of
// 10^8 (2 * 10^8) into the dead state: ten such units reach 10^9, first at
// length 369 (found by following the counts). More classes than the
// evaluation works through at once, each with its own cycle.
TEST(LongWordDeadStateTest, SearchesMoreFirstCyclesThanOneBatch) {
  TAutomaton a{};
  a.LetterCount = 10;
  a.StartState = 1;
  int32_t next = 2;
  for (int32_t c = 2; c <= 11; ++c) {
    a.Trans[1][c - 1] = next + 1;
    for (int32_t k = 0; k < c; ++k) a.Trans[next + k][1] = next + (k + 1) % c;
    const int32_t chain = next + c;
    for (int32_t j = 2; j <= (c >= 9 ? 3 : 2); ++j) a.Trans[next][j] = chain;
    for (int32_t d = 0; d < 8; ++d)
      for (int32_t j = 1; j <= 10; ++j) a.Trans[chain + d][j] = d + 1 < 8 ? chain + d + 1 : 0;
    a.IsFinal[next] = true;
    next = chain + 8;
  }
  a.StateCount = next - 1;
  ExpectDecidedInAWindowOfTwo(a, a.StateCount + 12, a.StateCount + 400, 3);
}

// Four pairwise coprime cycles of 211, 221, 223 and 227 states, each entered
// once from a short prefix, each sending a spike of 2^28 into the dead state
// once per turn through a chain of 28 doubling states. Three spikes together
// stay below 10^9, four reach it; their period is 2,360,507,851, and they
// line up once below 2^31, at the length given by the Chinese remainder
// theorem.
TEST(LongWordDeadStateTest, CoprimeSpikesLineUpOnceBelowTheLongestWord) {
  const std::vector<int32_t> lengths = {211, 221, 223, 227};
  constexpr int32_t T = 28;
  TAutomaton a{};
  a.LetterCount = 2;
  a.StartState = 1;
  const auto k = static_cast<int32_t>(lengths.size());
  int32_t next = k + 1;
  std::vector<int64_t> residues;
  for (int32_t i = 1; i <= k; ++i) {
    const int32_t c = lengths[static_cast<std::size_t>(i - 1)];
    a.Trans[i][1] = i < k ? i + 1 : 0;
    a.Trans[i][2] = next;  // the cycle's spike slot, reached at length i
    for (int32_t x = 0; x < c; ++x) a.Trans[next + x][1] = next + (x + 1) % c;
    const int32_t chain = next + c;
    a.Trans[next][2] = chain;
    for (int32_t d = 0; d < T; ++d)
      a.Trans[chain + d][1] = a.Trans[chain + d][2] = d + 1 < T ? chain + d + 1 : 0;
    a.IsFinal[next] = true;
    residues.push_back((i + T + 1) % c);  // spike into the dead state
    next = chain + T;
  }
  a.StateCount = next - 1;
  ASSERT_LE(a.StateCount, MaxStates);
  // The first length from the prefix on that has all four residues.
  int64_t coincidence = residues[3];
  while (coincidence % 211 != residues[0] || coincidence % 221 != residues[1] ||
         coincidence % 223 != residues[2])
    coincidence += 227;
  ASSERT_EQ(coincidence, 1845426497);
  for (int64_t w : {coincidence - 1, coincidence, int64_t{Longest}}) {
    a.WordLength = static_cast<int32_t>(w);
    TTrace trace;
    const std::string engine = Outcome<1>([&] { return CountWordsWith<1>(a, {}, &trace); });
    EXPECT_EQ(engine == "EAssertionFailed", w >= coincidence) << w << ": " << engine;
    EXPECT_EQ(trace.Path, TPath::Evaluate);
    EXPECT_NE(trace.Evaluated, TOutcome::Undecided) << w;
  }
  TTrace trace;
  CountWordsWith<2>(a, {}, &trace);
  EXPECT_EQ(trace.Evaluated, TOutcome::Fits);

  // The same at 99 digits, with the spikes made large by a wide prefix.
  a = CoprimeSpikes();
  for (int64_t w : {int64_t{CoprimeSpikesMeet} - 1, int64_t{CoprimeSpikesMeet}}) {
    a.WordLength = static_cast<int32_t>(w);
    const std::string engine = Outcome<11>([&] { return CountWordsWith<11>(a, {}, &trace); });
    EXPECT_EQ(engine == "EAssertionFailed", w == CoprimeSpikesMeet) << w << ": " << engine;
    EXPECT_NE(trace.Evaluated, TOutcome::Undecided) << w;
  }
}

// Two coprime first cycles of 67 and 71 states side by side (the dead state's
// first-cycle period is 4757), each leading into a second cycle, with 24 dead
// letters everywhere and a prefix that multiplies the counts by 26^3. The
// dead state crosses 10^9 near a length of 76,000; the evaluation must decide
// on both sides of the first overflow, which stepping finds.
TEST(LongWordDeadStateTest, WindowSpansAFirstCyclePeriodBeyondOneChunk) {
  TAutomaton a{};
  a.LetterCount = MaxLetters;
  a.StartState = 1;
  constexpr int32_t Prefix = 4;
  for (int32_t i = 1; i < Prefix; ++i)
    for (int32_t j = 1; j <= MaxLetters; ++j) a.Trans[i][j] = i + 1;
  int32_t next = Prefix + 1;
  auto cycle = [&](int32_t c, int32_t exit_to) {
    const int32_t base = next;
    for (int32_t k = 0; k < c; ++k) a.Trans[base + k][1] = base + (k + 1) % c;
    if (exit_to > 0) a.Trans[base][2] = exit_to;
    next += c;
    return base;
  };
  const int32_t second_a = cycle(5, 0);
  const int32_t second_b = cycle(7, 0);
  a.Trans[Prefix][1] = cycle(67, second_a);
  a.Trans[Prefix][2] = cycle(71, second_b);
  a.StateCount = next - 1;
  static TSlotGraph g;
  BuildSlotGraph(a, g);
  ASSERT_EQ(FirstCyclePeriod(g, DeadSlot(g), INT64_MAX), 67 * 71);
  auto fails = [&](int32_t w, const TThresholds& thresholds, TTrace* trace) {
    a.WordLength = w;
    return Outcome<1>([&] { return CountWordsWith<1>(a, thresholds, trace); }) ==
           "EAssertionFailed";
  };
  // The first length that fails: stepped once, the counts and the total.
  static TStepper<1> stepper(g);
  stepper.Reset();
  TStepper<1>::TValue total{};
  while (stepper.Step() && stepper.Total(total)) ASSERT_LT(stepper.Length(), 1'000'000);
  const auto hi = static_cast<int32_t>(stepper.Length());
  const int32_t lo = hi - 1;
  ASSERT_GT(hi, g.SlotCount + 67 * 71);
  for (int32_t w : {lo - 4000, lo, hi, hi + 4000}) {
    TTrace trace;
    EXPECT_EQ(fails(w, ForceEvaluate, &trace), w >= hi) << w;
    EXPECT_EQ(trace.Path, TPath::Evaluate);
    EXPECT_NE(trace.Evaluated, TOutcome::Undecided) << w;
  }
}

// Below the longest cycle past the slot count the dead state's lengths n..W
// are fewer than a cycle's: its window covers them whatever its limit, and
// the evaluation decides by itself.
TEST(LongWordDeadStateTest, WindowCoversTheLengthsShorterThanACycle) {
  TAutomaton a = Spikes(20);
  static TSlotGraph g;
  BuildSlotGraph(a, g);
  for (int32_t w = g.SlotCount; w < g.SlotCount + 31; w += 3) {
    a.WordLength = w;
    TTrace trace;
    EXPECT_EQ(Outcome<1>([&] {
                return CountWordsWith<1>(a, TThresholds{0, 2}, &trace);
              }),
              Outcome<1>([&] { return LiteralCountWords<1>(a); }))
        << w;
    EXPECT_NE(trace.Evaluated, TOutcome::Undecided) << w;
  }
}

// Deep chains fold the bound's degrees, so that with primes one bit above the
// capacity the bound holds only short of the first overflow, or not even at
// the slot count: the evaluation then steps the lengths below it in floating
// point and doubles the length with wider primes. Twenty-five cycles of 1 to
// 4 states with a dead letter take both ways, once each; behind a lead-in
// (BehindLeadIn), the wider primes' bound fails too, and the doubling takes
// five lengths, past a batch of them, before the overflow. Against the literal
// algorithm from the slot count to past the first overflow, both outcomes
// after the doubling; the dead state's lengths looked at one by one over its
// first cycle, and, with a window of 2, by the search over the first cycles'
// residues.
TEST(LongWordTest, DoublesTheLengthWhereTheBoundIsTooSlack) {
  const TAutomaton mixed =
      SimpleChain({4, 1, 1, 3, 2, 1, 4, 4, 3, 1, 2, 3, 3, 4, 1, 4, 1, 4, 2, 1, 3, 4, 1, 2, 1}, 3);
  const TAutomaton fours = BehindLeadIn(800, SimpleChain(std::vector<int32_t>(25, 4)));
  const TAutomaton loops = BehindLeadIn(300, SimpleChain(std::vector<int32_t>(40, 1)));
  TThresholds searched = NarrowPrimes;
  searched.DeadWindow = 2;
  struct TCase {
    const char* Name;
    const TAutomaton* Automaton;
    TThresholds Thresholds;
    int Limbs;
    int32_t Past;   // word lengths from the slot count to this many past it,
    int32_t Step;   // this many apart
    int Doublings;  // the most lengths doubled to, at least
  };
  const TCase cases[] = {
      {"mixed cycles", &mixed, NarrowPrimes, 1, 225, 3, 1},
      {"cycles of 4 behind 800 states", &fours, NarrowPrimes, 1, 26, 3, LengthBatch + 1},
      {"the same, searched", &fours, searched, 1, 26, 6, LengthBatch + 1},
      {"self-loops behind 300 states", &loops, NarrowPrimes, 2, 40, 3, LengthBatch + 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Name << ", " << c.Limbs << " limbs");
    int stepped = 0;
    int most_doublings = 0;
    std::array<int, 2> doubled{};  // outcomes after the doubling
    auto check = [&](auto limbs) {
      constexpr std::size_t Limbs = decltype(limbs)::value;
      TAutomaton a = *c.Automaton;
      for (int32_t w = a.StateCount; w < a.StateCount + c.Past; w += c.Step) {
        a.WordLength = w;
        const TEvaluated e = Evaluate<Limbs>(a, c.Thresholds);
        ASSERT_NE(e.Outcome, TOutcome::Undecided) << w;
        stepped += e.SteppedBelow ? 1 : 0;
        most_doublings = std::max(most_doublings, e.Doublings);
        if (e.Doublings > 0) ++doubled[static_cast<std::size_t>(e.Outcome)];
        EXPECT_EQ(Outcome<Limbs>([&] { return CountWordsWith<Limbs>(a, c.Thresholds); }),
                  Outcome<Limbs>([&] { return LiteralCountWords<Limbs>(a); }))
            << "word length " << w;
      }
    };
    if (c.Limbs == 1) check(std::integral_constant<std::size_t, 1>{});
    if (c.Limbs == 2) check(std::integral_constant<std::size_t, 2>{});
    EXPECT_GT(stepped, 0);
    EXPECT_GE(most_doublings, c.Doublings);
    EXPECT_GT(doubled[0], 0);
    EXPECT_GT(doubled[1], 0);
  }
}

// The bound is above every count at every length, stepped exactly.
TEST(GrowthBoundTest, NeverBelowTheCount) {
  static TSlotGraph g;
  static TStepper<11> s(g);
  static TGrowthBound bound;
  for (const auto& fixture : Fixtures()) {
    BuildSlotGraph(fixture.Automaton, g);
    constexpr int64_t Far = 400;
    bound.Compute(g, Far);
    s.Reset();
    for (int64_t l = 0; l <= Far; ++l) {
      if (l > 0) {
        ASSERT_TRUE(s.Step());
      }
      for (int32_t slot = 0; slot < g.SlotCount; ++slot) {
        long double v = 0;
        const auto& digits = s.Value(slot);
        for (std::size_t k = digits.size(); k-- > 0;) v = v * 4294967296.0L + digits[k];
        ASSERT_LE(v, bound.SlotBound(slot, l) * (1 + 1e-15L))
            << fixture.Name << " slot " << slot << " length " << l;
      }
      TStepper<11>::TValue total{};
      ASSERT_TRUE(s.Total(total));
      long double v = 0;
      for (std::size_t k = total.size(); k-- > 0;) v = v * 4294967296.0L + total[k];
      ASSERT_LE(v, bound.TotalBound(l) * (1 + 1e-15L)) << fixture.Name << " length " << l;
    }
  }
}

// For one route through cycles c_1..c_q the count grows like
// g L^(q-1) / ((q-1)! c_1 ... c_q), g = gcd(c_i): the bound keeps every cycle
// length and the gcd.
TEST(GrowthBoundTest, KeepsTheLeadingTermOfAChain) {
  static TSlotGraph g;
  static TGrowthBound bound;
  const std::vector<std::vector<int32_t>> chains = {
      {2, 3, 5},
      {64, 65, 66, 67},
      {4, 6, 10},
      {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47}};
  for (const auto& lengths : chains) {
    BuildSlotGraph(SimpleChain(lengths), g);
    bound.Compute(g, Longest);
    long double leading = 1;
    int64_t gcd = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      gcd = std::gcd(gcd, int64_t{lengths[i]});
      if (i > 0) leading = leading * Longest / static_cast<long double>(i);
      leading /= lengths[i];
    }
    leading *= static_cast<long double>(gcd);
    const int32_t last = g.SlotCount - 1;
    EXPECT_LE(bound.SlotBound(last, Longest) / leading, 1.0001L) << lengths.size();
  }
}

// A value below 10^99 as the program's number.
TBigNum AsBig(mpz_srcptr v) {
  mpz_t rest;
  mpz_init_set(rest, v);
  TBigNum out{};
  for (auto& limb : out) limb = static_cast<int32_t>(mpz_fdiv_q_ui(rest, rest, 1000000000));
  mpz_clear(rest);
  return out;
}

// Closed forms at the longest word, which no stepping reaches.
TEST(LongWordClosedFormTest, MatchesAtTheLongestWord) {
  // a*b*c*... over k letters, every state accepting: a word picks how many of
  // the k states it reaches, so there are sum_{j<k} C(Longest, j) of them.
  auto sorted = [](int32_t k) {
    TAutomaton a{};
    a.StateCount = a.LetterCount = k;
    a.StartState = 1;
    a.WordLength = Longest;
    for (int32_t i = 1; i <= k; ++i) {
      a.IsFinal[i] = true;
      a.Trans[i][i] = i;
      if (i < k) a.Trans[i][i + 1] = i + 1;
    }
    return a;
  };
  mpz_t sum;
  mpz_t term;
  mpz_init(sum);
  mpz_init(term);
  for (unsigned long j = 0; j < 12; ++j) {
    mpz_bin_uiui(term, Longest, j);
    mpz_add(sum, sum, term);
  }
  TTrace trace;
  EXPECT_EQ(CountWordsWith<11>(sorted(12), {}, &trace), AsBig(sum));
  EXPECT_EQ(trace.Path, TPath::Evaluate);
  // With 13 letters C(Longest, 12) alone has 104 digits.
  EXPECT_THROW(CountWordsWith<11>(sorted(13), {}, &trace), rt::EAssertionFailed);
  EXPECT_EQ(trace.Evaluated, TOutcome::Overflow);
  mpz_clear(term);
  mpz_clear(sum);

  // Cycles of the first twelve primes side by side (period beyond 2^40),
  // entered on letter c and accepting at the entry: a word of length Longest
  // ends on the entry of cycle p iff p divides Longest - 1.
  const std::vector<int32_t> primes = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
  TAutomaton a{};
  a.LetterCount = 12;
  a.StartState = 1;
  a.WordLength = Longest;
  int32_t next = 2;
  int32_t expected = 0;
  for (std::size_t c = 0; c < primes.size(); ++c) {
    a.Trans[1][static_cast<int32_t>(c) + 1] = next;
    a.IsFinal[next] = true;
    for (int32_t k = 0; k < primes[c]; ++k)
      a.Trans[next + k][1] = k + 1 < primes[c] ? next + k + 1 : next;
    next += primes[c];
    if ((Longest - 1) % primes[c] == 0) ++expected;
  }
  a.StateCount = next - 1;
  EXPECT_EQ(CountWords(a), (TBigNum{expected}));
}

// The long chains of cycles that used to wait for stepping: below the
// capacity with many cycles, far past it, and just below it.
TEST(LongWordClosedFormTest, DecidesDeepChainsAtAnyLength) {
  TAutomaton a = SimpleChain(Consecutive(64, 77));
  a.WordLength = Longest;
  TTrace trace;
  const TBigNum deep = CountWordsWith<11>(a, {}, &trace);
  EXPECT_EQ(trace.Evaluated, TOutcome::Fits);
  EXPECT_NE(deep[9], 0);  // about 5 * 10^85

  a = SimpleChain({2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47});
  a.WordLength = Longest;
  EXPECT_THROW(CountWordsWith<11>(a, {}, &trace), rt::EAssertionFailed);
  EXPECT_EQ(trace.Evaluated, TOutcome::Overflow);
  a.WordLength = 600'000'000;
  const TBigNum count = CountWordsWith<11>(a, {}, &trace);
  EXPECT_EQ(trace.Evaluated, TOutcome::Fits);
  EXPECT_NE(count[10], 0);  // close to the capacity
}

// The bound's slack at the capacity: computed for the longest word, the bound
// of 25 cycles on a chain is about 2^70 above the counts where they pass the
// capacity; computed for the length tried, it is not, and the first overflow
// is found without stepping to it.
TEST(LongWordClosedFormTest, FindsTheFirstOverflowWhereTheBoundIsSlack) {
  mpz_t total;
  mpz_init(total);
  for (const bool collectors : {false, true}) {
    TAutomaton a = SlackChain(collectors);
    const int32_t fits = collectors ? SlackChainCollectorsFits : SlackChainFits;
    const unsigned long length = collectors ? 38 : 40;
    a.WordLength = fits;
    TTrace trace;
    mpz_bin_uiui(total, (fits - 24 * length) / length + 24, 24);
    EXPECT_EQ(CountWordsWith<11>(a, {}, &trace), AsBig(total)) << collectors;
    EXPECT_EQ(trace.Evaluated, TOutcome::Fits) << collectors;
    for (const int32_t w : {fits + 1, Longest}) {
      a.WordLength = w;
      EXPECT_THROW(CountWordsWith<11>(a, {}, &trace), rt::EAssertionFailed) << w;
      EXPECT_EQ(trace.Evaluated, TOutcome::Overflow) << w;
    }
  }
  mpz_clear(total);
}

// Two hundred cycles of 4 on a chain: the bound, folded 183 times, fails
// already below the slot count, and the counts pass 10^99 between the
// lengths 1024 and 2048. The evaluation steps them in floating point and
// decides by itself on both sides, as the literal algorithm does.
TEST(LongWordTest, StepsInFloatingPointWhereTheBoundFailsBelowTheSlotCount) {
  TAutomaton a = SimpleChain(std::vector<int32_t>(200, 4));
  std::array<int, 2> outcomes{};
  for (const int32_t w : {801, 1024, 1300, 1500, 1700, 2048, Longest}) {
    a.WordLength = w;
    const TEvaluated e = Evaluate<11>(a, {});
    ASSERT_NE(e.Outcome, TOutcome::Undecided) << w;
    EXPECT_TRUE(e.SteppedBelow) << w;
    ++outcomes[static_cast<std::size_t>(e.Outcome)];
    EXPECT_EQ(Outcome<11>([&] { return CountWordsWith<11>(a, ForceEvaluate); }),
              Outcome<11>([&] { return LiteralCountWords<11>(a); }))
        << w;
  }
  EXPECT_GT(outcomes[0], 0);
  EXPECT_GT(outcomes[1], 0);
}

// Peaks of cycles of 27, 31 and 35 states at every slot and of a 58- and a
// 778-cycle at lengths of opposite parity: the two even cycles share the
// prime 2, and the classes modulo 2 alone decide, where branching on the
// residues of the cycles that share nothing went past a million choices. The
// search, ordered by the shared primes first, decides too.
TEST(LongWordDeadStateTest, ListsTheClassesOfTheSharedPrimes) {
  TAutomaton a = PeakedParts();
  a.WordLength = Longest;
  TEvaluated e = Evaluate<11>(a, {});
  EXPECT_EQ(e.Outcome, TOutcome::Fits);
  EXPECT_EQ(e.Listed, 2);
  EXPECT_EQ(e.Nodes, 0);
  e = Evaluate<11>(a, TThresholds{.StepWork = 0, .ClassWork = 0});
  EXPECT_EQ(e.Outcome, TOutcome::Fits);
  EXPECT_EQ(e.Listed, 0);
  EXPECT_LT(e.Nodes, 1000);
  mpz_t x;
  mpz_init(x);
  mpz_ui_pow_ui(x, 26, 60);
  EXPECT_EQ(CountWordsWith<11>(a, {}), AsBig(x));
  mpz_clear(x);
}

// The lengths gone through on their own, against the sum at every length of
// the range, on parts whose values are weights times capacity / 1000 (rounded
// down) plus 0 to 3: weights that add up to 1000 make sums just below or at
// the capacity, which only the exact look tells apart. Lengths whose lcm
// passes a table make several tables, with one part or more in each; with
// the sum a bound, every length that reaches the capacity is looked at, when
// they are not more than the limit, and none or all of them turn out to.
// One table drives, or a pair, or the cheaper way. The peaks: at residue 0
// and some others; or the first part's at residue 0 alone (a driver of one
// residue, its lengths split for the threads); or the last part's at odd
// residues alone (classes of the drivers that the last table's least
// entries on them leave no room).
enum class TPeaks { Spread, FirstAtZero, LastAtOdd };

template <std::size_t Limbs>
void ExpectSweepAsEveryLength(const std::vector<int32_t>& lengths, int64_t from, int64_t to,
                              std::size_t groups, TPeaks peaks = TPeaks::Spread) {
  using TSweep = TDeadSweep<Limbs>;
  using TValue = typename TSweep::TValue;
  std::mt19937 rng(static_cast<uint32_t>(lengths.size() * 1000 + Limbs));
  TMpz cap;
  TMpz v;
  TCapacity<Limbs>::ToMpz(cap.Get());
  std::vector<std::vector<TValue>> values;
  std::vector<typename TSweep::TPart> parts;
  const auto k = static_cast<int32_t>(lengths.size());
  for (int32_t i = 0; i < k; ++i) {
    const int32_t c = lengths[static_cast<std::size_t>(i)];
    auto& row = values.emplace_back(static_cast<std::size_t>(c));
    for (int32_t r = 0; r < c; ++r) {
      // Mostly low, the peaks at the share of 1000 that adds up to it, or one
      // more.
      const bool peak = peaks == TPeaks::FirstAtZero && i == 0     ? r == 0
                        : peaks == TPeaks::LastAtOdd && i == k - 1 ? r % 2 == 1
                                                                   : r == 0 || rng() % 8 == 0;
      const uint32_t weight = peak ? 1000 / k + (i == 0 ? 1000 % k : 0) + rng() % 2 : rng() % 50;
      mpz_mul_ui(v.Get(), cap.Get(), weight);
      mpz_fdiv_q_ui(v.Get(), v.Get(), 1000);
      mpz_add_ui(v.Get(), v.Get(), rng() % 4);
      if (mpz_cmp(v.Get(), cap.Get()) >= 0) mpz_sub_ui(v.Get(), cap.Get(), 1);
      mpz_export(row[static_cast<std::size_t>(r)].data(), nullptr, -1, sizeof(uint32_t), 0, 0,
                 v.Get());
    }
    TValue largest{};
    for (const TValue& x : row) largest = std::max(largest, x, TWideCount<Limbs>::Less);
    parts.push_back({c, row.data(), largest});
  }
  // Every length of the range, and the ones whose sum reaches the capacity.
  std::vector<int64_t> reaching;
  for (int64_t l = from; l <= to; ++l) {
    TValue sum{};
    for (const auto& p : parts) TWideCount<Limbs>::Add(sum, p.Values[l % p.Length]);
    if (!TWideCount<Limbs>::BelowCapacity(sum)) reaching.push_back(l);
  }
  static TSweep sweep;
  const auto size = static_cast<int64_t>(reaching.size());
  const int64_t limit = 40;
  // On this thread alone, and split over threads.
  for (const auto& [driver, thread_work] :
       std::vector<std::pair<TSweepDriver, int64_t>>{{TSweepDriver::OneTable, INT64_MAX},
                                                     {TSweepDriver::OneTable, 0},
                                                     {TSweepDriver::TwoTables, INT64_MAX},
                                                     {TSweepDriver::TwoTables, 0},
                                                     {TSweepDriver::Cheapest, INT64_MAX}}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(driver)) + " " + std::to_string(thread_work));
    const auto never = [](int64_t) { return false; };
    const TOutcome exact = sweep.Decide(parts, from, to, true, 0, thread_work, driver, never);
    EXPECT_EQ(exact, reaching.empty() ? TOutcome::Fits : TOutcome::Overflow);
    EXPECT_EQ(sweep.Groups(), groups);
    if (driver != TSweepDriver::Cheapest) {
      EXPECT_EQ(sweep.Drivers(), driver == TSweepDriver::TwoTables && groups >= 2 ? 2 : 1);
    }
    if (!reaching.empty()) {
      EXPECT_EQ(sweep.Threads(),
                thread_work == 0 ? std::clamp(rt::SysUsableCpus(), 1, MaxSweepThreads) : 1);
    }
    std::vector<int64_t> looked;
    const auto look = [&](int64_t l) {
      looked.push_back(l);
      return false;
    };
    EXPECT_EQ(sweep.Decide(parts, from, to, false, limit, thread_work, driver, look),
              size > limit ? TOutcome::Undecided : TOutcome::Fits);
    std::sort(looked.begin(), looked.end());
    EXPECT_EQ(looked, size > limit ? std::vector<int64_t>{} : reaching);
    const auto always = [](int64_t) { return true; };
    EXPECT_EQ(sweep.Decide(parts, from, to, false, limit, thread_work, driver, always),
              reaching.empty() ? TOutcome::Fits
              : size > limit   ? TOutcome::Undecided
                               : TOutcome::Overflow);
  }
}

TEST(LongWordDeadStateTest, GoesThroughTheLengthsAsEveryLengthWould) {
  for (int64_t to : {1'100, 5'000, 60'000, 400'000}) {
    ExpectSweepAsEveryLength<1>({200, 201, 199}, 1000, to, 3);
    ExpectSweepAsEveryLength<11>({200, 201, 199}, 1000, to, 3);
    ExpectSweepAsEveryLength<2>({7, 11, 13, 30, 181}, 300, to, 2);
    ExpectSweepAsEveryLength<11>({7, 11, 13, 30, 181}, 300, to, 2);
    ExpectSweepAsEveryLength<1>({2, 3, 997}, 997, to, 1);
    // Lengths of 2 * 211, 2 * 223 and 2 * 3 * 37: pairs whose lcm passes a
    // table and shares the prime 2 with the third.
    ExpectSweepAsEveryLength<2>({422, 446, 222}, 500, to, 3);
    ExpectSweepAsEveryLength<1>({422, 446, 222}, 500, to, 3, TPeaks::LastAtOdd);
    ExpectSweepAsEveryLength<11>({422, 446, 222}, 500, to, 3, TPeaks::LastAtOdd);
    ExpectSweepAsEveryLength<2>({200, 201, 199}, 1000, to, 3, TPeaks::FirstAtZero);
  }
}

// The peaks of prime powers and of their hub exclude each other's, with the
// lengths' lcm past the longest word (a 17-cycle beside them) or not: the
// search gives up, and every class of a pair of tables is closed by the
// third table's least entries on it, so that no length is screened.
TEST(LongWordDeadStateTest, PrimeHubPeaksCloseEveryClassOfAPair) {
  for (const bool long_period : {false, true}) {
    TAutomaton a = PrimeHubPeaks(false, long_period);
    a.WordLength = Longest;
    const TEvaluated e = Evaluate<11>(a, {});
    EXPECT_EQ(e.Outcome, TOutcome::Fits) << long_period;
    EXPECT_TRUE(e.Swept) << long_period;
    EXPECT_EQ(e.Tried, 0) << long_period;
  }
}

// Ten cycles of the primes 23 to 61 whose peaks meet once below 2^31, at the
// first length that the Chinese remainder theorem gives for their places;
// the search over their residues gives up, and the lengths decide on both
// sides of the meeting at 99 digits.
TEST(LongWordDeadStateTest, TenPrimesPeaksMeetOnceBelowTheLongestWord) {
  // The lcm m_i of the lengths before cycle i, and m_i^-1 modulo its length.
  std::array<int64_t, 11> lcm{1};
  std::array<int64_t, 10> inverse{};
  for (std::size_t i = 0; i < 10; ++i) {
    const int64_t c = TenPrimes[i];
    lcm[i + 1] = lcm[i] * c;
    while (lcm[i] % c * inverse[i] % c != 1) ++inverse[i];
  }
  int64_t first = INT64_MAX;
  // Lengths L with L - 71 at a peak of every cycle: x mod lcm[i] so far.
  const auto meet = [&](const auto& self, int32_t i, int64_t x) -> void {
    const int64_t m = lcm[static_cast<std::size_t>(i)];
    if (i == 10) {
      const int64_t l = (x + 71) % m;
      first = std::min(first, l < 600 ? l + m : l);  // from the slot count on
      return;
    }
    const int32_t c = TenPrimes[static_cast<std::size_t>(i)];
    for (int32_t k = 0; k < TenPrimesPeakCount(i); ++k) {
      const int64_t t =
          ((TenPrimesPlace(i, k) - x) % c + c) % c * inverse[static_cast<std::size_t>(i)] % c;
      self(self, i + 1, x + m * t);
    }
  };
  meet(meet, 0, 0);
  EXPECT_EQ(first, TenPrimesMeet);
  TAutomaton a = TenPrimesPeaks();
  ASSERT_LT(a.StateCount, 600);
  for (const int32_t w : {TenPrimesMeet - 1, TenPrimesMeet}) {
    a.WordLength = w;
    const TEvaluated e = Evaluate<11>(a, {});
    EXPECT_EQ(e.Outcome, w == TenPrimesMeet ? TOutcome::Overflow : TOutcome::Fits) << w;
    EXPECT_TRUE(e.Swept) << w;
  }
}

// The plan: exponential growth fails past the certain length and steps below
// it; polynomial growth steps while stepping is cheap and short words, and
// evaluates long words.
TEST(PlanTest, ChoosesByGrowthLengthAndCost) {
  static TSlotGraph g;
  BuildSlotGraph(AutomatonFromRows({{1, 1}}), g);
  EXPECT_EQ(ChoosePath(g, 30, 30, {}).Path, TPath::Step);
  EXPECT_EQ(ChoosePath(g, 31, 30, {}).Path, TPath::CertainOverflow);

  BuildSlotGraph(SimpleChain({2, 3, 5}), g);
  EXPECT_EQ(ChoosePath(g, Longest, 30, {}).Path, TPath::Evaluate);
  EXPECT_EQ(ChoosePath(g, Longest, 30, ForceStep).Path, TPath::Step);
  EXPECT_EQ(ChoosePath(g, 1000, 30, {}).Path, TPath::Step);
  EXPECT_EQ(ChoosePath(g, g.SlotCount - 1, 30, ForceEvaluate).Path, TPath::Step);
  EXPECT_EQ(ChoosePath(g, g.SlotCount, 30, ForceEvaluate).Path, TPath::Evaluate);

  // One cycle per chain with a short period: stepping goes only to the length
  // congruent to the word length in n+P..n+2P-1.
  BuildSlotGraph(AutomatonFromRows({{2, 0}, {3, 0}, {1, 0}}), g);
  const TPlan plan = ChoosePath(g, Longest, 30, ForceStep);
  EXPECT_EQ(plan.Path, TPath::Step);
  EXPECT_EQ(plan.StepLength % 3, Longest % 3);
  EXPECT_GE(plan.StepLength, g.SlotCount + 3);
  EXPECT_LT(plan.StepLength, g.SlotCount + 6);
}

}  // namespace
}  // namespace lexcount::engine
