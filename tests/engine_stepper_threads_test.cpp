// The stepping kernel on a team of threads against the kernel on one thread,
// and the vector kernel against the one that adds a digit at a time.
//
// One length's junctions are split over the team, and each is pulled exactly
// as on one thread, so every count, every capacity test and every total must
// be the same for any team size. The one-thread runs here add a digit at a
// time, the teams use the processor's vectors where it has them (as the
// program does, checked against the literal algorithm in
// count_words_equivalence_test.cpp). Here seeded
// random graphs of several shapes (dense tables, near-cycles fanning out to
// looping or dying states, long delay chains) are stepped with teams of 1, 2,
// 3 and MaxThreads threads at 1, 2 and 11 limbs, length by length up to the
// first overflow, comparing every slot, and the workers' stacks are checked
// against what they used. The run also goes under ThreadSanitizer (preset
// tsan). Then: a team refused its first, second or a later thread steps as
// one thread; automatic planning starts no thread on a small graph, and on a
// wide one (the process allowed 8 CPUs) starts its team only after enough
// work, and never more threads than the CPUs the process may use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "automaton.h"
#include "engine/slot_graph.h"
#include "engine/stepper.h"
#include "rt/sys.h"
#include "support/fake_sys.h"
#include "support/run_settings.h"
#include "types.h"

