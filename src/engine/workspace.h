// The engine's memory for one count: the slot graph and the tables of the
// path chosen for it.
//
// CountWordsWith obtains one workspace per run, in one place: the graph
// (whose size is fixed), then, once it is built and the path is chosen, the
// tables that path works in, sized from the graph's slots and edges and for
// the one capacity (Limbs) of the run. Nothing of the engine is static, so
// the process needs no memory before it has read its input, and a run whose
// workspace cannot be obtained ends with the "Out of memory" report, as for
// any other allocation.
#ifndef LEXCOUNT_ENGINE_WORKSPACE_H_
#define LEXCOUNT_ENGINE_WORKSPACE_H_

#include <cstddef>
#include <memory>

#include "automaton.h"
#include "engine/dead_peaks.h"
#include "engine/growing_counts.h"
#include "engine/long_word.h"
#include "engine/lumping.h"
#include "engine/plan.h"
#include "engine/slot_graph.h"
#include "engine/stepper.h"

namespace lexcount::engine {

template <std::size_t Limbs>
class TEngineWorkspace {
 public:
  // Builds the slot graph of `automaton` (the preconditions of
  // BuildSlotGraph hold), chooses the path for it, or takes the path that
  // steps every length if `step_every_length`, and obtains that path's
  // tables.
  TEngineWorkspace(const TAutomaton& automaton, const TThresholds& thresholds,
                   bool step_every_length = false)
      // Made without clearing: tables that are written before they are read
      // are left for the pages they use to be mapped.
      : Graph_(std::make_unique_for_overwrite<TSlotGraph>()) {
    BuildSlotGraph(automaton, *Graph_);
    Plan_ = step_every_length
                ? TPlan{TPath::Step, automaton.WordLength}
                : ChoosePath(*Graph_, automaton.WordLength, TCapacity<Limbs>::Bits(), thresholds);
    if (Plan_.Path == TPath::CertainOverflow) return;
    if (Plan_.Lump) {
      Lumped_ = std::make_unique_for_overwrite<TSlotGraph>();
      if (!LumpSlotGraph(*Graph_, *Lumped_)) Lumped_.reset();
    }
    const TSlotGraph& stepped = Lumped_ ? *Lumped_ : *Graph_;
    Stepper_ = std::make_unique<TStepper<Limbs>>(stepped, stepped.SlotCount, stepped.EdgeCount);
    // Stepping costs the edges its layout pulls a length (laid out by Reset).
    if (Plan_.Path == TPath::Grow) {
      Stepper_->Reset();
      if (!GrowingPays(stepped, Stepper_->Work(), automaton.WordLength, TCapacity<Limbs>::Bits(),
                       thresholds))
        Plan_.Path = TPath::Step;
    }
    if (Plan_.Path == TPath::Evaluate)
      LongWord_ = std::make_unique<TLongWordTables<Limbs>>(Graph_->SlotCount, Graph_->EdgeCount);
    if (Plan_.Path == TPath::Grow) {
      Growing_ = std::make_unique<TGrowingCounts>(stepped.SlotCount, stepped.EdgeCount);
      GrowingPeaks_ = std::make_unique<TDeadPeaks<Limbs>>(
          static_cast<std::size_t>(MaxEntryClasses) * Index(stepped.SlotCount));
    }
  }

  const TPlan& Plan() const { return Plan_; }
  const TSlotGraph& Graph() const { return *Graph_; }
  // The graph the stepper works on: the lumped one where the plan lumps and
  // some slots merge, else the slot graph.
  const TSlotGraph& Stepped() const { return Lumped_ ? *Lumped_ : *Graph_; }
  // On the paths that step or evaluate.
  TStepper<Limbs>& Stepper() { return *Stepper_; }
  // On the path that evaluates.
  TLongWordTables<Limbs>& LongWord() { return *LongWord_; }
  // On the path that evaluates in exponential growth.
  TGrowingCounts& Growing() { return *Growing_; }
  // There, the dead state's parts: its entry classes (at most MaxEntryClasses,
  // each at most the slot count long).
  TDeadPeaks<Limbs>& GrowingPeaks() { return *GrowingPeaks_; }

 private:
  std::unique_ptr<TSlotGraph> Graph_;
  TPlan Plan_;
  // The graph the stepper works on when the plan lumps it and some slots
  // merge (engine/lumping.h).
  std::unique_ptr<TSlotGraph> Lumped_;
  std::unique_ptr<TStepper<Limbs>> Stepper_;
  std::unique_ptr<TLongWordTables<Limbs>> LongWord_;
  std::unique_ptr<TGrowingCounts> Growing_;
  std::unique_ptr<TDeadPeaks<Limbs>> GrowingPeaks_;
};

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_WORKSPACE_H_
