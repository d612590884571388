// The layout of the stepping kernel: which slots do work per length and where
// every count lies, for one slot graph.
//
// Only junctions do work per length (docs/counting-engine.md, section 7). A
// slot whose one incoming edge has weight 1 (a delay) holds what the slot
// before it held one length earlier, so it is no table entry of its own: it
// reads the ring buffer of the junction its chain of delays starts from, that
// many lengths back. The tail, the slots within TailHeight edges of a dead end
// and not on the way to any cycle (the dead state, states that only die), is
// read by no other slot. Sums go with the tail: looping slots, slots that pass
// their inflow on, and cycles, read only by the tail and by one another, hold
// weighted sums of transforms of the junctions' counts (prefix sums over the
// lengths, sums every c lengths, and products of them), which the junctions
// keep in further rings. The junctions with rings of one size form a bank,
// their entries side by side; the junctions and the tail are split into
// parts of about equal work, one per thread of the team that steps a length.
//
// The layout depends on no count: it is the same for every capacity, and the
// kernel (engine/stepper.h) reads its tables as its own.
#ifndef LEXCOUNT_ENGINE_STEP_LAYOUT_H_
#define LEXCOUNT_ENGINE_STEP_LAYOUT_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/slot_graph.h"
#include "engine/step_team.h"
#include "engine/table.h"

namespace lexcount::engine {

class TStepLayout {
 public:
  // How far from a dead end a slot may lie and still be left unstepped while
  // far from the capacity (the tail); sums are rebuilt with it.
  static constexpr int32_t TailHeight = 4;
  // Limits of the sums (see ClassifySums): the most Q's and S's in a
  // transform, the longest chain of sums, the most transforms in all.
  static constexpr std::size_t MaxSumOrder = 15;
  static constexpr std::size_t MaxPeriods = 8;
  static constexpr std::size_t MaxSumDepth = 16;
  static constexpr std::size_t MaxTransforms = 64;
  // Rings of prefix sums (or of sums taken every c lengths) a junction may
  // keep.
  static constexpr std::size_t PrefixRings = 16;
  // Ring entries that sums may add to the junctions' rings, all together
  // (see ClassifySums): a cycle of c sums adds up to c to the ring of each
  // junction it reads.
  static constexpr std::size_t SumRingBudget = std::size_t{8} * MaxSlots;
  // Most parts, one per thread that steps one length; more cost more at
  // every barrier than they save on the largest graphs.
  static constexpr std::size_t MaxThreads = TStepTeam::MaxSize;
  // A ring holds D + 2 lengths, TailHeight - 1 more for the tail and more
  // for sums (fewer than MaxSlots).
  static constexpr std::size_t MaxRingSize = std::size_t{2} * MaxSlots + TailHeight + 1;

  // Ring entries for graphs of up to `slots` slots: a junction's delays, its
  // own two lengths and the tail's add up to TailHeight + 2 per slot, and the
  // sums' to at most SumRingBudget, and to at most `slots` per junction (as
  // far back as the sizes of a chain of groups, or a cycle's length); each
  // ring may be stored twice.
  static constexpr std::size_t RingCapacity(std::size_t slots) {
    return 2 * (std::size_t{TailHeight + 2} * slots + std::min(SumRingBudget, slots * slots));
  }

  // The tables are sized for graphs of up to `slots` slots and `edges` edges.
  TStepLayout(const TSlotGraph& graph, int32_t slots, int32_t edges);

  // Lays out the graph for counts of `value_bytes` bytes: with at most
  // PrefixRings prefix rings per junction, fewer where those in use would
  // take more than `prefix_bytes` (16, 8, 4, 2, then ring 0 alone: no sums of
  // sums). SplitParts must follow.
  void LayOut(std::size_t value_bytes, std::size_t prefix_bytes);

  // One contiguous range of junctions and one of the tail per thread, of
  // about equal work, and the rings that each range reads.
  void SplitParts(std::size_t threads);

