// The lumped slot graph: which slots merge, and that stepping it gives every
// slot's count, the totals and the first overflow of stepping the graph as
// built.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "automaton_from_rows.h"
#include "engine/lumping.h"
#include "engine/plan.h"
#include "engine/slot_graph.h"
#include "engine/stepper.h"

namespace lexcount::engine {
namespace {

using TRows = std::vector<std::vector<int32_t>>;

// A cycle of `cycle` states on letter 1 with a chord back to state 2 on
// letter 2; letters 3..2 + collectors of cycle state i go to collector
// collector_of(i, j), and every collector goes on letter 1 (`heavy`: on
// letters 1..4) to one state after them, which leads to the dead state, or
// (`heavy`) loops.
template <typename TCollectorOf>
TRows FanIn(int32_t cycle, int32_t collectors, bool heavy, TCollectorOf collector_of) {
  const int32_t letters = collectors + 2;
  const int32_t sink = cycle + collectors + 1;
  TRows rows(static_cast<std::size_t>(sink),
             std::vector<int32_t>(static_cast<std::size_t>(letters)));
  auto at = [&rows](int32_t state, int32_t letter) -> int32_t& {
    return rows[static_cast<std::size_t>(state - 1)][static_cast<std::size_t>(letter - 1)];
  };
  for (int32_t i = 1; i <= cycle; ++i) {
    at(i, 1) = i % cycle + 1;
    for (int32_t j = 3; j <= letters; ++j) at(i, j) = cycle + collector_of(i, j);
  }
  at(cycle, 2) = 2;
  for (int32_t k = cycle + 1; k < sink; ++k)
    for (int32_t j = 1; j <= (heavy ? 4 : 1); ++j) at(k, j) = sink;
  if (heavy) at(sink, 1) = sink;
  return rows;
}

struct TShape {
  std::string Name;
  TRows Rows;
  int32_t StateCount;  // the rows' count, or fewer: the targets above it accumulate
  int32_t Merged;      // slots fewer in the lumped graph (0: it is not made)
};

std::vector<TShape> Shapes() {
  const auto same = [](int32_t /*state*/, int32_t letter) { return letter - 2; };
  // Letter j of state j goes to the first collector instead: each collector
  // misses a slot, or reads three twice.
  const auto subsets = [](int32_t state, int32_t letter) {
    return state == letter ? 1 : letter - 2;
  };
  std::vector<TShape> shapes = {
      {"four collectors of one cycle", FanIn(7, 4, false, same), 12, 3},
      {"four collectors into a heavy loop", FanIn(7, 4, true, same), 12, 3},
      {"collectors of different slots", FanIn(7, 4, false, subsets), 12, 0},
      // Slots 1 and 2 read the same, but only the start holds a count at 0.
      {"the start and a slot like it", {{1, 2}, {1, 2}}, 2, 0},
      // States 3 and 4 accumulate what state 1 sends them: loops of weight 1.
      {"accumulating slots", {{1, 3, 4}}, 1, 1},
      // Two chains of two from the start, merged in one pass, pair by pair.
      {"parallel chains", {{1, 2, 3}, {4, 0, 0}, {5, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 5, 2},
  };
  // 24 collectors that each send all 26 letters to one state: 624 from
  // their class, more than a byte holds, split into three edges.
  TRows wide(26, std::vector<int32_t>(26, 0));
  wide[0][0] = 1;
  for (int32_t k = 2; k <= 25; ++k) {
    wide[0][static_cast<std::size_t>(k - 1)] = k;
    wide[static_cast<std::size_t>(k - 1)].assign(26, 26);
  }
  shapes.push_back({"a class of weight 624 into one slot", wide, 26, 23});
  return shapes;
}

TEST(LumpingTest, MergesTheSlotsThatReadTheSameClassesAlike) {
  static TSlotGraph g;
  static TSlotGraph lumped;
  for (const TShape& shape : Shapes()) {
    SCOPED_TRACE(shape.Name);
    TAutomaton a = AutomatonFromRows(shape.Rows);
    a.StateCount = shape.StateCount;
    BuildSlotGraph(a, g);
    std::array<int16_t, MaxSlots> slot_of{};
    const bool merged = LumpSlotGraph(g, lumped, slot_of.data());
    EXPECT_EQ(merged, shape.Merged > 0);
    if (!merged) continue;
    EXPECT_EQ(lumped.SlotCount, g.SlotCount - shape.Merged);
    EXPECT_LE(lumped.EdgeCount, g.EdgeCount);
    EXPECT_EQ(slot_of[0], 0);
    for (int32_t s = 1; s < g.SlotCount; ++s)
      EXPECT_NE(slot_of[static_cast<std::size_t>(s)], 0) << s;
  }
}

// Every slot's count at every length, each total and the first overflow,
// at one limb (10^9), with every state counted and with one in three.
TEST(LumpingTest, SteppingTheLumpedGraphGivesEveryCountOfTheGraph) {
  static TSlotGraph g;
  static TSlotGraph lumped;
  auto plain = std::make_unique<TStepper<1>>(g);
  auto merged = std::make_unique<TStepper<1>>(lumped);
  using TValue = TStepper<1>::TValue;
  for (const TShape& shape : Shapes()) {
    if (shape.Merged == 0) continue;
    for (const int32_t every : {1, 3}) {
      SCOPED_TRACE(shape.Name + ", every " + std::to_string(every) + " accepting");
      TAutomaton a = AutomatonFromRows(shape.Rows);
      a.StateCount = shape.StateCount;
      for (int32_t i = 1; i <= a.StateCount; i += every) a.IsFinal[i] = true;
      BuildSlotGraph(a, g);
      std::array<int16_t, MaxSlots> slot_of{};
      ASSERT_TRUE(LumpSlotGraph(g, lumped, slot_of.data()));
      plain->Reset();
      merged->Reset();
      for (int32_t length = 1; length <= 2000; ++length) {
        const bool fits = plain->Step();
        ASSERT_EQ(merged->Step(), fits) << length;
        if (!fits) break;
        for (int32_t s = 0; s < g.SlotCount; ++s)
          ASSERT_EQ(plain->Value(s), merged->Value(slot_of[static_cast<std::size_t>(s)]))
              << "slot " << s << ", length " << length;
        TValue total{};
        TValue lumped_total{};
        const bool total_fits = plain->Total(total);
        ASSERT_EQ(merged->Total(lumped_total), total_fits) << length;
        if (!total_fits) break;
        ASSERT_EQ(lumped_total, total) << length;
      }
    }
  }
}

// The plan lumps where stepping does (to the step length) at least LumpWork
// edge-lengths, and never where the overflow is certain.
TEST(LumpingTest, ThePlanLumpsLongStepping) {
  static TSlotGraph g;
  BuildSlotGraph(AutomatonFromRows({{1, 1}}), g);  // one slot, one edge of weight 2
  EXPECT_FALSE(ChoosePath(g, 30, 30, {}).Lump);
  EXPECT_TRUE(ChoosePath(g, 30, 30, {.LumpWork = 30}).Lump);
  EXPECT_FALSE(ChoosePath(g, 29, 30, {.LumpWork = 30}).Lump);
  const TPlan certain = ChoosePath(g, 31, 30, {.LumpWork = 0});
  EXPECT_EQ(certain.Path, TPath::CertainOverflow);
  EXPECT_FALSE(certain.Lump);
  // A cycle of three: stepping goes to a length within two periods past n.
  BuildSlotGraph(AutomatonFromRows({{2, 0}, {3, 0}, {1, 0}}), g);
  EXPECT_FALSE(ChoosePath(g, INT32_MAX, 30, {.LumpWork = 1000}).Lump);
  EXPECT_TRUE(ChoosePath(g, INT32_MAX, 30, {.LumpWork = 10}).Lump);
}

}  // namespace
}  // namespace lexcount::engine