namespace lexcount::engine {
namespace {

using testing::TFakeSys;

using TRng = std::mt19937_64;

int32_t Rand(TRng& rng, int32_t lo, int32_t hi) {
  return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
}

// A resolved automaton with start state 1, every third state accepting.
std::unique_ptr<TAutomaton> RandomAutomaton(TRng& rng, int shape) {
  auto a = std::make_unique<TAutomaton>();
  a->StartState = 1;
  if (shape == 0) {  // dense random table
    a->StateCount = Rand(rng, 2, 300);
    a->LetterCount = Rand(rng, 2, MaxLetters);
    for (int32_t i = 1; i <= a->StateCount; ++i)
      for (int32_t j = 1; j <= a->LetterCount; ++j)
        a->Trans[i][j] = Rand(rng, 0, 9) == 0 ? 0 : Rand(rng, 1, a->StateCount);
  } else if (shape == 1) {  // near-cycle fanning out to looping or dying states
    const int32_t cycle = Rand(rng, 2, 200);
    const int32_t fans = Rand(rng, 1, 300);
    a->StateCount = cycle + fans;
    a->LetterCount = MaxLetters;
    const bool loops = Rand(rng, 0, 1) == 0;
    for (int32_t i = 1; i <= cycle; ++i) {
      a->Trans[i][1] = i % cycle + 1;
      for (int32_t j = 3; j <= MaxLetters; ++j) a->Trans[i][j] = cycle + Rand(rng, 1, fans);
    }
    a->Trans[Rand(rng, 1, cycle)][2] = Rand(rng, 1, cycle);
    if (loops)
      for (int32_t i = cycle + 1; i <= a->StateCount; ++i) a->Trans[i][1] = i;
  } else {  // a growing core with long delay chains back into it
    const int32_t chains = Rand(rng, 1, 6);
    a->StateCount = 2;
    a->LetterCount = 3;
    a->Trans[1][1] = 2;
    a->Trans[2][1] = 1;
    a->Trans[2][2] = 2;
    for (int32_t c = 0; c < chains; ++c) {
      const int32_t first = a->StateCount + 1;
      const int32_t length = Rand(rng, 1, 120);
      a->StateCount += length;
      a->Trans[Rand(rng, 1, first - 1)][3] = first;
      for (int32_t s = first; s < a->StateCount; ++s) a->Trans[s][1] = s + 1;
      a->Trans[a->StateCount][1] = Rand(rng, 1, 2);
      for (int32_t s = first; s <= a->StateCount; ++s) a->Trans[s][2] = Rand(rng, 0, 1);
    }
  }
  for (int32_t i = 1; i <= a->StateCount; i += 3) a->IsFinal[i] = true;
  return a;
}

// Steps `team` side by side with `one` (both reset) and reports the first
// difference, if any. Every slot is read at every length: the tails are
// followed, and stepped by the parts of the team.
template <std::size_t Limbs>
std::string CompareSteps(TStepper<Limbs>& one, TStepper<Limbs>& team, const TSlotGraph& g,
                         int64_t max_length) {
  one.FollowTail();
  team.FollowTail();
  for (int64_t length = 1; length <= max_length; ++length) {
    const bool fits = one.Step();
    if (team.Step() != fits) return "capacity test at length " + std::to_string(length);
    for (int32_t s = 0; s < g.SlotCount; ++s) {
      if (one.Value(s) != team.Value(s))
        return "slot " + std::to_string(s) + " at length " + std::to_string(length) + " with " +
               std::to_string(team.Threads()) + " threads";
    }
    typename TStepper<Limbs>::TValue a{};
    typename TStepper<Limbs>::TValue b{};
    if (one.Total(a) != team.Total(b) || a != b) return "total at length " + std::to_string(length);
    if (!fits) break;
  }
  return "";
}

// Steps the graph with each team size side by side with one thread and
// reports the first difference, if any.
template <std::size_t Limbs>
std::string CompareTeams(const TSlotGraph& g, int64_t max_length) {
  using TStep = TStepper<Limbs>;
  static TStep one(g);
  static TStep team(g);
  one.SetThreads(1);
  one.SetVectorKernel(false);  // the teams use the vector kernel where there is one
  for (std::size_t threads : {std::size_t{2}, std::size_t{3}, TStep::MaxThreads}) {
    team.SetThreads(threads);
    team.Reset();
    if (team.Threads() != threads) return "team of " + std::to_string(team.Threads());
    one.Reset();
    if (std::string difference = CompareSteps(one, team, g, max_length); !difference.empty())
      return difference;
  }
  // The workers end here, so that the stacks they used are read.
  team.SetThreads(1);
  team.Reset();
  return "";
}

TEST(StepperThreadsTest, EveryTeamSizeStepsAsOneThread) {
  const uint64_t seed = EnvNumber("LEXCOUNT_SEED", DefaultSeed);
  std::printf("stepper threads: LEXCOUNT_SEED=%" PRIu64 "\n", seed);
  TRng rng(seed);
  const TFakeSys sys;
  static TSlotGraph g;
  for (int round = 0; round < 12; ++round) {
    const int shape = round % 3;
    std::unique_ptr<TAutomaton> a = RandomAutomaton(rng, shape);
    BuildSlotGraph(*a, g);
    SCOPED_TRACE(::testing::Message() << "round " << round << ", shape " << shape << ", "
                                      << g.SlotCount << " slots, " << g.EdgeCount << " edges");
    EXPECT_EQ(CompareTeams<1>(g, 400), "");
    EXPECT_EQ(CompareTeams<2>(g, 400), "");
    EXPECT_EQ(CompareTeams<11>(g, 150), "");
  }
  std::printf("stepping workers: at most %zu of %zu stack bytes used\n", sys.MostStackUsed(),
              TStepTeam::WorkerStack);
  EXPECT_GT(sys.MostStackUsed(), 0u);
  // Room for another compiler's frames, or a sanitizer's.
  EXPECT_LE(sys.MostStackUsed(), TStepTeam::WorkerStack / 2);
}

// The system refuses the team's k-th thread (a limit on processes, as in a
// container): the team is the k - 1 workers it has and the caller, or the
// caller alone when every start is refused, steps as one thread, and asks for
// no further thread at later lengths.
TEST(StepperThreadsTest, RefusedThreadsLeaveASmallerTeam) {
  TRng rng(20261219);  // NOLINT(cert-msc51-cpp): a fixed, reproducible graph
  // A near-cycle fanning out: slow growth, so that the work stepped passes
  // the point where a planned team would be started.
  std::unique_ptr<TAutomaton> a = RandomAutomaton(rng, 1);
  static TSlotGraph g;
  BuildSlotGraph(*a, g);
  static TStepper<11> one(g);
  static TStepper<11> team(g);
  one.SetThreads(1);
  constexpr int Last = static_cast<int>(TStepper<11>::MaxThreads) - 1;
  for (int refused : {1, 2, 3, Last, -1}) {
    SCOPED_TRACE(::testing::Message() << "start " << refused << " refused (-1: every one)");
    TFakeSys sys;
    if (refused > 0) sys.ScriptThreadStart(refused, EAGAIN);
    if (refused < 0) sys.FailThreadStarts(EAGAIN);
    team.SetThreads(TStepper<11>::MaxThreads);
    team.Reset();
    EXPECT_EQ(team.Threads(), static_cast<std::size_t>(std::max(refused, 1)));
    one.Reset();
    EXPECT_EQ(CompareSteps(one, team, g, 3000), "");
    EXPECT_EQ(sys.ThreadStartCalls(), std::max(refused, 1));
    team.SetThreads(1);
    team.Reset();
  }
}

// What a fake clock_gettime answers: `nanos` since the clock's start.
int SetClock(int64_t nanos, timespec* now) {
  now->tv_sec = nanos / 1000000000;
  now->tv_nsec = nanos % 1000000000;
  return 0;
}

TEST(StepperThreadsTest, AutomaticTeamStartsOnlyWhereWorkPays) {
  static TSlotGraph g;
  static TStepper<11> stepper(g);
  stepper.SetThreads(0);
  // Teams as on a machine of 8 CPUs, whatever this one has.
  TFakeSys sys;
  sys.SetUsableCpus(8);
  // A clock by which every wait for the team is as short as the caller's
  // own part, so that a machine busy with other tests does not stop the
  // teams looked for here.
  rt::TSysCalls calm = rt::SysCalls();
  calm.ClockGettime = [](clockid_t /*clock*/, timespec* now) {
    static int64_t nanos = 0;
    ++nanos;
    return SetClock(nanos, now);
  };
  const rt::TScopedSysCalls calm_seam(calm);

  // A few edges per length: never more than the calling thread.
  auto small = std::make_unique<TAutomaton>();
  small->StateCount = 2;
  small->LetterCount = 2;
  small->StartState = 1;
  small->Trans[1][1] = small->Trans[1][2] = 2;
  small->Trans[2][1] = small->Trans[2][2] = 1;
  BuildSlotGraph(*small, g);
  stepper.Reset();
  for (int l = 0; l < 300; ++l) ASSERT_TRUE(stepper.Step());
  EXPECT_EQ(stepper.Threads(), 1u);

  // A 500-cycle fanning out to 500 states: some 12,000 edges into the
  // states that are pulled per length, slow growth. A team, but only once the first lengths are
  // stepped on one thread.
  auto wide = std::make_unique<TAutomaton>();
  wide->StateCount = MaxStates;
  wide->LetterCount = MaxLetters;
  wide->StartState = 1;
  constexpr int32_t Cycle = MaxStates / 2;
  for (int32_t i = 1; i <= Cycle; ++i) {
    wide->Trans[i][1] = i % Cycle + 1;
    for (int32_t j = 3; j <= MaxLetters; ++j) wide->Trans[i][j] = Cycle + 1 + (i * 24 + j) % Cycle;
  }
  wide->Trans[Cycle][2] = 2;
  // Another 500-cycle with a chord: growing, so neither tail nor sums, and
  // every state is pulled at every length.
  for (int32_t i = Cycle + 1; i <= MaxStates; ++i)
    wide->Trans[i][1] = i < MaxStates ? i + 1 : Cycle + 1;
  wide->Trans[MaxStates][2] = Cycle + 2;
  BuildSlotGraph(*wide, g);
  stepper.Reset();
  EXPECT_EQ(stepper.Threads(), 1u);
  for (int l = 0; l < 1000; ++l) ASSERT_TRUE(stepper.Step());
  EXPECT_GT(stepper.Threads(), 1u);

  // On a crowded machine (here a clock by which the caller waits for the
  // others a millisecond at every length, its own part taking a nanosecond)
  // the calling thread goes on alone after the first verdict.
  rt::TSysCalls crowded = rt::SysCalls();
  crowded.ClockGettime = [](clockid_t /*clock*/, timespec* now) {
    static int64_t calls = 0;
    static int64_t nanos = 0;
    nanos += calls++ % 3 == 2 ? 1000000 : 1;  // start, own part done, all done
    return SetClock(nanos, now);
  };
  {
    const rt::TScopedSysCalls seam(crowded);
    const uint32_t verdict =
        TStepTeam::WarmUpRounds + TStepTeam::TimedEvery * TStepTeam::TimedPerVerdict;
    for (uint32_t l = 0; l < verdict; ++l) ASSERT_TRUE(stepper.Step());
    EXPECT_EQ(stepper.Threads(), 1u);
  }

  // The same fanning out to states that die: one junction per length, and
  // no team, until the tail is followed. Reading a count of it alone does
  // not change the plan.
  for (int32_t i = Cycle + 1; i <= MaxStates; ++i) wide->Trans[i][1] = wide->Trans[i][2] = 0;
  BuildSlotGraph(*wide, g);
  stepper.Reset();
  for (int l = 0; l < 1000; ++l) ASSERT_TRUE(stepper.Step());
  EXPECT_EQ(stepper.Threads(), 1u);
  stepper.Value(DeadSlot(g));
  for (int l = 0; l < 1000; ++l) ASSERT_TRUE(stepper.Step());
  EXPECT_EQ(stepper.Threads(), 1u);
  stepper.FollowTail();
  for (int l = 0; l < 1000; ++l) ASSERT_TRUE(stepper.Step());
  EXPECT_GT(stepper.Threads(), 1u);

  // Allowed one CPU (taskset, a container's limit), it starts no thread:
  // a team taking turns on one CPU waits at every length for its slowest
  // member.
  sys.SetUsableCpus(1);
  EXPECT_EQ(rt::SysUsableCpus(), 1);
  stepper.Reset();
  for (int l = 0; l < 1000; ++l) ASSERT_TRUE(stepper.Step());
  EXPECT_EQ(stepper.Threads(), 1u);
}

}  // namespace
}  // namespace lexcount::engine