  // What the layout is, for its tests.
  enum class TKind : uint8_t { Junction, Delay, Tail, Sum };
  TKind Kind(int32_t slot) const { return Kind_[static_cast<std::size_t>(slot)]; }
  // The junction whose ring holds the slot, and how many lengths behind it.
  int32_t Head(int32_t slot) const { return Head_[static_cast<std::size_t>(slot)]; }
  int32_t Delay(int32_t slot) const { return Delay_[static_cast<std::size_t>(slot)]; }
  int32_t RingSize(int32_t junction) const { return RingSize_[static_cast<std::size_t>(junction)]; }
  std::size_t Junctions() const { return HeadCount_; }
  std::size_t Sums() const { return SumCount_; }
  std::size_t PrefixRingsUsed() const { return PrefixUsed_; }
  // Per length: the junctions' incoming edges plus 2 per junction, and the
  // same for the tail.
  int64_t Work() const { return Work_; }
  int64_t TailWork() const { return TailWork_; }

 protected:
  // A product of Q's and S_c's (c sorted), and the transform and operator
  // it is built from (Op: 0 for a Q, else c).
  struct TTransform {
    std::array<int16_t, MaxPeriods> C{};
    int16_t Op = 0;
    uint8_t Parent = 0;
    uint8_t Q = 0;
    uint8_t Periods = 0;
  };

  // Sums are stepped with the tail; the bounds and the rebuild tell them
  // apart.
  bool InTail(std::size_t slot) const {
    return Kind_[slot] == TKind::Tail || Kind_[slot] == TKind::Sum;
  }
  std::size_t RingIndex(std::size_t head, int32_t pos) const {
    return static_cast<std::size_t>(RingBase_[head]) +
           static_cast<std::size_t>(pos) * static_cast<std::size_t>(RingStride_[head]);
  }

  // Splits the slots into junctions, delays, sums and the tail, and lays out
  // one ring buffer per junction: its values at the last D + 2 lengths (D + 1
  // + TailHeight if the tail reads it, and as many more as RingExtra for
  // sums), D being the longest chain of delays hanging from it.
  void Classify();
  void ChainDelays();
  void LayOutRings();

  // The junctions in the order they are pulled: by their numbers of incoming
  // edges of weight 1 and of others, in slot order among equals. Pulled in
  // slot order, a dense graph's edge counts vary from one junction to the
  // next, a sequence too long for the branch predictor, so that the loops
  // over the edges mispredicted their exits about once per junction; sorted,
  // the same counts come in runs. Each bank then holds its junctions in this
  // order too, so that a run of them finds its entries one after another.
  void OrderJunctions();

  // One contiguous range of junctions and one of the tail per thread of the
  // team, of about equal work, and the rings that each range of junctions
  // reads.

  // Splits slots[0..count) into `threads` contiguous ranges of about equal
  // work: range p is begin[p]..begin[p+1]-1.
  void SplitByWork(const int16_t* slots, std::size_t count, std::size_t threads,
                   std::size_t* begin) const;

  // The tail: the slots from which no path leads to a cycle (self-loops
  // included), at height below TailHeight, the height being the longest path
  // to a slot that sends nothing. A slot that reads a tail slot is lower, so
  // in the tail too, unless it is the start slot; then there is no tail.
  // TailBits_ bounds every tail slot's inflow weight over all its paths from
  // outside the tail, which are at most TailHeight edges long.
  void ClassifyTail();

