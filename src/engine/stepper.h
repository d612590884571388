// The stepping kernel: exact counts of every slot, one word length at a time.
//
// Counts are binary numbers of 32-bit digits. Each count of the next length is
// pulled from its incoming weighted edges into 64-bit sums without carries
// (every digit sum stays below 2^47) and normalised once; only the digits in
// use are touched, with a kernel compiled for each width. After each length
// every count is compared with the capacity BigBase^Limbs: the first count
// that reaches it is the point where the decimal addition would have failed
// its assertion, and Step reports it. Values are converted to TBigNumOf<Limbs>
// only at the end.
//
// Only junctions do work per length (docs/counting-engine.md, section 7). A
// slot whose one incoming edge has weight 1 (a delay) holds what the slot
// before it held one length earlier, so it is no table entry of its own: it
// reads the ring buffer of the junction its chain of delays starts from, that
// many lengths back. The tail, the slots within TailHeight edges of a dead end
// and not on the way to any cycle (the dead state, states that only die), is
// read by no other slot: it is not stepped while a bound on its inflow
// excludes the capacity, and is rebuilt exactly from the rings when that bound
// no longer holds or a count of it is asked for. Sums go with the tail: a slot
// that only adds to itself (a weight-1 loop) what junctions, delays and
// other sums send it, and sends only to the tail and to sums, holds a
// weighted sum of those junctions' prefix sums (of prefix sums, for a sum
// that reads sums), which they keep in further rings; so does each slot of a
// short cycle fed from the rings, with sums taken every cycle length.
//
// One length's junction pulls are independent: on graphs where they are many
// they are spread over a team of threads (engine/step_team.h), each junction
// computed exactly as on one thread, so no result depends on the team's size.
#ifndef LEXCOUNT_ENGINE_STEPPER_H_
#define LEXCOUNT_ENGINE_STEPPER_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/slot_graph.h"
#include "engine/step_team.h"
#include "rt/sys.h"
#include "types.h"

namespace lexcount::engine {

// The capacity BigBase^Limbs as base-2^32 digits, least significant first.
template <std::size_t Limbs>
struct TCapacity {
  static constexpr std::size_t MaxDigits = (30 * Limbs + 31) / 32 + 1;
  static constexpr std::array<uint32_t, MaxDigits> Compute() {
    std::array<uint32_t, MaxDigits> d{};
    d[0] = 1;
    for (std::size_t l = 0; l < Limbs; ++l) {
      uint64_t carry = 0;
      for (auto& digit : d) {
        const uint64_t v = uint64_t{digit} * uint64_t{BigBase} + carry;
        digit = static_cast<uint32_t>(v);
        carry = v >> 32;
      }
    }
    return d;
  }
  static constexpr std::array<uint32_t, MaxDigits> Raw = Compute();
  static constexpr std::size_t CountDigits() {
    std::size_t n = MaxDigits;
    while (n > 0 && Raw[n - 1] == 0) --n;
    return n;
  }
  // Digits of the capacity itself; every count below it fits in these.
  static constexpr std::size_t Digits = CountDigits();
  static constexpr int Bits() {
    int b = 0;
    for (uint32_t top = Raw[Digits - 1]; top != 0; top >>= 1) ++b;
    return 32 * static_cast<int>(Digits - 1) + b;
  }
  // One length adds at most MaxStates*MaxLetters+1 < 2^15 counts below the
  // capacity into one slot, and a sum slot rebuilt from prefix sums adds as
  // many values below twice the capacity; the working width leaves room for
  // that.
  static constexpr std::size_t WorkDigits = static_cast<std::size_t>((Bits() + 16 + 31) / 32);
};

template <std::size_t Limbs>
class TStepper {
 public:
  using TCap = TCapacity<Limbs>;
  static constexpr std::size_t Digits = TCap::WorkDigits;
  // Stored in whole groups of four, the digits above Digits always 0, so that
  // the vector kernel reads four digits at a time.
  static constexpr std::size_t StoredDigits = (Digits + 3) / 4 * 4;
  using TValue = std::array<uint32_t, StoredDigits>;  // normalised base-2^32 digits
  // How far from a dead end a slot may lie and still be left unstepped while
  // far from the capacity (the tail, see Value and Step); sums are rebuilt
  // with it.
  static constexpr int32_t TailHeight = 4;
  // The highest order of sums (see ClassifySums): a slot that loops and
  // reads a sum of this order is pulled like any other; and the longest
  // chain of sums.
  static constexpr std::size_t MaxSumOrder = 6;
  static constexpr std::size_t MaxSumDepth = 8;
  // Rings of prefix sums (or of sums taken every c lengths) a junction may
  // keep, and by default the most bytes all of those in use may take.
  static constexpr std::size_t PrefixRings = 16;
  static constexpr std::size_t PrefixBytes = std::size_t{4} << 20;
  // Ring entries that sums may add to the junctions' rings, all together
  // (see ClassifyCycleSums): a cycle of c sums adds up to c to the ring of
  // each junction it reads.
  static constexpr std::size_t SumRingBudget = std::size_t{8} * MaxSlots;
  // Most threads that step one length; more cost more at every barrier than
  // they save on the largest graphs.
  static constexpr std::size_t MaxThreads = 8;
  // Incoming edges of junctions per thread below which a thread does not
  // pay for its share of the barrier.
  static constexpr int32_t EdgesPerThread = 1024;
  // Edges stepped (summed over lengths) before a planned team is started.
  static constexpr int64_t ThreadStartWork = int64_t{1} << 22;

  explicit TStepper(const TSlotGraph& graph) : Graph_(graph) {}

  // Whether lengths are pulled with the processor's 256-bit vectors (where it
  // has them, the default) or one digit at a time; both give the same counts.
  void SetVectorKernel(bool on) { Vector_ = on && HasVectorKernel(); }
  static bool HasVectorKernel() {
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
  }

  // Takes the graph as it is now and goes to length 0: count 1 in the start
  // slot, 0 elsewhere.
  void Reset() {
    // Incoming edges per slot: each count is then summed in registers and
    // written once.
    BuildInEdges(Graph_, InBegin_.data(), InSource_.data(), InWeight_.data());
    // Fewer prefix rings per junction where those in use would take more
    // than PrefixBytes_ (each is cleared below, so all its entries are
    // touched): 16, 8, 4, 2, then ring 0 alone (no orders).
    for (RingsAllowed_ = PrefixRings;; RingsAllowed_ /= 2) {
      Classify();
      if (RingsAllowed_ == 1 || PrefixUsed_ * RingUsed_ * sizeof(TValue) <= PrefixBytes_) break;
    }
    PlanTeam();
    for (std::size_t k = 0; k < RingUsed_; ++k) Ring_[k].fill(0);
    for (std::size_t q = 0; q < PrefixUsed_; ++q)
      for (std::size_t k = 0; k < RingUsed_; ++k) Prefix_[q][k].fill(0);
    // The start slot, at length 0 (entry 0 and its mirror); its prefix sums
    // are the same.
    Ring_[RingIndex(0, 0)][0] = 1;
    Ring_[RingIndex(0, RingSize_[0])][0] = 1;
    for (std::size_t q = 0; q < PrefixUsed_; ++q) Prefix_[q][RingIndex(0, 0)][0] = 1;
    Active_ = 1;
    Bits_ = 1;
    PrefixBits_.fill(1);
    Length_ = 0;
  }

