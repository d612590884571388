// Tests of the stepping's layout: what each slot is and where its count lies.
// The counts themselves are the kernel's tests (engine_stepper_test.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "automaton_from_rows.h"
#include "engine/slot_graph.h"
#include "engine/step_layout.h"

namespace lexcount::engine {
namespace {

using TKind = TStepLayout::TKind;

// The layout of an automaton's slot graph, for counts of 16 bytes (1 limb).
struct TLaidOut {
  explicit TLaidOut(const std::vector<std::vector<int32_t>>& rows) {
    const TAutomaton a = AutomatonFromRows(rows);
    BuildSlotGraph(a, *Graph);
    Layout = std::make_unique<TStepLayout>(*Graph, MaxSlots, MaxEdges);
    Layout->LayOut(16, std::size_t{4} << 20);
    Layout->SplitParts(1);
  }
  // The slot of a state (0 for the dead state).
  int32_t Slot(int32_t state) const {
    for (int32_t s = 0; s < Graph->SlotCount; ++s)
      if (Graph->State[static_cast<std::size_t>(s)] == state) return s;
    ADD_FAILURE() << "state " << state << " has no slot";
    return 0;
  }
  TKind KindOf(int32_t state) const { return Layout->Kind(Slot(state)); }

  std::unique_ptr<TSlotGraph> Graph = std::make_unique<TSlotGraph>();
  std::unique_ptr<TStepLayout> Layout;
};

// A 3-cycle on the first letter, every state dying on the second: the start
// slot is the one junction, the others its delays one and two lengths back,
// the dead state the tail. The ring keeps the delays' lengths, two of its
// own and TailHeight - 1 for the tail, which reads all three.
TEST(StepLayoutTest, CycleOfDelaysIsOneJunctionAndItsRing) {
  const TLaidOut l({{2, 0}, {3, 0}, {1, 0}});
  const TStepLayout& layout = *l.Layout;
  EXPECT_EQ(l.KindOf(1), TKind::Junction);
  EXPECT_EQ(l.KindOf(2), TKind::Delay);
  EXPECT_EQ(l.KindOf(3), TKind::Delay);
  EXPECT_EQ(l.KindOf(0), TKind::Tail);
  EXPECT_EQ(layout.Head(l.Slot(3)), l.Slot(1));
  EXPECT_EQ(layout.Delay(l.Slot(2)), 1);
  EXPECT_EQ(layout.Delay(l.Slot(3)), 2);
  EXPECT_EQ(layout.Junctions(), 1u);
  EXPECT_EQ(layout.RingSize(l.Slot(1)), 2 + 2 + TStepLayout::TailHeight - 1);
  EXPECT_EQ(layout.Sums(), 0u);
  // One junction with 1 edge in, plus 2; the tail, 3 edges in plus 2.
  EXPECT_EQ(layout.Work(), 3);
  EXPECT_EQ(layout.TailWork(), 5);
}

// A state read twice by the start (weight 2: no delay) that loops and dies:
// read only by the tail, it is a sum of the start's prefix sums.
TEST(StepLayoutTest, LoopReadOnlyByTheTailIsASum) {
  const TLaidOut l({{2, 2}, {2, 0}});
  EXPECT_EQ(l.KindOf(1), TKind::Junction);
  EXPECT_EQ(l.KindOf(2), TKind::Sum);
  EXPECT_EQ(l.Layout->Sums(), 1u);
  EXPECT_GE(l.Layout->PrefixRingsUsed(), 1u);
}

// An edge of weight 2 is no copy: a 2-cycle whose way there is two letters
// wide is two junctions, its way back (one letter) the start's, always a
// junction.
TEST(StepLayoutTest, WeightedEdgeIsPulled) {
  const TLaidOut l({{2, 2}, {1, 0}});
  EXPECT_EQ(l.KindOf(1), TKind::Junction);
  EXPECT_EQ(l.KindOf(2), TKind::Junction);
  EXPECT_EQ(l.Layout->Junctions(), 2u);
}

}  // namespace
}  // namespace lexcount::engine