  // The sums: groups of slots, none the start slot, that are a single slot
  // with a loop of weight 1 (a loop), a single slot without a loop (a relay,
  // a junction: two incoming edges or one of weight 2 or more), or a simple
  // cycle of c >= 2 slots of weight-1 edges; whose other incoming edges come
  // from junctions, delays and other sums (no tail slot), and whose other
  // edges all lead into the tail or to sums. Write Q for the prefix sums of
  // a count over the lengths, Q f(m) = f(0) + ... + f(m), and S_c for its
  // sums every c lengths, S_c f(m) = f(m) + f(m - c) + ... (0 below length
  // 0); they commute. A loop x starts at 0 and adds its inflow at every
  // length, so x(L) = Q(inflow)(L - 1); a relay is its inflow of the length
  // before; a count goes round a cycle one slot per length, so slot i of a
  // cycle holds, over the cycle's slots j at distance dist(j, i) before it,
  // the sum of S_c(inflow_j)(L - 1 - dist(j, i)). So any transform T (a
  // product of Q's and S_c's) of a sum is the weighted sum of T op of its
  // sources one length and more before (op: Q, nothing, S_c), and in the
  // end of transforms of junctions' counts, which each junction keeps in
  // prefix rings beside its counts (transform 0, nothing, is the counts).
  // Limits, so that a sum is rebuilt from the rings as a pull is added up
  // and in fixed memory: at most MaxSumOrder Q's and MaxPeriods S's in a
  // transform, chains of at most MaxSumDepth sums, weights (the sum of the
  // weight products along every way the rule expands) below 2^15,
  // RingsAllowed_ prefix rings per junction, SumRingBudget more ring
  // entries in all. Nothing but the tail and sums reads a sum, and a sum
  // reads no tail slot, so sums join the tail (after its slots: their path
  // weights take sums for slots outside the tail).
  void ClassifySums();

  // One round of ClassifySums: drops candidates until the rest keep the
  // rules, then lays out the transforms they need; false, with a candidate
  // dropped, if those do not fit.
  bool KeepSums(std::array<bool, MaxSlots>& candidate);

  // The transforms each junction keeps for the sums, readers first: every
  // sum is evaluated as it is (when the tail is rebuilt) and at every
  // transform its readers evaluate it at, times its own operator, which is
  // what its sources are evaluated at. Also how many lengths further back
  // than the tail's sums read each junction, and for the bound, which
  // transforms each sum's value is made of (its sources', times its
  // operator). False, with a candidate dropped, where a junction would need
  // more prefix rings than allowed, the table of transforms is full, or the
  // rings would grow beyond SumRingBudget.
  void BoundSums(const std::array<bool, MaxSlots>& candidate,
                 const std::array<uint64_t, MaxSlots>& weight);
  bool LayOutTransforms(std::array<bool, MaxSlots>& candidate,
                        const std::array<uint64_t, MaxSlots>& weight);

  // Drops a candidate for the next round of KeepSums.
  static bool Drop(std::array<bool, MaxSlots>& candidate, std::size_t group);

  // Makes junction J keep transform t and every transform it is built
  // from; false if that needs more than RingsAllowed_ prefix rings.
  bool KeepTransform(std::size_t junction, int t);

  // The prefix ring of junction J that holds transform t, -1 if none.
  int RingOf(std::size_t junction, int t) const;

  // Transform t times Q (op 0), times S_c (op c), or as it is (op -1): its
  // number, added to the table if new (with what it is built from), -1 if
  // it has too many S's or the table is full.
  int Compose(int t, int op);

  // The same for the rebuild, among the transforms laid out.
  int Composed(int t, int op) const;

  bool Times(int t, int op, TTransform& out) const;

  int Lookup(const TTransform& t) const;

  // Adds t, built from the transform without its last operator (a Q first,
  // else the largest c), which is added first if new: every transform comes
  // after the one it is built from.
  int Add(TTransform t);

  // The lengths a junction's ring keeps for sums: as many as sums read it
  // back, and more than any c it sums every c lengths.
  std::size_t RingExtra(std::size_t junction) const;

  // The operator a sum applies to its sources' transforms (see
  // ClassifySums): S_c for a slot of a cycle of c (c), Q for a loop (0),
  // none for a relay (-1).
  int OperatorOf(std::size_t x) const;

  // Puts a slot with the tail, after the tail's own slots, as a sum.
  void MakeSum(std::size_t x);

  // The work of pulling a slot: its incoming edges, plus 2 for the
  // normalisation; and of pulling slots[0..count).
  int64_t PullWork(int16_t slot) const;

  int64_t WorkOf(const int16_t* slots, std::size_t count) const;