  // Advances to the next length. Returns false when some count reached the
  // capacity at that length.
  bool Step() {
    // A live tail is stepped by the team too, and may be worth more threads.
    const std::size_t planned = TailLive_ ? LivePlanned_ : Planned_;
    if (Team_.Size() < planned &&
        (SteppedWork_ += Work_ + (TailLive_ ? TailWork_ : 0)) >= ThreadStartWork) {
      Team_.Resize(planned);
      SplitParts();
    }
    const bool fits = (this->*(Vector_ ? VectorKernels : Kernels)[Active_])();
    // On a crowded machine (more busy threads than CPUs) every length waits
    // for a member that waits for a CPU, and a smaller team would too: the
    // calling thread goes on alone for the rest of this run, unless the
    // team's size was asked for.
    if (Team_.Crowded() && ThreadsWanted_ == 0) {
      Planned_ = LivePlanned_ = 1;
      Team_.Resize(1);
      SplitParts();
    }
    for (std::size_t k = 0; k < HeadCount_; ++k) {
      const auto h = static_cast<std::size_t>(Heads_[k]);
      RingPos_[h] = RingPos_[h] + 1 == RingSize_[h] ? 0 : RingPos_[h] + 1;
    }
    ++Length_;
    return fits;
  }

  int64_t Length() const { return Length_; }

  // The most bytes the prefix rings in use may take, from the next Reset.
  void SetPrefixBytes(std::size_t bytes) { PrefixBytes_ = bytes; }

  // Threads that step one length: 0 (the default) lets Reset choose by the
  // work per length, any other number forces that many from the next Reset.
  void SetThreads(std::size_t threads) { ThreadsWanted_ = threads; }
  std::size_t Threads() const { return Team_.Size(); }
  // Slots kept as sums of prefix sums since the last Reset.
  std::size_t Sums() const { return SumCount_; }

  TValue Value(int32_t slot) const {
    const auto s = static_cast<std::size_t>(slot);
    if (!InTail(s)) return Entry(s, 0);
    if (!TailLive_) RebuildTail(0);
    return Tail_[TailCur_][s];
  }

  // Sum of the counted slots; false if it reaches the capacity.
  bool Total(TValue& total) const {
    std::array<uint64_t, Digits> sum{};
    for (int32_t s = 0; s < Graph_.SlotCount; ++s)
      if (Graph_.Counted[static_cast<std::size_t>(s)]) AddTimes(sum, 1, Value(s));
    // At most MaxStates counts below the capacity: within the working width.
    total = Normalised(sum);
    return BelowCapacity(total);
  }

  // a += b; the sum must fit the working width.
  static void Add(TValue& a, const TValue& b) {
    uint64_t carry = 0;
    for (std::size_t k = 0; k < Digits; ++k) {
      const uint64_t x = uint64_t{a[k]} + b[k] + carry;
      a[k] = static_cast<uint32_t>(x);
      carry = x >> 32;
    }
  }

  static bool Less(const TValue& a, const TValue& b) {
    for (std::size_t k = Digits; k-- > 0;)
      if (a[k] != b[k]) return a[k] < b[k];
    return false;
  }

  static bool BelowCapacity(const TValue& v) {
    for (std::size_t k = Digits; k-- > 0;) {
      const uint32_t c = k < TCap::Digits ? TCap::Raw[k] : 0;
      if (v[k] != c) return v[k] < c;
    }
    return false;  // equal
  }

  // A value below the capacity, as decimal limbs.
  static TBigNumOf<Limbs> ToBigNum(TValue v) {
    TBigNumOf<Limbs> out{};
    for (std::size_t l = 0; l < Limbs; ++l) {
      uint64_t rem = 0;
      for (std::size_t k = Digits; k-- > 0;) {
        const uint64_t x = (rem << 32) | v[k];
        v[k] = static_cast<uint32_t>(x / uint64_t{BigBase});
        rem = x % uint64_t{BigBase};
      }
      out[l] = static_cast<int32_t>(rem);
    }
    return out;
  }

 private:
  // Sums are stepped with the tail; the bounds and the rebuild tell them
  // apart.
  enum class TKind : uint8_t { Junction, Delay, Tail, Sum };
  bool InTail(std::size_t slot) const {
    return Kind_[slot] == TKind::Tail || Kind_[slot] == TKind::Sum;
  }

  // Splits the slots into junctions, delays, sums and the tail, and lays out
  // one ring buffer per junction: its values at the last D + 2 lengths (D + 1
  // + TailHeight if the tail reads it, as many more as the orders of prefix
  // sums it keeps for sums), D being the longest chain of delays hanging
  // from it.
  void Classify() {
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
    // Every delay chain starts at a junction: a cycle of delays alone could
    // not be reached from the start slot. Each chain is walked back once;
    // the delays met on the way get their junction and distance from it.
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
    ClassifySums();
    ClassifyCycleSums();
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
    // counts of a bank lie side by side (they all advance together). Each
    // ring is stored twice in a row (entry p + size mirrors entry p), so
    // that a count any number of lengths back lies a fixed distance before
    // the current count's mirror.
    std::array<int32_t, MaxRingSize + 1> in_bank{};
    HeadCount_ = 0;
    PrefixUsed_ = 0;
    for (std::size_t s = 0; s < n; ++s) {
      if (Kind_[s] != TKind::Junction) continue;
      Heads_[HeadCount_++] = static_cast<int16_t>(s);
      std::size_t rings = 0;
      for (std::size_t q = 0; q < PrefixRings; ++q)
        if (Periods_[s][q] != 0) rings = q + 1;
      PeriodRings_[s] = static_cast<uint8_t>(rings);
      const std::size_t orders = PrefixOrders_[s];
      PrefixUsed_ = std::max({PrefixUsed_, rings, orders > 0 ? orders + 1 : 0});
      RingSize_[s] = longest[s] + 2 + (tail_reads[s] ? TailHeight - 1 : 0) +
                     static_cast<int32_t>(RingExtra(s));
      RingPos_[s] = 0;
      RingBase_[s] = in_bank[static_cast<std::size_t>(RingSize_[s])]++;
    }
    std::array<int32_t, MaxRingSize + 1> bank{};
    RingUsed_ = 0;
    for (std::size_t size = 0; size < in_bank.size(); ++size) {
      bank[size] = static_cast<int32_t>(RingUsed_);
      RingUsed_ += static_cast<std::size_t>(in_bank[size]) * size * 2;
    }
    for (std::size_t k = 0; k < HeadCount_; ++k) {
      const auto h = static_cast<std::size_t>(Heads_[k]);
      const auto size = static_cast<std::size_t>(RingSize_[h]);
      RingBase_[h] += bank[size];
      RingStride_[h] = in_bank[size];
    }
  }

