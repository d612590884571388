// The evaluation of words in exponential growth: against the literal algorithm
// at one and two limbs on small growing graphs at every length up to the
// certain overflow, where each of its ways to decide is reached, and the
// split of the word and the entry period it relies on.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "automaton_from_rows.h"
#include "count_words.h"
#include "engine/growing_counts.h"
#include "engine/growing_word.h"
#include "engine/plan.h"
#include "engine/slot_graph.h"
#include "engine/workspace.h"
#include "reference/literal_count.h"
#include "rt/errors.h"
#include "rt/sys.h"
#include "support/outcome.h"

namespace lexcount::engine {
namespace {

// Every path that applies, this one wherever the graph grows.
constexpr TThresholds ForceGrow{.StepWork = 0, .LumpWork = 0, .GrowWeight = 0};

template <std::size_t Limbs>
std::string Literal(const TAutomaton& a) {
  try {
    return testing::Decimal(LiteralCountWords<Limbs>(a));
  } catch (const rt::EAssertionFailed&) {
    return "overflow";
  }
}

// A small random automaton: 2 to 6 states over 1 to 3 letters, targets in
// 0..StateCount + 2 (the dead state, and states above StateCount, which
// accumulate), each state accepting with probability one half.
TAutomaton RandomAutomaton(std::mt19937_64& rng) {
  auto pick = [&rng](int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
  };
  const int32_t n = pick(2, 6);
  const int32_t letters = pick(1, 3);
  std::vector<std::vector<int32_t>> rows(static_cast<std::size_t>(n));
  for (auto& row : rows)
    for (int32_t j = 0; j < letters; ++j)
      row.push_back(pick(0, 4) == 0 ? pick(0, n + 2) : pick(1, n));
  TAutomaton a = AutomatonFromRows(rows);
  for (int32_t i = 1; i <= n; ++i) a.IsFinal[i] = pick(0, 1) == 1;
  return a;
}

// A 3-cycle that doubles once a turn and sends seven letters into the dead
// state from the slot before the doubling: the dead state holds 7/2 of any
// count a length later, so it overflows first, at a length before the word's.
TAutomaton DyingCycle() {
  TAutomaton a = AutomatonFromRows(
      {{2, 2, 0, 0, 0, 0, 0, 0}, {3, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}});
  a.IsFinal[2] = true;
  return a;
}

// At every length from 1 to the certain overflow, the evaluation where it
// decides agrees with the literal algorithm; counts how often each reason
// decided.
template <std::size_t Limbs>
void CompareWithLiteral(std::array<int64_t, 6>& reasons, int64_t& undecided,
                        const TThresholds& thresholds = ForceGrow,
                        const std::vector<TAutomaton>& fixed = {DyingCycle()}) {
  std::mt19937_64 rng(20270102 + Limbs);  // NOLINT(cert-msc51-cpp): fixed, reproducible graphs
  std::vector<TAutomaton> graphs = fixed;
  for (int tries = 0; tries < 4000 && graphs.size() < 150; ++tries) {
    TAutomaton a = RandomAutomaton(rng);
    TEngineWorkspace<Limbs> probe(a, ForceGrow);
    if (probe.Graph().Exponential) graphs.push_back(a);
  }
  ASSERT_EQ(graphs.size(), 150U);
  for (TAutomaton& a : graphs) {
    const int32_t length = a.WordLength;
    a.WordLength = 1;
    TEngineWorkspace<Limbs> probe(a, ForceGrow);
    const int64_t certain = CertainOverflowLength(probe.Graph(), TCapacity<Limbs>::Bits());
    for (int64_t w = 1; w < certain; ++w) {
      a.WordLength = static_cast<int32_t>(w);
      TEngineWorkspace<Limbs> work(a, thresholds);
      if (work.Plan().Path != TPath::Grow) continue;
      TBigNumOf<Limbs> total{};
      TGrowthReason reason = TGrowthReason::None;
      const TOutcome o =
          EvaluateGrowingWord<Limbs>(work.Stepped(), work.Stepper(), work.Growing(),
                                     work.GrowingPeaks(), w, thresholds, total, &reason);
      if (o == TOutcome::Undecided) {
        ++undecided;
        continue;
      }
      ++reasons[static_cast<std::size_t>(reason)];
      const std::string engine = o == TOutcome::Fits ? testing::Decimal(total) : "overflow";
      ASSERT_EQ(engine, Literal<Limbs>(a)) << "limbs " << Limbs << ", length " << w;
    }
    a.WordLength = length;
  }
}

TEST(GrowingWordTest, AgreesWithTheLiteralAlgorithmAndReachesEveryWayToDecide) {
  std::array<int64_t, 6> reasons{};
  int64_t undecided = 0;
  CompareWithLiteral<1>(reasons, undecided);
  CompareWithLiteral<2>(reasons, undecided);
  const std::array<const char*, 6> names = {"fits",  "prefix", "doubling",
                                            "count", "total",  "dead state"};
  for (std::size_t k = 0; k < reasons.size(); ++k)
    EXPECT_GT(reasons[k], 0) << "never decided by: " << names[k];
  // Words too short to split are left to stepping.
  EXPECT_GT(undecided, 0);
}

// A start entering the dying cycle (closed walks of 3) beside a 2-cycle one
// of whose states sends seven letters into the dead state and the other seven
// into a state that accumulates: the dead state's entry period is 6, its
// classes peak at lengths of their own.
TAutomaton DyingCycleBesideSpikes() {
  TAutomaton a = AutomatonFromRows({{2, 5, 0, 0, 0, 0, 0, 0},
                                    {3, 3, 0, 0, 0, 0, 0, 0},
                                    {4, 0, 0, 0, 0, 0, 0, 0},
                                    {2, 0, 0, 0, 0, 0, 0, 0},
                                    {6, 0, 0, 0, 0, 0, 0, 0},
                                    {5, 7, 7, 7, 7, 7, 7, 7}});
  a.IsFinal[3] = true;
  return a;
}

// The evaluation of one word at `Limbs` with `thresholds`, on the Grow path:
// its outcome as the literal algorithm writes it ("undecided" when it leaves
// the word to stepping), and whether the dead state's classes looked back
// past their last lengths.
template <std::size_t Limbs>
std::pair<std::string, bool> Evaluated(TAutomaton a, int32_t w, const TThresholds& thresholds) {
  a.WordLength = w;
  TEngineWorkspace<Limbs> work(a, thresholds);
  EXPECT_EQ(work.Plan().Path, TPath::Grow);
  TBigNumOf<Limbs> total{};
  const TOutcome o = EvaluateGrowingWord<Limbs>(work.Stepped(), work.Stepper(), work.Growing(),
                                                work.GrowingPeaks(), w, thresholds, total);
  const std::string out = o == TOutcome::Undecided ? "undecided"
                          : o == TOutcome::Fits    ? testing::Decimal(total)
                                                   : "overflow";
  return {out, work.Growing().LookedBack()};
}

// With a window of two lengths every graph whose entry period is 3 or more
// has the dead state split by its entries: against the literal algorithm at
// 1 and 2 limbs as above, where the classes decide both ways, and on both
// sides of the first overflow of the dying cycle beside its spikes. A 4-cycle
// and a 6-cycle that grow at about the same rate and peak at lengths apart
// (entry period 12, a window of 8): at one length the classes' largest counts
// over their last lengths add up to the capacity while no count reaches it,
// and the dead state's window, with the classes' largest counts before it,
// decides.
TEST(GrowingWordTest, SplitsTheDeadStateByItsEntriesPastTheWindow) {
  TThresholds narrow = ForceGrow;
  narrow.DeadWindow = 2;
  std::array<int64_t, 6> reasons{};
  int64_t undecided = 0;
  const std::vector<TAutomaton> fixed = {DyingCycleBesideSpikes()};
  CompareWithLiteral<1>(reasons, undecided, narrow, fixed);
  CompareWithLiteral<2>(reasons, undecided, narrow, fixed);
  EXPECT_GT(reasons[static_cast<std::size_t>(TGrowthReason::None)], 0);
  EXPECT_GT(reasons[static_cast<std::size_t>(TGrowthReason::Dead)], 0);
  RecordProperty("Undecided", std::to_string(undecided));

  TAutomaton a = DyingCycleBesideSpikes();
  auto g = std::make_unique<TSlotGraph>();
  BuildSlotGraph(a, *g);
  ASSERT_EQ(EntryPeriod(*g, 100), 6);
  int32_t first = 1;
  for (;; ++first) {
    a.WordLength = first;
    if (Literal<1>(a) == "overflow") break;
  }
  for (const int32_t w : {first - 1, first}) {
    a.WordLength = w;
    EXPECT_EQ(Evaluated<1>(a, w, narrow).first, Literal<1>(a)) << w;
  }

  const TAutomaton apart = AutomatonFromRows({{2, 6, 0},
                                              {3, 3, 0},
                                              {4, 0, 0},
                                              {5, 5, 0},
                                              {2, 0, 0},
                                              {7, 0, 0},
                                              {8, 8, 0},
                                              {9, 0, 0},
                                              {10, 0, 10},
                                              {11, 0, 11},
                                              {6, 0, 0}});
  TThresholds eight = ForceGrow;
  eight.DeadWindow = 8;
  a = apart;
  a.WordLength = 58;
  const auto [one, back_one] = Evaluated<1>(apart, 58, eight);
  EXPECT_EQ(one, Literal<1>(a));
  EXPECT_TRUE(back_one);
  a.WordLength = 118;
  const auto [two, back_two] = Evaluated<2>(apart, 118, eight);
  EXPECT_EQ(two, Literal<2>(a));
  EXPECT_TRUE(back_two);
}

// Two entry classes that do not grow and peak at lengths of their own, beside
// one that grows, over two letters. A chain of states that pass both letters
// on, each doubling its walks, but for forks that send letter 1 away: at
// 2^grow walks into the growing group, at 2^six into a 6-cycle, and the last
// with 2^(four - 1) both letters into a 4-cycle. In the cycles letter 1
// turns; letter 2 leaves each slot of a c-cycle into a chain of states that
// pass both letters on to the dead state, at its place so that every slot's
// walks arrive at one length modulo c: the class's count is 15 (4-cycle) or
// 63 (6-cycle) times its walks there, 0 at the other lengths. The growing
// group: its entry on a 5-cycle and on a 41-cycle, whose other slots die on
// letter 2 (a few percent more a length). With `meet`, four = six + 1: the
// peaks come on the same parity and meet every 12 lengths, 0.78 of the
// capacity at 1, 2 and 11 limbs with six = 23, 53 and 322; else four =
// six + 2: on opposite parities, never meeting, each above half the capacity.
TAutomaton PeaksApart(int32_t grow, int32_t six, bool meet) {
  const int32_t four = meet ? six + 1 : six + 2;
  std::vector<std::vector<int32_t>> rows;
  const auto add = [&rows](int32_t a, int32_t b) { rows.push_back({a, b}); };
  // The chain: a state per doubling and per fork, the last into the 4-cycle.
  const int32_t chain = four + 2;
  const int32_t group = chain + 1;
  const int32_t cycle6 = group + 45;
  const int32_t delay6 = cycle6 + 6;
  const int32_t cycle4 = delay6 + 5;
  const int32_t delay4 = cycle4 + 4;
  bool to_group = false;
  bool to_six = false;
  for (int32_t i = 1, walks = 0; i <= chain; ++i) {
    const int32_t next = i == chain ? cycle4 + 1 : i + 1;
    if (i < chain && walks == grow && !to_group) {
      add(group, next);
      to_group = true;
    } else if (i < chain && walks == six && !to_six) {
      add(cycle6, next);
      to_six = true;
    } else {
      add(next, next);
      ++walks;
    }
  }
  // The group: its entry on the 5-cycle on letter 1 and on the 41-cycle on
  // letter 2.
  add(group + 1, group + 5);
  for (int32_t i = 1; i < 5; ++i) add(i + 1 < 5 ? group + i + 1 : group, 0);
  for (int32_t i = 5; i < 45; ++i) add(i + 1 < 45 ? group + i + 1 : group, 0);
  // Slot i of a c-cycle dies c - 1 - i lengths later through its delay chain.
  const auto peaked = [&](int32_t cycle, int32_t c, int32_t delay) {
    for (int32_t i = 0; i < c; ++i) add(cycle + (i + 1) % c, i + 1 < c ? delay + i : 0);
    for (int32_t i = 0; i + 1 < c; ++i) {
      const int32_t on = i + 2 < c ? delay + i + 1 : 0;
      add(on, on);
    }
  };
  peaked(cycle6, 6, delay6);
  peaked(cycle4, 4, delay4);
  TAutomaton a = AutomatonFromRows(rows);
  for (int32_t i = cycle6; i < delay6; ++i) a.IsFinal[i] = true;
  return a;
}

// What the evaluations over a range of lengths did where the entry classes'
// largest counts before the dead state's window added up to the capacity:
// decided by their periodic parts, fits or overflow, and the dead state's
// counts looked at exactly there.
struct TPeaksTaken {
  int64_t Fits = 0;
  int64_t Overflow = 0;
  int64_t Looked = 0;
};

// The evaluation of `fixture` at every length of lo..hi with each of
// `thresholds`, against the literal algorithm; never undecided.
template <std::size_t Limbs>
void CompareAtEveryLength(const TAutomaton& fixture, int32_t lo, int32_t hi,
                          const std::array<TThresholds, 2>& thresholds,
                          std::array<TPeaksTaken, 2>& taken) {
  TAutomaton a = fixture;
  for (int32_t w = lo; w <= hi; ++w) {
    a.WordLength = w;
    const std::string literal = Literal<Limbs>(a);
    for (std::size_t k = 0; k < thresholds.size(); ++k) {
      TEngineWorkspace<Limbs> work(a, thresholds[k]);
      ASSERT_EQ(work.Plan().Path, TPath::Grow);
      TBigNumOf<Limbs> total{};
      const TOutcome o = EvaluateGrowingWord<Limbs>(work.Stepped(), work.Stepper(), work.Growing(),
                                                    work.GrowingPeaks(), w, thresholds[k], total);
      ASSERT_NE(o, TOutcome::Undecided) << "limbs " << Limbs << ", length " << w;
      ASSERT_EQ(o == TOutcome::Fits ? testing::Decimal(total) : "overflow", literal)
          << "limbs " << Limbs << ", length " << w;
      const TDeadPeaks<Limbs>& peaks = work.GrowingPeaks();
      if (peaks.Listed() == 0 && peaks.Nodes() == 0 && !peaks.Swept()) continue;
      ++(o == TOutcome::Fits ? taken[k].Fits : taken[k].Overflow);
      taken[k].Looked += peaks.Looked();
    }
  }
}

// Entry classes that do not grow and peak apart, beside one that grows, with
// a window of 2 lengths (the dead state's window is then the longest class, 6
// lengths): at 1, 2 and 11 limbs, peaks of more than half the capacity each that
// never meet (the listing of the classes of the shared prime 2 decides, or
// the lengths), and peaks that meet every 12 lengths, below the capacity
// until the growing class adds enough (the search finds the length, or the
// lengths do, whose exact looks refute the parts' sum before they confirm
// it). Over the lengths where the window misses every overflow, both ways
// are taken, against the literal algorithm at every length.
TEST(GrowingWordTest, DecidesEntryClassesThatPeakApartByTheirResidues) {
  TThresholds search = ForceGrow;
  search.DeadWindow = 2;
  TThresholds lengths = search;
  lengths.ClassWork = 0;
  lengths.SearchWork = 0;
  struct TCase {
    std::size_t Limbs;
    int32_t Grow, Six;  // walks into the growing group and the 6-cycle: 2^Grow, 2^Six
    bool Meet;
    int32_t Lo, Hi;  // word lengths up to the first overflow and past it
  };
  const std::vector<TCase> cases = {
      {1, 0, 23, false, 465, 480},
      {1, 0, 23, true, 455, 470},
      {2, 30, 53, false, 495, 510},
      {2, 30, 53, true, 478, 500},
      // At the program's capacity, on threads (388 slots), at one length.
      {11, 280, 322, false, 1064, 1064},
      {11, 280, 322, true, 1064, 1064},
  };
  for (const TCase& c : cases) {
    const TAutomaton a = PeaksApart(c.Grow, c.Six, c.Meet);
    std::array<TPeaksTaken, 2> taken{};
    if (c.Limbs == 1) {
      CompareAtEveryLength<1>(a, c.Lo, c.Hi, {search, lengths}, taken);
    } else if (c.Limbs == 2) {
      CompareAtEveryLength<2>(a, c.Lo, c.Hi, {search, lengths}, taken);
    } else {
      CompareAtEveryLength<11>(a, c.Lo, c.Hi, {search, lengths}, taken);
    }
    for (const TPeaksTaken& t : taken)
      EXPECT_GT(c.Meet ? t.Overflow : t.Fits, 0) << c.Limbs << " limbs, meet " << c.Meet;
    if (c.Meet) {
      EXPECT_GT(taken[1].Looked, taken[1].Overflow) << "no exact look refuted the parts' sum";
    }
  }
}

TEST(GrowingWordTest, ClassesEntriesByTheLengthsTheirShortestClosedWalksDivide) {
  struct TCase {
    std::vector<std::vector<int32_t>> Rows;
    std::vector<int64_t> Lengths;  // empty: too many classes
    int64_t Arrived;
  };
  // A start (through a slot of no closed walk, on its second letter) into
  // cycles of the given lengths.
  const auto cycles = [](const std::vector<int32_t>& lengths) {
    const auto count = static_cast<std::size_t>(lengths.size());
    std::vector<std::vector<int32_t>> rows(2, std::vector<int32_t>(count, 0));
    rows[0][0] = 2;
    auto next = static_cast<int32_t>(3);
    for (std::size_t k = 0; k < count; ++k) {
      (k == 0 ? rows[0][1] : rows[1][k]) = next;
      for (int32_t i = 0; i < lengths[k]; ++i) {
        std::vector<int32_t> row(count, 0);
        row[0] = next + (i + 1) % lengths[k];
        rows.push_back(row);
      }
      next += lengths[k];
    }
    return rows;
  };
  const std::vector<TCase> cases = {
      // 2 and 3 divide 6, 4 does not: classes of 6 and 4; the last entry
      // two lengths after the start.
      {cycles({6, 4, 3, 2}), {6, 4}, 3},
      // The start on a 3-cycle with a chord 3 -> 2: itself the one entry.
      {{{2, 0}, {3, 0}, {1, 2}}, {3}, 0},
      // Nine lengths none of which divides another: the two of the least lcm
      // merge into a class of that length, within the slot count.
      {cycles({11, 13, 17, 19, 23, 29, 31, 37, 41}), {41, 37, 31, 29, 23, 19, 17, 143}, 3},
      // Nine primes whose products pass the slot count: more than the
      // classes kept.
      {cycles({53, 59, 61, 67, 71, 73, 79, 83, 89}), {}, 0},
  };
  // The merged classes decide a word: the nine cycles of 11 to 41 beside a
  // group that grows a few percent a length (its entry on a 5-cycle, ten
  // lengths, and on a 41-cycle), at 2 limbs against the literal algorithm.
  {
    std::vector<std::vector<int32_t>> rows = cycles({11, 13, 17, 19, 23, 29, 31, 37, 41});
    const auto group = static_cast<int32_t>(rows.size()) + 1;
    rows[1][0] = group;
    std::vector<int32_t> row(9, 0);
    row[0] = group + 1;
    row[1] = group + 5;
    rows.push_back(row);
    for (int32_t i = 1; i < 45; ++i) {
      std::fill(row.begin(), row.end(), 0);
      row[0] = i == 4 || i == 44 ? group : group + i + 1;
      rows.push_back(row);
    }
    TAutomaton a = AutomatonFromRows(rows);
    for (int32_t i = 3; i < group; ++i) a.IsFinal[i] = true;
    TThresholds narrow = ForceGrow;
    narrow.DeadWindow = 2;
    for (const int32_t w : {600, 700, 800}) {
      a.WordLength = w;
      TEngineWorkspace<2> work(a, narrow);
      ASSERT_EQ(work.Plan().Path, TPath::Grow);
      TBigNumOf<2> total{};
      const TOutcome o = EvaluateGrowingWord<2>(work.Stepped(), work.Stepper(), work.Growing(),
                                                work.GrowingPeaks(), w, narrow, total);
      ASSERT_NE(o, TOutcome::Undecided) << w;
      EXPECT_EQ(work.Growing().Classes().Count, 8);
      EXPECT_EQ(o == TOutcome::Fits ? testing::Decimal(total) : "overflow", Literal<2>(a)) << w;
    }
  }
  for (const TCase& c : cases) {
    TAutomaton a = AutomatonFromRows(c.Rows);
    auto g = std::make_unique<TSlotGraph>();
    BuildSlotGraph(a, *g);
    TGrowingCounts counts(g->SlotCount, g->EdgeCount);
    const bool split = counts.SplitByEntries(*g, DeadSlot(*g));
    ASSERT_EQ(split, !c.Lengths.empty());
    if (!split) continue;
    const TEntryClasses& classes = counts.Classes();
    EXPECT_EQ(std::vector<int64_t>(classes.Length.begin(), classes.Length.begin() + classes.Count),
              c.Lengths);
    EXPECT_EQ(classes.Arrived, c.Arrived);
  }
}

// A 300-cycle with a chord from its last state to its second, whose other
// letters go to seven collectors into a chain to the dead state: slow growth,
// a graph large enough for the primes to run on threads, at 99 digits.
constexpr int32_t SlowCycle = 300;
TAutomaton SlowGrowthOnThreads() {
  constexpr int32_t Cycle = SlowCycle;
  std::vector<std::vector<int32_t>> rows;
  for (int32_t i = 1; i <= Cycle; ++i)
    rows.push_back({i % Cycle + 1, i == Cycle ? 2 : Cycle + 1 + i % 7, Cycle + 1 + (3 * i) % 7});
  for (int32_t k = 0; k < 7; ++k) rows.push_back({Cycle + 8, Cycle + 8, 0});
  rows.push_back({Cycle + 9, 0, 0});
  rows.push_back({0, 0, 0});
  TAutomaton a = AutomatonFromRows(rows);
  for (int32_t i = 1; i <= a.StateCount; i += 2) a.IsFinal[i] = true;
  return a;
}

// The evaluation of SlowGrowthOnThreads agrees with stepping below the first
// overflow and past it, also with a window shorter than the cycle, so that
// the dead state is split by its entry on the threads.
// The count of `a` at 11 limbs with `thresholds`, as the literal algorithm
// writes it.
std::string CountedWith(const TAutomaton& a, const TThresholds& thresholds, TTrace* trace) {
  try {
    return testing::Decimal(CountWordsWith<11>(a, thresholds, trace));
  } catch (const rt::EAssertionFailed&) {
    return "overflow";
  }
}

TEST(GrowingWordTest, AgreesWithSteppingOnThreads) {
  constexpr int32_t Cycle = SlowCycle;
  TAutomaton a = SlowGrowthOnThreads();
  std::array<int, 2> outcomes{};
  for (int32_t w : {20000, 60000, 90000, 95000, 100000}) {
    a.WordLength = w;
    TTrace trace;
    const std::string stepped = CountedWith(a, TThresholds{INT64_MAX}, nullptr);
    TThresholds narrow = ForceGrow;
    narrow.DeadWindow = Cycle - 1;
    for (const TThresholds& thresholds : {ForceGrow, narrow}) {
      ASSERT_EQ(CountedWith(a, thresholds, &trace), stepped) << w;
      ASSERT_EQ(trace.Path, TPath::Grow) << w;
      ASSERT_NE(trace.Evaluated, TOutcome::Undecided) << w;
      ++outcomes[trace.Evaluated == TOutcome::Fits ? 0 : 1];
    }
  }
  EXPECT_GT(outcomes[0], 0);
  EXPECT_GT(outcomes[1], 0);
}

// The CPUs that the process may use as they change while it runs (taskset
// -p): one at every other look, seven at the others.
std::atomic<int> CpuLooks{0};
int ChangingCpus(pid_t /*pid*/, size_t size, cpu_set_t* mask) {
  CPU_ZERO_S(size, mask);
  const int cpus = CpuLooks.fetch_add(1) % 2 == 0 ? 1 : 7;
  for (int cpu = 0; cpu < cpus; ++cpu) CPU_SET_S(static_cast<std::size_t>(cpu), size, mask);
  return 0;
}

// Where the primes' groups are planned for one CPU and the CPUs are seven
// when their threads start, the threads are still those planned, each in the
// rows of its own lanes: the evaluation agrees with stepping.
TEST(GrowingWordTest, AgreesWithSteppingWhileTheUsableCpusChange) {
  TAutomaton a = SlowGrowthOnThreads();
  for (const int32_t w : {20000, 100000}) {
    a.WordLength = w;
    const std::string stepped = CountedWith(a, TThresholds{INT64_MAX}, nullptr);
    rt::TSysCalls calls = rt::RealSysCalls();
    calls.SchedGetaffinity = &ChangingCpus;
    const rt::TScopedSysCalls scoped(calls);
    // Either look may be the one that plans the groups.
    for (const int first : {0, 1}) {
      CpuLooks = first;
      TTrace trace;
      ASSERT_EQ(CountedWith(a, ForceGrow, &trace), stepped) << w << ", first look " << first;
      ASSERT_EQ(trace.Path, TPath::Grow) << w;
      ASSERT_NE(trace.Evaluated, TOutcome::Undecided) << w;
    }
  }
}

// A 70-cycle with a chord whose states each send one letter to a collector
// (70 edges of weight 1 into it, past the 63 that a sum adds up in 64 bits)
// and three to another (edges of weight 3), which lead to the dead state.
TAutomaton FanInPastOneSum() {
  constexpr int32_t Cycle = 70;
  std::vector<std::vector<int32_t>> rows;
  for (int32_t i = 1; i <= Cycle; ++i)
    rows.push_back({i % Cycle + 1, i == Cycle ? 2 : Cycle + 1, Cycle + 2, Cycle + 2, Cycle + 2});
  rows.push_back({Cycle + 3, 0, 0, 0, 0});
  rows.push_back({Cycle + 3, Cycle + 3, 0, 0, 0});
  rows.push_back({0, 0, 0, 0, 0});
  TAutomaton a = AutomatonFromRows(rows);
  for (int32_t i = 1; i <= a.StateCount; i += 3) a.IsFinal[i] = true;
  return a;
}

// The first length at which the literal algorithm fails at `Limbs`.
template <std::size_t Limbs>
int32_t FirstOverflow(TAutomaton a) {
  int32_t fits = 1;
  int32_t fails = 1 << 16;
  while (fails - fits > 1) {
    a.WordLength = fits + (fails - fits) / 2;
    (Literal<Limbs>(a) == "overflow" ? fails : fits) = a.WordLength;
  }
  return fails;
}

// The evaluation of one word at `Limbs` with groups of at most `lanes` primes.
template <std::size_t Limbs>
std::string InLanes(TAutomaton a, int32_t w, const TThresholds& thresholds, int lanes) {
  a.WordLength = w;
  TEngineWorkspace<Limbs> work(a, thresholds);
  EXPECT_EQ(work.Plan().Path, TPath::Grow);
  work.Growing().SetMostLanes(lanes);
  TBigNumOf<Limbs> total{};
  const TOutcome o = EvaluateGrowingWord<Limbs>(work.Stepped(), work.Stepper(), work.Growing(),
                                                work.GrowingPeaks(), w, thresholds, total);
  return o == TOutcome::Undecided ? "undecided"
         : o == TOutcome::Fits    ? testing::Decimal(total)
                                  : "overflow";
}

// The primes stepped side by side in groups of one to four give the literal
// algorithm's outcome at one and two limbs (two and three primes) on both
// sides of the first overflow of the fan-in past one sum, and stepping's at
// 99 digits (thirteen primes: groups of four and a last one of one, of three
// and one, of two and one, and one at a time), with the dead state's window
// and with its entry classes (a window of two lengths, its period 70).
TEST(GrowingWordTest, StepsItsPrimesSideBySideInGroupsOfEverySize) {
  const TAutomaton a = FanInPastOneSum();
  TThresholds narrow = ForceGrow;
  narrow.DeadWindow = 2;
  const auto each_group = [&](auto limbs, int32_t w, const std::string& expected) {
    constexpr std::size_t Limbs = decltype(limbs)::value;
    for (const TThresholds& thresholds : {ForceGrow, narrow})
      for (int lanes = 1; lanes <= MaxLanes; ++lanes)
        ASSERT_EQ(InLanes<Limbs>(a, w, thresholds, lanes), expected)
            << "limbs " << Limbs << ", length " << w << ", lanes " << lanes;
  };
  const int32_t first1 = FirstOverflow<1>(a);
  const int32_t first2 = FirstOverflow<2>(a);
  for (int32_t w = first1 - 2; w <= first1 + 1; ++w) {
    TAutomaton at = a;
    at.WordLength = w;
    each_group(std::integral_constant<std::size_t, 1>{}, w, Literal<1>(at));
  }
  for (int32_t w = first2 - 2; w <= first2 + 1; ++w) {
    TAutomaton at = a;
    at.WordLength = w;
    each_group(std::integral_constant<std::size_t, 2>{}, w, Literal<2>(at));
  }
  for (const int32_t w : {3000, 4000}) {
    TAutomaton at = a;
    at.WordLength = w;
    std::string stepped;
    try {
      stepped = testing::Decimal(CountWordsWith<11>(at, TThresholds{INT64_MAX}, nullptr));
    } catch (const rt::EAssertionFailed&) {
      stepped = "overflow";
    }
    each_group(std::integral_constant<std::size_t, 11>{}, w, stepped);
  }
}

TEST(GrowingWordTest, SplitsTheWordAboveThePrefixItNeeds) {
  struct TCase {
    int64_t Slots, Period, Word;
  };
  for (const TCase& c : std::vector<TCase>{{1, 1, 2},
                                           {3, 1, 40},
                                           {5, 4, 200},
                                           {1000, 971, 308606},
                                           {1000, 5000, 308606},
                                           {7, 1, 2'000'000'000}}) {
    const TGrowthSplit s = SplitGrowingWord(c.Slots, c.Period, c.Word);
    ASSERT_GE(s.Prefix, 0) << c.Word;
    EXPECT_EQ(s.Prefix + (s.T0 << s.Doublings), c.Word);
    EXPECT_GE(s.Prefix, std::max(2 * c.Slots - 1, c.Period - 1));
    EXPECT_GE(s.Prefix, s.T0 + c.Slots - 1);
    EXPECT_GE(s.T0, 1);
    // The prefix beyond what it needs is below 2^k.
    EXPECT_LT(s.Prefix - std::max(2 * c.Slots - 1, c.Period - 1),
              std::max<int64_t>(1, int64_t{1} << s.Doublings));
  }
  EXPECT_LT(SplitGrowingWord(3, 1, 5).Prefix, 0);
}

TEST(GrowingWordTest, EntryPeriodIsTheLcmOfTheShortestClosedWalksWhereWalksEnter) {
  struct TCase {
    std::vector<std::vector<int32_t>> Rows;
    int64_t Period;
  };
  const std::vector<TCase> cases = {
      // The start on a 3-cycle with a chord 3 -> 2: closed walks of 3 through 1.
      {{{2, 0}, {3, 0}, {1, 2}}, 3},
      // The start before a 2-cycle and a 3-cycle: 6.
      {{{2, 4}, {3, 3}, {2, 0}, {5, 0}, {6, 0}, {4, 4}}, 6},
      // The start on a self-loop of two letters: 1.
      {{{1, 1}}, 1},
      // No closed walk: 1.
      {{{2, 0}, {0, 0}}, 1},
  };
  for (const TCase& c : cases) {
    TAutomaton a = AutomatonFromRows(c.Rows);
    auto g = std::make_unique<TSlotGraph>();
    BuildSlotGraph(a, *g);
    EXPECT_EQ(EntryPeriod(*g, 100), c.Period);
    if (c.Period > 1) {
      EXPECT_EQ(EntryPeriod(*g, c.Period - 1), 0);
    }
  }
}

}  // namespace
}  // namespace lexcount::engine