  const TSlotGraph& Graph_;
  std::size_t ValueBytes_ = 0;
  std::size_t HeadCount_ = 0;
  std::size_t TailCount_ = 0;  // tail slots, then sums
  std::size_t SumCount_ = 0;
  std::size_t RingUsed_ = 0;
  std::size_t RingsAllowed_ = PrefixRings;  // prefix rings per junction in this layout
  std::size_t PrefixUsed_ = 0;              // prefix rings any junction keeps
  int64_t Work_ = 0;                        // per length: junction edges, plus 2 per junction
  int64_t TailWork_ = 0;                    // the same for the tail, once live
  std::size_t TransformCount_ = 1;
  std::array<std::size_t, MaxThreads + 1> PartBegin_{};      // junctions of part p: [p]..[p+1]
  std::array<std::size_t, MaxThreads + 1> TailPartBegin_{};  // its live tail slots, of Tails_
  std::array<std::size_t, MaxThreads + 1> ReadBegin_{};  // banks part p reads: Read_[[p]..[p+1]]
  std::array<std::size_t, MaxThreads + 1> TailReadBegin_{};  // and its tail: TailRead_
  int TailBits_ = 0;  // every tail slot's path weight from outside the tail is below 2^TailBits_
  // Per transform t: the weight of every sum made of it is below
  // 2^SumBits_[t] (0: none).
  std::array<int, MaxTransforms> SumBits_{};
  std::array<int32_t, MaxSlots> Delay_{};  // per slot: how many lengths behind its junction
  // Per junction, its ring: RingSize_ entries, entry p at RingBase_ + p x
  // RingStride_.
  std::array<int32_t, MaxSlots> RingBase_{};
  std::array<int32_t, MaxSlots> RingSize_{};
  std::array<int32_t, MaxSlots> RingStride_{};  // junctions in its bank
  std::array<int32_t, MaxSlots> MirrorAt_{};    // entries from one to its mirror (0: none)
  // Per junction: how many lengths further back than the tail's sums read it.
  std::array<int32_t, MaxSlots> SumDepth_{};
  std::array<int32_t, MaxSlots + 1> InBegin_{};  // incoming edges of slot t: InBegin_[t]..[t+1]
  std::array<int32_t, MaxSlots> InWeighted_{};   // the first of them of weight other than 1
  // Per edge into a junction, in pull order (in-edge e of junction Heads_[k]
  // at e + PullShift_[k]): how many bytes from its bank's entry in its
  // part's table the source's count lies, and that bank.
  std::array<int32_t, MaxSlots> PullShift_{};
  std::array<int32_t, MaxSlots + 1> PullBegin_{};  // the k-th pull's edges: [k]..[k + 1]
  std::array<int32_t, MaxSlots> PullOnesEnd_{};    // and the end of those of weight 1
  TTable<int32_t> EdgeOffset_;
  TTable<int16_t> EdgeBank_;
  // The same per edge into a tail slot, by in-edge (bank 0: the tail).
  TTable<int32_t> TailOffset_;
  TTable<int16_t> TailBank_;
  TTable<int16_t> InSource_;
  // Per part, for each bank it reads, the first junction of it that it reads
  // (for its junctions, and for its tail).
  TTable<int16_t> Read_;
  TTable<int16_t> TailRead_;
  std::array<int16_t, MaxSlots> Head_{};   // per slot: the junction whose ring holds it
  std::array<int16_t, MaxSlots> Heads_{};  // the junctions, in the order they are pulled
  // Per junction in that order: where the run of junctions of its bank that
  // it is in ends.
  std::array<int16_t, MaxSlots> BankEnd_{};
  // The tail, sources before the slots they feed, then the sums.
  std::array<int16_t, MaxSlots> Tails_{};
  std::array<TTransform, MaxTransforms> Transforms_{};
  std::array<TKind, MaxSlots> Kind_{};
  TTable<uint8_t> InWeight_;  // of the incoming edges (InBegin_)
  // Per junction: the transforms its prefix rings hold, each built from the
  // one in ring RingParent_ - 1 (0: the counts). The first RingCount_ of
  // each are written before they are read, and left uninitialised, as the
  // large tables are: a graph without sums then touches none of their pages.
  std::array<uint8_t, MaxSlots> RingCount_{};
  std::array<std::array<uint8_t, PrefixRings>, MaxSlots> RingTransform_;
  std::array<std::array<uint8_t, PrefixRings>, MaxSlots> RingParent_;
};

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_STEP_LAYOUT_H_
