// The slot graph's model and classification: which entries become slots, how
// letters group into weighted edges, and the growth class, period and chain
// depth that decide which way the engine counts.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "automaton_from_rows.h"
#include "engine/slot_graph.h"

namespace lexcount::engine {
namespace {

struct TClassCase {
  std::string Name;
  std::vector<std::vector<int32_t>> Rows;
  int32_t Slots;
  bool Exponential;
  int64_t Period;  // checked in the polynomial case only
  int32_t Depth;
};

void PrintTo(const TClassCase& c, std::ostream* os) { *os << c.Name; }

class ClassifyTest : public testing::TestWithParam<TClassCase> {};

TEST_P(ClassifyTest, SlotsGrowthPeriodAndDepth) {
  const TClassCase& c = GetParam();
  static TSlotGraph g;
  BuildSlotGraph(AutomatonFromRows(c.Rows), g);
  EXPECT_EQ(g.SlotCount, c.Slots);
  EXPECT_EQ(g.Exponential, c.Exponential);
  if (!c.Exponential) {
    EXPECT_EQ(g.Period, c.Period);
    EXPECT_EQ(g.Depth, c.Depth);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, ClassifyTest,
    testing::Values(
        TClassCase{"OneLetterSelfLoop", {{1}}, 1, false, 1, 1},
        TClassCase{"TwoLetterSelfLoop", {{1, 1}}, 1, true, 0, 0},
        // The dead state is a slot without edges: no cycle.
        TClassCase{"StraightToDead", {{2}, {0}}, 3, false, 1, 0},
        TClassCase{"TwoCycleWithDeadTraffic", {{2, 0}, {1, 0}}, 3, false, 2, 1},
        // A target above StateCount keeps its count: a cycle of length 1 after
        // the self-loop, so two cycles on one chain.
        TClassCase{"SelfLoopIntoAccumulator", {{1, 7}}, 2, false, 1, 2},
        TClassCase{"ChainOfCycles3And5",
                   {{2, 0}, {3, 0}, {1, 4}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {4, 0}},
                   9,
                   false,
                   15,
                   2},
        TClassCase{"ParallelCycles2And3",
                   {{2, 4}, {3, 0}, {2, 0}, {5, 0}, {6, 0}, {4, 0}},
                   7,
                   false,
                   6,
                   1},
        TClassCase{"CycleWithChord", {{2, 0}, {3, 2}, {1, 0}}, 4, true, 0, 0},
        // The exponential part (state 3) cannot be reached from the start.
        TClassCase{"UnreachableGrowthIgnored", {{2, 2}, {2, 0}, {3, 3}}, 3, false, 1, 1},
        TClassCase{"SelfLoopChainABC", {{1, 2, 0}, {0, 2, 3}, {0, 0, 3}}, 4, false, 1, 3},
        // Parallel letters to one target are a single edge of weight 2: a
        // self-loop of weight 2 grows exponentially.
        TClassCase{"ParallelLettersToSelf", {{2, 2}, {2, 2}}, 2, true, 0, 0}),
    [](const testing::TestParamInfo<TClassCase>& info) { return info.param.Name; });

TEST(SlotGraphTest, GroupsLettersByTargetIntoWeightedEdges) {
  static TSlotGraph g;
  BuildSlotGraph(AutomatonFromRows({{2, 2, 0, 2, 5}, {1, 1, 1, 1, 1}}), g);
  // Slots in order of discovery: 1, then 2, 0, 5 from state 1's row.
  ASSERT_EQ(g.SlotCount, 4);
  EXPECT_EQ(g.State[0], 1);
  EXPECT_EQ(g.State[1], 2);
  EXPECT_EQ(g.State[2], 0);
  EXPECT_EQ(g.State[3], 5);
  ASSERT_EQ(g.EdgeBegin[1] - g.EdgeBegin[0], 3);
  EXPECT_EQ(g.EdgeTarget[0], 1);
  EXPECT_EQ(g.EdgeWeight[0], 3);
  EXPECT_EQ(g.EdgeTarget[1], 2);
  EXPECT_EQ(g.EdgeWeight[1], 1);
  EXPECT_EQ(g.EdgeTarget[2], 3);
  EXPECT_EQ(g.EdgeWeight[2], 1);
  ASSERT_EQ(g.EdgeBegin[2] - g.EdgeBegin[1], 1);  // state 2: five letters back to 1
  EXPECT_EQ(g.EdgeWeight[3], 5);
  EXPECT_EQ(g.EdgeBegin[3] - g.EdgeBegin[2], 0);  // the dead state sends nothing
  ASSERT_EQ(g.EdgeBegin[4] - g.EdgeBegin[3], 1);  // the accumulator keeps its count
  EXPECT_EQ(g.EdgeTarget[4], 3);
  EXPECT_EQ(g.EdgeWeight[4], 1);
  EXPECT_TRUE(g.Exponential);  // 1 <-> 2 carries 3 + 5 letter-edges on two slots
}

TEST(SlotGraphTest, GroupsAreTopologicallyNumbered) {
  static TSlotGraph g;
  BuildSlotGraph(AutomatonFromRows({{2, 4}, {3, 0}, {2, 0}, {5, 0}, {6, 0}, {4, 0}}), g);
  for (int32_t s = 0; s < g.SlotCount; ++s)
    for (int32_t e = g.EdgeBegin[static_cast<std::size_t>(s)];
         e < g.EdgeBegin[static_cast<std::size_t>(s) + 1]; ++e)
      EXPECT_LE(g.Group[static_cast<std::size_t>(s)],
                g.Group[static_cast<std::size_t>(g.EdgeTarget[static_cast<std::size_t>(e)])]);
}

TEST(SlotGraphTest, CountedSlotsAreAcceptingPropagatingStates) {
  TAutomaton a = AutomatonFromRows({{2, 3}, {2, 9}, {0, 0}});
  a.IsFinal[1] = true;
  a.IsFinal[3] = true;
  static TSlotGraph g;
  BuildSlotGraph(a, g);
  for (int32_t s = 0; s < g.SlotCount; ++s) {
    const int32_t x = g.State[static_cast<std::size_t>(s)];
    EXPECT_EQ(g.Counted[static_cast<std::size_t>(s)], x == 1 || x == 3) << "state " << x;
  }
}

TEST(SlotGraphTest, PeriodBeyondTheLimitIsReportedAsTooLarge) {
  // Cycles of the first twelve primes side by side: lcm 7,420,738,134,810 > 2^40.
  const std::vector<int32_t> primes = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
  std::vector<std::vector<int32_t>> rows(1, std::vector<int32_t>(primes.size(), 0));
  int32_t next = 2;
  for (std::size_t c = 0; c < primes.size(); ++c) {
    rows[0][c] = next;
    for (int32_t k = 0; k < primes[c]; ++k) {
      std::vector<int32_t> row(primes.size(), 0);
      row[0] = k + 1 < primes[c] ? next + k + 1 : next;
      rows.push_back(row);
    }
    next += primes[c];
  }
  static TSlotGraph g;
  BuildSlotGraph(AutomatonFromRows(rows), g);
  EXPECT_FALSE(g.Exponential);
  EXPECT_EQ(g.Period, PeriodTooLarge);
  EXPECT_EQ(g.Depth, 1);
  EXPECT_EQ(g.CycleCount, 12);
}

}  // namespace
}  // namespace lexcount::engine