  // Plans the team for this graph: a thread per EdgesPerThread edges
  // (weighing each normalisation as 2), up to the usable CPUs and MaxThreads,
  // or as many as SetThreads asked for. A planned team is started at once
  // when asked for, else only once ThreadStartWork edges have been stepped:
  // a short run never waits for threads to start.
  void PlanTeam() {
    Work_ = WorkOf(Heads_.data(), HeadCount_);
    TailWork_ = WorkOf(Tails_.data(), TailCount_);
    Planned_ = ThreadsFor(Work_);
    LivePlanned_ = std::max(Planned_, ThreadsFor(Work_ + TailWork_));
    if (ThreadsWanted_ != 0 || Team_.Size() > Planned_) Team_.Resize(Planned_);
    SplitParts();
    SteppedWork_ = 0;
  }

  std::size_t ThreadsFor(int64_t work) const {
    if (ThreadsWanted_ != 0) return std::clamp<std::size_t>(ThreadsWanted_, 1, MaxThreads);
    const auto worth = static_cast<std::size_t>(work / EdgesPerThread);
    // Threads beyond the CPUs this process may use would take turns, and
    // every length would wait for the last of them.
    return worth < 2 ? 1
                     : std::min({MaxThreads, worth, static_cast<std::size_t>(rt::SysUsableCpus())});
  }

  // One contiguous range of junctions and one of the tail per thread of the
  // team, of about equal work, and the rings that each range of junctions
  // reads.
  void SplitParts() {
    const std::size_t threads = Team_.Size();
    SplitByWork(Heads_.data(), HeadCount_, threads, PartBegin_.data());
    SplitByWork(Tails_.data(), TailCount_, threads, TailPartBegin_.data());
    // Each part finds where the current counts of the rings it reads lie at
    // each length itself, in a table of its own (one table written by one
    // thread and read by all would move between the CPUs' caches at every
    // length); an edge's source lies a fixed distance before its ring's.
    std::array<uint8_t, MaxSlots> seen{};
    std::array<int16_t, MaxSlots> local{};
    std::size_t count = 0;
    for (std::size_t part = 0; part < threads; ++part) {
      ReadBegin_[part] = count;
      for (std::size_t j = PartBegin_[part]; j < PartBegin_[part + 1]; ++j) {
        const auto t = static_cast<std::size_t>(Heads_[j]);
        for (auto e = static_cast<std::size_t>(InBegin_[t]);
             e < static_cast<std::size_t>(InBegin_[t + 1]); ++e) {
          const auto from = static_cast<std::size_t>(InSource_[e]);
          const auto head = static_cast<std::size_t>(Head_[from]);
          if (seen[head] != part + 1) {
            seen[head] = static_cast<uint8_t>(part + 1);
            local[head] = static_cast<int16_t>(count - ReadBegin_[part]);
            Read_[count++] = static_cast<int16_t>(head);
          }
          EdgeRing_[e] = local[head];
          EdgeBack_[e] = Delay_[from] * RingStride_[head];
        }
      }
    }
    ReadBegin_[threads] = count;
  }

  // The work of pulling a slot: its incoming edges, plus 2 for the
  // normalisation; and of pulling slots[0..count).
  int64_t PullWork(int16_t slot) const {
    const auto t = static_cast<std::size_t>(slot);
    return int64_t{InBegin_[t + 1] - InBegin_[t] + 2};
  }
  int64_t WorkOf(const int16_t* slots, std::size_t count) const {
    int64_t work = 0;
    for (std::size_t k = 0; k < count; ++k) work += PullWork(slots[k]);
    return work;
  }

