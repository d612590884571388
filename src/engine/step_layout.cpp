// The layout of the stepping kernel; see step_layout.h.
#include "engine/step_layout.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <tuple>
#include <utility>

namespace lexcount::engine {

TStepLayout::TStepLayout(const TSlotGraph& graph, int32_t slots, int32_t edges)
    : Graph_(graph),
      EdgeOffset_(static_cast<std::size_t>(edges)),
      EdgeBank_(static_cast<std::size_t>(edges)),
      TailOffset_(static_cast<std::size_t>(edges)),
      TailBank_(static_cast<std::size_t>(edges)),
      InSource_(static_cast<std::size_t>(edges)),
      Read_(MaxThreads * static_cast<std::size_t>(slots)),
      TailRead_(MaxThreads * static_cast<std::size_t>(slots)),
      InWeight_(static_cast<std::size_t>(edges)) {}

void TStepLayout::LayOut(std::size_t value_bytes, std::size_t prefix_bytes) {
  ValueBytes_ = value_bytes;
  // Incoming edges per slot: each count is then summed in registers and
  // written once.
  BuildInEdges(Graph_, InBegin_.data(), InSource_.Data(), InWeight_.Data(), InWeighted_.data());
  // Each prefix ring in use is cleared before a count, so all its entries
  // are touched.
  for (RingsAllowed_ = PrefixRings;; RingsAllowed_ /= 2) {
    Classify();
    if (RingsAllowed_ == 1 || PrefixUsed_ * RingUsed_ * value_bytes <= prefix_bytes) break;
  }
  Work_ = WorkOf(Heads_.data(), HeadCount_);
  TailWork_ = WorkOf(Tails_.data(), TailCount_);
}

// Splits the slots into junctions, delays, sums and the tail, and lays out
// one ring buffer per junction: its values at the last D + 2 lengths (D + 1
// + TailHeight if the tail reads it, and as many more as RingExtra for
// sums), D being the longest chain of delays hanging from it.
void TStepLayout::Classify() {
  const TSlotGraph& g = Graph_;
  const auto n = static_cast<std::size_t>(g.SlotCount);
  for (std::size_t s = 0; s < n; ++s) {
    const auto begin = static_cast<std::size_t>(InBegin_[s]);
    const bool one_copy = InBegin_[s + 1] == InBegin_[s] + 1 && InWeight_[begin] == 1 &&
                          static_cast<std::size_t>(InSource_[begin]) != s;
    // The start slot holds the one count of length 0: always a junction.
    Kind_[s] = s != 0 && one_copy ? TKind::Delay : TKind::Junction;
    Head_[s] = static_cast<int16_t>(s);
    Delay_[s] = 0;
  }
  ClassifyTail();
  ChainDelays();
  SumCount_ = 0;
  ClassifySums();
  LayOutRings();
}

// Every delay chain starts at a junction: a cycle of delays alone could not
// be reached from the start slot. Each chain is walked back once; the delays
// met on the way get their junction and distance from it.
void TStepLayout::ChainDelays() {
  const auto n = static_cast<std::size_t>(Graph_.SlotCount);
  std::array<int16_t, MaxSlots> chain{};
  std::array<bool, MaxSlots> done{};
  for (std::size_t s = 0; s < n; ++s) done[s] = Kind_[s] != TKind::Delay;
  for (std::size_t s = 0; s < n; ++s) {
    std::size_t size = 0;
    std::size_t c = s;
    while (!done[c] && size < n) {
      chain[size++] = static_cast<int16_t>(c);
      c = static_cast<std::size_t>(InSource_[static_cast<std::size_t>(InBegin_[c])]);
    }
    for (std::size_t k = size; k-- > 0;) {
      const auto t = static_cast<std::size_t>(chain[k]);
      Head_[t] = Head_[c];
      Delay_[t] = Delay_[c] + 1;
      done[t] = true;
      c = t;
    }
  }
}

// One ring buffer per junction: its values at the last D + 2 lengths (D + 1
// + TailHeight if the tail reads it, and as many more as RingExtra for
// sums), D being the longest chain of delays hanging from it, and the banks
// the rings form.
void TStepLayout::LayOutRings() {
  const auto n = static_cast<std::size_t>(Graph_.SlotCount);
  std::array<int32_t, MaxSlots> longest{};
  for (std::size_t s = 0; s < n; ++s) {
    const auto h = static_cast<std::size_t>(Head_[s]);
    longest[h] = std::max(longest[h], Delay_[s]);
  }
  // A junction keeps D + 2 lengths; one the tail reads (through its
  // delays) keeps TailHeight - 1 more for rebuilding the tail.
  std::array<bool, MaxSlots> tail_reads{};
  for (std::size_t k = 0; k < TailCount_; ++k) {
    const auto t = static_cast<std::size_t>(Tails_[k]);
    for (auto e = static_cast<std::size_t>(InBegin_[t]);
         e < static_cast<std::size_t>(InBegin_[t + 1]); ++e) {
      const auto from = static_cast<std::size_t>(InSource_[e]);
      if (!InTail(from)) tail_reads[static_cast<std::size_t>(Head_[from])] = true;
    }
  }
  // Junctions with rings of one size form a bank: entry p of the k-th of
  // them at bank + p * (junctions in the bank) + k, so that one length's
  // counts of a bank lie side by side (they all advance together). A bank
  // that holds delays stores each ring twice in a row (entry p + size
  // mirrors entry p), so that a count any number of lengths back lies a
  // fixed distance before the current count's mirror; one without is read
  // at the current count itself, and needs no mirror.
  OrderJunctions();
  std::array<int32_t, MaxRingSize + 1> in_bank{};
  PrefixUsed_ = 0;
  for (std::size_t j = 0; j < HeadCount_; ++j) {
    const auto s = static_cast<std::size_t>(Heads_[j]);
    PrefixUsed_ = std::max<std::size_t>(PrefixUsed_, RingCount_[s]);
    for (std::size_t k = 0; k < RingCount_[s]; ++k) {
      const auto parent = Transforms_[static_cast<std::size_t>(RingTransform_[s][k])].Parent;
      RingParent_[s][k] = static_cast<uint8_t>(parent == 0 ? 0 : RingOf(s, parent) + 1);
    }
    RingSize_[s] =
        longest[s] + 2 + (tail_reads[s] ? TailHeight - 1 : 0) + static_cast<int32_t>(RingExtra(s));
    RingBase_[s] = in_bank[static_cast<std::size_t>(RingSize_[s])]++;
  }
  // Where each run of junctions of one bank ends in the order of the
  // pulls: their entries lie one after another, as they were given out.
  for (std::size_t j = HeadCount_; j-- > 0;) {
    const bool same = j + 1 < HeadCount_ && RingSize_[static_cast<std::size_t>(Heads_[j + 1])] ==
                                                RingSize_[static_cast<std::size_t>(Heads_[j])];
    BankEnd_[j] = same ? BankEnd_[j + 1] : static_cast<int16_t>(j + 1);
  }
  std::array<bool, MaxRingSize + 1> mirrored{};
  for (std::size_t s = 0; s < n; ++s)
    if (Kind_[s] == TKind::Delay)
      mirrored[static_cast<std::size_t>(RingSize_[static_cast<std::size_t>(Head_[s])])] = true;
  std::array<int32_t, MaxRingSize + 1> bank{};
  RingUsed_ = 0;
  for (std::size_t size = 0; size < in_bank.size(); ++size) {
    bank[size] = static_cast<int32_t>(RingUsed_);
    RingUsed_ += static_cast<std::size_t>(in_bank[size]) * size * (mirrored[size] ? 2 : 1);
  }
  for (std::size_t k = 0; k < HeadCount_; ++k) {
    const auto h = static_cast<std::size_t>(Heads_[k]);
    const auto size = static_cast<std::size_t>(RingSize_[h]);
    RingBase_[h] += bank[size];
    RingStride_[h] = in_bank[size];
    MirrorAt_[h] = mirrored[size] ? RingSize_[h] : 0;
  }
}

// The junctions in the order they are pulled: by their numbers of incoming
// edges of weight 1 and of others, in slot order among equals. Pulled in
// slot order, a dense graph's edge counts vary from one junction to the
// next, a sequence too long for the branch predictor, so that the loops
// over the edges mispredicted their exits about once per junction; sorted,
// the same counts come in runs. Each bank then holds its junctions in this
// order too, so that a run of them finds its entries one after another.
void TStepLayout::OrderJunctions() {
  constexpr std::size_t Ones = 64;   // keys of 0..63 edges of weight 1
  constexpr std::size_t Others = 4;  // times 0..3 others; more share the last key
  std::array<int16_t, Ones * Others + 1> place{};
  const auto n = static_cast<std::size_t>(Graph_.SlotCount);
  auto key = [this](std::size_t s) {
    const int32_t ones = InWeighted_[s] - InBegin_[s];
    const int32_t others = InBegin_[s + 1] - InWeighted_[s];
    return std::min<std::size_t>(static_cast<std::size_t>(ones), Ones - 1) * Others +
           std::min<std::size_t>(static_cast<std::size_t>(others), Others - 1);
  };
  for (std::size_t s = 0; s < n; ++s)
    if (Kind_[s] == TKind::Junction) ++place[key(s) + 1];
  std::partial_sum(place.begin(), place.end(), place.begin());
  HeadCount_ = static_cast<std::size_t>(place.back());
  for (std::size_t s = 0; s < n; ++s)
    if (Kind_[s] == TKind::Junction)
      Heads_[static_cast<std::size_t>(place[key(s)]++)] = static_cast<int16_t>(s);
}

// One contiguous range of junctions and one of the tail per thread of the
// team, of about equal work, and the rings that each range of junctions
// reads.
void TStepLayout::SplitParts(std::size_t threads) {
  SplitByWork(Heads_.data(), HeadCount_, threads, PartBegin_.data());
  SplitByWork(Tails_.data(), TailCount_, threads, TailPartBegin_.data());
  // Each part finds where the current counts of the banks it reads lie at
  // each length itself, in a table of its own (one table written by one
  // thread and read by all would move between the CPUs' caches at every
  // length); an edge's source lies a fixed number of bytes from the
  // current count of its bank's first junction that the part reads (the
  // bank's rings advance together). Only a part that reads several banks
  // looks up an edge's bank: the others are given none.
  // Per slot, once: its bank (its junction's ring size) and its entry
  // at this length from the start of the bank's rings.
  const auto n = static_cast<std::size_t>(Graph_.SlotCount);
  std::array<int32_t, MaxSlots> bank_of;
  std::array<int32_t, MaxSlots> entry_of;
  for (std::size_t s = 0; s < n; ++s) {
    const auto head = static_cast<std::size_t>(Head_[s]);
    bank_of[s] = RingSize_[head];
    entry_of[s] = RingBase_[head] - Delay_[s] * RingStride_[head];
  }
  std::array<uint8_t, MaxRingSize + 1> seen{};
  std::array<int16_t, MaxRingSize + 1> local{};
  std::array<int32_t, MaxRingSize + 1> first{};
  // The bank of an edge's source `from` in a part's table list[begin..count)
  // (key tells the tables apart), listed at the first edge from it, as
  // index base + its place there; and the bytes from the current count of
  // the bank's listed junction to from's.
  const auto place = [&](std::size_t from, std::size_t key, std::size_t begin, std::size_t& count,
                         int16_t* list, std::size_t base) {
    const auto size = static_cast<std::size_t>(bank_of[from]);
    if (seen[size] != key) {
      const auto head = static_cast<std::size_t>(Head_[from]);
      seen[size] = static_cast<uint8_t>(key);
      local[size] = static_cast<int16_t>(base + count - begin);
      first[size] = RingBase_[head];
      list[count++] = static_cast<int16_t>(head);
    }
    return std::pair{local[size],
                     (entry_of[from] - first[size]) * static_cast<int32_t>(ValueBytes_)};
  };
  // The junctions' edges are laid out in the order they are pulled, so
  // that every length reads them in one stream.
  std::size_t count = 0;
  std::size_t at = 0;  // the next edge in pull order
  for (std::size_t part = 0; part < threads; ++part) {
    const std::size_t begin = count;    // the part's banks start here in Read_
    const std::size_t part_first = at;  // and its edges here
    ReadBegin_[part] = begin;
    for (std::size_t j = PartBegin_[part]; j < PartBegin_[part + 1]; ++j) {
      const auto t = static_cast<std::size_t>(Heads_[j]);
      const auto end = static_cast<std::size_t>(InBegin_[t + 1]);
      PullShift_[j] = static_cast<int32_t>(at) - InBegin_[t];
      PullBegin_[j] = static_cast<int32_t>(at);
      PullOnesEnd_[j] = static_cast<int32_t>(at) + InWeighted_[t] - InBegin_[t];
      for (auto e = static_cast<std::size_t>(InBegin_[t]); e < end; ++e, ++at) {
        const std::size_t listed = count;
        const auto [bank, offset] =
            place(static_cast<std::size_t>(InSource_[e]), part + 1, begin, count, Read_.Data(), 0);
        // The part's edges so far were all in its first bank.
        if (count != listed && count - begin == 2)
          std::fill(&EdgeBank_[part_first], &EdgeBank_[at], int16_t{0});
        if (count - begin > 1) EdgeBank_[at] = bank;
        EdgeOffset_[at] = offset;
      }
    }
  }
  ReadBegin_[threads] = count;
  PullBegin_[HeadCount_] = static_cast<int32_t>(at);
  // The same for the edges into each part's tail slots, by in-edge, with
  // bank 0 the tail's current buffer.
  count = 0;
  for (std::size_t part = 0; part < threads; ++part) {
    const std::size_t begin = count;
    TailReadBegin_[part] = begin;
    for (std::size_t j = TailPartBegin_[part]; j < TailPartBegin_[part + 1]; ++j) {
      const auto t = static_cast<std::size_t>(Tails_[j]);
      for (auto e = static_cast<std::size_t>(InBegin_[t]);
           e < static_cast<std::size_t>(InBegin_[t + 1]); ++e) {
        const auto from = static_cast<std::size_t>(InSource_[e]);
        if (InTail(from)) {
          TailBank_[e] = 0;
          TailOffset_[e] = static_cast<int32_t>(from * ValueBytes_);
        } else {
          std::tie(TailBank_[e], TailOffset_[e]) =
              place(from, threads + part + 1, begin, count, TailRead_.Data(), 1);
        }
      }
    }
  }
  TailReadBegin_[threads] = count;
}

// Splits slots[0..count) into `threads` contiguous ranges of about equal
// work: range p is begin[p]..begin[p+1]-1.
void TStepLayout::SplitByWork(const int16_t* slots, std::size_t count, std::size_t threads,
                              std::size_t* begin) const {
  const int64_t total = WorkOf(slots, count);
  begin[0] = 0;
  int64_t done = 0;
  std::size_t k = 0;
  for (std::size_t part = 1; part < threads; ++part) {
    const int64_t goal = total * static_cast<int64_t>(part) / static_cast<int64_t>(threads);
    for (; k < count && done < goal; ++k) done += PullWork(slots[k]);
    begin[part] = k;
  }
  begin[threads] = count;
}

// The tail: the slots from which no path leads to a cycle (self-loops
// included), at height below TailHeight, the height being the longest path
// to a slot that sends nothing. A slot that reads a tail slot is lower, so
// in the tail too, unless it is the start slot; then there is no tail.
// TailBits_ bounds every tail slot's inflow weight over all its paths from
// outside the tail, which are at most TailHeight edges long.
void TStepLayout::ClassifyTail() {
  const TSlotGraph& g = Graph_;
  const auto n = static_cast<std::size_t>(g.SlotCount);
  std::array<int32_t, MaxSlots> unsettled{};  // out-edges not yet known to lead into the tail
  std::array<int32_t, MaxSlots> height{};
  std::array<int16_t, MaxSlots> order{};  // tail slots, by increasing height
  std::size_t size = 0;
  for (std::size_t s = 0; s < n; ++s) {
    unsettled[s] = g.EdgeBegin[s + 1] - g.EdgeBegin[s];
    if (unsettled[s] == 0) order[size++] = static_cast<int16_t>(s);
  }
  for (std::size_t k = 0; k < size; ++k) {
    const auto t = static_cast<std::size_t>(order[k]);
    for (auto e = static_cast<std::size_t>(InBegin_[t]);
         e < static_cast<std::size_t>(InBegin_[t + 1]); ++e) {
      const auto from = static_cast<std::size_t>(InSource_[e]);
      height[from] = std::max(height[from], height[t] + 1);
      if (--unsettled[from] == 0) order[size++] = static_cast<int16_t>(from);
    }
  }
  TailCount_ = 0;
  TailBits_ = 0;
  for (std::size_t k = 0; k < size; ++k)
    if (static_cast<std::size_t>(order[k]) == 0) return;  // the start slot is in it
  // Sources lie higher: from the top down, each slot's path weight is
  // known before the slots it feeds. Below 2^15 per edge, at most
  // TailHeight edges: below 2^60.
  std::array<uint64_t, MaxSlots> weight{};
  for (std::size_t k = size; k-- > 0;) {
    const auto t = static_cast<std::size_t>(order[k]);
    if (height[t] >= TailHeight) continue;
    Kind_[t] = TKind::Tail;
    Tails_[TailCount_++] = static_cast<int16_t>(t);
    for (auto e = static_cast<std::size_t>(InBegin_[t]);
         e < static_cast<std::size_t>(InBegin_[t + 1]); ++e) {
      const auto from = static_cast<std::size_t>(InSource_[e]);
      weight[t] += InWeight_[e] * (Kind_[from] == TKind::Tail ? weight[from] : 1);
    }
    int bits = 0;
    for (uint64_t w = weight[t]; w != 0; w >>= 1) ++bits;
    TailBits_ = std::max(TailBits_, bits);
  }
}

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
void TStepLayout::ClassifySums() {
  const TSlotGraph& g = Graph_;
  const auto n = static_cast<std::size_t>(g.SlotCount);
  std::array<bool, MaxSlots> candidate{};  // per group, by its number
  ForEachGroup(Graph_, [&](std::size_t group, std::size_t begin, std::size_t end) {
    const std::size_t size = end - begin;
    bool ok = size == 1 || g.CycleLength[group] == static_cast<int32_t>(size);
    for (std::size_t m = begin; m < end && ok; ++m) {
      const auto x = static_cast<std::size_t>(g.ByGroup[m]);
      ok = x != 0 && (Kind_[x] == TKind::Junction || (size > 1 && Kind_[x] == TKind::Delay));
      for (auto e = static_cast<std::size_t>(InBegin_[x]);
           e < static_cast<std::size_t>(InBegin_[x + 1]) && ok; ++e) {
        const auto from = static_cast<std::size_t>(InSource_[e]);
        ok = Kind_[from] != TKind::Tail && (from != x || InWeight_[e] == 1);
      }
    }
    candidate[group] = ok;
  });
  while (!KeepSums(candidate)) {
  }
  for (std::size_t k = 0; k < n; ++k) {
    const auto x = static_cast<std::size_t>(g.ByGroup[k]);
    if (candidate[static_cast<std::size_t>(g.Group[x])]) MakeSum(x);
  }
}

// One round of ClassifySums: drops candidates until the rest keep the
// rules, then lays out the transforms they need; false, with a candidate
// dropped, if those do not fit.
bool TStepLayout::KeepSums(std::array<bool, MaxSlots>& candidate) {
  const TSlotGraph& g = Graph_;
  const auto group_of = [&g](std::size_t slot) { return static_cast<std::size_t>(g.Group[slot]); };
  // Per group: the sums' weights, chain depths, Q's and S's along the way.
  std::array<uint64_t, MaxSlots> weight{};
  std::array<uint8_t, MaxSlots> depth{};
  std::array<uint8_t, MaxSlots> qs{};
  std::array<uint8_t, MaxSlots> periods{};
  const std::size_t max_q = std::min(MaxSumOrder, RingsAllowed_ - 1);
  for (bool dropped = true; dropped;) {
    dropped = false;
    ForEachGroup(Graph_, [&](std::size_t group, std::size_t begin, std::size_t end) {
      const std::size_t size = end - begin;
      if (!candidate[group]) return;
      bool keep = true;
      bool loops = false;
      uint64_t w = 0;
      int deepest = 0;
      int q = 0;
      int s = 0;
      for (std::size_t m = begin; m < end; ++m) {
        const auto x = static_cast<std::size_t>(g.ByGroup[m]);
        for (auto e = static_cast<std::size_t>(g.EdgeBegin[x]);
             e < static_cast<std::size_t>(g.EdgeBegin[x + 1]); ++e) {
          const auto to = static_cast<std::size_t>(g.EdgeTarget[e]);
          keep = keep &&
                 (group_of(to) == group || Kind_[to] == TKind::Tail || candidate[group_of(to)]);
        }
        for (auto e = static_cast<std::size_t>(InBegin_[x]);
             e < static_cast<std::size_t>(InBegin_[x + 1]); ++e) {
          const auto from = static_cast<std::size_t>(InSource_[e]);
          const std::size_t source = group_of(from);
          if (source == group) {
            loops = loops || size == 1;
            continue;
          }
          const bool sum = candidate[source];
          w += InWeight_[e] * (sum ? weight[source] : 1);
          if (sum) {
            deepest = std::max(deepest, int{depth[source]});
            q = std::max(q, int{qs[source]});
            s = std::max(s, int{periods[source]});
          }
        }
      }
      if (loops) ++q;
      if (size > 1) ++s;
      weight[group] = w;
      depth[group] = static_cast<uint8_t>(deepest + 1);
      qs[group] = static_cast<uint8_t>(q);
      periods[group] = static_cast<uint8_t>(s);
      if (!keep || w >= (uint64_t{1} << 15) || deepest >= static_cast<int>(MaxSumDepth) ||
          q > static_cast<int>(max_q) || s > static_cast<int>(MaxPeriods)) {
        candidate[group] = false;
        dropped = true;
      }
    });
  }
  return LayOutTransforms(candidate, weight);
}

// The transforms each junction keeps for the sums, readers first: every
// sum is evaluated as it is (when the tail is rebuilt) and at every
// transform its readers evaluate it at, times its own operator, which is
// what its sources are evaluated at. Also how many lengths further back
// than the tail's sums read each junction, and for the bound, which
// transforms each sum's value is made of (its sources', times its
// operator). False, with a candidate dropped, where a junction would need
// more prefix rings than allowed, the table of transforms is full, or the
// rings would grow beyond SumRingBudget.
bool TStepLayout::LayOutTransforms(std::array<bool, MaxSlots>& candidate,
                                   const std::array<uint64_t, MaxSlots>& weight) {
  const TSlotGraph& g = Graph_;
  const auto n = static_cast<std::size_t>(g.SlotCount);
  const auto group_of = [&g](std::size_t slot) { return static_cast<std::size_t>(g.Group[slot]); };
  TransformCount_ = 1;  // transform 0: nothing
  Transforms_[0] = TTransform{};
  RingCount_.fill(0);
  SumDepth_.fill(0);
  std::array<uint64_t, MaxSlots> evaluated{};  // per group: the transforms it is evaluated at
  std::array<int32_t, MaxSlots> back{};        // per group: lengths back beyond the tail's
  std::array<int16_t, MaxSlots> deepest_by{};  // per junction: the group that reads it furthest
  for (std::size_t k = n; k > 0;) {
    const std::size_t group = group_of(static_cast<std::size_t>(g.ByGroup[k - 1]));
    const auto size = static_cast<std::size_t>(g.GroupSize[group]);
    const std::size_t end = k;
    k -= size;
    if (!candidate[group]) continue;
    evaluated[group] |= 1;
    // A cycle reads its sources up to c lengths further back, a slot one.
    const int32_t further = back[group] + static_cast<int32_t>(size);
    for (std::size_t m = k; m < end; ++m) {
      const auto x = static_cast<std::size_t>(g.ByGroup[m]);
      const int op = OperatorOf(x);
      for (auto e = static_cast<std::size_t>(InBegin_[x]);
           e < static_cast<std::size_t>(InBegin_[x + 1]); ++e) {
        const auto from = static_cast<std::size_t>(InSource_[e]);
        const std::size_t source = group_of(from);
        if (source == group) continue;
        const auto head = static_cast<std::size_t>(Head_[from]);
        for (std::size_t t = 0; t < TransformCount_; ++t) {
          if ((evaluated[group] >> t & 1) == 0) continue;
          const int read = Compose(static_cast<int>(t), op);
          if (read < 0) return Drop(candidate, group);
          if (candidate[source]) {
            evaluated[source] |= uint64_t{1} << read;
          } else if (!KeepTransform(head, read)) {
            return Drop(candidate, group);
          }
        }
        if (candidate[source]) {
          back[source] = std::max(back[source], further);
        } else if (further > SumDepth_[head]) {
          SumDepth_[head] = further;
          deepest_by[head] = static_cast<int16_t>(group);
        }
      }
    }
  }
  // The rings' extra lengths: as far back as sums read, and more than any
  // c summed every c lengths.
  std::size_t extra = 0;
  std::size_t largest = 0;
  for (std::size_t s = 0; s < n; ++s) {
    extra += RingExtra(s);
    if (RingExtra(s) > RingExtra(largest)) largest = s;
  }
  if (extra > SumRingBudget) return Drop(candidate, static_cast<std::size_t>(deepest_by[largest]));
  BoundSums(candidate, weight);
  return true;
}

// What each sum's value is made of, sources first, and the bound's weights
// per transform (SumBits_).
void TStepLayout::BoundSums(const std::array<bool, MaxSlots>& candidate,
                            const std::array<uint64_t, MaxSlots>& weight) {
  const TSlotGraph& g = Graph_;
  const auto group_of = [&g](std::size_t slot) { return static_cast<std::size_t>(g.Group[slot]); };
  std::array<uint64_t, MaxSlots> made_of{};
  SumBits_.fill(0);
  ForEachGroup(Graph_, [&](std::size_t group, std::size_t begin, std::size_t end) {
    if (!candidate[group]) return;
    for (std::size_t m = begin; m < end; ++m) {
      const auto x = static_cast<std::size_t>(g.ByGroup[m]);
      const int op = OperatorOf(x);
      for (auto e = static_cast<std::size_t>(InBegin_[x]);
           e < static_cast<std::size_t>(InBegin_[x + 1]); ++e) {
        const std::size_t source = group_of(static_cast<std::size_t>(InSource_[e]));
        if (source == group) continue;
        const uint64_t parts = candidate[source] ? made_of[source] : 1;
        // Every transform made here was laid out above; were one not, every
        // transform would be counted in, which only widens the bound.
        for (std::size_t t = 0; t < TransformCount_; ++t) {
          if ((parts >> t & 1) == 0) continue;
          const int made = Composed(static_cast<int>(t), op);
          made_of[group] |= made >= 0 ? uint64_t{1} << made : ~uint64_t{0};
        }
      }
    }
    for (std::size_t t = 0; t < TransformCount_; ++t)
      if ((made_of[group] >> t & 1) != 0)
        SumBits_[t] = std::max(SumBits_[t], 64 - __builtin_clzll(weight[group]));
  });
}

// Drops a candidate for the next round of KeepSums.
bool TStepLayout::Drop(std::array<bool, MaxSlots>& candidate, std::size_t group) {
  candidate[group] = false;
  return false;
}

// Makes junction J keep transform t and every transform it is built
// from; false if that needs more than RingsAllowed_ prefix rings.
bool TStepLayout::KeepTransform(std::size_t junction, int t) {
  if (t == 0 || RingOf(junction, t) >= 0) return true;
  if (!KeepTransform(junction, Transforms_[static_cast<std::size_t>(t)].Parent)) return false;
  auto& count = RingCount_[junction];
  if (count >= RingsAllowed_) return false;
  // Built from one kept before it: rings in the order of their transforms.
  RingTransform_[junction][count++] = static_cast<uint8_t>(t);
  return true;
}

// The prefix ring of junction J that holds transform t, -1 if none.
int TStepLayout::RingOf(std::size_t junction, int t) const {
  for (std::size_t k = 0; k < RingCount_[junction]; ++k)
    if (RingTransform_[junction][k] == t) return static_cast<int>(k);
  return -1;
}

// Transform t times Q (op 0), times S_c (op c), or as it is (op -1): its
// number, added to the table if new (with what it is built from), -1 if
// it has too many S's or the table is full.
int TStepLayout::Compose(int t, int op) {
  if (op < 0) return t;
  TTransform next;
  if (!Times(t, op, next)) return -1;
  const int found = Lookup(next);
  return found >= 0 ? found : Add(next);
}

// The same for the rebuild, among the transforms laid out.
int TStepLayout::Composed(int t, int op) const {
  TTransform next;
  return op < 0 ? t : Times(t, op, next) ? Lookup(next) : -1;
}

bool TStepLayout::Times(int t, int op, TTransform& out) const {
  out = Transforms_[static_cast<std::size_t>(t)];
  if (op == 0) {
    ++out.Q;
    return true;
  }
  if (out.Periods == MaxPeriods) return false;
  std::size_t k = out.Periods++;
  for (; k > 0 && out.C[k - 1] > op; --k) out.C[k] = out.C[k - 1];
  out.C[k] = static_cast<int16_t>(op);
  return true;
}

int TStepLayout::Lookup(const TTransform& t) const {
  for (std::size_t k = 0; k < TransformCount_; ++k)
    if (Transforms_[k].Q == t.Q && Transforms_[k].Periods == t.Periods && Transforms_[k].C == t.C)
      return static_cast<int>(k);
  return -1;
}

// Adds t, built from the transform without its last operator (a Q first,
// else the largest c), which is added first if new: every transform comes
// after the one it is built from.
int TStepLayout::Add(TTransform t) {
  TTransform parent = t;
  if (parent.Q > 0) {
    --parent.Q;
    t.Op = 0;
  } else {
    t.Op = parent.C[--parent.Periods];
    parent.C[parent.Periods] = 0;
  }
  int from = Lookup(parent);
  if (from < 0) from = Add(parent);
  if (from < 0 || TransformCount_ == MaxTransforms) return -1;
  t.Parent = static_cast<uint8_t>(from);
  Transforms_[TransformCount_] = t;
  return static_cast<int>(TransformCount_++);
}

// The lengths a junction's ring keeps for sums: as many as sums read it
// back, and more than any c it sums every c lengths.
std::size_t TStepLayout::RingExtra(std::size_t junction) const {
  auto extra = static_cast<std::size_t>(SumDepth_[junction]);
  for (std::size_t k = 0; k < RingCount_[junction]; ++k) {
    const TTransform& t = Transforms_[static_cast<std::size_t>(RingTransform_[junction][k])];
    for (std::size_t p = 0; p < t.Periods; ++p)
      extra = std::max(extra, static_cast<std::size_t>(t.C[p]));
  }
  return extra;
}

// The operator a sum applies to its sources' transforms (see
// ClassifySums): S_c for a slot of a cycle of c (c), Q for a loop (0),
// none for a relay (-1).
int TStepLayout::OperatorOf(std::size_t x) const {
  const int32_t size = Graph_.GroupSize[static_cast<std::size_t>(Graph_.Group[x])];
  if (size > 1) return size;
  for (auto e = static_cast<std::size_t>(InBegin_[x]);
       e < static_cast<std::size_t>(InBegin_[x + 1]); ++e)
    if (static_cast<std::size_t>(InSource_[e]) == x) return 0;
  return -1;
}

// Puts a slot with the tail, after the tail's own slots, as a sum.
void TStepLayout::MakeSum(std::size_t x) {
  Kind_[x] = TKind::Sum;
  Tails_[TailCount_++] = static_cast<int16_t>(x);
  ++SumCount_;
}

// The work of pulling a slot: its incoming edges, plus 2 for the
// normalisation; and of pulling slots[0..count).
int64_t TStepLayout::PullWork(int16_t slot) const {
  const auto t = static_cast<std::size_t>(slot);
  return int64_t{InBegin_[t + 1] - InBegin_[t] + 2};
}

int64_t TStepLayout::WorkOf(const int16_t* slots, std::size_t count) const {
  int64_t work = 0;
  for (std::size_t k = 0; k < count; ++k) work += PullWork(slots[k]);
  return work;
}

}  // namespace lexcount::engine