  // Splits slots[0..count) into `threads` contiguous ranges of about equal
  // work: range p is begin[p]..begin[p+1]-1.
  void SplitByWork(const int16_t* slots, std::size_t count, std::size_t threads,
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
  void ClassifyTail() {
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
    TailLive_ = false;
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

  // The sums: slots other than the start slot, each a group of its own,
  // whose incoming edges are edges from junctions, delays and other sums and
  // either a loop of weight 1 or none (a relay), and whose other edges all
  // lead into the tail or to sums. Write Q_0 f = f and Q_q f(m) = Q_{q-1}
  // f(0) + ... + Q_{q-1} f(m) for the q-fold prefix sums of a count f over
  // lengths (0 below length 0). A looping sum x starts at 0 and adds its
  // inflow at every length, so Q_q x(L) = sum over its edges s -> x of
  // weight x Q_{q+1} s(L - 1); a relay takes only its inflow, so Q_q x(L) =
  // sum of weight x Q_q s(L - 1). For s in the ring of junction J with delay
  // d that is Q_{q'} J(L - 1 - d), kept by J in rings of prefix sums beside
  // its counts (Q_0 J: the counts themselves), and for a sum s the same rule
  // again. A sum's order is the highest order of the sums it reads (0 if
  // none), plus 1 if it loops, at most MaxSumOrder; its depth 1 plus the
  // highest depth of the sums it reads, at most MaxSumDepth (a rebuild reads
  // that many lengths further back); its weight, the sum of the weights
  // along every way the rule expands, stays below 2^15 so that a rebuilt
  // sum is added up as a pull is. Nothing but the tail and sums reads a sum,
  // and a sum reads no tail slot, so sums join the tail (after its slots:
  // their path weights take sums for slots outside the tail). SumBits_[q]
  // bounds the weight of every looping sum of order q and of every relay of
  // order q > 0, RelayBits_ that of every relay of order 0.
  void ClassifySums() {
    const TSlotGraph& g = Graph_;
    const auto n = static_cast<std::size_t>(g.SlotCount);
    SumCount_ = 0;
    SumBits_.fill(0);
    RelayBits_ = 0;
    PrefixOrders_.fill(0);
    SumDepth_.fill(0);
    SumOrder_.fill(0);
    std::array<bool, MaxSlots> sum{};
    std::array<bool, MaxSlots> loops{};
    for (std::size_t x = 1; x < n; ++x) {
      if (Kind_[x] != TKind::Junction || g.GroupSize[static_cast<std::size_t>(g.Group[x])] != 1)
        continue;
      bool self = false;
      bool no_tail = true;
      for (auto e = static_cast<std::size_t>(InBegin_[x]);
           e < static_cast<std::size_t>(InBegin_[x + 1]); ++e) {
        const auto from = static_cast<std::size_t>(InSource_[e]);
        if (from == x) {
          self = true;
          loops[x] = InWeight_[e] == 1;
        }
        no_tail = no_tail && Kind_[from] != TKind::Tail;
      }
      sum[x] = (loops[x] || !self) && no_tail;
    }
    // The largest set closed under the rules: drop a slot that sends
    // elsewhere, or whose order, depth or weight is too high, until none is
    // left to drop. Orders, depths and weights go by the groups' order,
    // sources first.
    std::array<uint64_t, MaxSlots> weight{};
    std::array<uint8_t, MaxSlots> depth{};
    for (bool dropped = true; dropped;) {
      dropped = false;
      for (std::size_t k = 0; k < n; ++k) {
        const auto x = static_cast<std::size_t>(g.ByGroup[k]);
        if (!sum[x]) continue;
        bool keep = true;
        for (auto e = static_cast<std::size_t>(g.EdgeBegin[x]);
             e < static_cast<std::size_t>(g.EdgeBegin[x + 1]); ++e) {
          const auto to = static_cast<std::size_t>(g.EdgeTarget[e]);
          keep = keep && (to == x || Kind_[to] == TKind::Tail || sum[to]);
        }
        int order = 0;
        int deepest = 0;
        weight[x] = 0;
        for (auto e = static_cast<std::size_t>(InBegin_[x]);
             e < static_cast<std::size_t>(InBegin_[x + 1]); ++e) {
          const auto from = static_cast<std::size_t>(InSource_[e]);
          if (from == x) continue;
          weight[x] += InWeight_[e] * (sum[from] ? weight[from] : 1);
          if (sum[from]) {
            order = std::max(order, int{SumOrder_[from]});
            deepest = std::max(deepest, int{depth[from]});
          }
        }
        if (loops[x]) ++order;
        if (!keep || order > static_cast<int>(std::min(MaxSumOrder, RingsAllowed_ - 1)) ||
            deepest >= static_cast<int>(MaxSumDepth) || weight[x] >= (uint64_t{1} << 15)) {
          sum[x] = false;
          dropped = true;
        }
        SumOrder_[x] = static_cast<uint8_t>(order);
        depth[x] = static_cast<uint8_t>(deepest + 1);
      }
    }
    // Which orders of prefix sums each junction keeps, and how many lengths
    // back sums read it: a sum evaluated q orders up and b lengths back
    // (inside the sums that read it) reads order q (q + 1 if it loops), b +
    // 1 lengths back. Readers come later in the groups' order.
    std::array<uint8_t, MaxSlots> up{};
    std::array<uint8_t, MaxSlots> back{};
    for (std::size_t k = n; k-- > 0;) {
      const auto x = static_cast<std::size_t>(g.ByGroup[k]);
      if (!sum[x]) {
        SumOrder_[x] = 0;
        continue;
      }
      const auto order = static_cast<uint8_t>(up[x] + (loops[x] ? 1 : 0));
      const auto further = static_cast<uint8_t>(back[x] + 1);
      for (auto e = static_cast<std::size_t>(InBegin_[x]);
           e < static_cast<std::size_t>(InBegin_[x + 1]); ++e) {
        const auto from = static_cast<std::size_t>(InSource_[e]);
        if (from == x) continue;
        if (sum[from]) {
          up[from] = std::max(up[from], order);
          back[from] = std::max(back[from], further);
        } else {
          const auto head = static_cast<std::size_t>(Head_[from]);
          PrefixOrders_[head] = std::max(PrefixOrders_[head], order);
          SumDepth_[head] = std::max(SumDepth_[head], further);
        }
      }
      MakeSum(x);
      int* bits = &RelayBits_;
      if (loops[x] || SumOrder_[x] > 0) bits = &SumBits_[SumOrder_[x]];
      *bits = std::max(*bits, 64 - __builtin_clzll(weight[x]));
    }
  }

  // Puts a slot with the tail, after the tail's own slots, as a sum.
  void MakeSum(std::size_t x) {
    Kind_[x] = TKind::Sum;
    Tails_[TailCount_++] = static_cast<int16_t>(x);
    ++SumCount_;
  }

  // The cycles of sums: groups of two or more slots (not the start slot)
  // that are simple cycles of weight-1 edges, whose other incoming edges
  // come from junctions and delays and whose other edges all lead into the
  // tail. A count goes round such a cycle of c slots one slot per length,
  // so slot i holds at length L the sum over the cycle's slots j, at
  // distance dist(j, i) before i, and their edges s -> j from the rings of
  // weight x S_J(L - 1 - dist(j, i) - d_s), S_J(m) = J(m) + S_J(m - c) being
  // J's counts summed every c lengths, kept by J in a ring (0 below length
  // 0) that holds more than c lengths. A junction keeps such rings in the
  // prefix rings its orders of prefix sums leave free (of RingsAllowed_),
  // and all junctions' rings grow by at most SumRingBudget entries for sums;
  // a cycle that needs more, or whose weight (the sum of its incoming
  // weights) is 2^15 or more, is pulled. SumBits_[0] bounds every such
  // cycle's weight.
  void ClassifyCycleSums() {
    const TSlotGraph& g = Graph_;
    const auto n = static_cast<std::size_t>(g.SlotCount);
    SumCycle_.fill(0);
    for (auto& periods : Periods_) periods.fill(0);
    std::size_t extra = 0;  // entries the junctions' rings hold for sums
    for (std::size_t s = 0; s < n; ++s) extra += RingExtra(s);
    std::array<std::size_t, MaxSlots> seen{};  // the last cycle (its begin + 1) that met a junction
    for (std::size_t k = 0; k < n;) {
      const auto first = static_cast<std::size_t>(g.ByGroup[k]);
      const auto group = static_cast<std::size_t>(g.Group[first]);
      const auto c = static_cast<std::size_t>(g.GroupSize[group]);
      const std::size_t begin = k;
      k += c;
      if (c < 2 || g.CycleLength[group] != static_cast<int32_t>(c)) continue;
      bool ok = true;
      uint64_t weight = 0;
      std::size_t added = 0;  // entries the junctions' rings would grow by
      for (std::size_t m = begin; m < k && ok; ++m) {
        const auto x = static_cast<std::size_t>(g.ByGroup[m]);
        ok = x != 0 && (Kind_[x] == TKind::Junction || Kind_[x] == TKind::Delay);
        for (auto e = static_cast<std::size_t>(g.EdgeBegin[x]);
             e < static_cast<std::size_t>(g.EdgeBegin[x + 1]) && ok; ++e) {
          const auto to = static_cast<std::size_t>(g.EdgeTarget[e]);
          ok = g.Group[to] == g.Group[x] || Kind_[to] == TKind::Tail;
        }
        for (auto e = static_cast<std::size_t>(InBegin_[x]);
             e < static_cast<std::size_t>(InBegin_[x + 1]) && ok; ++e) {
          const auto from = static_cast<std::size_t>(InSource_[e]);
          if (g.Group[from] == g.Group[x]) continue;
          const auto head = static_cast<std::size_t>(Head_[from]);
          ok = Kind_[from] == TKind::Junction || Kind_[from] == TKind::Delay;
          weight += InWeight_[e];
          if (!ok || seen[head] == begin + 1 || PeriodRing(head, c) >= 0) continue;
          seen[head] = begin + 1;
          ok = FreePeriodRing(head) >= 0;
          added += c - std::min(c, RingExtra(head));
        }
      }
      if (!ok || weight >= (uint64_t{1} << 15) || extra + added > SumRingBudget) continue;
      extra += added;
      for (std::size_t m = begin; m < k; ++m) {
        const auto x = static_cast<std::size_t>(g.ByGroup[m]);
        for (auto e = static_cast<std::size_t>(InBegin_[x]);
             e < static_cast<std::size_t>(InBegin_[x + 1]); ++e) {
          const auto from = static_cast<std::size_t>(InSource_[e]);
          const auto head = static_cast<std::size_t>(Head_[from]);
          if (g.Group[from] != g.Group[x] && PeriodRing(head, c) < 0)
            Periods_[head][static_cast<std::size_t>(FreePeriodRing(head))] =
                static_cast<int16_t>(c);
        }
      }
      for (std::size_t m = begin; m < k; ++m) {
        const auto x = static_cast<std::size_t>(g.ByGroup[m]);
        SumCycle_[x] = static_cast<int16_t>(c);
        MakeSum(x);
      }
      SumBits_[0] = std::max(SumBits_[0], 64 - __builtin_clzll(weight));
    }
  }

  // Which of a junction's prefix rings holds its counts summed every c
  // lengths: -1 if none; a free one: ring 0, or one above the orders of
  // prefix sums it keeps, -1 if none is left.
  int PeriodRing(std::size_t junction, std::size_t c) const {
    for (std::size_t q = 0; q < PrefixRings; ++q)
      if (static_cast<std::size_t>(Periods_[junction][q]) == c) return static_cast<int>(q);
    return -1;
  }
  int FreePeriodRing(std::size_t junction) const {
    if (Periods_[junction][0] == 0) return 0;
    for (std::size_t q = PrefixOrders_[junction] + std::size_t{1}; q < RingsAllowed_; ++q)
      if (Periods_[junction][q] == 0) return static_cast<int>(q);
    return -1;
  }
  // The lengths a junction's ring keeps for sums: as many as sums read it
  // back (at least the orders of prefix sums it keeps), and more than any c
  // it sums every c lengths.
  std::size_t RingExtra(std::size_t junction) const {
    std::size_t extra = SumDepth_[junction];
    for (const int16_t c : Periods_[junction]) extra = std::max(extra, static_cast<std::size_t>(c));
    return extra;
  }

  // A slot of a cycle of sums at `back` lengths before the current one (see
  // ClassifyCycleSums), from the rings of sums taken every c lengths.
  TValue SumOverCycle(std::size_t x, int32_t back) const {
    const TSlotGraph& g = Graph_;
    const auto c = static_cast<std::size_t>(SumCycle_[x]);
    std::array<uint64_t, Digits> acc{};
    std::size_t j = x;
    for (std::size_t dist = 0; dist < c; ++dist) {
      std::size_t before = j;
      for (auto e = static_cast<std::size_t>(InBegin_[j]);
           e < static_cast<std::size_t>(InBegin_[j + 1]); ++e) {
        const auto s = static_cast<std::size_t>(InSource_[e]);
        if (g.Group[s] == g.Group[j]) {
          before = s;
          continue;
        }
        const auto head = static_cast<std::size_t>(Head_[s]);
        AddTimes(acc, InWeight_[e],
                 Prefix_[static_cast<std::size_t>(PeriodRing(head, c))]
                        [RingIndex(head, RingOffset(s, back + 1 + static_cast<int32_t>(dist)))]);
      }
      j = before;
    }
    return Normalised(acc);
  }

  // Every sum is below 2^SumTop() at the next length, 0 if there is none:
  // its weight times the largest prefix sum of its order so far (prefix sums
  // of a higher order are no smaller).
  int SumTop() const {
    int top = RelayBits_ > 0 ? RelayBits_ + Bits_ : 0;
    for (std::size_t q = 0; q <= MaxSumOrder; ++q)
      if (SumBits_[q] > 0) top = std::max(top, SumBits_[q] + PrefixBits_[q]);
    return top;
  }

  // Q_q x at `back` lengths before the current one, for a sum x (see
  // ClassifySums), from the rings of prefix sums (of order 0: the counts).
  TValue SumFromPrefixes(std::size_t x, int q, int32_t back) const {
    const auto begin = static_cast<std::size_t>(InBegin_[x]);
    const auto end = static_cast<std::size_t>(InBegin_[x + 1]);
    bool loops = false;  // then it starts from nothing and sums its inflow
    for (std::size_t e = begin; e < end; ++e)
      loops = loops || InSource_[e] == static_cast<int16_t>(x);
    const int up = q + (loops ? 1 : 0);
    std::array<uint64_t, Digits> acc{};
    for (std::size_t e = begin; e < end; ++e) {
      const auto s = static_cast<std::size_t>(InSource_[e]);
      if (s == x) continue;
      if (Kind_[s] == TKind::Sum) {
        AddTimes(acc, InWeight_[e], SumFromPrefixes(s, up, back + 1));
      } else {
        // up <= MaxSumOrder: a sum's order bounds how far up it is read.
        const auto order = std::min(static_cast<std::size_t>(up), MaxSumOrder);
        const auto& ring = order == 0 ? Ring_ : Prefix_[order];
        AddTimes(acc, InWeight_[e],
                 ring[RingIndex(static_cast<std::size_t>(Head_[s]), RingOffset(s, back + 1))]);
      }
    }
    return Normalised(acc);
  }

  // acc += w * v, digit by digit, without carries.
  static void AddTimes(std::array<uint64_t, Digits>& acc, uint64_t w, const TValue& v) {
    for (std::size_t k = 0; k < Digits; ++k) acc[k] += w * v[k];
  }

  // Digit sums below 2^64 as a value, which must fit the working width.
  static TValue Normalised(const std::array<uint64_t, Digits>& acc) {
    TValue out{};
    uint64_t carry = 0;
    for (std::size_t k = 0; k < Digits; ++k) {
      const uint64_t x = acc[k] + carry;
      out[k] = static_cast<uint32_t>(x);
      carry = x >> 32;
    }
    return out;
  }

  // The tail at length Length_ + ahead (ahead 0 or 1) from the rings: each
  // tail count depends on the counts outside it at most TailHeight lengths
  // before, so TailHeight lengths stepped from zero give it exactly, once
  // the sums start from their values TailHeight lengths before, taken from
  // the prefix sums. The tail is then live: stepped with the rest from here
  // on, and the prefix sums are no longer kept.
  void RebuildTail(int32_t ahead) const {
    const int32_t back = TailHeight - ahead;
    for (std::size_t k = 0; k < TailCount_; ++k) {
      const auto t = static_cast<std::size_t>(Tails_[k]);
      TValue& value = Tail_[TailCur_][t];
      if (Kind_[t] == TKind::Tail) {
        value.fill(0);
        continue;
      }
      // Its weight times prefix sums below the capacity (see StepWidth):
      // within the working width.
      value = SumCycle_[t] > 0 ? SumOverCycle(t, back) : SumFromPrefixes(t, 0, back);
    }
    for (int32_t b = back; b >= 1 - ahead; --b) StepTail(b);
    TailLive_ = true;
  }

  // The tail one length on, from itself and from the counts outside it
  // `back` lengths before the current one.
  void StepTail(int32_t back) const {
    StepTailSlots(back, 0, TailCount_);
    TailCur_ ^= 1;
  }

  // Tail slots Tails_[begin..end) one length on, into the other buffer: each
  // reads only the current buffer and the rings, so any ranges of them can
  // be stepped at once, with the junctions' pulls too. Returns false if one
  // reaches the capacity.
  bool StepTailSlots(int32_t back, std::size_t begin, std::size_t end) const {
    const auto& from = Tail_[TailCur_];
    auto& to = Tail_[TailCur_ ^ 1];
    auto source = [this, back, &from](std::size_t e) {
      const auto s = static_cast<std::size_t>(InSource_[e]);
      if (InTail(s)) return from[s].data();
      return Entry(s, back).data();
    };
    bool fits = true;
    for (std::size_t k = begin; k < end; ++k) {
      const auto t = static_cast<std::size_t>(Tails_[k]);
      if (Vector_) {
        PullVector<Digits>(t, source, to[t]);
      } else {
        Pull<Digits>(t, source, to[t]);
      }
      fits = fits && BelowCapacity(to[t]);
    }
    return fits;
  }

  // The count of a slot outside the tail `back` lengths before the current
  // one (at most TailHeight more than its delay).
  const TValue& Entry(std::size_t slot, int32_t back) const {
    return Ring_[RingIndex(static_cast<std::size_t>(Head_[slot]), RingOffset(slot, back))];
  }
  // Where in its junction's ring the slot's count `back` lengths before the
  // current one lies.
  int32_t RingOffset(std::size_t slot, int32_t back) const {
    const auto head = static_cast<std::size_t>(Head_[slot]);
    int32_t pos = RingPos_[head] - Delay_[slot] - back;
    if (pos < 0) pos += RingSize_[head];
    return pos;
  }
  std::size_t RingIndex(std::size_t head, int32_t pos) const {
    return static_cast<std::size_t>(RingBase_[head]) +
           static_cast<std::size_t>(pos) * static_cast<std::size_t>(RingStride_[head]);
  }

  // A full-width result clears the stored digits above Digits, which the
  // vector kernel reads; a narrower one replaces a count no wider.
  template <std::size_t OutWidth>
  static void ClearSpareDigits(TValue& out) {
    if constexpr (OutWidth == Digits)
      for (std::size_t k = Digits; k < StoredDigits; ++k) out[k] = 0;
  }

  // Sums the inflow of slot t into out, normalised; source(e) gives the count
  // at the tail of incoming edge e, of at most Width digits.
  template <std::size_t Width, typename TSource>
  void Pull(std::size_t t, TSource source, TValue& out) const {
    constexpr std::size_t OutWidth = Width < Digits ? Width + 1 : Digits;
    std::array<uint64_t, OutWidth> acc{};
    for (auto e = static_cast<std::size_t>(InBegin_[t]);
         e < static_cast<std::size_t>(InBegin_[t + 1]); ++e) {
      const uint32_t* src = source(e);
      const uint64_t w = InWeight_[e];
      // Unrolled so that the sums stay in registers.
#pragma GCC unroll 16
      for (std::size_t k = 0; k < Width; ++k) acc[k] += w * src[k];
    }
    uint64_t carry = 0;
#pragma GCC unroll 16
    for (std::size_t k = 0; k < OutWidth; ++k) {
      const uint64_t x = acc[k] + carry;
      out[k] = static_cast<uint32_t>(x);
      carry = x >> 32;
    }
    ClearSpareDigits<OutWidth>(out);
  }

  // One length with every count below 2^(32*Width): sums of at most 2^15
  // products of a digit and a weight stay below 2^47, so the digits are summed
  // without carries and normalised once. The result needs at most Width+1
  // digits; digits above that are zero in the ring entry it replaces, which
  // holds a count of an earlier length, no wider.
  template <std::size_t Width, bool Vector>
  bool StepWidth() {
    bool fits = true;
    // The tail first, from the counts of this length. Every count outside
    // it so far is below 2^Bits_, every sum up to the next length below
    // 2^SumTop(), so every tail count of the next length is below
    // 2^(TailBits_ + max(Bits_, SumTop())); while that is at most 2^(Bits() -
    // 1), below the capacity, the tail is not stepped. The prefix sums that a
    // rebuild reads lie TailHeight lengths back or more, so below 2^(Bits()
    // - 1): the bound held at the length before. A live tail is stepped by
    // the parts, beside the junctions.
    StepTailInParts_ = TailLive_;
    if (!TailLive_ && TailCount_ > 0 && TailBits_ + std::max(Bits_, SumTop()) >= TCap::Bits()) {
      RebuildTail(1);
      for (std::size_t k = 0; k < TailCount_; ++k)
        if (!BelowCapacity(Tail_[TailCur_][static_cast<std::size_t>(Tails_[k])])) fits = false;
    }
    if (Team_.Size() == 1) {
      PullJunctions<Width, Vector>(0);
    } else {
      Team_.Run(
          [](void* self, std::size_t part) {
            static_cast<TStepper*>(self)->PullJunctions<Width, Vector>(part);
          },
          this);
    }
    for (std::size_t part = 0; part < Team_.Size(); ++part) {
      const TPart& r = Parts_[part];
      Active_ = std::max(Active_, r.Active);
      Bits_ = std::max(Bits_, r.Bits);
      for (std::size_t q = 0; q <= MaxSumOrder; ++q)
        PrefixBits_[q] = std::max(PrefixBits_[q], r.PrefixBits[q]);
      fits = fits && r.Fits;
    }
    if (StepTailInParts_) TailCur_ ^= 1;
    return fits;
  }

  // What one thread found while pulling its junctions.
  struct alignas(64) TPart {
    std::size_t Active = 0;
    int Bits = 0;
    std::array<int, MaxSumOrder + 1> PrefixBits{};
    bool Fits = true;
  };

  // The next length of the junctions of one part, from their sources at
  // this length: each writes only its own ring entry (and its mirror), and
  // reads only entries of this length.
  template <std::size_t Width, bool Vector>
  void PullJunctions(std::size_t part) {
    constexpr std::size_t OutWidth = Width < Digits ? Width + 1 : Digits;
    // Where the current count of each ring the part reads lies (its
    // mirror): one lookup per ring, not one per edge.
    auto& where = Source_[part].Count;
    for (std::size_t k = ReadBegin_[part]; k < ReadBegin_[part + 1]; ++k) {
      const auto h = static_cast<std::size_t>(Read_[k]);
      where[k - ReadBegin_[part]] = &Ring_[RingIndex(h, RingPos_[h] + RingSize_[h])];
    }
    auto source = [&where, this](std::size_t e) {
      return (where[static_cast<std::size_t>(EdgeRing_[e])] - EdgeBack_[e])->data();
    };
    TPart r;
    if (StepTailInParts_) r.Fits = StepTailSlots(0, TailPartBegin_[part], TailPartBegin_[part + 1]);
    for (std::size_t k = PartBegin_[part]; k < PartBegin_[part + 1]; ++k) {
      const auto t = static_cast<std::size_t>(Heads_[k]);
      const int32_t next = RingPos_[t] + 1 == RingSize_[t] ? 0 : RingPos_[t] + 1;
      TValue& dst = Ring_[RingIndex(t, next)];
      if constexpr (Vector) {
        PullVector<Width>(t, source, dst);
      } else {
        Pull<Width>(t, source, dst);
      }
      Ring_[RingIndex(t, next + RingSize_[t])] = dst;
      // Sums need the prefix sums only until the tail is live. Each is the
      // entry `from` of its ring plus `add`: S(L + 1) = S(L + 1 - c) + J(L +
      // 1), the ring holding more than c lengths, and Q_q(L + 1) = Q_q(L) +
      // Q_{q-1}(L + 1).
      // The bits of the sums taken every c lengths are tracked as order 0's.
      auto advance = [&](std::size_t ring, std::size_t order, int32_t from,
                         const TValue& add) -> const TValue& {
        TValue& sum = Prefix_[ring][RingIndex(t, next)];
        sum = Prefix_[ring][RingIndex(t, from)];
        Add(sum, add);
        r.PrefixBits[order] = std::max(r.PrefixBits[order], BitLength(sum));
        return sum;
      };
      if (!TailLive_) {
        for (std::size_t ring = 0; ring < PeriodRings_[t]; ++ring) {
          const int32_t c = Periods_[t][ring];
          if (c == 0) continue;
          const int32_t from = next - c;
          advance(ring, 0, from < 0 ? from + RingSize_[t] : from, dst);
        }
        const TValue* lower = &dst;
        const auto orders = std::min(static_cast<std::size_t>(PrefixOrders_[t]), MaxSumOrder);
        for (std::size_t q = 1; q <= orders; ++q) lower = &advance(q, q, RingPos_[t], *lower);
      }
      std::size_t top = OutWidth;
      while (top > 0 && dst[top - 1] == 0) --top;
      if (top == 0) continue;
      r.Active = std::max(r.Active, top);
      r.Bits =
          std::max(r.Bits, 32 * static_cast<int>(top - 1) + (32 - __builtin_clz(dst[top - 1])));
      if (top >= TCap::Digits && !BelowCapacity(dst)) r.Fits = false;
    }
    Parts_[part] = r;
  }

#if defined(__x86_64__)
  // Pull, four digits at a time: each digit widened to 64 bits, multiplied by
  // the weight and added, in 256-bit vectors. Reads whole groups of four
  // digits of each source; those at Width and above are 0 (every count so far
  // is below 2^(32*Width)), so the sums are Pull's.
  template <std::size_t Width, typename TSource>
  __attribute__((target("avx2"))) void PullVector(std::size_t t, TSource source,
                                                  TValue& out) const {
    constexpr std::size_t OutWidth = Width < Digits ? Width + 1 : Digits;
    constexpr std::size_t Groups = (Width + 3) / 4;
    // A plain array: std::array would drop the vector type's alignment.
    __m256i acc[Groups] = {};
    for (auto e = static_cast<std::size_t>(InBegin_[t]);
         e < static_cast<std::size_t>(InBegin_[t + 1]); ++e) {
      const uint32_t* src = source(e);
      const __m256i w = _mm256_set1_epi64x(InWeight_[e]);
#pragma GCC unroll 4
      for (std::size_t g = 0; g < Groups; ++g) {
        const __m256i digits =
            _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * g)));
        acc[g] = _mm256_add_epi64(acc[g], _mm256_mul_epu32(digits, w));
      }
    }
    std::array<uint64_t, 4 * Groups> sums;
    for (std::size_t g = 0; g < Groups; ++g)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums.data() + 4 * g), acc[g]);
    uint64_t carry = 0;
#pragma GCC unroll 16
    for (std::size_t k = 0; k < OutWidth; ++k) {
      const uint64_t x = (k < 4 * Groups ? sums[k] : 0) + carry;
      out[k] = static_cast<uint32_t>(x);
      carry = x >> 32;
    }
    ClearSpareDigits<OutWidth>(out);
  }
#else
  template <std::size_t Width, typename TSource>
  void PullVector(std::size_t t, TSource source, TValue& out) const {
    Pull<Width>(t, source, out);
  }
#endif

  using TKernel = bool (TStepper::*)();
  template <bool Vector, std::size_t... W>
  static constexpr std::array<TKernel, Digits + 1> MakeKernels(
      std::index_sequence<W...> /*widths*/) {
    return {nullptr, &TStepper::StepWidth<W + 1, Vector>...};
  }
  static constexpr std::array<TKernel, Digits + 1> Kernels =
      MakeKernels<false>(std::make_index_sequence<Digits>{});
  static constexpr std::array<TKernel, Digits + 1> VectorKernels =
      MakeKernels<true>(std::make_index_sequence<Digits>{});

  static int BitLength(const TValue& v) {
    for (std::size_t k = Digits; k-- > 0;)
      if (v[k] != 0) return 32 * static_cast<int>(k) + (32 - __builtin_clz(v[k]));
    return 0;
  }

  // Per part, per ring it reads: its count this length (in the mirror).
  struct alignas(64) TSources {
    std::array<const TValue*, MaxSlots> Count;
  };

  // A ring holds D + 2 lengths, TailHeight - 1 more for the tail and more
  // for sums (fewer than MaxSlots): sizes sum to at most slots + junctions x
  // (TailHeight + 1) + SumRingBudget, each stored twice.
  static constexpr std::size_t MaxRingSize = std::size_t{2} * MaxSlots + TailHeight + 1;
  static constexpr std::size_t RingCapacity =
      2 * (std::size_t{TailHeight + 2} * MaxSlots + SumRingBudget);

  // Members in the order that leaves the least padding. The large tables are
  // left uninitialised (each is written before it is read): a stepper lives
  // in static storage, whose pages the system maps only once touched, and
  // zeroing them all at construction cost a short run a millisecond.
  std::array<TPart, MaxThreads> Parts_{};  // what each thread found this length
  std::array<TSources, MaxThreads> Source_;
  const TSlotGraph& Graph_;
  std::size_t HeadCount_ = 0;
  std::size_t TailCount_ = 0;  // tail slots, then sums
  std::size_t SumCount_ = 0;
  std::size_t RingUsed_ = 0;
  std::size_t PrefixBytes_ = PrefixBytes;
  std::size_t RingsAllowed_ = PrefixRings;  // prefix rings per junction in this layout
  std::size_t PrefixUsed_ = 0;              // prefix rings any junction keeps
  std::size_t Active_ = 1;                  // digits in use by the widest count so far
  mutable std::size_t TailCur_ = 0;
  std::size_t ThreadsWanted_ = 0;
  std::size_t Planned_ = 1;      // threads this graph is worth
  std::size_t LivePlanned_ = 1;  // and once its tail is live
  int64_t Work_ = 0;             // per length: junction edges, plus 2 per junction
  int64_t TailWork_ = 0;         // the same for the tail, once live
  int64_t SteppedWork_ = 0;      // stepped since Reset on fewer threads than planned
  int64_t Length_ = 0;
  std::array<std::size_t, MaxThreads + 1> PartBegin_{};      // junctions of part p: [p]..[p+1]
  std::array<std::size_t, MaxThreads + 1> TailPartBegin_{};  // its live tail slots, of Tails_
  std::array<std::size_t, MaxThreads + 1> ReadBegin_{};  // rings part p reads: Read_[[p]..[p+1]]
  TStepTeam Team_;
  int Bits_ = 1;      // every count outside the tail so far is below 2^Bits_
  int TailBits_ = 0;  // every tail slot's path weight from outside the tail is below 2^TailBits_
  // Per order q: every sum's weight is below 2^SumBits_[q] (0: no sum of
  // that order), every prefix sum so far below 2^PrefixBits_[q]; order 0
  // stands for cycles of sums and the sums taken every c lengths.
  std::array<int, MaxSumOrder + 1> SumBits_{};
  std::array<int, MaxSumOrder + 1> PrefixBits_{};
  int RelayBits_ = 0;  // every relay of order 0 has a weight below 2^RelayBits_ (0: none)
  std::array<int32_t, MaxSlots> Delay_{};  // per slot: how many lengths behind its junction
  // Per junction, its ring: RingSize_ entries, entry p at RingBase_ + p x
  // RingStride_; the current length's count at entry RingPos_, earlier
  // lengths before it (cyclically).
  std::array<int32_t, MaxSlots> RingBase_{};
  std::array<int32_t, MaxSlots> RingSize_{};
  std::array<int32_t, MaxSlots> RingStride_{};  // junctions in its bank
  std::array<int32_t, MaxSlots> RingPos_{};
  std::array<int32_t, MaxSlots + 1> InBegin_{};  // incoming edges of slot t: InBegin_[t]..[t+1]
  std::array<uint32_t, MaxEdges> InWeight_;
  // Per edge into a junction: how far before its source's ring's current
  // count the source's count lies, and that ring, in its part's table.
  std::array<int32_t, MaxEdges> EdgeBack_;
  // The tail's counts, once live: at the current length in Tail_[TailCur_].
  mutable std::array<std::array<TValue, MaxSlots>, 2> Tail_;
  std::array<TValue, RingCapacity> Ring_;
  // Prefix_[q]: the prefix sums of order q of a junction that sums read,
  // where its counts lie (without a mirror); Prefix_[0] and those above its
  // orders: its sums taken every c lengths, for cycles of c sums.
  std::array<std::array<TValue, RingCapacity>, PrefixRings> Prefix_;
  std::array<int16_t, MaxEdges> EdgeRing_;
  std::array<int16_t, MaxEdges> InSource_;
  // Per part, the junctions whose rings it reads; one in up to MaxThreads parts.
  std::array<int16_t, MaxThreads * MaxSlots> Read_;
  std::array<int16_t, MaxSlots> Head_{};   // per slot: the junction whose ring holds it
  std::array<int16_t, MaxSlots> Heads_{};  // the junctions
  // The tail, sources before the slots they feed, then the sums.
  std::array<int16_t, MaxSlots> Tails_{};
  std::array<uint8_t, MaxSlots> PrefixOrders_{};  // per junction: orders of prefix sums it keeps
  std::array<uint8_t, MaxSlots> SumDepth_{};      // and how many lengths back sums read it
  std::array<uint8_t, MaxSlots> SumOrder_{};      // per slot: its order if a sum
  // Per slot: c for a sum in a cycle of c sums. Per junction: the c whose
  // sums every c lengths each prefix ring holds (0: none, or an order's).
  std::array<int16_t, MaxSlots> SumCycle_{};
  std::array<std::array<int16_t, PrefixRings>, MaxSlots> Periods_{};
  std::array<uint8_t, MaxSlots> PeriodRings_{};  // per junction: rings below the last such c's, + 1
  std::array<TKind, MaxSlots> Kind_{};
  mutable bool TailLive_ = false;
  bool StepTailInParts_ = false;  // this length's parts step the live tail
  bool Vector_ = HasVectorKernel();
};

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_STEPPER_H_
